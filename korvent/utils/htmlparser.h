#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvent {

/// @brief An HTML tokenizer that reports each start tag to a derived class (libxml2's HTML parser,
/// fed as the page arrives). Tag and attribute names come in lower case, attribute values with
/// their character references resolved, and no value for an attribute written without one; an
/// empty-element tag ("<input/>") is a start tag too. Malformed HTML is read the way libxml2 reads
/// it; the page is taken as UTF-8 whatever it declares, and nothing is ever fetched from the network.
class HTMLParser
{
public:
    /// A start tag's attributes in document order.
    using Atributos = std::vector<std::pair<std::string, std::optional<std::string>>>;

    HTMLParser();
    virtual ~HTMLParser();
    HTMLParser(const HTMLParser&) = delete;
    HTMLParser& operator=(const HTMLParser&) = delete;

    /// Reads more of the page; every complete start tag in it reaches handle_starttag().
    /// What handle_starttag() throws stops the parse for good and comes out of this call.
    void feed(std::string_view datos);
    /// Ends the page: a tag still pending is reported. Throws like feed().
    void close();

    /// Called for every start tag; does nothing unless overridden.
    virtual void handle_starttag(const std::string& tag, const Atributos& attrs);

private:
    struct Contexto;
    std::unique_ptr<Contexto> mContexto;
};

} // namespace korvent
