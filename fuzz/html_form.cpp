// The HTML form parser of the web-service clients: a page fed in two pieces (the first byte says
// where it is cut), then every form and field read.
#include "korvent/utils/errores.h"
#include "korvent/utils/htmlformparser.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view pagina(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t corte = std::min<std::size_t>(data[0] * 8, pagina.size());
    korvent::HTMLFormParser parser;
    try {
        parser.feed(pagina.substr(0, corte));
        parser.feed(pagina.substr(corte));
        parser.close();
    } catch (const korvent::Error&) {
    }
    (void)parser.form();
    return 0;
}
