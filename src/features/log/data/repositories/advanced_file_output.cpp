/*
 * Collects log lines in memory and appends them to main.log in batches. The timer, a full buffer,
 * the public flush and the destructor all end in _flush, which takes the lines under the buffer
 * lock but writes with only the write lock held, so other threads can add lines during slow file
 * work. An oversized file is rotated before the append, and surplus .log files are deleted after
 * it.
 */
#include "src/features/log/data/repositories/advanced_file_output.hpp"

#include <algorithm>
#include <fstream>

#include "src/core/util/utf8_path.hpp"

namespace quorvel {

namespace fs = std::filesystem;

CustomAdvancedFileOutput::CustomAdvancedFileOutput(fs::path directoryPath,
                                                   FileNameFormatter fileNameFormatter, const IClock& clock,
                                                   std::unique_ptr<IFlushTimer> flushTimer, Options options)
    : _directoryPath(std::move(directoryPath))
    , _fileNameFormatter(std::move(fileNameFormatter))
    , _clock(clock)
    , _flushTimer(std::move(flushTimer))
    , _options(options) {
    _flushTimer->setCallback([this] { _flush(); });
}

CustomAdvancedFileOutput::CustomAdvancedFileOutput(fs::path directoryPath,
                                                   FileNameFormatter fileNameFormatter, const IClock& clock,
                                                   std::unique_ptr<IFlushTimer> flushTimer)
    : CustomAdvancedFileOutput(std::move(directoryPath), std::move(fileNameFormatter), clock,
                               std::move(flushTimer), Options{}) {}

CustomAdvancedFileOutput::~CustomAdvancedFileOutput() {
    // Stop the timer thread first: its callback must not run while the members go away.
    _flushTimer.reset();
    // _flushTimer is null by now, which is why _flush tests it before cancelling.
    _flush();
}

void CustomAdvancedFileOutput::output(const std::vector<std::string>& lines) {
    {
        std::lock_guard lock(_bufferMutex);
        _buffer.insert(_buffer.end(), lines.begin(), lines.end());
        if (_buffer.size() < _options.maxBufferedLines) {
            _scheduleFlush();
            return;
        }
    }
    // Reached only after the buffer lock is released, because _flush locks that non-recursive
    // mutex itself.
    _flush();
}

void CustomAdvancedFileOutput::_scheduleFlush() {
    _flushTimer->start(_options.flushDelay);
}

void CustomAdvancedFileOutput::_flush() {
    // Held from taking the batch until it is written; otherwise a later batch could reach the file
    // before an earlier one.
    std::lock_guard writeLock(_writeMutex);
    std::vector<std::string> batch;
    {
        std::lock_guard lock(_bufferMutex);
        if (_buffer.empty()) {
            return;
        }
        batch.swap(_buffer);
        if (_flushTimer) {
            // Cancelled while the buffer is still locked, so a line added afterwards starts a
            // delay that this call cannot wipe out.
            _flushTimer->cancel();
        }
    }
    _writeToFile(batch);
}

void CustomAdvancedFileOutput::_writeToFile(const std::vector<std::string>& lines) {
    try {
        fs::create_directories(_directoryPath);
        const fs::path file = _directoryPath / fileName;
        const DateTime now = _clock.now();
        std::error_code error;
        // The error_code form reports a main.log that does not exist yet without throwing, which
        // would lose the batch.
        const std::uintmax_t size = fs::file_size(file, error);
        // Division rounds down: with the default limit, 10239999 bytes count as 9999 KiB and stay,
        // while 10240000 rotate. One batch may still carry the file past the limit.
        if (!error && size / 1024 >= _options.maxFileSizeKb) {
            _rotateLogFile(file, now);
        }
        std::string text;
        for (const auto& line : lines) {
            text += line;
            text += '\n';
        }
        std::ofstream stream(file, std::ios::binary | std::ios::app);
        stream.write(text.data(), static_cast<std::streamsize>(text.size()));
        stream.close();
        _cleanOldLogFiles();
    } catch (...) {
        // A log must never take the program down; the batch is lost and the next one is tried afresh.
    }
}

void CustomAdvancedFileOutput::_rotateLogFile(const fs::path& file, const DateTime& time) {
    try {
        fs::copy_file(file, _directoryPath / pathFromUtf8(_fileNameFormatter(time)),
                      fs::copy_options::overwrite_existing);
        // Emptied only after the copy has succeeded; a failed copy throws and leaves main.log
        // whole.
        std::ofstream(file, std::ios::binary | std::ios::trunc).close();
    } catch (...) {
        // The batch is still appended to the unrotated file.
    }
}

void CustomAdvancedFileOutput::_cleanOldLogFiles() {
    try {
        if (!fs::exists(_directoryPath)) {
            return;
        }
        std::vector<std::pair<fs::file_time_type, fs::path>> logFiles;
        for (const auto& entry : fs::directory_iterator(_directoryPath)) {
            if (entry.is_regular_file() && utf8Of(entry.path().filename()).ends_with(".log")) {
                logFiles.emplace_back(entry.last_write_time(), entry.path());
            }
        }
        if (logFiles.size() <= _options.maxLogFiles) {
            return;
        }
        std::sort(logFiles.begin(), logFiles.end(),
                  [](const auto& a, const auto& b) { return a.first > b.first; });
        // Newest come first, so with 23 files and a limit of 20, indexes 20 to 22 are removed.
        // main.log counts towards the limit too.
        for (std::size_t i = _options.maxLogFiles; i < logFiles.size(); ++i) {
            std::error_code ignored;
            fs::remove(logFiles[i].second, ignored);
        }
    } catch (...) {
        // Old files stay until the next write.
    }
}

}  // namespace quorvel
