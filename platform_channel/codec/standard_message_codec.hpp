#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform_channel/codec/encodable_value.hpp"

namespace platform_channel {

class ByteReader;
class ByteWriter;

// The standard message codec: one EncodableValue as a compact binary message.
//
// A value is one kind byte followed by its payload; numbers are little-endian, sizes and counts are
// unsigned LEB128 varints (at most 32 bits):
//
//   0 none        1 false       2 true
//   3 int32 (4 bytes)           4 int64 (8 bytes)            5 double (8 bytes, IEEE 754)
//   6 text        size, UTF-8 bytes
//   7 bytes       size, bytes
//   8 int32 list  count, 4 bytes each      9 int64 list  count, 8 bytes each
//  10 double list count, 8 bytes each     11 list        count, values
//  12 map         count, key and value for each entry (keys unique)
//
// Decoding checks every size against the bytes that are left and limits nesting, so a truncated or
// malformed message is a CodecError, never an over-read or a huge allocation.
class StandardMessageCodec {
  public:
    static const StandardMessageCodec& instance();

    [[nodiscard]] std::vector<std::uint8_t> encodeMessage(const EncodableValue& value) const;
    // Throws CodecError, also when bytes are left after the value.
    [[nodiscard]] EncodableValue decodeMessage(std::span<const std::uint8_t> message) const;

    // Building blocks for the method codec: one value at the writer's or reader's position.
    void writeValue(ByteWriter& writer, const EncodableValue& value) const;
    [[nodiscard]] EncodableValue readValue(ByteReader& reader) const;

    static constexpr int maxNesting = 64;

  private:
    [[nodiscard]] EncodableValue _readValue(ByteReader& reader, int depth) const;
};

}  // namespace platform_channel
