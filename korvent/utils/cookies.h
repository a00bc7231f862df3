#pragma once

#include <map>
#include <string>
#include <string_view>

namespace korvent {

/// @brief The cookies a web client has received: one value per name, given back in name order.
/// Only name and value are kept; the attributes (Path, Expires, Domain, ...) are read past, since
/// the client sends its cookies only to the one host it talks to.
class CookieStore
{
public:
    /// Loads the value of one Set-Cookie header: its first "name=value" pair, blanks around both
    /// dropped; a cookie of a name already held replaces it. A value without "=" or with an empty
    /// name sets nothing. Each header is loaded on its own: joined values are ambiguous, since
    /// an Expires date holds a comma.
    void load(std::string_view setCookie);

    /// The Cookie header: for each cookie in name order a blank, the name, "=" and the value,
    /// joined by ";" (" a=1; b=2"); "" when the store is empty.
    [[nodiscard]] std::string header() const;

    [[nodiscard]] bool empty() const noexcept { return mCookies.empty(); }
    [[nodiscard]] std::size_t size() const noexcept { return mCookies.size(); }
    /// The value of @p name, "" when not held.
    [[nodiscard]] std::string value(const std::string& name) const;

private:
    std::map<std::string, std::string> mCookies;
};

} // namespace korvent
