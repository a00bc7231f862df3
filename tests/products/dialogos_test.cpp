// The add and edit product dialogs on a real database: the records they build, their refusals, the
// code check and the barcode picture.
#include "prodtest.h"

#include "products/codigobarras.h"
#include "products/productos.h"
#include "testkit_qt/scripted.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Fixture for the dialog tests. The rows it inserts get ids 1 and 2 in each table, so with the
// placeholder at index 0 a combo's index equals the id it stands for: index 2 is the second
// "Arcor", id 2.
class Dialogos : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Has to come before the inserts, which write into the database it prepares.
        mw::baseDeDatos();
        // Two suppliers and two categories of one name each: the lists must tell them apart.
        for (const QString& razon : {u"Arcor SA"_s, u"Arcor SRL"_s})
            mw::insertar(u"proveedores"_s, {{u"nombre"_s, u"Arcor"_s}, {u"razon_social"_s, razon}});
        // The two categories have no second column to tell them apart, so a lookup by name could
        // not say which one was chosen; the id can.
        for (int i = 0; i < 2; ++i)
            mw::insertar(u"categorias"_s, {{u"nombre"_s, u"Golosinas"_s}});
    }
};

// Sets the three text fields and nothing else. Prices, combos and the expiry check keep their
// earlier state, which matters where a test fills the same dialog twice.
void llenar(FormularioProducto& d, const QString& codigo, const QString& nombre, const QString& cantidad)
{
    d.code()->setText(codigo);
    d.product_name()->setText(nombre);
    d.ingreso()->setText(cantidad);
}

TEST_F(Dialogos, TheNewProductRecordCarriesTheChosenIdsAndNumbers)
{
    addProduct d;
    // The combos hold nothing to choose until this call, so it comes before any setCurrentIndex.
    d.update_combos();
    EXPECT_EQ(d.supplier()->itemText(0), u"Sin especificar"_s);
    EXPECT_EQ(d.categoria()->itemText(0), u"Sin categoría"_s);
    // Typed as a user would: lower case and a decimal comma. The record must hold "ABC-01",
    // "YERBA" and the number 2.5.
    llenar(d, u"abc-01"_s, u"yerba"_s, u"2,5"_s);
    d.cost()->setValue(100);
    d.price()->setValue(150.5);
    d.mayorista()->setValue(130);
    d.iva()->setValue(10.5);
    d.unidad()->setCurrentText(u"Kg"_s);
    d.supplier()->setCurrentIndex(2);  // the second "Arcor"
    d.categoria()->setCurrentIndex(2); // the second "Golosinas"
    d.check()->setChecked(true);
    d.vencimiento()->setDate(QDate(2031, 2, 3));

    const std::optional<QVariantMap> record = d.new_product_data();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->value(u"CODIGO"_s), u"ABC-01"_s);
    EXPECT_EQ(record->value(u"PRODUCTO"_s), u"YERBA"_s);
    EXPECT_EQ(record->value(u"ENTRADAS"_s), 2.5);
    // A new product has had nothing taken out, so its stock starts equal to its entries.
    EXPECT_EQ(record->value(u"STOCK"_s), 2.5);
    EXPECT_EQ(record->value(u"PROVEEDOR_ID"_s), 2LL);
    EXPECT_EQ(record->value(u"CATEGORIA_ID"_s), 2LL);
    EXPECT_EQ(record->value(u"VENCIMIENTO"_s), u"2031-02-03"_s);
    // The size catches a key added to or dropped from the record that the checks above do not
    // name.
    EXPECT_EQ(record->size(), 14);

    // Saving reads the same form again, so the row below must match the record just checked, with
    // salidas at 0 and no modification date yet.
    ASSERT_TRUE(d.add_new_product().ok());
    EXPECT_EQ(
        prod::filas(u"SELECT codigo, producto, unidad, iva, precio_compra, precio_venta, precio_may, entradas, "
                    u"salidas, stock, proveedor_id, vencimiento, categoria_id, fecha_modificacion FROM productos"_s),
        (Rows{{u"ABC-01"_s, u"YERBA"_s, u"Kg"_s, 10.5, 100.0, 150.5, 130.0, 2.5, 0.0, 2.5, 2LL, u"2031-02-03"_s, 2LL,
               QVariant()}}));
    // SQLite keeps a type per value, so a quantity stored as the text "2.5" could pass unnoticed.
    // The two type names joined give "realreal" when both columns hold numbers.
    EXPECT_EQ(prod::valor(u"SELECT typeof(entradas) || typeof(stock) FROM productos"_s), u"realreal"_s);

    // Unchecked, the expiry is "No aplica" whatever the date; no supplier or category gives 0; an
    // empty quantity is 0.
    d.update_combos();
    // The code is three blanks: new_product_data passes it on as typed and does not refuse it,
    // unlike the empty code in the refusals test.
    llenar(d, u"   "_s, u"Mate"_s, u""_s);
    // The date field was set to 2031-02-03 earlier in this test; the check box, not the date,
    // decides what is recorded.
    d.check()->setChecked(false);
    const std::optional<QVariantMap> otro = d.new_product_data();
    ASSERT_TRUE(otro);
    EXPECT_EQ(otro->value(u"CODIGO"_s), u"   "_s);
    EXPECT_EQ(otro->value(u"VENCIMIENTO"_s), u"No aplica"_s);
    EXPECT_EQ(otro->value(u"PROVEEDOR_ID"_s), 0LL);
    EXPECT_EQ(otro->value(u"CATEGORIA_ID"_s), 0LL);
    EXPECT_EQ(otro->value(u"ENTRADAS"_s), 0.0);
}

// One row of the refusals table: what is typed into the form and the exact message that must come
// back.
struct Rechazo
{
    // Names the case in the trace when an expectation inside the loop fails.
    const char* caso;
    QString codigo, nombre, cantidad;
    QString mensaje;
};

TEST_F(Dialogos, RefusalsSayWhyAndWriteNothing)
{
    // Holds the code that the last case collides with. It is also the one row the final count
    // expects.
    mw::insertar(u"productos"_s, {{u"codigo"_s, u"USADO"_s}, {u"producto"_s, u"X"_s}});
    // "1.234,5" is refused and not guessed at, since the dot could be a thousands or a decimal
    // mark. "usado" collides with the stored "USADO" because the code is compared in upper case.
    const QList<Rechazo> casos{
        {"sin código", u""_s, u"Yerba"_s, u"1"_s, u"Código y Producto son necesarios"_s},
        {"sin nombre", u"A1"_s, u""_s, u"1"_s, u"Código y Producto son necesarios"_s},
        {"cantidad en letras", u"A1"_s, u"Yerba"_s, u"doce"_s,
         u"La cantidad ingresada debe ser un número mayor o igual a 0 (por ejemplo 12 o 2,5): «doce»"_s},
        {"cantidad con miles", u"A1"_s, u"Yerba"_s, u"1.234,5"_s,
         u"La cantidad ingresada debe ser un número mayor o igual a 0 (por ejemplo 12 o 2,5): «1.234,5»"_s},
        {"cantidad negativa", u"A1"_s, u"Yerba"_s, u"-3"_s,
         u"La cantidad ingresada debe ser un número mayor o igual a 0 (por ejemplo 12 o 2,5): «-3»"_s},
        {"código en uso", u"usado"_s, u"Yerba"_s, u"1"_s,
         u"El código USADO ya lo tiene otro producto: elegí otro código."_s},
    };
    // One dialog serves all cases, so a refusal must also leave it fit for the next attempt.
    addProduct d;
    d.update_combos();
    for (const Rechazo& caso : casos) {
        SCOPED_TRACE(caso.caso);
        llenar(d, caso.codigo, caso.nombre, caso.cantidad);
        const Guardado r = d.add_new_product();
        EXPECT_EQ(r.estado, Guardado::Estado::Rechazado);
        EXPECT_EQ(r.mensaje, caso.mensaje);
        // A refused form keeps what was typed, so the user can correct it without starting again.
        EXPECT_EQ(d.product_name()->text(), caso.nombre);
    }
    EXPECT_EQ(prod::valor(u"SELECT COUNT(*) FROM productos"_s), 1LL);
}

TEST_F(Dialogos, TheCodeFieldShowsWhetherTheCodeIsFree)
{
    mw::insertar(u"productos"_s, {{u"codigo"_s, u"ABC"_s}, {u"producto"_s, u"X"_s}});
    addProduct d;
    // Sets the text and reads the colour straight back: the check has to run inside the text
    // change, not later on a timer or at saving.
    const auto color = [&d](const QString& texto) {
        d.code()->setText(texto);
        return d.code()->styleSheet();
    };
    // Lower case "abc" counts as the stored "ABC". The longer "ABCD" below is free, so the whole
    // code is compared and not its beginning.
    EXPECT_EQ(color(u"abc"_s), u"color: red;"_s);
    EXPECT_EQ(color(u"ABCD"_s), u"color: green;"_s);
    // An empty field shows as free because no product has that code; saving is what refuses it.
    EXPECT_EQ(color(u""_s), u"color: green;"_s);
    d.generar_codigo();
    // A generated code is 15 characters long and goes through the same check as a typed one.
    EXPECT_EQ(d.code()->text().size(), 15);
    EXPECT_EQ(d.code()->styleSheet(), u"color: green;"_s);
}

TEST_F(Dialogos, ClosingEmptiesTheFieldsAndThePicture)
{
    addProduct d;
    d.update_combos();
    llenar(d, u"ABC123"_s, u"Yerba"_s, u"5"_s);
    d.price()->setValue(10);
    d.check()->setChecked(true);
    d.codigo_barras();
    // Without a picture here, the last expectation of the test would hold even if closing cleared
    // nothing.
    ASSERT_FALSE(d.barcode()->pixmap().isNull());
    d.show();
    d.close();
    EXPECT_EQ(d.code()->text(), u""_s);
    EXPECT_EQ(d.product_name()->text(), u""_s);
    // The quantity goes back to "0", not to an empty text like the code and the name.
    EXPECT_EQ(d.ingreso()->text(), u"0"_s);
    EXPECT_EQ(d.price()->value(), 0.0);
    EXPECT_FALSE(d.check()->isChecked());
    EXPECT_FALSE(d.vencimiento()->isEnabled());
    // The lists lose even their placeholder entries, so update_combos must run again before the
    // dialog is next used.
    EXPECT_EQ(d.supplier()->count(), 0);
    EXPECT_EQ(d.categoria()->count(), 0);
    EXPECT_TRUE(d.barcode()->pixmap().isNull()) << "no picture of the previous product";
}

TEST_F(Dialogos, EscapeEmptiesTheNewProductFormAsCancelarDoes)
{
    BrantelApp app;
    app.ventana_nuevo_prod();
    // The window keeps one dialog and shows it again, so anything left in it after Escape would
    // turn up in the next product.
    addProduct& d = *app.nuevo_producto;
    QTest::keyClicks(d.code(), u"ABC123"_s);
    QTest::keyClicks(d.product_name(), u"Yerba"_s);
    d.check()->setChecked(true);
    d.vencimiento()->setDate(QDate(2031, 5, 4));
    // QDialog answers Escape with reject(), a different way out from close(), so the emptying is
    // checked here as well. The key goes to the name field and must reach the dialog from there.
    QTest::keyClick(d.product_name(), Qt::Key_Escape);
    ASSERT_FALSE(d.isVisible());

    // The next "Nuevo producto" starts empty, and a product saved from it has no expiry date.
    app.ventana_nuevo_prod();
    EXPECT_EQ(d.code()->text(), u""_s);
    EXPECT_EQ(d.product_name()->text(), u""_s);
    EXPECT_FALSE(d.check()->isChecked());
    QTest::keyClicks(d.code(), u"XYZ9"_s);
    QTest::keyClicks(d.product_name(), u"Mate"_s);
    d.boton_guardar()->click();
    ASSERT_FALSE(d.isVisible());
    // The check and the 2031 date of the abandoned product must not reach this one: with the check
    // cleared, "No aplica" is stored.
    EXPECT_EQ(prod::valor(u"SELECT vencimiento FROM productos WHERE codigo = 'XYZ9'"_s).toString(), u"No aplica"_s);
}

TEST_F(Dialogos, ThePictureFollowsTheCodeTyped)
{
    BrantelApp app;
    app.ventana_nuevo_prod();
    addProduct& d = *app.nuevo_producto;
    const auto dibujo = [&d] { return d.barcode()->pixmap().toImage(); };
    for (const QString& codigo : {u"7"_s, u"77"_s, u"779"_s}) {
        // Types the last character alone, so the field grows from "7" to "77" to "779" and the
        // picture is checked after each key.
        QTest::keyClicks(d.code(), codigo.right(1));
        // A picture there, and the code's own: compared in one fixed format (two missing pictures
        // would compare equal).
        ASSERT_FALSE(dibujo().isNull()) << codigo.toStdString();
        EXPECT_EQ(dibujo().convertToFormat(QImage::Format_ARGB32),
                  codigobarras::imagen(codigo, codigobarras::fuente()).convertToFormat(QImage::Format_ARGB32))
            << codigo.toStdString();
    }
    // A character a barcode cannot hold, and an empty field: no picture, and nothing said.
    QTest::keyClicks(d.code(), u"É"_s);
    // The field now holds "779É". The picture of "779" must go, or it would stand beside a code it
    // does not encode.
    EXPECT_TRUE(d.barcode()->pixmap().isNull());
    d.code()->clear();
    EXPECT_TRUE(d.barcode()->pixmap().isNull());
    EXPECT_TRUE(testkit::prompter().shown().isEmpty());
    // Typing writes no picture file; the button does.
    EXPECT_FALSE(QDir(u"data/barcodes"_s).exists());

    // Saved, then opened again for the next product: no picture of the first one.
    d.code()->setText(u"779"_s);
    d.product_name()->setText(u"yerba"_s);
    d.boton_guardar()->click();
    ASSERT_FALSE(d.isVisible());
    // Opening the dialog again is the point: the picture is looked for after the whole round of
    // save, close and show.
    app.ventana_nuevo_prod();
    EXPECT_TRUE(d.barcode()->pixmap().isNull());
}

TEST_F(Dialogos, ABarcodeFailureIsShownAndLogged)
{
    addProduct d;
    // An empty code is a plain warning to the user, so it leaves no log file. The failure below
    // does.
    d.codigo_barras();
    EXPECT_EQ(testkit::prompter().last().title, u"¡Atención!"_s);
    EXPECT_EQ(testkit::prompter().last().text, u"Asigná un código al producto"_s);
    EXPECT_FALSE(QFile::exists(u"error_log.txt"_s));

    // Used as a file name, this code would lead out of the folder: data/barcodes/../CAFÉ.png is
    // data/CAFÉ.png. It has to be refused before anything is written.
    d.code()->setText(u"../CAFÉ"_s);
    d.codigo_barras();
    const testkit::Shown shown = testkit::prompter().last();
    EXPECT_EQ(shown.title, u"¡Atención!"_s);
    EXPECT_TRUE(shown.text.startsWith(u"Error: el código «../CAFÉ» no puede ser el nombre de un archivo"_s))
        << shown.text.toStdString();
    EXPECT_TRUE(shown.text.contains(u"\n\nTraceback:\n"_s));
    QFile log(u"error_log.txt"_s);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The log repeats the message on its first line, with "Traceback:" on the next one; the shown
    // text puts a blank line between them.
    const QStringList lineas = QString::fromUtf8(log.readAll()).split(u'\n');
    EXPECT_TRUE(lineas.value(0).startsWith(u"Error: el código «../CAFÉ»"_s));
    EXPECT_EQ(lineas.value(1), u"Traceback:"_s);
    EXPECT_FALSE(QDir(u"data/barcodes"_s).exists(u"../CAFÉ.png"_s));
    EXPECT_TRUE(d.barcode()->pixmap().isNull());
}

TEST_F(Dialogos, TheEditDialogLoadsAndStoresOneProductById)
{
    // Two products share code and name; the edit addresses the second by its id.
    for (int i = 0; i < 2; ++i)
        mw::insertar(u"productos"_s, {{u"codigo"_s, u"DUP"_s},
                                      {u"producto"_s, u"GALLETITAS"_s},
                                      {u"unidad"_s, u"Bolsón"_s},
                                      {u"iva"_s, 21.0},
                                      {u"precio_venta"_s, 100.0},
                                      {u"entradas"_s, 12.0},
                                      {u"salidas"_s, 2.0},
                                      {u"stock"_s, 10.0},
                                      {u"proveedor_id"_s, 9},
                                      {u"categoria_id"_s, 2},
                                      {u"vencimiento"_s, u"2030-05-06"_s},
                                      {u"fecha_creacion"_s, u"2024-01-01 10:00:00"_s}});
    UpdateProduct d;
    // Both rows answer to "DUP", so the code alone would not settle which is loaded; the id does.
    ASSERT_TRUE(d.init_product_list(u"DUP"_s, 2LL));
    EXPECT_TRUE(d.code()->isReadOnly());
    EXPECT_EQ(d.code()->text(), u"DUP"_s);
    EXPECT_EQ(d.ingreso()->text(), u"12"_s);
    EXPECT_EQ(d.unidad()->currentText(), u"Bolsón"_s);
    EXPECT_EQ(d.supplier()->currentText(), u"Sin especificar"_s); // supplier 9 does not exist
    EXPECT_EQ(d.categoria()->currentIndex(), 2);                  // the second "Golosinas"
    EXPECT_TRUE(d.check()->isChecked());
    EXPECT_EQ(d.vencimiento()->date(), QDate(2030, 5, 6));
    // Loading a product also writes its barcode file, without the button being pressed.
    EXPECT_TRUE(QFile::exists(u"data/barcodes/DUP.png"_s));

    d.product_name()->setText(u"galletitas dulces"_s);
    d.ingreso()->setText(u"20,5"_s);
    d.supplier()->setCurrentIndex(2);
    d.check()->setChecked(false);
    // The stock is worked out from the new entries and the stored exits: 20.5 - 2 = 18.5. The code
    // is read-only here, so it stays "DUP".
    ASSERT_TRUE(d.update_product_info().ok());
    // Row 1 must come out untouched, down to its missing modification date (0), while row 2 gets
    // one (1) and keeps its creation date.
    EXPECT_EQ(prod::filas(u"SELECT id, codigo, producto, entradas, salidas, stock, proveedor_id, vencimiento, "
                          u"categoria_id, fecha_creacion, fecha_modificacion IS NOT NULL FROM productos ORDER BY id"_s),
              (Rows{{1LL, u"DUP"_s, u"GALLETITAS"_s, 12.0, 2.0, 10.0, 9LL, u"2030-05-06"_s, 2LL,
                     u"2024-01-01 10:00:00"_s, 0LL},
                    {2LL, u"DUP"_s, u"GALLETITAS DULCES"_s, 20.5, 2.0, 18.5, 2LL, u"No aplica"_s, 2LL,
                     u"2024-01-01 10:00:00"_s, 1LL}}));

    // A refusal stores nothing; a product deleted meanwhile cannot be loaded or stored.
    d.product_name()->clear();
    EXPECT_EQ(d.update_product_info().mensaje, u"Código y Producto son necesarios"_s);
    // ejecutar_cons gives a false value when the statement went through, hence ASSERT_FALSE.
    ASSERT_FALSE(Database().ejecutar_cons(u"DELETE FROM productos WHERE id = 2"_s));
    d.product_name()->setText(u"OTRO"_s);
    EXPECT_EQ(d.update_product_info().estado, Guardado::Estado::Rechazado);
    // Product 1 still has the code "DUP", yet it must not be loaded in place of the deleted one.
    EXPECT_FALSE(d.init_product_list(u"DUP"_s, 2LL));
    EXPECT_EQ(testkit::prompter().last().text, u"El producto ya no existe: puede que se haya eliminado."_s);
    // After a failed load the dialog points at no product, so a later save cannot hit the previous
    // one.
    EXPECT_TRUE(d.record_id().isNull());
    EXPECT_EQ(prod::valor(u"SELECT producto FROM productos WHERE id = 1"_s), u"GALLETITAS"_s);
}

// The entries show as the shopkeeper types them, and saving the form unchanged keeps them exactly.
TEST_F(Dialogos, TheEditDialogShowsEntriesInTheShopsForm)
{
    // 1500 shows without a thousands mark, which the field would refuse on saving, and 0.0001
    // without an exponent.
    const QList<std::pair<double, QString>> casos{
        {3.0, u"3"_s}, {2.5, u"2,5"_s}, {0.125, u"0,125"_s}, {1500.0, u"1500"_s}, {0.0001, u"0,0001"_s}};
    for (const auto& [entradas, texto] : casos) {
        SCOPED_TRACE(texto.toStdString());
        ASSERT_FALSE(Database().ejecutar_cons(u"DELETE FROM productos"_s));
        mw::insertar(u"productos"_s, {{u"codigo"_s, u"Q"_s}, {u"producto"_s, u"QUESO"_s}, {u"entradas"_s, entradas}});
        // Read back and not assumed, since each turn deletes the product and inserts a new one.
        const QVariant id = prod::filas(u"SELECT id FROM productos"_s).value(0).value(0);
        UpdateProduct d;
        ASSERT_TRUE(d.init_product_list(u"Q"_s, id));
        EXPECT_EQ(d.ingreso()->text(), texto);
        // Saving parses the shown text again, so a form that rounded or reformatted the number
        // would change the stored entries here.
        ASSERT_TRUE(d.update_product_info().ok());
        EXPECT_EQ(prod::filas(u"SELECT entradas FROM productos"_s), (Rows{{entradas}}));
    }
}

} // namespace
