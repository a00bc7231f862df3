#pragma once

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

/// One running copy of the program per program folder: two windows on one shop would each show and
/// change the same data without seeing the other's changes.
namespace candado {

/// The lock file, in the program's base folder (executable_dir_path).
inline constexpr char16_t kArchivo[] = u"brantel.lock";

/// What the lock file says of the copy that wrote it: only information, the lock itself is the
/// system's lock on the open file.
struct Dueno
{
    QString equipo; ///< the computer's name
    qint64 proceso = 0;
    QDateTime desde; ///< when it took the folder
};

/// @p texto as a lock file holds it; nothing when it says nothing usable (empty, garbled).
std::optional<Dueno> leer(const QByteArray& texto);

/// The folder held by this copy: a system lock on the open lock file, released by the system when
/// the process ends however it ends (a crash, a kill). On a normal end the file's text is emptied.
class Candado
{
public:
    explicit Candado(int descriptor) : mDescriptor(descriptor) {}
    ~Candado();
    Candado(const Candado&) = delete;
    Candado& operator=(const Candado&) = delete;

    /// Whether a lock is held (false on a disk mounted read-only).
    [[nodiscard]] bool isLocked() const { return mDescriptor >= 0; }

private:
    int mDescriptor;
};

/// @brief Takes the program folder for this copy, for as long as the returned object lives.
///
/// A copy running on this computer keeps the folder: the warning "Brantel ya está abierto en esta
/// carpeta" is shown. A lock file whose process is gone, or whose text cannot be read (empty,
/// garbled), is taken over. One whose text names another computer (a program folder on a pendrive
/// or a shared disk) asks "Brantel figura abierto en <equipo> desde <fecha>. ¿Abrirlo igual?", "No"
/// by default. The lock file is opened without following a link and written only when it is a file
/// of its own: a link, a folder or another kind of file at its path, and a lock file that cannot be
/// opened (no permission), end the start with a box that says why and what to do, and nothing is
/// written there. Only on a disk mounted read-only, where no copy can change anything, is nothing
/// held and the start goes on: the database then says what is wrong with the folder.
/// @return what holds the folder; nullptr when the start must end (another copy holds it, the lock
/// file cannot be used, or the shopkeeper chose not to open it).
std::unique_ptr<Candado> tomar();

} // namespace candado
