#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvent::soap {

/// An XML name without its namespace prefix ("soap:Body" gives "Body").
std::string_view nombreLocal(std::string_view nombre);

/// One element of the description's schema: a top-level element or a member of a sequence.
struct ElementoEsquema
{
    std::string nombre;
    /// Its type: the local name of an XML Schema type ("int", "string"), or the key of a type of
    /// the description ("{namespace}Name", see Wsdl::tipo()).
    std::string tipo;
    int minOccurs = 1;
    /// maxOccurs above 1 or "unbounded": the element repeats.
    bool repetido = false;
    /// The namespace the element is written in: its schema's target namespace for a top-level
    /// element and for a qualified member (elementFormDefault or form "qualified"), "" for an
    /// unqualified member.
    std::string espacio;
};

/// A complex type: its sequence of elements, in the order they must be written.
struct TipoComplejo
{
    std::string nombre;
    std::vector<ElementoEsquema> elementos;
    /// A wrapper of one repeated element (ArrayOfErr holds Err...): read and written as a list of
    /// one-key records ({'Err': {...}}).
    [[nodiscard]] const ElementoEsquema* itemDeLista() const;
};

/// One operation of the SOAP 1.1 binding.
struct Operacion
{
    std::string nombre;
    std::string soapAction;
    std::string entrada; ///< the request's body element (local name)
    std::string salida;  ///< the answer's body element (local name)
    /// Namespaces of those elements: the message part's element name resolved against the
    /// description's schemas; the definitions' target namespace where no schema gives one.
    std::string espacioEntrada;
    std::string espacioSalida;
    std::string documentacion;
};

struct Puerto
{
    std::string nombre;
    std::string location;
    bool soap11 = true; ///< a SOAP 1.1 address (a SOAP 1.2 one is listed but never called)
};

struct Servicio
{
    std::string nombre;
    std::vector<Puerto> ports;
};

/// @brief A service description (WSDL 1.1, document/literal) read once: services, ports and
/// their addresses, the operations of the SOAP 1.1 binding and the schema of their messages.
/// Imports of other documents are not followed: the tax authority's descriptions are self-contained.
///
/// Element and type names are resolved as qualified names: a prefix stands for the namespace it is
/// declared with, and a name is looked up in the schema of that target namespace (several schemas
/// of one description, importing each other, included). The login service needs this: its
/// definitions' target namespace is its endpoint address, while its message elements belong to
/// the schema's own namespace.
class Wsdl
{
public:
    /// @throw ValueError when @p texto is no well-formed WSDL document.
    static Wsdl parse(std::string_view texto);

    /// The definitions' target namespace.
    std::string targetNamespace;
    /// elementFormDefault="qualified" in the first schema (each member carries its own ElementoEsquema::espacio).
    bool calificado = false;
    std::vector<Servicio> services;
    std::vector<Operacion> operaciones;

    [[nodiscard]] const Operacion* operacion(std::string_view nombre) const;
    /// The top-level element of that local name, or nullptr: the one in the definitions' namespace
    /// when there is one, else one of any schema.
    [[nodiscard]] const ElementoEsquema* elemento(std::string_view nombre) const;
    /// The top-level element of that namespace and local name, or nullptr.
    [[nodiscard]] const ElementoEsquema* elemento(std::string_view espacio, std::string_view nombre) const;
    /// The complex type with that key (ElementoEsquema::tipo), with the members of its base types
    /// first, or nullptr.
    [[nodiscard]] const TipoComplejo* tipo(std::string_view nombre) const;

private:
    /// Top-level elements by "{namespace}name".
    std::map<std::string, ElementoEsquema, std::less<>> mElementos;
    std::map<std::string, TipoComplejo, std::less<>> mTipos;
    friend class LectorWsdl;
};

} // namespace korvent::soap
