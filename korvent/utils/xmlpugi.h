#pragma once

// What the package's XML readers share on top of pugixml (internal: pugixml stays out of the
// public headers).

#include <pugixml.hpp>

namespace korvent {

/// The deepest nesting of elements a reader accepts. The services' messages, tickets and
/// descriptions nest about ten levels; the readers of answers and descriptions recurse on it.
inline constexpr int kProfundidadMaximaXml = 100;

/// True when an element below @p raiz lies deeper than kProfundidadMaximaXml (counted from @p raiz).
bool excedeProfundidad(pugi::xml_node raiz);

} // namespace korvent
