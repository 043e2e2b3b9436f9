#include "windows_plugin/imaging/read_ahead_row_reader.hpp"

#include <atomic>
#include <optional>
#include <system_error>
#include <thread>

#include <gtest/gtest.h>

namespace pixmill::imaging {
namespace {

constexpr std::uint32_t width = 7;

// Gray rows numbered from the top (every pixel of row y holds y % 251), in bands of bandRows; fails at
// band failAt when one is given. Counts the bands it made and notes the thread that made them.
class NumberedRows final : public IBandProducer {
  public:
    NumberedRows(std::uint32_t height, std::uint32_t bandRows, std::optional<std::uint32_t> failAt = {})
        : _height(height), _bandRows(bandRows), _failAt(failAt) {}

    [[nodiscard]] std::uint32_t width() const noexcept override { return imaging::width; }
    [[nodiscard]] std::uint32_t height() const noexcept override { return _height; }
    [[nodiscard]] PixelFormat format() const noexcept override { return PixelFormat::gray8; }

    HRESULT createBand(std::shared_ptr<Bitmap>& band) override {
        return Bitmap::create(imaging::width, _bandRows, PixelFormat::gray8, band);
    }

    HRESULT produce(Bitmap& band, std::uint32_t& rows) override {
        thread = std::this_thread::get_id();
        if (_failAt && bands == *_failAt) {
            return hr::badImage;
        }
        rows = std::min(_bandRows, _height - _nextRow);
        for (std::uint32_t y = 0; y < rows; ++y) {
            std::fill_n(band.row(y), imaging::width, static_cast<std::uint8_t>((_nextRow + y) % 251));
        }
        _nextRow += rows;
        ++bands;
        return hr::ok;
    }

    std::atomic<std::uint32_t> bands{0};
    std::atomic<std::thread::id> thread{};

  private:
    std::uint32_t _height;
    std::uint32_t _bandRows;
    std::optional<std::uint32_t> _failAt;
    std::uint32_t _nextRow{0};
};

std::unique_ptr<IRowReader> readAhead(std::unique_ptr<NumberedRows> producer, bool threadStarts = true) {
    std::unique_ptr<IRowReader> reader;
    const ReadAheadRowReader::ThreadStarter refuse = [](std::function<void()>, platform::Thread&) {
        return hr::outOfMemory;
    };
    EXPECT_EQ(ReadAheadRowReader::create(std::move(producer), reader,
                                         threadStarts ? ReadAheadRowReader::startThread : refuse),
              hr::ok);
    return reader;
}

TEST(ReadAheadRowReader, HandsOutEveryRowInOrderFromAThreadOfItsOwnOrWithoutOne) {
    // Without a thread (the system refuses one), the bands are made on demand on the consumer's thread.
    for (const bool threadStarts : {true, false}) {
        for (const std::uint32_t height : {1u, 31u, 32u, 33u, 200u}) {
            for (const std::uint32_t bandRows : {1u, 5u, 32u}) {
                SCOPED_TRACE(std::to_string(height) + " rows in bands of " + std::to_string(bandRows) +
                             (threadStarts ? "" : ", no thread"));
                auto producer = std::make_unique<NumberedRows>(height, bandRows);
                const NumberedRows& rows = *producer;
                const auto reader = readAhead(std::move(producer), threadStarts);
                ASSERT_TRUE(reader);
                EXPECT_EQ(static_cast<ReadAheadRowReader&>(*reader).readsAhead(), threadStarts);
                std::uint32_t next = 0;
                for (Band band; reader->next(band) == hr::ok && band.rowCount > 0;) {
                    ASSERT_EQ(band.firstRow, next);
                    for (std::uint32_t y = 0; y < band.rowCount; ++y) {
                        for (std::uint32_t x = 0; x < width; ++x) {
                            ASSERT_EQ(band.planes[0].row(y)[x], (next + y) % 251) << "row " << next + y;
                        }
                    }
                    next += band.rowCount;
                }
                EXPECT_EQ(next, height);
                EXPECT_EQ(rows.thread.load() == std::this_thread::get_id(), !threadStarts);
                // The end stays the end.
                Band band;
                EXPECT_EQ(reader->next(band), hr::ok);
                EXPECT_EQ(band.rowCount, 0u);
            }
        }
    }
}

TEST(ReadAheadRowReader, AFailureEndsTheRowsWithItsCode) {
    for (const bool threadStarts : {true, false}) {
        SCOPED_TRACE(threadStarts ? "thread" : "no thread");
        const auto reader = readAhead(std::make_unique<NumberedRows>(100, 10, 3), threadStarts);
        Band band;
        for (std::uint32_t i = 0; i < 3; ++i) {
            ASSERT_EQ(reader->next(band), hr::ok);
            EXPECT_EQ(band.firstRow, i * 10);
            EXPECT_EQ(band.rowCount, 10u);
        }
        EXPECT_EQ(reader->next(band), hr::badImage);
        EXPECT_EQ(reader->next(band), hr::badImage);
        EXPECT_EQ(band.rowCount, 0u);
    }
}

TEST(ReadAheadRowReader, StopsMakingBandsWhenItsConsumerStops) {
    auto producer = std::make_unique<NumberedRows>(100000, 1);
    const NumberedRows& rows = *producer;
    {
        const auto reader = readAhead(std::move(producer));
        Band band;
        ASSERT_EQ(reader->next(band), hr::ok);
        // The thread runs at most the slots ahead, then waits; dropping the reader ends it.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_LE(rows.bands.load(), ReadAheadRowReader::slotCount);
    }
    // Nothing left running: the producer is gone with the reader (a thread still using it would crash
    // under the sanitizers).
}

}  // namespace
}  // namespace pixmill::imaging
