#pragma once

#include <QString>

/// The launcher hand-off of the start sequence, before the application object exists.
///
/// The launcher "Brantel_Init.exe" and the marker ".env.encrypted" are looked for in the folder that
/// holds the program's executable only (like the plain ".env"), never in the working folder: a
/// program started from some other folder must not run, or delete, a file that happens to lie
/// there. When both are there the launcher is started by its absolute path, with no arguments and
/// no shell, in the working folder and with the program's environment, and waited for; the program
/// must then end with status 0 without a window. A launcher found alone is a leftover and is
/// deleted. Any failure (the launcher cannot be run, the leftover cannot be deleted) is shown in a
/// "¡Atención!" box as "Error inesperado: " and its text, written with its trace to the error log,
/// and the start goes on as if no launcher were there.
///
/// @param argc, argv the command line, for the short-lived application object that the warning
/// needs when none exists yet (it is gone again when this returns).
/// @param programFolder the folder of the program's executable (program_folder()); an empty text
/// (the folder cannot be found) hands over to nothing.
/// @return true when the launcher ran and the program must end now with status 0.
bool handOffToLauncher(int& argc, char** argv, const QString& programFolder);
