// The settings dialog and the report inside the real main window: the save and what it brings in
// line, a failed save, a restored backup, the report's button.
#include "mainwindow/mainwindow.h"

#include "data/datatest.h"
#include "platform/utils.h"
#include "report/costosganancias.h"
#include "sales/sells.h"
#include "sales/ventas.h"
#include "settings/config.h"
#include "testkit_qt/scripted.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>

#include <functional>

using namespace Qt::StringLiterals;
using datatest::value;

namespace {

// The database has to be there before a BrantelApp is built, since the window reads its settings
// and lists from it at the start.
class MainWindowSettings : public ::testing::Test
{
protected:
    void SetUp() override { mw::baseDeDatos(); }
};

/// Whether the invoicing controls of the sale window and the main window are switched on. The sale
/// window's customer panel and the non-fiscal voucher's button are there whatever the switch.
void expectInvoicing(BrantelApp& app, bool on)
{
    // The sale window's box is switched by enabling, the main window's button by hiding.
    // isHidden() is used because some callers never show the window, and isVisible() would then be
    // false in both states.
    EXPECT_EQ(app.factBox->isEnabled(), on);
    EXPECT_TRUE(app.cliBox->isEnabled());
    EXPECT_FALSE(app.ui.crearFactura->isHidden());
    EXPECT_EQ(!app.ui.facturaElectronica->isHidden(), on);
}

// Changes name and currency first and the invoicing switch after, so each effect of a save can be
// told from the others.
TEST_F(MainWindowSettings, ASaveBringsTheWindowsInLine)
{
    mw::insertar(u"productos"_s, {{u"codigo"_s, u"A1"_s}, {u"producto"_s, u"YERBA"_s}, {u"precio_venta"_s, 150.0}});
    BrantelApp app;
    app.show();
    // Everything follows the stored setting (off) from the start.
    expectInvoicing(app, false);

    app.productos->click();
    app.ui.searchProd->setText(u"yer"_s);
    app.ajustes->click();
    // The click returns with the dialog open, so the test can go on filling it without a modal
    // handler.
    ASSERT_TRUE(app.config->isVisible());
    app.config->nombreNegocio()->setText(u"Kiosco Ñandú"_s);
    app.config->moneda()->setCurrentText(u"€"_s);
    app.config->updateConfigBtn()->click();

    EXPECT_FALSE(app.config->isVisible());
    // The page shown stays, with its list, in the new currency.
    EXPECT_EQ(app.viewstable->currentIndex(), 2);
    EXPECT_EQ(app.ui.searchProd->text(), u"yer"_s);
    // The stored price 150.0 has not changed; the list is written again with the new symbol and a
    // decimal comma.
    EXPECT_EQ(mw::columna(app.ui.tableProd, 7), QStringList{u"€ 150,00"_s});
    // The greeting shows the name in capitals, accented letters included: "Ñandú" becomes "ÑANDÚ".
    EXPECT_TRUE(app.ui.bienvenida->text().endsWith(u"KIOSCO ÑANDÚ"_s));
    EXPECT_TRUE(app.ui.valor1->text().startsWith(u"€"_s)) << app.ui.valor1->text().toStdString();
    expectInvoicing(app, false);

    app.ajustes->click();
    app.config->checkFact()->setChecked(true);
    app.config->updateConfigBtn()->click();
    EXPECT_EQ(value(u"SELECT act_facturacion FROM configuracion"_s), QVariant(1LL));
    expectInvoicing(app, true);
    {
        // A second window on the same database, closed at the end of the block before the first
        // one goes on.
        BrantelApp siguiente; // the next start shows what is stored
        expectInvoicing(siguiente, true);
    }

    // And back off, at once.
    app.ajustes->click();
    app.config->checkFact()->setChecked(false);
    app.config->updateConfigBtn()->click();
    expectInvoicing(app, false);
}

// Saves the settings first and then sells, so the sale window is used in the state the save left
// it in, with its customer panel still working.
TEST_F(MainWindowSettings, WithInvoicingOffASaleOnAccountIsCharged)
{
    mw::insertar(u"productos"_s,
                 {{u"codigo"_s, u"A1"_s}, {u"producto"_s, u"YERBA"_s}, {u"precio_venta"_s, 150.0}, {u"stock"_s, 5.0}});
    mw::insertar(u"clientes"_s, {{u"nombre"_s, u"ANA"_s}});
    BrantelApp app;
    app.ajustes->click();
    app.config->nombreNegocio()->setText(u"Kiosco"_s);
    app.config->updateConfigBtn()->click(); // saved with invoicing off
    app.vender();
    sells& w = *app.nueva_venta;
    w.buscar_prod(u"A1"_s);
    // The window is not on screen, so the click is played by hand: the current cell is set first,
    // because emitting cellClicked() does not move it.
    w.tableSearch()->setCurrentCell(0, 0);
    emit w.tableSearch()->cellClicked(0, 0);
    w.boton(u"botonAgregar"_s)->click();
    // The payment method comes before the customer, and the box must be enabled before a customer
    // is chosen.
    w.metodo_pago()->setCurrentText(u"Cta. Corriente"_s);
    ASSERT_TRUE(w.clienteBox()->isEnabled());
    w.clientes()->setCurrentText(u"ANA"_s);
    w.cobrar()->click();
    EXPECT_EQ(testkit::prompter().messages(), QStringList{u"¡Venta registrada!|Venta registrada correctamente"_s});
    // One unit at 150 is sold, and the same 150 appears as the sale's total and in the customer's
    // account.
    EXPECT_EQ(Database().search_all(u"SELECT met_pago, total FROM ventas"_s), (Rows{{u"Cta. Corriente"_s, 150.0}}));
    EXPECT_EQ(Database().search_all(u"SELECT haber FROM cuenta_corriente"_s), (Rows{{150.0}}));
}

TEST_F(MainWindowSettings, AFailedSaveWarnsAndKeepsTheDialogOpen)
{
    BrantelApp app;
    app.show();
    app.productos->click();
    app.ajustes->click();
    app.config->nombreNegocio()->setText(u"No se guarda"_s);
    app.config->checkFact()->setChecked(true);
    // Created after the window and the dialog have opened, so the refused write is the one of the
    // button below.
    ASSERT_FALSE(Database().ejecutar_cons(u"CREATE TRIGGER solo_lectura BEFORE UPDATE ON configuracion "
                                          u"BEGIN SELECT RAISE(ABORT, 'solo lectura'); END"_s));

    datatest::stdoutOf([&] { app.config->updateConfigBtn()->click(); });
    EXPECT_EQ(testkit::prompter().last().kind, prompts::Kind::Warning);
    EXPECT_EQ(testkit::prompter().last().title, u"¡Atención!"_s);
    EXPECT_EQ(testkit::prompter().last().text, u"Error: No se pudo actualizar la configuración"_s);
    EXPECT_TRUE(app.config->isVisible());
    EXPECT_EQ(app.config->nombreNegocio()->text(), u"No se guarda"_s);
    EXPECT_TRUE(app.config->checkFact()->isChecked());
    EXPECT_EQ(app.viewstable->currentIndex(), 2);
    // The name was NULL before and still is, so nothing of the failed save reached the row.
    EXPECT_EQ(value(u"SELECT nombre_negocio FROM configuracion"_s), QVariant());
}

TEST_F(MainWindowSettings, ARefusedFieldKeepsTheDialogOpenAndSaysWhich)
{
    // One bad entry: a label for the trace, the function that types it, and the one notice
    // expected.
    struct Caso
    {
        const char* que;
        std::function<void(config&)> escribir;
        QString aviso;
    };
    // In the second case the last digit is wrong: the weighted sum of 2012345678 is 148, which
    // leaves 5 when divided by 11, and 11 - 5 gives 6, not 5. The case without the key stays last
    // because it deletes the key file and nothing puts it back.
    const QList<Caso> casos{
        {"MercadoPago sin token", [](config& c) { c.checkMP()->setChecked(true); },
         u"Para activar Mercado Pago ingresá el token de acceso"_s},
        {"CUIT con otro dígito verificador", [](config& c) { c.cuit()->setText(u"20123456785"_s); },
         u"El CUIT no es válido"_s},
        {"CUIT corto", [](config& c) { c.cuit()->setText(u"2012345678"_s); }, u"El CUIT no es válido"_s},
        {"email sin arroba", [](config& c) { c.correo()->setText(u"ventas.nandu.com"_s); },
         u"El correo no es válido"_s},
        {"teléfono con letras", [](config& c) { c.telefono()->setText(u"351 CASA"_s); }, u"El teléfono no es válido"_s},
        // The program never makes the key of the protected values: the provisioning step does.
        {"token sin la clave de cifrado",
         [](config& c) {
             // Runs when its turn comes in the loop, so the cases before it still have the key.
             QFile::remove(resource_path(u"clave.key"_s));
             c.accTok()->setText(u"APP_USR-1234"_s);
         },
         u"Falta la clave de cifrado: ejecutá brantel-provision para crearla. El token de acceso no se guardó."_s},
    };
    BrantelApp app;
    app.show();
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.que);
        // The dialog is still open from the case before. This has to bring back the stored values,
        // or the earlier bad entry could raise its own notice instead.
        app.ajustes->click();
        app.config->nombreNegocio()->setText(u"No se guarda"_s);
        caso.escribir(*app.config);
        // Forgets the earlier boxes, so the count of one below belongs to this save.
        testkit::prompter().reset();
        app.config->updateConfigBtn()->click();
        ASSERT_EQ(testkit::prompter().shown().size(), 1);
        EXPECT_EQ(testkit::prompter().last().kind, prompts::Kind::Warning);
        EXPECT_EQ(testkit::prompter().last().text, caso.aviso);
        EXPECT_TRUE(app.config->isVisible());
        EXPECT_EQ(app.config->nombreNegocio()->text(), u"No se guarda"_s);
        EXPECT_EQ(value(u"SELECT nombre_negocio FROM configuracion"_s), QVariant());
    }
    EXPECT_FALSE(QFile::exists(resource_path(u"clave.key"_s))); // never made by the program

    // A valid CUIT, e-mail and telephone (as people write telephones), or empty ones, are saved.
    const QList<std::pair<QString, QString>> validos{{u"20123456786"_s, u"011 4555-1234"_s},
                                                     {u"20-12345678-6"_s, u"+54 9 341 555-1234"_s},
                                                     {u"30712345671"_s, u"(0341) 455-1234"_s},
                                                     {u""_s, u""_s}};
    // The key is still missing in these saves. They pass because no token is entered.
    for (const auto& [cuit, telefono] : validos) {
        SCOPED_TRACE(telefono.toStdString());
        testkit::prompter().reset();
        app.ajustes->click();
        app.config->nombreNegocio()->setText(u"Kiosco"_s);
        app.config->cuit()->setText(cuit);
        // The e-mail follows the CUIT, so the last pair saves all three fields empty.
        app.config->correo()->setText(cuit.isEmpty() ? QString() : u"ventas@nandu.com.ar"_s);
        app.config->telefono()->setText(telefono);
        app.config->updateConfigBtn()->click();
        EXPECT_TRUE(testkit::prompter().shown().isEmpty()) << testkit::prompter().messages().join(u'\n').toStdString();
        EXPECT_FALSE(app.config->isVisible());
        // Both values are stored as typed, with their dashes, blanks and brackets; the check does
        // not rewrite them.
        EXPECT_EQ(Database().search_all(u"SELECT cuit, telefono FROM configuracion"_s), (Rows{{cuit, telefono}}));
    }
}

// Takes a backup, changes a product list and the settings, then restores, and expects each window
// to drop what came after the backup.
TEST_F(MainWindowSettings, ARestoredBackupIsWhatEveryWindowShows)
{
    mw::insertar(u"productos"_s, {{u"codigo"_s, u"A1"_s}, {u"producto"_s, u"Yerba"_s}});
    ASSERT_FALSE(Database().ejecutar_cons(u"UPDATE configuracion SET act_facturacion = 1, nombre_negocio = 'Antes'"_s));
    BrantelApp app;
    app.config->respaldo()->click();
    // Made absolute so that the path holds whatever folder the chooser's answer is resolved
    // against.
    const QString respaldo = QFileInfo(datatest::backups().value(0)).absoluteFilePath();

    // Later: another product and settings saved with invoicing off.
    mw::insertar(u"productos"_s, {{u"codigo"_s, u"B2"_s}, {u"producto"_s, u"Mate"_s}});
    app.ajustes->click();
    app.config->checkFact()->setChecked(false);
    app.config->nombreNegocio()->setText(u"Después"_s);
    app.config->updateConfigBtn()->click();
    app.productos->click();
    // Two products and invoicing off: the state that the restore has to undo.
    ASSERT_EQ(app.ui.tableProd->rowCount(), 2);
    expectInvoicing(app, false);

    app.ajustes->click();
    testkit::prompter().answerPath(respaldo);
    testkit::prompter().answerChoice(0); // "Sí" to the question that names the backup
    app.config->restaurar()->click();
    EXPECT_EQ(testkit::prompter().last().text, u"Base de datos restaurada exitosamente."_s);
    EXPECT_EQ(app.config->nombreNegocio()->text(), u"Antes"_s);
    EXPECT_TRUE(app.config->checkFact()->isChecked());
    // From two rows back to one, without the page being opened again.
    EXPECT_EQ(app.ui.tableProd->rowCount(), 1);
    EXPECT_EQ(app.ui.num_productos->text(), u"1"_s);
    EXPECT_TRUE(app.ui.bienvenida->text().endsWith(u"ANTES"_s));
    expectInvoicing(app, true);

    // A save now writes the restored settings, not the replaced ones.
    app.config->updateConfigBtn()->click();
    // If the dialog had kept its old fields, this save would have written "Después" over the
    // restored name.
    EXPECT_EQ(value(u"SELECT nombre_negocio FROM configuracion"_s), QVariant(u"Antes"_s));
}

TEST_F(MainWindowSettings, TheReportButtonOpensANewReportEachTime)
{
    // Two units came in and one is left, so totals by entries and by stock differ: 2 x 1500 = 3000
    // against 1 x 1500 = 1500.
    mw::insertar(u"productos"_s, {{u"codigo"_s, u"A1"_s},
                                  {u"precio_compra"_s, 1000.0},
                                  {u"precio_venta"_s, 1500.0},
                                  {u"entradas"_s, 2.0},
                                  {u"stock"_s, 1.0}});
    BrantelApp app;
    app.ui.cost_gan_btn->click();
    // A QPointer turns null when its object is destroyed, so the test can tell whether the first
    // report outlives the second click.
    QPointer<CostosGanancias> primero = app.costos_ganancias;
    ASSERT_TRUE(primero);
    EXPECT_TRUE(primero->checkEntradas()->isChecked());
    // Counted by entries: 2 x 1000 = 2.000,00 invested, and 2 x (1500 - 1000) = 1.000,00 gained.
    EXPECT_EQ(primero->totinv()->text(), u"$ 2.000,00"_s);
    EXPECT_EQ(primero->totgan()->text(), u"$ 1.000,00"_s);
    primero->checkStock()->click();
    EXPECT_EQ(primero->totven()->text(), u"$ 1.500,00"_s);

    app.ui.cost_gan_btn->click();
    // The member now points to the new report, while the first stays open with its own choice.
    ASSERT_NE(app.costos_ganancias, primero);
    EXPECT_TRUE(primero->isVisible());
    EXPECT_TRUE(primero->checkStock()->isChecked());
    EXPECT_TRUE(app.costos_ganancias->checkEntradas()->isChecked());
    // The new report starts from entries again, 2 x 1500, and does not take over the stock choice
    // of the first.
    EXPECT_EQ(app.costos_ganancias->totven()->text(), u"$ 3.000,00"_s);
}

} // namespace
