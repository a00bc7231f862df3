// Where electronic invoices are kept and configured: the migration that adds them, the store's
// guards, the tax-authority settings of the settings row and of the "Facturación" tab, and the
// certificate and key the tab copies into the user's folder.
#include "negocio.h"

#include "data/datatest.h"
#include "invoice/credenciales.h"
#include "korvent_wsaa/apoyo.h"
#include "settings/config.h"
#include "testkit/workdir.h"
#include "testkit_qt/scripted.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <utility>

using namespace Qt::StringLiterals;
using datatest::value;

namespace {

namespace fs = std::filesystem;

// An invoice not yet authorised, with amounts that agree: 200 net + 42 VAT = 242. Sale, number and
// environment are the parameters because the store's uniqueness rules are tested on them; fields
// not set here keep their defaults.
FacturaElectronica pendiente(qint64 venta, qint64 numero, const QString& entorno = u"homologacion"_s)
{
    FacturaElectronica f;
    f.venta_num = venta;
    f.entorno = entorno;
    f.tipo_cbte = 6;
    f.punto_vta = 3;
    f.cbte_nro = numero;
    f.fecha_cbte = u"20261217"_s;
    f.imp_total = 242.0;
    f.imp_neto = 200.0;
    f.imp_iva = 42.0;
    return f;
}

TEST(MigracionFacturas, AnOlderDatabaseGetsTheSettingsAndTheTableOnce)
{
    {
        // The old layout is written by hand through a plain connection. The inner scope ends that
        // connection before Database opens the same data and migrates it.
        auto raw = datatest::rawConnection();
        raw.exec("CREATE TABLE configuracion (id INTEGER PRIMARY KEY AUTOINCREMENT, nombre_negocio TEXT, "
                 "moneda TEXT DEFAULT '$', act_facturacion INTEGER DEFAULT 0, empresa TEXT, razon_social TEXT, "
                 "direccion TEXT, correo TEXT, telefono TEXT, iva TEXT, cuit TEXT, inicio_actividades TEXT, "
                 "iibb TEXT, act_mp INTEGER DEFAULT 0, access_token TEXT, idioma TEXT DEFAULT 'Español', "
                 "version_actual TEXT DEFAULT '1.1.10')");
        raw.exec("INSERT INTO configuracion (nombre_negocio, version_actual) VALUES ('Kiosco', '1.1.10')");
    }
    Database db;
    db.update();
    EXPECT_TRUE(testkit::prompter().shown().isEmpty());
    // IFNULL is needed because in SQL joining text with NULL gives NULL, which would hide the
    // environment too. The result shows the default environment filled in for the existing row and
    // the point of sale left unset.
    EXPECT_EQ(value(u"SELECT afip_entorno || '/' || IFNULL(afip_punto_venta, '-') FROM configuracion"_s),
              QVariant(u"homologacion/-"_s));
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM facturas_electronicas"_s), QVariant(0LL));
    const auto ajustes = db.get_config_afip();
    ASSERT_TRUE(ajustes);
    EXPECT_EQ(ajustes->entorno, u"homologacion"_s);
    EXPECT_FALSE(ajustes->punto_venta);

    db.update(); // a second start changes nothing and fails nothing
    EXPECT_TRUE(testkit::prompter().shown().isEmpty());
    // The old table has 17 columns and the migration adds two. Still 19 after the second run means
    // that the columns are not added again.
    EXPECT_EQ(db.search_all(u"PRAGMA table_info(configuracion)"_s).size(), 19);
}

TEST(FacturasGuardadas, OneInvoicePerSaleAndNumberInEachEnvironment)
{
    Database db = datatest::freshDatabase();
    // The returned id is how the later steps address this invoice; lookups go by environment and
    // sale number instead.
    const qint64 id = db.registrar_factura_pendiente(pendiente(1, 124));
    EXPECT_EQ(db.factura_electronica(u"homologacion"_s, 1)->estado, u"pendiente"_s);
    EXPECT_FALSE(db.factura_electronica(u"produccion"_s, 1));

    // Anything the refused statements write to standard output is captured and dropped, to keep
    // the test's own output readable.
    testing::internal::CaptureStdout();
    EXPECT_THROW(db.registrar_factura_pendiente(pendiente(1, 125)), DatabaseError) << "the same sale";
    EXPECT_THROW(db.registrar_factura_pendiente(pendiente(2, 124)), DatabaseError) << "the same number";
    // Sale 2 and number 125 are both free, so only the unknown environment can cause this refusal.
    EXPECT_THROW(db.registrar_factura_pendiente(pendiente(2, 125, u"pruebas"_s)), DatabaseError);
    testing::internal::GetCapturedStdout();
    // Sale and number both repeat the first invoice, yet it is accepted: uniqueness holds within
    // one environment, not across the two.
    EXPECT_NO_THROW(db.registrar_factura_pendiente(pendiente(1, 124, u"produccion"_s)));

    // A pending invoice may still change its number, here from 124 to 126. The confirmation then
    // carries the same number together with the authorisation code and its expiry, and from there
    // on the row is fixed.
    db.renumerar_factura_pendiente(id, 126);
    db.confirmar_factura_electronica(id, 126, u"76503461238743"_s, u"20261227"_s);
    const auto guardada = db.factura_electronica(u"homologacion"_s, 1);
    ASSERT_TRUE(guardada);
    EXPECT_TRUE(guardada->autorizada());
    EXPECT_EQ(guardada->cbte_nro, 126);
    EXPECT_EQ(guardada->cae, u"76503461238743"_s);
    EXPECT_EQ(guardada->fch_venc_cae, u"20261227"_s);
    EXPECT_EQ(guardada->imp_total, 242.0);

    // An authorised invoice is never removed, renumbered or confirmed again.
    testing::internal::CaptureStdout();
    EXPECT_THROW(db.borrar_factura_pendiente(id), DatabaseError);
    EXPECT_THROW(db.renumerar_factura_pendiente(id, 127), DatabaseError);
    EXPECT_THROW(db.confirmar_factura_electronica(id, 127, u"1"_s, u"20261227"_s), DatabaseError);
    testing::internal::GetCapturedStdout();
    // The three refused calls must also leave the row as it was, so the number is still 126 and
    // not 127.
    EXPECT_EQ(db.factura_electronica(u"homologacion"_s, 1)->cbte_nro, 126);
}

TEST(MigracionFacturas, SalesKeepTheirCustomerAndInvoicesTheReceiversCondition)
{
    {
        // A later starting point than in the first migration test: the settings row already has
        // its tax-authority columns, but the sales and invoice tables each lack one that the
        // current code reads.
        auto raw = datatest::rawConnection();
        raw.exec("CREATE TABLE configuracion (id INTEGER PRIMARY KEY AUTOINCREMENT, nombre_negocio TEXT, "
                 "moneda TEXT DEFAULT '$', act_facturacion INTEGER DEFAULT 0, empresa TEXT, razon_social TEXT, "
                 "direccion TEXT, correo TEXT, telefono TEXT, iva TEXT, cuit TEXT, inicio_actividades TEXT, "
                 "iibb TEXT, act_mp INTEGER DEFAULT 0, access_token TEXT, idioma TEXT DEFAULT 'Español', "
                 "version_actual TEXT DEFAULT '1.1.10', afip_entorno TEXT DEFAULT 'homologacion', "
                 "afip_punto_venta INTEGER DEFAULT NULL)");
        raw.exec("INSERT INTO configuracion (nombre_negocio, version_actual) VALUES ('Kiosco', '1.1.10')");
        // The layouts of the version before: a sale without its customer, an invoice without the
        // receiver's condition.
        raw.exec("CREATE TABLE ventas (id INTEGER PRIMARY KEY AUTOINCREMENT, fecha TEXT, n_venta INTEGER, tipo TEXT, "
                 "subtotal REAL, descuento REAL, recargo REAL, total REAL, met_pago TEXT)");
        // Sale 1 is the one the stored invoice below points to through venta_num, which is what
        // makes it undeletable after the upgrade.
        raw.exec("INSERT INTO ventas (n_venta, total, met_pago) VALUES (1, 242, 'Efectivo')");
        raw.exec("CREATE TABLE facturas_electronicas (id INTEGER PRIMARY KEY AUTOINCREMENT, venta_num INTEGER NOT "
                 "NULL, entorno TEXT NOT NULL, tipo_cbte INTEGER NOT NULL, punto_vta INTEGER NOT NULL, cbte_nro "
                 "INTEGER NOT NULL, fecha_cbte TEXT NOT NULL, tipo_doc INTEGER NOT NULL, nro_doc INTEGER NOT NULL, "
                 "nombre_cliente TEXT, domicilio_cliente TEXT, localidad_cliente TEXT, provincia TEXT, "
                 "id_impositivo TEXT, forma_pago TEXT, imp_total REAL NOT NULL, imp_neto REAL NOT NULL, imp_iva REAL "
                 "NOT NULL, imp_op_ex REAL NOT NULL DEFAULT 0.0, imp_tot_conc REAL NOT NULL DEFAULT 0.0, cae TEXT, "
                 "fch_venc_cae TEXT, estado TEXT NOT NULL, fecha TEXT)");
        raw.exec("INSERT INTO facturas_electronicas (venta_num, entorno, tipo_cbte, punto_vta, cbte_nro, fecha_cbte, "
                 "tipo_doc, nro_doc, imp_total, imp_neto, imp_iva, cae, fch_venc_cae, estado) VALUES (1, "
                 "'homologacion', 6, 3, 124, '20261217', 99, 0, 242, 200, 42, '76503461238743', '20261227', "
                 "'autorizada')");
    }
    Database db;
    db.update();
    db.verificar();
    EXPECT_TRUE(testkit::prompter().shown().isEmpty());
    // SQLite gives 1 for a true condition. The column now exists, and the old sale has no customer
    // in it rather than an invented one.
    EXPECT_EQ(value(u"SELECT cliente_id IS NULL FROM ventas"_s), QVariant(1LL));
    const auto vieja = db.factura_electronica(u"homologacion"_s, 1);
    ASSERT_TRUE(vieja);
    EXPECT_FALSE(vieja->condicion_iva_receptor_id) << "an invoice asked for before the service required it";

    // The sale that was invoiced before is kept from now on.
    testing::internal::CaptureStdout();
    // True means that the statement failed. The guard has to reach tables that existed before the
    // upgrade, not only those of a fresh database.
    EXPECT_TRUE(db.ejecutar_cons(u"DELETE FROM ventas WHERE n_venta = 1"_s));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM ventas"_s), QVariant(1LL));

    // A new invoice in the upgraded table stores the receiver's condition and gives it back, while
    // the old row stays without one.
    FacturaElectronica nueva = pendiente(2, 125);
    nueva.condicion_iva_receptor_id = 5;
    db.registrar_factura_pendiente(nueva);
    EXPECT_EQ(db.factura_electronica(u"homologacion"_s, 2)->condicion_iva_receptor_id, 5);
}

// Three sales cover the cases: one with an authorised invoice, one with a pending invoice, and one
// without any. The first two must survive each way of deleting; the third shows that the guard
// does not block ordinary sales.
TEST(VentasFacturadas, NoPathDeletesASaleThatHasAnElectronicInvoice)
{
    Database db = datatest::freshDatabase();
    ASSERT_FALSE(db.add_new(u"productos"_s, {{u"codigo"_s, u"A1"_s}, {u"producto"_s, u"Yerba"_s}, {u"stock"_s, 10.0}}));
    // Sells one unit of the product and returns both the sale number and the row id, because the
    // calls below differ in which they take: invoices and delete_item() use the number here,
    // delete_sale() and factura_de_la_venta() the id.
    auto vender = [&db] {
        const VentaRegistrada v = db.new_sell({{u"tipo"_s, u"Precio Minorista"_s},
                                               {u"metodo_pago"_s, u"Efectivo"_s},
                                               {u"subtotal"_s, 100.0},
                                               {u"descuento"_s, 0.0},
                                               {u"recargo"_s, 0.0},
                                               {u"total"_s, 100.0}},
                                              {{u"A1"_s, u"Yerba"_s, u"100"_s, u"1"_s}});
        EXPECT_FALSE(v.error);
        return std::pair{v.n_venta, value(u"SELECT id FROM ventas WHERE n_venta = ?"_s, {v.n_venta})};
    };
    const auto [autorizada, idAutorizada] = vender();
    const auto [pendienteDe, idPendiente] = vender();
    const auto [libre, idLibre] = vender();
    // Registering returns the id that the confirmation needs, so the invoice goes from pending to
    // authorised in one statement.
    db.confirmar_factura_electronica(db.registrar_factura_pendiente(pendiente(autorizada, 124)), 124,
                                     u"76503461238743"_s, u"20261227"_s);
    // This one is pending and in the other environment: neither its state nor its environment
    // lifts the protection.
    db.registrar_factura_pendiente(pendiente(pendienteDe, 125, u"produccion"_s));

    testing::internal::CaptureStdout();
    for (const QVariant& id : {idAutorizada, idPendiente})
        EXPECT_TRUE(db.delete_sale(id)) << "the sale's delete is refused";
    EXPECT_TRUE(db.delete_item(u"ventas"_s, autorizada, u"n_venta"_s));
    // The statement covers the sale without an invoice too, but one protected row makes the whole
    // delete fail, so all three sales remain.
    EXPECT_TRUE(db.ejecutar_cons(u"DELETE FROM ventas"_s)) << "a bulk delete as well";
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM ventas"_s), QVariant(3LL));
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM registros_ventas"_s), QVariant(3LL));
    // Ten units less one for each of the three sales. A delete that returned stock before being
    // refused would show a higher figure.
    EXPECT_EQ(value(u"SELECT stock FROM productos"_s), QVariant(7.0)) << "no stock was given back";

    const auto factura = db.factura_de_la_venta(idAutorizada);
    ASSERT_TRUE(factura);
    EXPECT_TRUE(factura->autorizada());
    EXPECT_EQ(factura->cae, u"76503461238743"_s);
    EXPECT_EQ(db.factura_de_la_venta(idPendiente)->estado, u"pendiente"_s);
    EXPECT_FALSE(db.factura_de_la_venta(idLibre));

    // A sale without one goes as before, with its stock.
    EXPECT_FALSE(db.delete_sale(idLibre));
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM ventas"_s), QVariant(2LL));
    EXPECT_EQ(value(u"SELECT stock FROM productos"_s), QVariant(8.0));
}

TEST(AjustesAfip, TheSettingsRowKeepsTheEnvironmentAndPointOfSale)
{
    Database db = datatest::freshDatabase();
    // The settings in the order update_config() expects, 17 in all. The environment and the point
    // of sale are the last two, which is what lets a shorter list leave them out.
    auto datos = [](const QVariant& entorno, const QVariant& punto) {
        return QVariantList{u"E"_s,          u"R"_s,  u"D"_s, u"c@d.e"_s, u"1"_s, u"RI"_s, negocio::kCuit,
                            u"I"_s,          1,       0,      u""_s,      u"N"_s, u"$"_s,  u"Español"_s,
                            u"2019-03-01"_s, entorno, punto};
    };
    ASSERT_FALSE(db.update_config(datos(u"produccion"_s, 12)));
    EXPECT_EQ(db.get_config_afip()->entorno, u"produccion"_s);
    EXPECT_EQ(db.get_config_afip()->punto_venta, 12);

    testing::internal::CaptureStdout();
    // One wrong value in each round: an unknown environment, a point of sale of zero, one that is
    // too large, and one that is no number. update_config() returns true when it refuses.
    for (const auto& [entorno, punto] : {std::pair<QVariant, QVariant>{u"pruebas"_s, 3},
                                         {u"produccion"_s, 0},
                                         {u"produccion"_s, 99999},
                                         {u"produccion"_s, u"tres"_s}})
        EXPECT_TRUE(db.update_config(datos(entorno, punto))) << entorno.toString().toStdString();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(db.get_config_afip()->punto_venta, 12) << "a refused save writes nothing";

    // The 15-item save of older callers leaves the tax-authority settings alone.
    QVariantList corto = datos(u"homologacion"_s, QVariant());
    // Cutting the list to 15 drops the environment and the point of sale, so the "homologacion"
    // given above never arrives and "produccion" stays stored.
    corto.resize(15);
    ASSERT_FALSE(db.update_config(corto));
    EXPECT_EQ(db.get_config_afip()->entorno, u"produccion"_s);
    // With all 17 items a null point of sale is a value like any other: it clears the stored 12,
    // whereas leaving the item out kept it.
    ASSERT_FALSE(db.update_config(datos(u"homologacion"_s, QVariant())));
    EXPECT_FALSE(db.get_config_afip()->punto_venta);
}

TEST(AjustesAfip, TheFacturacionTabSavesTheSettingsAndLoadsTheCredentials)
{
    datatest::freshDatabase();
    config dialog;
    EXPECT_EQ(dialog.afipEntorno()->currentData(), QVariant(u"homologacion"_s));
    EXPECT_EQ(dialog.afipPuntoVenta()->text(), u"Sin configurar"_s);
    EXPECT_EQ(dialog.afipCertificado()->text(), u"Sin certificado"_s);
    EXPECT_EQ(dialog.afipClave()->text(), u"Sin clave privada"_s);

    // The entry is looked up by its stored value, not by position or visible text, so the test
    // does not depend on the order or wording of the list.
    dialog.afipEntorno()->setCurrentIndex(dialog.afipEntorno()->findData(u"produccion"_s));
    dialog.afipPuntoVenta()->setValue(4);
    ASSERT_FALSE(dialog.updateData());
    EXPECT_EQ(value(u"SELECT afip_entorno || '/' || afip_punto_venta FROM configuracion"_s),
              QVariant(u"produccion/4"_s));

    const auto [crt, key] = apoyo::escribirCredenciales(testkit::workDir() / "descargas");
    // The source key is made readable by others on purpose. A copy that took over the permissions
    // of its source would then fail the owner-only check below.
    fs::permissions(key, fs::perms::others_read, fs::perm_options::add);
    // The answer must be waiting before the click, because the file chooser opens and is answered
    // while the click is handled.
    testkit::prompter().answerPath(QString::fromStdString(crt));
    QTest::mouseClick(dialog.afipCertificadoBtn(), Qt::LeftButton);
    testkit::prompter().answerPath(QString::fromStdString(key));
    QTest::mouseClick(dialog.afipClaveBtn(), Qt::LeftButton);
    // The prompter records choosers as well as message boxes, so an error box would raise the
    // count to three.
    EXPECT_TRUE(testkit::prompter().shown().size() == 2) << "two choosers, no box";
    EXPECT_EQ(dialog.afipCertificado()->text(), u"Certificado cargado"_s);
    EXPECT_EQ(dialog.afipClave()->text(), u"Clave privada cargada"_s);
    const fs::path copia = credenciales::ruta_clave().toStdString();
    EXPECT_EQ(testkit::readFile(copia), testkit::readFile(key));
    EXPECT_EQ(fs::status(copia).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(credenciales::ruta_certificado().toStdString()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    // The next opening shows what was saved.
    dialog.afipPuntoVenta()->setValue(0);
    // The 0 set just before was not saved. Reading the row again must replace it with the stored
    // 4, so unsaved edits do not survive a new opening.
    dialog.init_dialog();
    EXPECT_EQ(dialog.afipEntorno()->currentData(), QVariant(u"produccion"_s));
    EXPECT_EQ(dialog.afipPuntoVenta()->value(), 4);
}

TEST(AjustesAfip, AFileThatIsNoCertificateOrKeyIsRefusedAndTheEarlierOneStays)
{
    datatest::freshDatabase();
    const auto [crt, key] = apoyo::escribirCredenciales(testkit::workDir() / "descargas");
    // A valid pair is stored first, so that each refusal below has something it could damage.
    credenciales::guardar_certificado(QString::fromStdString(crt));
    credenciales::guardar_clave(QString::fromStdString(key));
    const fs::path cifrada = testkit::workDir() / "descargas" / "cifrada.key";
    testkit::writeFile(cifrada, apoyo::credenciales().claveCifrada);

    config dialog;
    struct Caso
    {
        QPushButton* boton;
        fs::path elegido;
        QString texto;
    };
    // Three wrong choices: the key offered as certificate, the certificate offered as key, and a
    // key protected by a password. The last is a real key, but it is refused with the same message
    // as a file that is no key.
    for (const Caso& c : {Caso{dialog.afipCertificadoBtn(), key,
                               u"No se pudo guardar el certificado: el archivo no es un certificado en formato PEM"_s},
                          Caso{dialog.afipClaveBtn(), crt,
                               u"No se pudo guardar la clave privada: el archivo no es una clave privada en formato "
                               u"PEM sin contraseña"_s},
                          Caso{dialog.afipClaveBtn(), cifrada,
                               u"No se pudo guardar la clave privada: el archivo no es una clave privada en formato "
                               u"PEM sin contraseña"_s}}) {
        // Clears what the previous round left, so that last() can only be the message caused by
        // this click.
        testkit::prompter().reset();
        testkit::prompter().answerPath(QString::fromStdString(c.elegido.string()));
        QTest::mouseClick(c.boton, Qt::LeftButton);
        EXPECT_EQ(testkit::prompter().last().title, u"¡Atención!"_s);
        EXPECT_EQ(testkit::prompter().last().text, c.texto);
    }
    // Both stored files still equal the valid originals: a refused file is turned down before it
    // replaces anything.
    EXPECT_EQ(testkit::readFile(credenciales::ruta_certificado().toStdString()), testkit::readFile(crt));
    EXPECT_EQ(testkit::readFile(credenciales::ruta_clave().toStdString()), testkit::readFile(key));
}

} // namespace
