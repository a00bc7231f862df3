// The customer and supplier dialogs and their record actions, driven through the real main window
// on a real database file: the checks in their order, records by id, the lists that follow a save.
#include "mainwindow/mainwindow.h"

#include "contacts/clientes.h"
#include "contacts/proveedores.h"
#include "products/productos.h"
#include "testkit_qt/scripted.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>

using namespace Qt::StringLiterals;

namespace {

// Adds nothing to its base and only names the suite. The tests count on starting with empty
// customer and supplier tables, since they expect the first record inserted to have id 1 and
// compare whole tables.
class Contactos : public mw::ConBaseDeDatos
{};

// Reads through its own Database object instead of a dialog, so an expectation sees what was
// stored and not what a widget still shows. Cells compare as variants, which is why ids and counts
// are written as 1LL or 2LL.
Rows filas(const QString& sql)
{
    return Database().search_all(sql);
}

// Clicks the real button so the dialog's own accept path runs. The box must have a standard Ok
// button, because button() returns null without one.
void aceptar(QDialogButtonBox* box)
{
    box->button(QDialogButtonBox::Ok)->click();
}

/// One attempt: the fields typed, then the box the user sees (none when the save went through).
struct Intento
{
    // Names the row in SCOPED_TRACE, so a failure inside the loop tells which attempt it belongs
    // to.
    const char* caso;
    QString nombre, telefono, mail, otro; // otro: the supplier's CUIT, the customer's DNI / CUIT
    QString titulo;
    // Also selects the expected outcome: an empty text means the save must succeed, any other text
    // is the one refusal expected.
    QString texto;
};

// Rows with two bad fields pin the order of the checks: e-mail, then phone, then CUIT. For example
// "+54" with "ana" must complain about the e-mail, and "12" with a bad CUIT about the phone.
TEST_F(Contactos, CustomerChecksInTheirOrder)
{
    // The last digit of a CUIT is a modulo 11 check. For 20-12345678 the weights
    // 5,4,3,2,7,6,5,4,3,2 give 148, 148 mod 11 is 5, and 11 - 5 = 6, so the ending 6 is valid and
    // 5 is not. A shorter document such as 30.111.222 passes as a DNI.
    const QList<Intento> altas{
        {"teléfono con letras", u"ANA"_s, u"11 CASA 55"_s, u""_s, u""_s, u"¡Error!"_s, u"El teléfono no es válido"_s},
        {"teléfono corto", u"ANA"_s, u"4555-12"_s, u""_s, u""_s, u"¡Error!"_s, u"El teléfono no es válido"_s},
        {"mail sin punto", u"ANA"_s, u"011 4555-1234"_s, u"ana@correo"_s, u""_s, u"¡Error!"_s,
         u"El correo no es válido"_s},
        {"los dos mal: el mail primero", u"ANA"_s, u"+54"_s, u"ana"_s, u""_s, u"¡Error!"_s,
         u"El correo no es válido"_s},
        {"CUIT con dígito mal", u"ANA"_s, u""_s, u""_s, u"20-12345678-5"_s, u"¡Error!"_s, u"El CUIT no es válido"_s},
        {"teléfono y CUIT mal: el teléfono primero", u"ANA"_s, u"12"_s, u""_s, u"20123456785"_s, u"¡Error!"_s,
         u"El teléfono no es válido"_s},
        {"sin nombre", u""_s, u"0341 455-1234"_s, u"a@b.c"_s, u""_s, u"¡Atención!"_s, u"Es necesario el nombre"_s},
        {"vacíos: válidos", u"ANA"_s, u""_s, u""_s, u""_s, {}, {}},
        {"completo, con CUIT", u"ANA"_s, u"+54 9 341 555-1234"_s, u"@."_s, u"20-12345678-6"_s, {}, {}},
        {"con DNI", u"ANA"_s, u"(0341) 455-1234"_s, u""_s, u"30.111.222"_s, {}, {}},
    };
    for (const Intento& caso : altas) {
        SCOPED_TRACE(caso.caso);
        // Each row gets a new window, so fields left in a refused dialog cannot leak into the next
        // attempt. The database lives on across rows, so saved customers pile up and counts must
        // be compared with the one taken just before.
        BrantelApp app;
        app.ui.nuevoCliente->click();
        addClient& d = *app.nuevo_cliente;
        d.nom()->setText(caso.nombre);
        d.tel()->setText(caso.telefono);
        d.mail()->setText(caso.mail);
        d.dni()->setText(caso.otro);
        // The live mark of the document: red for a CUIT with a wrong check digit only.
        const bool cuitMal = caso.otro == u"20-12345678-5"_s || caso.otro == u"20123456785"_s;
        EXPECT_EQ(d.dni()->styleSheet() == u"color: red;"_s, cuitMal);
        // Forgets earlier boxes after the typing and before the save, so shown() holds just what
        // this click brings up.
        testkit::prompter().reset();
        const qint64 antes = filas(u"SELECT COUNT(*) FROM clientes"_s).value(0).value(0).toLongLong();
        d.boton_guardar()->click();
        const qint64 despues = filas(u"SELECT COUNT(*) FROM clientes"_s).value(0).value(0).toLongLong();
        if (caso.texto.isEmpty()) {
            EXPECT_TRUE(testkit::prompter().shown().isEmpty());
            EXPECT_EQ(despues, antes + 1);
            EXPECT_FALSE(d.isVisible());
        } else {
            // Exactly one box also proves that the first failed check stops the others. It is an
            // ASSERT because last() is read next, and it ends the whole test, not just this row.
            ASSERT_EQ(testkit::prompter().shown().size(), 1);
            EXPECT_EQ(testkit::prompter().last().title, caso.titulo);
            EXPECT_EQ(testkit::prompter().last().text, caso.texto);
            EXPECT_EQ(despues, antes);
            EXPECT_TRUE(d.isVisible());
            EXPECT_EQ(d.nom()->text(), caso.nombre);
        }
    }
    // Two of the three saved rows have a document; the one saved with empty fields is filtered
    // out. Both phone and document keep the punctuation they were typed with.
    EXPECT_EQ(filas(u"SELECT telefono, dni FROM clientes WHERE dni <> '' ORDER BY id"_s),
              (Rows{{u"+54 9 341 555-1234"_s, u"20-12345678-6"_s}, {u"(0341) 455-1234"_s, u"30.111.222"_s}}));
}

TEST_F(Contactos, TheCustomerEditChecksTheCuitAsTheAddDoes)
{
    mw::insertar(u"clientes"_s, {{u"nombre"_s, u"ANA"_s}, {u"dni"_s, u"20-12345678-6"_s}});
    BrantelApp app;
    // The customer was inserted behind the window's back, so the table must be reloaded before row
    // 0 can be chosen.
    app.refresh(u"cliente"_s);
    mw::elegir(app.ui.tableCli, 0, u"Editar"_s);
    UpdateClient& d = *app.actualizar_cliente;
    ASSERT_TRUE(d.isVisible());
    // Loading a record already marks its fields: a valid stored CUIT shows green before anything
    // is typed. Changing the final 6 to 5 then turns it red.
    EXPECT_EQ(d.dni()->styleSheet(), u"color: green;"_s);
    d.dni()->setText(u"20-12345678-5"_s);
    EXPECT_EQ(d.dni()->styleSheet(), u"color: red;"_s);
    aceptar(d.client_update_button());
    EXPECT_EQ(testkit::prompter().last().text, u"El CUIT no es válido"_s);
    // The refused edit must leave the stored document as it was.
    EXPECT_EQ(filas(u"SELECT dni FROM clientes"_s), (Rows{{u"20-12345678-6"_s}}));
}

// The order here differs from the customer dialog: phone, then CUIT, then e-mail. The phone is
// also required, so an empty one is refused with the missing-data text instead of the
// invalid-phone one.
TEST_F(Contactos, SupplierChecksInTheirOrder)
{
    const QString cuitMal = u"20-12345678-5"_s;
    const QString tel = u"0341 455-1234"_s;
    // The ten digits of "2012345678" are refused, because this field takes a CUIT only and has no
    // DNI alternative. With or without hyphens, eleven digits with the right check digit pass.
    const QList<Intento> altas{
        {"teléfono con letras", u"X"_s, u"0341 CASA"_s, u""_s, u""_s, u"¡Error!"_s, u"El teléfono no es válido"_s},
        {"teléfono y CUIT mal", u"X"_s, u"11 22"_s, u""_s, cuitMal, u"¡Error!"_s, u"El teléfono no es válido"_s},
        {"CUIT con dígito mal", u"X"_s, tel, u""_s, cuitMal, u"¡Error!"_s, u"El CUIT no es válido"_s},
        {"CUIT corto", u"X"_s, tel, u""_s, u"2012345678"_s, u"¡Error!"_s, u"El CUIT no es válido"_s},
        {"CUIT y mail mal: el CUIT primero", u"X"_s, tel, u"x"_s, cuitMal, u"¡Error!"_s, u"El CUIT no es válido"_s},
        {"mail sin arroba", u"X"_s, tel, u"x.com"_s, u""_s, u"¡Error!"_s, u"El correo no es válido"_s},
        {"sin teléfono", u"X"_s, u""_s, u""_s, u""_s, u"¡Atención!"_s,
         u"Son necesarios la razón social y el teléfono"_s},
        {"sin razón social", u""_s, tel, u""_s, u""_s, u"¡Atención!"_s,
         u"Son necesarios la razón social y el teléfono"_s},
        {"CUIT con guiones", u"X"_s, u"+54 9 341 555-1234"_s, u"a@b.c"_s, u"20-12345678-6"_s, {}, {}},
        {"CUIT junto", u"X"_s, u"(0341) 455-1234"_s, u""_s, u"30712345671"_s, {}, {}},
    };
    for (const Intento& caso : altas) {
        SCOPED_TRACE(caso.caso);
        BrantelApp app;
        app.ui.nuevoProveedor->click();
        Proveedores& d = *app.nuevo_proveedor;
        d.razon()->setText(caso.nombre);
        d.tel()->setText(caso.telefono);
        d.mail()->setText(caso.mail);
        d.cuit()->setText(caso.otro);
        testkit::prompter().reset();
        d.boton_guardar()->click();
        if (caso.texto.isEmpty()) {
            EXPECT_TRUE(testkit::prompter().shown().isEmpty());
            EXPECT_FALSE(d.isVisible());
        } else {
            ASSERT_EQ(testkit::prompter().shown().size(), 1);
            EXPECT_EQ(testkit::prompter().last().title, caso.titulo);
            EXPECT_EQ(testkit::prompter().last().text, caso.texto);
            EXPECT_TRUE(d.isVisible());
        }
    }
    // No count is taken per row; this final query covers them all. Of ten attempts only the last
    // two may have left a record, each CUIT in the form it was typed.
    EXPECT_EQ(filas(u"SELECT cuit FROM proveedores ORDER BY id"_s), (Rows{{u"20-12345678-6"_s}, {u"30712345671"_s}}));
}

// Name, address, town and province are stored in capitals, accents included, while the tax
// condition, e-mail and document keep their exact text.
TEST_F(Contactos, ASavedCustomerIsStoredAsTypedAndListed)
{
    BrantelApp app;
    app.ventana_nuevo_cli();
    addClient& d = *app.nuevo_cliente;
    EXPECT_EQ(d.windowTitle(), u"Agregar Cliente"_s);
    EXPECT_EQ(mw::items(d.iva()).value(0), u"Consumidor Final"_s);
    EXPECT_EQ(mw::items(d.provincia()).size(), 24); // the 23 provinces and the Ciudad Autónoma
    EXPECT_TRUE(mw::items(d.provincia()).contains(u"Ciudad Autónoma de Buenos Aires"_s));
    d.nom()->setText(u"almacén la esquina"_s);
    d.dir()->setText(u"San Martín 12"_s);
    d.localidad()->setText(u"villa maría"_s);
    d.provincia()->setCurrentText(u"Córdoba"_s);
    d.iva()->setCurrentText(u"Responsable Monotributo"_s);
    d.mail()->setText(u"Ana@Correo.com"_s);
    d.dni()->setText(u"20-30111222-0"_s);
    d.boton_guardar()->click();
    // The creation moment changes with each run, so the query asks only whether it is set, which
    // yields the integer 1.
    EXPECT_EQ(filas(u"SELECT nombre, direccion, localidad, provincia, iva, email, dni, telefono, "
                    u"fecha_creacion IS NOT NULL FROM clientes"_s),
              (Rows{{u"ALMACÉN LA ESQUINA"_s, u"SAN MARTÍN 12"_s, u"VILLA MARÍA"_s, u"CÓRDOBA"_s,
                     u"Responsable Monotributo"_s, u"Ana@Correo.com"_s, u"20-30111222-0"_s, u""_s, 1LL}}));
    // No refresh is called here: the save itself must update the customer table and the town
    // filter.
    EXPECT_EQ(mw::columna(app.ui.tableCli, 1), QStringList{u"ALMACÉN LA ESQUINA"_s});
    EXPECT_TRUE(mw::items(app.ui.comboLocalidad).contains(u"VILLA MARÍA"_s));
    // The dialog reopens empty, without marks: the next customer needs no e-mail.
    app.ventana_nuevo_cli();
    // The reference d is still good because reopening reuses the same dialog object. That reuse is
    // why leftover text, marks and the Córdoba selection have to be cleared.
    EXPECT_EQ(d.mail()->text(), u""_s);
    EXPECT_EQ(d.mail()->styleSheet(), u""_s);
    EXPECT_EQ(d.provincia()->currentText(), u"Buenos Aires"_s);
    d.nom()->setText(u"otro"_s);
    d.boton_guardar()->click();
    // The prompter was not reset between the two saves, so this covers both of them.
    EXPECT_TRUE(testkit::prompter().shown().isEmpty());
    EXPECT_EQ(filas(u"SELECT COUNT(*) FROM clientes"_s).value(0).value(0), QVariant(2LL));
}

TEST_F(Contactos, ACustomerIsEditedByIdWhileAnotherSharesItsName)
{
    // Insertion order fixes the ids: UNO 1 becomes 1 and DOS 2 becomes 2. With equal names, only
    // the id can tell which one the edit must change.
    for (const QString& direccion : {u"UNO 1"_s, u"DOS 2"_s})
        mw::insertar(u"clientes"_s, {{u"nombre"_s, u"PEREZ"_s},
                                     {u"direccion"_s, direccion},
                                     {u"provincia"_s, u"CÓRDOBA"_s},
                                     {u"iva"_s, u"IVA Sujeto Exento"_s},
                                     {u"telefono"_s, u"0351 422-1100"_s},
                                     {u"fecha_creacion"_s, u"2024-01-01 10:00:00"_s}});
    BrantelApp app;
    app.refresh(u"cliente"_s);
    mw::elegir(app.ui.tableCli, 1, u"Editar"_s);
    UpdateClient& d = *app.actualizar_cliente;
    ASSERT_TRUE(d.isVisible());
    EXPECT_EQ(d.windowTitle(), u"Actualizar Cliente"_s);
    EXPECT_EQ(d.dir()->text(), u"DOS 2"_s);
    // The stored capitals are matched to the list item in its normal spelling, and the save below
    // writes them in capitals again.
    EXPECT_EQ(d.provincia()->currentText(), u"Córdoba"_s);
    EXPECT_EQ(d.iva()->currentText(), u"IVA Sujeto Exento"_s);
    EXPECT_EQ(d.tel()->styleSheet(), u"color: green;"_s);
    d.nom()->setText(u"pérez juan"_s);
    d.dir()->setText(u"dos 22"_s);
    aceptar(d.client_update_button());
    EXPECT_TRUE(testkit::prompter().shown().isEmpty());
    EXPECT_FALSE(d.isVisible());
    // Record 1 must be untouched and record 2 must keep its creation date, so the edit may write
    // only the fields the dialog owns.
    EXPECT_EQ(filas(u"SELECT id, nombre, direccion, provincia, fecha_creacion FROM clientes ORDER BY id"_s),
              (Rows{{1LL, u"PEREZ"_s, u"UNO 1"_s, u"CÓRDOBA"_s, u"2024-01-01 10:00:00"_s},
                    {2LL, u"PÉREZ JUAN"_s, u"DOS 22"_s, u"CÓRDOBA"_s, u"2024-01-01 10:00:00"_s}}));
    EXPECT_EQ(mw::columna(app.ui.tableCli, 1), (QStringList{u"PEREZ"_s, u"PÉREZ JUAN"_s}));

    // Refusals keep the dialog open; a customer deleted meanwhile is a failure, never a silent success.
    mw::elegir(app.ui.tableCli, 0, u"Editar"_s);
    d.nom()->clear();
    aceptar(d.client_update_button());
    EXPECT_EQ(testkit::prompter().last().title, u"¡Atención!"_s);
    EXPECT_EQ(testkit::prompter().last().text, u"Intentá de nuevo: Faltan datos: completá el nombre del cliente."_s);
    // The name is restored so that the e-mail is the single bad field left; below, the e-mail is
    // cleared in turn so the save gets as far as the database.
    d.nom()->setText(u"PEREZ"_s);
    d.mail()->setText(u"perez"_s);
    aceptar(d.client_update_button());
    EXPECT_EQ(testkit::prompter().last().title, u"¡Error!"_s);
    EXPECT_EQ(testkit::prompter().last().text, u"El correo no es válido"_s);
    d.mail()->clear();
    // ejecutar_cons gives a false value on success, hence ASSERT_FALSE. The row goes away while
    // the dialog still shows it, so the update finds no record to change.
    ASSERT_FALSE(Database().ejecutar_cons(u"DELETE FROM clientes WHERE id = 1"_s));
    aceptar(d.client_update_button());
    EXPECT_EQ(testkit::prompter().last().text,
              u"Intentá de nuevo: No se pudo guardar el cliente: puede que se haya eliminado, o la base de datos no "
              u"respondió."_s);
    EXPECT_TRUE(d.isVisible());
}

TEST_F(Contactos, StoredValuesSelectTheirListItems)
{
    // Pairs of stored value and item shown. Case and accents are ignored in the match, an unknown
    // province is shown as stored, and an empty one falls to Buenos Aires.
    const QList<std::pair<QString, QString>> provincias{
        {u"CÓRDOBA"_s, u"Córdoba"_s},       {u"córdoba"_s, u"Córdoba"_s},     {u"CORDOBA"_s, u"Córdoba"_s},
        {u"ENTRE RÍOS"_s, u"Entre Ríos"_s}, {u"Antártida"_s, u"Antártida"_s}, {u""_s, u"Buenos Aires"_s},
    };
    // All six share the name "C", so the loop below reaches each one by its id, i + 1. The tax
    // condition "raro" is on no list and must still be shown.
    for (const auto& [guardada, mostrada] : provincias)
        mw::insertar(u"clientes"_s, {{u"nombre"_s, u"C"_s}, {u"provincia"_s, guardada}, {u"iva"_s, u"raro"_s}});
    UpdateClient d;
    for (int i = 0; i < provincias.size(); ++i) {
        SCOPED_TRACE(provincias[i].first.toStdString());
        ASSERT_TRUE(d.init_client_list(u"C"_s, i + 1));
        EXPECT_EQ(d.provincia()->currentText(), provincias[i].second);
        EXPECT_EQ(d.iva()->currentText(), u"raro"_s);
    }
    // The 24 standard provinces plus one. Loading the other spellings of Córdoba must not add
    // items.
    EXPECT_EQ(mw::items(d.provincia()).size(), 25); // "Antártida" was added once

    // The round trip: a province saved unchanged is stored again as it was.
    ASSERT_TRUE(d.init_client_list(u"C"_s, 1));
    ASSERT_TRUE(d.update_client_info().ok());
    EXPECT_EQ(filas(u"SELECT provincia FROM clientes WHERE id = 1"_s), (Rows{{u"CÓRDOBA"_s}}));
    // The name "C" exists but id 99 does not, so a match by name alone must not be enough.
    EXPECT_FALSE(d.init_client_list(u"C"_s, 99));
    EXPECT_EQ(testkit::prompter().last().text, u"El cliente ya no existe: puede que se haya eliminado."_s);
}

TEST_F(Contactos, SuppliersAreSavedEditedAndDeletedById)
{
    BrantelApp app;
    app.ventana_nuevo_prod(); // open: its supplier list follows a new supplier
    app.ventana_nuevo_prov();
    Proveedores& nuevo = *app.nuevo_proveedor;
    EXPECT_EQ(nuevo.windowTitle(), u"Agregar Proveedor"_s);
    EXPECT_EQ(mw::items(nuevo.est()), (QStringList{u"activo"_s, u"inactivo"_s}));
    EXPECT_EQ(mw::items(nuevo.iva()).value(0), u"IVA Responsable Inscripto"_s);
    // A successful save closes the dialog, so it is opened again for each supplier.
    for (const QString& razon : {u"arcor saic"_s, u"arcor srl"_s}) {
        app.ventana_nuevo_prov();
        nuevo.razon()->setText(razon);
        nuevo.dir()->setText(u"Ruta 9"_s);
        nuevo.tel()->setText(u"0351 422-1100"_s);
        nuevo.boton_guardar()->click();
    }
    EXPECT_TRUE(testkit::prompter().shown().isEmpty());
    EXPECT_EQ(
        filas(u"SELECT razon_social, nombre, direccion, estado FROM proveedores ORDER BY id"_s),
        (Rows{{u"ARCOR SAIC"_s, u""_s, u"Ruta 9"_s, u"activo"_s}, {u"ARCOR SRL"_s, u""_s, u"Ruta 9"_s, u"activo"_s}}));
    // The list shows the supplier's name, not the razón social. Both were saved without a name,
    // which gives two blank entries after the fixed first one.
    EXPECT_EQ(mw::items(app.nuevo_producto->supplier()), (QStringList{u"Sin especificar"_s, u""_s, u""_s}));
    EXPECT_EQ(mw::columna(app.ui.tableSupp, 1), (QStringList{u"ARCOR SAIC"_s, u"ARCOR SRL"_s}));

    // Two suppliers without a name: the second is edited, by id.
    mw::elegir(app.ui.tableSupp, 1, u"Editar"_s);
    UpdateSupplier& d = *app.actualizar_proveedor;
    ASSERT_TRUE(d.isVisible());
    EXPECT_EQ(d.windowTitle(), u"Actualizar Proveedor"_s);
    EXPECT_EQ(d.razon()->text(), u"ARCOR SRL"_s);
    d.nom()->setText(u"arcor"_s);
    d.razon()->setText(u"Arcor SRL"_s);
    d.est()->setCurrentText(u"inactivo"_s);
    aceptar(d.supplier_update_button());
    EXPECT_FALSE(d.isVisible());
    // The edit puts name and address in capitals, so "Ruta 9" changes although nobody touched it,
    // and keeps the razón social as typed. Adding does the reverse.
    EXPECT_EQ(filas(u"SELECT nombre, razon_social, direccion, estado FROM proveedores ORDER BY id"_s),
              (Rows{{u""_s, u"ARCOR SAIC"_s, u"Ruta 9"_s, u"activo"_s},
                    {u"ARCOR"_s, u"Arcor SRL"_s, u"RUTA 9"_s, u"inactivo"_s}}));
    EXPECT_EQ(mw::items(app.nuevo_producto->supplier()), (QStringList{u"Sin especificar"_s, u""_s, u"ARCOR"_s}));

    // Delete: "No" keeps it, "Sí" removes the chosen one only.
    app.refresh(u"proveedor"_s);
    // The answer is the index of the button, 0 for "Sí" and 1 for "No". It must be set before the
    // action, because the question is asked while elegir is still running.
    testkit::prompter().answerChoice(1);
    mw::elegir(app.ui.tableSupp, 0, u"Eliminar"_s);
    EXPECT_EQ(filas(u"SELECT COUNT(*) FROM proveedores"_s).value(0).value(0), QVariant(2LL));
    testkit::prompter().answerChoice(0);
    mw::elegir(app.ui.tableSupp, 0, u"Eliminar"_s);
    EXPECT_EQ(filas(u"SELECT id FROM proveedores"_s), (Rows{{2LL}}));
}

TEST_F(Contactos, DeletingACustomerAsksAndRemovesTheChosenOne)
{
    // Both customers have the same name, so the question cannot tell them apart; only the id left
    // afterwards shows that row 1 removed record 2.
    for (int i = 0; i < 2; ++i)
        mw::insertar(u"clientes"_s, {{u"nombre"_s, u"PEREZ"_s}});
    BrantelApp app;
    app.refresh(u"cliente"_s);
    testkit::prompter().answerChoice(0);
    mw::elegir(app.ui.tableCli, 1, u"Eliminar"_s);
    EXPECT_EQ(testkit::prompter().last().text, u"¿Estás seguro de eliminar PEREZ?"_s);
    EXPECT_EQ(filas(u"SELECT id FROM clientes"_s), (Rows{{1LL}}));
    EXPECT_EQ(app.ui.tableCli->rowCount(), 1);
}

TEST_F(Contactos, PersonalDataIsNeverPrinted)
{
    testing::internal::CaptureStdout();
    {
        // The inner block destroys the window before the capture is read, so anything printed
        // while closing is checked as well.
        BrantelApp app;
        app.ventana_nuevo_cli();
        addClient& d = *app.nuevo_cliente;
        d.nom()->setText(u"ANA"_s);
        d.tel()->setText(u"1155554444"_s);
        d.mail()->setText(u"ana@correo.com"_s);
        d.dni()->setText(u"27999888"_s);
        d.boton_guardar()->click();
        app.refresh(u"cliente"_s);
        mw::elegir(app.ui.tableCli, 0, u"Editar"_s);
        app.actualizar_cliente->dni()->setText(u"27999889"_s);
        aceptar(app.actualizar_cliente->client_update_button());
    }
    const QString out = QString::fromStdString(testing::internal::GetCapturedStdout());
    // Proves that the save and the edit really happened; otherwise the absence of the data from
    // the output would mean nothing. Both the old and the new document are searched for.
    EXPECT_EQ(filas(u"SELECT dni FROM clientes"_s), (Rows{{u"27999889"_s}}));
    for (const QString& dato : {u"1155554444"_s, u"ana@correo.com"_s, u"27999888"_s, u"27999889"_s})
        EXPECT_FALSE(out.contains(dato)) << out.toStdString();
}

} // namespace
