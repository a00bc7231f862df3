// Batch authorisation: several pending records in one FECAESolicitar request, each answer kept in
// its own record and read back one by one.
#include "korvent/utils/capturar.h"
#include "korvent/wsfev1/detalle.h"
#include "korvent/wsfev1/wsfev1.h"

namespace korvent::wsfev1 {

using detalle::items;

namespace {

// Values as the batch groups them: numbers by value (1 and 1.0 are one), texts by their
// characters, and a number never equals a text.
bool mismo(const Valor& a, const Valor& b)
{
    if (a.is_number() && b.is_number())
        return a.to_double() == b.to_double();
    return a == b;
}

// The one value of @p clave shared by every listed record, or no value when they differ.
std::optional<Valor> comun(const std::vector<Factura>& facturas, const char* clave)
{
    std::optional<Valor> valor;
    for (const auto& f : facturas) {
        // AgregarFacturaX accepts a null pointer, so it is caught here. A value is returned only
        // after the whole list was visited, which means that no null record reaches
        // detalle::pedido.
        if (!f)
            throw RuntimeError("La lista tiene una factura vacía (AgregarFacturaX antes de CrearFactura)");
        const Valor& v = f->at(clave);
        // Each record is compared with the first one, whose own form of the value is the one
        // returned and sent.
        if (valor && !mismo(*valor, v))
            return std::nullopt;
        if (!valor)
            valor = v;
    }
    return valor;
}

// The answer of one invoice stored in its record.
void guardarRespuesta(Registro& f, const Valor& det)
{
    // The keys stored here are the ones LeerFacturaX later reads back from the record.
    f.set("resultado", det.at("Resultado"));
    const Valor& cae = det.at("CAE");
    f.set("cae", cae.is_null() ? std::string() : textoCampo(cae));
    f.set("emision_tipo", "CAE");
    f.set("fch_venc_cae", det.at("CAEFchVto"));
    Valor obs = Valor::lista();
    // Each item loses its Obs wrapper and becomes a plain code and msg pair. Without observations
    // the loop does nothing and an empty list is stored.
    for (const Valor& o : items(det, "Observaciones"))
        obs.push_back(Valor::registro({{"code", o.at("Obs").at("Code")}, {"msg", o.at("Obs").at("Msg")}}));
    f.set("obs", std::move(obs));
}

// The answer must describe the invoice that was sent.
void comprobar(const Registro& f, const Valor& cab, const Valor& det)
{
    // Point of sale and voucher type are answered once for the batch, in the header; the other
    // values come from the invoice's own detail.
    const std::pair<const char*, const Valor*> pares[] = {
        {"fecha_cbte", &det.at("CbteFch")}, {"cbt_desde", &det.at("CbteDesde")}, {"cbt_hasta", &det.at("CbteHasta")},
        {"punto_vta", &cab.at("PtoVta")},   {"tipo_cbte", &cab.at("CbteTipo")},  {"tipo_doc", &det.at("DocTipo")},
        {"nro_doc", &det.at("DocNro")},     {"concepto", &det.at("Concepto")},
    };
    for (const auto& [clave, respuesta] : pares) {
        // Compared in text form because the record may hold as text what the answer gives as a
        // number.
        if (textoCampo(f.at(clave)) != textoCampo(*respuesta))
            throw AssertionError();
    }
}

} // namespace

bool WSFEv1::IniciarFacturasX()
{
    // Drops any earlier batch and begins an empty one; the pending invoice is not touched.
    facturas.emplace();
    return true;
}

bool WSFEv1::AgregarFacturaX()
{
    if (!facturas)
        throw RuntimeError("Llamar a IniciarFacturasX antes de AgregarFacturaX");
    // Shares the record instead of copying it, so rows added to the pending invoice after this
    // call still go into the batch, until CrearFactura starts another record.
    facturas->push_back(factura);
    return true;
}

std::optional<Valor> WSFEv1::CAESolicitarX()
{
    auto r = inicializar_y_capturar_excepciones(*this, [&]() -> Valor {
        if (!facturas || facturas->empty())
            throw RuntimeError("Llamar a IniciarFacturasX y AgregarFacturaX!");
        const auto& lista = *facturas;
        // The request has a single header with one PtoVta and one CbteTipo, so the batch must
        // agree on both before it is built.
        const auto puntoVenta = comun(lista, "punto_vta");
        if (!puntoVenta)
            throw RuntimeError("Los comprobantes deben ser del mismo pto_vta!");
        const auto tipo = comun(lista, "tipo_cbte");
        if (!tipo)
            throw RuntimeError("Los comprobantes deben tener el mismo tipo!");
        const Registro pedido = detalle::pedido(lista, *puntoVenta, *tipo, detalle::Forma::Lote);
        const Valor ret = llamar("FECAESolicitar", {{"Auth", auth()}, {"FeCAEReq", pedido}}).at("FECAESolicitarResult");
        // Without a header there are no invoice answers to store. The empty value returned here
        // becomes nullopt at the end of the method.
        if (!ret.contains("FeCabResp")) {
            analizar_errores(ret);
            return {};
        }
        const Valor& cab = ret.at("FeCabResp");
        const auto& respuestas = items(ret, "FeDetResp");
        for (std::size_t i = 0; i < respuestas.size(); ++i) {
            // Answers are paired with the sent records by position, so this check must come before
            // lista[i] is read.
            if (i >= lista.size())
                throw IndexError("la respuesta trae más comprobantes que la lista");
            const Factura& f = lista[i];
            const Valor& det = analizandoSiFalla(ret, [&]() -> const Valor& {
                const Valor& d = respuestas[i].at("FECAEDetResponse");
                // Stored before comprobar runs, so the record keeps its answer even when the
                // comparison throws.
                guardarRespuesta(*f, d);
                return d;
            });
            comprobar(*f, cab, det);
        }
        analizar_errores(ret);
        const Valor& cantidad = cab.at("CantReg");
        // The answered count must be that of the batch: with 3 records sent, 3 or 3.0 passes and 2
        // throws.
        if (!mismo(cantidad, static_cast<std::int64_t>(lista.size())))
            throw AssertionError();
        return cantidad;
    });
    if (!r || r->is_null())
        return std::nullopt;
    return r;
}

// Makes one record of the batch the pending invoice and copies its answer into the client's
// fields. An index out of range returns false before anything changes.
bool WSFEv1::LeerFacturaX(std::int64_t i)
{
    try {
        // Throws when no batch was started, which the catch below turns into false.
        const auto& lista = facturas.value();
        const auto n = static_cast<std::int64_t>(lista.size());
        // As in ObtenerCampoFactura, negative positions count from the end: with 3 records, -1
        // reads position 2.
        const std::int64_t pos = i < 0 ? i + n : i;
        if (pos < 0 || pos >= n)
            return false;
        // Replaced before the reading, so the record stays pending even if a later lookup fails.
        // Builder calls made afterwards change this record of the batch.
        factura = lista[static_cast<std::size_t>(pos)];
        const Registro& f = pendiente();
        FechaCbte = f.at("fecha_cbte");
        PuntoVenta = f.at("punto_vta");
        // A record that has had no answer lacks this key unless it was set by hand. The lookup
        // then throws and the result is false, with the two fields above already changed.
        Vencimiento = f.at("fch_venc_cae");
        Resultado = f.at("resultado");
        CbtDesde = f.at("cbt_desde");
        CbtHasta = f.at("cbt_hasta");
        ImpTotal = textoCampo(f.at("imp_total"));
        ImpNeto = textoCampo(f.at("imp_neto"));
        ImptoLiq = ImpIVA = textoCampo(f.at("imp_iva"));
        ImpOpEx = textoCampo(f.at("imp_op_ex"));
        ImpTrib = textoCampo(f.at("imp_trib"));
        EmisionTipo = f.at("emision_tipo");
        // Only the code that matches the kind of emission is written; the other member keeps what
        // it held.
        if (EmisionTipo == Valor("CAE"))
            CAE = f.at("cae");
        else if (EmisionTipo == Valor("CAEA"))
            CAEA = f.at("caea");
        std::vector<std::string> textos;
        if (const Valor* obs = f.find("obs")) {
            for (const Valor& o : obs->as_list())
                textos.push_back(textoCampo(o.at("code")) + ": " + textoCampo(o.at("msg")));
        }
        // Assigned even when empty, so observations of an invoice read earlier do not remain.
        Observaciones = std::move(textos);
        Obs = detalle::unir(Observaciones, "\n");
        return true;
    } catch (const std::exception&) {
        // Reading back reports only through its result, as its callers expect.
        return false;
    }
}

} // namespace korvent::wsfev1
