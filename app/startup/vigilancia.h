#pragma once

/// What the program does when the data store meets a condition of the database file itself (a full
/// disk, a read-only file, a damaged file: data/averias.h). The window that ran the operation shows
/// its own failure, in the data store's Spanish words; the technical text goes to error_log.txt.
namespace vigilancia {

/// Installs the program's observer of the database's conditions. Called once per start, before
/// any window opens; calling it again changes nothing.
void instalar();

} // namespace vigilancia
