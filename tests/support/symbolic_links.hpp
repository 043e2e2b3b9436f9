#pragma once

#include <gtest/gtest.h>

// The tests that put symbolic links in the source folder skip on Windows, where making one needs a
// privilege (or developer mode) and mingw-w64's std::filesystem makes none.
#ifdef _WIN32
#define QUORVEL_SKIP_WITHOUT_SYMBOLIC_LINKS() GTEST_SKIP() << "no symbolic links made on Windows"
#else
#define QUORVEL_SKIP_WITHOUT_SYMBOLIC_LINKS() (void)0
#endif
