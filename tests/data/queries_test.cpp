// Record lookups, searches, pages and the lookups of other windows: each query's row layout,
// paging and matching.
#include "datatest.h"

#include "data/plegado.h"
#include "data/schema.h"
#include "data/search.h"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

// Goes through add_new, whose true result means failure. Values in extra win over the two
// defaults, because inserting a map into a QVariantMap replaces equal keys. The ASSERT leaves just
// this helper: the test is marked as failed but its caller goes on.
void product(Database& db, const QString& code, const QString& name, const QVariantMap& extra = {})
{
    QVariantMap record{{u"CODIGO"_s, code}, {u"PRODUCTO"_s, name}};
    record.insert(extra);
    ASSERT_FALSE(db.add_new(u"productos"_s, record));
}

// The record values are kept apart from one another (prices 10, 15 and 13, movements 8 and 3), so
// two swapped columns show up as a wrong row. Adding a column or changing the order in a query
// means changing the expected row here and whoever reads that row by position.
TEST(Queries, EveryRowComesInItsColumnOrder)
{
    // The expected rows name id 1 for the first record of each table, which holds because the file
    // starts without records.
    Database db = datatest::freshDatabase();
    // Supplier 2 and category 4 do not exist in this test. The product is listed all the same with
    // both ids as stored, so these lookups must not drop a product whose supplier or category is
    // missing.
    product(db, u"A1"_s, u"Yerba"_s,
            {{u"UNIDAD"_s, u"Kg"_s},
             {u"IVA"_s, 21.0},
             {u"PRECIO_COMPRA"_s, 10.0},
             {u"PRECIO_VENTA"_s, 15.0},
             {u"PRECIO_MAY"_s, 13.0},
             {u"ENTRADAS"_s, 8.0},
             {u"SALIDAS"_s, 3.0},
             {u"STOCK"_s, 5.0},
             {u"PROVEEDOR_ID"_s, 2},
             {u"VENCIMIENTO"_s, u"2030-01-31"_s},
             {u"CATEGORIA_ID"_s, 4}});
    ASSERT_FALSE(db.add_new(u"clientes"_s, {{u"NOMBRE"_s, u"ANA"_s},
                                            {u"DIRECCION"_s, u"Calle 1"_s},
                                            {u"LOCALIDAD"_s, u"Centro"_s},
                                            {u"TELEFONO"_s, u"111"_s},
                                            {u"EMAIL"_s, u"a@b.c"_s},
                                            {u"IVA"_s, u"Consumidor Final"_s},
                                            {u"PROVINCIA"_s, u"Salta"_s},
                                            {u"DNI"_s, u"30111222"_s}}));
    ASSERT_FALSE(db.add_new(u"proveedores"_s, {{u"NOMBRE"_s, u"Arcor"_s},
                                               {u"RAZON_SOCIAL"_s, u"Arcor SAIC"_s},
                                               {u"CUIT"_s, u"30-1-9"_s},
                                               {u"DIRECCION"_s, u"Ruta 9"_s},
                                               {u"LOCALIDAD"_s, u"Arroyito"_s},
                                               {u"TELEFONO"_s, u"222"_s},
                                               {u"EMAIL"_s, u"x@y.z"_s},
                                               {u"IVA"_s, u"Responsable Inscripto"_s},
                                               {u"ESTADO"_s, u"activo"_s}}));
    ASSERT_FALSE(db.add_new(u"categorias"_s, {{u"NOMBRE"_s, u"Infusiones"_s}}));
    // Selling 2 units moves the product from stock 5 and salidas 3 to stock 3 and salidas 5, and
    // the rows below expect those later figures. Amounts arrive as text, and the line's last cell
    // even carries a currency sign.
    const VentaRegistrada sale = db.new_sell({{u"tipo"_s, u"Precio Minorista"_s},
                                              {u"metodo_pago"_s, u"Efectivo"_s},
                                              {u"subtotal"_s, u"30.0"_s},
                                              {u"descuento"_s, u"0.0"_s},
                                              {u"recargo"_s, u"0.0"_s},
                                              {u"total"_s, u"30.0"_s}},
                                             {{u"A1"_s, u"Yerba"_s, u"15.0"_s, u"2"_s, u"$30.0"_s}});
    ASSERT_FALSE(sale.error);
    // metodo_pago is left out on purpose of the column list, so the "Efectivo" expected from the
    // account lookup further down is the column's default.
    ASSERT_FALSE(
        db.ejecutar_cons(u"INSERT INTO cuenta_corriente (cliente_id, fecha, haber, pago, saldo, "
                         u"observaciones, venta_num) VALUES (1, '2024-05-01 10:00:00', 30, 10, 20, 'obs', 1)"_s));

    // After the prices come entradas 8, salidas 5 and stock 3, the last two as the sale left them.
    // The row ends with supplier, expiry date, category and the record's own id.
    const Row productRow{u"A1"_s, u"Yerba"_s, u"Kg"_s,         21.0, 10.0, 15.0, 13.0, 8.0, 5.0,
                         3.0,     2LL,        u"2030-01-31"_s, 4LL,  1LL};
    EXPECT_EQ(Search::get_all_products(db, 50, 0), Rows{productRow});
    EXPECT_EQ(db.search_data(u"productos"_s, u"yer"_s), Rows{productRow});
    const Rows sells = Search::get_all_sells(db, 50, 0);
    ASSERT_EQ(sells.size(), 1);
    // The first cell is cut off before comparing, so the test does not depend on its value; the
    // rest runs from the sale number to the id.
    EXPECT_EQ(sells[0].mid(1), (Row{1LL, u"Precio Minorista"_s, 30.0, 0.0, 0.0, 30.0, u"Efectivo"_s, 1LL}));
    const Row supplierRow{u"Arcor SAIC"_s, u"Arcor"_s, u"30-1-9"_s, u"Ruta 9"_s,
                          u"Arroyito"_s,   u"222"_s,   u"x@y.z"_s,  u"Responsable Inscripto"_s,
                          u"activo"_s,     1LL};
    EXPECT_EQ(Search::get_all_suppliers(db, 50, 0), Rows{supplierRow});
    // "SAIC" occurs in the razon social and not in the name, so this passes only if the supplier
    // search looks at both columns.
    EXPECT_EQ(db.search_data(u"proveedores"_s, u"SAIC"_s), Rows{supplierRow});
    const Row clientRow{u"ANA"_s,   u"Calle 1"_s,  u"Centro"_s, u"111"_s, u"a@b.c"_s, u"Consumidor Final"_s,
                        u"Salta"_s, u"30111222"_s, 1LL};
    EXPECT_EQ(Search::get_all_clients(db, 50, 0), Rows{clientRow});
    EXPECT_EQ(db.search_data(u"clientes"_s, u"an"_s), Rows{clientRow});
    EXPECT_EQ(Search::get_localidad_filter(db, u"Centro"_s), Rows{clientRow});

    // The record lookups leave out the key they were asked by and use an order of their own,
    // unlike the list rows above. Here the final 5.0 is salidas; the stock, 3 by now, is not part
    // of this row.
    EXPECT_EQ(db.get_data(u"productos"_s, u"A1"_s),
              (Rows{{u"Yerba"_s, u"Kg"_s, 21.0, 10.0, 15.0, 13.0, 8.0, 2LL, u"2030-01-31"_s, 4LL, 5.0}}));
    // The argument's position picks the key: a code comes second, a supplier's name third and a
    // client's name fourth, with empty values in the places not used.
    EXPECT_EQ(db.get_data(u"clientes"_s, {}, {}, u"ANA"_s), (Rows{{u"Calle 1"_s, u"Consumidor Final"_s, u"Centro"_s,
                                                                   u"111"_s, u"a@b.c"_s, u"Salta"_s, u"30111222"_s}}));
    EXPECT_EQ(db.get_data(u"proveedores"_s, {}, u"Arcor"_s),
              (Rows{{u"Ruta 9"_s, u"222"_s, u"x@y.z"_s, u"activo"_s, u"Arcor SAIC"_s, u"30-1-9"_s, u"Arroyito"_s,
                     u"Responsable Inscripto"_s}}));
    // The row's shape depends on the argument given: an exact name in third place returns code,
    // stock and both sale prices, while a search text in second place returns name, stock and id.
    EXPECT_EQ(db.get_product(u"producto"_s, {}, u"Yerba"_s), (Rows{{u"A1"_s, 3.0, 15.0, 13.0}}));
    // An empty search text matches the product, whereas the next call, with no text at all,
    // returns nothing. Null and empty must stay distinct here.
    EXPECT_EQ(db.get_product(u"producto"_s, u""_s), (Rows{{u"Yerba"_s, 3.0, 1LL}}));
    EXPECT_TRUE(db.get_product(u"producto"_s).isEmpty());
    // A column name cannot be bound as a value, so a text that is not a plain column name has to
    // end in no rows instead of reaching the statement.
    EXPECT_TRUE(db.get_product(u"producto) OR 1=1 --"_s, u""_s).isEmpty());
    EXPECT_EQ(db.get_categorias(), (Rows{{u"Infusiones"_s, 1LL}}));
    EXPECT_EQ(db.get_categorias(1), (Rows{{u"Infusiones"_s}}));
    // Id 0 means a category that does not exist, not "no filter": it must not fall back to the
    // full list that the call without an argument gives.
    EXPECT_TRUE(db.get_categorias(0).isEmpty());
    EXPECT_EQ(db.supplier_id(u"Arcor"_s), 1);
    // Unlike the searches, this lookup is exact about case. A name not found gives 0, and
    // supplier_name answers 0 with a null value, so the two agree on what "no supplier" is.
    EXPECT_EQ(db.supplier_id(u"arcor"_s), 0);
    EXPECT_EQ(db.supplier_name(1), QVariant(u"Arcor"_s));
    EXPECT_TRUE(db.supplier_name(0).isNull());

    const Rows forSale = Search::get_products_for_sell(db, u"A"_s);
    // Layout for the sale window: id, code, name, sale price, stock after the sale (3) and
    // wholesale price. The paging test below relies on the id being the first cell.
    EXPECT_EQ(forSale, (Rows{{1LL, u"A1"_s, u"Yerba"_s, 15.0, 3.0, 13.0}}));
    EXPECT_EQ(Search::get_clients(db, u"clientes"_s), (Rows{{u"ANA"_s, 1LL}}));
    // The same name gives two different rows: with the "cuentaCorriente" argument just the
    // client's id, without it the data from the DNI to the tax condition.
    EXPECT_EQ(Search::get_clients(db, u"clientes"_s, u"ANA"_s, u"cuentaCorriente"_s), (Rows{{1LL}}));
    EXPECT_EQ(Search::get_clients(db, u"clientes"_s, u"ANA"_s),
              (Rows{{u"30111222"_s, u"Calle 1"_s, u"Centro"_s, u"Salta"_s, u"Consumidor Final"_s}}));
    // An empty name is looked up as a name and finds nobody; leaving the argument out is what
    // lists all the clients.
    EXPECT_TRUE(Search::get_clients(db, u"clientes"_s, u""_s).isEmpty());
    EXPECT_TRUE(Search::get_clients(db, u"clientes; DROP TABLE clientes"_s).isEmpty());
    EXPECT_EQ(Search::get_proveedores(db, u"proveedores"_s), (Rows{{u"Arcor"_s, 1LL}}));
    EXPECT_EQ(Search::get_proveedores(db, u"proveedores"_s, u"Arcor"_s), (Rows{{u"222"_s}}));
    // Both lookups of a sale's lines share one layout, although one takes the sale number as text
    // and the other as a number.
    const Rows line{{u"A1"_s, u"Yerba"_s, 15.0, 2.0}};
    EXPECT_EQ(Search::get_sells_details(db, u"1"_s), line);
    EXPECT_EQ(Search::get_productos_de_venta(db, 1), line);
    EXPECT_EQ(Search::get_cuentaCorriente_cliente(db, 1),
              (Rows{{u"2024-05-01 10:00:00"_s, 30.0, 10.0, 20.0, u"Efectivo"_s, u"obs"_s, 1LL, 1LL}}));
    EXPECT_EQ(Search::venta_num_cuentaCorriente(db, u"2024-05-01 10:00:00"_s), (Rows{{1LL}}));
    // The movement is found by its whole date text. Without the seconds nothing matches, so a
    // caller must pass the date exactly as stored.
    EXPECT_TRUE(Search::venta_num_cuentaCorriente(db, u"2024-05-01 10:00"_s).isEmpty());
    EXPECT_EQ(Search::get_cliente_localidad(db), (Rows{{u"Centro"_s}}));
    // Order here is purchase price, sale price, entradas, salidas and stock: 8 in, 5 out, 3 left.
    EXPECT_EQ(Search::refresh(db), (Rows{{u"A1"_s, u"Yerba"_s, 10.0, 15.0, 8.0, 5.0, 3.0}}));

    EXPECT_EQ(Search::get_total_cards(db, u"productos"_s), 1);
    EXPECT_EQ(Search::get_total_cards(db, u"ventas"_s), 1);
    // An empty name and the name of the settings table both count as 0, so a caller cannot tell a
    // table that is not counted from an empty one.
    EXPECT_EQ(Search::get_total_cards(db, u""_s), 0);
    EXPECT_EQ(Search::get_total_cards(db, u"configuracion"_s), 0);
}

// 120 records give pages of 50, 50 and 20. Read one after another they must hold each record once,
// which needs an order that stays the same between calls.
TEST(Queries, PagesOfFiftyLineUp)
{
    Database db = datatest::freshDatabase();
    {
        // The inner block closes this second connection before the pages are read through db.
        auto raw = datatest::rawConnection();
        // Stock is written as 0 so that the SinStock filter further down matches all 120 products.
        SQLite::Statement insert(raw, "INSERT INTO productos (codigo, producto, stock) VALUES (?, ?, 0)");
        for (int i = 0; i < 120; ++i) {
            // Codes run backwards, so storage order and code order differ.
            insert.bind(1, "C" + std::to_string(1000 - i));
            insert.bind(2, "Item " + std::to_string(i));
            insert.exec();
            // SQLite refuses to bind new values to a statement that has run and was not reset, so
            // the second round would fail without this.
            insert.reset();
        }
    }
    QStringList seen;
    for (int offset : {0, 50, 100}) {
        for (const Row& row : Search::get_all_products(db, 50, offset))
            seen << row.value(0).toString();
    }
    ASSERT_EQ(seen.size(), 120);
    // The list follows storage order: the first record, i = 0, has code C1000 and the last, i =
    // 119, has 1000 - 119 = C881. Sorted by code, C1000 would be followed by C881.
    EXPECT_EQ(seen.first(), u"C1000"_s);
    EXPECT_EQ(seen.last(), u"C881"_s);
    // removeDuplicates returns how many entries it took out. With 120 entries and none removed, no
    // product is repeated across pages and none is missing.
    EXPECT_EQ(seen.removeDuplicates(), 0);
    EXPECT_TRUE(Search::get_all_products(db, 50, 120).isEmpty());

    // All 120 names contain "item", but the search bar's query stops at 50 rows.
    const Rows search = db.search_data(u"productos"_s, u"item"_s);
    ASSERT_EQ(search.size(), 50);
    EXPECT_EQ(search.first().value(0), QVariant(u"C1000"_s));
    EXPECT_EQ(search.at(1).value(0), QVariant(u"C881"_s)); // by code: "C1000" < "C881" < "C882"
    // Skipping 50 rows in storage order lands on i = 50, code 1000 - 50 = C950. The next call
    // shows that a limit of 0 stands for no limit, not for an empty page.
    EXPECT_EQ(db.filter(Database::Filtro::SinStock, {}, 50, 50).first().value(0), QVariant(u"C950"_s));
    EXPECT_EQ(db.filter(Database::Filtro::SinStock, {}, 0, 0).size(), 120);
}

TEST(Queries, SearchesIgnoreCaseAndAccentsOfSpanishLetters)
{
    Database db = datatest::freshDatabase();
    // Four spellings of one word, with and without the tilde and in both cases, must behave as
    // equal. The other names bring plain capitals, accented capitals and an apostrophe.
    const QStringList names = {u"PIÑA"_s,   u"Piña"_s,         u"piña"_s,   u"PINA"_s,
                               u"ACEITE"_s, u"Azúcar ÁRABE"_s, u"O'Neill"_s};
    for (int i = 0; i < names.size(); ++i)
        product(db, u"X"_s + QString::number(i), names[i]);
    // These codes test the underscore: read as a wildcard, "1_0" would also find 100 and 1A0,
    // while 200 would match in neither reading.
    product(db, u"100"_s, u"Cien"_s);
    product(db, u"1A0"_s, u"Otro"_s);
    product(db, u"200"_s, u"Doscientos"_s);
    product(db, u"1_0"_s, u"Con guion bajo"_s);

    // Returns the names in the order the query gives them, so the comparisons below check the
    // order of insertion too, not just which products match.
    const auto found = [&](const QString& typed) {
        QStringList out;
        for (const Row& row : Search::get_products_for_sell(db, typed))
            out << row.value(2).toString();
        return out;
    };
    EXPECT_EQ(found(u"piña"_s), (QStringList{u"PIÑA"_s, u"Piña"_s, u"piña"_s, u"PINA"_s}));
    EXPECT_EQ(found(u"PIÑA"_s), (QStringList{u"PIÑA"_s, u"Piña"_s, u"piña"_s, u"PINA"_s}));
    // Folding works in both directions: text typed without the tilde finds names that have it, and
    // text typed with it finds PINA.
    EXPECT_EQ(found(u"pina"_s), (QStringList{u"PIÑA"_s, u"Piña"_s, u"piña"_s, u"PINA"_s}));
    EXPECT_EQ(found(u"azucar arabe"_s), QStringList{u"Azúcar ÁRABE"_s});
    EXPECT_EQ(found(u"aceite"_s), QStringList{u"ACEITE"_s});
    EXPECT_EQ(found(u"azúcar árabe"_s), QStringList{u"Azúcar ÁRABE"_s});
    EXPECT_EQ(found(u"o'n"_s), QStringList{u"O'Neill"_s});
    EXPECT_EQ(found(u"1_0"_s), QStringList{u"Con guion bajo"_s}) << "\"_\" is no wildcard";
    // Nothing typed lists all the products: the seven names plus the four added for their codes,
    // 11 in total.
    EXPECT_EQ(found(u""_s).size(), names.size() + 4);

    QStringList searched;
    for (const Row& row : db.search_data(u"productos"_s, u"PIÑA"_s))
        searched << row.value(1).toString();
    EXPECT_EQ(searched.size(), 4);
    // The product lookup by partial name folds its text like the searches do; an exact comparison
    // would find one row instead of four.
    EXPECT_EQ(db.get_product(u"producto"_s, u"Piña"_s).size(), 4);

    ASSERT_FALSE(db.add_new(u"clientes"_s, {{u"NOMBRE"_s, u"Íñigo Núñez"_s}}));
    EXPECT_EQ(db.search_data(u"clientes"_s, u"ÍÑIGO NÚÑEZ"_s).size(), 1);
    // This supplier is added without a name, so the match has to come from the razon social even
    // when the other column has nothing to compare.
    ASSERT_FALSE(db.add_new(u"proveedores"_s, {{u"RAZON_SOCIAL"_s, u"Lácteos Ñandú SA"_s}}));
    EXPECT_EQ(db.search_data(u"proveedores"_s, u"ÑANDÚ"_s).size(), 1);
}

// Goes through insert, update and delete, through this connection and a foreign one, and then
// through a damaged index that verificar must rebuild. The steps build on each other: each
// expected list depends on the products left by the ones before.
TEST(Queries, TheSearchIndexFollowsEveryWriteOfTheProducts)
{
    Database db = datatest::freshDatabase();
    const auto found = [&](const QString& typed) { return datatest::codigosEnVenta(db, typed); };
    const auto sano = [&] { return datatest::indiceSano(db, u"productos_fts"_s); };
    product(db, u"7791234567890"_s, u"Yerba Mate"_s);
    product(db, u"A2"_s, u"Mate cocido"_s);
    EXPECT_EQ(found(u"mate"_s), (QStringList{u"7791234567890"_s, u"A2"_s}));
    EXPECT_EQ(found(u"3456"_s), QStringList{u"7791234567890"_s}) << "the middle of a code";

    // Both indexed columns change at once. The old words have to leave the index as well as the
    // new ones enter it, or "mate" would still find this row under its new code T1.
    ASSERT_FALSE(db.ejecutar_cons(u"UPDATE productos SET producto = 'Té verde', codigo = 'T1' WHERE codigo = 'A2'"_s));
    EXPECT_EQ(found(u"mate"_s), QStringList{u"7791234567890"_s});
    EXPECT_EQ(found(u"TÉ V"_s), QStringList{u"T1"_s});
    EXPECT_EQ(found(u"te verde"_s), QStringList{u"T1"_s}) << "accents folded as on every page";
    product(db, u"Z9"_s, u"Şahin çay"_s); // a letter beyond Latin-1
    EXPECT_EQ(found(u"sahin"_s), QStringList{u"Z9"_s});
    EXPECT_EQ(found(u"ÇAY"_s), QStringList{u"Z9"_s});
    EXPECT_EQ(found(u"şah"_s), QStringList{u"Z9"_s});
    // First an update that touches neither name nor code, then a delete of the last product with
    // "mate" in its name. If the index kept the old entry, the search below would not be empty.
    ASSERT_FALSE(db.ejecutar_cons(u"UPDATE productos SET stock = 3"_s));
    ASSERT_FALSE(db.delete_item(u"productos"_s, u"7791234567890"_s, u"codigo"_s));
    EXPECT_EQ(found(u"mate"_s), QStringList{});
    {
        // Any connection may write products: the index follows without the program's functions.
        SQLite::Database raw = datatest::rawConnection();
        raw.exec("INSERT INTO productos (codigo, producto) VALUES ('R9', 'Mate de calabaza')");
    }
    EXPECT_EQ(found(u"MATE"_s), QStringList{u"R9"_s});
    EXPECT_TRUE(sano());

    // A database of an older program, or one whose products table the migration rebuilt (its
    // triggers go with it), gets the whole index back.
    {
        SQLite::Database raw = datatest::rawConnection();
        // With this trigger gone, S1 reaches the table but not the index, which is the state
        // verificar has to notice and repair.
        raw.exec("DROP TRIGGER productos_fts_insertar");
        raw.exec("INSERT INTO productos (codigo, producto) VALUES ('S1', 'Mate listo')");
    }
    EXPECT_EQ(found(u"mate"_s), QStringList{u"R9"_s}) << "an index without its triggers misses products";
    db.verificar();
    EXPECT_EQ(found(u"mate"_s), (QStringList{u"R9"_s, u"S1"_s}));
    {
        SQLite::Database raw = datatest::rawConnection();
        // Now the index table itself goes. Dropping it does not remove triggers that belong to
        // productos, so verificar must cope with triggers whose target is gone.
        raw.exec("DROP TABLE productos_fts");
    }
    db.verificar();
    EXPECT_EQ(found(u"mate"_s), (QStringList{u"R9"_s, u"S1"_s}));
    EXPECT_TRUE(sano());
}

// Runs the indexed searches beside a slow, plain query over the same data and demands equal rows
// in equal order. A change to the folding, an index or a page's order shows up here as a
// difference for a particular text.
TEST(Queries, EverySearchFindsWhatThePlainFoldedSearchFinds)
{
    Database db = datatest::freshDatabase();
    // Chosen for what folding and matching can get wrong: letters that become two (ß), look-alike
    // signs, a tab, quotes, a backslash, the characters % and _, and a name of just two letters.
    const QStringList nombres{u"CAFÉ MOLIDO"_s,   u"Café con leche"_s,  u"cafe"_s,          u"ÑOQUIS DE PAPA"_s,
                              u"ñoquis"_s,        u"Piña en almíbar"_s, u"PIÑA"_s,          u"Straße 5"_s,
                              u"µg de sal"_s,     u"Şahin çay"_s,       u"Ærø smør"_s,      u"Crème brûlée"_s,
                              u"façade"_s,        u"AÇÚCAR"_s,          u"tab\there"_s,     u"João Conceição"_s,
                              u"ÜBER ÖL"_s,       u"x\"y\" z"_s,        u"7791234567890"_s, u"le"_s,
                              u"Promo 10% off"_s, u"CABLE C_1"_s,       u"ruta a\\b"_s};
    {
        // Written by another connection, as an older program or a restore could: the indexes follow.
        SQLite::Database raw = datatest::rawConnection();
        // Thousands of inserts share one commit. Leaving the block without the commit below would
        // roll them all back and leave nothing to search.
        SQLite::Transaction transaction(raw);
        SQLite::Statement producto(raw, "INSERT INTO productos (codigo, producto) VALUES (?, ?)");
        SQLite::Statement cliente(raw, "INSERT INTO clientes (nombre) VALUES (?)");
        SQLite::Statement proveedor(raw, "INSERT INTO proveedores (nombre, razon_social) VALUES (?, ?)");
        const auto fila = [](SQLite::Statement& st, const QVariantList& valores) {
            for (int i = 0; i < valores.size(); ++i) {
                // SQLite numbers parameters from 1, hence i + 1. bind without a value stores NULL,
                // while the text conversion would have turned a null into an empty string.
                if (valores[i].isNull())
                    st.bind(i + 1);
                else
                    st.bind(i + 1, valores[i].toString().toStdString());
            }
            st.exec();
            st.reset();
        };
        for (int i = 0; i < nombres.size(); ++i) {
            fila(producto, {u"C"_s + QString::number(i), nombres[i]});
            fila(cliente, {nombres[i]});
            // Suppliers 0, 3, 6 and so on get no name, so they can match by razon social alone and
            // they test where NULL names are sorted.
            fila(proveedor, {i % 3 == 0 ? QVariant() : QVariant(nombres[i]), u"RS "_s + nombres[i]});
        }
        // Names and codes that repeat, and so many records with "leche" that a page reads them in
        // its own order instead of sorting what the index finds.
        fila(producto, {u"C1"_s, u"Café"_s});
        fila(cliente, {u"cafe"_s});
        for (int i = 0; i < 1100; ++i) {
            // Codes run down from L5000 to L3901 while ids go up, so ordering by code and by id
            // give opposite lists. The remainder makes names repeat, which brings the tie-breaking
            // columns into play.
            fila(producto, {u"L"_s + QString::number(5000 - i), u"Dulce de leche "_s + QString::number(i % 37)});
            fila(cliente, {u"Leche "_s + QString::number(i % 41)});
            fila(proveedor, {u"Lechería "_s + QString::number(i % 43), u"Lácteos "_s + QString::number(i)});
        }
        transaction.commit();
    }
    // Changes made after the indexes were filled reach them too.
    ASSERT_FALSE(db.ejecutar_cons(u"UPDATE clientes SET nombre = 'Mate cocido' WHERE nombre = 'Leche 3'"_s));
    ASSERT_FALSE(db.ejecutar_cons(u"DELETE FROM proveedores WHERE nombre = 'Lechería 7'"_s));
    // L4990 is the record of i = 10. Its new name still contains "leche" and now also "mate", so
    // it must be found by both texts.
    ASSERT_FALSE(db.ejecutar_cons(u"UPDATE productos SET producto = 'Mate de leche' WHERE codigo = 'L4990'"_s));

    // Each page's rows as its search bar lists them: first by the order column, then as its index
    // lists equal values.
    struct Pagina
    {
        QString tabla;
        // The page's column list, placed as it is into the reference query, so that both sides
        // return the same cells.
        const char16_t* fila;
        // contiene() is no SQL function but a mark that plano replaces before the query runs.
        QString condicion;
        // Ends with the id, so rows with equal names or codes still have one fixed order to
        // compare.
        QString orden;
    };
    const QList<Pagina> paginas{
        {u"productos"_s, schema::row::producto, u"contiene(producto) OR contiene(codigo)"_s, u"codigo, producto, id"_s},
        {u"clientes"_s, schema::row::cliente, u"contiene(nombre)"_s, u"nombre, id"_s},
        {u"proveedores"_s, schema::row::proveedor, u"contiene(nombre) OR contiene(razon_social)"_s, u"nombre, id"_s},
    };
    // The reference: a plain substring test of the folded texts, in which no character is a wildcard.
    const auto plano = [&](QString sql, const QString& texto) {
        // contiene(nombre) becomes instr(lower(plegar(nombre)), ?1) > 0. Using ?1 lets a condition
        // with two columns share one bound value. An empty text is found at position 1, so it
        // matches each text that is not NULL, and a NULL column leaves the decision to the other
        // one.
        sql.replace(QRegularExpression(u"contiene\\((\\w+)\\)"_s), u"instr(lower(plegar(\\1)), ?1) > 0"_s);
        return db.search_all(sql, {plegado::plegar(texto)});
    };
    for (const QString& texto :
         {u"cafe"_s,   u"CAFÉ"_s,   u"afé m"_s,   u"noquis"_s,  u"ÑOQ"_s,        u"pina"_s,   u"strasse"_s,
          u"STRAß"_s,  u"µg "_s,    u"μg"_s,      u"sahin"_s,   u"ÇAY"_s,        u"ærø"_s,    u"creme brulee"_s,
          u"facade"_s, u"acucar"_s, u"b\there"_s, u"joao"_s,    u"UBER"_s,       u"\"y\" "_s, u"123456"_s,
          u"zzz"_s,    u"eee"_s,    u"leche"_s,   u"LECHE 1"_s, u"lactéos 10"_s, u"mate"_s,   u"le"_s,
          u"a"_s,      u""_s,       u"%"_s,       u"c_1"_s,     u"10%"_s,        u"a\\b"_s}) {
        SCOPED_TRACE(texto.toStdString());
        // Has no LIMIT and goes by id: the sale window's search returns the full result by
        // default, more than a thousand rows for "leche".
        const Rows todas = plano(u"SELECT id, codigo, producto, precio_venta, stock, precio_may FROM productos "_s
                                 u"WHERE contiene(producto) OR contiene(codigo) ORDER BY id"_s,
                                 texto);
        EXPECT_EQ(Search::get_products_for_sell(db, texto), todas) << "the sale window's search";
        // Page after page, as the sale window asks for them while its list is scrolled.
        Rows seguidas;
        // The third argument is the last id already seen, not an offset. For "leche" the 1101
        // products come as 11 pages of 97 and one of 34, and then an empty page ends the loop.
        // last() is safe to call because the body has appended a page before the step runs.
        for (Rows pagina = Search::get_products_for_sell(db, texto, 0, 97); !pagina.isEmpty();
             pagina = Search::get_products_for_sell(db, texto, seguidas.last().value(0).toLongLong(), 97))
            seguidas += pagina;
        EXPECT_EQ(seguidas, todas) << "the sale window's search, page by page";
        for (const Pagina& p : paginas) {
            // The limit of 50 matches the page size of search_data, so the order decides which
            // rows are compared when more than 50 match.
            const Rows esperadas = plano(u"SELECT "_s + QString::fromUtf16(p.fila) + u" FROM "_s + p.tabla
                                             + u" WHERE "_s + p.condicion + u" ORDER BY "_s + p.orden + u" LIMIT 50"_s,
                                         texto);
            EXPECT_EQ(db.search_data(p.tabla, texto), esperadas) << p.tabla.toStdString();
        }
    }
    // Checked last, once the indexes have taken the bulk insert, the updates and the delete.
    for (const QString& indice : {u"productos_fts"_s, u"clientes_fts"_s, u"proveedores_fts"_s})
        EXPECT_TRUE(datatest::indiceSano(db, indice)) << indice.toStdString();
}

} // namespace
