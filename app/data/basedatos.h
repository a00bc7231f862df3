#pragma once

#include "data/conexion.h"

class QWidget;

/// The database as every start opens it, whichever window opens it first (the first-run dialog or
/// the main window).
namespace basedatos {

/// @brief Opens the shop's database for a start: checks that the file can be read, migrates it from
/// an earlier program version (Database::update, its failure box over @p ventana), creates what is
/// missing (Database::verificar), then reads the settings row. The migration always runs before
/// the schema check, so a database of any earlier version opens on either path.
/// @throw DatabaseError when the file or its settings row cannot be read or the schema cannot be
/// created; its text names the file and says what to do.
void preparar(Database& db, QWidget* ventana);

} // namespace basedatos
