#include "korvent/utils/htmlformparser.h"

#include "korvent/utils/errores.h"

#include <cstdint>

namespace korvent {

namespace {

/// The attributes by name; a name given twice keeps its first place and takes the later value.
MapaOrdenado<std::optional<std::string>> porNombre(const HTMLParser::Atributos& attrs)
{
    MapaOrdenado<std::optional<std::string>> mapa;
    for (const auto& [nombre, valor] : attrs)
        mapa.set(nombre, valor);
    return mapa;
}

/// The key a tag names (name, else id), or the position when that is missing or empty.
Clave claveDe(const MapaOrdenado<std::optional<std::string>>& attrs, std::size_t posicion)
{
    const auto* clave = attrs.find(std::string("name"));
    if (clave == nullptr)
        clave = attrs.find(std::string("id"));
    if (clave != nullptr && *clave && !(*clave)->empty())
        return **clave;
    return static_cast<std::int64_t>(posicion);
}

Valor valorDe(const std::optional<std::string>& valor)
{
    return valor ? Valor(*valor) : Valor();
}

} // namespace

void HTMLFormParser::handle_starttag(const std::string& tag, const Atributos& attrs)
{
    const auto mapa = porNombre(attrs);
    if (tag == "form") {
        AttrDict registro;
        for (const auto& [nombre, valor] : mapa)
            registro.setattr("_" + std::get<std::string>(nombre), valorDe(valor));
        const Clave clave = claveDe(mapa, forms.size());
        forms.set(clave, std::move(registro));
        mActual = clave;
    } else if (tag == "input") {
        AttrDict* actual = form();
        if (actual == nullptr)
            throw RuntimeError("campo <input> fuera de un formulario: no hay <form> antes de él");
        const auto* valor = mapa.find(std::string("value"));
        actual->set(claveDe(mapa, actual->size()), valor != nullptr ? valorDe(*valor) : Valor());
    }
}

AttrDict* HTMLFormParser::form()
{
    return mActual ? forms.find(*mActual) : nullptr;
}

} // namespace korvent
