// The settings dialog against a real database file: save and fill, the protected token, failed
// saves, the logo, backup and restore through its buttons, and the contact links.
#include "data/datatest.h"
#include "data/secure.h"
#include "settings/config.h"
#include "testkit/workdir.h"
#include "testkit_qt/scripted.h"
#include "tools/module.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <filesystem>
#include <tuple>

using namespace Qt::StringLiterals;
using datatest::value;

namespace {

/// The stored settings row, read around the dialog and the data store's token handling.
Row storedRow()
{
    // The columns come in the member order of Campos, so position 10 is the token. The tests index
    // and compare by position, and a column added here has to go into the same place there.
    const Rows rows = Database().search_all(
        u"SELECT empresa, razon_social, direccion, correo, telefono, iva, cuit, iibb, act_facturacion, act_mp, "
        u"access_token, nombre_negocio, moneda, idioma, inicio_actividades FROM configuracion"_s);
    // An empty Row stands for a table without a row; callers check the size before they index into
    // it.
    return rows.isEmpty() ? Row{} : rows.first();
}

/// The dialog's 15 settings fields, in the order of the settings update list.
struct Campos
{
    // The order of the members matters: kCampos and leer() fill them by position. Two swapped
    // strings would still compile and put, say, the telephone under the e-mail.
    QString empresa, razon, direccion, correo, telefono, iva, cuit, iibb;
    bool facturacion = false;
    bool mercadoPago = false;
    QString token, negocio, moneda, idioma;
    QDate inicio;
};

// The values differ from what a new database shows, so a field that was not saved is noticed: both
// switches are on, the currency is "R$" instead of "$", the language "English" instead of
// "Español". The accents check that text survives the way to the file and back.
const Campos kCampos{u"Almacén Ñandú"_s,
                     u"Ñandú SRL"_s,
                     u"San Martín 123"_s,
                     u"ventas@nandu.com.ar"_s,
                     u"0351-4445566"_s,
                     u"Responsable Inscripto"_s,
                     u"30-71234567-9"_s,
                     u"IIBB-280"_s,
                     true,
                     true,
                     u"APP_USR-1234567890-secreto"_s,
                     u"Kiosco Ñandú"_s,
                     u"R$"_s,
                     u"English"_s,
                     QDate(2019, 3, 1)};

// Fills the widgets without saving; the row changes when the test calls updateData().
void escribir(config& dialog, const Campos& c)
{
    dialog.nombre()->setText(c.empresa);
    dialog.razonSocial()->setText(c.razon);
    dialog.direccion()->setText(c.direccion);
    dialog.correo()->setText(c.correo);
    dialog.telefono()->setText(c.telefono);
    dialog.iva()->setText(c.iva);
    dialog.cuit()->setText(c.cuit);
    dialog.iibb()->setText(c.iibb);
    dialog.checkFact()->setChecked(c.facturacion);
    // The switch goes on before the token is in its field. That order is fine because the two are
    // compared when the dialog saves, not while it is edited.
    dialog.checkMP()->setChecked(c.mercadoPago);
    dialog.accTok()->setText(c.token);
    dialog.nombreNegocio()->setText(c.negocio);
    // On a combo box that is not editable, setCurrentText() selects a matching item and ignores a
    // text it does not find, so the currency and the language have to be in the lists.
    dialog.moneda()->setCurrentText(c.moneda);
    dialog.idioma()->setCurrentText(c.idioma);
    dialog.inicioAct()->setDate(c.inicio);
}

// Reads the widgets and not the database, so it tells what the user would see. The token comes in
// clear although the field masks it: text() returns the real content whatever the echo mode.
Campos leer(const config& dialog)
{
    return {dialog.nombre()->text(),        dialog.razonSocial()->text(),   dialog.direccion()->text(),
            dialog.correo()->text(),        dialog.telefono()->text(),      dialog.iva()->text(),
            dialog.cuit()->text(),          dialog.iibb()->text(),          dialog.checkFact()->isChecked(),
            dialog.checkMP()->isChecked(),  dialog.accTok()->text(),        dialog.nombreNegocio()->text(),
            dialog.moneda()->currentText(), dialog.idioma()->currentText(), dialog.inicioAct()->date()};
}

// Compares through tuples of references. A new member of Campos has to be added to both lists, or
// a difference in it goes unnoticed.
bool operator==(const Campos& a, const Campos& b)
{
    return std::tie(a.empresa, a.razon, a.direccion, a.correo, a.telefono, a.iva, a.cuit, a.iibb, a.facturacion,
                    a.mercadoPago, a.token, a.negocio, a.moneda, a.idioma, a.inicio)
           == std::tie(b.empresa, b.razon, b.direccion, b.correo, b.telefono, b.iva, b.cuit, b.iibb, b.facturacion,
                       b.mercadoPago, b.token, b.negocio, b.moneda, b.idioma, b.inicio);
}

// Each test gets a new fixture object, and with it a new database and a key for the token. Both
// must exist before a config is made, because its constructor already fills the fields from the
// stored row.
class ConfigTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db = datatest::freshDatabase();
        // Without the key a save that carries a token fails, as
        // AFailedSaveWritesNothingAndKeepsTheEntries shows.
        Encrypt::crear_clave_si_falta(); // what the provisioning step leaves
    }

    // Changes one column behind the dialog's back; a dialog that is already open shows it after
    // init_dialog(). There is no WHERE because the table holds one row.
    void set(const QString& columna, const QVariant& valor)
    {
        // The column name is joined into the text because SQL cannot bind identifiers, while the
        // value is bound. ejecutar_cons() returns true on an error, hence ASSERT_FALSE.
        ASSERT_FALSE(db.ejecutar_cons(u"UPDATE configuracion SET "_s + columna + u" = ?"_s, {valor}));
    }

    Database db;
};

// Follows the fields from the widgets to the row, then from the row to a second dialog and back to
// the first one.
TEST_F(ConfigTest, SavesAllFifteenFieldsAndShowsThemAgain)
{
    config dialog;
    EXPECT_EQ(dialog.windowTitle(), u"Ajustes"_s);
    EXPECT_EQ(dialog.version()->text(), u"Versión: 1.1.10"_s);
    EXPECT_EQ(dialog.accTok()->echoMode(), QLineEdit::Password);

    escribir(dialog, kCampos);
    // Leaves the first tab, so that the return to tab 0 after the save can be seen.
    dialog.configtabs()->setCurrentIndex(2);
    // updateData() returns true on failure, so false is the good result here and in the other
    // tests.
    ASSERT_FALSE(dialog.updateData());
    EXPECT_EQ(dialog.configtabs()->currentIndex(), 0);

    const Row row = storedRow();
    // Stops the test before row[10] is read from a row that is too short.
    ASSERT_EQ(row.size(), 15);
    // The protected text cannot be foretold, so the stored one is put into the expected row and
    // its content is checked on its own below.
    const QString token = row[10].toString();
    // The switches come back as the integer 1 and the date as ISO text: QDate(2019, 3, 1) is
    // stored as "2019-03-01".
    EXPECT_EQ(row, (Row{kCampos.empresa, kCampos.razon, kCampos.direccion, kCampos.correo, kCampos.telefono,
                        kCampos.iva, kCampos.cuit, kCampos.iibb, 1LL, 1LL, token, kCampos.negocio, kCampos.moneda,
                        kCampos.idioma, u"2019-03-01"_s}));
    // The token is stored only protected, and opens with the per-user key.
    EXPECT_FALSE(token.contains(kCampos.token));
    EXPECT_EQ(Encrypt().desencriptar_mensaje(token), kCampos.token);

    // A new dialog, and the same one reopened after unsaved edits, show what is stored.
    config otro;
    EXPECT_TRUE(leer(otro) == kCampos);
    dialog.nombre()->setText(u"sin guardar"_s);
    dialog.checkFact()->setChecked(false);
    dialog.configtabs()->setCurrentIndex(3);
    // The refill drops the two unsaved edits and goes from tab 3 back to the first.
    dialog.init_dialog();
    EXPECT_TRUE(leer(dialog) == kCampos);
    EXPECT_EQ(dialog.configtabs()->currentIndex(), 0);

    // Switching off writes 0.
    dialog.checkFact()->setChecked(false);
    ASSERT_FALSE(dialog.updateData());
    EXPECT_EQ(value(u"SELECT act_facturacion FROM configuracion"_s), QVariant(0LL));
}

// The switch depends on the token at the time of the save: with one it stays on, without one the
// save turns it off in the row and in the widget.
TEST_F(ConfigTest, MercadoPagoStaysOnOnlyWithAToken)
{
    config dialog;
    dialog.checkMP()->setChecked(true);
    dialog.accTok()->setText(u"   "_s); // blanks are a token: nothing is trimmed
    ASSERT_FALSE(dialog.updateData());
    EXPECT_EQ(value(u"SELECT act_mp FROM configuracion"_s), QVariant(1LL));
    EXPECT_TRUE(dialog.checkMP()->isChecked());

    // Empties the field. The switch is expected to go off after the save that follows, from the
    // stored 1 to 0.
    dialog.borrarToken()->click();
    EXPECT_TRUE(dialog.accTok()->text().isEmpty());
    ASSERT_FALSE(dialog.updateData());
    EXPECT_FALSE(dialog.checkMP()->isChecked());
    EXPECT_EQ(value(u"SELECT act_mp FROM configuracion"_s), QVariant(0LL));
    EXPECT_EQ(value(u"SELECT access_token FROM configuracion"_s), QVariant(u""_s));
}

// Covers a new row, odd values put there by hand and no row at all. The first dialog lives in its
// own block, so the second is built after the row has changed.
TEST_F(ConfigTest, FillsFromStoredValuesAsTheyCome)
{
    // A recognisable date: if the refill touched the date edit, another one would be there
    // afterwards.
    const QDate antes(2021, 6, 15);
    {
        config dialog;
        EXPECT_EQ(dialog.moneda()->count(), 11);
        QStringList simbolos;
        for (int i = 0; i < dialog.moneda()->count(); ++i)
            simbolos << dialog.moneda()->itemText(i);
        // The order is compared as well as the content, so a symbol moved in the list fails here.
        EXPECT_EQ(simbolos, (QStringList{u"$"_s, u"€"_s, u"¥"_s, u"£"_s, u"A$"_s, u"C$"_s, u"CHF"_s, u"元"_s, u"₹"_s,
                                         u"₽"_s, u"R$"_s}));
        // A new database: switches off, "$" and "Español", no start date stored.
        EXPECT_FALSE(dialog.checkFact()->isChecked());
        EXPECT_FALSE(dialog.checkMP()->isChecked());
        EXPECT_EQ(dialog.moneda()->currentText(), u"$"_s);
        EXPECT_EQ(dialog.idioma()->currentText(), u"Español"_s);
        EXPECT_TRUE(dialog.alerta()->isHidden());

        // An empty start of activities leaves the date edit as it is.
        dialog.inicioAct()->setDate(antes);
        dialog.init_dialog();
        EXPECT_EQ(dialog.inicioAct()->date(), antes);
    }
    // Only the integer 1 switches on; a legacy clear token is shown as it is.
    set(u"act_facturacion"_s, 2);
    set(u"act_mp"_s, QVariant());
    set(u"access_token"_s, u"APP_USR-viejo"_s);
    set(u"moneda"_s, u"€"_s);
    // Built after the four changes above, since the constructor reads the row. The 2 and the NULL
    // must both leave their switch off.
    config dialog;
    EXPECT_FALSE(dialog.checkFact()->isChecked());
    EXPECT_FALSE(dialog.checkMP()->isChecked());
    EXPECT_EQ(dialog.accTok()->text(), u"APP_USR-viejo"_s);
    EXPECT_EQ(dialog.moneda()->currentText(), u"€"_s);

    // The next save protects the legacy token.
    ASSERT_FALSE(dialog.updateData());
    // Two checks are needed: the stored text is no longer the clear one, and it still opens to the
    // same token.
    const QString stored = value(u"SELECT access_token FROM configuracion"_s).toString();
    EXPECT_NE(stored, u"APP_USR-viejo"_s);
    EXPECT_EQ(Encrypt().desencriptar_mensaje(stored), u"APP_USR-viejo"_s);

    // Without a settings row the fields keep what they show.
    ASSERT_FALSE(db.ejecutar_cons(u"DELETE FROM configuracion"_s));
    // Text typed after the row is gone; init_dialog() finds nothing to load and must not blank it.
    dialog.nombre()->setText(u"escrito"_s);
    dialog.init_dialog();
    EXPECT_EQ(dialog.nombre()->text(), u"escrito"_s);
}

// Makes the save fail in two ways, first in the database and then at the key, and compares the row
// with the same copy after each.
TEST_F(ConfigTest, AFailedSaveWritesNothingAndKeepsTheEntries)
{
    set(u"empresa"_s, u"Antes"_s);
    config dialog;
    escribir(dialog, kCampos);
    dialog.accTok()->clear(); // MercadoPago goes off for want of a token, also on a failed save
    // Taken before either failure. The row holds "Antes" while the dialog holds "Almacén Ñandú",
    // so even a partial write would show.
    const Row before = storedRow();

    // A database that refuses the write.
    ASSERT_FALSE(db.ejecutar_cons(u"CREATE TRIGGER solo_lectura BEFORE UPDATE ON configuracion "
                                  u"BEGIN SELECT RAISE(ABORT, 'solo lectura'); END"_s));
    // The trigger aborts the UPDATE before it changes the row. The output is captured to check the
    // message that the failed query prints.
    const QString salida = datatest::stdoutOf([&] { EXPECT_TRUE(dialog.updateData()); });
    EXPECT_TRUE(salida.contains(u"Error al ejecutar la consulta: "_s)) << salida.toStdString();
    EXPECT_EQ(storedRow(), before);
    // What was typed, apart from the token cleared above and the switch that went off with it.
    Campos esperado = kCampos;
    esperado.token.clear();
    esperado.mercadoPago = false;
    EXPECT_TRUE(leer(dialog) == esperado);
    EXPECT_EQ(dialog.configtabs()->currentIndex(), 0);
    // With the trigger gone, the next failure can come from the key alone.
    ASSERT_FALSE(db.ejecutar_cons(u"DROP TRIGGER solo_lectura"_s));

    // No usable key for the token: the per-user folder cannot be made. Nothing is written, and
    // above all not the token in clear.
    const auto carpeta = testkit::dataHome() / "Brantel";
    // A plain file takes the folder's place. No folder can be made under a name that a file holds,
    // and unlike missing permissions this also stops a privileged user.
    std::filesystem::remove_all(carpeta);
    testkit::writeFile(carpeta, "un archivo donde va la carpeta");
    // The token has to be back in its field: a save with an empty one needs no key and would
    // succeed.
    dialog.accTok()->setText(kCampos.token);
    datatest::stdoutOf([&] { EXPECT_TRUE(dialog.updateData()); });
    EXPECT_EQ(storedRow(), before);
    EXPECT_EQ(dialog.accTok()->text(), kCampos.token);
    EXPECT_EQ(dialog.nombre()->text(), kCampos.empresa);
}

// ---- logo ----------------------------------------------------------------------------------------

QString imagen(const QString& nombre, const char* formato, Qt::GlobalColor color)
{
    // Twice as wide as high, so a wrong aspect ratio shows when the dialog scales it.
    QImage img(40, 20, QImage::Format_RGB32);
    // A new QImage has undefined pixels until it is filled.
    img.fill(color);
    const QString ruta = QDir::current().filePath(nombre);
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(img.save(ruta, formato));
    return ruta;
}

// Returns the bytes of the file, and an empty array when it cannot be opened. Two unreadable files
// would therefore compare equal, so one side of a comparison should be an image known to exist.
QByteArray contenido(const QString& ruta)
{
    QFile file(ruta);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Goes through cancel, first upload, replacement, the logo chosen as its own source, and removal.
// Each step starts from the file the one before left.
TEST_F(ConfigTest, LogoUploadReplaceAndRemove)
{
    config dialog;
    dialog.show();
    EXPECT_EQ(dialog.subirlogoBtn()->text(), u"Subir logo"_s);
    // isHidden() tells whether the button itself was hidden, apart from whether its window is on
    // screen.
    EXPECT_TRUE(dialog.eliminarlogoBtn()->isHidden());

    // Cancelled choice: nothing changes.
    dialog.subirlogoBtn()->click();
    // No answer was queued, which the scripted prompter takes as a cancelled chooser. For an
    // "open" request its record holds the start folder in text and the file filter in buttons.
    EXPECT_EQ(testkit::prompter().last().op, u"open"_s);
    EXPECT_EQ(testkit::prompter().last().title, u"Seleccionar logo"_s);
    EXPECT_EQ(testkit::prompter().last().text, ruta_predeterminada());
    EXPECT_EQ(testkit::prompter().last().buttons, QStringList{u"Archivos de imagen (*.png *.jpg *.jpeg)"_s});
    EXPECT_FALSE(QFileInfo::exists(config::ruta_logo()));
    EXPECT_EQ(dialog.subirlogoBtn()->text(), u"Subir logo"_s);

    const QString png = imagen(u"logo.png"_s, "PNG", Qt::red);
    // Queued before the click, because the chooser asks for its answer while click() is still
    // running.
    testkit::prompter().answerPath(png);
    dialog.subirlogoBtn()->click();
    // Equal bytes show that the file is copied as it is and not saved again as an image.
    EXPECT_EQ(contenido(config::ruta_logo()), contenido(png));
    EXPECT_EQ(dialog.subirlogoBtn()->text(), u"Elegir otro"_s);
    EXPECT_FALSE(dialog.eliminarlogoBtn()->isHidden());
    // The 40x20 image is enlarged 2.5 times to 100x50, with its proportions kept.
    EXPECT_EQ(dialog.imagenlogo()->pixmap().size(), QSize(100, 50));

    // A JPEG keeps its own content under the logo's name.
    const QString jpg = imagen(u"foto.jpg"_s, "JPG", Qt::blue);
    testkit::prompter().answerPath(jpg);
    dialog.subirlogoBtn()->click();
    EXPECT_EQ(contenido(config::ruta_logo()), contenido(jpg));

    // The logo itself chosen: nothing to copy, nothing lost.
    testkit::prompter().answerPath(config::ruta_logo());
    // Source and target are the same file here, so a replacement that first removed the target
    // would lose the image.
    dialog.subirlogoBtn()->click();
    EXPECT_EQ(contenido(config::ruta_logo()), contenido(jpg));

    dialog.eliminarlogoBtn()->click();
    EXPECT_FALSE(QFileInfo::exists(config::ruta_logo()));
    EXPECT_EQ(dialog.subirlogoBtn()->text(), u"Subir logo"_s);
    EXPECT_TRUE(dialog.eliminarlogoBtn()->isHidden());
    EXPECT_TRUE(dialog.imagenlogo()->pixmap().isNull());
    // Looks at the whole test: the choosers were shown, but no message box, not even for the
    // cancelled choice.
    for (const auto& shown : testkit::prompter().shown())
        EXPECT_NE(shown.op, u"message"_s) << shown.text.toStdString();
}

// Tries two links that lead out of the folder: first the image folder itself is one, then the logo
// file.
TEST_F(ConfigTest, LogoIsNeverWrittenOutsideTheProgramFolder)
{
    const auto fuera = testkit::testRoot() / "fuera";
    std::filesystem::create_directories(fuera);
    std::filesystem::create_directories(testkit::workDir() / "assets");
    // The folder must be gone first, since a link cannot be created over an existing path.
    std::filesystem::remove_all(testkit::workDir() / "assets" / "img");
    std::filesystem::create_directory_symlink(fuera, testkit::workDir() / "assets" / "img");

    config dialog;
    testkit::prompter().answerPath(imagen(u"logo.png"_s, "PNG", Qt::red));
    dialog.subirlogoBtn()->click();
    // A copy that followed the folder link would have left a file here.
    EXPECT_TRUE(std::filesystem::is_empty(fuera));
    EXPECT_EQ(testkit::prompter().last().title, u"¡Atención!"_s);
    EXPECT_TRUE(testkit::prompter().last().text.startsWith(u"No se pudo guardar el logo: "_s));
    EXPECT_EQ(dialog.subirlogoBtn()->text(), u"Subir logo"_s);

    // A link standing as the logo file is replaced, never written through.
    std::filesystem::remove(testkit::workDir() / "assets" / "img");
    std::filesystem::create_directories(testkit::workDir() / "assets" / "img");
    const auto ajeno = fuera / "ajeno.png";
    // Known content, which would be overwritten if the upload wrote through the link.
    testkit::writeFile(ajeno, "ajeno");
    std::filesystem::create_symlink(ajeno, config::ruta_logo().toStdString());
    const QString png = imagen(u"logo.png"_s, "PNG", Qt::red);
    testkit::prompter().answerPath(png);
    dialog.subirlogoBtn()->click();
    EXPECT_EQ(testkit::readFile(ajeno), "ajeno");
    // The path now holds a regular file with the chosen image, and the link's former target is as
    // it was.
    EXPECT_FALSE(QFileInfo(config::ruta_logo()).isSymLink());
    EXPECT_EQ(contenido(config::ruta_logo()), contenido(png));
}

// ---- backup and restore --------------------------------------------------------------------------

TEST_F(ConfigTest, EveryBackupIsKeptUnderItsDateAndTime)
{
    config dialog;
    dialog.respaldo()->click();
    EXPECT_EQ(testkit::prompter().last().title, u"Realizar respaldo"_s);
    EXPECT_EQ(testkit::prompter().last().text, u"Respaldo de la base de datos realizado exitosamente."_s);
    ASSERT_EQ(datatest::backups().size(), 1);

    set(u"nombre_negocio"_s, u"Después"_s);
    // Both clicks may fall within the same second, and the second backup still must not replace
    // the first.
    dialog.respaldo()->click();
    ASSERT_EQ(datatest::backups().size(), 2);
    // backups() lists the older copy first. Both are opened read-only, so looking at them cannot
    // alter them.
    SQLite::Database antes(datatest::backups().first().toStdString(), SQLite::OPEN_READONLY);
    EXPECT_NE(antes.execAndGet("SELECT nombre_negocio FROM configuracion").getString(), "Después");
    SQLite::Database copia(datatest::backups().last().toStdString(), SQLite::OPEN_READONLY);
    EXPECT_EQ(copia.execAndGet("SELECT nombre_negocio FROM configuracion").getString(), "Después");
}

TEST_F(ConfigTest, RestoreRefusesABadFileAndReloadsAfterAGoodOne)
{
    set(u"nombre_negocio"_s, u"Respaldado"_s);
    config dialog;
    dialog.respaldo()->click();
    // value(0) gives an empty string instead of a crash if no backup was made.
    const QString respaldo = datatest::backups().value(0);
    set(u"nombre_negocio"_s, u"Actual"_s);
    // Brings the dialog to "Actual", so that "Respaldado" can later come from the restore alone.
    dialog.init_dialog();
    QSignalSpy restaurada(&dialog, &config::base_restaurada);

    // Not a database: refused, nothing changes, the dialog keeps what it shows.
    testkit::writeFile(testkit::workDir() / "data" / "backup" / "falso.db", "esto no es una base de datos");
    // An unsaved edit serves as the marker: a refill after the refused file would turn it into
    // "Actual".
    dialog.nombreNegocio()->setText(u"editando"_s);
    testkit::prompter().answerPath(u"data/backup/falso.db"_s);
    dialog.restaurar()->click();
    EXPECT_EQ(testkit::prompter().last().kind, prompts::Kind::Critical);
    EXPECT_EQ(testkit::prompter().last().title, u"Restaurar respaldo"_s);
    EXPECT_TRUE(testkit::prompter().last().text.startsWith(u"Error al restaurar la base de datos: "_s));
    EXPECT_EQ(value(u"SELECT nombre_negocio FROM configuracion"_s), QVariant(u"Actual"_s));
    EXPECT_EQ(dialog.nombreNegocio()->text(), u"editando"_s);
    EXPECT_EQ(restaurada.count(), 0);

    // A good backup: the dialog shows the restored settings, so a later save cannot write the old
    // ones back, and the owner hears of it.
    testkit::prompter().answerPath(respaldo);
    testkit::prompter().answerChoice(0); // "Sí" to the question that names the backup
    dialog.restaurar()->click();
    EXPECT_EQ(testkit::prompter().last().text, u"Base de datos restaurada exitosamente."_s);
    EXPECT_EQ(value(u"SELECT nombre_negocio FROM configuracion"_s), QVariant(u"Respaldado"_s));
    EXPECT_EQ(dialog.nombreNegocio()->text(), u"Respaldado"_s);
    // The count was 0 after the refused file, so the one signal belongs to the good restore.
    EXPECT_EQ(restaurada.count(), 1);
}

TEST_F(ConfigTest, TheRestoreChooserListsTheBackupsNewestFirstAndCancellingShowsNothing)
{
    QDir().mkpath(u"data/backup"_s);
    const QList<std::pair<QString, QDateTime>> copias{
        {u"db_backup_2025-01-15_090000.db"_s, QDateTime(QDate(2025, 1, 15), QTime(9, 0))},
        {u"db_backup_2024-12-31_180000.db"_s, QDateTime(QDate(2024, 12, 31), QTime(18, 0))},
        {u"db_backup_2025-02-01_120000.db"_s, QDateTime(QDate(2025, 2, 1), QTime(12, 0))},
        // A safety copy made before a restore: its name sorts apart from its date.
        {u"db_antes_de_restaurar_2023-06-01_080000.db"_s, QDateTime(QDate(2025, 1, 20), QTime(8, 0))},
    };
    // The files are one byte each, since the chooser lists them without opening them. The order
    // comes from the modification time, which is set by hand.
    for (const auto& [nombre, cuando] : copias) {
        QFile file(u"data/backup/"_s + nombre);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        ASSERT_TRUE(file.flush()); // a write at close would make the time now
        ASSERT_TRUE(file.setFileTime(cuando, QFileDevice::FileModificationTime));
    }
    // By date the safety copy of 20 January falls between 1 February and 15 January. Sorted by
    // name it would stand at one end of the list.
    const QStringList esperado{u"db_backup_2025-02-01_120000.db"_s, u"db_antes_de_restaurar_2023-06-01_080000.db"_s,
                               u"db_backup_2025-01-15_090000.db"_s, u"db_backup_2024-12-31_180000.db"_s};
    config dialog;
    dialog.show();
    // The scripted prompter would answer in place of the dialog, and the sorting under test is in
    // the real one.
    prompts::install(nullptr); // Qt's own file dialog
    QStringList orden;
    // Registered before the click, because restaurar's chooser blocks until it is closed; the
    // function runs inside that wait.
    testkit::whenModal([&](QWidget* modal) {
        auto* elegir = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(elegir, nullptr);
        EXPECT_EQ(elegir->windowTitle(), u"Seleccionar archivo de respaldo"_s);
        // "treeView" is the name Qt gives the detail list inside its own file dialog; a native
        // dialog has no such child.
        const auto* lista = elegir->findChild<QTreeView*>(u"treeView"_s);
        ASSERT_NE(lista, nullptr);
        // Reads the name column row by row below the folder shown, in the order of the view's
        // model.
        const auto leer = [&] {
            QStringList nombres;
            for (int r = 0; r < lista->model()->rowCount(lista->rootIndex()); ++r)
                nombres << lista->model()->index(r, 0, lista->rootIndex()).data().toString();
            return nombres;
        };
        // The dialog reads the files' dates in the background and sorts as they come.
        static_cast<void>(QTest::qWaitFor([&] { return leer() == esperado; }, 5000));
        // Read once more after the wait, so that on a timeout the comparison below shows the order
        // that was really there.
        orden = leer();
        elegir->reject();
    });
    dialog.restaurar()->click();
    // Put back before the checks, which need the record of what was shown, and for the tests that
    // follow.
    prompts::install(&testkit::prompter());
    EXPECT_EQ(orden, esperado);
    EXPECT_TRUE(testkit::prompter().shown().isEmpty());
}

// ---- contacts ------------------------------------------------------------------------------------

TEST_F(ConfigTest, ContactButtonsAndTheTutorialOpenTheirAddresses)
{
    config dialog;
    dialog.WAButton()->click();
    dialog.MailButton()->click();
    QTest::mousePress(dialog.accTokLabel(), Qt::RightButton);
    // The test opener records the addresses in the order of the clicks. The size is asserted first
    // because the lines below index into the list.
    ASSERT_EQ(testkit::opener().urls.size(), 3);
    EXPECT_EQ(testkit::opener().urls[0], config::contacto_whatsapp());
    EXPECT_EQ(testkit::opener().urls[0].host(), u"wa.me"_s);
    EXPECT_EQ(testkit::opener().urls[1].scheme(), u"mailto"_s);
    EXPECT_EQ(testkit::opener().urls[2], config::video_tutorial());
    EXPECT_EQ(dialog.accTokLabel()->cursor().shape(), Qt::PointingHandCursor);

    // Set after the dialog was made, so the address has to be looked up at the click and not in
    // the constructor.
    qputenv("BRANTEL_SOPORTE_CORREO", "mailto:ayuda@example.com");
    dialog.MailButton()->click();
    // Removed at once, as the environment belongs to the whole process and later tests would
    // inherit it.
    qunsetenv("BRANTEL_SOPORTE_CORREO");
    EXPECT_EQ(testkit::opener().urls.last(), QUrl(u"mailto:ayuda@example.com"_s));
}

} // namespace
