/*
 * Formats moments and calendar values as ISO-style text. A short code picks what date() returns;
 * its "c" branch sends whole seconds straight to isoUtc() and real ones through isoDesdeReal(),
 * which first splits them into seconds and microseconds. The json_serializer() overloads for dates
 * write the fields as they stand through the same small helpers, with no conversion between zones.
 */
#include "korvent/utils/fechas.h"

#include "korvent/utils/errores.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace korvent {

namespace {

std::string dosDigitos(int v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

std::string fechaIso(int y, int m, int d)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
    return buf;
}

std::string horaIso(int h, int mi, int s, int us)
{
    std::string out = dosDigitos(h) + ":" + dosDigitos(mi) + ":" + dosDigitos(s);
    // The fraction is left out at zero and padded to six digits otherwise, so 5 microseconds give
    // ".000005".
    if (us != 0) {
        char buf[16];
        std::snprintf(buf, sizeof buf, ".%06d", us);
        out += buf;
    }
    return out;
}

// The UTC text of a moment given in whole seconds and microseconds since the epoch.
std::string isoUtc(std::int64_t segundos, int micro)
{
    using namespace std::chrono;
    const sys_seconds instante{seconds{segundos}};
    // Rounding down, not toward zero, keeps the time of day from going negative before 1970: -1
    // second falls on the previous day at 23:59:59.
    const auto dia = floor<days>(instante);
    const year_month_day ymd{dia};
    const hh_mm_ss hms{instante - dia};
    const int y = static_cast<int>(ymd.year());
    if (y < 1 || y > 9999)
        throw ValueError("year " + std::to_string(y) + " is out of range");
    return fechaIso(y, static_cast<int>(static_cast<unsigned>(ymd.month())),
                    static_cast<int>(static_cast<unsigned>(ymd.day())))
           + "T"
           + horaIso(static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                     static_cast<int>(hms.seconds().count()), micro)
           + "+00:00";
}

std::string isoDesdeReal(double ts)
{
    // Tested before the casts below, because converting a NaN or a too large double to an integer
    // is undefined; isoUtc() then applies the narrower calendar range.
    if (!std::isfinite(ts) || std::fabs(ts) > 1e15)
        throw ValueError("timestamp out of range for platform time_t");
    double entero = 0;
    const double fraccion = std::modf(ts, &entero);
    // Rounded to the nearest microsecond, ties to the even one (the default rounding mode).
    auto micro = static_cast<std::int64_t>(std::nearbyint(fraccion * 1e6));
    auto segundos = static_cast<std::int64_t>(entero);
    // modf() gives the fraction the sign of ts, so a negative one borrows a second: -1.25 splits
    // into -1 and -250000, which become -2 and 750000.
    if (micro < 0) {
        micro += 1000000;
        segundos -= 1;
    }
    // Rounding can fill a whole second: 1.9999999 yields 1000000 microseconds, which carry over to
    // second 2 and 0.
    if (micro >= 1000000) {
        micro -= 1000000;
        segundos += 1;
    }
    return isoUtc(segundos, static_cast<int>(micro));
}

} // namespace

Valor date(const Valor& fmt, const Valor& timestamp)
{
    if (!fmt.is_text())
        return {};
    const std::string& code = fmt.as_text();
    if (code == "U")
        return Valor(static_cast<std::int64_t>(std::time(nullptr)));
    if (code == "c") {
        if (timestamp.is_int() || timestamp.is_bool())
            return Valor(isoUtc(timestamp.is_int() ? timestamp.as_int() : (timestamp.as_bool() ? 1 : 0), 0));
        if (timestamp.is_real() || timestamp.is_decimal())
            return Valor(isoDesdeReal(timestamp.to_double()));
        throw TypeError("date('c') necesita un número de segundos y no " + timestamp.repr());
    }
    if (code == "Ymd") {
        const std::time_t ahora = std::time(nullptr);
        std::tm local{};
        localtime_r(&ahora, &local);
        char buf[16];
        std::strftime(buf, sizeof buf, "%Y%m%d", &local);
        return Valor(std::string(buf));
    }
    return {};
}

std::string json_serializer(const Fecha& obj)
{
    return fechaIso(obj.year, obj.month, obj.day);
}

std::string json_serializer(const FechaHora& obj)
{
    std::string out =
        fechaIso(obj.year, obj.month, obj.day) + "T" + horaIso(obj.hour, obj.minute, obj.second, obj.microsecond);
    if (obj.offset) {
        // The sign is written apart and the digits come from the absolute value, so -210 minutes
        // give "-03:30" and not a sign in both parts.
        const auto total = obj.offset->count();
        const auto abs = total < 0 ? -total : total;
        out += (total < 0 ? "-" : "+") + dosDigitos(static_cast<int>(abs / 60)) + ":"
               + dosDigitos(static_cast<int>(abs % 60));
    }
    return out;
}

std::string json_serializer(const Valor& obj)
{
    return obj.is_decimal() ? obj.as_decimal().digits() : obj.str();
}

} // namespace korvent
