#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace quorvel::test {

// Sets the process's time zone (TZ, a POSIX rule such as "UTC0" or "CET-1CEST,M3.5.0,M10.5.0/3", which
// needs no time zone database) for the life of the object, then restores the previous one.
class ScopedTimeZone {
  public:
    explicit ScopedTimeZone(const char* zone) {
        if (const char* previous = std::getenv("TZ")) {
            _previous = previous;
        }
        set(zone);
    }
    ~ScopedTimeZone() { set(_previous ? _previous->c_str() : nullptr); }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

  private:
    // The C runtime's time zone from TZ set to zone, or from the system's when zone is null.
    static void set(const char* zone) {
#ifdef _WIN32
        _putenv_s("TZ", zone ? zone : "");
        _tzset();
#else
        if (zone) {
            setenv("TZ", zone, 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
#endif
    }

    std::optional<std::string> _previous;
};

}  // namespace quorvel::test
