#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "platform_channel/codec/codec_error.hpp"

namespace platform_channel {

// Appends little-endian numbers, varints and raw bytes to a message.
class ByteWriter {
  public:
    void writeByte(std::uint8_t byte) { _bytes.push_back(byte); }

    void writeSize(std::size_t size) {
        if (size > UINT32_MAX) {
            throw CodecError("size too large to encode");
        }
        auto value = static_cast<std::uint32_t>(size);
        while (value >= 0x80) {
            _bytes.push_back(static_cast<std::uint8_t>(value | 0x80));
            value >>= 7;
        }
        _bytes.push_back(static_cast<std::uint8_t>(value));
    }

    template <typename Number>
    void writeNumber(Number number) {
        static_assert(std::is_arithmetic_v<Number>);
        std::uint8_t raw[sizeof(Number)];
        std::memcpy(raw, &number, sizeof(Number));
        if constexpr (std::endian::native == std::endian::big) {
            std::reverse(std::begin(raw), std::end(raw));
        }
        _bytes.insert(_bytes.end(), std::begin(raw), std::end(raw));
    }

    void writeBytes(const void* data, std::size_t size) {
        const auto* begin = static_cast<const std::uint8_t*>(data);
        _bytes.insert(_bytes.end(), begin, begin + size);
    }

    [[nodiscard]] std::vector<std::uint8_t> take() { return std::move(_bytes); }

  private:
    std::vector<std::uint8_t> _bytes;
};

// Reads a message front to back. Every read checks what is left first and throws CodecError when the
// message is too short.
class ByteReader {
  public:
    explicit ByteReader(std::span<const std::uint8_t> bytes) : _bytes(bytes) {}

    [[nodiscard]] std::size_t remaining() const noexcept { return _bytes.size() - _position; }
    [[nodiscard]] bool atEnd() const noexcept { return _position == _bytes.size(); }

    std::uint8_t readByte() {
        _need(1);
        return _bytes[_position++];
    }

    // A varint size; at most 32 bits, in at most five bytes.
    std::size_t readSize() {
        std::uint64_t value = 0;
        for (int shift = 0; shift < 35; shift += 7) {
            const std::uint8_t byte = readByte();
            value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
            if ((byte & 0x80) == 0) {
                if (value > UINT32_MAX) {
                    break;
                }
                return static_cast<std::size_t>(value);
            }
        }
        throw CodecError("size out of range");
    }

    template <typename Number>
    Number readNumber() {
        static_assert(std::is_arithmetic_v<Number>);
        _need(sizeof(Number));
        std::uint8_t raw[sizeof(Number)];
        std::memcpy(raw, _bytes.data() + _position, sizeof(Number));
        if constexpr (std::endian::native == std::endian::big) {
            std::reverse(std::begin(raw), std::end(raw));
        }
        _position += sizeof(Number);
        Number number;
        std::memcpy(&number, raw, sizeof(Number));
        return number;
    }

    std::span<const std::uint8_t> readBytes(std::size_t size) {
        _need(size);
        const auto bytes = _bytes.subspan(_position, size);
        _position += size;
        return bytes;
    }

    // A count of items of itemSize bytes each, checked against what is left so that a forged count never
    // makes the decoder reserve more than the message could hold.
    std::size_t readCount(std::size_t itemSize) {
        const std::size_t count = readSize();
        if (count > remaining() / itemSize) {
            throw CodecError("count larger than the message");
        }
        return count;
    }

  private:
    void _need(std::size_t size) const {
        if (size > remaining()) {
            throw CodecError("message truncated");
        }
    }

    std::span<const std::uint8_t> _bytes;
    std::size_t _position{0};
};

}  // namespace platform_channel
