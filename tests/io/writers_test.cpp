// The import's row writers and their field helpers, called directly (each write commits alone).
#include "iotest.h"

using namespace Qt::StringLiterals;
using datatest::value;

namespace {

// Gives the writer tests a fresh database holding two suppliers and two categories, so the ids 1
// and 2 in the expected rows come from the insertion order in SetUp. Googletest builds a new
// object for each test, so nothing written by one test reaches the next.
class Escritores : public iotest::ConBase
{
protected:
    void SetUp() override
    {
        // Has to run first: it makes the database that the two inserts below fill.
        ConBase::SetUp();
        ASSERT_FALSE(Database().ejecutar_cons(
            u"INSERT INTO proveedores (nombre, razon_social) VALUES ('O''BRIEN', ''), ('ACME', '')"_s));
        ASSERT_FALSE(Database().ejecutar_cons(u"INSERT INTO categorias (nombre) VALUES ('BEBIDAS'), ('Limpieza')"_s));
    }

    // Builds a record in the order given. Each value is present, even when it is an empty text; a
    // field with no value at all has to be appended by hand with std::nullopt.
    static RegistroProducto fila(const QList<QPair<QString, QString>>& campos)
    {
        RegistroProducto r;
        for (const auto& [h, v] : campos)
            r.append({h, v});
        return r;
    }

    const MapeoColumnas mapeo = mapeo_columnas();
};

// The code and the name are stored from the arguments (A1, AGUA), not from the row's own a1 and
// agua. A header absent from the mapping, such as SIN MAPEO, is passed over without an error.
TEST_F(Escritores, ANewProductTakesTheRowsColumnsAndItsEntriesAsStock)
{
    tools.insertar_nuevo_producto(fila({{u"CODIGO"_s, u"a1"_s},
                                        {u"PRODUCTO"_s, u"agua"_s},
                                        {u"PRECIO COMPRA"_s, u" 150.5 "_s},
                                        {u"ENTRADAS"_s, u"1e1"_s},
                                        {u"PROVEEDOR"_s, u"o'brien"_s},
                                        {u"CATEGORIA"_s, u"Limpieza"_s},
                                        {u"UNIDAD"_s, u"Caja d'12"_s},
                                        {u"VENCIMIENTO"_s, u"5/3/2024"_s},
                                        {u"SIN MAPEO"_s, u"x"_s}}),
                                  u"A1"_s, u"AGUA"_s, mapeo);
    const Rows rows = iotest::productos();
    ASSERT_EQ(rows.size(), 1);
    // " 150.5 " is read despite its spaces, and 1e1 is read as 10 and lands in both entradas and
    // stock. The last two values are the ids of O'BRIEN, found from the lower-case o'brien, and of
    // Limpieza.
    EXPECT_EQ(rows[0],
              (Row{u"A1"_s, u"AGUA"_s, 150.5, 0.0, 0.0, 10.0, 10.0, u"Caja d'12"_s, 0.0, u"2024-03-05"_s, 1LL, 2LL}));

    // Without entries the stock keeps its default; a category differing in case is no category.
    tools.insertar_nuevo_producto(fila({{u"CATEGORIA"_s, u"bebidas"_s}, {u"PROVEEDOR"_s, u"NADIE"_s}}), u"B2"_s,
                                  u"PAN"_s, mapeo);
    // An unknown supplier and an unmatched category both give id 0, and the row is still inserted.
    EXPECT_EQ(iotest::productos()[1],
              (Row{u"B2"_s, u"PAN"_s, 0.0, 0.0, 0.0, 0.0, 0.0, u"Unidad"_s, 0.0, u"No aplica"_s, 0LL, 0LL}));
}

TEST_F(Escritores, ANumberThatIsNotOneRefusesTheWholeRow)
{
    // Besides plain text, this covers forms a lenient parser might let through: an empty value,
    // nan and inf, a digit separator, and 1e400, which is beyond the range of a double.
    for (const QString& malo : {u"12,50"_s, QString(), u"nan"_s, u"inf"_s, u"1_000"_s, u"1e400"_s, u"."_s}) {
        // Clears the messages of the previous round, so that the comparison below sees exactly
        // one.
        testkit::prompter().reset();
        tools.insertar_nuevo_producto(fila({{u"UNIDAD"_s, u"Kg"_s}, {u"PRECIO MINORISTA"_s, malo}}), u"C3"_s,
                                      u"QUESO"_s, mapeo);
        // A decimal comma is told how to write it.
        const QString pista = malo == u"12,50"_s ? u". Los decimales van con punto: 12.50"_s : QString();
        EXPECT_EQ(iotest::mensajes(),
                  QStringList{u"Error|Error: El valor para PRECIO MINORISTA debe ser un número. Valor recibido: "_s
                              + malo + pista});
    }
    // UNIDAD was valid and came before the bad price, yet nothing of the row was kept.
    EXPECT_TRUE(iotest::productos().isEmpty());
    EXPECT_EQ(testkit::prompter().last().kind, prompts::Kind::Critical);
}

TEST_F(Escritores, AnUpdateAddsOrReplacesEntriesAsAsked)
{
    ASSERT_FALSE(Database().ejecutar_cons(
        u"INSERT INTO productos (codigo, producto, entradas, stock, unidad) VALUES ('A1', 'VIEJO', 10, 4, 'Kg')"_s));
    const RegistroProducto r = fila({{u"PRODUCTO"_s, u"nuevo"_s}, {u"ENTRADAS"_s, u"5"_s}, {u"UNIDAD"_s, u""_s}});

    // The first flag replaces the name and the second adds the entries. Here the name stays VIEJO,
    // entradas goes from 10 to 15 and stock from 4 to 9, and the empty UNIDAD overwrites Kg.
    tools.actualizar_producto_existente(r, u"A1"_s, u"NUEVO"_s, false, true, mapeo);
    EXPECT_EQ(iotest::productos()[0].mid(0, 8), (Row{u"A1"_s, u"VIEJO"_s, 0.0, 0.0, 0.0, 15.0, 9.0, u""_s}));

    tools.actualizar_producto_existente(r, u"A1"_s, u"NUEVO"_s, true, false, mapeo);
    // Replacing sets entradas to 5 but leaves stock at the 9 reached by the previous call. The new
    // name is the argument NUEVO, not the row's nuevo.
    EXPECT_EQ(iotest::productos()[0].mid(0, 7), (Row{u"A1"_s, u"NUEVO"_s, 0.0, 0.0, 0.0, 5.0, 9.0}));
    EXPECT_TRUE(iotest::mensajes().isEmpty());
}

// UNIDAD is valid and precedes the bad ENTRADAS, so a writer that updated field by field would
// leave Litro behind.
TEST_F(Escritores, AnUpdateWithBadEntriesChangesNothingAndSaysSo)
{
    ASSERT_FALSE(Database().ejecutar_cons(
        u"INSERT INTO productos (codigo, producto, entradas, stock, unidad) VALUES ('A1', 'VIEJO', 10, 4, 'Kg')"_s));
    const RegistroProducto r = fila({{u"UNIDAD"_s, u"Litro"_s}, {u"ENTRADAS"_s, u"cinco"_s}});
    const QString esperado = u"Error: El valor para ENTRADAS debe ser un número. Valor recibido: cinco"_s;

    // The error goes to standard output as well as to a message; only this first call is captured.
    const QString salida =
        datatest::stdoutOf([&] { tools.actualizar_producto_existente(r, u"A1"_s, u"X"_s, true, true, mapeo); });
    EXPECT_EQ(salida, esperado + u"\n"_s);
    // Without adding, a text is no more an amount of entries than with it.
    tools.actualizar_producto_existente(r, u"A1"_s, u"X"_s, true, false, mapeo);
    EXPECT_EQ(iotest::mensajes(), (QStringList{u"Error|"_s + esperado, u"Error|"_s + esperado}));
    EXPECT_EQ(iotest::productos()[0].mid(0, 8), (Row{u"A1"_s, u"VIEJO"_s, 0.0, 0.0, 0.0, 10.0, 4.0, u"Kg"_s}));
}

TEST_F(Escritores, AnUpdateWithNothingToChangeRunsNoStatement)
{
    ASSERT_FALSE(Database().ejecutar_cons(u"INSERT INTO productos (codigo, producto) VALUES ('A1', 'VIEJO')"_s));
    // The trigger makes an UPDATE that reaches a row fail, so product A1 has to exist for it to
    // fire. With both flags false, CODIGO and PRODUCTO leave nothing to set.
    ASSERT_FALSE(Database().ejecutar_cons(u"CREATE TRIGGER ninguna BEFORE UPDATE ON productos "
                                          u"BEGIN SELECT RAISE(ABORT, 'no debía actualizar'); END"_s));
    const QString salida = datatest::stdoutOf([&] {
        tools.actualizar_producto_existente(fila({{u"CODIGO"_s, u"A1"_s}, {u"PRODUCTO"_s, u"otro"_s}}), u"A1"_s,
                                            u"OTRO"_s, false, false, mapeo);
    });
    EXPECT_TRUE(salida.isEmpty()) << salida.toStdString();
}

TEST_F(Escritores, AFieldTheRowLacksStopsTheImport)
{
    RegistroProducto r = fila({{u"UNIDAD"_s, u"Kg"_s}});
    // A missing value differs from an empty one: an empty text is written as it is, while nullopt
    // throws FilaIncompleta before the product is inserted.
    r.append({u"CATEGORIA"_s, std::nullopt});
    EXPECT_THROW(tools.insertar_nuevo_producto(r, u"A1"_s, u"X"_s, mapeo), FilaIncompleta);
    EXPECT_TRUE(iotest::productos().isEmpty());
}

TEST(FormatearFecha, ReadsFourFormatsAndLeavesAnythingElse)
{
    // Day-first and year-first dates are accepted with either separator, and single digits are
    // padded. What comes back untouched includes impossible days (31/02), mixed separators,
    // two-digit years and a leading space, since the text is not trimmed.
    const QList<QPair<QString, QString>> casos{
        {u"5/3/2024"_s, u"2024-03-05"_s},
        {u"05-03-2024"_s, u"2024-03-05"_s},
        {u"2024/3/5"_s, u"2024-03-05"_s},
        {u"2024-12-31"_s, u"2024-12-31"_s},
        {u"29/02/2024"_s, u"2024-02-29"_s},
        {u"31/02/2024"_s, u"31/02/2024"_s},
        {QString(), QString()},
        {u"20240305"_s, u"20240305"_s},
        {u" 5/3/2024"_s, u" 5/3/2024"_s},
        {u"5/3-2024"_s, u"5/3-2024"_s},
        {u"5/3/24"_s, u"5/3/24"_s},
        {u"No aplica"_s, u"No aplica"_s},
        {u"0/3/2024"_s, u"0/3/2024"_s},
    };
    for (const auto& [entrada, salida] : casos)
        EXPECT_EQ(Tools::formatear_fecha(entrada), salida) << entrada.toStdString();
}

// An id of 0 means that no such name exists. Case matters here, so the match of o'brien in the
// insert test depends on its case being changed before the lookup.
TEST_F(Escritores, LookupsCompareNamesExactly)
{
    EXPECT_EQ(tools.obtener_id_proveedor(u"O'BRIEN"_s), 1);
    EXPECT_EQ(tools.obtener_id_proveedor(u"Acme"_s), 0);
    EXPECT_EQ(tools.obtener_id_proveedor(u"NADIE"_s), 0);
    EXPECT_EQ(tools.obtener_id_categoria(u"Limpieza"_s), 2);
    EXPECT_EQ(tools.obtener_id_categoria(u"LIMPIEZA"_s), 0);
}

} // namespace
