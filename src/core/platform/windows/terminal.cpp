#include "src/core/platform/terminal.hpp"

#include <io.h>
#include <stdio.h>

#include "src/core/platform/windows/windows_api.hpp"

namespace quorvel {

bool isTerminal(std::FILE* stream) {
    // _isatty also says yes for NUL and serial ports; only a console can redraw a line in place.
    const int descriptor = _fileno(stream);
    if (descriptor < 0) {
        return false;
    }
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_CHAR &&
           GetConsoleMode(handle, &mode);
}

void writeTerminalInUtf8() {
    SetConsoleOutputCP(CP_UTF8);
}

}  // namespace quorvel
