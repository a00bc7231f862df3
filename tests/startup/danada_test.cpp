// A damaged shop database is noticed at start, after the window is drawn and in any operation, and
// one box offers the newest sound backup (the real start path, the scripted prompter answering).
#include "startuptest.h"

#include "lecturas.h"

#include "core/errorlog.h"
#include "core/vigilancia.h"
#include "data/averias.h"
#include "mainwindow/brantelapp.h"
#include "startup/candado.h"
#include "startup/firststeps.h"
#include "startup/run_app.h"
#include "testkit/montaje.h"
#include "testkit_qt/danar.h"
#include "testkit_qt/scripted.h"
#include "ui/tablaregistros.h"

#include <QMap>
#include <QProcess>
#include <QSettings>
#include <QTableWidget>

#include <SQLiteCpp/Database.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include <signal.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace startuptest;

namespace {

/// A shop named "Kiosco" whose one product has the code @p codigo.
void tienda(const QString& codigo)
{
    Database db;
    db.verificar();
    ASSERT_FALSE(db.ejecutar_cons(u"UPDATE configuracion SET nombre_negocio = 'Kiosco'"_s));
    ASSERT_FALSE(db.ejecutar_cons(u"INSERT INTO productos (codigo, producto) VALUES (?, 'X')"_s, {codigo}));
}

/// A new backup renamed to the day @p dia, with the time of its data at noon of that day.
QString respaldoDel(const QString& dia)
{
    const auto archivos = [] { return QDir(u"data/backup"_s).entryList(QDir::Files); }; // never a cached list
    const QStringList antes = archivos();
    Database().realizar_backup(nullptr);
    QStringList nuevos = archivos();
    for (const QString& viejo : antes)
        nuevos.removeOne(viejo);
    EXPECT_EQ(nuevos.size(), 1);
    const QString ruta = u"data/backup/db_backup_"_s + dia + u".db"_s;
    EXPECT_TRUE(QFile::rename(u"data/backup/"_s + nuevos.value(0), ruta));
    QFile file(ruta);
    EXPECT_TRUE(file.open(QIODevice::ReadWrite));
    file.setFileTime(QDateTime(QDate::fromString(dia, u"yyyy-MM-dd"_s), QTime(12, 0)),
                     QFileDevice::FileModificationTime);
    return ruta;
}

/// The codes of the products the main window lists.
QStringList codigosListados(BrantelApp* app)
{
    QStringList codigos;
    for (int r = 0; r < app->ui.tableProd->rowCount(); ++r)
        codigos << app->ui.tableProd->texto(r, 1);
    return codigos;
}

/// The boxes titled as the damaged-database box, of the operation @p op, shown so far.
QList<testkit::Shown> deLaCaja(const QString& op)
{
    QList<testkit::Shown> out;
    for (const testkit::Shown& s : testkit::prompter().shown())
        if (s.title == u"Base de datos dañada"_s && s.op == op)
            out << s;
    return out;
}

/// The offers shown so far.
QList<testkit::Shown> ofertas()
{
    return deLaCaja(u"choose"_s);
}

/// What the box told without offering anything: no sound backup, or the start ending.
QList<testkit::Shown> avisos()
{
    return deLaCaja(u"message"_s);
}

/// Each file's contents under @p carpeta, by name.
QMap<QString, QByteArray> contenidos(const QString& carpeta)
{
    QMap<QString, QByteArray> out;
    for (const QFileInfo& info : QDir(carpeta).entryInfoList(QDir::Files)) {
        QFile f(info.filePath());
        out[info.fileName()] = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<ilegible>");
    }
    return out;
}

/// A shop whose live database is @p danar'd, with a sound backup of 2024-01-01 (product R1) and a
/// newer damaged one of 2024-02-01.
void tiendaConRespaldos(const std::function<void()>& danar)
{
    QDir(u"data"_s).removeRecursively();
    tienda(u"R1"_s);
    respaldoDel(u"2024-01-01"_s);
    const QString danado = respaldoDel(u"2024-02-01"_s);
    testkit::danarTabla(danado, "productos");
    QFile file(danado); // the damage must not move its time
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.setFileTime(QDateTime(QDate(2024, 2, 1), QTime(12, 0)), QFileDevice::FileModificationTime);
    file.close();
    ASSERT_FALSE(Database().ejecutar_cons(u"UPDATE productos SET codigo = 'V1'"_s));
    Database().cerrar_conexion();
    danar();
}

void noEsUnaBase()
{
    QFile file(Database::ruta_archivo());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.write(QByteArray(100, 'x'));
}

void vaciar()
{
    ASSERT_TRUE(QFile::resize(Database::ruta_archivo(), 0));
}

void cortar()
{
    ASSERT_TRUE(QFile::resize(Database::ruta_archivo(), 1));
}

void borrar()
{
    for (const QString& sufijo : {u""_s, u"-wal"_s, u"-shm"_s})
        QFile::remove(Database::ruta_archivo() + sufijo);
}

TEST(BaseDanada, AtStartTheBoxOffersTheNewestSoundBackupAndTheShopOpensOnIt)
{
    provisionUser();
    const struct
    {
        const char* nombre;
        std::function<void()> danar;
        QString situacion;
        qsizetype copiasDeSeguridad; // an empty file has nothing to keep
    } casos[] = {
        {"not a database", noEsUnaBase, u"La base de datos del negocio (%1) está dañada."_s, 1},
        {"an empty file beside backups", vaciar,
         u"El archivo de la base de datos del negocio (%1) está vacío: se perdieron sus datos."_s, 0},
        {"a one-byte file beside backups", cortar,
         u"El archivo de la base de datos del negocio (%1) está cortado (1 bytes): se perdieron sus datos."_s, 1},
        {"no file beside backups", borrar,
         u"No se encuentra el archivo de la base de datos del negocio (%1): se perdieron sus datos."_s, 0},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        tiendaConRespaldos(c.danar);
        testkit::prompter().reset();
        testkit::prompter().answerChoice(0);
        bool shown = false;
        closeWhenShown<BrantelApp>(shown);
        EXPECT_EQ(startProgram(), 0);
        EXPECT_TRUE(shown);
        EXPECT_EQ(Database().search_all(u"SELECT codigo FROM productos"_s), (Rows{{u"R1"_s}}));

        const QList<testkit::Shown> vistas = ofertas();
        ASSERT_EQ(vistas.size(), 1);
        EXPECT_EQ(vistas[0].op, u"choose"_s);
        EXPECT_EQ(vistas[0].buttons, (QStringList{u"Restaurar"_s, u"No restaurar"_s}));
        EXPECT_EQ(vistas[0].defaultButton, 1);
        const QString respaldos = QDir::toNativeSeparators(QDir::current().filePath(u"data/backup"_s));
        EXPECT_EQ(vistas[0].text,
                  c.situacion.arg(QDir::toNativeSeparators(Database::ruta_archivo())) + u"\n\nRespaldos en "_s
                      + respaldos
                      + u", del más reciente al más antiguo:\n"
                        u"• db_backup_2024-02-01.db, datos del 01/02/2024 12:00: no se puede usar (El archivo de "
                        u"respaldo está dañado)\n"
                        u"• db_backup_2024-01-01.db, datos del 01/01/2024 12:00\n\n"
                        u"¿Restaurar db_backup_2024-01-01.db, el respaldo sano más reciente? Antes se guarda una "
                        u"copia de la base actual en la carpeta data/backup."_s);
        EXPECT_TRUE(avisos().isEmpty());
        // With no window yet, the check of the backups and the restore ran off the thread behind
        // boxes of their own.
        EXPECT_EQ(testkit::prompter().progressLabels(),
                  (QStringList{u"Revisando los respaldos…"_s, u"Restaurando la base de datos…"_s}));
        EXPECT_TRUE(
            testkit::prompter().messages().contains(u"Restaurar respaldo|Base de datos restaurada exitosamente."_s));
        EXPECT_EQ(QDir(u"data/backup"_s).entryList({u"db_antes_de_restaurar_*"_s}, QDir::Files).size(),
                  c.copiasDeSeguridad);
    }
    EXPECT_TRUE(errorLog().contains(u"dañada al iniciar: file is not a database"_s)) << errorLog().toStdString();
}

TEST(BaseDanada, DecliningTheOfferEndsTheStartSayingWhatToDoAndAnEmptyFileWithoutBackupsIsANewShop)
{
    provisionUser();
    const struct
    {
        const char* nombre;
        std::function<void()> danar;
        int respuesta; // "No restaurar", or the box closed (Escape)
    } casos[] = {
        {"not a database", noEsUnaBase, 1}, {"a one-byte file, the box closed", cortar, -1}, {"no file", borrar, 1}};
    const QString cierre =
        u"Brantel se va a cerrar sin abrir la base de datos del negocio. No se cambió nada, ni la base de datos ni "
        u"los respaldos.\n\nQué hacer: para restaurar el respaldo más adelante, volvé a abrir Brantel, que te lo va "
        u"a ofrecer de nuevo. Si no querés restaurarlo, no borres ni cambies nada en la carpeta "_s
        + QDir::toNativeSeparators(QDir::current().absoluteFilePath(u"data"_s))
        + u" (la base de datos y sus respaldos) y pedí ayuda al soporte técnico."_s;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        tiendaConRespaldos(c.danar);
        const auto base = contenidos(u"data/db"_s);
        const auto respaldos = contenidos(u"data/backup"_s);
        testkit::prompter().reset();
        testkit::prompter().answerChoice(c.respuesta);
        EXPECT_EQ(startProgram(), 1);
        EXPECT_EQ(visibleWindow<BrantelApp>(), nullptr);
        // The backups checked behind a busy box, one offer, then one box that says the program closes
        // and what to do.
        EXPECT_EQ(testkit::prompter().progressLabels(), QStringList{u"Revisando los respaldos…"_s});
        QList<testkit::Shown> vistas = testkit::prompter().shown();
        vistas.removeIf([](const testkit::Shown& s) { return s.op == u"progress"_s; });
        ASSERT_EQ(vistas.size(), 2);
        EXPECT_EQ(ofertas().size(), 1);
        EXPECT_EQ(vistas[0].op, u"choose"_s);
        ASSERT_EQ(avisos().size(), 1);
        EXPECT_EQ(vistas[1].op, u"message"_s);
        EXPECT_EQ(vistas[1].kind, prompts::Kind::Critical);
        EXPECT_EQ(vistas[1].text, cierre);
        // Nothing was written over what is left of the shop, nor to its backups.
        EXPECT_EQ(contenidos(u"data/db"_s), base);
        EXPECT_EQ(contenidos(u"data/backup"_s), respaldos);
    }
    // The next start offers the backup again.
    testkit::prompter().reset();
    testkit::prompter().answerChoice(0);
    bool shown = false;
    closeWhenShown<BrantelApp>(shown);
    EXPECT_EQ(startProgram(), 0);
    EXPECT_TRUE(shown);
    EXPECT_EQ(ofertas().size(), 1);
    EXPECT_EQ(Database().search_all(u"SELECT codigo FROM productos"_s), (Rows{{u"R1"_s}}));

    // Without backups an empty file is where a new shop starts.
    QDir(u"data/backup"_s).removeRecursively();
    {
        QFile vacio(Database::ruta_archivo());
        ASSERT_TRUE(vacio.open(QIODevice::WriteOnly | QIODevice::Truncate));
    }
    testkit::prompter().reset();
    bool primerosPasos = false;
    testkit::whenModal([&](QWidget* modal) {
        primerosPasos = qobject_cast<firststeps*>(modal) != nullptr;
        modal->close();
    });
    EXPECT_EQ(startProgram(), 0);
    EXPECT_TRUE(primerosPasos);
    EXPECT_TRUE(ofertas().isEmpty());
}

const char* const kCarpetaDelAyudante = "BRANTEL_CARPETA_RESTAURACION";

// Run only by the test below, in a process of its own that it kills: the program's start in that
// test's working folder, with the folder's lock, answering "Restaurar" to the offer, stopped for
// good once the restore has written pages into the live file beside its journal.
TEST(BaseDanada, DISABLED_RestauraHastaQueLaMatan)
{
    QDir::setCurrent(qEnvironmentVariable(kCarpetaDelAyudante));
    lecturas::instalar();
    lecturas::gAntesDeEscribir = [] {
        static std::atomic<int> escrituras{0};
        if (::access("data/db/data.db-journal", F_OK) != 0 || ++escrituras < 3)
            return;
        std::printf("copiando\n");
        std::fflush(stdout);
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
    };
    testkit::prompter().answerChoice(0);
    const std::unique_ptr<candado::Candado> carpeta = candado::tomar();
    ASSERT_NE(carpeta, nullptr);
    startProgram(600000);
}

/// The files a restore writes into, by name: the live file, its journal and the restore's mark.
QMap<QString, QByteArray> loQueEscribeLaRestauracion()
{
    QMap<QString, QByteArray> todo = contenidos(u"data/db"_s);
    todo.removeIf([](const auto& archivo) { return archivo.key().startsWith(u"restauracion.db"_s); });
    return todo;
}

TEST(BaseDanada, ARestoreKilledWhileItCopiesIsOfferedAgainAndNothingIsWrittenBeforeTheAnswer)
{
    provisionUser();
    // A shop whose database was lost (an empty file) beside a sound backup of 2024-01-01.
    tiendaConRespaldos(vaciar);
    const QString r1 = QFileInfo(u"data/backup/db_backup_2024-01-01.db"_s).absoluteFilePath();

    // The start restores it and is killed while it writes the live file.
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    entorno.insert(QString::fromUtf8(kCarpetaDelAyudante), QDir::currentPath());
    const QString temporal = qpath(testkit::testRoot() / "ayudante"); // a killed helper leaves its folder
    QDir().mkpath(temporal);
    entorno.insert(u"TMPDIR"_s, temporal);
    QProcess ayudante;
    ayudante.setProcessEnvironment(entorno);
    ayudante.start(
        QCoreApplication::applicationFilePath(),
        {u"--gtest_also_run_disabled_tests"_s, u"--gtest_filter=BaseDanada.DISABLED_RestauraHastaQueLaMatan"_s});
    ASSERT_TRUE(ayudante.waitForStarted(30000));
    QByteArray salida;
    while (!salida.contains("copiando")) {
        ASSERT_TRUE(ayudante.waitForReadyRead(120000)) << salida.toStdString();
        salida += ayudante.readAllStandardOutput();
    }
    ::kill(static_cast<pid_t>(ayudante.processId()), SIGKILL);
    ASSERT_TRUE(ayudante.waitForFinished(30000));
    // Part of the backup is in the live file, and what it held before is in the journal.
    ASSERT_TRUE(QFile::exists(Database::ruta_archivo() + u"-journal"_s));
    ASSERT_GE(QFileInfo(Database::ruta_archivo()).size(), 512);
    EXPECT_EQ(Database::restauracion_interrumpida(), r1);

    // A newer sound backup, as when the settings' restore was of an older one than the newest.
    const QString r3 = u"data/backup/db_backup_2024-03-01.db"_s;
    ASSERT_TRUE(QFile::copy(r1, r3));
    SQLite::Database(r3.toStdString(), SQLite::OPEN_READWRITE).exec("UPDATE productos SET codigo = 'R3'");
    {
        QFile file(r3);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.setFileTime(QDateTime(QDate(2024, 3, 1), QTime(12, 0)), QFileDevice::FileModificationTime);
    }
    const auto antes = loQueEscribeLaRestauracion();

    // The real program offers it again (the offer is recorded before the backups are checked),
    // and writes nothing while it waits.
    {
        Program programa;
        EXPECT_TRUE(waitUntil([] { return errorLog().contains(u"no terminó"_s); })) << errorLog().toStdString();
        programa.stop();
    }
    EXPECT_EQ(loQueEscribeLaRestauracion(), antes);

    // Declined, nothing is written either, and the next start offers it again.
    const auto alPreguntar = [&antes] {
        testkit::prompter().onShown([&antes](const testkit::Shown& s) {
            if (s.op == u"choose"_s) {
                EXPECT_EQ(loQueEscribeLaRestauracion(), antes);
            }
        });
    };
    testkit::prompter().reset();
    testkit::prompter().answerChoice(1);
    alPreguntar();
    EXPECT_EQ(startProgram(), 1);
    EXPECT_EQ(ofertas().size(), 1);
    EXPECT_EQ(loQueEscribeLaRestauracion(), antes);

    testkit::prompter().reset();
    testkit::prompter().answerChoice(0);
    alPreguntar();
    bool shown = false;
    closeWhenShown<BrantelApp>(shown);
    EXPECT_EQ(startProgram(), 0);
    testkit::prompter().onShown({});
    EXPECT_TRUE(shown);
    ASSERT_EQ(ofertas().size(), 1);
    const QString respaldos = QDir::toNativeSeparators(QDir::current().filePath(u"data/backup"_s));
    EXPECT_EQ(ofertas()[0].text,
              u"La restauración del respaldo db_backup_2024-01-01.db no terminó: Brantel se cerró mientras lo "
              u"copiaba en la base de datos del negocio ("_s
                  + QDir::toNativeSeparators(Database::ruta_archivo()) + u"), que quedó a medias.\n\nRespaldos en "_s
                  + respaldos
                  + u", del más reciente al más antiguo:\n"
                    u"• db_backup_2024-03-01.db, datos del 01/03/2024 12:00\n"
                    u"• db_backup_2024-02-01.db, datos del 01/02/2024 12:00\n"
                    u"• db_backup_2024-01-01.db, datos del 01/01/2024 12:00\n\n"
                    u"¿Restaurar de nuevo db_backup_2024-01-01.db, el respaldo que se estaba restaurando? Antes se "
                    u"guarda una copia de la base actual en la carpeta data/backup."_s);
    EXPECT_EQ(Database().search_all(u"SELECT codigo FROM productos"_s), (Rows{{u"R1"_s}}));
    EXPECT_EQ(Database::restauracion_interrumpida(), std::nullopt);
    EXPECT_TRUE(errorLog().contains(u"no terminó"_s)) << errorLog().toStdString();
}

TEST(BaseDanada, ARestoreThatLeftTheFileWholeIsOfferedAgainAndDeclinedTheShopOpensAsItIs)
{
    // Cut short before its first page, or in write-ahead-log mode (the settings' restore, beside the
    // window's connections), a restore leaves the mark and no journal: the file is whole.
    struct Caso
    {
        const char* nombre;
        const char* respaldo; // the backup the mark names
        int respuesta;        // 0 restaurar, 1 no restaurar
        const char* codigo;   // what the shop then holds
        bool ofrecida;
    };
    const Caso casos[] = {
        {"declined", "data/backup/db_backup_2024-01-01.db", 1, "V1", true},
        {"restored", "data/backup/db_backup_2024-01-01.db", 0, "R1", true},
        {"its backup gone", "data/backup/db_backup_2023-01-01.db", 0, "V1", false},
    };
    provisionUser();
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        tiendaConRespaldos([] {});
        {
            QFile marca(u"data/db/restauracion_en_curso"_s);
            ASSERT_TRUE(marca.open(QIODevice::WriteOnly));
            marca.write("origen=" + QFileInfo(QString::fromUtf8(c.respaldo)).absoluteFilePath().toUtf8() + "\n");
        }
        ASSERT_TRUE(Database::restauracion_interrumpida());
        ASSERT_FALSE(Database::restauracion_a_medias());
        testkit::prompter().reset();
        testkit::prompter().answerChoice(c.respuesta);
        bool shown = false;
        closeWhenShown<BrantelApp>(shown);
        EXPECT_EQ(startProgram(), 0);
        EXPECT_TRUE(shown);
        ASSERT_EQ(ofertas().size(), c.ofrecida ? 1 : 0);
        const QString situacion = u"Brantel se cerró antes de terminarla. La base de datos del negocio ("_s
                                  + QDir::toNativeSeparators(Database::ruta_archivo())
                                  + u") está entera, pero puede tener todavía los datos de antes de la restauración."_s;
        if (c.ofrecida) {
            EXPECT_TRUE(ofertas()[0].text.contains(situacion)) << ofertas()[0].text.toStdString();
            EXPECT_TRUE(ofertas()[0].text.contains(u"¿Restaurar de nuevo db_backup_2024-01-01.db"_s));
            EXPECT_TRUE(avisos().isEmpty());
        } else {
            ASSERT_EQ(avisos().size(), 1);
            EXPECT_TRUE(avisos()[0].text.contains(u"Ese respaldo ya no está"_s)) << avisos()[0].text.toStdString();
        }
        EXPECT_EQ(Database().search_all(u"SELECT codigo FROM productos"_s), (Rows{{QString::fromUtf8(c.codigo)}}));
        EXPECT_EQ(Database::restauracion_interrumpida(), std::nullopt);

        // The next start opens the shop without a word.
        testkit::prompter().reset();
        shown = false;
        closeWhenShown<BrantelApp>(shown);
        EXPECT_EQ(startProgram(), 0);
        EXPECT_TRUE(shown);
        EXPECT_TRUE(ofertas().isEmpty());
        EXPECT_TRUE(avisos().isEmpty());
    }
}

TEST(BaseDanada, ADamagedPageIsFoundOnceTheWindowIsDrawnAndOneBoxOffersTheBackup)
{
    provisionUser();
    // The file opens; only reading the products' page, or the whole check, finds the damage.
    tiendaConRespaldos([] { testkit::danarTabla(Database::ruta_archivo(), "productos"); });
    testkit::prompter().reset();
    testkit::prompter().answerChoice(0);
    QStringList listados;
    testkit::prompter().onShown([&](const testkit::Shown& s) {
        if (s.text != u"Base de datos restaurada exitosamente."_s)
            return;
        // Once the offer is done, the window shows the restored products.
        QTimer::singleShot(0, [&] {
            BrantelApp* app = visibleWindow<BrantelApp>();
            ASSERT_NE(app, nullptr);
            listados = codigosListados(app);
            app->close();
        });
    });
    // The damage is met within moments of the window showing; a start that never offers the backup
    // waits for nobody, so it is ended well before the test's own time-out.
    EXPECT_EQ(startProgram(30000), 0);
    testkit::prompter().onShown({});
    EXPECT_EQ(listados, QStringList{u"R1"_s});
    EXPECT_EQ(ofertas().size(), 1);
    EXPECT_TRUE(errorLog().contains(u"database disk image is malformed"_s)) << errorLog().toStdString();
}

TEST(BaseDanada, TheWholeCheckAfterTheFirstDrawingFindsWhatNoQueryMet)
{
    provisionUser();
    vigilancia::instalar();
    const auto revisar = [](const QString& que) {
        SCOPED_TRACE(que.toStdString());
        testkit::prompter().reset();
        testkit::prompter().answerChoice(1);
        QWidget ventana;
        vigilancia::revisarTrasDibujar(&ventana);
        ventana.show();
        // The check ends with the offer, or with the file's stamp kept as checked.
        const QString antes = QSettings(u"Zorvik"_s, u"Brantel"_s).value(u"base_comprobada"_s).toString();
        waitUntil([&] {
            return !ofertas().isEmpty()
                   || QSettings(u"Zorvik"_s, u"Brantel"_s).value(u"base_comprobada"_s).toString() != antes;
        });
    };
    tiendaConRespaldos([] {});
    revisar(u"sound"_s);
    EXPECT_TRUE(ofertas().isEmpty());
    EXPECT_TRUE(QSettings(u"Zorvik"_s, u"Brantel"_s).value(u"base_comprobada"_s).toString().contains(u"data.db|"_s));

    // Damage of a failing disk keeps the file's size and time: it is found all the same.
    Database().cerrar_conexion();
    const QFileInfo antes(Database::ruta_archivo());
    testkit::danarTabla(Database::ruta_archivo(), "productos");
    {
        QFile file(Database::ruta_archivo());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(antes.lastModified(), QFileDevice::FileModificationTime));
    }
    const QFileInfo despues(Database::ruta_archivo());
    ASSERT_EQ(despues.size(), antes.size());
    ASSERT_EQ(despues.lastModified(), antes.lastModified());
    revisar(u"damaged"_s);
    ASSERT_EQ(ofertas().size(), 1);
    EXPECT_TRUE(ofertas()[0].text.startsWith(u"La base de datos del negocio ("_s));
}

TEST(BaseDanada, AnOperationThatMeetsTheDamageBringsOneOfferHoweverManyFail)
{
    provisionUser();
    vigilancia::instalar();
    tiendaConRespaldos([] {});
    BrantelApp app;
    app.show();
    Database().cerrar_conexion();
    testkit::danarTabla(Database::ruta_archivo(), "productos");
    testkit::prompter().reset();
    testkit::prompter().answerChoice(0);
    app.refresh(u"producto"_s);
    app.refresh(u"producto"_s);
    waitUntil([] { return !testkit::prompter().messages().isEmpty(); });
    EXPECT_EQ(ofertas().size(), 1);
    EXPECT_EQ(testkit::prompter().messages(),
              QStringList{u"Restaurar respaldo|Base de datos restaurada exitosamente."_s});
    EXPECT_EQ(codigosListados(&app), QStringList{u"R1"_s});
}

TEST(BaseDanada, AReadErrorThatLooksLikeDamageIsCheckedAndToldAsADiskErrorWithoutTheOffer)
{
    provisionUser();
    errorlog::configure();
    vigilancia::instalar();
    lecturas::instalar();
    tiendaConRespaldos([] {});
    testkit::prompter().reset();
    Rows leidas{{u"algo"_s}};
    {
        Database db;
        ASSERT_FALSE(db.search_all(u"SELECT 1"_s).isEmpty()); // opened, its schema read
        // The disk fails to read the products' page once; SQLite takes the zeros for damage.
        const lecturas::Fallan fallan;
        leidas = db.search_all(u"SELECT codigo FROM productos"_s);
    }
    EXPECT_TRUE(leidas.isEmpty());
    // The whole file checked again on a new connection is sound: no offer of a backup, and the
    // shopkeeper is told of a disk error.
    EXPECT_TRUE(waitUntil([] { return !testkit::prompter().messages().isEmpty(); }));
    EXPECT_EQ(testkit::prompter().messages(), QStringList{u"Error|"_s + averias::mensaje(averias::Tipo::ErrorDeDisco)});
    EXPECT_TRUE(ofertas().isEmpty());
    EXPECT_FALSE(averias::mensaje(averias::Tipo::ErrorDeDisco).contains(u"respaldo"_s));
    EXPECT_TRUE(errorLog().contains(u"se leyó mal, pero revisada de nuevo está sana"_s)) << errorLog().toStdString();
    EXPECT_EQ(Database().search_all(u"SELECT codigo FROM productos"_s), (Rows{{u"V1"_s}}));
}

TEST(BaseDanada, TheOfferKeepsTheInvoicesTheDamagedFileCanStillGive)
{
    provisionUser();
    vigilancia::instalar();
    tiendaConRespaldos([] {});
    // After the backups, a sale with its electronic invoice.
    const VentaRegistrada venta = Database().new_sell({{u"tipo"_s, u"Precio Minorista"_s},
                                                       {u"metodo_pago"_s, u"Efectivo"_s},
                                                       {u"subtotal"_s, 10.0},
                                                       {u"descuento"_s, 0.0},
                                                       {u"recargo"_s, 0.0},
                                                       {u"total"_s, 10.0}},
                                                      {{u"V1"_s, u"X"_s, u"10"_s, u"1"_s}});
    ASSERT_FALSE(venta.error);
    ASSERT_FALSE(Database().ejecutar_cons(
        u"INSERT INTO facturas_electronicas (venta_num, entorno, tipo_cbte, punto_vta, cbte_nro, fecha_cbte, tipo_doc, "
        u"nro_doc, imp_total, imp_neto, imp_iva, cae, fch_venc_cae, estado) VALUES (?, 'produccion', 6, 3, 4, "
        u"'20261217', 99, 0, 10, 8.26, 1.74, '76503461238743', '20261227', 'autorizada')"_s,
        {venta.n_venta}));
    BrantelApp app;
    app.show();
    Database().cerrar_conexion();
    testkit::danarTabla(Database::ruta_archivo(), "productos");
    testkit::prompter().reset();
    testkit::prompter().answerChoice(0);
    app.refresh(u"producto"_s);
    hastaQue([] { return !testkit::prompter().messages().isEmpty(); });

    ASSERT_EQ(ofertas().size(), 1);
    EXPECT_TRUE(ofertas()[0].text.endsWith(u"\n\nSe conserva 1 factura electrónica emitida después del respaldo."_s))
        << ofertas()[0].text.toStdString();
    EXPECT_EQ(codigosListados(&app), QStringList{u"R1"_s});
    EXPECT_EQ(Database().search_all(u"SELECT f.cbte_nro, v.total, (SELECT COUNT(*) FROM registros_ventas r WHERE "
                                    u"r.venta_num = f.venta_num) FROM facturas_electronicas f JOIN ventas v ON "
                                    u"v.n_venta = f.venta_num"_s),
              (Rows{{4LL, 10.0, 1LL}}));
}

TEST(BaseDanada, AConditionThatALoadedPageWouldHideIsToldInOneBox)
{
    provisionUser();
    errorlog::configure();
    vigilancia::instalar();
    tiendaConRespaldos([] {});
    BrantelApp app;
    app.show();
    testkit::prompter().reset();
    // Two reads of a page meet a folder that cannot be written while they open the file: each gives
    // an empty list and tells nobody, so the program tells it, once. (The window's own connection
    // stays open and keeps reading, so the condition is reported as the data layer reports it.)
    const averias::Averia averia{averias::Tipo::NoSeAbre, averias::mensaje(averias::Tipo::NoSeAbre),
                                 u"Base de datos data.db: unable to open database file (código 14)"_s, true};
    averias::avisar(averia);
    averias::avisar(averia);
    waitUntil([] { return !testkit::prompter().messages().isEmpty(); });
    QCoreApplication::processEvents();
    EXPECT_EQ(testkit::prompter().messages(), QStringList{u"Error|"_s + averias::mensaje(averias::Tipo::NoSeAbre)});
    EXPECT_TRUE(ofertas().isEmpty());
    EXPECT_TRUE(errorLog().contains(u"unable to open database file"_s)) << errorLog().toStdString();
}

} // namespace
