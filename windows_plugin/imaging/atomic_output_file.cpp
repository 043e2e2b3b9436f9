#include "windows_plugin/imaging/atomic_output_file.hpp"

#include <algorithm>
#include <cstdio>
#include <random>

#include "imaging_basics/files/temporary_name.hpp"

namespace pixmill::imaging {

namespace {

std::filesystem::path temporaryName(const std::filesystem::path& path) {
    std::random_device random;
    char tag[imaging_basics::temporaryNameTagUnits + 1];
    std::snprintf(tag, sizeof tag, "%08x", static_cast<unsigned>(random()));
    // In the path's own encoding (UTF-16 on Windows), shortened to fit the file system.
    return path.parent_path() / imaging_basics::temporaryFileName(path.filename(), tag);
}

}  // namespace

AtomicOutputFile::~AtomicOutputFile() {
    _discard();
}

HRESULT AtomicOutputFile::open(const std::filesystem::path& path) {
    if (_file || _committed) {
        return hr::wrongState;
    }
    if (!path.has_filename()) {
        return hr::invalidName;
    }
    _path = path;
    HRESULT result = hr::fail;
    for (int attempt = 0; attempt < 8; ++attempt) {
        _temporaryPath = temporaryName(path);
        result = platform::OutputFile::createNew(_temporaryPath, _file);
        if (result != hr::fileExists) {
            break;
        }
    }
    if (failed(result)) {
        _temporaryPath.clear();
    }
    return result;
}

HRESULT AtomicOutputFile::write(const std::uint8_t* data, std::size_t size) {
    return writeAt(_size, data, size);
}

HRESULT AtomicOutputFile::writeAt(std::uint64_t offset, const std::uint8_t* data, std::size_t size) {
    if (!_file) {
        return hr::wrongState;
    }
    if (const HRESULT result = _file->writeAt(offset, data, size); failed(result)) {
        return result;
    }
    _size = std::max(_size, offset + size);
    // Start writing these bytes to the disk now, while the rest is still being made; commit() flushes
    // whatever this does not do.
    _file->startWriteBack(offset, size);
    return hr::ok;
}

HRESULT AtomicOutputFile::commit() {
    if (!_file) {
        return hr::wrongState;
    }
    // The data and what is needed to read it back (size, blocks) on the disk before the name points at it:
    // after a power cut the name shows either the old file or the whole new one, never an empty one.
    if (const HRESULT result = _file->flush(); failed(result)) {
        return result;
    }
    const std::unique_ptr<platform::OutputFile> file = std::move(_file);
    if (const HRESULT result = file->close(); failed(result)) {
        return result;
    }
    if (const HRESULT result = platform::replaceFile(_temporaryPath, _path); failed(result)) {
        return result;
    }
    _committed = true;
    return hr::ok;
}

void AtomicOutputFile::_discard() noexcept {
    _file.reset();
    if (!_committed && !_temporaryPath.empty()) {
        platform::removeFile(_temporaryPath);
    }
}

}  // namespace pixmill::imaging
