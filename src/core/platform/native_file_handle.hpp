#pragma once

namespace quorvel {

// The system's own handle of an open file, for the code that hands it to the system again (sending a file
// over a socket): a file descriptor on POSIX, a HANDLE on Windows.
#ifdef _WIN32
using NativeFileHandle = void*;
inline constexpr NativeFileHandle noNativeFileHandle = nullptr;
#else
using NativeFileHandle = int;
inline constexpr NativeFileHandle noNativeFileHandle = -1;
#endif

}  // namespace quorvel
