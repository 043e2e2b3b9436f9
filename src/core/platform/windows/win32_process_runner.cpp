/*
 * Runs a program and waits for it to end, returning its exit code. Windows passes a new process a
 * single string, so the arguments are first joined into a command line with quotes and escapes,
 * then converted to UTF-16 for the system.
 */
#include "src/core/platform/windows/win32_process_runner.hpp"

#include <stdexcept>
#include <system_error>

#include "src/core/platform/windows/win32_paths.hpp"

namespace quorvel {
namespace {

void appendQuoted(std::string& line, const std::string& argument) {
    // An empty argument needs quotes as well, or it would vanish between two spaces.
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) {
        line += argument;
        return;
    }
    line += '"';
    // Counts the backslashes held back until the next character shows how to write them. For a\"b
    // the count is 1 at the quote, so three backslashes go out before it; in a\b the single one
    // stays single.
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are literal unless a quote follows them: then each is doubled, and the quote escaped.
        line.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, '\\');  // before the closing quote
    line += '"';
}

}  // namespace

std::string Win32ProcessRunner::commandLine(const std::string& program,
                                            const std::vector<std::string>& arguments) {
    std::string line;
    appendQuoted(line, program);
    for (const std::string& argument : arguments) {
        line += ' ';
        appendQuoted(line, argument);
    }
    return line;
}

int Win32ProcessRunner::run(const std::string& program, const std::vector<std::string>& arguments) {
    std::wstring line = wideFromUtf8(commandLine(program, arguments));
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    // Without a separate program name the system takes the first token of the line, which is why
    // the program is quoted too. The line must be a writable buffer, as CreateProcessW may modify
    // it.
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                "Cannot start " + program);
    }
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 0;
    const bool known = GetExitCodeProcess(process.hProcess, &exitCode);
    // Closed before the result is checked, so the throw below does not leak the handle.
    CloseHandle(process.hProcess);
    if (!known) {
        throw std::runtime_error(program + " ended without an exit code");
    }
    return static_cast<int>(exitCode);
}

}  // namespace quorvel
