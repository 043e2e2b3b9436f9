/*
 * Passes bands from a producer to a consumer through a ring of reused bitmaps. create() allocates
 * the slots before it starts the thread; _run() then fills them and raises _produced, while next()
 * hands them out and raises _released, each waiting on _changed for the other. Without a thread,
 * next() calls the producer itself.
 */
#include "windows_plugin/imaging/read_ahead_row_reader.hpp"

#include <new>
#include <utility>

namespace pixmill::imaging {

namespace {

// The rows at the top of a slot's bitmap, as the rows of the image they are.
Band slotBand(const Bitmap& bitmap, std::uint32_t firstRow, std::uint32_t rows) {
    Band band = bitmap.band(0, rows);
    band.firstRow = firstRow;
    return band;
}

}  // namespace

HRESULT ReadAheadRowReader::create(std::unique_ptr<IBandProducer> producer,
                                   std::unique_ptr<IRowReader>& reader, const ThreadStarter& start) {
    if (!producer) {
        return hr::invalidArgument;
    }
    std::unique_ptr<ReadAheadRowReader> made(new ReadAheadRowReader(std::move(producer)));
    if (const HRESULT result = made->_allocate(slotCount); failed(result)) {
        return result;
    }
    made->_start(start);
    reader = std::move(made);
    return hr::ok;
}

ReadAheadRowReader::ReadAheadRowReader(std::unique_ptr<IBandProducer> producer)
    : _producer(std::move(producer)) {}

ReadAheadRowReader::~ReadAheadRowReader() {
    if (_thread.joinable()) {
        {
            // Setting the flag under the lock keeps _run() from missing it between its test and
            // its sleep. The join waits for a band in the making, since the thread uses this
            // object's members.
            const std::lock_guard lock(_mutex);
            _stop = true;
        }
        _changed.notify_all();
        _thread.join();
    }
}

HRESULT ReadAheadRowReader::_allocate(std::size_t slots) {
    _slots.resize(slots);
    for (Slot& slot : _slots) {
        if (const HRESULT result = _producer->createBand(slot.bitmap); failed(result)) {
            return result;
        }
    }
    return hr::ok;
}

void ReadAheadRowReader::_start(const ThreadStarter& start) {
    HRESULT result = hr::fail;
    try {
        result = start([this] { _run(); }, _thread);
    } catch (const std::bad_alloc&) {
        result = hr::outOfMemory;
    }
    if (failed(result)) {
        // No thread: next() makes each band when it is asked for, in the first slot.
        _slots.resize(1);
    }
}

void ReadAheadRowReader::_produceInto(Slot& slot, std::uint32_t firstRow) noexcept {
    slot.firstRow = firstRow;
    slot.rows = 0;
    // Exceptions become results because one leaving this noexcept function would end the program.
    try {
        slot.result = _producer->produce(*slot.bitmap, slot.rows);
    } catch (const std::bad_alloc&) {
        slot.result = hr::outOfMemory;
    } catch (...) {
        slot.result = hr::fail;
    }
    // This also keeps the next first row within the height, so the subtraction cannot wrap: at row
    // 96 of 100, a band of 8 is refused.
    if (succeeded(slot.result) && slot.rows > height() - firstRow) {
        slot.result = hr::unexpected;  // a producer that overruns its image
    }
}

void ReadAheadRowReader::_run() noexcept {
    std::uint32_t nextRow = 0;
    for (std::size_t band = 0;; ++band) {
        {
            std::unique_lock lock(_mutex);
            // With 4 slots and _released at 2, bands 2 to 5 may be made. Band 6 has to wait,
            // because it would overwrite slot 2, which band 2 still occupies.
            _changed.wait(lock, [&] { return _stop || band - _released < _slots.size(); });
            if (_stop) {
                return;
            }
        }
        // The slot is free: the consumer is past it, and only this thread writes it until it is published.
        Slot& slot = _slots[band % _slots.size()];
        _produceInto(slot, nextRow);
        nextRow += slot.rows;
        const bool last = failed(slot.result) || slot.rows == 0;
        {
            // The count rises only once the slot is fully written, and the lock makes its contents
            // visible to the consumer.
            const std::lock_guard lock(_mutex);
            ++_produced;
        }
        _changed.notify_all();
        if (last) {
            return;
        }
    }
}

HRESULT ReadAheadRowReader::next(Band& band) {
    if (!_thread.joinable()) {
        Slot& slot = _slots.front();
        if (_handedOut && (failed(slot.result) || slot.rows == 0)) {
            band = slotBand(*slot.bitmap, slot.firstRow, 0);  // the end (or failure) stays
            return slot.result;
        }
        _produceInto(slot, _handedOut ? slot.firstRow + slot.rows : 0);
        _handedOut = true;
        band = slotBand(*slot.bitmap, slot.firstRow, slot.rows);
        return slot.result;
    }
    std::unique_lock lock(_mutex);
    // A band stays valid until the consumer asks for the next one, so its slot is released here
    // and not when it is handed out.
    if (_handedOut) {
        const Slot& held = _slots[_released % _slots.size()];
        // The last band is never released: the thread has ended after it, and the wait below would
        // not return.
        if (failed(held.result) || held.rows == 0) {
            band = slotBand(*held.bitmap, held.firstRow, 0);  // nothing follows the end or a failure
            return held.result;
        }
        ++_released;
        _handedOut = false;
        _changed.notify_all();
    }
    _changed.wait(lock, [&] { return _produced > _released; });
    const Slot& slot = _slots[_released % _slots.size()];
    _handedOut = true;
    band = slotBand(*slot.bitmap, slot.firstRow, slot.rows);
    return slot.result;
}

}  // namespace pixmill::imaging
