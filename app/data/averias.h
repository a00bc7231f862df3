#pragma once

#include <QString>

#include <functional>
#include <optional>

/// Conditions of the shop's database file itself, as SQLite reports them: a full disk, a file or
/// folder that cannot be written, the file in use elsewhere, a failing disk, a damaged file. Unlike
/// a statement's own faults (a constraint, a missing table), they are about the computer, and the
/// shopkeeper is told in Spanish what happened and what to do.
namespace averias {

enum class Tipo {
    DiscoLleno,   ///< no room left on the disk
    SoloLectura,  ///< the file (or its disk) cannot be written
    NoSeAbre,     ///< the file cannot be opened: its folder is missing or cannot be written
    EnUso,        ///< another program or copy holds the file locked
    ErrorDeDisco, ///< the disk failed to read or write
    Danada,       ///< the file is damaged or is not a database
};

struct Averia
{
    Tipo tipo = Tipo::ErrorDeDisco;
    /// What the shopkeeper reads: what happened and what to do (mensaje(tipo)).
    QString mensaje;
    /// SQLite's own text with its error codes, for error_log.txt.
    QString tecnico;
    /// The operation that met it tells nobody (a read that gives an empty list): the program has to.
    bool callada = false;
    /// Damage found by a whole check of the file (PRAGMA quick_check on a connection of its own),
    /// not by one read, which a disk's read error can make look like damage.
    bool comprobada = false;
};

/// The text the shopkeeper reads for @p tipo.
QString mensaje(Tipo tipo);

/// The text of EnUso while this program itself is restoring a backup over the file, which it holds
/// locked meanwhile.
QString mientrasSeRestaura();

/// The condition that the operating system's error @p errnum reports, when it is one: a full disk
/// (ENOSPC, EDQUOT), a write-protected one (EROFS, EACCES, EPERM), a failing one (EIO).
std::optional<Tipo> delSistema(int errnum);

using Observador = std::function<void(const Averia&)>;

/// Installs the one observer that hears of every condition met on the live database (an empty
/// function: none). The program installs it at start; it records the technical text and offers a
/// backup when the file is damaged. Thread-safe; the observer is called on the thread that met the
/// condition.
void observar(Observador observador);

/// Tells the observer of @p averia (nothing happens without one). The data layer calls it.
void avisar(const Averia& averia);

} // namespace averias
