#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "windows_plugin/imaging/band_producer.hpp"
#include "windows_plugin/imaging/row_reader.hpp"
#include "windows_plugin/platform/thread.hpp"

namespace pixmill::imaging {

// Reads the bands of a producer (a decoder) on a thread of its own, a few bands ahead of the consumer, so
// that making rows and using them (scaling, encoding) run at the same time. The thread belongs to this
// reader alone and ends with it; a consumer that stops early stops it. When no thread can be started,
// the bands are made on demand on the consumer's thread instead, with the same results.
class ReadAheadRowReader final : public IRowReader {
  public:
    // Bands made and not yet used, at most: enough to keep both sides busy.
    static constexpr std::size_t slotCount = 4;

    // Starts a thread running a function (platform::Thread::start); a failure when none can be started.
    using ThreadStarter = std::function<HRESULT(std::function<void()> work, platform::Thread& thread)>;
    static HRESULT startThread(std::function<void()> work, platform::Thread& thread) {
        return platform::Thread::start(std::move(work), thread);
    }

    static HRESULT create(std::unique_ptr<IBandProducer> producer, std::unique_ptr<IRowReader>& reader,
                          const ThreadStarter& start = startThread);
    // Whether a thread reads ahead (for tests).
    [[nodiscard]] bool readsAhead() const noexcept { return _thread.joinable(); }

    ~ReadAheadRowReader() override;
    ReadAheadRowReader(const ReadAheadRowReader&) = delete;
    ReadAheadRowReader& operator=(const ReadAheadRowReader&) = delete;

    [[nodiscard]] std::uint32_t width() const noexcept override { return _producer->width(); }
    [[nodiscard]] std::uint32_t height() const noexcept override { return _producer->height(); }
    [[nodiscard]] PixelFormat format() const noexcept override { return _producer->format(); }
    HRESULT next(Band& band) override;

  private:
    struct Slot {
        std::shared_ptr<Bitmap> bitmap;
        std::uint32_t firstRow{0};
        std::uint32_t rows{0};
        HRESULT result{hr::ok};
    };

    explicit ReadAheadRowReader(std::unique_ptr<IBandProducer> producer);
    HRESULT _allocate(std::size_t slots);
    void _start(const ThreadStarter& start);
    // Makes the band that follows the last one into its slot: the end (0 rows) and failures are bands too.
    void _produceInto(Slot& slot, std::uint32_t firstRow) noexcept;
    void _run() noexcept;

    std::unique_ptr<IBandProducer> _producer;
    std::vector<Slot> _slots;
    platform::Thread _thread;

    // Bands go round the slots: band n in slot n % size. Guarded by _mutex once the thread runs.
    std::mutex _mutex;
    std::condition_variable _changed;
    std::size_t _produced{0};  // bands made
    std::size_t _released{0};  // bands the consumer is done with
    bool _handedOut{false};    // the consumer holds band _released
    bool _stop{false};
};

}  // namespace pixmill::imaging
