#include "data/conexion_sqlite.h"

#include "data/conexion.h"
#include "data/sqlite_util.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QDir>
#include <QFileInfo>

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace sqlite_util {

namespace {

constexpr int kBusyTimeoutMs = 5000;

/// The write-ahead log is cut back to this size when SQLite starts it over after a checkpoint, so a
/// large import does not leave a large log behind.
constexpr const char* kLimiteDelLog = "PRAGMA journal_size_limit = 8388608";

/// Kept statements beyond this many are dropped (those not in use): the program runs a few dozen
/// texts, and only lists of ids make new ones.
constexpr size_t kMaximoGuardadas = 200;

/// The connections a thread has made, closed when it ends.
struct AlTerminarElHilo
{
    std::vector<std::weak_ptr<Conexiones>> conexiones;

    void anotar(std::weak_ptr<Conexiones> c)
    {
        // Objects come and go while a thread lives; the list keeps only those still there, each once
        // (an object reopens its connection after every backup or restore).
        std::erase_if(conexiones, [](const std::weak_ptr<Conexiones>& w) { return w.expired(); });
        const auto mismo = [&c](const std::weak_ptr<Conexiones>& w) {
            return !w.owner_before(c) && !c.owner_before(w);
        };
        if (std::ranges::none_of(conexiones, mismo))
            conexiones.push_back(std::move(c));
    }

    ~AlTerminarElHilo()
    {
        for (const std::weak_ptr<Conexiones>& w : conexiones)
            if (const std::shared_ptr<Conexiones> c = w.lock())
                c->cerrarDelHilo(false);
    }
};

thread_local AlTerminarElHilo tAlTerminar;

bool identidad(const QString& ruta, dev_t& dispositivo, ino_t& inodo)
{
    struct stat datos
    {};
    if (::stat(QFile::encodeName(ruta).constData(), &datos) != 0)
        return false;
    dispositivo = datos.st_dev;
    inodo = datos.st_ino;
    return true;
}

int banderas(Conexion::Apertura apertura)
{
    switch (apertura) {
    case Conexion::Apertura::Crear:
        return SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE;
    case Conexion::Apertura::Existente:
        return SQLite::OPEN_READWRITE;
    case Conexion::Apertura::SoloLectura:
        return SQLite::OPEN_READONLY;
    }
    return SQLite::OPEN_READWRITE;
}

} // namespace

Sentencia::Sentencia(SQLite::Statement* st, bool* enUso, std::unique_ptr<SQLite::Statement> propia)
    : mSt(st), mEnUso(enUso), mPropia(std::move(propia))
{}

Sentencia::Sentencia(Sentencia&& other) noexcept
    : mSt(std::exchange(other.mSt, nullptr)), mEnUso(std::exchange(other.mEnUso, nullptr)),
      mPropia(std::move(other.mPropia))
{}

Sentencia::~Sentencia()
{
    if (mSt == nullptr)
        return;
    // Reset, a statement holds no read lock between uses (a lock would keep checkpoints from
    // folding the log into the file). The values are let go as well.
    mSt->tryReset();
    try {
        mSt->clearBindings();
    } catch (const SQLite::Exception&) {
        // sqlite3_clear_bindings cannot fail; the next use binds every value anyway.
    }
    if (mEnUso != nullptr)
        *mEnUso = false;
}

Conexion::Conexion(const QString& ruta, Apertura apertura) : mRuta(ruta)
{
    if (apertura == Apertura::Crear) {
        const QString carpeta = QFileInfo(ruta).absolutePath();
        if (!QDir().mkpath(carpeta))
            throw DatabaseError("No se pudo crear la carpeta " + QDir::toNativeSeparators(carpeta).toStdString());
    } else if (!QFileInfo(ruta).isFile()) {
        throw DatabaseError("No existe la base de datos " + QDir::toNativeSeparators(ruta).toStdString());
    }
    try {
        mDb = std::make_unique<SQLite::Database>(ruta.toStdString(), banderas(apertura), kBusyTimeoutMs);
        registrarPlegar(*mDb);
        // A file only read (a backup being checked) is left exactly as it is, unread until asked.
        if (apertura != Apertura::SoloLectura) {
            mDb->exec("PRAGMA synchronous = FULL");
            mDb->exec(kLimiteDelLog);
            mDb->exec("PRAGMA temp_store = MEMORY");
        }
    } catch (const SQLite::Exception& e) {
        // The live file's condition is told to the shopkeeper (and its observer), and so is a full
        // or failing disk met by any other file (a backup being made or checked); otherwise such a
        // file only says that it cannot be opened.
        const std::optional<averias::Averia> condicion = averia(e);
        const bool delDisco =
            condicion
            && (condicion->tipo == averias::Tipo::DiscoLleno || condicion->tipo == averias::Tipo::ErrorDeDisco);
        const std::string texto =
            delDisco || QFileInfo(ruta).absoluteFilePath() == QFileInfo(Database::ruta_archivo()).absoluteFilePath()
                ? fallo(e).toStdString()
                : std::string("No se pudo abrir la base de datos: ") + e.what();
        if (danada(e))
            throw ArchivoDanado(texto);
        throw DatabaseError(texto);
    }
    identidad(ruta, mDispositivo, mInodo);
}

Conexion::~Conexion()
{
    // Statements are finalised before the connection closes.
    mGuardadas.clear();
}

Sentencia Conexion::sentencia(const QString& sql, const QVariantList& params)
{
    auto it = mGuardadas.find(sql);
    if (it != mGuardadas.end() && it->second.enUso) {
        auto propia = std::make_unique<SQLite::Statement>(*mDb, sql.toStdString());
        bindCounted(*propia, params);
        SQLite::Statement* st = propia.get();
        return Sentencia(st, nullptr, std::move(propia));
    }
    if (it == mGuardadas.end()) {
        if (mGuardadas.size() >= kMaximoGuardadas)
            std::erase_if(mGuardadas, [](const auto& par) { return !par.second.enUso; });
        it = mGuardadas.emplace(sql, Guardada{std::make_unique<SQLite::Statement>(*mDb, sql.toStdString()), false})
                 .first;
    }
    Guardada& guardada = it->second;
    bindCounted(*guardada.st, params);
    guardada.enUso = true;
    return Sentencia(guardada.st.get(), &guardada.enUso, nullptr);
}

Conexion::Archivo Conexion::archivo() const
{
    dev_t dispositivo = 0;
    ino_t inodo = 0;
    if (!identidad(mRuta, dispositivo, inodo))
        return Archivo::Borrado;
    return dispositivo == mDispositivo && inodo == mInodo ? Archivo::Mismo : Archivo::Reemplazado;
}

bool Conexion::enTransaccion() const noexcept
{
    return sqlite3_get_autocommit(mDb->getHandle()) == 0;
}

void Conexion::terminar() noexcept
{
    if (--mOperaciones > 0 || !enTransaccion())
        return;
    // Every statement of the operation is reset by now, so nothing keeps the rollback from running.
    sqlite3_exec(mDb->getHandle(), "ROLLBACK", nullptr, nullptr, nullptr);
    mRota = enTransaccion();
}

Conexion& Conexiones::delHilo(const QString& ruta)
{
    std::unique_ptr<Conexion>* slot = nullptr;
    {
        const std::lock_guard lock(mMutex);
        slot = &mPorHilo[std::this_thread::get_id()];
    }
    std::unique_ptr<Conexion>& con = *slot;
    // An operation inside another one uses the same connection as it is.
    if (con && con->ocupada())
        return *con;
    // The working folder moved elsewhere (tests do), or a rollback failed: start afresh.
    if (con && (con->ruta() != ruta || con->rota()))
        con.reset();
    if (con) {
        const Conexion::Archivo archivo = con->archivo();
        if (archivo != Conexion::Archivo::Mismo) {
            con.reset();
            const std::string nombre = QDir::toNativeSeparators(ruta).toStdString();
            if (archivo == Conexion::Archivo::Borrado)
                throw DatabaseError("La base de datos " + nombre
                                    + " ya no está: se borró o se movió mientras el programa la usaba");
            throw DatabaseError("La base de datos " + nombre
                                + " fue reemplazada por otro archivo mientras el programa la usaba; la próxima "
                                  "operación usará el archivo nuevo");
        }
        return *con;
    }
    bool primera = false;
    {
        const std::lock_guard lock(mMutex);
        primera = !mAbiertas.contains(ruta);
    }
    con = std::make_unique<Conexion>(ruta, primera ? Conexion::Apertura::Crear : Conexion::Apertura::Existente);
    {
        const std::lock_guard lock(mMutex);
        mAbiertas.insert(ruta);
    }
    tAlTerminar.anotar(weak_from_this());
    return *con;
}

void Conexiones::cerrarDelHilo(bool olvidarArchivos)
{
    // Closed once the lock is let go: the last connection to the file folds the log into it.
    std::unique_ptr<Conexion> cerrada;
    const std::lock_guard lock(mMutex);
    const auto it = mPorHilo.find(std::this_thread::get_id());
    if (it == mPorHilo.end() || (it->second && it->second->ocupada()))
        return;
    cerrada = std::move(it->second);
    mPorHilo.erase(it);
    if (olvidarArchivos)
        mAbiertas.clear();
}

} // namespace sqlite_util
