// Conditions of the database file itself (a full disk, a read-only file or folder, the file in use,
// a damaged file) reach the shopkeeper in Spanish with what to do, and their technical text the
// observer that the program records it with.
#include "datatest.h"

#include "data/averias.h"
#include "data/sqlite_util.h"
#include "testkit/montaje.h"
#include "testkit/workdir.h"

#include <sqlite3.h>

#include <fstream>

using namespace Qt::StringLiterals;
using averias::Tipo;

namespace {

TEST(Averias, TheFilesConditionsAreToldApartFromAStatementsOwnFaults)
{
    const struct
    {
        int codigo;
        std::optional<Tipo> tipo;
    } casos[] = {
        {SQLITE_FULL, Tipo::DiscoLleno},
        {SQLITE_IOERR, Tipo::ErrorDeDisco},
        {SQLITE_IOERR_WRITE, Tipo::ErrorDeDisco},
        {SQLITE_IOERR_FSYNC, Tipo::ErrorDeDisco},
        {SQLITE_READONLY, Tipo::SoloLectura},
        {SQLITE_READONLY_DBMOVED, Tipo::SoloLectura},
        {SQLITE_PERM, Tipo::SoloLectura},
        {SQLITE_CANTOPEN, Tipo::NoSeAbre},
        {SQLITE_BUSY, Tipo::EnUso},
        {SQLITE_LOCKED, Tipo::EnUso},
        {SQLITE_CORRUPT, Tipo::Danada},
        {SQLITE_NOTADB, Tipo::Danada},
        {SQLITE_CONSTRAINT_UNIQUE, std::nullopt},
        {SQLITE_ERROR, std::nullopt},
        {SQLITE_MISMATCH, std::nullopt},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.codigo);
        const std::optional<averias::Averia> a = sqlite_util::averia(SQLite::Exception("x", c.codigo));
        ASSERT_EQ(a.has_value(), c.tipo.has_value());
        if (a) {
            EXPECT_EQ(a->tipo, *c.tipo);
            EXPECT_EQ(a->mensaje, averias::mensaje(*c.tipo));
            EXPECT_TRUE(a->tecnico.contains(u"(código "_s + QString::number(c.codigo & 0xff)))
                << a->tecnico.toStdString();
        }
    }
    // While this program restores a backup it holds the file itself: a write that waited in vain
    // is told so, not as another program's doing.
    const sqlite_util::Restaurando restaurando;
    EXPECT_EQ(sqlite_util::averia(SQLite::Exception("x", SQLITE_BUSY))->mensaje,
              u"Se está restaurando un respaldo de la base de datos: no se pudo guardar. Esperá a que termine la "
              u"restauración y volvé a intentarlo."_s);
}

// What the shopkeeper reads for each condition, word for word: the other tests take it from here.
TEST(Averias, EachConditionSaysInSpanishWhatHappenedAndWhatToDo)
{
    const std::pair<Tipo, QString> textos[] = {
        {Tipo::DiscoLleno, u"No hay espacio en el disco: no se pudo guardar. Liberá espacio (borrá archivos que ya no "
                           u"uses o vaciá la papelera) y volvé a intentarlo."_s},
        {Tipo::SoloLectura, u"La base de datos es de solo lectura: no se pueden guardar cambios. Revisá que el archivo "
                            u"data/db/data.db, su carpeta y el disco no estén protegidos contra escritura, y volvé a "
                            u"abrir Brantel."_s},
        {Tipo::NoSeAbre, u"No se pudo abrir el archivo de la base de datos (data/db/data.db). Revisá que la carpeta "
                         u"del programa exista y que no sea de solo lectura, y volvé a abrir Brantel."_s},
        {Tipo::EnUso,
         u"La base de datos está en uso por otra copia de Brantel o por otro programa. Cerrá la otra copia "
         u"y volvé a intentarlo."_s},
        {Tipo::ErrorDeDisco, u"El disco no pudo leer o escribir la base de datos (error de entrada/salida). Revisá el "
                             u"disco o el pendrive donde está la carpeta del programa y volvé a intentarlo."_s},
        {Tipo::Danada, u"La base de datos no se pudo leer bien: puede estar dañada. Brantel la revisa y, si lo está, "
                       u"te ofrece restaurar un respaldo."_s},
    };
    for (const auto& [tipo, texto] : textos)
        EXPECT_EQ(averias::mensaje(tipo), texto) << static_cast<int>(tipo);
}

/// A fresh database with one category, its log folded in and no connection left open, so that what
/// is done to the file next is what the program meets.
void baseCerrada()
{
    Database db = datatest::freshDatabase();
    ASSERT_FALSE(db.ejecutar_cons(u"INSERT INTO categorias (nombre) VALUES ('Almacén')"_s));
    db.cerrar_conexion();
}

TEST(Averias, RealConditionsOfTheFileAreToldInSpanishAndRecordedWithTheirTechnicalText)
{
    const auto carpeta = testkit::workDir() / "data" / "db";
    const auto archivo = carpeta / "data.db";
    struct Caso
    {
        const char* nombre;
        std::function<std::optional<testkit::Montaje>()> falla; // nothing for a case that mounts nothing
        Tipo tipo;
        const char* tecnico;
    };
    std::optional<SQLite::Database> otra;
    const Caso casos[] = {
        {"disk full",
         [&] {
             datatest::removeDatabase();
             auto disco = testkit::Montaje::discoChico(carpeta, 600 * 1024);
             if (disco)
                 baseCerrada();
             return disco;
         },
         Tipo::DiscoLleno, "database or disk is full"},
        {"read-only file",
         [&] {
             baseCerrada();
             return testkit::Montaje::soloLectura(archivo);
         },
         Tipo::SoloLectura, "readonly database"},
        {"read-only folder",
         [&] {
             baseCerrada();
             return testkit::Montaje::soloLectura(carpeta);
         },
         Tipo::NoSeAbre, "unable to open database file"},
        {"damaged file",
         [&] {
             baseCerrada();
             testkit::danarTabla(Database::ruta_archivo(), "categorias");
             return std::optional<testkit::Montaje>();
         },
         Tipo::Danada, "malformed"},
        {"in use elsewhere",
         [&] {
             baseCerrada();
             otra.emplace(datatest::rawConnection());
             otra->exec("BEGIN EXCLUSIVE");
             otra->exec("DELETE FROM clientes");
             return std::optional<testkit::Montaje>();
         },
         Tipo::EnUso, "database is locked"},
    };
    bool salteados = false;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        const bool monta = c.tipo != Tipo::Danada && c.tipo != Tipo::EnUso;
        if (monta && !testkit::Montaje::puedeMontar()) {
            salteados = true;
            continue;
        }
        const std::optional<testkit::Montaje> montaje = c.falla();
        if (monta && !montaje) {
            ADD_FAILURE() << testkit::Montaje::ultimoError();
            continue;
        }
        const datatest::Oido oido;
        Database db;
        const QString texto(1024 * 1024, u'x'); // more than the small disk holds
        // Every row is read and rewritten, so a damaged page is met as well.
        QString dicho;
        try {
            EXPECT_TRUE(db.ejecutar_cons(u"UPDATE categorias SET nombre = ?"_s, {texto}));
            dicho = db.ultimo_error();
        } catch (const DatabaseError& e) {
            // A file that cannot even be opened fails the operation itself, with the same words.
            dicho = QString::fromUtf8(e.what());
        }
        EXPECT_EQ(dicho, averias::mensaje(c.tipo));
        ASSERT_FALSE(oido.oidas.empty());
        EXPECT_EQ(oido.oidas.front().tipo, c.tipo);
        EXPECT_TRUE(oido.oidas.front().tecnico.contains(QString::fromUtf8(c.tecnico)))
            << oido.oidas.front().tecnico.toStdString();
        otra.reset();
        db.cerrar_conexion();
    }
    if (salteados)
        GTEST_SKIP() << "sin los casos de discos: " << testkit::Montaje::sinPermiso();
}

/// Takes every free file of the disk of @p carpeta, however many bytes it has left.
void agotarArchivos(const std::filesystem::path& carpeta)
{
    for (int n = 0; std::ofstream(carpeta / ("vacio" + std::to_string(n))).good(); ++n) {
    }
}

// The system's own error tells apart what SQLite gives one code for: a disk with bytes free but no
// room for one more file is full; one turned read-only under an open database is write-protected;
// one that fails to read and write is failing, and its data is not damaged.
TEST(Averias, TheSystemsErrorTellsAFullAWriteProtectedAndAFailingDiskApart)
{
    if (!testkit::Montaje::puedeMontar())
        GTEST_SKIP() << testkit::Montaje::sinPermiso();
    const auto carpeta = testkit::workDir() / "data" / "db";
    constexpr std::size_t kMegas = 1024 * 1024;
    struct Caso
    {
        const char* nombre;
        std::function<std::optional<testkit::Montaje>()> montar;
        /// Breaks the disk once the database is open (and has written); nothing for a disk broken
        /// before.
        std::function<bool(testkit::Montaje&)> romper;
        Tipo tipo;
    };
    const Caso casos[] = {
        {"no file left, bytes free",
         [&] {
             auto disco = testkit::Montaje::discoChico(carpeta, 8 * kMegas, 16);
             if (disco) {
                 baseCerrada();
                 agotarArchivos(carpeta);
             }
             return disco;
         },
         {},
         Tipo::DiscoLleno},
        {"read-only under the open database",
         [&] {
             auto disco = testkit::Montaje::discoQueFalla(carpeta, 8 * kMegas);
             if (disco)
                 baseCerrada();
             return disco;
         },
         &testkit::Montaje::volverSoloLectura, Tipo::SoloLectura},
        {"failing under the open database",
         [&] {
             auto disco = testkit::Montaje::discoQueFalla(carpeta, 8 * kMegas);
             if (disco)
                 baseCerrada();
             return disco;
         },
         &testkit::Montaje::fallar, Tipo::ErrorDeDisco},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        datatest::removeDatabase();
        std::optional<testkit::Montaje> montaje = c.montar();
        ASSERT_TRUE(montaje) << testkit::Montaje::ultimoError();
        Database db;
        if (c.romper) {
            ASSERT_FALSE(db.ejecutar_cons(u"INSERT INTO categorias (nombre) VALUES ('Bazar')"_s))
                << db.ultimo_error().toStdString();
            ASSERT_TRUE(c.romper(*montaje)) << testkit::Montaje::ultimoError();
        }
        const datatest::Oido oido;
        QString dicho;
        try {
            EXPECT_TRUE(db.ejecutar_cons(u"UPDATE categorias SET nombre = ?"_s, {QString(64 * 1024, u'x')}));
            dicho = db.ultimo_error();
        } catch (const DatabaseError& e) {
            dicho = QString::fromUtf8(e.what());
        }
        EXPECT_EQ(dicho, averias::mensaje(c.tipo));
        ASSERT_FALSE(oido.oidas.empty());
        EXPECT_EQ(oido.oidas.front().tipo, c.tipo) << oido.oidas.front().tecnico.toStdString();
        // A connection opened afresh meets the same disk, and never takes it for a damaged file.
        try {
            Database().consultar(u"SELECT nombre FROM categorias"_s);
        } catch (const DatabaseError& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), averias::mensaje(c.tipo));
        }
        for (const averias::Averia& a : oido.oidas)
            EXPECT_NE(a.tipo, Tipo::Danada) << a.tecnico.toStdString();
        db.cerrar_conexion();
    }
}

TEST(Averias, AStartOnAnExistingFileNeverSaysTheDatabaseIsBeingCreated)
{
    if (!testkit::Montaje::puedeMontar())
        GTEST_SKIP() << testkit::Montaje::sinPermiso();
    baseCerrada();
    const auto montaje = testkit::Montaje::soloLectura(testkit::workDir() / "data" / "db" / "data.db");
    ASSERT_TRUE(montaje) << testkit::Montaje::ultimoError();
    try {
        Database().verificar();
        FAIL() << "no error";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  u"Error al preparar la base de datos: "_s + averias::mensaje(Tipo::SoloLectura));
    }
    Database().cerrar_conexion();
}

} // namespace
