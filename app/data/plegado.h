#pragma once

#include <QString>
#include <QStringView>

/// The folding behind every text search of the program: what a search compares, so that it ignores
/// letter case and accents alike, in both directions, on every page and in the sale window ("maria"
/// finds "María", "NUÑEZ" and "nunez" find "Núñez", "café" finds "CAFE").
///
/// The data store's searches fold in SQL through the function plegar(text) that every connection
/// has (see sqlite_util); code that filters texts it already holds calls plegado::contiene, which
/// folds the same way.
namespace plegado {

/// @p text folded: case-folded ("Á" → "á", "ß" → "ss"), then every letter without its accents and
/// other marks (its canonical decomposition with the combining marks dropped: "á" → "a", "ñ" → "n",
/// "ü" → "u"). Characters without marks or case ("ø", digits, "%") stay as they are.
QString plegar(QStringView text);

/// Whether @p texto contains @p buscado, both folded; the empty @p buscado is in every text.
bool contiene(QStringView texto, QStringView buscado);

} // namespace plegado
