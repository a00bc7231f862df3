// The invoice being built: VAT per rate from prices that include it, totals that are exactly the sum
// of their parts, what each voucher letter prints and sends, and the answers that stop an
// authorisation.
#include "invoice/comprobante.h"
#include "invoice/montos.h"
#include "korvent/quillmar/quillmar.h"
#include "korvent_wsfev1/apoyo.h"
#include "testkit/pdftools.h"
#include "testkit/workdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>
#include <string>

using apoyo::contiene;
using korvent::Registro;
using korvent::Valor;
using korvent::wsfev1::WSFEv1;

namespace {

// The header gives only the type, the point of sale, today's date and the receiver's condition.
// The rest of what the requests below carry, such as concept 1, DocTipo 99 with DocNro 0 and the
// currency PES, comes from the defaults of Comprobante, so a change of those defaults shows up in
// these tests.
Comprobante deTipo(int tipo)
{
    // The receiver a voucher of each letter may have: a registered taxpayer for A, else a final consumer.
    return Comprobante(Registro{{"tipo_cbte", tipo},
                                {"punto_vta", 3},
                                {"fecha_cbte", apoyo::hoy()},
                                {"condicion_iva_receptor_id", tipo == 1 ? 1 : 5}});
}

// Amounts are compared as whole cents because sums of doubles are not exact: five rounded amounts
// added as doubles may miss the total by a tiny fraction, while their cents add up exactly or not
// at all.
std::int64_t cents(const Valor& v)
{
    return montos::centavos(v.to_double());
}

/// The header's total against its parts, and the lines against the subtotal they print under: the
/// total, or for letters A and M the amount without VAT.
void sumasExactas(const Comprobante& comp)
{
    const Registro& h = comp.encabezado;
    // For two alfajores at 121 on a B this reads 24200 = 20000 + 4200 + 0 + 0 + 0. No tolerance is
    // given: one cent lost in rounding fails the test.
    EXPECT_EQ(cents(h.at("imp_total")), cents(h.at("imp_neto")) + cents(h.at("imp_iva")) + cents(h.at("imp_op_ex"))
                                            + cents(h.at("imp_tot_conc")) + cents(h.at("imp_trib")));
    std::int64_t lineas = 0;
    for (const Registro& l : comp.items)
        lineas += cents(l.at("importe"));
    const bool discrimina = Comprobante::discrimina_iva(h.at("tipo_cbte").as_int());
    // On an A the lines print without VAT, so 242,00 less 42,00 leaves the 200,00 that the line
    // shows. On a B or C nothing is subtracted and the lines must reach the total itself.
    EXPECT_EQ(lineas, cents(h.at("imp_total")) - (discrimina ? cents(h.at("imp_iva")) + cents(h.at("imp_trib")) : 0));
    std::int64_t neto = 0;
    std::int64_t iva = 0;
    for (const Registro& i : comp.ivas) {
        neto += cents(i.at("base_imp"));
        iva += cents(i.at("importe"));
    }
    // A letter without VAT has no subtotals to add: the C below keeps its whole 242,00 in imp_neto
    // with an empty ivas, so comparing the two sums would set 0 against 24200.
    if (!Comprobante::sin_iva(h.at("tipo_cbte").as_int())) {
        EXPECT_EQ(neto, cents(h.at("imp_neto")));
        EXPECT_EQ(iva, cents(h.at("imp_iva")));
    }
}

// The same sale, two units at 121 with VAT included, is issued as B, A and C. At 21 % the 242
// holds 242 / 1,21 = 200 net and 42 of VAT; the letter decides which of these figures the line and
// the header show.
TEST(Comprobante, TwoLinesOf121At21PercentByLetter)
{
    struct Caso
    {
        int tipo;
        double precio;       // the unit price the line prints
        double importe;      // the line amount it prints
        double netoEsperado; // header imp_neto
        double ivaEsperado;  // header imp_iva
        bool conAlicuota;    // a VAT subtotal {5, 200, 42}
    };
    for (const Caso& c : {Caso{6, 121.0, 242.0, 200.0, 42.0, true}, Caso{1, 100.0, 200.0, 200.0, 42.0, true},
                          Caso{11, 121.0, 242.0, 242.0, 0.0, false}}) {
        SCOPED_TRACE(c.tipo);
        Comprobante comp = deTipo(c.tipo);
        // The price passed in is the shop's price with VAT for every letter; agregar_item itself
        // takes the VAT out for an A. The C passes rate 0, so nothing is split off and its net
        // equals its total.
        comp.agregar_item("Alfajor", 2, 121.0, c.tipo == 11 ? 0.0 : 21.0, 7, "A1", 0.0);

        const Registro& h = comp.encabezado;
        EXPECT_EQ(h.at("imp_total"), Valor(242.0));
        EXPECT_EQ(h.at("imp_neto"), Valor(c.netoEsperado));
        EXPECT_EQ(h.at("imp_iva"), Valor(c.ivaEsperado));
        ASSERT_EQ(comp.items.size(), 1u);
        const Registro& linea = comp.items[0];
        // The unit price of an A comes from dividing 121 by 1,21 and is compared with a tolerance,
        // whereas the amounts are rounded to cents and must match exactly.
        EXPECT_NEAR(linea.at("precio").to_double(), c.precio, 1e-9);
        EXPECT_EQ(linea.at("importe"), Valor(c.importe));
        if (c.conAlicuota) {
            ASSERT_EQ(comp.ivas.size(), 1u);
            EXPECT_EQ(comp.ivas[0], (Registro{{"iva_id", 5}, {"base_imp", 200.0}, {"importe", 42.0}}));
            EXPECT_EQ(linea.at("iva_id"), Valor(5));
            // Letter A shows VAT per rate only: a line carries none of its own.
            EXPECT_EQ(linea.at("imp_iva"), c.tipo == 1 ? Valor() : Valor(42.0));
        } else {
            // For a C the line keeps its VAT keys with null values, and no subtotal is created,
            // not even one of zero.
            EXPECT_TRUE(comp.ivas.empty());
            EXPECT_TRUE(linea.at("iva_id").is_null());
            EXPECT_TRUE(linea.at("imp_iva").is_null());
        }
        // No sample values on any line; the unit is "unidades".
        for (const char* clave : {"u_mtx", "cod_mtx", "despacho", "dato_a"})
            EXPECT_TRUE(linea.at(clave).is_null()) << clave;
        EXPECT_EQ(linea.at("umed"), Valor(7));
        sumasExactas(comp);
    }
}

// Five lines share four rates, since Yerba and Gaseosa are both at 21 %. The line amounts are
// 5399,97 + 1387,66 + 6,93 + 4599,00 + 100,00 = 11493,56. The grouping by rate matters: splitting
// the two lines at 21 % one by one would give 4462,79 + 5,73 = 4468,52, a cent more than the
// 4468,51 expected for the rate.
TEST(Comprobante, AMixedBasketIsInvoicedPerRateAndAddsUpToTheCent)
{
    Comprobante comp = deTipo(6);
    comp.agregar_item("Yerba", 3, 1799.99, 21.0, 7, "Y1", 0.0);
    comp.agregar_item("Harina", 1.5, 933.33, 10.5, 7, "H1", 12.34);
    comp.agregar_item("Gaseosa", 7, 0.99, 21.0, 7, "G1", 0.0);
    comp.agregar_item("Vino", 1, 4599.0, 27.0, 7, "V1", 0.0);
    comp.agregar_item("Libro", 1, 100.0, 2.5, 7, "L1", 0.0);

    // A fatal assertion, because ivas[0] is read further down.
    ASSERT_EQ(comp.ivas.size(), 4u);
    std::vector<std::int64_t> ids;
    for (const Registro& i : comp.ivas)
        ids.push_back(i.at("iva_id").as_int());
    EXPECT_EQ(ids, (std::vector<std::int64_t>{5, 4, 6, 9})); // in the order of first use
    // Rate 21: the gross of both lines (5399.97 + 6.93) split once, not line by line.
    EXPECT_EQ(comp.ivas[0], (Registro{{"iva_id", 5}, {"base_imp", 4468.51}, {"importe", 938.39}}));
    // 1.5 × 933.33 = 1399.995 rounds to 1400.00, less its discount.
    EXPECT_EQ(comp.items[1].at("importe"), Valor(1387.66));
    EXPECT_EQ(comp.encabezado.at("imp_total"), Valor(11493.56));
    sumasExactas(comp);
}

TEST(Comprobante, OnLetterALinesWithoutVatAddUpToEachRatesNet)
{
    // Three lines of 1,00 at 21 %: each rounds to 0,83 net, while the rate's 3,00 holds 2,48.
    Comprobante comp = deTipo(1);
    for (const char* codigo : {"T1", "T2", "T3"})
        comp.agregar_item("Tornillo", 1, 1.0, 21.0, 7, codigo, 0.0);
    comp.agregar_item("Harina", 2, 933.33, 10.5, 7, "H1", 12.34);
    comp.agregar_item("Exento", 1, 50.0, 3.0, 7, "E1", 0.0);
    std::vector<double> importes;
    for (const Registro& l : comp.items)
        importes.push_back(l.at("importe").to_double());
    // Three times 0,83 would be 2,49 against the rate's 2,48, so the first line gives up the spare
    // cent. Harina is (2 × 933,33 − 12,34) / 1,105 = 1678,12, and the line at 3 % keeps its 50,00
    // because no VAT is taken out of it.
    EXPECT_EQ(importes, (std::vector<double>{0.82, 0.83, 0.83, 1678.12, 50.0}));
    EXPECT_EQ(comp.ivas[0], (Registro{{"iva_id", 5}, {"base_imp", 2.48}, {"importe", 0.52}}));
    // The discount prints without VAT as well: 12,34 / 1,105.
    EXPECT_EQ(comp.items[3].at("bonif"), Valor(11.17));
    sumasExactas(comp);
}

// Two cases without VAT end in different totals. A rate the table does not know, here 3 %, counts
// as exempt (imp_op_ex), while a line with no rate at all goes to imp_tot_conc with 2 × 10 = 20.
// Neither one adds to the net or creates a subtotal.
TEST(Comprobante, RatesOutsideTheTableAreExemptAndNoRateIsOutsideVat)
{
    Comprobante comp = deTipo(6);
    comp.agregar_item("Exento", 1, 50.0, 3.0, 7, "E1", 0.0);
    comp.agregar_item("No gravado", 2, 10.0, std::nullopt, 7, "N1", 0.0);
    EXPECT_EQ(comp.encabezado.at("imp_op_ex"), Valor(50.0));
    EXPECT_EQ(comp.encabezado.at("imp_tot_conc"), Valor(20.0));
    EXPECT_EQ(comp.encabezado.at("imp_neto"), Valor(0.0));
    EXPECT_TRUE(comp.ivas.empty());
    for (const Registro& l : comp.items) {
        // Present and null are two separate promises: a line without VAT still has the key iva_id,
        // only with no value in it.
        EXPECT_TRUE(l.contains("iva_id")) << "the renderer needs the key";
        EXPECT_TRUE(l.at("iva_id").is_null());
    }
    sumasExactas(comp);
}

TEST(Comprobante, AServicePeriodMakesConceptThree)
{
    // Without a header the concept is 1. A service date that is filled in turns the given 2 into
    // 3, even if only one end of the period is there; an empty date counts as no period and leaves
    // the 2 alone.
    EXPECT_EQ(Comprobante().encabezado.at("concepto"), Valor(1));
    EXPECT_EQ(Comprobante(Registro{{"concepto", 2}, {"fecha_serv_hasta", "20260131"}}).encabezado.at("concepto"),
              Valor(3));
    EXPECT_EQ(Comprobante(Registro{{"concepto", 2}, {"fecha_serv_desde", ""}}).encabezado.at("concepto"), Valor(2));
}

/// The last number, then the request, against the loopback invoice service.
struct Servicio : testing::Test
{
    // The fake service is declared before its client, so it is destroyed after it and outlives
    // every call the client may make.
    fakes::FakeAfip afip;
    WSFEv1 ws;

    void SetUp() override
    {
        apoyo::conectar(ws, afip);
        // The test of letter C gets this same last number, 123, since the canned answer does not
        // depend on the type. Each authorisation asks for it first and then requests the next one,
        // 124.
        afip.responder("FECompUltimoAutorizado", "<PtoVta>3</PtoVta><CbteTipo>6</CbteTipo><CbteNro>123</CbteNro>");
    }
    std::string pedido() const { return afip.pedidos("FECAESolicitar").at(0).cuerpo; }
};

TEST_F(Servicio, AnInvoiceBIsNumberedAndSendsItsVatLine)
{
    afip.responder("FECAESolicitar", apoyo::respuestaCae("A", "", "<CAE>76503461238743</CAE>"));
    Comprobante comp = deTipo(6);
    comp.agregar_item("Alfajor", 2, 121.0, 21.0, 7, "A1", 0.0);
    ASSERT_TRUE(comp.autorizar(ws));

    EXPECT_EQ(comp.encabezado.at("cbte_nro"), Valor(124));
    EXPECT_EQ(comp.encabezado.at("cae"), Valor("76503461238743"));
    EXPECT_EQ(comp.encabezado.at("fch_venc_cae"), Valor("20261227"));
    EXPECT_EQ(comp.encabezado.at("resultado"), Valor("A"));
    const std::string cuerpo = pedido();
    // One unbroken string checks the order of the elements as well as their values. CbteDesde and
    // CbteHasta are both 124 because the request holds a single voucher.
    EXPECT_TRUE(contiene(cuerpo, "<Concepto>1</Concepto><DocTipo>99</DocTipo><DocNro>0</DocNro><CbteDesde>124"
                                 "</CbteDesde><CbteHasta>124</CbteHasta><CbteFch>"
                                     + apoyo::hoy()
                                     + "</CbteFch><ImpTotal>242.0"
                                       "</ImpTotal><ImpTotConc>0.0</ImpTotConc><ImpNeto>200.0</ImpNeto><ImpOpEx>0.0"
                                       "</ImpOpEx><ImpTrib>0.0</ImpTrib><ImpIVA>42.0</ImpIVA><MonId>PES</MonId>"))
        << cuerpo;
    EXPECT_TRUE(contiene(cuerpo, "<Iva><AlicIva><Id>5</Id><BaseImp>200.0</BaseImp><Importe>42.0</Importe></AlicIva>"
                                 "</Iva>"))
        << cuerpo;
    // Goods: no service period and no due date.
    for (const char* ausente : {"FchServDesde", "FchServHasta", "FchVtoPago"})
        EXPECT_FALSE(contiene(cuerpo, ausente)) << ausente;
}

TEST_F(Servicio, AnInvoiceCSendsNoVatAndARateZeroLineIsSentByA)
{
    afip.responder("FECAESolicitar", apoyo::respuestaCae("A", "", "<CAE>76503461238743</CAE>"));
    Comprobante c = deTipo(11);
    c.agregar_item("Alfajor", 2, 121.0, 0.0, 7, "A1", 0.0);
    ASSERT_TRUE(c.autorizar(ws));
    // The C sends its whole 242,00 as ImpNeto with ImpIVA 0,0, and the block of VAT lines is left
    // out entirely instead of being sent empty.
    EXPECT_FALSE(contiene(pedido(), "<Iva>")) << pedido();
    EXPECT_TRUE(contiene(pedido(), "<ImpNeto>242.0</ImpNeto><ImpOpEx>0.0</ImpOpEx><ImpTrib>0.0</ImpTrib>"
                                   "<ImpIVA>0.0</ImpIVA>"))
        << pedido();
}

TEST_F(Servicio, RefusalsAndIncompleteAnswersCarryATextAndLeaveNoCae)
{
    // The flag rechazo tells the kinds of failure apart by exception type: FacturaRechazada when
    // the service said no, a plain std::runtime_error when it said yes but its answer is of no
    // use. The third case is of the second kind, as it is approved with an empty CAE.
    struct Caso
    {
        std::string respuesta;
        std::string texto;
        bool rechazo;
    };
    for (const Caso& c : {
             Caso{fakes::FakeAfip::soloErrores({{10015, "El campo DocNro es invalido"}}),
                  "10015: El campo DocNro es invalido", true},
             Caso{apoyo::respuestaCae("R", apoyo::obs(10048, "Msg de observacion"), "<CAE />"),
                  "AFIP rechazó la factura (resultado R): 10048: Msg de observacion", true},
             Caso{apoyo::respuestaCae("A", "", "<CAE />"), "AFIP autorizó la factura pero no devolvió su CAE", false},
         }) {
        SCOPED_TRACE(c.texto);
        afip.responder("FECAESolicitar", c.respuesta);
        Comprobante comp = deTipo(6);
        comp.agregar_item("Alfajor", 2, 121.0, 21.0, 7, "A1", 0.0);
        // What the failing call writes to stderr is kept out of the test's output. Both handlers
        // fall through to the matching GetCapturedStderr; googletest allows one capture at a time,
        // so an open one would break the next round.
        testing::internal::CaptureStderr();
        try {
            comp.autorizar(ws);
            ADD_FAILURE() << "authorised";
        } catch (const FacturaRechazada& e) {
            // The narrower type is caught first, which leaves the handler after it only the
            // failures that are not a refusal.
            EXPECT_TRUE(c.rechazo);
            EXPECT_EQ(e.what(), c.texto);
        } catch (const std::runtime_error& e) {
            EXPECT_FALSE(c.rechazo);
            EXPECT_EQ(e.what(), c.texto);
        }
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(comp.encabezado.at("cae"), Valor(""));
    }
}

TEST_F(Servicio, NoLastNumberStopsBeforeAnythingIsAsked)
{
    afip.responderErrores("FECompUltimoAutorizado", {{501, "Error interno de base de datos"}});
    Comprobante comp = deTipo(6);
    comp.agregar_item("Alfajor", 1, 121.0, 21.0, 7, "A1", 0.0);
    // The same voucher is tried twice, so a failed attempt must leave it fit for another. Error
    // 501 is a general failure and must not arrive as TicketRechazado, the type kept for a refused
    // ticket, as with 600 below.
    try {
        comp.autorizar(ws);
        ADD_FAILURE() << "authorised";
    } catch (const TicketRechazado&) {
        ADD_FAILURE() << "not a refused ticket";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "AFIP no informó el último número autorizado: 501: Error interno de base de datos");
    }

    // The service refusing the ticket (600) says so, in its own words: a new login may settle it.
    afip.responderErrores("FECompUltimoAutorizado", {{600, "ValidacionDeToken: No validaron las credenciales"}});
    try {
        comp.autorizar(ws);
        ADD_FAILURE() << "authorised";
    } catch (const TicketRechazado& e) {
        EXPECT_STREQ(e.what(), "600: ValidacionDeToken: No validaron las credenciales");
    }
    // This covers both attempts: without a last number there is no next one to request, so
    // authorisation ends before FECAESolicitar.
    EXPECT_TRUE(afip.pedidos("FECAESolicitar").empty());
}

/// A renderer as the invoice run prepares it, on the shipped layout.
korvent::quillmar::FEPDF renderer()
{
    korvent::quillmar::FEPDF fepdf;
    fepdf.CargarFormato((testkit::workDir() / "facturacion" / "plantillas" / "factura.csv").string());
    fepdf.CUIT = apoyo::CUIT;
    fepdf.AgregarDato("EMPRESA", "Almacén Ñandú");
    return fepdf;
}

TEST(ComprobantePdf, AnInvoiceAPrintsNetUnitPricesAndItsVatApart)
{
    Comprobante comp = deTipo(1);
    comp.agregar_item("Alfajor", 2, 121.0, 21.0, 7, "A1", 0.0);
    // The number and the CAE are set by hand as an authorisation would leave them, so the printing
    // is tested without a service.
    comp.encabezado.set("cbte_nro", 124);
    comp.encabezado.set("cae", "76503461238743");
    comp.encabezado.set("fch_venc_cae", "20261227");
    comp.encabezado.set("resultado", "A");
    auto fepdf = renderer();
    const std::filesystem::path salida = testkit::workDir() / "salida" / "a.pdf";
    EXPECT_EQ(comp.generar_pdf(fepdf, salida.string()), salida.string());

    const std::string texto = testkit::pdfText(salida);
    EXPECT_TRUE(contiene(texto, "100,00")) << texto; // the unit price, net
    EXPECT_TRUE(contiene(texto, "200,00")) << texto; // net
    EXPECT_TRUE(contiene(texto, "42,00")) << texto;  // VAT 21 %
    EXPECT_TRUE(contiene(texto, "242,00")) << texto; // total
    // The point of sale is padded to five digits and the number to eight: 3 and 124 print as
    // 00003-00000124.
    EXPECT_TRUE(contiene(texto, "00003-00000124")) << texto;
    EXPECT_TRUE(contiene(texto, "76503461238743")) << texto;
}

TEST(ComprobantePdf, ATemplateThatCannotBeFilledWritesNoFile)
{
    Comprobante comp = deTipo(1);
    comp.agregar_item("Alfajor", 1, 121.0, 21.0, 7, "A1", 0.0);
    comp.encabezado.set("cbte_nro", 7);
    // The subtotal is pushed straight into ivas, past agregar_item, to put a code there that the
    // renderer cannot name.
    comp.ivas.push_back(Registro{{"iva_id", 99}, {"base_imp", 1.0}, {"importe", 1.0}}); // no such VAT code
    auto fepdf = renderer();
    const std::filesystem::path salida = testkit::workDir() / "salida" / "b.pdf";
    testing::internal::CaptureStdout();
    EXPECT_THROW(comp.generar_pdf(fepdf, salida.string()), std::runtime_error);
    testing::internal::GetCapturedStdout();
    // The failure must not leave a half-written PDF that could be taken for an invoice. The name
    // b.pdf is used by this test alone, so a file from the test above cannot disturb the check.
    EXPECT_FALSE(std::filesystem::exists(salida));
}

} // namespace
