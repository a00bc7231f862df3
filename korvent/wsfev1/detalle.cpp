/*
 * Translates between the pending record, with its lower-case keys, and the element names and
 * nesting of the invoice service. On the way out, pedido builds one header and calls
 * detalleFactura for each invoice, with Forma choosing the variations between the single, batch
 * and advance-code requests. On the way in, small readers take optional fields, lists and wrapped
 * items out of an answer. The functions keep no state between calls, but some return references
 * into their argument, which has to outlive them.
 */
#include "korvent/wsfev1/detalle.h"

#include "korvent/utils/errores.h"
#include "korvent/wsfev1/wsfev1.h"

#include <functional>
#include <utility>

namespace korvent::wsfev1::detalle {

namespace {

// Gives null for a missing key, so the element is still present in the request, with no value.
Valor opcionalDe(const Registro& r, std::string_view clave)
{
    const Valor* v = r.find(clave);
    return v == nullptr ? Valor() : *v;
}

// One list of the record as the service's wrapper element: one {'Item': {...}} per entry, no
// value for an empty list. A null list counts as empty only where @p nuloVacio says so.
Valor listaServicio(const Registro& f, std::string_view clave, std::string_view item, bool nuloVacio,
                    const std::function<Registro(const Registro&)>& entrada)
{
    // With nuloVacio false a null is passed on to as_list like any other value, so such a list has
    // to be present as a list even when it has no entries.
    const Valor& lista = f.at(clave);
    if (lista.is_null() && nuloVacio)
        return {};
    Valor out = Valor::lista();
    for (const Valor& e : lista.as_list())
        out.push_back(Valor::registro({{std::string(item), Valor(entrada(e.as_record()))}}));
    // An empty list is sent as null and not as an empty wrapper: no iva entries give Iva null, one
    // entry gives [{"AlicIva": {...}}].
    return out.as_list().empty() ? Valor() : out;
}

} // namespace

// Builds the detail of one invoice. Fields read with at are expected in every record, those read
// with opcionalDe may be missing. A null cbtes_asoc, tributos or iva counts as empty for
// Forma::Unica and Forma::Caea, but not for Forma::Lote.
Registro detalleFactura(const Registro& f, Forma forma)
{
    // Only the single request takes a null list of these three as empty.
    const bool nuloVacio = forma != Forma::Lote;
    Registro d{
        {"Concepto", f.at("concepto")},
        {"DocTipo", f.at("tipo_doc")},
        {"DocNro", f.at("nro_doc")},
        {"CbteDesde", f.at("cbt_desde")},
        {"CbteHasta", f.at("cbt_hasta")},
        {"CbteFch", f.at("fecha_cbte")},
        {"ImpTotal", f.at("imp_total")},
        {"ImpTotConc", f.at("imp_tot_conc")},
        {"ImpNeto", f.at("imp_neto")},
        {"ImpOpEx", f.at("imp_op_ex")},
        {"ImpTrib", f.at("imp_trib")},
        {"ImpIVA", f.at("imp_iva")},
        {"FchServDesde", opcionalDe(f, "fecha_serv_desde")},
        {"FchServHasta", opcionalDe(f, "fecha_serv_hasta")},
        {"FchVtoPago", opcionalDe(f, "fecha_venc_pago")},
        {"MonId", f.at("moneda_id")},
        {"MonCotiz", f.at("moneda_ctz")},
        // Required by the service's own validation, though its description lets it out.
        {"CondicionIVAReceptorId", opcionalDe(f, "condicion_iva_receptor_id")},
    };
    // Unlike the optional fields above, PeriodoAsoc is left out altogether when the record lacks
    // the key. If the key is there it has to hold a record, though either date may be missing from
    // it.
    if (const Valor* periodo = f.find("periodo_cbtes_asoc")) {
        d.set("PeriodoAsoc", Registro{{"FchDesde", opcionalDe(periodo->as_record(), "fecha_desde")},
                                      {"FchHasta", opcionalDe(periodo->as_record(), "fecha_hasta")}});
    }
    d.set("CbtesAsoc", listaServicio(f, "cbtes_asoc", "CbteAsoc", nuloVacio, [](const Registro& e) {
              return Registro{{"Tipo", e.at("tipo")},
                              {"PtoVta", e.at("pto_vta")},
                              {"Nro", e.at("nro")},
                              {"Cuit", opcionalDe(e, "cuit")},
                              {"CbteFch", opcionalDe(e, "fecha")}};
          }));
    d.set("Tributos", listaServicio(f, "tributos", "Tributo", nuloVacio, [](const Registro& e) {
              return Registro{{"Id", e.at("tributo_id")},
                              {"Desc", e.at("desc")},
                              {"BaseImp", e.at("base_imp")},
                              {"Alic", e.at("alic")},
                              {"Importe", e.at("importe")}};
          }));
    d.set("Iva", listaServicio(f, "iva", "AlicIva", nuloVacio, [](const Registro& e) {
              return Registro{{"Id", e.at("iva_id")}, {"BaseImp", e.at("base_imp")}, {"Importe", e.at("importe")}};
          }));
    // The false here, and for buyers and activities, holds for every Forma: null is not taken as
    // empty for these lists.
    d.set("Opcionales", listaServicio(f, "opcionales", "Opcional", false, [](const Registro& e) {
              return Registro{{"Id", e.at("opcional_id")}, {"Valor", e.at("valor")}};
          }));
    // Buyers travel only in the single request.
    if (forma == Forma::Unica) {
        d.set("Compradores", listaServicio(f, "compradores", "Comprador", false, [](const Registro& e) {
                  return Registro{
                      {"DocTipo", e.at("doc_tipo")}, {"DocNro", e.at("doc_nro")}, {"Porcentaje", e.at("porcentaje")}};
              }));
    }
    d.set("Actividades", listaServicio(f, "actividades", "Actividad", false, [](const Registro& e) {
              return Registro{{"Id", e.at("actividad_id")}};
          }));
    // Only a report under an advance code adds these two. The code itself is required, the
    // generation time may be missing and is then null.
    if (forma == Forma::Caea) {
        d.set("CAEA", f.at("caea"));
        d.set("CbteFchHsGen", opcionalDe(f, "fecha_hs_gen"));
    }
    return d;
}

// Point of sale and voucher type go once in the header and apply to all the details, so the
// invoices passed together have to share them; nothing here compares them. The details keep the
// order of the vector.
Registro pedido(const std::vector<std::shared_ptr<Registro>>& facturas, const Valor& ptoVta, const Valor& tipo,
                Forma forma)
{
    // The wrapper's name depends on the operation: the advance-code report uses its own, while
    // single and batch requests share the other.
    const char* item = forma == Forma::Caea ? "FECAEADetRequest" : "FECAEDetRequest";
    Valor detalles = Valor::lista();
    for (const auto& f : facturas)
        detalles.push_back(Registro{{item, detalleFactura(*f, forma)}});
    // CantReg is taken from the same vector as the details, so the two agree: three invoices give
    // 3 and three entries in FeDetReq.
    const Registro cabecera{
        {"CantReg", static_cast<std::int64_t>(facturas.size())}, {"PtoVta", ptoVta}, {"CbteTipo", tipo}};
    return Registro{{"FeCabReq", cabecera}, {"FeDetReq", std::move(detalles)}};
}

const Valor& requerido(const Valor& registro, std::string_view clave)
{
    return registro.at(clave);
}

// Returns a copy, with null for a missing key. The value passed must itself be a record, since
// as_record is called before the search.
Valor opcional(const Valor& registro, std::string_view clave)
{
    const Valor* v = registro.as_record().find(clave);
    return v == nullptr ? Valor() : *v;
}

// Lets callers loop without checking: a missing key and a null both give the shared empty list,
// which is static because a reference is returned. Otherwise the reference points into registro
// and must not outlive it.
const Valor::Lista& items(const Valor& registro, std::string_view clave)
{
    static const Valor::Lista vacia;
    const Valor* v = registro.as_record().find(clave);
    return v == nullptr || v->is_null() ? vacia : v->as_list();
}

const Valor& item(const Valor& elemento, std::string_view nombre)
{
    return elemento.at(nombre);
}

// Joins the two fields as one line: code "10" and message "Texto" give "10: Texto". Both fields
// are read as required ones.
std::string codigoYMensaje(const Valor& registro, std::string_view code, std::string_view msg)
{
    return textoCampo(registro.at(code)) + ": " + textoCampo(registro.at(msg));
}

std::string unir(const std::vector<std::string>& textos, std::string_view sep)
{
    std::string out;
    for (std::size_t i = 0; i < textos.size(); ++i) {
        // The separator goes before each text but the first, so "a" and "b" with "; " give "a; b",
        // a single text stays as it is and an empty vector gives "".
        if (i)
            out += sep;
        out += textos[i];
    }
    return out;
}

} // namespace korvent::wsfev1::detalle
