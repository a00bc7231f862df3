#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace korvent {

/// One step of a path through an XML document: an element name or a position (from 0; negative from the end).
using PasoXml = std::variant<std::string, int>;

/// @brief A parsed XML document read by element names and positions, as the invoicing package
/// reads service messages and access tickets. Names compare literally as written (a prefixed
/// element "soap:Body" is found by that name only); no DTD is read and no entity is declared.
class XmlDocumento
{
public:
    /// @throw ValueError when @p texto is empty or not well-formed XML.
    static std::shared_ptr<XmlDocumento> parse(std::string_view texto);

    ~XmlDocumento();
    XmlDocumento(const XmlDocumento&) = delete;
    XmlDocumento& operator=(const XmlDocumento&) = delete;

    /// @brief Walks @p pasos from the root element and returns the text of the first element reached.
    /// A name selects every element of that name below the first element of the current selection,
    /// at any depth, in document order; a position keeps one element of the selection. The text is
    /// the concatenation of the text pieces placed directly in the element (no CDATA, no child text).
    /// @throw KeyError "Tag not found: <name> (No elements found)" when a name matches nothing.
    /// @throw IndexError when a position lies outside the selection.
    [[nodiscard]] std::string texto(const std::vector<PasoXml>& pasos = {}) const;

private:
    XmlDocumento();
    struct Impl;
    std::unique_ptr<Impl> mImpl;
};

} // namespace korvent
