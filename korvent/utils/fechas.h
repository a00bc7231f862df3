#pragma once

#include "korvent/utils/valor.h"

#include <chrono>
#include <optional>
#include <string>

namespace korvent {

/// @brief The time zone with a fixed zero offset, named "UTC". The moment asked about is not looked at.
struct UTC
{
    template <class DateTime>
    [[nodiscard]] std::chrono::seconds utcoffset(const DateTime&) const noexcept
    {
        return std::chrono::seconds{0};
    }
    template <class DateTime>
    [[nodiscard]] std::chrono::seconds dst(const DateTime& dt) const noexcept
    {
        return utcoffset(dt);
    }
    template <class DateTime>
    [[nodiscard]] std::string tzname(const DateTime&) const
    {
        return "UTC";
    }
};

/// @brief The current moment, or @p timestamp, by a short code (compared exactly):
/// - "U": whole seconds since 1970-01-01 00:00:00 UTC (a whole number);
/// - "c": @p timestamp (seconds since the epoch, whole or real) in UTC as "YYYY-MM-DDTHH:MM:SS",
///   then ".ffffff" only when the microseconds (rounded, ties to even) are not zero, then "+00:00";
/// - "Ymd": today's local date as "YYYYMMDD";
/// - anything else, or no code: no value.
/// @throw TypeError for "c" without a numeric timestamp; ValueError when it lies outside the
/// calendar's range.
Valor date(const Valor& fmt = {}, const Valor& timestamp = {});

/// A calendar date.
struct Fecha
{
    int year = 1970;
    int month = 1;
    int day = 1;
};

/// A date and time, with its offset from UTC when it carries a time zone.
struct FechaHora
{
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int microsecond = 0;
    std::optional<std::chrono::minutes> offset;
};

/// @brief Text for a value JSON cannot hold: a date as "YYYY-MM-DD"; a date-time as
/// "YYYY-MM-DDTHH:MM:SS", then ".ffffff" only when the microseconds are not zero, then "+HH:MM"
/// only when it carries an offset; any other value by its text form (a decimal keeps its digits).
std::string json_serializer(const Fecha& obj);
std::string json_serializer(const FechaHora& obj);
std::string json_serializer(const Valor& obj);

} // namespace korvent
