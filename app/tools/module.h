#pragma once

#include <QString>

/// The set-up of the shared tools module, run once per process by the start sequence before the
/// error log, the launcher hand-off and any window.
namespace tools_module {

/// Loads the plain environment file ".env" of the program's own folder (the folder of the
/// executable, whatever the working folder is) into the process environment, never replacing a
/// variable that is already set; a missing file is no error. Parent folders are never searched, so
/// a stray ".env" above the program cannot redirect its settings. Then fixes ruta_predeterminada().
/// @throw dotenv::Error when the file exists but cannot be read or is not UTF-8 text.
void inicializar();

} // namespace tools_module

/// The user's documents folder as the tools module fixes it: the desktop's documents folder
/// (the home folder when the desktop names none). Computed once; nothing checks that the folder
/// exists and nothing is created.
QString ruta_predeterminada();
