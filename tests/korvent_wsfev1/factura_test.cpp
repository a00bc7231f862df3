// The client's starting state and the pending invoice record: CrearFactura, the builders and the
// field access. No service is involved.
#include "korvent/wsfev1/wsfev1.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using korvent::Registro;
using korvent::Valor;
using korvent::wsfev1::WSFEv1;

// A record yields its keys in the order they were added, so comparing this list checks the order
// as well as the set of keys.
std::vector<std::string> claves(const Registro& r)
{
    std::vector<std::string> out;
    for (const auto& [clave, valor] : r)
        out.push_back(clave);
    return out;
}

TEST(Cliente, StartsWithEveryResultAttributeReset)
{
    WSFEv1 ws;
    // The trailing space is part of the value.
    EXPECT_EQ(ws.Version, "3.27c ");
    EXPECT_FALSE(ws.HOMO);
    EXPECT_EQ(ws.WSDL, "https://wswhomo.afip.gov.ar/wsfev1/service.asmx?WSDL");
    EXPECT_TRUE(ws.LanzarExcepciones);
    EXPECT_TRUE(ws.Reprocesar);
    // Result attributes start in one of two empty states, and comparisons tell them apart: empty
    // text for these, null for the group below. The loops go over pointers, so the members
    // themselves are examined and not copies.
    for (const Valor* texto : {&ws.Resultado, &ws.CAE, &ws.CAEA, &ws.Vencimiento, &ws.Reproceso, &ws.EmisionTipo,
                               &ws.FechaCbte, &ws.FchProceso, &ws.Periodo})
        EXPECT_EQ(*texto, Valor(""));
    for (const Valor* nulo :
         {&ws.CbteNro, &ws.CbtDesde, &ws.CbtHasta, &ws.PuntoVenta, &ws.ImpTotal, &ws.ImptoLiq, &ws.AppServerStatus})
        EXPECT_TRUE(nulo->is_null());
    EXPECT_EQ(ws.ErrMsg, "");
    EXPECT_TRUE(ws.Errores.empty());
    // No pending record and no batch list exist yet. They are separate states, one started by
    // CrearFactura and the other by IniciarFacturasX.
    EXPECT_FALSE(ws.factura);
    EXPECT_FALSE(ws.facturas);
    EXPECT_TRUE(ws.Cuit.is_null());
    EXPECT_EQ(WSFEv1::com.progid, "WSFEv1");
    // The published names are counted, so adding or removing a public method or attribute means
    // updating these figures.
    EXPECT_EQ(WSFEv1::com.public_methods.size(), 43u);
    EXPECT_EQ(WSFEv1::com.public_attrs.size(), 37u);
}

TEST(CrearFactura, DefaultsGiveTwentyFourKeysInOrder)
{
    WSFEv1 ws;
    EXPECT_TRUE(ws.CrearFactura());
    ASSERT_TRUE(ws.factura);
    // Service period, advance code and receiver's condition are not among the defaults: a record
    // has those keys only when a value is given. The six lists come last and start empty.
    EXPECT_EQ(claves(*ws.factura),
              (std::vector<std::string>{"tipo_doc",   "nro_doc",    "tipo_cbte",    "punto_vta",       "cbt_desde",
                                        "cbt_hasta",  "imp_total",  "imp_tot_conc", "imp_neto",        "imp_iva",
                                        "imp_trib",   "imp_op_ex",  "fecha_cbte",   "fecha_venc_pago", "moneda_id",
                                        "moneda_ctz", "concepto",   "fecha_hs_gen", "cbtes_asoc",      "tributos",
                                        "iva",        "opcionales", "compradores",  "actividades"}));
    // The text form also pins the kind of each default: counters are whole numbers, amounts are
    // 0.0, the exchange rate is text, and an unset payment date is None while the voucher date is
    // an empty text.
    EXPECT_EQ(Valor(*ws.factura).repr(),
              "{'tipo_doc': 80, 'nro_doc': '', 'tipo_cbte': 1, 'punto_vta': 0, 'cbt_desde': 0, 'cbt_hasta': 0, "
              "'imp_total': 0.0, 'imp_tot_conc': 0.0, 'imp_neto': 0.0, 'imp_iva': 0.0, 'imp_trib': 0.0, "
              "'imp_op_ex': 0.0, 'fecha_cbte': '', 'fecha_venc_pago': None, 'moneda_id': 'PES', "
              "'moneda_ctz': '1.0000', 'concepto': 1, 'fecha_hs_gen': None, 'cbtes_asoc': [], 'tributos': [], "
              "'iva': [], 'opcionales': [], 'compradores': [], 'actividades': []}");
}

TEST(CrearFactura, ServicePeriodAndAdvanceCodeOnlyWhenTheySaySomething)
{
    WSFEv1 ws;
    // Empty text, zero and null all count as nothing to say for these three keys, so none of them
    // is created.
    ws.CrearFactura(Registro{{"fecha_serv_desde", ""}, {"fecha_serv_hasta", 0}, {"caea", nullptr}});
    EXPECT_FALSE(ws.factura->contains("fecha_serv_desde"));
    EXPECT_FALSE(ws.factura->contains("fecha_serv_hasta"));
    EXPECT_FALSE(ws.factura->contains("caea"));

    // Named values as the invoicing front passes its whole header: names it does not take are ignored.
    ws.CrearFactura(Registro{{"concepto", 2},
                             {"fecha_serv_desde", "20261201"},
                             {"fecha_serv_hasta", "20261231"},
                             {"caea", "31234567890123"},
                             {"cbte_nro", 42},
                             {"nombre_cliente", "Juan"}});
    EXPECT_EQ(ws.factura->at("fecha_serv_desde"), Valor("20261201"));
    EXPECT_EQ(ws.factura->at("caea"), Valor("31234567890123"));
    EXPECT_EQ(ws.factura->at("concepto"), Valor(2));
    EXPECT_FALSE(ws.factura->contains("cbte_nro"));
    EXPECT_FALSE(ws.factura->contains("nombre_cliente"));
    // The 24 default keys plus the two period dates and the advance code. The concept only changes
    // the value of a key that is already there.
    EXPECT_EQ(ws.factura->size(), 27u);
}

TEST(CrearFactura, TheReceiversVatConditionIsKeptOnlyWhenGiven)
{
    WSFEv1 ws;
    // The receiver's condition is the last argument, number 22, so the advance code and the
    // generation time before it have to be passed as empty.
    ws.CrearFactura(1, 80, "", 6, 3, 1, 1, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, "", {}, {}, {}, "PES", "1.0000", {}, {}, 5);
    EXPECT_EQ(claves(*ws.factura).back(), "condicion_iva_receptor_id");
    EXPECT_EQ(ws.ObtenerCampoFactura("condicion_iva_receptor_id"), "5");

    ws.CrearFactura(Registro{{"condicion_iva_receptor_id", 1}, {"tipo_cbte", 1}});
    EXPECT_EQ(ws.ObtenerCampoFactura("condicion_iva_receptor_id"), "1");

    // Not given: no key (so nothing is sent), until it is set like the few other optional fields.
    ws.CrearFactura(Registro{{"condicion_iva_receptor_id", nullptr}});
    EXPECT_FALSE(ws.factura->contains("condicion_iva_receptor_id"));
    // A missing key reads as "None", the same text a null value gives, so callers cannot tell the
    // two apart by this method.
    EXPECT_EQ(ws.ObtenerCampoFactura("condicion_iva_receptor_id"), "None");
    EXPECT_EQ(ws.Excepcion, "") << "a missing key is no misfit";
    // Setting the field creates the key, which the record did not have. That works for a short
    // list of optional names and is refused for others.
    EXPECT_TRUE(ws.EstablecerCampoFactura("condicion_iva_receptor_id", 4));
    EXPECT_EQ(ws.ObtenerCampoFactura("condicion_iva_receptor_id"), "4");
}

TEST(CrearFactura, ANewRecordDropsTheListsOfTheOldOne)
{
    WSFEv1 ws;
    ws.CrearFactura();
    ws.AgregarIva(5, 100.0, 21.0);
    ws.AgregarCmpAsoc(1, 2, 3);
    // A second handle on the first record. CrearFactura builds a new record and does not empty
    // this one, so the VAT line added above must still be in it.
    const auto anterior = ws.factura;
    ws.CrearFactura();
    EXPECT_TRUE(ws.factura->at("iva").as_list().empty());
    EXPECT_TRUE(ws.factura->at("cbtes_asoc").as_list().empty());
    EXPECT_EQ(anterior->at("iva").size(), 1u) << "the old record is left to whoever still holds it";
}

TEST(Builders, AppendEntriesWithTheirKeys)
{
    WSFEv1 ws;
    ws.CrearFactura();
    // A tax number and a date that are not given leave no key in the entry. In the next call the
    // tax number is given as empty text and its key is kept: here only an absent value drops a
    // key, not an empty one.
    ws.AgregarCmpAsoc(1, 4002, 41);
    ws.AgregarCmpAsoc(Registro{{"tipo", 3}, {"pto_vta", 4002}, {"nro", 7}, {"cuit", ""}, {"fecha", "20261201"}});
    ws.AgregarTributo(99, "Impuesto municipal", 100.0, 1, 1.0);
    // The builder has no value called alicuota, so that name is ignored and does not appear in the
    // entry below.
    ws.AgregarIva(Registro{{"iva_id", 5}, {"base_imp", 100.0}, {"importe", 21.0}, {"alicuota", 21}});
    ws.AgregarOpcional(2, "1234");
    // Without arguments the buyer gets document type 80, number 0 and a share of 100.0.
    ws.AgregarComprador();
    ws.AgregarActividad(620100);
    // The period is a single entry and not a list. Its missing end date is kept as None, unlike
    // the absent fields of an associated voucher.
    ws.AgregarPeriodoComprobantesAsociados("20261201");
    const Registro& f = *ws.factura;
    EXPECT_EQ(f.at("cbtes_asoc").repr(), "[{'tipo': 1, 'pto_vta': 4002, 'nro': 41}, {'tipo': 3, 'pto_vta': 4002, "
                                         "'nro': 7, 'cuit': '', 'fecha': '20261201'}]");
    EXPECT_EQ(f.at("tributos").repr(), "[{'tributo_id': 99, 'desc': 'Impuesto municipal', 'base_imp': 100.0, "
                                       "'alic': 1, 'importe': 1.0}]");
    EXPECT_EQ(f.at("iva").repr(), "[{'iva_id': 5, 'base_imp': 100.0, 'importe': 21.0}]");
    EXPECT_EQ(f.at("opcionales").repr(), "[{'opcional_id': 2, 'valor': '1234'}]");
    EXPECT_EQ(f.at("compradores").repr(), "[{'doc_tipo': 80, 'doc_nro': 0, 'porcentaje': 100.0}]");
    EXPECT_EQ(f.at("actividades").repr(), "[{'actividad_id': 620100}]");
    EXPECT_EQ(f.at("periodo_cbtes_asoc").repr(), "{'fecha_desde': '20261201', 'fecha_hasta': None}");
}

TEST(Builders, WithoutAPendingRecordFailAndLeaveTheResultAttributes)
{
    WSFEv1 ws;
    // Leftovers of an earlier call. The builders throw here but must neither clear these
    // attributes nor write their own failure into them, so a caller can still read the last
    // service error.
    ws.ErrMsg = "600: ValidacionDeToken";
    ws.Excepcion = "falla anterior";
    EXPECT_THROW(ws.AgregarIva(5, 100.0, 21.0), korvent::RuntimeError);
    EXPECT_THROW(ws.AgregarCmpAsoc(), korvent::RuntimeError);
    EXPECT_THROW(ws.EstablecerCampoFactura("caea", "1"), korvent::RuntimeError);
    EXPECT_EQ(ws.ErrMsg, "600: ValidacionDeToken");
    EXPECT_EQ(ws.Excepcion, "falla anterior");
}

TEST(EstablecerCampoFactura, SetsKnownKeysAndTheFiveExtraOnes)
{
    WSFEv1 ws;
    ws.CrearFactura();
    // This key is not in a new record, yet it is one of the extra names the method accepts, so it
    // is created.
    EXPECT_TRUE(ws.EstablecerCampoFactura("fch_venc_cae", "20261227"));
    EXPECT_EQ(ws.factura->at("fch_venc_cae"), Valor("20261227"));
    // A name that is neither in the record nor among the extra ones is refused with false. It
    // raises nothing and adds no key.
    EXPECT_FALSE(ws.EstablecerCampoFactura("cae", "76503461238743"));
    EXPECT_FALSE(ws.factura->contains("cae"));
    // The value replaces the whole list and its entries are not checked: one with an id alone is
    // stored as it is.
    EXPECT_TRUE(ws.EstablecerCampoFactura("iva", Valor::lista({Valor::registro({{"iva_id", 4}})})));
    EXPECT_EQ(ws.factura->at("iva").repr(), "[{'iva_id': 4}]");
    // The text is stored as given, without being turned into a number or losing its second
    // decimal.
    EXPECT_TRUE(ws.EstablecerCampoFactura("imp_total", "121.00"));
    EXPECT_EQ(ws.factura->at("imp_total"), Valor("121.00"));
}

TEST(ObtenerCampoFactura, ReadsFieldsInTheirTextForm)
{
    WSFEv1 ws;
    // With no record at all, a read gives "None" and leaves a message. Once a record exists, the
    // same missing key gives "None" with no message, as one of the cases below shows.
    EXPECT_EQ(ws.ObtenerCampoFactura("cae"), "None");
    EXPECT_EQ(ws.Excepcion, "El campo cae solicitado no existe");

    ws.CrearFactura(1, 80, "30500010912", 1, 4002, 42, 42, 121.0);
    ws.AgregarIva(5, 100.0, 21.0);
    ws.AgregarIva(4, 10.0, 1.05);
    ws.Excepcion.clear();
    // A path into the record, the text it should give and the message it should leave in
    // Excepcion.
    struct Caso
    {
        std::vector<Valor> campos;
        std::string texto;
        std::string excepcion;
    };
    // The VAT list has two entries, so index -1 is the second one (1.05), while 2 and -3 fall
    // outside. A name used on a list or an index used on a number is a misfit and leaves a message
    // naming that step. A missing first key, or a null met on the way, ends the read quietly with
    // "None".
    const std::vector<Caso> casos = {
        {{"iva", 0, "importe"}, "21.0", ""},
        {{"iva", -1, "importe"}, "1.05", ""},
        {{"moneda_ctz"}, "1.0000", ""},
        {{"cbt_desde"}, "42", ""},
        {{"nro_doc"}, "30500010912", ""},
        {{"fecha_venc_pago"}, "None", ""},
        {{"cae"}, "None", ""},
        {{"iva", 2, "importe"}, "None", "El campo 2 solicitado no existe"},
        {{"iva", -3}, "None", "El campo -3 solicitado no existe"},
        {{"iva", "importe"}, "None", "El campo importe solicitado no existe"},
        {{"imp_total", 0}, "None", "El campo 0 solicitado no existe"},
        {{"fecha_venc_pago", "x"}, "None", ""},
    };
    for (const auto& c : casos) {
        // Emptied before each case, so a message can only come from the read being tested.
        ws.Excepcion.clear();
        EXPECT_EQ(ws.ObtenerCampoFactura(c.campos), c.texto) << Valor(c.campos).repr();
        EXPECT_EQ(ws.Excepcion, c.excepcion) << Valor(c.campos).repr();
    }
    // A path that stops at an entry gives the whole entry as text, and the empty path below gives
    // the whole record.
    EXPECT_EQ(ws.ObtenerCampoFactura("iva", 0), "{'iva_id': 5, 'base_imp': 100.0, 'importe': 21.0}");
    EXPECT_TRUE(ws.ObtenerCampoFactura().starts_with("{'tipo_doc': 80, 'nro_doc': '30500010912',"));
}

} // namespace
