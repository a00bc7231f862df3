#pragma once

#include "korvent/utils/texto.h"

#include <ostream>
#include <string>
#include <string_view>

namespace korvent {

/// @brief A writer in front of an output stream that never fails on what it is given: text is
/// passed on as UTF-8 with every invalid sequence written as "?", and bytes are read as Latin-1
/// (byte F1 is written as "ñ"). It does not own @p target.
class SafeWriter
{
public:
    explicit SafeWriter(std::ostream& destino) : target(destino) {}

    /// The UTF-8 bytes written for @p s.
    [[nodiscard]] std::string intercept(std::string_view s) const;
    [[nodiscard]] std::string intercept(const Bytes& s) const;
    void write(std::string_view s);
    void write(const Bytes& s);
    void flush();

    std::ostream& target;
    const std::string encoding = "utf-8";
    const std::string errors = "replace";
    const std::string encode_to = "latin-1";
};

/// @brief Puts a SafeWriter in front of the standard output (std::cout) for the rest of the run
/// and prints "Encodign in <the platform's preferred encoding>" at once. A second call wraps the
/// wrapper.
void safe_console();

/// The platform's preferred text encoding (the codeset of the user's locale), e.g. "UTF-8".
std::string preferred_encoding();

} // namespace korvent
