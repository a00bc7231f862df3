#pragma once

class QApplication;

/// The program's entry after the start sequence: makes the application object from the command
/// line, takes the program folder (candado::tomar; a second copy on the same folder says so and
/// ends with 0, as does a start the shopkeeper declines on a folder another computer holds) and runs start_program. A
/// failure to make the application object is written to the error log (no box can be shown without one).
/// @return the process's exit status.
int run_app(int& argc, char** argv);

/// Whether the first-run dialog has still to be saved once: no database file yet, or a settings row
/// that holds no business name (the dialog was closed without saving, or the row cannot be read).
bool primeros_pasos_pendientes();

/// The start on an existing application object: the observer of the database's conditions is
/// installed (vigilancia::instalar) and the database file checked (vigilancia::revisarAlIniciar: a
/// damaged one brings the offer of a backup); then while primeros_pasos_pendientes() the first-run
/// dialog runs modally (and on save opens the main window), otherwise the main window is made and
/// shown, and the whole database is checked once it is drawn (vigilancia::revisarTrasDibujar);
/// then the event loop runs.
/// @return the event loop's result; 0 at once when the first-run dialog is closed without saving
/// (the database it created stays, and the dialog comes back at the next start); 1 when a damaged
/// database was not restored, and after a fatal start-up error (see fatalStartupError), which also
/// covers a failure of the main window built by the first-run dialog's save.
int start_program(QApplication& app);
