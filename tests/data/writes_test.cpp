// Record writes and the settings row.
#include "datatest.h"

#include "data/secure.h"
#include "platform/utils.h"

#include <QFile>

using namespace Qt::StringLiterals;
using datatest::value;

namespace {

// A complete product under upper-case column names. 0 in PROVEEDOR_ID and CATEGORIA_ID means none,
// and FECHA_MODIFICACION is left out so that a new row has it null.
QVariantMap productRecord(const QString& code)
{
    return {{u"CODIGO"_s, code},         {u"PRODUCTO"_s, u"Galletitas"_s},
            {u"UNIDAD"_s, u"Unidad"_s},  {u"IVA"_s, 21.0},
            {u"PRECIO_COMPRA"_s, 100.0}, {u"PRECIO_VENTA"_s, 150.0},
            {u"PRECIO_MAY"_s, 130.0},    {u"ENTRADAS"_s, 20.0},
            {u"SALIDAS"_s, 0.0},         {u"STOCK"_s, 20.0},
            {u"PROVEEDOR_ID"_s, 0},      {u"VENCIMIENTO"_s, u"No aplica"_s},
            {u"CATEGORIA_ID"_s, 0},      {u"FECHA_CREACION"_s, u"2024-01-01 09:00:00"_s}};
}

TEST(Writes, AddNewTakesUpperCaseKeysAndRefusesUnknownNames)
{
    Database db = datatest::freshDatabase();
    // The write methods return true on failure and false on success, so ASSERT_FALSE here means
    // that the row was stored.
    ASSERT_FALSE(db.add_new(u"productos"_s, productRecord(u"A1"_s)));
    // Integers come back from SQLite as 64-bit values, hence 1LL, and the missing modification
    // date as a null QVariant.
    EXPECT_EQ(db.search_all(u"SELECT id, codigo, producto, stock, fecha_modificacion FROM productos"_s),
              (Rows{{1LL, u"A1"_s, u"Galletitas"_s, 20.0, QVariant()}}));

    // Names in statement text come only from the schema: a key or a table that is not the
    // program's own is refused before anything runs.
    QVariantMap bad = productRecord(u"B2"_s);
    bad.insert(u"codigo) VALUES ('x'); --"_s, 1);
    // The failure is printed and returned, not thrown, so the output has to be captured to see the
    // message.
    QString out = datatest::stdoutOf([&] { EXPECT_TRUE(db.add_new(u"productos"_s, bad)); });
    EXPECT_TRUE(out.startsWith(u"Error al ejecutar la consulta: "_s));
    EXPECT_TRUE(db.add_new(u"productos; DROP TABLE clientes"_s, productRecord(u"C3"_s)));
    // Still the single row A1: neither refused call left anything behind.
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM productos"_s), QVariant(1LL));

    // The apostrophe would end a quoted SQL text. It survives because values are bound and not
    // written into the statement.
    ASSERT_FALSE(db.add_new(u"clientes"_s, {{u"NOMBRE"_s, u"D'ALESSANDRO"_s}, {u"DNI"_s, u"30111222"_s}}));
    EXPECT_EQ(value(u"SELECT nombre FROM clientes WHERE dni = ?"_s, {u"30111222"_s}), QVariant(u"D'ALESSANDRO"_s));
}

TEST(Writes, StatementsArePrintedWithoutTheirValues)
{
    Database db = datatest::freshDatabase();
    ASSERT_FALSE(db.add_new(u"clientes"_s, {{u"NOMBRE"_s, u"ANA"_s}, {u"TELEFONO"_s, u"1155550000"_s}}));
    const QString out = datatest::stdoutOf([&] {
        // "nom" is the name the record has now and "client_name" the one it gets. They are equal
        // here, so the delete below still finds ANA.
        db.update_client(u"clientes"_s, {{u"nom"_s, u"ANA"_s},
                                         {u"client_name"_s, u"ANA"_s},
                                         {u"tel"_s, u"1166661111"_s},
                                         {u"mail"_s, u"ana@correo.com"_s},
                                         {u"dni"_s, u"27999888"_s}});
        db.delete_item(u"clientes"_s, u"ANA"_s, u"nombre"_s);
    });
    // Without this the loop below would also pass if nothing were printed at all.
    EXPECT_FALSE(out.isEmpty());
    for (const QString& secret : {u"1166661111"_s, u"ana@correo.com"_s, u"27999888"_s, u"ANA"_s})
        EXPECT_FALSE(out.contains(secret)) << out.toStdString();
}

TEST(Writes, CustomersAndSuppliersChangeOneRecordAtATime)
{
    Database db = datatest::freshDatabase();
    // Ids are given in order: the two PEREZ are 1 and 2, GOMEZ is 3.
    for (const QString& name : {u"PEREZ"_s, u"PEREZ"_s, u"GOMEZ"_s})
        ASSERT_FALSE(db.add_new(u"clientes"_s, {{u"NOMBRE"_s, name}}));

    // A shared name is never enough to pick a record.
    EXPECT_TRUE(db.update_client(u"clientes"_s, {{u"nom"_s, u"PEREZ"_s}, {u"client_name"_s, u"X"_s}}));
    // For customers a delete by name is refused when two rows match, instead of removing both.
    EXPECT_TRUE(db.delete_item(u"clientes"_s, u"PEREZ"_s, u"nombre"_s));
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM clientes WHERE nombre = 'PEREZ'"_s), QVariant(2LL));

    // By id: exactly that record.
    EXPECT_FALSE(db.update_client(
        u"clientes"_s,
        {{u"id"_s, 2}, {u"nom"_s, u"PEREZ"_s}, {u"client_name"_s, u"PEREZ JUAN"_s}, {u"loc"_s, u"CENTRO"_s}}));
    // "nom" was PEREZ, which two rows share, yet the call succeeds: once an id is given, the name
    // no longer picks the record. Row 1 keeps its name and its null localidad.
    EXPECT_EQ(
        db.search_all(u"SELECT id, nombre, localidad FROM clientes ORDER BY id"_s),
        (Rows{{1LL, u"PEREZ"_s, QVariant()}, {2LL, u"PEREZ JUAN"_s, u"CENTRO"_s}, {3LL, u"GOMEZ"_s, QVariant()}}));
    // A unique name (exact, case-sensitive) still works; a name nobody has, or an id no record has,
    // changes nothing and is a failure.
    EXPECT_FALSE(db.update_client(u"clientes"_s, {{u"nom"_s, u"GOMEZ"_s}, {u"client_name"_s, u"GOMEZ ANA"_s}}));
    // The stored name is now GOMEZ ANA, so the lower-case form matches no row.
    EXPECT_TRUE(db.update_client(u"clientes"_s, {{u"nom"_s, u"gomez ana"_s}, {u"client_name"_s, u"Z"_s}}));
    EXPECT_TRUE(db.update_client(u"clientes"_s, {{u"id"_s, 99}, {u"client_name"_s, u"Z"_s}}));
    EXPECT_FALSE(db.delete_item(u"clientes"_s, 1, u"id"_s));
    // Unlike the two updates above, deleting a name nobody has returns false, which is success:
    // there is nothing left to remove.
    EXPECT_FALSE(db.delete_item(u"clientes"_s, u"NADIE"_s, u"nombre"_s));
    EXPECT_EQ(db.search_all(u"SELECT nombre FROM clientes ORDER BY id"_s), (Rows{{u"PEREZ JUAN"_s}, {u"GOMEZ ANA"_s}}));

    ASSERT_FALSE(db.add_new(u"proveedores"_s, {{u"NOMBRE"_s, u"Arcor"_s}, {u"RAZON_SOCIAL"_s, u"Arcor SA"_s}}));
    ASSERT_FALSE(db.add_new(u"proveedores"_s, {{u"NOMBRE"_s, u"arcor"_s}, {u"RAZON_SOCIAL"_s, u"Otra"_s}}));
    // Two suppliers differ just in the case of their first letter. The exact comparison finds one
    // match, id 1, so the name is enough here.
    EXPECT_FALSE(db.update_supplier(u"proveedores"_s, {{u"supplier_name"_s, u"Arcor"_s},
                                                       {u"name"_s, u"Arcor"_s},
                                                       {u"est"_s, u"inactivo"_s},
                                                       {u"razon"_s, u"Arcor SAIC"_s},
                                                       {u"cuit"_s, u"30-12345678-9"_s}}));
    // This update fails as a whole: in the query below row 2 still has a null estado, where row 1
    // took "inactivo".
    EXPECT_TRUE(db.update_supplier(
        u"proveedores"_s, {{u"id"_s, 2}, {u"name"_s, u"arcor"_s}, {u"est"_s, u"baja"_s}, {u"razon"_s, u"Otra"_s}}));
    EXPECT_EQ(db.search_all(u"SELECT id, nombre, estado, razon_social FROM proveedores ORDER BY id"_s),
              (Rows{{1LL, u"Arcor"_s, u"inactivo"_s, u"Arcor SAIC"_s}, {2LL, u"arcor"_s, QVariant(), u"Otra"_s}}));
}

TEST(Writes, ADeletedSuppliersProductsAreLeftWithoutSupplier)
{
    Database db = datatest::freshDatabase();
    ASSERT_FALSE(db.add_new(u"proveedores"_s, {{u"NOMBRE"_s, u"Viejo"_s}, {u"RAZON_SOCIAL"_s, u"Viejo SA"_s}}));
    ASSERT_FALSE(db.add_new(u"proveedores"_s, {{u"NOMBRE"_s, u"Ultimo"_s}, {u"RAZON_SOCIAL"_s, u"Ultimo SA"_s}}));
    QVariantMap product = productRecord(u"A1"_s);
    // The supplier added second, Ultimo, has id 2.
    product[u"PROVEEDOR_ID"_s] = 2;
    ASSERT_FALSE(db.add_new(u"productos"_s, product));

    ASSERT_FALSE(db.delete_item(u"proveedores"_s, u"Ultimo"_s, u"nombre"_s));
    // The next supplier takes the freed id, and inherits nothing.
    ASSERT_FALSE(db.add_new(u"proveedores"_s, {{u"NOMBRE"_s, u"Nuevo"_s}, {u"RAZON_SOCIAL"_s, u"Nuevo SA"_s}}));
    // SQLite gives a new row the highest id in use plus one. With 2 deleted the highest is 1, so
    // Nuevo gets 2 again.
    EXPECT_EQ(value(u"SELECT id FROM proveedores WHERE nombre = 'Nuevo'"_s), QVariant(2LL));
    // The delete has to set the products of that supplier to 0. If they kept the 2, they would now
    // belong to Nuevo.
    EXPECT_EQ(value(u"SELECT proveedor_id FROM productos"_s), QVariant(0LL));
}

TEST(Writes, DeleteByOtherColumnsMatchesEveryRowAndNumbersGivenAsText)
{
    Database db = datatest::freshDatabase();
    // Two rows share the number 12, as the lines of one sale do.
    for (int n : {12, 12, 13})
        ASSERT_FALSE(
            db.ejecutar_cons(u"INSERT INTO registros_ventas (venta_num, codigo_producto) VALUES (?, 'A')"_s, {n}));
    // The text "12" has to match the integer column. Both rows go, because a repeated value is no
    // obstacle here, unlike a customer's name.
    ASSERT_FALSE(db.delete_item(u"registros_ventas"_s, u"12"_s, u"venta_num"_s));
    EXPECT_EQ(db.search_all(u"SELECT venta_num FROM registros_ventas"_s), (Rows{{13LL}}));
    // The column name becomes part of the statement text, so it is checked like a table name. If
    // this one ran, the row with 13 would be gone and the count below would be 0.
    EXPECT_TRUE(db.delete_item(u"registros_ventas"_s, 13, u"1=1 OR venta_num"_s));
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM registros_ventas"_s), QVariant(1LL));
}

// The new stock is ingreso - salidas: 25 - 8 = 17, 20 - 30 = -10 and 5 - 0 = 5. The ingreso
// replaces the old entradas and is not added to it, or the first case would give 20 + 25 - 8 = 37.
// A negative stock is stored as it comes out.
TEST(Writes, EditingAProductRecomputesItsStock)
{
    struct Case
    {
        double entradas, salidas, ingreso, stock;
    };
    Database db = datatest::freshDatabase();
    for (const Case& c : {Case{20, 8, 25, 17}, Case{0, 30, 20, -10}, Case{5, 0, 5, 5}}) {
        SCOPED_TRACE(c.ingreso);
        // Each round starts from an empty table, so P1 is stored once and the query below returns
        // a single row.
        ASSERT_FALSE(db.ejecutar_cons(u"DELETE FROM productos"_s));
        QVariantMap product = productRecord(u"P1"_s);
        product[u"ENTRADAS"_s] = c.entradas;
        product[u"SALIDAS"_s] = c.salidas;
        // Differs from the 2 sent by the update, so the final check shows that the supplier was
        // really changed.
        product[u"PROVEEDOR_ID"_s] = 4;
        ASSERT_FALSE(db.add_new(u"productos"_s, product));
        // The ingreso goes in as text, 25 as "25", and is read back as a number. salidas is not
        // among the values sent and has to be kept.
        ASSERT_FALSE(db.update_product(u"productos"_s, {{u"product_name"_s, u"Galletitas Dulces"_s},
                                                        {u"code"_s, u"P1"_s},
                                                        {u"cost"_s, 110.0},
                                                        {u"price"_s, 160.0},
                                                        {u"ingreso"_s, QString::number(c.ingreso)},
                                                        {u"supplier"_s, 2},
                                                        {u"unidad"_s, u"Caja"_s},
                                                        {u"iva"_s, 10.5},
                                                        {u"mayorista"_s, 140.0},
                                                        {u"vencimiento"_s, u"2025-12-31"_s},
                                                        {u"categoria"_s, 3}}));
        const Rows rows =
            db.search_all(u"SELECT codigo, producto, unidad, iva, precio_compra, precio_venta, "
                          u"precio_may, entradas, salidas, stock, proveedor_id, vencimiento, "
                          u"categoria_id, fecha_creacion, fecha_modificacion IS NOT NULL FROM productos"_s);
        // The creation date stays as it was inserted. The modification date depends on the clock,
        // so the query just asks whether it is set, which SQLite answers with 1.
        EXPECT_EQ(rows, (Rows{{u"P1"_s, u"Galletitas Dulces"_s, u"Caja"_s, 10.5, 110.0, 160.0, 140.0, c.ingreso,
                               c.salidas, c.stock, 2LL, u"2025-12-31"_s, 3LL, u"2024-01-01 09:00:00"_s, 1LL}}));
    }
    // No such product, or entries that are no number: a failure, nothing written.
    EXPECT_TRUE(db.update_product(u"productos"_s, {{u"code"_s, u"NO"_s}, {u"ingreso"_s, 1}}));
    // The product exists this time, so the refusal comes from the text "muchos" alone.
    EXPECT_TRUE(db.update_product(u"productos"_s, {{u"code"_s, u"P1"_s}, {u"ingreso"_s, u"muchos"_s}}));
    // 5 is the ingreso of the last case in the loop.
    EXPECT_EQ(value(u"SELECT entradas FROM productos"_s), QVariant(5.0));
}

// The 15 values in the order update_config expects. They are matched by position, so an entry
// moved or left out would shift the ones after it. The token is at index 10.
QVariantList settings(const QVariant& token)
{
    return {u"Mi Empresa"_s,
            u"Mi Empresa SRL"_s,
            u"Calle 1"_s,
            u"a@b.com"_s,
            u"111"_s,
            u"Monotributo"_s,
            u"20-11111111-2"_s,
            u"IIBB-9"_s,
            1,
            1,
            token,
            u"Kiosco Ñandú"_s,
            u"US$"_s,
            u"English"_s,
            u"2020-03-01"_s};
}

TEST(Settings, GetConfigAndUpdateConfigKeepTheirOrders)
{
    Database db = datatest::freshDatabase();
    ASSERT_FALSE(db.update_config(settings(u""_s)));
    const Rows rows = db.get_config();
    ASSERT_EQ(rows.size(), 1);
    // get_config returns 16 columns in another order than update_config takes them. The token is
    // at index 11 here and at 10 there, and the date that was last in the list comes back at index
    // 8.
    EXPECT_EQ(rows[0], (Row{1LL, u"Mi Empresa"_s, u"Mi Empresa SRL"_s, u"Calle 1"_s, u"a@b.com"_s, u"111"_s,
                            u"Monotributo"_s, u"20-11111111-2"_s, u"2020-03-01"_s, u"IIBB-9"_s, 1LL, u""_s,
                            u"Kiosco Ñandú"_s, u"US$"_s, u"English"_s, u"1.1.10"_s}));
    // One value where 15 are expected is refused.
    EXPECT_TRUE(db.update_config(QVariantList{u"solo uno"_s}));
}

TEST(Settings, TheAccessTokenIsStoredOnlyProtected)
{
    Database db = datatest::freshDatabase();
    const QString clear = u"APP_USR-1234567890-abcdef"_s;
    // No key yet: the program only reads it, so nothing is stored and no key is made.
    const QString keyPath = resource_path(u"clave.key"_s);
    const QString out = datatest::stdoutOf([&] { EXPECT_TRUE(db.update_config(settings(clear))); });
    EXPECT_TRUE(out.contains(u"Falta la clave de cifrado: ejecutá brantel-provision"_s)) << out.toStdString();
    EXPECT_FALSE(QFile::exists(keyPath));
    // The save is refused as a whole: the business name, which needs no key, is not stored either.
    EXPECT_EQ(value(u"SELECT access_token FROM configuracion"_s), QVariant());
    EXPECT_EQ(value(u"SELECT nombre_negocio FROM configuracion"_s), QVariant());

    // The provisioning step makes it, private to the user.
    ASSERT_TRUE(Encrypt::crear_clave_si_falta());
    EXPECT_EQ(datatest::mode(keyPath), 0600);
    EXPECT_EQ(datatest::mode(QFileInfo(keyPath).absolutePath()), 0700);
    // The same Database object succeeds now, so the key is looked for at each save.
    ASSERT_FALSE(db.update_config(settings(clear)));

    const QString stored = value(u"SELECT access_token FROM configuracion"_s).toString();
    EXPECT_NE(stored, clear);
    // A Fernet token begins with the byte 0x80 and an 8-byte time whose high bytes are zero for
    // present dates. In base64 that gives "gAAAAA".
    EXPECT_TRUE(stored.startsWith(u"gAAAAA"_s));
    // Opening the stored value with the key file gives the clear token back, so nothing was lost
    // in the protection.
    EXPECT_EQ(Encrypt().desencriptar_mensaje(stored), clear);
    // get_config hands out the token already decrypted; callers do not see the stored form.
    EXPECT_EQ(db.get_config().at(0).at(11), QVariant(clear));

    // A caller that hands over the token already protected does not get it wrapped twice.
    ASSERT_FALSE(db.update_config(settings(stored)));
    // Comparing with the earlier value is enough: encrypting again would use a fresh IV and give
    // another text.
    EXPECT_EQ(value(u"SELECT access_token FROM configuracion"_s), QVariant(stored));

    // A clear token left by an older version is read as it is, and protected at the next save.
    ASSERT_FALSE(db.ejecutar_cons(u"UPDATE configuracion SET access_token = ?"_s, {clear}));
    EXPECT_EQ(db.get_config().at(0).at(11), QVariant(clear));
    ASSERT_FALSE(db.update_config(settings(clear)));
    EXPECT_TRUE(value(u"SELECT access_token FROM configuracion"_s).toString().startsWith(u"gAAAAA"_s));

    // A token the key cannot open is of no use: it reads as empty.
    QFile::remove(keyPath);
    // This makes a different key, while the row still holds a token encrypted with the removed
    // one.
    Encrypt::crear_clave_si_falta();
    EXPECT_EQ(db.get_config().at(0).at(11), QVariant(u""_s));
}

TEST(Settings, WithoutAUsableKeyTheTokenIsNotStored)
{
    Database db = datatest::freshDatabase();
    // resource_path also makes the folder, so the file can be opened for writing right away.
    const QString keyPath = resource_path(u"clave.key"_s);
    QFile key(keyPath);
    ASSERT_TRUE(key.open(QIODevice::WriteOnly));
    // Fifteen characters with blanks among them: the file exists and can be read, but holds no
    // 32-byte key.
    key.write("no es una clave");
    key.close();

    EXPECT_TRUE(db.update_config(settings(u"APP_USR-secreto"_s)));
    EXPECT_EQ(value(u"SELECT access_token FROM configuracion"_s), QVariant());
    // empresa is checked as well because a bad key has to stop the whole row, not just leave the
    // token out.
    EXPECT_EQ(value(u"SELECT empresa FROM configuracion"_s), QVariant());
    // An empty token needs no key.
    EXPECT_FALSE(db.update_config(settings(u""_s)));
}

} // namespace
