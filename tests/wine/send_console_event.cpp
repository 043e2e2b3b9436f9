// send_console_event PID EVENT: delivers a console control event (1 Ctrl+Break, 2 closing the console) to
// the process PID as the console host does: a thread started in that process at the system's CtrlRoutine,
// which calls the process's control handlers with the event. Under Wine no console can send these (only
// Ctrl+C comes, as SIGINT), so the server's handling of them is driven this way. Waits until the handlers
// have returned, and exits 0 when the thread ran.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("Usage: send_console_event PID EVENT\n", stderr);
        return 2;
    }
    const auto pid = static_cast<DWORD>(std::strtoul(argv[1], nullptr, 10));
    const auto event = static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10));
    // The system's DLLs lie at the same address in every process of a session.
    const HMODULE kernelbase = GetModuleHandleW(L"kernelbase.dll");
    const auto routine = kernelbase == nullptr ? nullptr
                                               : reinterpret_cast<LPTHREAD_START_ROUTINE>(
                                                     reinterpret_cast<void*>(GetProcAddress(kernelbase, "CtrlRoutine")));
    if (routine == nullptr) {
        std::fputs("The system has no CtrlRoutine\n", stderr);
        return 1;
    }
    const HANDLE process = OpenProcess(PROCESS_CREATE_THREAD | PROCESS_QUERY_INFORMATION | PROCESS_VM_OPERATION |
                                           PROCESS_VM_WRITE | PROCESS_VM_READ,
                                       FALSE, pid);
    if (process == nullptr) {
        std::fprintf(stderr, "Cannot open process %lu: error %lu\n", pid, GetLastError());
        return 1;
    }
    const HANDLE thread = CreateRemoteThread(process, nullptr, 0, routine,
                                             reinterpret_cast<void*>(static_cast<ULONG_PTR>(event)), 0, nullptr);
    if (thread == nullptr) {
        std::fprintf(stderr, "Cannot start the event's thread in process %lu: error %lu\n", pid, GetLastError());
        CloseHandle(process);
        return 1;
    }
    WaitForSingleObject(thread, 30000);
    CloseHandle(thread);
    CloseHandle(process);
    return 0;
}
