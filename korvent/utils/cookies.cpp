/*
 * Keeps the names and values from received Set-Cookie headers and joins them into one Cookie
 * header. A map sorted by name holds them, so the header's order does not depend on the order of
 * arrival.
 */
#include "korvent/utils/cookies.h"

namespace korvent {

namespace {

std::string_view sinBlancos(std::string_view s)
{
    constexpr std::string_view blancos = " \t";
    const auto inicio = s.find_first_not_of(blancos);
    if (inicio == std::string_view::npos)
        return {};
    return s.substr(inicio, s.find_last_not_of(blancos) - inicio + 1);
}

} // namespace

void CookieStore::load(std::string_view setCookie)
{
    const std::string_view par = setCookie.substr(0, setCookie.find(';'));
    // The first "=" splits the pair, so "t=ab==" keeps "ab==" as its value.
    const auto igual = par.find('=');
    if (igual == std::string_view::npos)
        return;
    const std::string_view nombre = sinBlancos(par.substr(0, igual));
    if (nombre.empty())
        return;
    // Copies are stored because the views point into the caller's header.
    mCookies[std::string(nombre)] = std::string(sinBlancos(par.substr(igual + 1)));
}

std::string CookieStore::header() const
{
    std::string out;
    for (const auto& [nombre, valor] : mCookies) {
        if (!out.empty())
            out += ';';
        out += ' ' + nombre + '=' + valor;
    }
    return out;
}

std::string CookieStore::value(const std::string& name) const
{
    const auto it = mCookies.find(name);
    return it == mCookies.end() ? std::string() : it->second;
}

} // namespace korvent
