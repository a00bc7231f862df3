/*
 * Holds two process-wide settings, the TLS cipher list and the argument list, each in a
 * function-local static. Such a static is built on first use, so these functions also work during
 * the static initialisation of other files.
 */
#include "korvent/utils/paquete.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>

namespace korvent {

namespace {

std::optional<std::string>& cipherOverride()
{
    // No value means "not set", which differs from a list set to "".
    static std::optional<std::string> value;
    return value;
}

// The arguments the process was started with, from the kernel's copy of its command line.
std::vector<std::string> startArguments()
{
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < all.size()) {
        // A NUL ends each argument, so empty arguments keep their place; an unreadable file gives
        // an empty list.
        const auto end = all.find('\0', start);
        out.push_back(all.substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return out;
}

} // namespace

std::string tls_cipher_list()
{
    // A list set by the program wins over the environment, which is read anew at each call.
    if (cipherOverride())
        return *cipherOverride();
    if (const char* env = std::getenv("KORVENT_TLS_CIPHERS"))
        return env;
    return "AES128-SHA";
}

void set_tls_cipher_list(std::string ciphers)
{
    cipherOverride() = std::move(ciphers);
}

std::vector<std::string>& sys_argv()
{
    static std::vector<std::string> args = startArguments();
    return args;
}

void set_sys_argv(int argc, const char* const* argv)
{
    auto& args = sys_argv();
    args.assign(argv, argv + argc);
}

} // namespace korvent
