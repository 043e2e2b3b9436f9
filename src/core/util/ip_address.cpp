/*
 * Reads IPv4 and IPv6 text from left to right, storing bytes in network order and returning
 * nothing as soon as the form is broken. Both parsers collect the current number in value and its
 * length in digits, and store it when a separator or the end closes it. The IPv6 parser hands a
 * dotted tail to the IPv4 parser, notes where "::" stood and moves the later groups to the end
 * once the text is read.
 */
#include "src/core/util/ip_address.hpp"

#include <algorithm>
#include <cstddef>

namespace quorvel {
namespace {

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

std::optional<Ipv4Address> parseIpv4Address(std::string_view text) {
    Ipv4Address address{};
    std::size_t part = 0;
    std::size_t digits = 0;  // of the current part
    unsigned value = 0;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            // A part that has a digit and is still 0 can only be "0", so "0" passes and "01" does
            // not.
            if (digits > 0 && value == 0) {
                return std::nullopt;  // a leading zero
            }
            value = value * 10 + static_cast<unsigned>(c - '0');
            // Checked at every digit, which also keeps value from overflowing on long input.
            if (value > 255) {
                return std::nullopt;
            }
            ++digits;
        } else if (c == '.' && digits > 0 && part < address.size() - 1) {
            address[part++] = static_cast<std::uint8_t>(value);
            digits = 0;
            value = 0;
        } else {
            return std::nullopt;
        }
    }
    // "1.2.3" stops at part 2 and "1.2.3." ends with no digits; both fail.
    if (part != address.size() - 1 || digits == 0) {
        return std::nullopt;
    }
    address[part] = static_cast<std::uint8_t>(value);
    return address;
}

std::optional<Ipv6Address> parseIpv6Address(std::string_view text) {
    Ipv6Address address{};
    std::size_t filled = 0;          // bytes of the groups read so far
    std::optional<std::size_t> gap;  // where "::" stands, in bytes
    if (text.starts_with(':')) {
        if (!text.starts_with("::")) {
            return std::nullopt;
        }
        text.remove_prefix(1);  // the second colon opens the gap below
    }
    std::size_t groupStart = 0;
    std::size_t digits = 0;  // of the current group
    unsigned value = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (const int digit = hexDigitValue(c); digit >= 0) {
            // Four digits at most, so value fits the two bytes it is split into.
            if (digits == 4) {
                return std::nullopt;
            }
            value = value << 4 | static_cast<unsigned>(digit);
            ++digits;
        } else if (c == ':') {
            if (digits == 0) {
                if (gap) {
                    return std::nullopt;  // a second "::", or ":::"
                }
                gap = filled;
            } else {
                if (i + 1 == text.size() || filled + 2 > address.size()) {
                    return std::nullopt;  // a final single colon, or a ninth group
                }
                address[filled++] = static_cast<std::uint8_t>(value >> 8);
                address[filled++] = static_cast<std::uint8_t>(value & 0xFF);
                digits = 0;
                value = 0;
            }
            // Kept because the first IPv4 number has already been read as hexadecimal when its dot
            // appears; the IPv4 parser starts again from here.
            groupStart = i + 1;
        } else if (c == '.' && filled + 4 <= address.size()) {
            // The rest is the last two groups as an IPv4 address.
            const auto ipv4 = parseIpv4Address(text.substr(groupStart));
            if (!ipv4) {
                return std::nullopt;
            }
            std::copy(ipv4->begin(), ipv4->end(), address.begin() + static_cast<std::ptrdiff_t>(filled));
            filled += ipv4->size();
            // Drops those hexadecimal digits, so the code after the loop does not store them as a
            // group.
            digits = 0;
            break;
        } else {
            return std::nullopt;
        }
    }
    if (digits > 0) {
        if (filled + 2 > address.size()) {
            return std::nullopt;
        }
        address[filled++] = static_cast<std::uint8_t>(value >> 8);
        address[filled++] = static_cast<std::uint8_t>(value & 0xFF);
    }
    if (gap) {
        if (filled == address.size()) {
            return std::nullopt;  // "::" must stand for at least one group
        }
        // The groups after the gap go to the end; zeros fill the gap.
        const auto begin = address.begin();
        // For "fe80::1" gap is 2 and filled is 4: bytes 2..3 move to 14..15, then bytes 2..13
        // become zero. Copying from the back keeps overlapping ranges intact.
        std::copy_backward(begin + static_cast<std::ptrdiff_t>(*gap),
                           begin + static_cast<std::ptrdiff_t>(filled), address.end());
        std::fill(begin + static_cast<std::ptrdiff_t>(*gap),
                  address.end() - static_cast<std::ptrdiff_t>(filled - *gap), std::uint8_t{0});
        filled = address.size();
    }
    // Without "::" all eight groups must have been given.
    if (filled != address.size()) {
        return std::nullopt;
    }
    return address;
}

}  // namespace quorvel
