#pragma once

#include <QString>

#include <functional>

class QWidget;

/// What the program does when the data store meets a condition of the database file itself (a full
/// disk, a read-only file, a damaged file: data/averias.h). The window that ran the operation shows
/// its own failure, in the data store's Spanish words; the technical text goes to error_log.txt;
/// and a damaged file brings one box that says so and offers the newest sound backup.
namespace vigilancia {

/// Installs the program's observer of the database's conditions: every one is recorded in the error
/// log; a damaged file brings the offer of a backup (ofrecerRespaldo) as soon as the event loop is
/// free, once damage an operation met is confirmed by PRAGMA quick_check on a new connection (off
/// the window's thread; a file found sound was a read error, told as one), once, however many
/// operations meet the damage, until a restore mends it; any other condition met by an operation
/// that shows nothing of it (a list read empty) is told in a box "Error" with its Spanish text, once
/// for all met while that box waits or shows. Called once per start, before any window opens; each
/// call starts afresh, so an offer declined before is made again.
void instalar();

/// The window the offer is shown over, and what reloads what it shows after a restore: the main
/// window registers itself; nothing is reloaded once it is gone.
void alRestaurar(QWidget* ventana, std::function<void()> recargar);

/// The box "Base de datos dañada": @p situacion (what is wrong, one sentence), the backups of
/// data/backup newest first, each checked from the newest until a sound one is found (those found
/// unusable say why), and the offer to restore that one ("Restaurar" / "No restaurar", the default). Without a
/// sound backup it says what to do instead. The restore runs off the window's thread behind a busy
/// box "Restaurar respaldo" (with no window yet at start, the box stands alone), is told in its own
/// box and reloads the registered window.
/// @return true when the backup was restored.
bool ofrecerRespaldo(QWidget* parent, const QString& situacion);

/// What the start does after revisarAlIniciar.
enum class Inicio {
    Seguir,   ///< the file is sound, was restored, or is a new shop's
    Terminar, ///< the file is damaged and the shopkeeper did not restore it: the start ends
};

/// The check of every start, before any window opens and quick enough not to delay one: a file that
/// is no database or whose schema cannot be read (confirmed by PRAGMA quick_check on a new
/// connection), and a missing or empty file beside existing backups (a shop's database lost, not a
/// new shop), bring the offer of a backup; nothing is written before the answer. A declined offer
/// ("No restaurar", Escape) writes nothing and is followed by one box, titled as the offer, that
/// says the program closes and what to do. A restore that did not finish (the program killed while
/// it wrote the live file: Database::restauracion_interrumpida) is found before the file is read at
/// all, and the offer is of the backup it was restoring, again ("¿Restaurar de nuevo …?"), or of the
/// newest sound one when that one can no longer be used; declined, it is made at every start.
Inicio revisarAlIniciar();

/// Once @p ventana has been drawn for the first time, checks the whole database (PRAGMA
/// quick_check) on a thread of its own, at every start (damage of a failing disk keeps the file's
/// size and time); damage found brings the offer of a backup. The check goes with the window.
void revisarTrasDibujar(QWidget* ventana);

} // namespace vigilancia
