// The real program started as a child process under the offscreen platform: what a start does
// before any box or window could wait for the user (launcher hand-off, the plain ".env", the error
// log). A child that reaches a window or a box waits there; the test ends it.
#include "startuptest.h"

#include "startup/candado.h"
#include "testkit/montaje.h"
#include "testkit_qt/scripted.h"

#include <QSysInfo>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace startuptest;

namespace {

const QString kLauncher = u"Brantel_Init.exe"_s;

/// A program folder of its own (the executable copied; its forms come from the working folder)
/// inside the test's folder, beside the working folder. The hand-off looks for the launcher here.
std::filesystem::path programFolder()
{
    const auto folder = testkit::testRoot() / "programa";
    if (!std::filesystem::exists(folder / "brantel")) {
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(testkit::programDir() / "brantel", folder / "brantel");
    }
    return folder;
}

QString programCopy()
{
    return qpath(programFolder() / "brantel");
}

/// A launcher stand-in in @p folder that notes each run (its arguments and working folder) and its
/// environment's API_URL and BRANTEL_OTRA in the working folder's "launcher.log", then fails: its
/// exit status must not matter.
void writeLauncher(const std::filesystem::path& folder)
{
    writeScript(qpath(folder / kLauncher.toStdString()),
                "echo \"run args=$# pwd=$(pwd)\" >> launcher.log\n"
                "echo \"API_URL=${API_URL-<unset>}\" >> launcher.log\n"
                "echo \"BRANTEL_OTRA=${BRANTEL_OTRA-<unset>}\" >> launcher.log\n"
                "exit 3\n");
}

QString launcherLog()
{
    QFile file(u"launcher.log"_s);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(Launcher, TheHandOffMatrix)
{
    struct Case
    {
        const char* what;
        bool launcher;
        bool envEncrypted;    // in the program's folder
        bool inWorkingFolder; // both files in the working folder instead
        bool launcherRuns;
        bool launcherStays;
    };
    // The per-user folder always holds its own ".env.encrypted": it plays no part in the tests.
    const Case cases[] = {
        {"launcher and protected file: the launcher runs, the program ends", true, true, false, true, true},
        {"launcher alone (protected file only per user): deleted, normal start", true, false, false, false, false},
        {"protected file alone: no effect, normal start", false, true, false, false, false},
        {"both in the working folder only: neither run nor deleted, normal start", true, true, true, false, true},
    };
    provisionUser();
    const auto program = programFolder();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto folder = c.inWorkingFolder ? testkit::workDir() : program;
        for (const auto& where : {program, testkit::workDir()})
            for (const char* name : {"Brantel_Init.exe", ".env.encrypted"})
                std::filesystem::remove(where / name);
        for (const QString& name : {u"launcher.log"_s, u"error_log.txt"_s})
            QFile::remove(name);
        QDir(u"data"_s).removeRecursively();
        if (c.launcher)
            writeLauncher(folder);
        if (c.envEncrypted)
            testkit::writeFile(folder / ".env.encrypted", "marcador");

        Program running(programCopy());
        if (c.launcherRuns) {
            EXPECT_EQ(running.finish(), 0);
            EXPECT_EQ(launcherLog().count(u"run args=0 pwd="_s + QDir::currentPath() + u"\n"_s), 1)
                << launcherLog().toStdString();
            // No window was ever made: no database either.
            EXPECT_FALSE(QDir(u"data"_s).exists());
        } else {
            // A normal start: the first-run dialog's constructor creates the database, then waits.
            EXPECT_TRUE(waitUntil([] { return QFile::exists(u"data/db/data.db"_s); }));
            EXPECT_TRUE(running.running());
            running.stop();
            EXPECT_TRUE(launcherLog().isEmpty());
        }
        EXPECT_EQ(std::filesystem::exists(folder / "Brantel_Init.exe"), c.launcherStays);
        EXPECT_TRUE(QFile::exists(u"error_log.txt"_s));
        EXPECT_TRUE(errorLog().isEmpty()) << errorLog().toStdString();
    }
}

TEST(ProgramEnv, ThePlainEnvFileComesFromTheProgramFolderOnly)
{
    // The program folder lies inside a parent folder; the working folder is another child of that
    // parent.
    const auto parent = testkit::testRoot();
    const auto program = programFolder();
    const QString executable = programCopy();

    struct Case
    {
        const char* what;
        const char* programEnv; // nullptr: no file
        const char* parentEnv;
        const char* workEnv;
        const char* preset; // API_URL already in the environment
        QString expected;
    };
    const Case cases[] = {
        {"program folder", "API_URL=del-programa\nBRANTEL_OTRA=x\n", nullptr, nullptr, nullptr,
         u"API_URL=del-programa\nBRANTEL_OTRA=x\n"_s},
        {"parent folder ignored", nullptr, "API_URL=del-padre\n", nullptr, nullptr,
         u"API_URL=<unset>\nBRANTEL_OTRA=<unset>\n"_s},
        {"program folder over parent", "API_URL=del-programa\n", "API_URL=del-padre\nBRANTEL_OTRA=p\n", nullptr,
         nullptr, u"API_URL=del-programa\nBRANTEL_OTRA=<unset>\n"_s},
        {"working folder ignored", nullptr, nullptr, "API_URL=del-trabajo\n", nullptr,
         u"API_URL=<unset>\nBRANTEL_OTRA=<unset>\n"_s},
        {"already set variable kept", "API_URL=del-programa\nBRANTEL_OTRA=y\n", nullptr, nullptr, "de-antes",
         u"API_URL=de-antes\nBRANTEL_OTRA=y\n"_s},
    };
    const auto place = [](const std::filesystem::path& file, const char* content) {
        std::filesystem::remove(file);
        if (content != nullptr)
            testkit::writeFile(file, content);
    };
    // The launcher hand-off starts the launcher with the program's environment: it reports what the
    // start loaded, and the program ends right after.
    writeLauncher(program);
    testkit::writeFile(program / ".env.encrypted", "marcador");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(u"launcher.log"_s);
        place(program / ".env", c.programEnv);
        place(parent / ".env", c.parentEnv);
        place(testkit::workDir() / ".env", c.workEnv);
        qunsetenv("API_URL");
        qunsetenv("BRANTEL_OTRA");
        const QStringList extra =
            c.preset != nullptr ? QStringList{u"API_URL="_s + QString::fromLatin1(c.preset)} : QStringList{};
        EXPECT_EQ(runToEnd(executable, extra), 0);
        const QString log = launcherLog();
        EXPECT_EQ(log.section(u'\n', 1), c.expected);
    }
}

TEST(FatalStartProcess, AMissingKeyFileWritesTheCriticalRecord)
{
    // Nothing provisioned: the first-run dialog's constructor creates the database, then fails on
    // the key file; the record is written before the box that waits for the user.
    Program program;
    EXPECT_TRUE(waitUntil([] { return errorLog().contains(u"\nSecureError: "_s); })) << errorLog().toStdString();
    program.stop();
    const QString log = errorLog();
    EXPECT_TRUE(log.startsWith(u"ERROR:root:Error crítico: No se pudo leer el archivo "_s)) << log.toStdString();
    EXPECT_TRUE(log.contains(u"clave_en.key"_s));
    EXPECT_TRUE(log.contains(u"\n\nTraceback:\n  en run_app\n"_s));
    EXPECT_TRUE(QFile::exists(u"data/db/data.db"_s));
}

TEST(NewcomerStart, AfterTheInstallStepTheFirstRunDialogIsReached)
{
    // What `make run` does in the program folder: the install step, then the program.
    ASSERT_EQ(runToEnd(qpath(testkit::programDir() / "brantel-provision")), 0);
    Program program;
    EXPECT_TRUE(waitUntil([] { return QFile::exists(u"data/db/data.db"_s); }));
    // The dialog's constructor went on past the protected environment: no record, still waiting.
    EXPECT_TRUE(waitUntil([] { return QFile::exists(u"error_log.txt"_s); }));
    QThread::msleep(300);
    EXPECT_TRUE(program.running());
    EXPECT_TRUE(errorLog().isEmpty()) << errorLog().toStdString();
}

QByteArray lockText()
{
    QFile file(QString::fromUtf16(candado::kArchivo));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(SecondStart, OneCopyHoldsTheFolderUntilItEnds)
{
    // The real program waiting in its first-run dialog holds the folder.
    provisionUser();
    Program first;
    ASSERT_TRUE(waitUntil([] { return QFile::exists(u"data/db/data.db"_s); }));
    EXPECT_EQ(candado::tomar(), nullptr);
    EXPECT_EQ(testkit::prompter().messages(),
              QStringList{u"¡Atención!|Brantel ya está abierto en esta carpeta ("_s + QDir::currentPath()
                          + u").\n\nUsá la ventana que ya está abierta; si no la ves, buscala en la barra de "
                            u"tareas."_s});
    // Its text names this computer and the copy's process.
    const std::optional<candado::Dueno> dueno = candado::leer(lockText());
    ASSERT_TRUE(dueno.has_value());
    EXPECT_EQ(dueno->equipo, QSysInfo::machineHostName());
    EXPECT_NE(dueno->proceso, QCoreApplication::applicationPid());

    // Killed, it leaves its lock file behind, text and all: the next start takes the folder over
    // without a word.
    first.stop();
    ASSERT_TRUE(QFile::exists(QString::fromUtf16(candado::kArchivo)));
    testkit::prompter().reset();
    std::unique_ptr<candado::Candado> next = candado::tomar();
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(next->isLocked());
    EXPECT_TRUE(testkit::prompter().shown().isEmpty());
    EXPECT_EQ(candado::leer(lockText())->proceso, QCoreApplication::applicationPid());

    // A second real copy started meanwhile is kept out: it shows the warning (which its log records)
    // before it ever reaches the database.
    QFile::remove(u"data/db/data.db"_s);
    Program second;
    EXPECT_TRUE(waitUntil([] { return errorLog().contains(u"Brantel ya está abierto en esta carpeta"_s); }));
    EXPECT_FALSE(QFile::exists(u"data/db/data.db"_s));
    second.stop();

    // A normal end empties the file: nobody holds the folder.
    next.reset();
    EXPECT_TRUE(lockText().isEmpty());
}

TEST(SecondStart, ALockFileThatNoRunningCopyHoldsIsTakenOverAndOneFromAnotherComputerAsks)
{
    const QByteArray otroEquipo = "equipo=caja-2\nproceso=4242\ndesde=2026-03-05T09:30:00\n";
    const struct
    {
        const char* what;
        QByteArray text;
        int answer; // to the question, when one is asked (-1: none is)
        bool taken;
    } cases[] = {
        {"empty (a power cut while it was written)", "", -1, true},
        {"garbled", QByteArray("\xff\x00\x13zz\n\n=\n", 9), -1, true},
        {"an older version's", "31337\nbrantel\n" + QSysInfo::machineHostName().toUtf8() + "\n{1234}\n", -1, true},
        {"this computer's, its process gone", "equipo=" + QSysInfo::machineHostName().toUtf8() + "\nproceso=999999\n",
         -1, true},
        {"another computer's, answered no", otroEquipo, 1, false},
        {"another computer's, answered yes", otroEquipo, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(QString::fromUtf16(candado::kArchivo));
        {
            QFile file(QString::fromUtf16(candado::kArchivo));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.text);
        }
        testkit::prompter().reset();
        if (c.answer >= 0)
            testkit::prompter().answerChoice(c.answer);
        const std::unique_ptr<candado::Candado> lock = candado::tomar();
        EXPECT_EQ(lock != nullptr, c.taken);
        const QList<testkit::Shown> shown = testkit::prompter().shown();
        if (c.answer < 0) {
            EXPECT_TRUE(shown.isEmpty());
        } else {
            ASSERT_EQ(shown.size(), 1);
            EXPECT_TRUE(shown[0].text.startsWith(u"Brantel figura abierto en caja-2 desde 05/03/2026 09:30. "
                                                 u"¿Abrirlo igual?"_s))
                << shown[0].text.toStdString();
            EXPECT_EQ(shown[0].defaultButton, 1); // "No"
        }
        if (c.taken) {
            EXPECT_EQ(candado::leer(lockText())->equipo, QSysInfo::machineHostName());
        } else {
            EXPECT_EQ(lockText(), c.text); // left as it was
        }
    }
}

TEST(SecondStart, ALockReleasedIsTakenAgainInTheSameProcess)
{
    std::unique_ptr<candado::Candado> primero = candado::tomar();
    ASSERT_NE(primero, nullptr);
    EXPECT_TRUE(primero->isLocked());
    // Held, it keeps out another take, this process's own included.
    EXPECT_EQ(candado::tomar(), nullptr);
    ASSERT_EQ(testkit::prompter().messages().size(), 1);
    EXPECT_TRUE(testkit::prompter().messages()[0].startsWith(u"¡Atención!|Brantel ya está abierto en esta carpeta"_s));

    primero.reset();
    testkit::prompter().reset();
    const std::unique_ptr<candado::Candado> otra = candado::tomar();
    ASSERT_NE(otra, nullptr);
    EXPECT_TRUE(otra->isLocked());
    EXPECT_TRUE(testkit::prompter().shown().isEmpty());
    EXPECT_EQ(candado::leer(lockText())->proceso, QCoreApplication::applicationPid());
}

QByteArray contenido(const QString& ruta)
{
    QFile file(ruta);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<ilegible>");
}

/// Runs @p hacer on this thread without root's power to open any file whatever its mode (a test run
/// as root has it); false when the thread cannot give it up.
bool comoOtroUsuario(const std::function<void()>& hacer)
{
    if (::geteuid() != 0) {
        hacer();
        return true;
    }
    __user_cap_header_struct cabecera{_LINUX_CAPABILITY_VERSION_3, 0}; // 0: this thread only
    __user_cap_data_struct datos[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &cabecera, datos) != 0)
        return false;
    const __u32 antes = datos[0].effective;
    datos[0].effective &= ~((1U << CAP_DAC_OVERRIDE) | (1U << CAP_DAC_READ_SEARCH));
    if (::syscall(SYS_capset, &cabecera, datos) != 0)
        return false;
    hacer();
    datos[0].effective = antes;
    EXPECT_EQ(::syscall(SYS_capset, &cabecera, datos), 0);
    return true;
}

TEST(SecondStart, ALinkAFolderOrALockFileThatCannotBeOpenedEndsTheStartAndNothingIsWrittenThere)
{
    provisionUser();
    {
        Database db;
        db.verificar();
        ASSERT_FALSE(db.ejecutar_cons(u"UPDATE configuracion SET nombre_negocio = 'Kiosco'"_s));
        db.cerrar_conexion();
    }
    const QString base = Database::ruta_archivo();
    const QByteArray datos = contenido(base);
    const QString archivo = QString::fromUtf16(candado::kArchivo);
    const QString nativo = QDir::toNativeSeparators(QDir::current().filePath(archivo));
    const QString noEsElSuyo = u"Brantel no se puede abrir: "_s + nativo
                               + u" tendría que ser su archivo de bloqueo, que evita que dos copias trabajen a la "
                                 u"vez sobre los mismos datos, pero %1. Brantel no escribe en él, para no dañar lo "
                                 u"que haya ahí.\n\nQué hacer: %2"_s;
    const QString borrarElEnlace =
        u"borrá el enlace "_s + nativo + u" (no el archivo al que apunta) y volvé a abrir Brantel."_s;
    const struct
    {
        const char* nombre;
        std::function<void()> plantar;
        QString texto;
        bool sinPermiso; // opened as a user to whom the file's mode denies it
    } casos[] = {
        {"a link to the database", [&] { ASSERT_TRUE(QFile::link(base, archivo)); },
         noEsElSuyo.arg(u"es un enlace a otro archivo"_s, borrarElEnlace), false},
        {"a second name of the database (a hard link)",
         [&] { ASSERT_EQ(::link(QFile::encodeName(base).constData(), QFile::encodeName(archivo).constData()), 0); },
         noEsElSuyo.arg(u"es un enlace a otro archivo"_s, borrarElEnlace), false},
        {"a folder", [&] { ASSERT_TRUE(QDir().mkdir(archivo)); },
         noEsElSuyo.arg(u"es una carpeta"_s, u"sacá "_s + nativo
                                                 + u" de la carpeta de Brantel (movelo a otro lugar) y volvé a abrir "
                                                   u"Brantel."_s),
         false},
        {"a file of mode 000",
         [&] {
             testkit::writeFile(archivo.toStdString(), "equipo=caja\n");
             ASSERT_TRUE(QFile::setPermissions(archivo, {}));
         },
         u"Brantel no se puede abrir: no pudo abrir su archivo de bloqueo "_s + nativo
             + u" (no hay permiso para abrirlo). Ese archivo evita que dos copias de Brantel trabajen a la vez "
               u"sobre los mismos datos, y sin él Brantel no se abre.\n\nQué hacer: si otro usuario de este equipo "
               u"tiene Brantel abierto, cerralo; después pedí a quien administra el equipo que te dé permiso de "
               u"lectura y escritura sobre ese archivo, o que lo borre, y volvé a abrir Brantel."_s,
         true},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        QFile::remove(archivo);
        QDir().rmdir(archivo);
        c.plantar();
        testkit::prompter().reset();
        std::unique_ptr<candado::Candado> candado;
        if (c.sinPermiso) {
            if (!comoOtroUsuario([&] { candado = candado::tomar(); })) {
                GTEST_SKIP() << "this thread cannot give up root's power over file modes, so no file is closed to it";
            }
        } else {
            candado = candado::tomar();
        }
        EXPECT_EQ(candado, nullptr);
        EXPECT_EQ(testkit::prompter().messages(), QStringList{u"¡Atención!|"_s + c.texto});
        EXPECT_EQ(testkit::prompter().shown().value(0).kind, prompts::Kind::Critical);
        EXPECT_EQ(contenido(base), datos);
    }

    // The real program, with a link to the database planted at its lock: its start ends in the box,
    // and the database is as it was.
    QFile::remove(archivo);
    ASSERT_TRUE(QFile::link(base, archivo));
    Program program;
    EXPECT_TRUE(waitUntil([] { return errorLog().contains(u"es un enlace a otro archivo"_s); }))
        << errorLog().toStdString();
    program.stop();
    EXPECT_EQ(contenido(base), datos);
}

TEST(SecondStart, WhatAKilledBackupOrRestoreLeftGoesAtTheNextStartOnceTheFolderIsHeld)
{
    provisionUser();
    {
        Database db;
        db.verificar();
        ASSERT_FALSE(db.ejecutar_cons(u"UPDATE configuracion SET nombre_negocio = 'Kiosco'"_s));
        db.cerrar_conexion();
    }
    // Copies not yet whole, each with what SQLite keeps beside a file it writes, and the restore's
    // working copy beside the live file.
    const QStringList restos = {u"data/backup/db_backup_2026-01-02_101010.db.parcial"_s,
                                u"data/backup/db_backup_2026-01-02_101010.db.parcial-journal"_s,
                                u"data/backup/db_antes_de_restaurar_2026-01-02_101011.db.parcial"_s,
                                u"data/backup/db_antes_de_restaurar_2026-01-02_101011.db.parcial-wal"_s,
                                u"data/db/restauracion.db"_s,
                                u"data/db/restauracion.db-journal"_s,
                                u"data/db/restauracion.db-wal"_s,
                                u"data/db/restauracion.db-shm"_s};
    // A backup, and a safety copy whose log could not be folded in, kept beside it.
    const QStringList respaldos = {u"data/backup/db_backup_2026-01-01_090000.db"_s,
                                   u"data/backup/db_antes_de_restaurar_2026-01-01_090500.db"_s,
                                   u"data/backup/db_antes_de_restaurar_2026-01-01_090500.db.wal"_s};
    QDir().mkpath(u"data/backup"_s);
    for (const QString& archivo : restos + respaldos)
        testkit::writeFile(archivo.toStdString(), std::string(4096, 'x'));
    const auto quedan = [](const QStringList& archivos) {
        QStringList out;
        for (const QString& archivo : archivos)
            if (QFile::exists(archivo))
                out << archivo;
        return out;
    };

    // While another copy holds the folder, what it is writing looks the same: nothing goes.
    {
        const std::unique_ptr<candado::Candado> otraCopia = candado::tomar();
        ASSERT_NE(otraCopia, nullptr);
        Program segunda;
        EXPECT_TRUE(waitUntil([] { return errorLog().contains(u"Brantel ya está abierto en esta carpeta"_s); }));
        segunda.stop();
        EXPECT_EQ(quedan(restos), restos);
    }

    Program program;
    EXPECT_TRUE(waitUntil([&] { return quedan(restos).isEmpty(); })) << quedan(restos).join(u' ').toStdString();
    EXPECT_EQ(quedan(respaldos), respaldos);
    EXPECT_TRUE(program.running());
    program.stop();
}

QString userLog()
{
    QFile file(userFile(u"error_log.txt"_s));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(ProgramStart, AnErrorLogThatCannotBeOpenedInTheFolderGoesToTheUsersFolderAndTheStartGoesOn)
{
    provisionUser();
    QDir().mkdir(u"error_log.txt"_s); // a folder where the log file should be
    Program program;
    // The start goes on to the first-run dialog.
    EXPECT_TRUE(waitUntil([] { return QFile::exists(u"data/db/data.db"_s); }));
    EXPECT_TRUE(program.running());
    program.stop();
    EXPECT_TRUE(program.standardError().contains(u"El registro de errores está en "_s + userFile(u"error_log.txt"_s)));
}

TEST(ProgramStart, AWriteProtectedProgramFolderShowsTheBoxAndLogsInTheUsersFolder)
{
    if (!testkit::Montaje::puedeMontar())
        GTEST_SKIP() << testkit::Montaje::sinPermiso();
    // A shop whose disk failed and was mounted read-only.
    provisionUser();
    {
        Database db;
        db.verificar();
        ASSERT_FALSE(db.ejecutar_cons(u"UPDATE configuracion SET nombre_negocio = 'Kiosco'"_s));
        db.cerrar_conexion();
    }
    QFile::remove(userFile(u"error_log.txt"_s));
    const std::optional<testkit::Montaje> montaje = testkit::Montaje::soloLectura(testkit::workDir());
    ASSERT_TRUE(montaje) << testkit::Montaje::ultimoError();
    {
        Program program;
        // The fatal error is recorded, in the user's folder, before its box is shown; the program
        // waits in the box instead of vanishing.
        EXPECT_TRUE(waitUntil([] { return userLog().contains(u"Error crítico"_s); })) << userLog().toStdString();
        EXPECT_TRUE(program.running());
        program.stop();
    }
    EXPECT_FALSE(userLog().contains(u"dañad"_s)) << userLog().toStdString();
    EXPECT_FALSE(QFile::exists(u"error_log.txt"_s));
    // This process as well: its lock cannot be made there, and the start goes on to say why.
    EXPECT_NE(candado::tomar(), nullptr);
}

} // namespace
