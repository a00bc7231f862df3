#pragma once

#include "korvent/utils/attrdict.h"
#include "korvent/utils/htmlparser.h"

#include <optional>

namespace korvent {

/// @brief Collects the forms of an HTML page: per form, the form tag's attributes (as attributes
/// "_action", "_method", ...) and its input fields (as items: key → the input's value attribute,
/// no value when it has none).
///
/// Keys: the tag's name attribute, else its id, else nothing; an empty key or no key takes the
/// record's position instead (a form: the number of forms already held; an input: the number of
/// items already in the current form). A form stays current until the next form tag, so inputs
/// after its end tag still go to it. A later form or input under a used key replaces the entry.
class HTMLFormParser : public HTMLParser
{
public:
    HTMLFormParser() = default;

    /// Adds a form or an input field; every other tag is ignored.
    /// @throw RuntimeError for an input met before any form; the forms read so far stay.
    void handle_starttag(const std::string& tag, const Atributos& attrs) override;

    /// The current form (the last form tag met), or nullptr before the first one.
    [[nodiscard]] AttrDict* form();

    /// Every form met so far, by key.
    MapaOrdenado<AttrDict> forms;

private:
    std::optional<Clave> mActual;
};

} // namespace korvent
