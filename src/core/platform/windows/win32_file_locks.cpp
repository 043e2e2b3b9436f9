#include "src/core/platform/windows/win32_file_locks.hpp"

#include <system_error>

#include "src/core/platform/windows/windows_api.hpp"

namespace quorvel {
namespace {

// The locked byte's place, as LockFileEx and UnlockFileEx take it.
OVERLAPPED lockedByte() {
    OVERLAPPED place{};
    place.Offset = static_cast<DWORD>(IFileLocks::lockedByteOffset & 0xFFFFFFFFu);
    place.OffsetHigh = static_cast<DWORD>(IFileLocks::lockedByteOffset >> 32);
    return place;
}

OVERLAPPED at(std::size_t offset) {
    OVERLAPPED place{};
    place.Offset = static_cast<DWORD>(offset);
    return place;
}

std::string utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

std::system_error failure(const char* what, const std::filesystem::path& file, DWORD error = GetLastError()) {
    return {static_cast<int>(error), std::system_category(), std::string(what) + " " + utf8(file)};
}

bool truncate(HANDLE handle) {
    LARGE_INTEGER start{};
    return SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) && SetEndOfFile(handle);
}

// The opened lock file; closing it lets the lock go.
class Win32HeldFileLock final : public IHeldFileLock {
  public:
    Win32HeldFileLock(HANDLE handle, bool locked) : _handle(handle), _locked(locked) {}
    ~Win32HeldFileLock() override {
        // The record goes first, while the lock is still ours, so it never describes a process that has
        // let go. A stale record is harmless: the lock itself goes below.
        (void)truncate(_handle);
        if (_locked) {
            // Let go at once: after a mere close, the system may take a while to release the range.
            OVERLAPPED place = lockedByte();
            UnlockFileEx(_handle, 0, 1, 0, &place);
        }
        CloseHandle(_handle);
    }
    Win32HeldFileLock(const Win32HeldFileLock&) = delete;
    Win32HeldFileLock& operator=(const Win32HeldFileLock&) = delete;

  private:
    const HANDLE _handle;
    const bool _locked;
};

void writeRecord(HANDLE handle, std::string_view record, const std::filesystem::path& file) {
    if (record.size() >= IFileLocks::lockedByteOffset) {
        record = record.substr(0, IFileLocks::lockedByteOffset - 1);
    }
    if (!truncate(handle)) {
        throw failure("Cannot write", file);
    }
    std::size_t written = 0;
    while (written < record.size()) {
        OVERLAPPED place = at(written);
        DWORD count = 0;
        if (!WriteFile(handle, record.data() + written, static_cast<DWORD>(record.size() - written), &count,
                       &place) ||
            count == 0) {
            throw failure("Cannot write", file);
        }
        written += count;
    }
}

// What is before the locked byte: the holder's record. Empty when it cannot be read.
std::string readRecord(HANDLE handle) {
    std::string record(IFileLocks::lockedByteOffset, '\0');
    std::size_t read = 0;
    while (read < record.size()) {
        OVERLAPPED place = at(read);
        DWORD count = 0;
        if (!ReadFile(handle, record.data() + read, static_cast<DWORD>(record.size() - read), &count,
                      &place) ||
            count == 0) {
            break;  // the end of the file (ERROR_HANDLE_EOF), or a failure: what was read so far
        }
        read += count;
    }
    record.resize(read);
    return record;
}

}  // namespace

FileLockAttempt Win32FileLocks::tryLock(const std::filesystem::path& file, std::string_view record) {
    const HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        throw failure("Cannot open", file);
    }
    FileLockAttempt attempt;
    OVERLAPPED place = lockedByte();
    const bool locked =
        LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &place) != FALSE;
    if (!locked) {
        const DWORD error = GetLastError();
        if (error == ERROR_LOCK_VIOLATION) {
            attempt.holderRecord = readRecord(handle);
            CloseHandle(handle);
            return attempt;
        }
        if (error != ERROR_NOT_SUPPORTED && error != ERROR_INVALID_FUNCTION) {
            CloseHandle(handle);
            throw failure("Cannot lock", file, error);
        }
        attempt.unenforced = true;  // a file system without locks: nothing to keep out, nothing to wait for
    }
    auto held = std::make_unique<Win32HeldFileLock>(handle, locked);
    writeRecord(handle, record, file);
    attempt.held = std::move(held);
    return attempt;
}

}  // namespace quorvel
