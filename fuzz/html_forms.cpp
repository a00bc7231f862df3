// The HTML form parser: page bytes fed in two pieces (the tokenizer reads as the page arrives),
// then the forms it collected.
#include "korvent/utils/errores.h"
#include "korvent/utils/htmlformparser.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view pagina(reinterpret_cast<const char*>(data), size);
    korvent::HTMLFormParser parser;
    try {
        parser.feed(pagina.substr(0, size / 2));
        parser.feed(pagina.substr(size / 2));
        parser.close();
    } catch (const korvent::RuntimeError&) { // an input before any form
    }
    for (const auto& [clave, form] : parser.forms) {
        // Every form attribute is named "_" and the tag's attribute; item values are text or none.
        for (const auto& [nombre, valor] : form.atributos()) {
            if (!nombre.starts_with('_') || !(valor.is_text() || valor.is_null()))
                std::abort();
        }
        for (const auto& [item, valor] : form) {
            if (!(valor.is_text() || valor.is_null()))
                std::abort();
        }
    }
    return 0;
}
