#pragma once

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

namespace quorvel::test {

// Whether the test runs under Wine rather than Windows: Wine's ntdll has an export of its own.
inline bool runningUnderWine() {
#ifdef _WIN32
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

}  // namespace quorvel::test

// Windows 10 replaces a file that is open (its readers keep the old content) with the POSIX-semantics
// rename; Wine 8 refuses it, as Windows did before. The tests that replace a file being read skip there.
#define QUORVEL_SKIP_UNDER_WINE_WHEN_REPLACING_OPEN_FILES() \
    if (::quorvel::test::runningUnderWine())                \
    GTEST_SKIP() << "Wine 8 cannot replace a file that is open (no POSIX-semantics rename)"
