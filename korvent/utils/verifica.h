#pragma once

#include "korvent/utils/valor.h"

#include <string>
#include <vector>

namespace korvent {

/// @brief Compares an expected record with a record returned by a service, key by key of
/// @p ver_list, recursively through nested records and lists, appending one text per difference
/// to @p difs ("MonId: 'PES'!='DOL'", "Importe: 21.0!=20.0", "falta tag Iva: [...] None",
/// "tag Iva len !=: [...] [...]", "MonId: nil 'PES'!=None", "x: str 'a'!=...").
///
/// Numbers (whole, decimal, truth values) compare as reals, and those of @p res_dict are written
/// back into it as reals at every level reached. Lists are put into one content order before their
/// elements are paired. A difference is named by its innermost key only; keys found only in
/// @p res_dict are never reported.
///
/// @throw TypeError / ValueError when the records do not have the shapes compared (a paired list
/// element that is no record, a text that is no number against a real, ...); what was appended
/// and normalised before stays.
void verifica(const Registro& ver_list, Registro& res_dict, std::vector<std::string>& difs);

} // namespace korvent
