/*
 * Turns a value into bytes and back, one kind byte at a time. Writing picks the kind from the
 * variant's alternative, and reading switches on the byte to rebuild that alternative; both
 * recurse for lists and maps. The message functions handle a whole buffer, while writeValue and
 * readValue work at the stream's current position so that several values can follow each other.
 * The writing and reading branches must stay in step for each kind.
 */
#include "platform_channel/codec/standard_message_codec.hpp"

#include "platform_channel/codec/byte_stream.hpp"

namespace platform_channel {

namespace {

// These numbers are part of the message format, so changing one breaks communication with peers
// that use the old one. They aren't the variant's indexes: a boolean has one alternative but two
// kinds, with no payload byte.
enum Kind : std::uint8_t {
    kNone = 0,
    kFalse = 1,
    kTrue = 2,
    kInt32 = 3,
    kInt64 = 4,
    kDouble = 5,
    kText = 6,
    kBytes = 7,
    kInt32List = 8,
    kInt64List = 9,
    kDoubleList = 10,
    kList = 11,
    kMap = 12,
};

// Numbers are written one by one rather than as a block, so that writeNumber can put each into
// little-endian order on any host.
template <typename Number>
void writeNumberList(ByteWriter& writer, Kind kind, const std::vector<Number>& numbers) {
    writer.writeByte(kind);
    writer.writeSize(numbers.size());
    for (const Number number : numbers) {
        writer.writeNumber(number);
    }
}

template <typename Number>
std::vector<Number> readNumberList(ByteReader& reader) {
    // The count is checked before memory is reserved. With 16 bytes left, an int32 list may claim
    // at most 16 / 4 = 4 items; a count of 1000 throws here.
    const std::size_t count = reader.readCount(sizeof(Number));
    std::vector<Number> numbers;
    numbers.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        numbers.push_back(reader.readNumber<Number>());
    }
    return numbers;
}

}  // namespace

const StandardMessageCodec& StandardMessageCodec::instance() {
    static const StandardMessageCodec codec;
    return codec;
}

std::vector<std::uint8_t> StandardMessageCodec::encodeMessage(const EncodableValue& value) const {
    ByteWriter writer;
    writeValue(writer, value);
    return writer.take();
}

EncodableValue StandardMessageCodec::decodeMessage(std::span<const std::uint8_t> message) const {
    ByteReader reader(message);
    EncodableValue value = readValue(reader);
    if (!reader.atEnd()) {
        throw CodecError("bytes left after the value");
    }
    return value;
}

// Appends to whatever the writer already holds. An int32 of 300 becomes 03 2C 01 00 00. The last
// branch takes what no earlier one matched, so a new alternative in the variant needs its own
// branch before it.
void StandardMessageCodec::writeValue(ByteWriter& writer, const EncodableValue& value) const {
    if (std::holds_alternative<std::monostate>(value)) {
        writer.writeByte(kNone);
    } else if (const auto* flag = std::get_if<bool>(&value)) {
        writer.writeByte(*flag ? kTrue : kFalse);
    } else if (const auto* int32 = std::get_if<std::int32_t>(&value)) {
        writer.writeByte(kInt32);
        writer.writeNumber(*int32);
    } else if (const auto* int64 = std::get_if<std::int64_t>(&value)) {
        writer.writeByte(kInt64);
        writer.writeNumber(*int64);
    } else if (const auto* number = std::get_if<double>(&value)) {
        writer.writeByte(kDouble);
        writer.writeNumber(*number);
    } else if (const auto* text = std::get_if<std::string>(&value)) {
        writer.writeByte(kText);
        // The size counts bytes, not characters, so text with multi-byte UTF-8 characters has a
        // larger size than its character count.
        writer.writeSize(text->size());
        writer.writeBytes(text->data(), text->size());
    } else if (const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&value)) {
        writer.writeByte(kBytes);
        writer.writeSize(bytes->size());
        writer.writeBytes(bytes->data(), bytes->size());
    } else if (const auto* int32s = std::get_if<std::vector<std::int32_t>>(&value)) {
        writeNumberList(writer, kInt32List, *int32s);
    } else if (const auto* int64s = std::get_if<std::vector<std::int64_t>>(&value)) {
        writeNumberList(writer, kInt64List, *int64s);
    } else if (const auto* doubles = std::get_if<std::vector<double>>(&value)) {
        writeNumberList(writer, kDoubleList, *doubles);
    } else if (const auto* list = std::get_if<EncodableList>(&value)) {
        writer.writeByte(kList);
        writer.writeSize(list->size());
        for (const auto& item : *list) {
            writeValue(writer, item);
        }
    } else {
        const auto& map = std::get<EncodableMap>(value);
        writer.writeByte(kMap);
        writer.writeSize(map.size());
        // Entries go out in the map's sorted key order, each key directly before its value, as the
        // reader expects.
        for (const auto& [key, item] : map) {
            writeValue(writer, key);
            writeValue(writer, item);
        }
    }
}

EncodableValue StandardMessageCodec::readValue(ByteReader& reader) const {
    return _readValue(reader, 0);
}

// The depth is the number of lists and maps around this value. Each level of nesting is one more
// recursive call, so the limit also bounds the stack a message can use.
EncodableValue StandardMessageCodec::_readValue(ByteReader& reader, int depth) const {
    const std::uint8_t kind = reader.readByte();
    switch (kind) {
        case kNone:
            return {};
        case kFalse:
            return false;
        case kTrue:
            return true;
        case kInt32:
            return reader.readNumber<std::int32_t>();
        case kInt64:
            return reader.readNumber<std::int64_t>();
        case kDouble:
            return reader.readNumber<double>();
        case kText: {
            // The size is read first, then that many bytes: 06 02 68 69 gives "hi". The span
            // points into the message, so the bytes are copied into the string. They aren't
            // checked to be valid UTF-8.
            const auto bytes = reader.readBytes(reader.readSize());
            return std::string(bytes.begin(), bytes.end());
        }
        case kBytes: {
            const auto bytes = reader.readBytes(reader.readSize());
            return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
        }
        case kInt32List:
            return readNumberList<std::int32_t>(reader);
        case kInt64List:
            return readNumberList<std::int64_t>(reader);
        case kDoubleList:
            return readNumberList<double>(reader);
        case kList:
        case kMap: {
            // The outermost container has depth 0, so 64 containers inside each other (depths 0 to
            // 63) are accepted and a 65th throws. Scalars aren't limited, so the innermost
            // container can still hold them.
            if (depth >= maxNesting) {
                throw CodecError("lists and maps nested too deep");
            }
            if (kind == kList) {
                const std::size_t count = reader.readCount(1);  // every value takes at least one byte
                EncodableList list;
                list.reserve(count);
                for (std::size_t i = 0; i < count; ++i) {
                    list.push_back(_readValue(reader, depth + 1));
                }
                return list;
            }
            // An entry takes at least two bytes, one for the key and one for the value; with 7
            // bytes left, at most 3 entries can be claimed.
            const std::size_t count = reader.readCount(2);
            EncodableMap map;
            for (std::size_t i = 0; i < count; ++i) {
                // Key and item are read in separate statements because the evaluation order of
                // function arguments isn't fixed, and the key comes first in the message.
                EncodableValue key = _readValue(reader, depth + 1);
                EncodableValue item = _readValue(reader, depth + 1);
                // The emplace call doesn't replace an existing entry but reports false, which
                // turns a repeated key into an error instead of silently dropping its value.
                if (!map.emplace(std::move(key), std::move(item)).second) {
                    throw CodecError("duplicate map key");
                }
            }
            return map;
        }
        default:
            throw CodecError("unknown value kind " + std::to_string(kind));
    }
}

}  // namespace platform_channel
