#pragma once

// Internal to app/data: one open connection to a database file, kept for as long as its owner
// lives.

#include <QString>
#include <QVariantList>

#include <sys/types.h>

#include <QSet>

#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace SQLite {
class Database;
class Statement;
} // namespace SQLite

namespace sqlite_util {

class Conexion;

/// A prepared statement lent by a Conexion for one use, with its values bound. When it goes it is
/// reset (so it holds no lock) and its values are unbound; the connection keeps it for the next
/// use of the same text.
class Sentencia
{
public:
    Sentencia(Sentencia&& other) noexcept;
    Sentencia& operator=(Sentencia&&) = delete;
    Sentencia(const Sentencia&) = delete;
    Sentencia& operator=(const Sentencia&) = delete;
    ~Sentencia();

    SQLite::Statement& operator*() const noexcept { return *mSt; }
    SQLite::Statement* operator->() const noexcept { return mSt; }

private:
    friend class Conexion;
    Sentencia(SQLite::Statement* st, bool* enUso, std::unique_ptr<SQLite::Statement> propia);

    SQLite::Statement* mSt;
    bool* mEnUso;                               ///< the kept statement's flag, or nullptr
    std::unique_ptr<SQLite::Statement> mPropia; ///< a statement made for this use alone
};

/// One connection of the data store to a database file, opened once with the program's settings:
/// a busy wait of 5 seconds; `synchronous` FULL, so that in write-ahead-log mode every commit flushes
/// the log and a committed sale survives a power cut (NORMAL would keep it only through a crash of
/// the program); a size limit for the log that SQLite keeps between operations; temporary data
/// (sorts, statement journals) in memory; and the text-folding function plegar() of the searches.
/// The schema is read once and prepared statements are kept by their text.
///
/// Used by one thread at a time (the Database that keeps it gives each thread a connection of its
/// own). Not copyable.
class Conexion
{
public:
    enum class Apertura {
        Crear,       ///< the file and its folder are made when missing
        Existente,   ///< the file must exist
        SoloLectura, ///< the file must exist; nothing is written through the connection
    };

    /// Opens @p ruta.
    /// @throw DatabaseError when the folder cannot be made or the file cannot be opened (or, with
    ///        Existente and SoloLectura, does not exist).
    Conexion(const QString& ruta, Apertura apertura);
    ~Conexion();
    Conexion(const Conexion&) = delete;
    Conexion& operator=(const Conexion&) = delete;

    /// The connection itself, for what the kept statements do not cover (transactions, backups).
    [[nodiscard]] SQLite::Database& base() const noexcept { return *mDb; }

    /// The path the connection was opened with.
    [[nodiscard]] const QString& ruta() const noexcept { return mRuta; }

    /// The statement of @p sql with @p params bound to its placeholders, in order. The statement is
    /// prepared on its first use and kept; a statement of the same text still in use (a nested use)
    /// gets a fresh one.
    /// @throw SQLite::Exception when the statement cannot be prepared, or the number of values is not
    ///        the number of placeholders (a statement run with a placeholder left unbound would use NULL).
    Sentencia sentencia(const QString& sql, const QVariantList& params = {});

    /// What became of the file the connection opened.
    enum class Archivo {
        Mismo,       ///< still there at its path
        Borrado,     ///< nothing is at the path any more
        Reemplazado, ///< another file is at the path
    };
    [[nodiscard]] Archivo archivo() const;

    /// Whether a transaction is open on the connection.
    [[nodiscard]] bool enTransaccion() const noexcept;

    /// Marks the start of one operation of the data store; operations may nest.
    void empezar() noexcept { ++mOperaciones; }
    /// Marks the end of one. When the outermost ends, a transaction it left open (a statement that
    /// began one, a failure between BEGIN and COMMIT) is rolled back: no transaction outlives the
    /// operation that opened it.
    void terminar() noexcept;
    /// Whether an operation is running on the connection.
    [[nodiscard]] bool ocupada() const noexcept { return mOperaciones > 0; }
    /// Whether even that rollback failed: the connection must be closed.
    [[nodiscard]] bool rota() const noexcept { return mRota; }

private:
    struct Guardada
    {
        std::unique_ptr<SQLite::Statement> st;
        bool enUso = false;
    };

    QString mRuta;
    std::unique_ptr<SQLite::Database> mDb;
    /// Kept statements by their text. Declared after the connection, so they are finalised before
    /// it closes.
    std::unordered_map<QString, Guardada> mGuardadas;
    dev_t mDispositivo = 0;
    ino_t mInodo = 0;
    int mOperaciones = 0;
    bool mRota = false;
};

/// The connections of one Database: one for each thread that uses it, so a connection is never
/// shared between threads. A thread's connections close when the thread ends, so a worker made for
/// one task (the invoice run) leaves none open behind it.
class Conexiones : public std::enable_shared_from_this<Conexiones>
{
public:
    /// The calling thread's connection to @p ruta, for an operation. Opened when the thread has none
    /// (or had one to another path, or one whose rollback failed); the file and its folder are made
    /// only when this object never had @p ruta open. A file at @p ruta deleted or replaced since the
    /// connection opened it is reported, and the connection closed.
    /// @throw DatabaseError when the file cannot be opened, was deleted or replaced.
    Conexion& delHilo(const QString& ruta);

    /// Closes the calling thread's connection (never under a running operation). With
    /// @p olvidarArchivos (Database::cerrar_conexion) a later operation opens a new one as the first
    /// did; without (the thread's end) the files stay known.
    void cerrarDelHilo(bool olvidarArchivos = true);

private:
    std::mutex mMutex;
    /// By thread (std::map keeps each in place while other threads add theirs).
    std::map<std::thread::id, std::unique_ptr<Conexion>> mPorHilo;
    /// The files this object has had open: never made again.
    QSet<QString> mAbiertas;
};

/// A Conexion's operation while this lives (Conexion::empezar/terminar).
class Operacion
{
public:
    explicit Operacion(Conexion& con) noexcept : mCon(con) { mCon.empezar(); }
    ~Operacion() { mCon.terminar(); }
    Operacion(const Operacion&) = delete;
    Operacion& operator=(const Operacion&) = delete;

    Conexion& operator*() const noexcept { return mCon; }

private:
    Conexion& mCon;
};

} // namespace sqlite_util
