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
/// ("Documentos" in the home folder when the desktop names none and Qt's English "Documents" is
/// not there; the home folder when Qt gives nothing). Computed once; nothing checks that the
/// folder exists and nothing is created.
QString ruta_predeterminada();

/// The folder a document chooser opens on: the folder last chosen for @p clave while it still
/// exists, else the program's folder "Brantel" in ruta_predeterminada(), created when missing (a
/// chooser opened on a missing folder shows some other one).
QString carpeta_documentos(const QString& clave);
/// Remembers @p carpeta as the folder last chosen for @p clave (in the user's settings).
void recordar_carpeta(const QString& clave, const QString& carpeta);
