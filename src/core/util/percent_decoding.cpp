/*
 * Translates between plain text and percent-encoded URI text. The three decoding functions share
 * decode and differ in how they treat "+" or report failure. Decoding builds the bytes first and
 * checks them as UTF-8 afterwards; encoding works byte by byte and does not check.
 */
#include "src/core/util/percent_decoding.hpp"

#include "src/core/errors/invalid_argument_error.hpp"
#include "src/core/util/text.hpp"

namespace quorvel {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<std::string> decode(std::string_view text, bool plusIsBlank) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // Both digits must lie inside the text: in "a%4" i is 1 and the size is 3, so it
            // fails.
            if (i + 2 >= text.size()) {
                return std::nullopt;
            }
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high < 0 || low < 0) {
                return std::nullopt;
            }
            // Digits 4 and 1 give 0x41, "A". The result is not read again, so "%2B" gives a plus
            // even where "+" means a blank.
            out += static_cast<char>((high << 4) | low);
            i += 2;
        } else if (c == '+' && plusIsBlank) {
            out += ' ';
        } else {
            out += c;
        }
    }
    // Checked on the whole output, as one character may span several sequences, such as %C3%A9.
    if (!isValidUtf8(out)) {
        return std::nullopt;
    }
    return out;
}

}  // namespace

bool isValidUtf8(std::string_view text) {
    while (!text.empty()) {
        // A length of 0 counts as invalid; empty text never gets here and is valid.
        const std::size_t length = utf8CharacterLength(text);
        if (length == 0) {
            return false;
        }
        text.remove_prefix(length);
    }
    return true;
}

std::optional<std::string> tryDecodeUriComponent(std::string_view text) {
    return decode(text, false);
}

std::string decodeUriComponent(std::string_view text) {
    auto decoded = decode(text, false);
    if (!decoded) {
        throw InvalidArgumentError("Illegal percent encoding in URI");
    }
    return *std::move(decoded);
}

std::optional<std::string> tryDecodeQueryComponent(std::string_view text) {
    return decode(text, true);
}

std::string encodeUriComponent(std::string_view text) {
    constexpr std::string_view unreserved = "-_.!~*'()";
    constexpr std::string_view hexDigits = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // char may be signed, and a negative value would give a wrong index into hexDigits.
        const auto byte = static_cast<unsigned char>(c);
        const bool kept = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                          (byte >= '0' && byte <= '9') || unreserved.find(c) != std::string_view::npos;
        if (kept) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(hexDigits[byte >> 4]);
            out.push_back(hexDigits[byte & 0x0F]);
        }
    }
    return out;
}

}  // namespace quorvel
