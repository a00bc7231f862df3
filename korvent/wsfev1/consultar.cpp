// CompConsultar: one registered voucher, read back as the pending record or compared with it.
#include "korvent/utils/capturar.h"
#include "korvent/utils/verifica.h"
#include "korvent/wsfev1/detalle.h"
#include "korvent/wsfev1/wsfev1.h"

#include <functional>
#include <iostream>

namespace korvent::wsfev1 {

using detalle::item;
using detalle::items;
using detalle::opcional;

namespace {

// Null, a numeric zero and anything of size 0, such as "" or an empty list, count as no value. The
// text "0" has size 1 and does not.
bool falso(const Valor& v)
{
    if (v.is_null())
        return true;
    if (v.is_number())
        return v.to_double() == 0.0;
    return v.size() == 0;
}

// An amount of the pending record as the comparison reads it: no value, "" and zero are 0.0.
double realOCero(const Valor& v)
{
    // The test comes first so that null and "" never reach comoReal: "" gives 0.0, while "121.50"
    // is converted.
    return falso(v) ? 0.0 : comoReal(v);
}

// A missing key and a key holding null come out the same, as null, so callers need not tell them
// apart.
Valor opcionalDe(const Registro& r, std::string_view clave)
{
    const Valor* v = r.find(clave);
    return v == nullptr ? Valor() : *v;
}

// The entries of a list of the pending record (no value counts as none, as the request sends it).
const Valor::Lista& entradas(const Registro& f, std::string_view clave)
{
    // The function returns a reference, so the empty list has to be static to outlive the call. In
    // the other case the reference points into the record and is valid only while that record is
    // alive and unchanged.
    static const Valor::Lista vacia;
    const Valor& v = f.at(clave);
    return v.is_null() ? vacia : v.as_list();
}

// Keeps the order of the entries. An empty source gives an empty list, not null, unlike the lists
// that detalleFactura builds for a request.
Valor listaDe(const Valor::Lista& origen, const std::function<Valor(const Valor&)>& convertir)
{
    Valor out = Valor::lista();
    for (const Valor& e : origen)
        out.push_back(convertir(e));
    return out;
}

// The pending record with the service's names, as the registered voucher is compared with it.
Registro comparacion(const Registro& f)
{
    // The keys and the nesting have to match those of ResultGet, since verifica receives the two
    // records side by side. The point of sale is not among them; it is part of the query that
    // fetched the voucher.
    Registro c{
        {"Concepto", f.at("concepto")},  {"DocTipo", f.at("tipo_doc")},    {"DocNro", f.at("nro_doc")},
        {"CbteTipo", f.at("tipo_cbte")}, {"CbteDesde", f.at("cbt_desde")}, {"CbteHasta", f.at("cbt_hasta")},
        {"CbteFch", f.at("fecha_cbte")},
    };
    // Amounts pass through realOCero so that a record that leaves imp_trib null or "" is compared
    // as 0.0 and not as a missing value.
    for (const auto& [clave, campo] :
         {std::pair{"ImpTotal", "imp_total"}, std::pair{"ImpTotConc", "imp_tot_conc"}, std::pair{"ImpNeto", "imp_neto"},
          std::pair{"ImpOpEx", "imp_op_ex"}, std::pair{"ImpTrib", "imp_trib"}, std::pair{"ImpIVA", "imp_iva"}})
        c.set(clave, realOCero(f.at(campo)));
    // These dates may be absent from the record, in which case the key is still set, with null.
    c.set("FchServDesde", opcionalDe(f, "fecha_serv_desde"));
    c.set("FchServHasta", opcionalDe(f, "fecha_serv_hasta"));
    c.set("FchVtoPago", opcionalDe(f, "fecha_venc_pago"));
    c.set("MonId", f.at("moneda_id"));
    // The rate goes straight to comoReal: unlike the amounts above, it has no fallback to 0.0 for
    // an empty value.
    c.set("MonCotiz", comoReal(f.at("moneda_ctz")));
    // Compared only when the pending record says it: the service's copy of an invoice asked for
    // without it has none.
    if (const Valor* condicion = f.find("condicion_iva_receptor_id"); condicion != nullptr && !condicion->is_null())
        c.set("CondicionIVAReceptorId", *condicion);
    // Each entry is wrapped under its element name, {"CbteAsoc": {...}}, the same nesting that
    // listaRespuesta unwraps when it reads an answer.
    c.set("CbtesAsoc", listaDe(entradas(f, "cbtes_asoc"), [](const Valor& e) {
              return Valor::registro({{"CbteAsoc", Valor::registro({{"Tipo", e.at("tipo")},
                                                                    {"PtoVta", e.at("pto_vta")},
                                                                    {"Nro", e.at("nro")},
                                                                    {"Cuit", opcionalDe(e.as_record(), "cuit")}})}});
          }));
    // The base and the rate of a tax may be empty and then count as 0.0; its amount gets no such
    // fallback.
    c.set("Tributos", listaDe(entradas(f, "tributos"), [](const Valor& e) {
              return Valor::registro({{"Tributo", Valor::registro({{"Id", e.at("tributo_id")},
                                                                   {"Desc", e.at("desc")},
                                                                   {"BaseImp", realOCero(e.at("base_imp"))},
                                                                   {"Alic", realOCero(e.at("alic"))},
                                                                   {"Importe", comoReal(e.at("importe"))}})}});
          }));
    c.set("Iva", listaDe(entradas(f, "iva"), [](const Valor& e) {
              return Valor::registro({{"AlicIva", Valor::registro({{"Id", e.at("iva_id")},
                                                                   {"BaseImp", comoReal(e.at("base_imp"))},
                                                                   {"Importe", comoReal(e.at("importe"))}})}});
          }));
    // Buyers and activities are read without the null check of entradas, so the record has to hold
    // a list for both, even an empty one.
    c.set("Compradores", listaDe(f.at("compradores").as_list(), [](const Valor& e) {
              return Valor::registro({{"Comprador", Valor::registro({{"DocTipo", e.at("doc_tipo")},
                                                                     {"DocNro", e.at("doc_nro")},
                                                                     {"Porcentaje", e.at("porcentaje")}})}});
          }));
    c.set("Actividades", listaDe(f.at("actividades").as_list(), [](const Valor& e) {
              return Valor::registro({{"Actividad", Valor::registro({{"Id", e.at("actividad_id")}})}});
          }));
    return c;
}

// The records of an answer list, each converted from its inner item.
Valor listaRespuesta(const Valor& rg, std::string_view clave, std::string_view nombre,
                     const std::function<Valor(const Valor&)>& convertir)
{
    // An absent or null list gives an empty one through items. For the others, item takes off the
    // wrapper: {"AlicIva": {"Id": 5}} reaches convertir as {"Id": 5}.
    return listaDe(items(rg, clave), [&](const Valor& e) { return convertir(item(e, nombre)); });
}

// The pending record rebuilt from the service's copy of a voucher.
Registro reconstruida(const Valor& rg)
{
    // Does the reverse of detalleFactura, turning the service's names back into those of the
    // pending record, and adds the authorisation data that only an answer has. The result can
    // therefore serve as factura for later calls.
    Registro f;
    // Every key of this table is set even if the answer lacks the field: without
    // CondicionIVAReceptorId the record holds condicion_iva_receptor_id as null, which comparacion
    // then leaves out.
    for (const auto& [clave, campo] : {std::pair{"concepto", "Concepto"},
                                       std::pair{"tipo_doc", "DocTipo"},
                                       std::pair{"nro_doc", "DocNro"},
                                       std::pair{"tipo_cbte", "CbteTipo"},
                                       std::pair{"punto_vta", "PtoVta"},
                                       std::pair{"cbt_desde", "CbteDesde"},
                                       std::pair{"cbt_hasta", "CbteHasta"},
                                       std::pair{"fecha_cbte", "CbteFch"},
                                       std::pair{"imp_total", "ImpTotal"},
                                       std::pair{"imp_tot_conc", "ImpTotConc"},
                                       std::pair{"imp_neto", "ImpNeto"},
                                       std::pair{"imp_op_ex", "ImpOpEx"},
                                       std::pair{"imp_trib", "ImpTrib"},
                                       std::pair{"imp_iva", "ImpIVA"},
                                       std::pair{"fecha_serv_desde", "FchServDesde"},
                                       std::pair{"fecha_serv_hasta", "FchServHasta"},
                                       std::pair{"fecha_venc_pago", "FchVtoPago"},
                                       std::pair{"moneda_id", "MonId"},
                                       std::pair{"moneda_ctz", "MonCotiz"},
                                       std::pair{"condicion_iva_receptor_id", "CondicionIVAReceptorId"}})
        f.set(clave, opcional(rg, campo));
    // The tax number and the date of an associated voucher may be missing and become null; type,
    // point of sale and number are read as required fields.
    f.set("cbtes_asoc", listaRespuesta(rg, "CbtesAsoc", "CbteAsoc", [](const Valor& c) {
              return Valor::registro({{"tipo", c.at("Tipo")},
                                      {"pto_vta", c.at("PtoVta")},
                                      {"nro", c.at("Nro")},
                                      {"cuit", opcional(c, "Cuit")},
                                      {"fecha", opcional(c, "CbteFch")}});
          }));
    f.set("tributos", listaRespuesta(rg, "Tributos", "Tributo", [](const Valor& t) {
              return Valor::registro({{"tributo_id", t.at("Id")},
                                      {"desc", t.at("Desc")},
                                      {"base_imp", opcional(t, "BaseImp")},
                                      {"alic", opcional(t, "Alic")},
                                      {"importe", t.at("Importe")}});
          }));
    f.set("iva", listaRespuesta(rg, "Iva", "AlicIva", [](const Valor& i) {
              return Valor::registro(
                  {{"iva_id", i.at("Id")}, {"base_imp", i.at("BaseImp")}, {"importe", i.at("Importe")}});
          }));
    f.set("opcionales", listaRespuesta(rg, "Opcionales", "Opcional", [](const Valor& o) {
              return Valor::registro({{"opcional_id", o.at("Id")}, {"valor", o.at("Valor")}});
          }));
    f.set("compradores", listaRespuesta(rg, "Compradores", "Comprador", [](const Valor& c) {
              return Valor::registro(
                  {{"doc_tipo", c.at("DocTipo")}, {"doc_nro", c.at("DocNro")}, {"porcentaje", c.at("Porcentaje")}});
          }));
    f.set("actividades", listaRespuesta(rg, "Actividades", "Actividad", [](const Valor& a) {
              return Valor::registro({{"actividad_id", a.at("Id")}});
          }));
    // The code is stored under cae whatever the emission type, so for a voucher issued under an
    // advance code this key holds the CAEA. The members CAE and CAEA do keep the two apart.
    f.set("cae", rg.at("CodAutorizacion"));
    f.set("resultado", rg.at("Resultado"));
    f.set("fch_venc_cae", rg.at("FchVto"));
    f.set("obs", listaRespuesta(rg, "Observaciones", "Obs", [](const Valor& o) {
              return Valor::registro({{"code", o.at("Code")}, {"msg", o.at("Msg")}});
          }));
    return f;
}

} // namespace

// Fetches one voucher and works in two ways. Without reproceso the voucher replaces the pending
// record; with it the pending record stays and is compared with the voucher. Both ways fill the
// result members. The text returned is the authorisation code, or "" if the comparison found
// differences.
std::optional<std::string> WSFEv1::CompConsultar(const Valor& tipo_cbte, const Valor& punto_vta, const Valor& cbte_nro,
                                                 bool reproceso)
{
    return inicializar_y_capturar_excepciones(*this, [&]() -> std::string {
        const Registro pedido{{"CbteTipo", tipo_cbte}, {"CbteNro", cbte_nro}, {"PtoVta", punto_vta}};
        const Valor ret =
            llamar("FECompConsultar", {{"Auth", auth()}, {"FeCompConsReq", pedido}}).at("FECompConsultarResult");
        // Declared outside the lambda because the differences decide the return value after the
        // errors have been analysed.
        std::vector<std::string> difs;
        const Valor* rg = ret.find("ResultGet");
        // With ResultGet absent or null neither the members nor factura are touched here, and
        // control goes on to the errors.
        if (rg != nullptr && !rg->is_null()) {
            analizandoSiFalla(ret, [&] {
                if (reproceso) {
                    // Checked before any result member is written, as there is nothing to compare
                    // without a pending record.
                    if (!factura)
                        throw RuntimeError("No hay una factura pendiente para comparar");
                    // verifica gets a copy, so the answer that rg points to, read again below,
                    // stays as it was received.
                    Registro copia = rg->as_record();
                    verifica(comparacion(*factura), copia, difs);
                    if (!difs.empty()) {
                        Valor lista = Valor::lista();
                        for (const auto& d : difs)
                            lista.push_back(d);
                        // The same text goes to standard output and to the log, so a program that
                        // uses standard output for its own data will find this line in it.
                        std::cout << "Diferencias: " << lista.repr() << std::endl;
                        log("Diferencias: " + lista.repr());
                    }
                } else {
                    // Puts a new record in place and does not edit the old one, so code that still
                    // holds the previous pointer keeps its data.
                    factura = std::make_shared<Registro>(reconstruida(*rg));
                }
                // From here on both modes run the same steps, even with differences found, so the
                // members describe the registered voucher and not the pending record.
                FechaCbte = rg->at("CbteFch");
                CbteNro = rg->at("CbteHasta");
                PuntoVenta = rg->at("PtoVta");
                Vencimiento = rg->at("FchVto");
                // The value is not used here; it is stored further down. A lookup that fails for
                // lack of ImpTotal does so at this point, before Resultado and the fields after it
                // are written.
                static_cast<void>(rg->at("ImpTotal"));
                const Valor& codigo = rg->at("CodAutorizacion");
                // Null, "" and a numeric zero all give an empty code, so a 0 never appears as an
                // authorisation.
                const std::string cod = falso(codigo) ? std::string() : textoCampo(codigo);
                Resultado = rg->at("Resultado");
                CbtDesde = rg->at("CbteDesde");
                CbtHasta = rg->at("CbteHasta");
                ImpTotal = rg->at("ImpTotal");
                ImpNeto = rg->at("ImpNeto");
                // One answer field feeds two members, which must be kept equal if either is
                // changed here.
                ImptoLiq = ImpIVA = rg->at("ImpIVA");
                ImpOpEx = rg->at("ImpOpEx");
                ImpTrib = rg->at("ImpTrib");
                EmisionTipo = rg->at("EmisionTipo");
                // The emission type picks the member that receives the code. With a type other
                // than these two, both keep their earlier value.
                if (EmisionTipo == Valor("CAE"))
                    CAE = cod;
                else if (EmisionTipo == Valor("CAEA"))
                    CAEA = cod;
                leerObservaciones(rg->find("Observaciones"));
            });
        }
        // Outside the block above, so it also runs for an answer that brings errors and no
        // voucher.
        analizar_errores(ret);
        // The empty text is how CAEARegInformativo learns that the registered voucher is not the
        // pending one.
        if (!difs.empty())
            return {};
        // CAE takes precedence and CAEA is used only when it is empty. Both are read from the
        // members, not from the local code.
        const std::string cae = textoCampo(CAE);
        return cae.empty() ? textoCampo(CAEA) : cae;
    });
}

} // namespace korvent::wsfev1
