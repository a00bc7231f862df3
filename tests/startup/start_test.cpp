// The start on the test's own application object: first-run dialog, main window, fatal start-up
// errors (with the scripted prompter, so no box can block).
#include "startuptest.h"

#include "core/errorlog.h"
#include "data/averias.h"
#include "data/secure.h"
#include "data/version.h"
#include "mainwindow/brantelapp.h"
#include "settings/config.h"
#include "startup/firststeps.h"
#include "startup/run_app.h"
#include "testkit/montaje.h"
#include "testkit_qt/scripted.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

#include <functional>
#include <optional>

using namespace Qt::StringLiterals;
using namespace startuptest;

namespace {

QVariantList settingsRow()
{
    const Rows rows = Database().search_all(
        u"SELECT nombre_negocio, moneda, idioma, act_facturacion, act_mp, version_actual FROM configuracion"_s);
    return rows.size() == 1 ? rows.first() : QVariantList{};
}

/// Clears what a case of a table left: the database, the error log and the boxes shown.
void sinRastros()
{
    QDir(u"data"_s).removeRecursively();
    QFile::remove(u"error_log.txt"_s);
    testkit::prompter().reset();
}

/// Fills the first-run dialog and saves: @p moneda and @p idioma are item texts, or unset to leave
/// the combo as it opened.
void fillAndSave(QWidget* modal, const QString& nombre, std::optional<QString> moneda, std::optional<QString> idioma)
{
    auto* dialog = qobject_cast<firststeps*>(modal);
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QLineEdit*>(u"nombreNegocio"_s)->setText(nombre);
    if (moneda)
        dialog->findChild<QComboBox*>(u"combomoneda"_s)->setCurrentText(*moneda);
    if (idioma)
        dialog->findChild<QComboBox*>(u"idioma"_s)->setCurrentText(*idioma);
    dialog->findChild<QPushButton*>(u"guardarbtn"_s)->click();
}

TEST(FirstRun, TheDialogOpensOnACreatedDatabaseWithTheCurrencyList)
{
    provisionUser();
    bool checked = false;
    testkit::whenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<firststeps*>(modal);
        ASSERT_NE(dialog, nullptr);
        // The database exists as soon as the dialog is on screen, with the default settings row.
        EXPECT_TRUE(QFile::exists(u"data/db/data.db"_s));
        const QVariantList row = settingsRow();
        ASSERT_EQ(row.size(), 6);
        EXPECT_TRUE(row[0].isNull());
        EXPECT_EQ(row[1], u"$"_s);
        EXPECT_EQ(row[2], u"Español"_s);
        auto* moneda = dialog->findChild<QComboBox*>(u"combomoneda"_s);
        QStringList items;
        for (int i = 0; i < moneda->count(); ++i)
            items << moneda->itemText(i);
        EXPECT_EQ(items, (QStringList{u"$"_s, u"€"_s, u"¥"_s, u"£"_s, u"A$"_s, u"C$"_s, u"CHF"_s, u"元"_s, u"₹"_s,
                                      u"₽"_s, u"R$"_s}));
        EXPECT_EQ(moneda->currentText(), u"$"_s);
        EXPECT_EQ(dialog->findChild<QComboBox*>(u"idioma"_s)->currentText(), u"Español"_s);
        EXPECT_EQ(dialog->parentWidget(), nullptr);
        checked = true;
        dialog->reject();
    });
    EXPECT_EQ(startProgram(), 0);
    EXPECT_TRUE(checked);
}

TEST(FirstRun, SaveStoresTheThreeSettingsAndOpensTheMainWindow)
{
    struct Case
    {
        const char* what;
        QString nombre;
        std::optional<QString> moneda;
        std::optional<QString> idioma;
        QString storedMoneda;
        QString storedIdioma;
    };
    const Case cases[] = {
        {"name, R$ and another language", u"Kiosco Ñandú"_s, u"R$"_s, u"English"_s, u"R$"_s, u"English"_s},
        {"only the name typed: $", u"Kiosco"_s, std::nullopt, std::nullopt, u"$"_s, u"Español"_s},
        {"a name kept as typed", u"  Almacén  "_s, u"€"_s, std::nullopt, u"€"_s, u"Español"_s},
    };
    provisionUser();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(u"data"_s).removeRecursively();
        testkit::whenModal([&](QWidget* modal) { fillAndSave(modal, c.nombre, c.moneda, c.idioma); });
        bool mainWindowShown = false;
        closeWhenShown<BrantelApp>(mainWindowShown);

        EXPECT_EQ(startProgram(), 0);
        EXPECT_TRUE(mainWindowShown);
        const QVariantList row = settingsRow();
        ASSERT_EQ(row.size(), 6);
        EXPECT_EQ(row[0], c.nombre);
        EXPECT_EQ(row[1], c.storedMoneda);
        EXPECT_EQ(row[2], c.storedIdioma);
        // No other column is touched.
        EXPECT_EQ(row[3], 0);
        EXPECT_EQ(row[4], 0);
        EXPECT_FALSE(row[5].toString().isEmpty());
    }
    EXPECT_TRUE(testkit::prompter().shown().isEmpty());
    EXPECT_TRUE(errorLog().isEmpty());
}

TEST(FirstRun, TheDialogComesBackUntilItHasBeenSavedOnce)
{
    provisionUser();
    // Closed from the title bar: nothing saved, no main window, and the start ends at once (were
    // the event loop run with no window left, this would never return).
    testkit::whenModal([](QWidget* modal) { modal->close(); });
    EXPECT_EQ(startProgram(), 0);
    EXPECT_EQ(visibleWindow<BrantelApp>(), nullptr);
    const QVariantList row = settingsRow();
    ASSERT_EQ(row.size(), 6);
    EXPECT_TRUE(row[0].isNull());
    EXPECT_EQ(row[1], u"$"_s);

    // The database stays, but the dialog comes back; a blank name is refused and keeps it open.
    bool refused = false;
    testkit::whenModal([&](QWidget* modal) {
        ASSERT_NE(qobject_cast<firststeps*>(modal), nullptr);
        fillAndSave(modal, u"   "_s, u"R$"_s, std::nullopt);
        EXPECT_EQ(testkit::prompter().last().kind, prompts::Kind::Warning);
        EXPECT_EQ(testkit::prompter().last().text, u"Ingresá el nombre de tu negocio"_s);
        EXPECT_TRUE(modal->isVisible());
        EXPECT_TRUE(settingsRow().value(0).isNull());
        refused = true;
        fillAndSave(modal, u"Kiosco"_s, u"R$"_s, std::nullopt);
    });
    bool mainWindowShown = false;
    closeWhenShown<BrantelApp>(mainWindowShown);
    EXPECT_EQ(startProgram(), 0);
    EXPECT_TRUE(refused);
    EXPECT_TRUE(mainWindowShown);
    EXPECT_EQ(settingsRow().value(0), u"Kiosco"_s);

    // Saved once: the next start goes straight to the main window.
    mainWindowShown = false;
    closeWhenShown<BrantelApp>(mainWindowShown, [](BrantelApp*) {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<firststeps*>(widget)) {
                EXPECT_FALSE(dialog->isVisible());
            }
        }
    });
    EXPECT_EQ(startProgram(), 0);
    EXPECT_TRUE(mainWindowShown);
}

TEST(FirstRun, AFailedSaveKeepsTheDialogOpenWithTheReason)
{
    provisionUser();
    bool checked = false;
    testkit::whenModal([&](QWidget* modal) {
        // The settings row refuses every change, as a database that cannot be written does (run as
        // root, a file's mode would not stop the write).
        {
            SQLite::Database raw(Database::ruta_archivo().toStdString(), SQLite::OPEN_READWRITE);
            // The program holds its own connection: wait for its turn rather than fail when busy.
            raw.setBusyTimeout(30000);
            raw.exec("CREATE TRIGGER solo_lectura BEFORE UPDATE ON configuracion "
                     "BEGIN SELECT RAISE(ABORT, 'la base de datos es de solo lectura'); END");
        }
        fillAndSave(modal, u"Kiosco"_s, u"R$"_s, std::nullopt);
        ASSERT_EQ(testkit::prompter().shown().size(), 1);
        const testkit::Shown box = testkit::prompter().last();
        EXPECT_EQ(box.kind, prompts::Kind::Critical);
        EXPECT_EQ(box.text, u"No se pudo guardar la configuración: la base de datos es de solo lectura"_s);
        // Still open, with what the user entered, and no main window behind it.
        EXPECT_TRUE(modal->isVisible());
        EXPECT_EQ(modal->findChild<QLineEdit*>(u"nombreNegocio"_s)->text(), u"Kiosco"_s);
        EXPECT_EQ(visibleWindow<BrantelApp>(), nullptr);
        checked = true;
        modal->close();
    });
    EXPECT_EQ(startProgram(), 0);
    EXPECT_TRUE(checked);
    EXPECT_TRUE(settingsRow().value(0).isNull());
    EXPECT_EQ(settingsRow().value(1), u"$"_s);
}

TEST(FirstRun, TheSaveWritesTheSettingsRowWhateverItsIdAndNeverFakesASuccess)
{
    provisionUser();
    // A settings row with another id: it is the one written, and the next start opens the main window.
    testkit::whenModal([&](QWidget* modal) {
        ASSERT_FALSE(Database().ejecutar_cons(u"UPDATE configuracion SET id = 7"_s));
        fillAndSave(modal, u"Kiosco"_s, u"R$"_s, std::nullopt);
    });
    bool mainWindowShown = false;
    closeWhenShown<BrantelApp>(mainWindowShown);
    EXPECT_EQ(startProgram(), 0);
    EXPECT_TRUE(mainWindowShown);
    EXPECT_EQ(Database().search_all(u"SELECT id, nombre_negocio, moneda FROM configuracion"_s),
              (Rows{{7LL, u"Kiosco"_s, u"R$"_s}}));
    EXPECT_TRUE(testkit::prompter().shown().isEmpty());
    mainWindowShown = false;
    closeWhenShown<BrantelApp>(mainWindowShown);
    EXPECT_EQ(startProgram(), 0);
    EXPECT_TRUE(mainWindowShown);

    // No settings row to write: a failure with its reason, and the dialog stays with what was typed.
    sinRastros();
    bool checked = false;
    testkit::whenModal([&](QWidget* modal) {
        ASSERT_FALSE(Database().ejecutar_cons(u"DELETE FROM configuracion"_s));
        fillAndSave(modal, u"Kiosco"_s, u"R$"_s, std::nullopt);
        ASSERT_EQ(testkit::prompter().shown().size(), 1);
        EXPECT_EQ(testkit::prompter().last().text,
                  u"No se pudo guardar la configuración: no hay una fila de configuración para guardar los datos"_s);
        EXPECT_TRUE(modal->isVisible());
        EXPECT_EQ(modal->findChild<QLineEdit*>(u"nombreNegocio"_s)->text(), u"Kiosco"_s);
        EXPECT_EQ(visibleWindow<BrantelApp>(), nullptr);
        checked = true;
        modal->close();
    });
    EXPECT_EQ(startProgram(), 0);
    EXPECT_TRUE(checked);
}

TEST(MainWindow, ADatabaseSavedWithoutANameByAnOlderVersionOpensTheMainWindow)
{
    provisionUser();
    Database db;
    db.verificar();
    ASSERT_FALSE(db.ejecutar_cons(u"UPDATE configuracion SET nombre_negocio = ''"_s));
    bool mainWindowShown = false;
    closeWhenShown<BrantelApp>(mainWindowShown);
    EXPECT_EQ(startProgram(), 0);
    EXPECT_TRUE(mainWindowShown);
}

/// A shop database as version 1.1.0 left it: no version_actual in the settings row, products that
/// carry their supplier's name instead of its id, no categories or current accounts yet.
void tiendaVersion110(const std::optional<QString>& nombre)
{
    QDir().mkpath(u"data/db"_s);
    SQLite::Database raw(Database::ruta_archivo().toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    raw.exec("CREATE TABLE configuracion (id INTEGER PRIMARY KEY AUTOINCREMENT, nombre_negocio TEXT DEFAULT NULL, "
             "moneda TEXT DEFAULT '$', act_facturacion INTEGER DEFAULT 0, empresa TEXT, razon_social TEXT, "
             "direccion TEXT, correo TEXT, telefono TEXT, iva TEXT, cuit TEXT, inicio_actividades TEXT, "
             "iibb TEXT, act_mp INTEGER DEFAULT 0, access_token TEXT, idioma TEXT DEFAULT 'Español')");
    SQLite::Statement fila(raw, "INSERT INTO configuracion (nombre_negocio) VALUES (?)");
    if (nombre)
        fila.bind(1, nombre->toStdString());
    fila.exec();
    raw.exec("CREATE TABLE proveedores (id INTEGER PRIMARY KEY, nombre TEXT NULL, direccion TEXT, telefono TEXT, "
             "email TEXT, rubro TEXT, estado TEXT, razon_social TEXT NOT NULL, cuit TEXT, localidad TEXT, iva TEXT)");
    raw.exec("INSERT INTO proveedores (id, nombre, razon_social) VALUES (4, 'MOLINOS', 'Molinos SA')");
    raw.exec("CREATE TABLE productos (id INTEGER PRIMARY KEY AUTOINCREMENT, codigo TEXT NOT NULL, producto TEXT, "
             "precio_compra REAL, precio_venta REAL, entradas REAL, salidas REAL, stock REAL, "
             "fecha_modificacion TEXT, proveedor TEXT, unidad TEXT, iva REAL, precio_may REAL, vencimiento TEXT)");
    raw.exec("INSERT INTO productos VALUES (7, 'H1', 'HARINA', 50, 80, 10, 2, 8, NULL, 'MOLINOS', 'Kg', 10.5, 70, "
             "'No aplica')");
    raw.exec("CREATE TABLE ventas (id INTEGER PRIMARY KEY AUTOINCREMENT, fecha TEXT, n_venta INTEGER, tipo TEXT, "
             "subtotal REAL, descuento REAL, recargo REAL, total REAL, met_pago TEXT)");
    raw.exec("CREATE TABLE registros_ventas (id INTEGER PRIMARY KEY AUTOINCREMENT, fecha TEXT, venta_num INTEGER, "
             "codigo_producto TEXT, producto TEXT, precio_venta REAL, cantidad REAL)");
    raw.exec("CREATE TABLE clientes (id INTEGER PRIMARY KEY AUTOINCREMENT, fecha_creacion TEXT, nombre TEXT NOT "
             "NULL, direccion TEXT, telefono TEXT, email TEXT, localidad TEXT, iva TEXT, provincia TEXT, dni TEXT)");
}

TEST(OldShop, A110DatabaseIsMigratedBeforeEitherStartPathChecksIt)
{
    struct Case
    {
        const char* what;
        std::optional<QString> nombre;
        bool firstRun;
    };
    const Case cases[] = {
        {"never named: the first-run dialog, as for a new shop", std::nullopt, true},
        {"named: the main window at once", u"Almacén Don José"_s, false},
    };
    provisionUser();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sinRastros();
        tiendaVersion110(c.nombre);
        bool dialogShown = false;
        if (c.firstRun) {
            testkit::whenModal([&](QWidget* modal) {
                dialogShown = qobject_cast<firststeps*>(modal) != nullptr;
                fillAndSave(modal, u"Kiosco"_s, std::nullopt, std::nullopt);
            });
        }
        bool mainWindowShown = false;
        closeWhenShown<BrantelApp>(mainWindowShown);

        EXPECT_EQ(startProgram(), 0);
        EXPECT_EQ(dialogShown, c.firstRun);
        EXPECT_TRUE(mainWindowShown);
        EXPECT_TRUE(testkit::prompter().shown().isEmpty()) << testkit::prompter().messages().join(u'\n').toStdString();
        EXPECT_TRUE(errorLog().isEmpty()) << errorLog().toStdString();
        const QVariantList row = settingsRow();
        ASSERT_EQ(row.size(), 6);
        EXPECT_EQ(row[0], c.nombre.value_or(u"Kiosco"_s));
        EXPECT_EQ(row[5], version::actual());
        // The old product now names its supplier by id, and the tables of later versions exist.
        EXPECT_EQ(Database().search_all(u"SELECT codigo, proveedor_id, categoria_id FROM productos"_s),
                  (Rows{{u"H1"_s, 4LL, 0LL}}));
        EXPECT_EQ(Database().search_all(u"SELECT COUNT(*) FROM categorias"_s), (Rows{{0LL}}));
    }
}

TEST(FatalStart, ADatabaseThatCannotBeReadSaysWhichFileAndWhatToDo)
{
    const QString archivo = QDir::toNativeSeparators(QDir::current().absoluteFilePath(u"data/db/data.db"_s));
    struct Case
    {
        const char* what;
        std::function<void()> romper;
        QString titulo;
        QString comienzo;
        bool nombraRespaldos;
    };
    const Case cases[] = {
        // Damage: the box that offers a backup says so, and without one what to do.
        {"not a database",
         [] {
             QDir().mkpath(u"data/db"_s);
             testkit::writeFile(Database::ruta_archivo().toStdString(), std::string(4096, 'x'));
         },
         u"Base de datos dañada"_s,
         u"La base de datos del negocio ("_s + archivo
             + u") está dañada.\n\nNo hay ningún respaldo sano para "
               u"restaurarla."_s,
         false},
        {"a settings table without the settings' columns",
         [] {
             QDir().mkpath(u"data/db"_s);
             SQLite::Database raw(Database::ruta_archivo().toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
             raw.exec("CREATE TABLE configuracion (id INTEGER PRIMARY KEY, nombre_negocio TEXT)");
             raw.exec("INSERT INTO configuracion (nombre_negocio) VALUES ('Kiosco')");
         },
         u"Error crítico"_s,
         u"Error crítico: No se pudo abrir la fila de ajustes (tabla configuracion) de la base de datos del "
         u"negocio:\n"_s
             + archivo + u"\n"_s,
         false}, // no damage: a backup is no cure
    };
    provisionUser();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sinRastros();
        c.romper();

        EXPECT_EQ(startProgram(), 1);

        const testkit::Shown box = testkit::prompter().last();
        EXPECT_EQ(box.title, c.titulo);
        EXPECT_TRUE(box.text.startsWith(c.comienzo)) << box.text.toStdString();
        EXPECT_TRUE(box.text.contains(u"Qué hacer: "_s));
        EXPECT_EQ(box.text.contains(QDir::current().absoluteFilePath(u"data/backup"_s)), c.nombraRespaldos);
        EXPECT_FALSE(box.text.contains(u"Error al crear la base de datos"_s));
        EXPECT_TRUE(errorLog().contains(box.text)) << errorLog().toStdString();
        EXPECT_EQ(visibleWindow<QWidget>(), nullptr);
    }
}

/// A shop named "Kiosco", its database closed.
void tiendaCerrada()
{
    Database db;
    db.verificar();
    ASSERT_FALSE(db.ejecutar_cons(u"UPDATE configuracion SET nombre_negocio = 'Kiosco'"_s));
    db.cerrar_conexion();
}

/// Fills whatever room is left on the disk of @p carpeta.
void llenar(const QString& carpeta)
{
    QFile relleno(QDir(carpeta).filePath(u"relleno"_s));
    ASSERT_TRUE(relleno.open(QIODevice::WriteOnly));
    const QByteArray bloque(4096, 'r');
    while (relleno.write(bloque) == bloque.size() && relleno.flush()) {
    }
}

TEST(FatalStart, AFullOrWriteProtectedDiskIsToldAsSuchWithoutAdviceToRestore)
{
    if (!testkit::Montaje::puedeMontar())
        GTEST_SKIP() << testkit::Montaje::sinPermiso();
    provisionUser();
    const auto carpeta = testkit::workDir() / "data" / "db";
    const struct
    {
        const char* what;
        std::function<std::optional<testkit::Montaje>()> romper;
        averias::Tipo dice;
    } cases[] = {
        // No room for the files SQLite keeps beside the database (its shared memory among them).
        {"full disk",
         [&] {
             tiendaCerrada();
             QFile viejo(Database::ruta_archivo());
             EXPECT_TRUE(viejo.open(QIODevice::ReadOnly));
             const QByteArray datos = viejo.readAll();
             auto disco = testkit::Montaje::discoChico(carpeta, 1024 * 1024);
             if (disco) {
                 testkit::writeFile(carpeta / "data.db", datos.toStdString());
                 llenar(qpath(carpeta));
             }
             return disco;
         },
         averias::Tipo::DiscoLleno},
        {"disk mounted read-only",
         [&] {
             tiendaCerrada();
             return testkit::Montaje::soloLectura(carpeta);
         },
         averias::Tipo::NoSeAbre},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sinRastros();
        const std::optional<testkit::Montaje> montaje = c.romper();
        ASSERT_TRUE(montaje) << testkit::Montaje::ultimoError();
        testkit::prompter().reset();

        EXPECT_EQ(startProgram(), 1);

        QStringList dicho;
        for (const testkit::Shown& box : testkit::prompter().shown())
            dicho << box.title + u"|"_s + box.text;
        ASSERT_FALSE(dicho.isEmpty());
        const QString todo = dicho.join(u"\n"_s);
        EXPECT_TRUE(todo.contains(averias::mensaje(c.dice))) << todo.toStdString();
        for (const QString& consejo : {u"dañad"_s, u"respaldo"_s, u"reemplazalo"_s, u"Restaurar"_s})
            EXPECT_FALSE(todo.contains(consejo)) << todo.toStdString();
        Database().cerrar_conexion();
    }
}

/// Breaks the protected environment in the way @p kind names.
void breakProtectedEnvironment(const QString& kind)
{
    if (kind == u"missing key"_s) {
        QFile::remove(userFile(u"clave_en.key"_s));
    } else if (kind == u"missing file"_s) {
        QFile::remove(userFile(u".env.encrypted"_s));
    } else if (kind == u"other key"_s) {
        QFile::remove(userFile(u"clave_en.key"_s));
        testkit::writeFile(userFile(u"clave_en.key"_s).toStdString(), fernet::generateKey().toStdString());
    }
}

TEST(FatalStart, ABrokenProtectedEnvironmentIsLoggedShownAndEndsWithOne)
{
    const QString kinds[] = {u"missing key"_s, u"missing file"_s, u"other key"_s};
    for (const bool firstRun : {true, false}) {
        for (const QString& kind : kinds) {
            SCOPED_TRACE((kind + (firstRun ? u", first run"_s : u", later start"_s)).toStdString());
            QDir(QFileInfo(userFile(u"x"_s)).absolutePath()).removeRecursively();
            sinRastros();
            provisionUser();
            if (!firstRun) {
                Database saved;
                saved.verificar();
                ASSERT_FALSE(saved.ejecutar_cons(u"UPDATE configuracion SET nombre_negocio = 'Kiosco'"_s));
            }
            const QString keys[] = {QString::fromLatin1(Encrypt().cargar_clave()),
                                    QString::fromUtf8(testkit::readFile(userFile(u"clave_en.key"_s).toStdString()))};
            breakProtectedEnvironment(kind);
            qunsetenv("API_URL");

            EXPECT_EQ(startProgram(), 1);

            const QString log = errorLog();
            EXPECT_TRUE(log.startsWith(u"ERROR:root:Error crítico: "_s)) << log.toStdString();
            EXPECT_TRUE(log.contains(u"\n\nTraceback:\n"_s));
            EXPECT_TRUE(log.contains(u"decrypt_env"_s));
            EXPECT_TRUE(log.contains(firstRun ? u"firststeps"_s : u"BrantelApp"_s));
            for (const QString& key : keys)
                EXPECT_FALSE(log.contains(key.trimmed()));
            ASSERT_EQ(testkit::prompter().shown().size(), 1);
            const testkit::Shown box = testkit::prompter().last();
            EXPECT_EQ(box.kind, prompts::Kind::Critical);
            EXPECT_EQ(box.title, u"Error crítico"_s);
            EXPECT_TRUE(box.text.startsWith(u"Error crítico: "_s));
            // The trace is for the log only.
            EXPECT_FALSE(box.text.contains(u"Traceback"_s));
            EXPECT_TRUE(log.contains(box.text));
            // Nothing of the protected file reached the environment; the database made before stays.
            EXPECT_FALSE(qEnvironmentVariableIsSet("API_URL"));
            EXPECT_EQ(settingsRow().size(), 6);
            EXPECT_EQ(visibleWindow<QWidget>(), nullptr);
        }
    }
}

TEST(FatalStart, AMainWindowThatFailsAfterTheFirstRunSaveIsReportedTheSameWay)
{
    provisionUser();
    testkit::whenModal([](QWidget* modal) {
        // The main form disappears between the dialog and the main window.
        QFile::remove(u"assets/ui/main_2.ui"_s);
        fillAndSave(modal, u"Kiosco"_s, u"£"_s, std::nullopt);
    });
    EXPECT_EQ(startProgram(), 1);
    const QString log = errorLog();
    EXPECT_TRUE(log.startsWith(u"ERROR:root:Error crítico: No se pudo abrir el formulario"_s)) << log.toStdString();
    EXPECT_TRUE(log.contains(u"firststeps::guardar_config"_s));
    ASSERT_EQ(testkit::prompter().shown().size(), 1);
    EXPECT_EQ(testkit::prompter().last().title, u"Error crítico"_s);
    // The settings were written before the main window was made.
    EXPECT_EQ(settingsRow().value(1), u"£"_s);
    EXPECT_EQ(visibleWindow<QWidget>(), nullptr);
}

TEST(ErrorLog, EveryWarningOrCriticalBoxAWindowShowsIsRecorded)
{
    provisionUser();
    Database().verificar();
    errorlog::configure();
    BrantelApp app;
    app.findChild<QPushButton*>(u"copyCode"_s)->click(); // a warning over the main window
    app.config->respaldo()->click();                     // news: not an error
    testkit::prompter().answerPath(u"no-existe.db"_s);
    app.config->restaurar()->click(); // a critical box over the settings dialog
    ASSERT_EQ(testkit::prompter().messages().size(), 3);

    EXPECT_EQ(errorLog(), u"ERROR:root:["_s + app.windowTitle()
                              + u"] ¡Atención!: Elegí un producto primero\n"_s
                                u"ERROR:root:[Ajustes] Restaurar respaldo: Error al restaurar la base de datos: El "
                                u"archivo elegido no existe\n"_s);
}

TEST(ErrorLog, RecordsAreAppendedInTheLogFormat)
{
    testkit::writeFile("error_log.txt", "anterior\n");
    errorlog::configure();
    errorlog::error(u"Error crítico: uno\n\nTraceback:\n  en algo"_s);
    qCritical("falla de Qt");
    qWarning("solo un aviso");
    errorlog::configure(); // a second start appends as well
    errorlog::error(u"dos"_s);
    EXPECT_EQ(errorLog(), u"anterior\nERROR:root:Error crítico: uno\n\nTraceback:\n  en algo\nERROR:root:falla de "
                          u"Qt\nERROR:root:dos\n"_s);
}

} // namespace
