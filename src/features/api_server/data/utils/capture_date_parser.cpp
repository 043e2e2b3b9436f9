/*
 * Turns ISO 8601 text and EXIF-style date text into a DateTime, giving nullopt for text that does
 * not fit. The EXIF entry point only rewrites its input and hands it to the ISO parser, so both
 * share one set of range checks. The ISO parser reads strictly left to right through a Scanner
 * whose position moves with each successful read, so the order of the reads is the grammar itself.
 */
#include "src/features/api_server/data/utils/capture_date_parser.hpp"

#include <string>

namespace quorvel {
namespace {

// A cursor over the text with the small reads the ISO grammar needs.
class Scanner {
  public:
    explicit Scanner(std::string_view text) : _text(text) {}

    [[nodiscard]] bool atEnd() const { return _pos == _text.size(); }
    [[nodiscard]] bool peek(char c) const { return !atEnd() && _text[_pos] == c; }
    [[nodiscard]] bool peekDigit() const { return !atEnd() && _text[_pos] >= '0' && _text[_pos] <= '9'; }

    // Moves on only when the character matches; callers that ignore the result thereby make that
    // character optional.
    bool accept(char c) {
        if (!peek(c)) {
            return false;
        }
        ++_pos;
        return true;
    }

    // Exactly count ASCII digits as a number.
    std::optional<std::int64_t> digits(std::size_t count) {
        // _pos never passes the end of the text, so this unsigned subtraction cannot wrap.
        if (_text.size() - _pos < count) {
            return std::nullopt;
        }
        std::int64_t value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const char c = _text[_pos + i];
            if (c < '0' || c > '9') {
                return std::nullopt;
            }
            value = value * 10 + (c - '0');
        }
        // Reached only when all digits were valid: a failed read leaves the position where it was.
        _pos += count;
        return value;
    }

    // One or more digits as microseconds: the first six count, the rest are skipped.
    std::optional<int> fraction() {
        if (!peekDigit()) {
            return std::nullopt;
        }
        int micros = 0;
        int scale = 100'000;
        while (peekDigit()) {
            micros += (_text[_pos] - '0') * scale;
            // After six digits scale reaches 0, so further digits add nothing: "5" gives 500000
            // and "1234567" gives 123456.
            scale /= 10;
            ++_pos;
        }
        return micros;
    }

  private:
    std::string_view _text;
    std::size_t _pos{0};
};

bool isLeapYear(std::int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(std::int64_t year, int month) {
    // The month must already be within 1 to 12, as it indexes the table.
    constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

}  // namespace

std::optional<DateTime> CaptureDateParser::parseIso8601(std::string_view text) {
    Scanner in(text);
    DateTime::Fields f;

    std::optional<std::int64_t> year;
    // A signed year needs exactly six digits, as in "+002024-01-05"; an unsigned one needs exactly
    // four.
    if (in.peek('+') || in.peek('-')) {
        const bool negative = in.accept('-');
        if (!negative) {
            in.accept('+');
        }
        year = in.digits(6);
        if (year && negative) {
            year = -*year;
        }
    } else {
        year = in.digits(4);
    }
    if (!year) {
        return std::nullopt;
    }
    // Each dash is optional on its own, so "2024-01-05" and "20240105" read alike.
    in.accept('-');
    const auto month = in.digits(2);
    in.accept('-');
    const auto day = in.digits(2);
    if (!month || !day || *month < 1 || *month > 12) {
        return std::nullopt;
    }
    f.year = *year;
    f.month = static_cast<int>(*month);
    if (*day < 1 || *day > daysInMonth(f.year, f.month)) {
        return std::nullopt;
    }
    f.day = static_cast<int>(*day);

    // Stays false when the text names no zone; the fields are then taken as local time.
    bool isUtc = false;
    std::int64_t offsetMinutes = 0;
    if (!in.atEnd()) {
        if (!in.accept('T') && !in.accept(' ')) {
            return std::nullopt;
        }
        const auto hour = in.digits(2);
        if (!hour || *hour > 23) {
            return std::nullopt;
        }
        f.hour = static_cast<int>(*hour);
        // Minutes may follow with or without a colon, or be absent, but a colon with no digit
        // after it is refused: "10" and "1030" pass, "10:" does not. Seconds follow the same rule.
        const bool minuteColon = in.accept(':');
        if (in.peekDigit()) {
            const auto minute = in.digits(2);
            if (!minute || *minute > 59) {
                return std::nullopt;
            }
            f.minute = static_cast<int>(*minute);
            const bool secondColon = in.accept(':');
            if (in.peekDigit()) {
                const auto second = in.digits(2);
                if (!second || *second > 59) {
                    return std::nullopt;
                }
                f.second = static_cast<int>(*second);
                if (in.accept('.') || in.accept(',')) {
                    const auto micros = in.fraction();
                    if (!micros) {
                        return std::nullopt;
                    }
                    // For example 123456 splits into 123 milliseconds and 456 microseconds.
                    f.millisecond = *micros / 1000;
                    f.microsecond = *micros % 1000;
                }
            } else if (secondColon) {
                return std::nullopt;
            }
        } else if (minuteColon) {
            return std::nullopt;
        }

        in.accept(' ');
        if (in.accept('Z') || in.accept('z')) {
            isUtc = true;
        } else if (in.peek('+') || in.peek('-')) {
            const bool negative = in.accept('-');
            if (!negative) {
                in.accept('+');
            }
            const auto offsetHours = in.digits(2);
            if (!offsetHours || *offsetHours > 23) {
                return std::nullopt;
            }
            std::int64_t minutes = 0;
            const bool colon = in.accept(':');
            if (in.peekDigit()) {
                const auto offsetMinutesField = in.digits(2);
                if (!offsetMinutesField || *offsetMinutesField > 59) {
                    return std::nullopt;
                }
                minutes = *offsetMinutesField;
            } else if (colon) {
                return std::nullopt;
            }
            isUtc = true;
            // "+02:30" gives 150 and "-05:00" gives -300.
            offsetMinutes = (*offsetHours * 60 + minutes) * (negative ? -1 : 1);
        }
    }
    // Leftover text refuses the whole value, also after a valid date and time.
    if (!in.atEnd()) {
        return std::nullopt;
    }

    // The date range is about 273,790 years on either side of 1970; stay well clear of the overflow of
    // the microsecond count before asking DateTime, which refuses the rest of the range itself.
    if (f.year < -272'000 || f.year > 276'000) {
        return std::nullopt;
    }
    try {
        if (!isUtc) {
            return DateTime::local(f);
        }
        // The fields are the clock reading at the given offset, so the offset is subtracted to
        // reach UTC: 12:00 at +02:00 becomes 10:00.
        return DateTime::utc(f).plusMicroseconds(-offsetMinutes * 60 * 1'000'000);
    } catch (...) {  // beyond the date range
        return std::nullopt;
    }
}

std::optional<DateTime> CaptureDateParser::parseExifDateTime(std::string_view text) {
    // Without a space the text goes on unchanged, so ISO text with a "T" still parses, while a
    // date alone must not use colons.
    const std::size_t firstSpace = text.find(' ');
    if (firstSpace == std::string_view::npos) {
        return parseIso8601(text);
    }
    std::string date(text.substr(0, firstSpace));
    // Only the part before the first space is rewritten, as the time needs its colons: "2024:01:05
    // 10:30:00" becomes "2024-01-05 10:30:00".
    for (char& c : date) {
        if (c == ':') {
            c = '-';
        }
    }
    const std::string_view rest = text.substr(firstSpace + 1);
    // The time ends at the next space and what follows is dropped; an offset written directly
    // against the time is kept and applied.
    const std::string_view time = rest.substr(0, rest.find(' '));
    return parseIso8601(date + " " + std::string(time));
}

}  // namespace quorvel
