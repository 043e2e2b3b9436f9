#pragma once

// <windows.h> as the files of this folder include it: the API of Windows 7 and later (RegGetValueW,
// RegDeleteKeyValueW), without the rarely used parts and without the min and max macros, which break
// std::min and std::max.
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0601
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
