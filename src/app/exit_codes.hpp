#pragma once

namespace quorvel {

// The exit code of the command-line runs (--headless, --regenerate, --migrate-folders) when another process
// serves or maintains the source folder: nothing was done, and the message names that process.
inline constexpr int sourceFolderInUseExitCode = 3;

}  // namespace quorvel
