#include "data/sqlite_util.h"

#include "data/conexion.h"
#include "data/plegado.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <QStringDecoder>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/types.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

using namespace Qt::StringLiterals;

namespace sqlite_util {

namespace {

std::string utf8(const QString& text)
{
    return text.toStdString();
}

void bindOne(SQLite::Statement& st, int index, const QVariant& value)
{
    if (value.isNull()) {
        st.bind(index);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        st.bind(index, static_cast<int64_t>(value.toBool() ? 1 : 0));
        return;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        st.bind(index, static_cast<int64_t>(value.toLongLong()));
        return;
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        st.bind(index, static_cast<int64_t>(value.toULongLong()));
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        st.bind(index, value.toDouble());
        return;
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        st.bind(index, bytes.constData(), static_cast<int>(bytes.size()));
        return;
    }
    default:
        st.bind(index, utf8(value.toString()));
        return;
    }
}

QVariant columnValue(const SQLite::Column& column)
{
    switch (column.getType()) {
    case SQLITE_INTEGER:
        return QVariant::fromValue<qlonglong>(column.getInt64());
    case SQLITE_FLOAT:
        return column.getDouble();
    case SQLITE_TEXT: {
        const QByteArrayView bytes(column.getText(), column.getBytes());
        if (!bytes.startsWith("\xEF\xBB\xBF"))
            return QString::fromUtf8(bytes);
        // Every character as stored: QString::fromUtf8 would drop the text's leading U+FEFF,
        // taking it for a byte-order mark.
        QStringDecoder utf8(QStringConverter::Utf8,
                            QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
        return QString(utf8.decode(bytes));
    }
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(column.getBlob()), column.getBytes());
    default:
        return {};
    }
}

/// The folded UTF-8 of each character from U+00C0 to U+00FF (C3 80 to C3 BF), the accented letters
/// of Spanish text among them, as plegado::plegar gives it.
const std::array<QByteArray, 64>& latin1Plegado()
{
    static const std::array<QByteArray, 64> tabla = [] {
        std::array<QByteArray, 64> t;
        for (char16_t c = 0xC0; c <= 0xFF; ++c)
            t[c - 0xC0] = plegado::plegar(QStringView(&c, 1)).toUtf8();
        return t;
    }();
    return tabla;
}

/// plegar(text): @p text folded as plegado::plegar folds it, for searches that ignore case and
/// accents. ASCII letters may come back in either case, since LIKE ignores their case itself; a
/// text of ASCII characters only comes back as it is, without a copy through Qt.
void plegar(sqlite3_context* context, int /*argc*/, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) != SQLITE_TEXT) {
        sqlite3_result_value(context, argv[0]);
        return;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const int length = sqlite3_value_bytes(argv[0]);
    // Spanish text needs only the Latin-1 letters (two bytes, C3 xx), which a table folds; any
    // other character beyond ASCII sends the whole text through Qt.
    std::string folded;
    bool changed = false;
    for (int i = 0; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            if (changed)
                folded.push_back(text[i]);
            continue;
        }
        const auto next = i + 1 < length ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (byte != 0xC3 || next < 0x80 || next > 0xBF) {
            const QByteArray full = plegado::plegar(QString::fromUtf8(text, length)).toUtf8();
            sqlite3_result_text(context, full.constData(), static_cast<int>(full.size()), SQLITE_TRANSIENT);
            return;
        }
        if (!changed) {
            folded.assign(text, static_cast<size_t>(i));
            changed = true;
        }
        const QByteArray& letra = latin1Plegado()[next - 0x80];
        folded.append(letra.constData(), static_cast<size_t>(letra.size()));
        ++i;
    }
    if (!changed)
        sqlite3_result_value(context, argv[0]);
    else
        sqlite3_result_text(context, folded.data(), static_cast<int>(folded.size()), SQLITE_TRANSIENT);
}

} // namespace

void registrarPlegar(SQLite::Database& con)
{
    const int rc =
        sqlite3_create_function_v2(con.getHandle(), "plegar", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                   nullptr, plegar, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw SQLite::Exception(con.getHandle(), rc);
}

void bindCounted(SQLite::Statement& st, const QVariantList& params)
{
    const int count = st.getBindParameterCount();
    if (params.size() != count)
        throw SQLite::Exception("la sentencia tiene " + std::to_string(count) + " marcadores y se le dieron "
                                + std::to_string(params.size()) + " valores");
    int index = 0;
    for (const QVariant& value : params)
        bindOne(st, ++index, value);
}

Rows query(Conexion& con, const QString& sql, const QVariantList& params)
{
    const Sentencia st = con.sentencia(sql, params);
    Rows rows;
    const int columns = st->getColumnCount();
    while (st->executeStep()) {
        Row row;
        row.reserve(columns);
        for (int i = 0; i < columns; ++i)
            row.append(columnValue(st->getColumn(i)));
        rows.append(std::move(row));
    }
    return rows;
}

int run(Conexion& con, const QString& sql, const QVariantList& params)
{
    const Sentencia st = con.sentencia(sql, params);
    while (st->executeStep()) {
    }
    return con.base().getChanges();
}

QVariant scalar(Conexion& con, const QString& sql, const QVariantList& params)
{
    const Sentencia st = con.sentencia(sql, params);
    if (!st->executeStep() || st->getColumnCount() == 0)
        return {};
    return columnValue(st->getColumn(0));
}

bool tableExists(Conexion& con, const QString& name)
{
    return !scalar(con, u"SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"_s, {name}).isNull();
}

QStringList columnNames(Conexion& con, const QString& table)
{
    // PRAGMA table_info takes no bound table name; only the program's own names reach here.
    QStringList names;
    for (const Row& row : query(con, u"PRAGMA table_info("_s + table + u")"_s))
        names.append(row.value(1).toString());
    return names;
}

QString likePattern(const QString& text)
{
    // What the user typed is matched as it stands: LIKE's wildcards, and the escape character
    // itself, are escaped.
    QString literal = plegado::plegar(text);
    literal.replace(u"\\"_s, u"\\\\"_s).replace(u"%"_s, u"\\%"_s).replace(u"_"_s, u"\\_"_s);
    return u"%"_s + literal + u"%"_s;
}

QString likeTerm(const QString& column, const QString& parameter)
{
    return u"plegar("_s + column + u") LIKE "_s + parameter + u" ESCAPE '\\'"_s;
}

QString containsText(const QStringList& columns)
{
    QStringList terms;
    for (const QString& column : columns)
        terms << likeTerm(column, u"?1"_s);
    return u"("_s + terms.join(u" OR "_s) + u")"_s;
}

std::optional<QString> escribir(const std::function<void()>& write)
{
    try {
        write();
        return std::nullopt;
    } catch (const SQLite::Exception& e) {
        return informarFallo(e);
    } catch (const Refused& e) {
        return informarFallo(e);
    }
}

QString informarFallo(const std::exception& error, bool callada)
{
    printLine(kQueryError + message(error));
    return fallo(error, callada);
}

void printLine(const QString& line)
{
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QString message(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

namespace {

/// The last failure of the operating system that SQLite met on this thread: its code and errno.
struct FalloDelSistema
{
    int codigo = 0;
    int sistema = 0;
};

thread_local FalloDelSistema tUltimoFallo;

/// SQLite's log: its OS layer writes each failed call as "os_unix.c:<line>: (<errno>) <call>(<path>)
/// - <text>", with the code it returns.
void alRegistrarSqlite(void* /*datos*/, int codigo, const char* texto)
{
    static constexpr char kCapa[] = "os_unix.c:";
    if (texto == nullptr || std::strncmp(texto, kCapa, sizeof kCapa - 1) != 0)
        return;
    const char* abre = std::strstr(texto, ": (");
    if (abre != nullptr)
        tUltimoFallo = {codigo, std::atoi(abre + 3)};
}

/// Installed before SQLite starts (the first connection starts it), so it hears every failure.
[[maybe_unused]] const bool kRegistroInstalado =
    sqlite3_config(SQLITE_CONFIG_LOG, alRegistrarSqlite, nullptr) == SQLITE_OK;

// The OS layer's own calls to the system, through which the errno of what its log leaves out
// reaches tUltimoFallo: a failed read or write is not logged at all, and a file that cannot be made
// (the log, its index) is tried once more read-only, whose "no such file" is what gets logged.
using Abrir = int (*)(const char*, int, int);
using Leer = ssize_t (*)(int, void*, size_t);
using LeerEn = ssize_t (*)(int, void*, size_t, off_t);
using Escribir = ssize_t (*)(int, const void*, size_t);
using EscribirEn = ssize_t (*)(int, const void*, size_t, off_t);

Abrir sAbrir = nullptr;
Leer sLeer = nullptr;
LeerEn sLeerEn = nullptr;
LeerEn sLeerEn64 = nullptr;
Escribir sEscribir = nullptr;
EscribirEn sEscribirEn = nullptr;
EscribirEn sEscribirEn64 = nullptr;

/// The file this thread last failed to make, and why.
struct CreacionFallida
{
    std::string ruta;
    int error = 0;
};

thread_local CreacionFallida tCreacion;

int abrir(const char* ruta, int banderas, int modo)
{
    const int fd = sAbrir(ruta, banderas, modo);
    if (fd >= 0)
        return fd;
    const int error = errno;
    if ((banderas & O_CREAT) != 0) {
        tCreacion = {ruta, error};
    } else if (error == ENOENT && tCreacion.error != 0 && tCreacion.ruta == ruta) {
        // The file is missing because it could not be made: the log gets that reason.
        errno = std::exchange(tCreacion.error, 0);
        return fd;
    }
    errno = error;
    return fd;
}

/// Notes the failure of a read or write that gave @p resultado, keeping errno.
ssize_t anotar(ssize_t resultado)
{
    if (resultado < 0 && errno != EINTR && errno != EAGAIN) {
        const int error = errno;
        // As the OS layer answers: a full disk, else an input/output error.
        tUltimoFallo = {error == ENOSPC ? SQLITE_FULL : SQLITE_IOERR, error};
        errno = error;
    }
    return resultado;
}

ssize_t leer(int fd, void* datos, size_t n)
{
    return anotar(sLeer(fd, datos, n));
}
ssize_t leerEn(int fd, void* datos, size_t n, off_t donde)
{
    return anotar(sLeerEn(fd, datos, n, donde));
}
ssize_t leerEn64(int fd, void* datos, size_t n, off_t donde)
{
    return anotar(sLeerEn64(fd, datos, n, donde));
}
ssize_t escribir(int fd, const void* datos, size_t n)
{
    return anotar(sEscribir(fd, datos, n));
}
ssize_t escribirEn(int fd, const void* datos, size_t n, off_t donde)
{
    return anotar(sEscribirEn(fd, datos, n, donde));
}
ssize_t escribirEn64(int fd, const void* datos, size_t n, off_t donde)
{
    return anotar(sEscribirEn64(fd, datos, n, donde));
}

/// Puts @p propia in place of the OS layer's call @p nombre, keeping the original in @p original;
/// a call this SQLite does not make is left alone.
template <class Funcion>
void envolver(sqlite3_vfs* capa, const char* nombre, Funcion& original, Funcion propia)
{
    original = reinterpret_cast<Funcion>(capa->xGetSystemCall(capa, nombre));
    if (original != nullptr)
        capa->xSetSystemCall(capa, nombre, reinterpret_cast<sqlite3_syscall_ptr>(propia));
}

bool envolverLlamadas()
{
    sqlite3_vfs* capa = sqlite3_vfs_find(nullptr);
    if (capa == nullptr || capa->iVersion < 3 || std::strcmp(capa->zName, "unix") != 0)
        return false;
    envolver(capa, "open", sAbrir, &abrir);
    envolver(capa, "read", sLeer, &leer);
    envolver(capa, "pread", sLeerEn, &leerEn);
    envolver(capa, "pread64", sLeerEn64, &leerEn64);
    envolver(capa, "write", sEscribir, &escribir);
    envolver(capa, "pwrite", sEscribirEn, &escribirEn);
    envolver(capa, "pwrite64", sEscribirEn64, &escribirEn64);
    return true;
}

/// After the log (SQLite starts here), before any connection.
[[maybe_unused]] const bool kLlamadasEnvueltas = envolverLlamadas();

/// The errno behind @p error, when SQLite's OS layer logged it for the same code on this thread.
int errnoDe(const SQLite::Exception& error)
{
    const FalloDelSistema ultimo = tUltimoFallo;
    if (ultimo.codigo == 0 || (ultimo.codigo & 0xff) != (error.getErrorCode() & 0xff))
        return 0;
    return ultimo.sistema;
}

/// Whether the disk of the live database has (almost) no room left.
bool discoSinLugar()
{
    const QStorageInfo disco(QFileInfo(Database::ruta_archivo()).absolutePath());
    return disco.isValid() && disco.bytesAvailable() >= 0 && disco.bytesAvailable() < 64 * 1024;
}

/// The condition of the file that @p error reports, when it is one. The operating system's own
/// error says more than SQLite's code: a shared-memory file that could not grow is an input/output
/// error to SQLite, and a full disk to the shopkeeper. Only SQLite's codes for damage mean damage.
std::optional<averias::Tipo> condicion(const SQLite::Exception& error)
{
    const int primario = error.getErrorCode() & 0xff;
    if (primario == SQLITE_IOERR || primario == SQLITE_CANTOPEN || primario == SQLITE_FULL
        || primario == SQLITE_READONLY) {
        // Write protection met at opening is told by SQLite's own code, which tells a protected
        // file from a protected folder.
        const std::optional<averias::Tipo> delSistema = averias::delSistema(errnoDe(error));
        if (delSistema && (*delSistema != averias::Tipo::SoloLectura || primario == SQLITE_IOERR))
            return delSistema;
    }
    // The primary code: connections may give extended ones.
    switch (primario) {
    case SQLITE_FULL:
        return averias::Tipo::DiscoLleno;
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return averias::Tipo::SoloLectura;
    case SQLITE_CANTOPEN:
        return averias::Tipo::NoSeAbre;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return averias::Tipo::EnUso;
    case SQLITE_IOERR:
        return discoSinLugar() ? averias::Tipo::DiscoLleno : averias::Tipo::ErrorDeDisco;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return averias::Tipo::Danada;
    default:
        return std::nullopt;
    }
}

/// Restores under way in this process (see Restaurando).
std::atomic<int> sRestaurando{0};

} // namespace

Restaurando::Restaurando()
{
    ++sRestaurando;
}

Restaurando::~Restaurando()
{
    --sRestaurando;
}

std::optional<averias::Averia> averia(const SQLite::Exception& error)
{
    const std::optional<averias::Tipo> tipo = condicion(error);
    if (!tipo)
        return std::nullopt;
    const QString tecnico =
        u"Base de datos "_s + Database::ruta_archivo() + u": "_s + message(error) + u" (código "_s
        + QString::number(error.getErrorCode() & 0xff) + u", extendido "_s
        + QString::number(error.getExtendedErrorCode())
        + (errnoDe(error) != 0 ? u", sistema: "_s + QString::fromLocal8Bit(std::strerror(errnoDe(error))) : QString())
        + u")"_s;
    const bool restaurando = *tipo == averias::Tipo::EnUso && sRestaurando > 0;
    return averias::Averia{*tipo, restaurando ? averias::mientrasSeRestaura() : averias::mensaje(*tipo), tecnico};
}

bool danada(const SQLite::Exception& error)
{
    return condicion(error) == averias::Tipo::Danada;
}

QString fallo(const std::exception& error, bool callada)
{
    const auto* sqlite = dynamic_cast<const SQLite::Exception*>(&error);
    std::optional<averias::Averia> a = sqlite != nullptr ? averia(*sqlite) : std::nullopt;
    if (!a)
        return message(error);
    a->callada = callada;
    averias::avisar(*a);
    return a->mensaje;
}

QString nowText()
{
    return QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s);
}

std::optional<double> toNumber(const QVariant& value)
{
    if (value.isNull())
        return std::nullopt;
    bool ok = false;
    double number = 0.0;
    switch (value.typeId()) {
    case QMetaType::QString:
        number = value.toString().trimmed().toDouble(&ok);
        break;
    case QMetaType::Bool:
        return std::nullopt;
    default:
        number = value.toDouble(&ok);
        break;
    }
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}

} // namespace sqlite_util
