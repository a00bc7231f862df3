#pragma once

// Internal to app/data: what makes a database file one of this program's, on any connection (the
// live database, or the copy of a backup being restored). Both throw SQLite::Exception.

#include <QString>

namespace sqlite_util {
class Conexion;
}

namespace preparacion {

/// The version the database at @p con was last migrated to: `configuracion.version_actual` of its
/// settings row; a database without one counts as the oldest that has the settings table ("1.1.0").
QString versionGuardada(sqlite_util::Conexion& con);

/// Brings the database at @p con from an earlier program version to the current schema, in one
/// transaction (see Database::update). A database without `configuracion` and one written by a
/// newer program are left as they are.
void migrar(sqlite_util::Conexion& con);

/// Creates what is missing at @p con, in one transaction (see Database::verificar).
void crearEsquema(sqlite_util::Conexion& con);

} // namespace preparacion
