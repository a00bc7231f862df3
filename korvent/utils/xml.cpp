/*
 * Parses XML with pugixml and reads text from it along a path of names and positions. parse
 * refuses text that is malformed, has no element or nests too deeply. texto starts from a
 * selection holding the root element and lets each step replace it through porNombre or
 * porPosicion. Both return at least one node or throw, which is why texto can call front()
 * untested.
 */
#include "korvent/utils/xml.h"

#include "korvent/utils/errores.h"
#include "korvent/utils/xmlpugi.h"

namespace korvent {

namespace {

using Seleccion = std::vector<pugi::xml_node>;

// Every element named @p nombre below @p base, at any depth, in document order (base excluded).
Seleccion porNombre(pugi::xml_node base, const std::string& nombre)
{
    Seleccion out;
    struct Buscador : pugi::xml_tree_walker
    {
        const std::string* nombre = nullptr;
        Seleccion* out = nullptr;
        bool for_each(pugi::xml_node& node) override
        {
            if (node.type() == pugi::node_element && *nombre == node.name())
                out->push_back(node);
            // Returning false would end the walk at the first match.
            return true;
        }
    } buscador;
    buscador.nombre = &nombre;
    buscador.out = &out;
    base.traverse(buscador);
    if (out.empty())
        throw KeyError("Tag not found: " + nombre + " (No elements found)");
    return out;
}

Seleccion porPosicion(const Seleccion& sel, int posicion)
{
    const auto n = static_cast<long>(sel.size());
    // With three nodes, -1 becomes 2, the last one, and -4 becomes -1, which is refused.
    const long i = posicion < 0 ? n + posicion : posicion;
    if (i < 0 || i >= n)
        throw IndexError("list index out of range");
    return {sel[static_cast<std::size_t>(i)]};
}

} // namespace

bool excedeProfundidad(pugi::xml_node raiz)
{
    // pugixml walks without recursion, so any depth is safe to measure.
    struct Medidor : pugi::xml_tree_walker
    {
        bool excede = false;
        bool for_each(pugi::xml_node& nodo) override
        {
            // Children of raiz have depth 0, so from a document the root element is level 0: 100
            // nested elements pass and the 101st, at depth 100, does not.
            excede = nodo.type() == pugi::node_element && depth() >= kProfundidadMaximaXml;
            // Stopping at once also keeps a later, shallower node from resetting excede.
            return !excede;
        }
    } medidor;
    raiz.traverse(medidor);
    return medidor.excede;
}

struct XmlDocumento::Impl
{
    pugi::xml_document doc;
};

XmlDocumento::XmlDocumento() : mImpl(std::make_unique<Impl>()) {}
// Defined here because unique_ptr needs the complete Impl to delete it.
XmlDocumento::~XmlDocumento() = default;

std::shared_ptr<XmlDocumento> XmlDocumento::parse(std::string_view texto)
{
    // The constructor is private, so std::make_shared could not call it.
    std::shared_ptr<XmlDocumento> out(new XmlDocumento());
    // Standard parsing: the five predefined entities and character references are read, a
    // DOCTYPE is skipped and never expanded.
    const auto result = out->mImpl->doc.load_buffer(texto.data(), texto.size(), pugi::parse_default);
    if (!result)
        throw ValueError(std::string(result.description()) + ": line 1, column " + std::to_string(result.offset));
    if (!out->mImpl->doc.document_element())
        throw ValueError("no element found: line 1, column 0");
    if (excedeProfundidad(out->mImpl->doc))
        throw ValueError("el XML anida elementos a más de " + std::to_string(kProfundidadMaximaXml) + " niveles");
    return out;
}

std::string XmlDocumento::texto(const std::vector<PasoXml>& pasos) const
{
    Seleccion sel{mImpl->doc.document_element()};
    for (const auto& paso : pasos) {
        // A name searches below the first selected node only. With two elements "i" holding 1 and
        // 2, the path "i", 1 gives "2" and "i" alone gives "1".
        if (const auto* nombre = std::get_if<std::string>(&paso))
            sel = porNombre(sel.front(), *nombre);
        else
            sel = porPosicion(sel, std::get<int>(paso));
    }
    std::string out;
    // Text on both sides of a child is joined: "a", a child, then "c" gives "ac".
    for (const auto child : sel.front().children()) {
        if (child.type() == pugi::node_pcdata)
            out += child.value();
    }
    return out;
}

} // namespace korvent
