/*
 * Feeds page text to libxml2's push parser and turns its start-element callback into
 * handle_starttag() calls on the derived class. feed() and close() both go through
 * Contexto::leer(), which hands over the bytes and then throws whatever the callback stored in
 * error. Once error is set it stays set, so later calls return without parsing.
 */
#include "korvent/utils/htmlparser.h"

#include "korvent/utils/errores.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>

#include <exception>
#include <mutex>

namespace korvent {

namespace {

struct CtxtDeleter
{
    void operator()(htmlParserCtxt* c) const noexcept { htmlFreeParserCtxt(c); }
};

const char* texto(const xmlChar* s)
{
    return reinterpret_cast<const char*>(s);
}

} // namespace

struct HTMLParser::Contexto
{
    HTMLParser* dueno = nullptr;
    htmlSAXHandler sax{};
    std::unique_ptr<htmlParserCtxt, CtxtDeleter> ctxt;
    /// What the derived class threw: it stopped the parse and leaves through feed() or close().
    std::exception_ptr error;

    // No exception may cross libxml2's C frames: it is kept and thrown once the parser returns.
    static void alEmpezar(void* usuario, const xmlChar* nombre, const xmlChar** atributos)
    {
        auto* self = static_cast<Contexto*>(usuario);
        if (self->error)
            return;
        try {
            Atributos attrs;
            // The array alternates names and values and ends at a null name; the array itself can
            // be null for a tag without attributes. A null value stays an empty optional, distinct
            // from an empty string.
            for (const xmlChar** a = atributos; a != nullptr && a[0] != nullptr; a += 2) {
                std::optional<std::string> valor;
                if (a[1] != nullptr)
                    valor = texto(a[1]);
                attrs.emplace_back(texto(a[0]), std::move(valor));
            }
            self->dueno->handle_starttag(texto(nombre), attrs);
        } catch (...) {
            self->error = std::current_exception();
            xmlStopParser(self->ctxt.get());
        }
    }

    void leer(std::string_view datos, bool fin)
    {
        if (error)
            return; // the parse was stopped; what stopped it has already been thrown
        constexpr std::size_t kParte = std::size_t{1} << 30; // libxml2 takes an int length
        // The body runs once even for no data, which is how close() delivers its end mark. Only
        // the last piece carries that mark: 2.5 GiB go as 1, 1 and 0.5 GiB.
        do {
            const std::string_view parte = datos.substr(0, kParte);
            datos.remove_prefix(parte.size());
            htmlParseChunk(ctxt.get(), parte.data(), static_cast<int>(parte.size()), fin && datos.empty() ? 1 : 0);
            if (error)
                std::rethrow_exception(error);
        } while (!datos.empty());
    }
};

HTMLParser::HTMLParser() : mContexto(std::make_unique<Contexto>())
{
    static std::once_flag iniciado;
    std::call_once(iniciado, [] { xmlInitParser(); });
    // The handler is filled in before the context is created from it; the Contexto passed along
    // comes back to alEmpezar() as usuario.
    mContexto->dueno = this;
    mContexto->sax.startElement = &Contexto::alEmpezar;
    mContexto->ctxt.reset(
        htmlCreatePushParserCtxt(&mContexto->sax, mContexto.get(), nullptr, 0, nullptr, XML_CHAR_ENCODING_UTF8));
    if (!mContexto->ctxt)
        throw RuntimeError("no se pudo crear el lector de HTML");
    htmlCtxtUseOptions(mContexto->ctxt.get(), HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING
                                                  | HTML_PARSE_NONET | HTML_PARSE_IGNORE_ENC);
}

// Defaulted here because unique_ptr needs the complete Contexto to delete it.
HTMLParser::~HTMLParser() = default;

void HTMLParser::feed(std::string_view datos)
{
    mContexto->leer(datos, false);
}

void HTMLParser::close()
{
    mContexto->leer({}, true);
}

void HTMLParser::handle_starttag(const std::string& /*tag*/, const Atributos& /*attrs*/) {}

} // namespace korvent
