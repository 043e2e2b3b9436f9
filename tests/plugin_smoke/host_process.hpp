#pragma once

// Runs the host program pixmill_host (see windows_plugin/tools/pixmill_host_main.cpp) with arguments in
// UTF-8, under a time limit, and reads the line it prints.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/wait.h>
#endif

namespace pixmill::test {

struct HostAnswer {
    int status{-1};    // the exit status; -1 when the program could not be run or ran out of time
    std::string line;  // what it printed, without the line end
};

constexpr unsigned hostTimeLimitSeconds = 120;

inline std::string withoutLineEnd(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

#if defined(_WIN32)

inline std::wstring wideFromUtf8(const std::string& text) {
    const int length =
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

// One argument of a command line as the C runtime splits it again: in quotes, with quotes and the
// backslashes before them escaped.
inline std::wstring quoted(const std::wstring& argument) {
    std::wstring result = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
        } else {
            if (c == L'"') {
                result.append(backslashes + 1, L'\\');  // the backslashes doubled, and the quote escaped
            }
            backslashes = 0;
        }
        result.push_back(c);
    }
    result.append(backslashes, L'\\');  // doubled with the one already pushed, before the closing quote
    return result + L"\"";
}

// The host beside this test program (the build puts them in one folder).
inline std::filesystem::path hostProgram() {
    std::wstring name(32768, L'\0');
    name.resize(::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size())));
    return std::filesystem::path(name).parent_path() / L"pixmill_host.exe";
}

inline HostAnswer runHost(const std::vector<std::string>& arguments) {
    std::wstring commandLine = quoted(hostProgram().native());
    for (const std::string& argument : arguments) {
        commandLine += L" " + quoted(wideFromUtf8(argument));
    }
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!::CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
        return {};
    }
    ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    const bool started = ::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                          nullptr, &startup, &process);
    ::CloseHandle(writeEnd);
    HostAnswer answer;
    if (started) {
        char buffer[4096];
        DWORD read = 0;
        while (::ReadFile(readEnd, buffer, sizeof buffer, &read, nullptr) && read > 0) {
            answer.line.append(buffer, read);
        }
        if (::WaitForSingleObject(process.hProcess, hostTimeLimitSeconds * 1000) == WAIT_OBJECT_0) {
            DWORD status = 0;
            ::GetExitCodeProcess(process.hProcess, &status);
            answer.status = static_cast<int>(status);
        } else {
            ::TerminateProcess(process.hProcess, 1);
        }
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
    }
    ::CloseHandle(readEnd);
    answer.line = withoutLineEnd(answer.line);
    return answer;
}

#else

inline std::string shellQuoted(const std::string& argument) {
    std::string result = "'";
    for (const char c : argument) {
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return result + "'";
}

inline HostAnswer runHost(const std::vector<std::string>& arguments) {
    std::string command = "timeout " + std::to_string(hostTimeLimitSeconds) + " " +
                          shellQuoted(std::string(PIXMILL_PLUGIN_DIR) + "/pixmill_host");
    for (const std::string& argument : arguments) {
        command += " " + shellQuoted(argument);
    }
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return {};
    }
    HostAnswer answer;
    char buffer[4096];
    for (std::size_t read; (read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        answer.line.append(buffer, read);
    }
    const int status = ::pclose(pipe);
    answer.status = WIFEXITED(status) && WEXITSTATUS(status) != 124 ? WEXITSTATUS(status) : -1;
    answer.line = withoutLineEnd(answer.line);
    return answer;
}

#endif

}  // namespace pixmill::test
