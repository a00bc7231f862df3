#include "korvent/utils/consola.h"

#include <iostream>
#include <langinfo.h>
#include <locale.h>
#include <memory>
#include <streambuf>
#include <vector>

namespace korvent {

namespace {

// How many bytes at the end of @p s start a UTF-8 sequence that is still incomplete.
std::size_t colaIncompleta(const std::string& s)
{
    for (std::size_t atras = 1; atras <= 3 && atras <= s.size(); ++atras) {
        const auto c = static_cast<unsigned char>(s[s.size() - atras]);
        if ((c & 0xC0) == 0x80)
            continue; // a continuation byte: look further back for its lead
        const std::size_t largo = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 1;
        return largo > atras ? atras : 0;
    }
    return 0;
}

/// The stream buffer that puts a SafeWriter in front of another buffer. Bytes of a character
/// split across two writes wait for the rest.
class SafeBuffer : public std::streambuf
{
public:
    explicit SafeBuffer(std::streambuf* destino) : mStream(destino), mWriter(mStream) {}

protected:
    int_type overflow(int_type ch) override
    {
        if (traits_type::eq_int_type(ch, traits_type::eof()))
            return traits_type::not_eof(ch);
        const char c = traits_type::to_char_type(ch);
        xsputn(&c, 1);
        return ch;
    }

    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        mPendiente.append(s, static_cast<std::size_t>(n));
        const std::size_t cola = colaIncompleta(mPendiente);
        mWriter.write(std::string_view(mPendiente).substr(0, mPendiente.size() - cola));
        mPendiente.erase(0, mPendiente.size() - cola);
        return n;
    }

    int sync() override
    {
        if (!mPendiente.empty()) {
            mWriter.write(mPendiente);
            mPendiente.clear();
        }
        mWriter.flush();
        return mStream.good() ? 0 : -1;
    }

private:
    std::ostream mStream;
    SafeWriter mWriter;
    std::string mPendiente;
};

// The wrappers stay for the rest of the run; at exit the standard output gets its first buffer
// back before they go, so late writes never reach a destroyed wrapper.
struct Instalados
{
    std::streambuf* original = nullptr;
    std::vector<std::unique_ptr<SafeBuffer>> buffers;

    ~Instalados()
    {
        if (original != nullptr) {
            std::cout.flush();
            std::cout.rdbuf(original);
        }
    }
};

Instalados& instalados()
{
    static Instalados todos;
    return todos;
}

} // namespace

std::string SafeWriter::intercept(std::string_view s) const
{
    return utf8Reemplazando(s, "?");
}

std::string SafeWriter::intercept(const Bytes& s) const
{
    return latin1AUtf8(s.datos);
}

void SafeWriter::write(std::string_view s)
{
    target << intercept(s);
}

void SafeWriter::write(const Bytes& s)
{
    target << intercept(s);
}

void SafeWriter::flush()
{
    target.flush();
}

std::string preferred_encoding()
{
    const locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (loc == static_cast<locale_t>(nullptr))
        return "UTF-8";
    std::string out = nl_langinfo_l(CODESET, loc);
    freelocale(loc);
    return out.empty() ? "UTF-8" : out;
}

void safe_console()
{
    std::cout.flush();
    auto& todos = instalados();
    if (todos.original == nullptr)
        todos.original = std::cout.rdbuf();
    auto buffer = std::make_unique<SafeBuffer>(std::cout.rdbuf());
    std::cout.rdbuf(buffer.get());
    todos.buffers.push_back(std::move(buffer));
    std::cout << "Encodign in " << preferred_encoding() << "\n" << std::flush;
}

} // namespace korvent
