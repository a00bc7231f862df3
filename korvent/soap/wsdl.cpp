/*
 * Turns the text of a service description into a Wsdl that is then searched by name. Wsdl::parse
 * loads the XML and hands its root to LectorWsdl, which fills the Wsdl section by section, later
 * sections relying on what earlier ones stored. Elements and types refer to one another by text
 * keys, not pointers, so a type may be used before it is declared. Inheritance is settled last:
 * the reader only notes base keys in mBases, and parse merges the members once the types are all
 * known.
 */
#include "korvent/soap/wsdl.h"

#include "korvent/utils/errores.h"
#include "korvent/utils/xmlpugi.h"

#include <cstring>
#include <set>

namespace korvent::soap {

namespace {

constexpr const char* kSoap11 = "http://schemas.xmlsoap.org/wsdl/soap/";

// Compares the local name only, so the prefix a description picks doesn't matter. Where the
// namespace does matter, as in leerBinding, the caller checks it with espacio().
bool es(const pugi::xml_node& n, std::string_view nombre)
{
    return n.type() == pugi::node_element && nombreLocal(n.name()) == nombre;
}

// The namespace URI bound to @p prefijo ("" for the default namespace) where @p n stands.
std::string espacioDePrefijo(const pugi::xml_node& n, std::string_view prefijo)
{
    const std::string atributo = prefijo.empty() ? std::string("xmlns") : "xmlns:" + std::string(prefijo);
    // Searches from the node outwards, so the nearest declaration wins. An xmlns="" met on the way
    // ends the search with an empty URI, and so does a null node.
    for (auto p = n; p; p = p.parent()) {
        if (const auto a = p.attribute(atributo.c_str()))
            return a.value();
    }
    return {};
}

// The namespace URI of the element's own prefix.
std::string espacio(const pugi::xml_node& n)
{
    const std::string_view nombre = n.name();
    const auto pos = nombre.find(':');
    return espacioDePrefijo(n, pos == std::string_view::npos ? std::string_view() : nombre.substr(0, pos));
}

constexpr const char* kXsd = "http://www.w3.org/2001/XMLSchema";

// "{namespace}local": the key of a qualified name.
std::string clave(std::string_view espacioUri, std::string_view local)
{
    return "{" + std::string(espacioUri) + "}" + std::string(local);
}

// A qualified name written in an attribute of @p n ("tns:Nombre"), resolved where @p n stands.
std::pair<std::string, std::string> nombreCalificado(const pugi::xml_node& n, std::string_view valor)
{
    const auto pos = valor.find(':');
    // A value without a prefix belongs to the default namespace: under xmlns="urn:a", "Alta" gives
    // {"urn:a", "Alta"}.
    if (pos == std::string_view::npos)
        return {espacioDePrefijo(n, {}), std::string(valor)};
    return {espacioDePrefijo(n, valor.substr(0, pos)), std::string(valor.substr(pos + 1))};
}

int ocurrencias(const char* valor, int porDefecto)
{
    if (valor == nullptr || *valor == '\0')
        return porDefecto;
    // Any number above 1 would do here, since leerElemento only asks whether maxOccurs exceeds 1.
    if (std::strcmp(valor, "unbounded") == 0)
        return 2;
    return std::atoi(valor);
}

} // namespace

// The result is a view into the argument's text and must not outlive it.
std::string_view nombreLocal(std::string_view nombre)
{
    const auto pos = nombre.find(':');
    return pos == std::string_view::npos ? nombre : nombre.substr(pos + 1);
}

// A list wrapper is a type whose single member repeats. Inherited members count too once parse has
// merged them. The pointer leads into elementos and lasts only while that vector is unchanged.
const ElementoEsquema* TipoComplejo::itemDeLista() const
{
    return elementos.size() == 1 && elementos.front().repetido ? &elementos.front() : nullptr;
}

/// Reads the parts of a description into a Wsdl.
class LectorWsdl
{
public:
    explicit LectorWsdl(Wsdl& w) : mW(w) {}

    // A separate loop per section makes the result independent of the order in the document. Types
    // come first because elementoDeParte looks elements up, messages before the port types that
    // name them, and bindings after the operations they complete.
    void leer(const pugi::xml_node& definiciones)
    {
        mW.targetNamespace = definiciones.attribute("targetNamespace").value();
        for (const auto& hijo : definiciones.children()) {
            if (es(hijo, "types"))
                leerTipos(hijo);
        }
        std::map<std::string, std::pair<std::string, std::string>, std::less<>> mensajes; // message → element
        for (const auto& hijo : definiciones.children()) {
            if (es(hijo, "message")) {
                // Only the first part is read. A message with no part, or whose part has no
                // element attribute, is stored with an empty local name.
                const auto parte = hijo.find_child([](const pugi::xml_node& n) { return es(n, "part"); });
                mensajes[hijo.attribute("name").value()] = elementoDeParte(parte);
            }
        }
        for (const auto& hijo : definiciones.children()) {
            if (es(hijo, "portType"))
                leerPortType(hijo, mensajes);
        }
        for (const auto& hijo : definiciones.children()) {
            if (es(hijo, "binding"))
                leerBinding(hijo);
        }
        for (const auto& hijo : definiciones.children()) {
            if (es(hijo, "service"))
                leerServicio(hijo);
        }
    }

private:
    // The schema's own namespace; the definitions' where the schema declares none.
    struct Esquema
    {
        std::string espacio;
        // Applies to local elements that carry no form attribute of their own.
        bool calificado = false;
    };

    void leerTipos(const pugi::xml_node& tipos)
    {
        bool primero = true;
        for (const auto& esquema : tipos.children()) {
            if (!es(esquema, "schema"))
                continue;
            Esquema e;
            e.espacio = esquema.attribute("targetNamespace").value();
            if (e.espacio.empty())
                e.espacio = mW.targetNamespace;
            e.calificado = std::string_view(esquema.attribute("elementFormDefault").value()) == "qualified";
            // The Wsdl-wide flag follows the first schema only; the elements of later schemas
            // still obey their own schema through e.
            if (primero)
                mW.calificado = e.calificado;
            primero = false;
            for (const auto& n : esquema.children()) {
                if (es(n, "element")) {
                    ElementoEsquema elemento = leerElemento(n, e);
                    elemento.espacio = e.espacio; // top-level elements are always qualified
                    // The first declaration of a qualified name stays and later duplicates are
                    // dropped.
                    mW.mElementos.try_emplace(clave(e.espacio, elemento.nombre), std::move(elemento));
                } else if (es(n, "complexType")) {
                    leerComplejo(n, clave(e.espacio, n.attribute("name").value()), e);
                }
            }
        }
    }

    // The type key comes from the type attribute, else from a nested complexType, else it is
    // "string", which also covers an inline simpleType.
    ElementoEsquema leerElemento(const pugi::xml_node& n, const Esquema& esquema)
    {
        ElementoEsquema e;
        e.nombre = n.attribute("name").value();
        e.minOccurs = ocurrencias(n.attribute("minOccurs").value(), 1);
        e.repetido = ocurrencias(n.attribute("maxOccurs").value(), 1) > 1;
        const std::string_view forma = n.attribute("form").value();
        const bool calificado = forma.empty() ? esquema.calificado : forma == "qualified";
        e.espacio = calificado ? esquema.espacio : std::string();
        if (const auto tipo = n.attribute("type")) {
            e.tipo = claveDeTipo(n, tipo.value());
        } else if (const auto anonimo = n.find_child([](const pugi::xml_node& c) { return es(c, "complexType"); })) {
            // The counter keeps nameless types apart: two elements "Item" get "#Item#1" and
            // "#Item#2". It rises before the nested type is read, so inner types get higher
            // numbers. The leading "#" can't clash with a "{namespace}local" key.
            e.tipo = "#" + e.nombre + "#" + std::to_string(++mAnonimos);
            leerComplejo(anonimo, e.tipo, esquema);
        } else {
            e.tipo = "string";
        }
        return e;
    }

    // XML Schema's own types keep their local name; the description's are keyed by namespace.
    static std::string claveDeTipo(const pugi::xml_node& n, std::string_view valor)
    {
        auto [uri, local] = nombreCalificado(n, valor);
        // With the usual prefixes, "xsd:int" becomes "int", while "tns:Linea" becomes
        // "{urn:x}Linea".
        return uri == kXsd ? local : clave(uri, local);
    }

    // The members of a sequence (nested in complexContent/extension too); a base type is kept by
    // name and its members come first when the type is read.
    void leerComplejo(const pugi::xml_node& n, const std::string& nombre, const Esquema& esquema)
    {
        TipoComplejo t;
        // Must be set before leerMiembros runs, which uses it as the key when it records a base.
        t.nombre = nombre;
        leerMiembros(n, t, esquema);
        mW.mTipos[nombre] = std::move(t);
    }

    // Containers are flattened into t in document order: a sequence with A and an inner sequence
    // with B and C gives A, B, C. The recursion follows the nesting of the XML, which parse has
    // limited beforehand.
    void leerMiembros(const pugi::xml_node& n, TipoComplejo& t, const Esquema& esquema)
    {
        for (const auto& c : n.children()) {
            if (es(c, "element")) {
                t.elementos.push_back(leerElemento(c, esquema));
            } else if (es(c, "extension")) {
                mBases[t.nombre] = claveDeTipo(c, c.attribute("base").value());
                leerMiembros(c, t, esquema);
            } else if (es(c, "sequence") || es(c, "all") || es(c, "complexContent")) {
                leerMiembros(c, t, esquema);
            }
        }
    }

    // The element of a message part: its qualified name resolved against the schemas; a name whose
    // prefix no schema declares falls back on the same local name in the definitions' namespace,
    // then in any schema.
    std::pair<std::string, std::string> elementoDeParte(const pugi::xml_node& parte) const
    {
        auto [uri, local] = nombreCalificado(parte, parte.attribute("element").value());
        if (mW.elemento(uri, local) != nullptr)
            return {uri, local};
        if (mW.elemento(mW.targetNamespace, local) != nullptr)
            return {mW.targetNamespace, local};
        if (const auto* e = mW.elemento(local))
            return {e->espacio, local};
        // Nothing matched, so the name is kept under the definitions' namespace and a later lookup
        // of that pair returns null.
        return {mW.targetNamespace, local};
    }

    void leerPortType(const pugi::xml_node& pt,
                      const std::map<std::string, std::pair<std::string, std::string>, std::less<>>& mensajes)
    {
        for (const auto& op : pt.children()) {
            if (!es(op, "operation"))
                continue;
            Operacion o;
            o.nombre = op.attribute("name").value();
            for (const auto& c : op.children()) {
                // Messages are matched by local name, without their prefix. A documentation child
                // has no message attribute; what is looked up for it goes unused.
                const std::string msg(nombreLocal(c.attribute("message").value()));
                const auto it = mensajes.find(msg);
                const auto elemento = it == mensajes.end() ? std::pair<std::string, std::string>() : it->second;
                if (es(c, "input")) {
                    o.espacioEntrada = elemento.first;
                    o.entrada = elemento.second;
                } else if (es(c, "output")) {
                    o.espacioSalida = elemento.first;
                    o.salida = elemento.second;
                } else if (es(c, "documentation")) {
                    o.documentacion = c.text().get();
                }
            }
            // When several port types declare the same operation, the first one read is kept.
            if (mW.operacion(o.nombre) == nullptr)
                mW.operaciones.push_back(std::move(o));
        }
    }

    void leerBinding(const pugi::xml_node& b)
    {
        const auto soap = b.find_child([](const pugi::xml_node& n) { return es(n, "binding"); });
        // Lets only SOAP 1.1 bindings through; without this test, a SOAP 1.2 or plain HTTP binding
        // of the same operations could overwrite their soapAction.
        if (!soap || espacio(soap) != kSoap11)
            return;
        for (const auto& op : b.children()) {
            if (!es(op, "operation"))
                continue;
            const auto soapOp = op.find_child([](const pugi::xml_node& n) { return es(n, "operation"); });
            // Operations are matched by name alone. If two SOAP 1.1 bindings cover the same one,
            // the later sets the action; a missing inner operation element sets it to empty.
            for (auto& o : mW.operaciones) {
                if (o.nombre == op.attribute("name").value())
                    o.soapAction = soapOp.attribute("soapAction").value();
            }
        }
    }

    void leerServicio(const pugi::xml_node& s)
    {
        Servicio servicio;
        servicio.nombre = s.attribute("name").value();
        for (const auto& p : s.children()) {
            if (!es(p, "port"))
                continue;
            const auto address = p.find_child([](const pugi::xml_node& n) { return es(n, "address"); });
            // A port without an address is still listed, with an empty location and a false SOAP
            // 1.1 flag.
            servicio.ports.push_back(Puerto{p.attribute("name").value(), address.attribute("location").value(),
                                            espacio(address) == kSoap11});
        }
        mW.services.push_back(std::move(servicio));
    }

public:
    // Derived type key to base type key. Filled by leerMiembros and read by parse after leer()
    // returns, since a base may be declared after the types that extend it.
    std::map<std::string, std::string, std::less<>> mBases;

private:
    Wsdl& mW;
    int mAnonimos = 0;
};

Wsdl Wsdl::parse(std::string_view texto)
{
    pugi::xml_document doc;
    const auto r = doc.load_buffer(texto.data(), texto.size(), pugi::parse_default);
    if (!r)
        throw ValueError(std::string("descripción de servicio inválida: ") + r.description() + " (posición "
                         + std::to_string(r.offset) + ")");
    const auto raiz = doc.document_element();
    if (!es(raiz, "definitions"))
        throw ValueError("descripción de servicio inválida: falta wsdl:definitions");
    // Has to precede leer(), whose readers call themselves for nested content and would otherwise
    // go as deep as the input does.
    if (excedeProfundidad(doc))
        throw ValueError("descripción de servicio inválida: anida elementos a más de "
                         + std::to_string(kProfundidadMaximaXml) + " niveles");
    Wsdl w;
    LectorWsdl lector(w);
    lector.leer(raiz);
    // A derived type lists its base's members first (bases read as written, before any expansion).
    const auto originales = w.mTipos;
    for (auto& [nombre, tipo] : w.mTipos) {
        std::vector<ElementoEsquema> heredados;
        // A chain of bases that comes back to a type already taken ends there.
        std::set<std::string, std::less<>> vistos{nombre};
        // The set starts with the type itself: if A extends B and B extends A, A takes B's members
        // once and stops on meeting A again.
        for (auto base = lector.mBases.find(nombre); base != lector.mBases.end() && vistos.insert(base->second).second;
             base = lector.mBases.find(base->second)) {
            const auto it = originales.find(base->second);
            // A base that isn't a described complex type, such as a built-in one, ends the chain;
            // members gathered so far are kept.
            if (it == originales.end())
                break;
            // Going in at the front puts the remotest base first: for C{c} extending B{b}
            // extending A{a}, the list grows from b to a, b and C ends as a, b, c. Reading an
            // already expanded B instead would give a twice.
            heredados.insert(heredados.begin(), it->second.elementos.begin(), it->second.elementos.end());
        }
        tipo.elementos.insert(tipo.elementos.begin(), heredados.begin(), heredados.end());
    }
    return w;
}

// Exact, case-sensitive match, or null. leerPortType relies on it during reading to detect
// duplicates. The pointer leads into operaciones and is invalidated when that vector grows.
const Operacion* Wsdl::operacion(std::string_view nombre) const
{
    for (const auto& o : operaciones) {
        if (o.nombre == nombre)
            return &o;
    }
    return nullptr;
}

const ElementoEsquema* Wsdl::elemento(std::string_view nombre) const
{
    if (const auto* propio = elemento(targetNamespace, nombre))
        return propio;
    // Reached only when the target namespace lacks the name. If several other schemas declare it,
    // the first in the order of mElementos is returned.
    for (const auto& [k, e] : mElementos) {
        if (e.nombre == nombre)
            return &e;
    }
    return nullptr;
}

const ElementoEsquema* Wsdl::elemento(std::string_view espacioUri, std::string_view nombre) const
{
    const auto it = mElementos.find(clave(espacioUri, nombre));
    return it == mElementos.end() ? nullptr : &it->second;
}

// Expects a key as stored in ElementoEsquema::tipo, not a bare type name. Built-in types such as
// "int" have no entry, so null also marks a value without members.
const TipoComplejo* Wsdl::tipo(std::string_view nombre) const
{
    const auto it = mTipos.find(nombre);
    return it == mTipos.end() ? nullptr : &it->second;
}

} // namespace korvent::soap
