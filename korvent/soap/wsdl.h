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
    /// Local name of its type: an XML Schema type ("int", "string") or a complex type of the schema.
    std::string tipo;
    int minOccurs = 1;
    /// maxOccurs above 1 or "unbounded": the element repeats.
    bool repetido = false;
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
    std::string entrada; ///< the request's body element
    std::string salida;  ///< the answer's body element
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
class Wsdl
{
public:
    /// @throw ValueError when @p texto is no well-formed WSDL document.
    static Wsdl parse(std::string_view texto);

    std::string targetNamespace;
    /// elementFormDefault="qualified": the members of a message are in the target namespace too.
    bool calificado = false;
    std::vector<Servicio> services;
    std::vector<Operacion> operaciones;

    [[nodiscard]] const Operacion* operacion(std::string_view nombre) const;
    [[nodiscard]] const ElementoEsquema* elemento(std::string_view nombre) const;
    /// The complex type of that name (with the members of its base types first), or nullptr.
    [[nodiscard]] const TipoComplejo* tipo(std::string_view nombre) const;

private:
    std::map<std::string, ElementoEsquema, std::less<>> mElementos;
    std::map<std::string, TipoComplejo, std::less<>> mTipos;
    friend class LectorWsdl;
};

} // namespace korvent::soap
