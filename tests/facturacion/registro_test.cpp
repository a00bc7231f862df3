// The record the voucher dialog makes of a sale: the customer's document, each line's VAT rate and
// the sale's discount or surcharge shared over the lines to the cent.
#include "invoice/comprobante.h"
#include "invoice/condicion_iva.h"
#include "invoice/montos.h"
#include "invoice/registro_factura.h"

#include <gtest/gtest.h>

#include <QHash>

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;
using korvent::Registro;
using korvent::Valor;

namespace {

// A row with type 0 expects an exception; any other row expects a type and a number. Eleven digits
// with a matching check digit give 80, seven or eight digits give 96, and blank text gives 99 with
// number 0. Dots, dashes and spaces are dropped, but letters refuse the text. Voucher type 1
// accepts 80 alone, so a valid DNI fails there with a different message from a malformed number.
TEST(Documento, DigitsDecideTheDocumentType)
{
    struct Caso
    {
        QString texto;
        int tipo_cbte;
        std::int64_t tipo; // 0: refused
        std::int64_t numero;
        std::string error;
    };
    const std::string invalido = "El CUIT o DNI del cliente no es válido";
    const std::string requiereCuit = "La factura A requiere el CUIT del cliente";
    for (const Caso& c : {
             // The last digit is checked modulo 11: the first ten digits times 5,4,3,2,7,6,5,4,3,2
             // add up to 148, which leaves 5, and 11 - 5 = 6. The same number ending in 7 is
             // therefore refused below for both voucher types.
             Caso{u"20123456786"_s, 6, 80, 20123456786LL, ""},
             Caso{u"20-12345678-6"_s, 1, 80, 20123456786LL, ""},
             Caso{u"20123456787"_s, 1, 0, 0, invalido}, // wrong check digit
             Caso{u"20123456787"_s, 6, 0, 0, invalido},
             Caso{u"12345678"_s, 6, 96, 12345678, ""},
             Caso{u"12.345.678"_s, 11, 96, 12345678, ""},
             Caso{u"1234567"_s, 6, 96, 1234567, ""},
             Caso{u"12345678"_s, 1, 0, 0, requiereCuit},
             Caso{u""_s, 6, 99, 0, ""},
             Caso{u"  "_s, 11, 99, 0, ""},
             Caso{u""_s, 1, 0, 0, requiereCuit},
             Caso{u"123456"_s, 6, 0, 0, invalido},
             Caso{u"123456789"_s, 6, 0, 0, invalido},
             Caso{u"DNI 12345678"_s, 6, 0, 0, invalido},
         }) {
        // The trace carries the voucher type as well, because the same text appears in several
        // rows with different outcomes.
        SCOPED_TRACE(c.texto.toStdString() + " / " + std::to_string(c.tipo_cbte));
        try {
            const DocumentoCliente doc = documento_cliente(c.texto, c.tipo_cbte);
            EXPECT_EQ(doc.tipo, c.tipo);
            EXPECT_EQ(doc.numero, c.numero);
        } catch (const std::runtime_error& e) {
            // An exception in a row that expects a document fails here and prints its message. A
            // refused row that returns a document instead fails above, where its type is compared
            // with 0.
            EXPECT_EQ(c.tipo, 0) << e.what();
            EXPECT_EQ(e.what(), c.error);
        }
    }
}

// Base sale that the tests copy and alter. Each row holds code, description, price and quantity,
// so the lines are worth 100 x 1 = 100 and 150 x 2 = 300, 400 in all. Rates are looked up by
// product code, so a test that changes the codes must change the rates too. Total and discount are
// not set here.
VentaAFacturar venta()
{
    VentaAFacturar v;
    v.n_venta = 7;
    v.fecha = u"20240503"_s;
    v.tipo_cbte = 6;
    v.tasa_tipo = 21.0;
    v.lineas = {{u"A1"_s, u"Alfajor"_s, 100.0, 1.0}, {u"H1"_s, u"Harina"_s, 150.0, 2.0}};
    v.tasas = {{u"A1"_s, 21.0}, {u"H1"_s, 21.0}};
    v.condicion_iva_receptor_id = 5;
    return v;
}

// Collects one field from the items in record order, so index k is sale line k and any "Recargo"
// entries come after the sale lines. Whole numbers such as "umed" are read as doubles too, which
// lets one helper serve all the fields.
std::vector<double> campo(const Registro& r, const char* clave)
{
    std::vector<double> out;
    for (const Valor& i : r.at("items").as_list())
        out.push_back(i.at(clave).to_double());
    return out;
}

// Case, accents and outer spaces are ignored, but the whole name has to match. "Responsable
// Inscripto" without its "IVA" gives no condition, although it is part of a known name; a near
// match must not choose a tax condition by itself.
TEST(CondicionIva, TheCustomersIvaFieldNamesTheServicesCondition)
{
    const std::vector<std::pair<QString, std::optional<int>>> casos = {
        {u"IVA Responsable Inscripto"_s, 1},
        {u"iva responsable inscripto"_s, 1},
        {u"  CONSUMIDOR FINAL "_s, 5},
        {u"Consumidor final"_s, 5},
        {u"IVA Sujeto Exento"_s, 4},
        {u"Responsable Monotributo"_s, 6},
        {u"Sujeto no Categorizado"_s, 7},
        {u"Proveedor del Exterior"_s, 8},
        {u"Cliente del Exterior"_s, 9},
        {u"iva liberado – ley n° 19.640"_s, 10},
        {u"MONOTRIBUTÍSTA SOCIAL"_s, 13}, // accents folded both ways
        {u"IVA No Alcanzado"_s, 15},
        {u"Monotributo Trabajador Independiente Promovido"_s, 16},
        // Categories the service no longer has, a name it does not use, nothing: the user picks.
        {u"IVA Responsable no Inscripto"_s, std::nullopt},
        {u"IVA no Responsable"_s, std::nullopt},
        {u"Responsable Inscripto"_s, std::nullopt},
        {u""_s, std::nullopt},
    };
    for (const auto& [iva, id] : casos)
        EXPECT_EQ(condicion_iva::de_cliente(iva), id) << iva.toStdString();
    // The lookup by id returns the service's own spelling with its capitals, whatever way the
    // customer's field was written.
    EXPECT_EQ(condicion_iva::nombre(10), u"IVA Liberado – Ley N° 19.640"_s);
    EXPECT_EQ(condicion_iva::lista().size(), 11);
}

// The surcharge is what the stored total exceeds the lines less the discount by: with 402 charged,
// 402 - (400 - 10) = 12. When the total is lower than that, the difference is added to the
// discount instead.
TEST(RegistroFactura, TheDiscountIsSharedOverTheLinesAndTheSurchargeIsALineOfItsOwnPerRate)
{
    struct Caso
    {
        const char* nombre;
        std::optional<double> total;
        double descuento;
        std::vector<double> bonificaciones;
        std::vector<std::pair<double, double>> recargos;                   // (rate, amount) of each "Recargo" line
        QHash<QString, double> tasas = {{u"A1"_s, 21.0}, {u"H1"_s, 21.0}}; // stored with each line
    };
    // Shares follow each line's part of the 400: a discount of 10 gives 10 x 100/400 = 2.50 and 10
    // x 300/400 = 7.50. A surcharge of 12 over two rates gives 3 at 10.5 % and 9 at 21 %. For a
    // single cent the exact shares are 0.25 and 0.75 of a cent; both round down to 0, and the cent
    // left over goes to the second line, whose remainder is larger.
    const Caso casos[] = {
        {"a discount of 10 over 100 and 300", 390.0, 10.0, {2.5, 7.5}, {}},
        {"no stored total: the lines less the discount", std::nullopt, 10.0, {2.5, 7.5}, {}},
        {"a surcharge of 12", 412.0, 0.0, {0.0, 0.0}, {{21.0, 12.0}}},
        {"a discount and a surcharge", 402.0, 10.0, {2.5, 7.5}, {{21.0, 12.0}}},
        {"a surcharge over two rates",
         412.0,
         0.0,
         {0.0, 0.0},
         {{10.5, 3.0}, {21.0, 9.0}},
         {{u"A1"_s, 10.5}, {u"H1"_s, 21.0}}},
        {"a total below the lines is all discount", 390.0, 0.0, {2.5, 7.5}, {}},
        {"nothing", 400.0, 0.0, {0.0, 0.0}, {}},
        {"one cent goes to the largest remainder", 399.99, 0.0, {0.0, 0.01}, {}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        VentaAFacturar v = venta();
        v.total = c.total;
        v.descuento = c.descuento;
        v.tasas = c.tasas;
        const Registro r = registro_factura(v);
        const auto& items = r.at("items").as_list();
        // This is an assertion that stops the test because the loop below indexes the items after
        // the two sale lines.
        ASSERT_EQ(items.size(), 2 + c.recargos.size());
        std::vector<double> bonificaciones = campo(r, "bonificacion");
        // Drops the entries of the "Recargo" lines; their own zero discount is checked by the
        // whole-record comparison below.
        bonificaciones.resize(2);
        // The vectors compare doubles exactly, so a share must be the double nearest to its cents;
        // a residue from floating-point arithmetic would fail.
        EXPECT_EQ(bonificaciones, c.bonificaciones);
        // Compared by position, so with two rates the 10.5 % line must come before the 21 % one.
        for (std::size_t k = 0; k < c.recargos.size(); ++k)
            EXPECT_EQ(items.at(2 + k).as_record(), (Registro{{"codigo", ""},
                                                             {"descripcion", "Recargo"},
                                                             {"cantidad", 1.0},
                                                             {"precio", c.recargos[k].second},
                                                             {"importe", c.recargos[k].second},
                                                             {"bonificacion", 0.0},
                                                             {"tasa_iva", c.recargos[k].first},
                                                             {"umed", 7}}));
    }
}

TEST(RegistroFactura, TheCentsTheSaleRoundedAwayAreNeitherADiscountNorASurcharge)
{
    // Half kilos of cheese: 10,005 + 15,005 is charged 25,01; 400 g of three kinds: 4,004 + 8,004 +
    // 12,004 is charged 24,01. Rounded line by line they would be 25,02 and 24,00.
    const Rows medios = {{u"Q1"_s, u"Queso"_s, 20.01, 0.5}, {u"Q2"_s, u"Queso azul"_s, 30.01, 0.5}};
    const Rows gramos = {
        {u"F1"_s, u"Fiambre"_s, 10.01, 0.4}, {u"F2"_s, u"Jamón"_s, 20.01, 0.4}, {u"F3"_s, u"Salame"_s, 30.01, 0.4}};
    struct Caso
    {
        const char* nombre;
        Rows lineas;
        std::optional<double> subtotal;
        double total;
        double descuento;
        std::vector<double> importes;
        std::vector<double> bonificaciones;
        double recargo; // the "Recargo" line, 0 for none
    };
    // The line amounts are made to add up to the sale as it was rounded once. In the first case
    // both lines leave half a cent over 10.00 and 15.00, and the one cent missing from 25.01 goes
    // to the earlier line. The discount of 5 is then shared over those amounts: 200.12 and 299.88
    // cents round down to 200 and 299, and the cent left goes to the second, giving 2.00 and 3.00.
    // The last case charges 25.01 over 24.01, so 1.00 is a real surcharge.
    const Caso casos[] = {
        {"the sale rounded down", medios, 25.01, 25.01, 0, {10.01, 15.0}, {0, 0}, 0},
        {"the sale rounded up", gramos, 24.01, 24.01, 0, {4.01, 8.0, 12.0}, {0, 0, 0}, 0},
        {"no subtotal stored", medios, std::nullopt, 25.01, 0, {10.01, 15.0}, {0, 0}, 0},
        {"a discount of its own", medios, 25.01, 20.01, 5, {10.01, 15.0}, {2.0, 3.0}, 0},
        {"a surcharge of its own", gramos, 24.01, 25.01, 0, {4.01, 8.0, 12.0}, {0, 0, 0}, 1.0},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        VentaAFacturar v = venta();
        v.lineas = c.lineas;
        // The base sale's rates belong to other product codes. Without an entry for each new code
        // the record would be refused for a missing rate before any amount was compared.
        v.tasas.clear();
        for (const Row& l : c.lineas)
            v.tasas.insert(l.value(0).toString(), 21.0);
        v.subtotal = c.subtotal;
        v.total = c.total;
        v.descuento = c.descuento;
        const Registro r = registro_factura(v);
        const auto lineas = static_cast<std::size_t>(c.lineas.size());
        std::vector<double> importes = campo(r, "importe");
        std::vector<double> bonificaciones = campo(r, "bonificacion");
        // Every line here has the 21 % rate, so a surcharge makes one extra item at most, and it
        // is the last one.
        const double recargo = importes.size() > lineas ? importes.back() : 0.0;
        ASSERT_EQ(importes.size(), lineas + (c.recargo != 0 ? 1u : 0u));
        importes.resize(lineas);
        bonificaciones.resize(lineas);
        EXPECT_EQ(importes, c.importes);
        EXPECT_EQ(bonificaciones, c.bonificaciones);
        EXPECT_EQ(recargo, c.recargo);
        // The invoice must add up to what the customer paid. The sum is done in whole cents, so
        // double errors cannot hide or fake a difference: with the discount of 5, 1001 + 1500 -
        // 200 - 300 = 2001, the 20.01 charged.
        std::int64_t cobrado = montos::centavos(recargo);
        for (std::size_t i = 0; i < importes.size(); ++i)
            cobrado += montos::centavos(importes[i]) - montos::centavos(bonificaciones[i]);
        EXPECT_EQ(cobrado, montos::centavos(c.total));
    }
}

TEST(RegistroFactura, EachLineGoesOutWithTheRateStoredWithTheSaleLine)
{
    // The rate stored with the line, and the service's VAT id it goes out with.
    const std::vector<std::pair<double, int>> tabla = {{0.0, 3}, {2.5, 9}, {5.0, 8}, {10.5, 4}, {21.0, 5}, {27.0, 6}};
    for (const auto& [tasa, id] : tabla) {
        SCOPED_TRACE(tasa);
        VentaAFacturar v = venta();
        // Only the first product's rate varies, so the result also shows that a line's rate does
        // not leak into the next. A stored 0.0 is a valid rate, unlike an absent one, which is
        // refused below.
        v.tasas = {{u"A1"_s, tasa}, {u"H1"_s, 21.0}};
        EXPECT_EQ(campo(registro_factura(v), "tasa_iva"), (std::vector<double>{tasa, 21.0}));
        EXPECT_EQ(Comprobante::iva_id(tasa), id);
    }

    // A rate the service has no id for, or none stored, is refused before anything is sent, naming the
    // product; letter C carries no VAT and asks for none.
    struct Caso
    {
        QHash<QString, double> tasas;
        std::string error;
    };
    // The three rows put the bad rate on the second line, on the first, and leave it out. In the
    // middle row the second product has no rate either, yet the message names the first product:
    // the check stops at the first line at fault. Rates are printed with a decimal comma and no
    // padding, as in "12,5" and "3".
    for (const Caso& c : {
             Caso{{{u"A1"_s, 10.5}, {u"H1"_s, 3.0}},
                  "El producto Harina se vendió con un IVA de 3 %, que AFIP no admite (0; 2,5; 5; 10,5; 21 o 27 %): "
                  "no se puede facturar"},
             Caso{{{u"A1"_s, 12.5}},
                  "El producto Alfajor se vendió con un IVA de 12,5 %, que AFIP no admite (0; 2,5; "
                  "5; 10,5; 21 o 27 %): no se puede facturar"},
             Caso{{{u"A1"_s, 21.0}},
                  "El producto Harina no tiene guardado el IVA con que se vendió: no se puede facturar"},
         }) {
        SCOPED_TRACE(c.error);
        VentaAFacturar v = venta();
        v.tasas = c.tasas;
        try {
            registro_factura(v);
            ADD_FAILURE() << "built";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), c.error);
        }
        // The same sale, with the rates that were just refused, is built again as type 11. Both
        // lines must go out at 0, which shows that the stored rates are not consulted for that
        // letter.
        v.tipo_cbte = 11;
        v.tasa_tipo = 0.0;
        EXPECT_EQ(campo(registro_factura(v), "tasa_iva"), (std::vector<double>{0.0, 0.0}));
    }
}

TEST(RegistroFactura, EachLineCarriesTheTaxAuthoritysCodeOfItsUnit)
{
    // The product dialog's units first, then other ways of writing them.
    const std::vector<std::pair<QString, int>> tabla = {
        {u"Unidad"_s, 7}, {u"Kg"_s, 1},       {u"Gramos"_s, 14}, {u"Litros"_s, 5},   {u"Metros"_s, 2},
        {u"Caja"_s, 98},  {u"Paquete"_s, 96}, {u"Docena"_s, 9},  {u" METROS "_s, 2}, {u"kilogramos"_s, 1},
        {u"Litro"_s, 5},  {u""_s, 7},         {u"Bolsa"_s, 98},  {u"unidades"_s, 7},
    };
    // Case and outer spaces do not matter, an empty unit counts as units (7), and a name outside
    // the known ones, such as "Bolsa", gets the same 98 as "Caja".
    for (const auto& [unidad, codigo] : tabla)
        EXPECT_EQ(unidad_de_medida(unidad), codigo) << unidad.toStdString();

    VentaAFacturar v = venta();
    // Units are keyed by product code, like the rates; the first product is left out on purpose.
    v.unidades = {{u"H1"_s, u"Kg"_s}};
    EXPECT_EQ(campo(registro_factura(v), "umed"), (std::vector<double>{7, 1})) << "a line without a unit counts units";
}

TEST(RegistroFactura, TheRecordCarriesTheSaleAndTheCustomer)
{
    VentaAFacturar v = venta();
    v.tipo_cbte = 1;
    v.documento = u"20-12345678-6"_s;
    v.condicion_iva_receptor_id = 1;
    v.nombre_cliente = u"Ñandú SRL"_s;
    v.forma_pago = u"Tarjeta de débito"_s;
    const Registro r = registro_factura(v);
    EXPECT_EQ(r.at("n_venta"), Valor(7));
    EXPECT_EQ(r.at("tipo_cbte"), Valor(1));
    // The base sale does carry a date, 20240503, so this proves that it is left out and not merely
    // empty.
    EXPECT_FALSE(r.contains("fecha_cbte")) << "the run dates the invoice the day it asks for it, not the sale's";
    EXPECT_EQ(r.at("tipo_doc"), Valor(80));
    EXPECT_EQ(r.at("nro_doc"), Valor(20123456786LL));
    EXPECT_EQ(r.at("nombre_cliente"), Valor("Ñandú SRL"));
    EXPECT_EQ(r.at("forma_pago"), Valor("Tarjeta de débito"));
    EXPECT_EQ(r.at("condicion_iva_receptor_id"), Valor(1));
    EXPECT_EQ(r.at("id_impositivo"), Valor("IVA Responsable Inscripto")) << "printed by its name";
    EXPECT_FALSE(r.contains("periodo_desde")) << "goods: no service period";
    EXPECT_FALSE(r.contains("punto_vta")) << "the run takes the setting";
    // The second line has quantity 2, so amount and unit price differ (2 x 150 = 300) and a mix-up
    // of the two would show. Comparing the whole record also fails on an extra field.
    const Registro& item = r.at("items").as_list().at(1).as_record();
    EXPECT_EQ(item, (Registro{{"codigo", "H1"},
                              {"descripcion", "Harina"},
                              {"cantidad", 2.0},
                              {"precio", 150.0},
                              {"importe", 300.0},
                              {"bonificacion", 0.0},
                              {"tasa_iva", 21.0},
                              {"umed", 7}}));
}

TEST(RegistroFactura, ARecordThatCannotBeBuiltSaysWhy)
{
    struct Caso
    {
        std::function<void(VentaAFacturar&)> cambio;
        std::string error;
    };
    // Each row breaks one thing in an otherwise valid sale, so the message can come from that
    // change alone. Columns 2 and 3 are price and quantity, and the messages count lines from 1:
    // index 1 is "línea 2".
    for (const Caso& c : {
             Caso{[](VentaAFacturar& v) { v.lineas.clear(); }, "La venta no tiene productos para facturar"},
             Caso{[](VentaAFacturar& v) { v.lineas[1][2] = u"abc"_s; },
                  "La línea 2 de la venta no tiene un precio válido"},
             Caso{[](VentaAFacturar& v) { v.lineas[0][3] = QVariant(); },
                  "La línea 1 de la venta no tiene una cantidad válida"},
             Caso{[](VentaAFacturar& v) { v.total = -1.0; }, "El total de la venta no puede ser negativo"},
             Caso{[](VentaAFacturar& v) { v.condicion_iva_receptor_id.reset(); },
                  "Elegí la condición frente al IVA del cliente"},
             Caso{[](VentaAFacturar& v) { v.condicion_iva_receptor_id = 2; },
                  "Elegí la condición frente al IVA del cliente"}, // no condition of the service's
         }) {
        SCOPED_TRACE(c.error);
        VentaAFacturar v = venta();
        c.cambio(v);
        try {
            registro_factura(v);
            // Reached when the broken sale was accepted. Without it a row that throws nothing
            // would pass unnoticed.
            ADD_FAILURE() << "built";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), c.error);
        }
    }
}

} // namespace
