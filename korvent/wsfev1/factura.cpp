// The pending invoice record: CrearFactura, the builders and the field access.
#include "korvent/utils/errores.h"
#include "korvent/wsfev1/wsfev1.h"

#include <array>
#include <memory>
#include <utility>

namespace korvent::wsfev1 {

namespace {

/// One parameter of a builder called with named values: its name and default.
struct Parametro
{
    // Looked up in the caller's record exactly as written. The tables below fill it with string
    // literals, so the bare pointer stays valid.
    const char* nombre;
    // Written as {} it is no value, which the builders that test is_null() then treat as not
    // given.
    Valor defecto;
};

// The values of @p params taken from @p valores (a missing name takes its default; other names
// are ignored, as the callers pass whole headers).
template <std::size_t N>
std::array<Valor, N> nombrados(const Registro& valores, const std::array<Parametro, N>& params)
{
    std::array<Valor, N> out;
    for (std::size_t i = 0; i < N; ++i) {
        // A name that is present with no value still counts as given: the null is passed on and
        // the default is not used.
        const Valor* v = valores.find(params[i].nombre);
        out[i] = v != nullptr ? *v : params[i].defecto;
    }
    return out;
}

// fecha_serv_desde, fecha_serv_hasta and caea are kept only when they say something.
bool dado(const Valor& v)
{
    // Zero counts as not given whether it is 0 or 0.0, and so does empty text, but the text "0" is
    // given because it is not empty.
    if (v.is_null())
        return false;
    if (v.is_text())
        return !v.as_text().empty();
    if (v.is_number())
        return v.to_double() != 0.0;
    // Anything left is judged by its size, so an empty list or record is not given.
    return v.size() != 0;
}

// How a step is named in the "does not exist" message.
std::string textoPaso(const Valor& paso)
{
    return textoCampo(paso);
}

// One step of ObtenerCampoFactura: the value reached, or nullptr when the step does not fit.
// A missing key of a record is not a misfit: it reaches no value (@p faltante).
const Valor* paso(const Valor& actual, const Valor& clave, bool& faltante)
{
    // The key must suit the container: text for a record, a whole number for a list. Other pairs
    // fall through to the nullptr at the end with faltante untouched.
    if (actual.is_record() && clave.is_text()) {
        const Valor* v = actual.as_record().find(clave.as_text());
        faltante = v == nullptr;
        return v;
    }
    if (actual.is_list() && clave.is_int()) {
        const auto& l = actual.as_list();
        const auto n = static_cast<std::int64_t>(l.size());
        // A negative index counts from the end. In a list of 3, -1 becomes 2 and is accepted,
        // while -4 becomes -1 and fails the range test below.
        const std::int64_t i = clave.as_int() < 0 ? clave.as_int() + n : clave.as_int();
        if (i >= 0 && i < n)
            return &l[static_cast<std::size_t>(i)];
    }
    return nullptr;
}

} // namespace

// The builders come through here, by way of pendiente() and lista(), and stop with the
// RuntimeError when no invoice was created. The returned pointer shares the record, so changes
// made through it reach the pending invoice.
Factura WSFEv1::facturaPendiente() const
{
    if (!factura)
        throw RuntimeError("No hay una factura pendiente: llamar a CrearFactura");
    return factura;
}

Registro& WSFEv1::pendiente()
{
    // The reference outlives the temporary pointer because the factura member still owns the
    // record. It must not be kept across a call that replaces factura, such as CrearFactura or
    // LeerFacturaX.
    return *facturaPendiente();
}

// Reaches one of the six lists that CrearFactura puts in the record. The result refers to the list
// inside the record, so a push_back on it changes the pending invoice directly.
Valor& WSFEv1::lista(const char* clave)
{
    return pendiente().at(clave);
}

// Starts a new pending invoice in a record of its own. Rows added earlier stay with the earlier
// record, which lives on if a batch took it through AgregarFacturaX, so the Agregar calls for this
// invoice must come after this one.
bool WSFEv1::CrearFactura(Valor concepto, Valor tipo_doc, Valor nro_doc, Valor tipo_cbte, Valor punto_vta,
                          Valor cbt_desde, Valor cbt_hasta, Valor imp_total, Valor imp_tot_conc, Valor imp_neto,
                          Valor imp_iva, Valor imp_trib, Valor imp_op_ex, Valor fecha_cbte, Valor fecha_venc_pago,
                          Valor fecha_serv_desde, Valor fecha_serv_hasta, Valor moneda_id, Valor moneda_ctz, Valor caea,
                          Valor fecha_hs_gen, Valor condicion_iva_receptor_id)
{
    auto f = std::make_shared<Registro>(Registro{
        {"tipo_doc", std::move(tipo_doc)},
        {"nro_doc", std::move(nro_doc)},
        {"tipo_cbte", std::move(tipo_cbte)},
        {"punto_vta", std::move(punto_vta)},
        {"cbt_desde", std::move(cbt_desde)},
        {"cbt_hasta", std::move(cbt_hasta)},
        {"imp_total", std::move(imp_total)},
        {"imp_tot_conc", std::move(imp_tot_conc)},
        {"imp_neto", std::move(imp_neto)},
        {"imp_iva", std::move(imp_iva)},
        {"imp_trib", std::move(imp_trib)},
        {"imp_op_ex", std::move(imp_op_ex)},
        {"fecha_cbte", std::move(fecha_cbte)},
        {"fecha_venc_pago", std::move(fecha_venc_pago)},
        {"moneda_id", std::move(moneda_id)},
        {"moneda_ctz", std::move(moneda_ctz)},
        {"concepto", std::move(concepto)},
        {"fecha_hs_gen", std::move(fecha_hs_gen)},
    });
    // The lists exist from the start, even when empty, because lista() looks them up with at() and
    // the batch form of the request expects lists.
    for (const char* clave : {"cbtes_asoc", "tributos", "iva", "opcionales", "compradores", "actividades"})
        f->set(clave, Valor::lista());
    if (dado(fecha_serv_desde))
        f->set("fecha_serv_desde", std::move(fecha_serv_desde));
    if (dado(fecha_serv_hasta))
        f->set("fecha_serv_hasta", std::move(fecha_serv_hasta));
    if (dado(caea))
        f->set("caea", std::move(caea));
    // Only a null is left out here: 0 or empty text is stored, unlike the three fields above.
    if (!condicion_iva_receptor_id.is_null())
        f->set("condicion_iva_receptor_id", std::move(condicion_iva_receptor_id));
    // Done last, so an exception while the record is being built leaves the former pending invoice
    // in place.
    factura = std::move(f);
    return true;
}

bool WSFEv1::CrearFactura(const Registro& valores)
{
    // The order must be that of the other overload's parameters, because the values are handed
    // over by index: v[4] is punto_vta and v[19] is caea. A row moved here without the same change
    // there would put values in the wrong fields.
    static const std::array<Parametro, 22> params = {{
        {"concepto", 1},          {"tipo_doc", 80},
        {"nro_doc", ""},          {"tipo_cbte", 1},
        {"punto_vta", 0},         {"cbt_desde", 0},
        {"cbt_hasta", 0},         {"imp_total", 0.0},
        {"imp_tot_conc", 0.0},    {"imp_neto", 0.0},
        {"imp_iva", 0.0},         {"imp_trib", 0.0},
        {"imp_op_ex", 0.0},       {"fecha_cbte", ""},
        {"fecha_venc_pago", {}},  {"fecha_serv_desde", {}},
        {"fecha_serv_hasta", {}}, {"moneda_id", "PES"},
        {"moneda_ctz", "1.0000"}, {"caea", {}},
        {"fecha_hs_gen", {}},     {"condicion_iva_receptor_id", {}},
    }};
    auto v = nombrados(valores, params);
    return CrearFactura(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12], v[13], v[14],
                        v[15], v[16], v[17], v[18], v[19], v[20], v[21]);
}

bool WSFEv1::AgregarCmpAsoc(Valor tipo, Valor pto_vta, Valor nro, Valor cuit, Valor fecha)
{
    Valor& cbtes = lista("cbtes_asoc");
    Registro entrada{{"tipo", std::move(tipo)}, {"pto_vta", std::move(pto_vta)}, {"nro", std::move(nro)}};
    // An absent cuit or fecha leaves no key in the entry, so it holds between three and five keys.
    if (!cuit.is_null())
        entrada.set("cuit", std::move(cuit));
    if (!fecha.is_null())
        entrada.set("fecha", std::move(fecha));
    cbtes.push_back(std::move(entrada));
    return true;
}

bool WSFEv1::AgregarCmpAsoc(const Registro& valores)
{
    static const std::array<Parametro, 5> params = {
        {{"tipo", 1}, {"pto_vta", 0}, {"nro", 0}, {"cuit", {}}, {"fecha", {}}}};
    auto v = nombrados(valores, params);
    return AgregarCmpAsoc(v[0], v[1], v[2], v[3], v[4]);
}

bool WSFEv1::AgregarTributo(Valor tributo_id, Valor desc, Valor base_imp, Valor alic, Valor importe)
{
    // Rows are appended in call order without a look at those already there: two calls with the
    // same tributo_id give two rows.
    lista("tributos")
        .push_back(Registro{{"tributo_id", std::move(tributo_id)},
                            {"desc", std::move(desc)},
                            {"base_imp", std::move(base_imp)},
                            {"alic", std::move(alic)},
                            {"importe", std::move(importe)}});
    return true;
}

bool WSFEv1::AgregarTributo(const Registro& valores)
{
    static const std::array<Parametro, 5> params = {
        {{"tributo_id", 0}, {"desc", ""}, {"base_imp", 0.0}, {"alic", 0}, {"importe", 0.0}}};
    auto v = nombrados(valores, params);
    return AgregarTributo(v[0], v[1], v[2], v[3], v[4]);
}

bool WSFEv1::AgregarIva(Valor iva_id, Valor base_imp, Valor importe)
{
    lista("iva").push_back(
        Registro{{"iva_id", std::move(iva_id)}, {"base_imp", std::move(base_imp)}, {"importe", std::move(importe)}});
    return true;
}

bool WSFEv1::AgregarIva(const Registro& valores)
{
    static const std::array<Parametro, 3> params = {{{"iva_id", 0}, {"base_imp", 0.0}, {"importe", 0.0}}};
    auto v = nombrados(valores, params);
    return AgregarIva(v[0], v[1], v[2]);
}

bool WSFEv1::AgregarOpcional(Valor opcional_id, Valor valor)
{
    lista("opcionales").push_back(Registro{{"opcional_id", std::move(opcional_id)}, {"valor", std::move(valor)}});
    return true;
}

bool WSFEv1::AgregarOpcional(const Registro& valores)
{
    static const std::array<Parametro, 2> params = {{{"opcional_id", 0}, {"valor", ""}}};
    auto v = nombrados(valores, params);
    return AgregarOpcional(v[0], v[1]);
}

bool WSFEv1::AgregarComprador(Valor doc_tipo, Valor doc_nro, Valor porcentaje)
{
    lista("compradores")
        .push_back(Registro{
            {"doc_tipo", std::move(doc_tipo)}, {"doc_nro", std::move(doc_nro)}, {"porcentaje", std::move(porcentaje)}});
    return true;
}

bool WSFEv1::AgregarComprador(const Registro& valores)
{
    static const std::array<Parametro, 3> params = {{{"doc_tipo", 80}, {"doc_nro", 0}, {"porcentaje", 100.0}}};
    auto v = nombrados(valores, params);
    return AgregarComprador(v[0], v[1], v[2]);
}

bool WSFEv1::AgregarActividad(Valor actividad_id)
{
    lista("actividades").push_back(Registro{{"actividad_id", std::move(actividad_id)}});
    return true;
}

bool WSFEv1::AgregarActividad(const Registro& valores)
{
    static const std::array<Parametro, 1> params = {{{"actividad_id", 0}}};
    // The temporary array lives until the whole call ends, so its single value can be passed on
    // directly.
    return AgregarActividad(nombrados(valores, params)[0]);
}

bool WSFEv1::AgregarPeriodoComprobantesAsociados(Valor fecha_desde, Valor fecha_hasta)
{
    // A single record, not a list. CrearFactura does not create this key, so it is absent until
    // this method runs.
    pendiente().set("periodo_cbtes_asoc",
                    Registro{{"fecha_desde", std::move(fecha_desde)}, {"fecha_hasta", std::move(fecha_hasta)}});
    return true;
}

bool WSFEv1::AgregarPeriodoComprobantesAsociados(const Registro& valores)
{
    static const std::array<Parametro, 2> params = {{{"fecha_desde", {}}, {"fecha_hasta", {}}}};
    auto v = nombrados(valores, params);
    return AgregarPeriodoComprobantesAsociados(v[0], v[1]);
}

bool WSFEv1::EstablecerCampoFactura(const std::string& campo, Valor valor)
{
    Registro& f = pendiente();
    // These names are set without asking whether the record has them, since CrearFactura may have
    // left some out and fch_venc_cae first appears with an answer. Other names must already be in
    // the record, so a misspelt one returns false and changes nothing.
    const bool siempre = campo == "fecha_serv_desde" || campo == "fecha_serv_hasta" || campo == "caea"
                         || campo == "fch_venc_cae" || campo == "fecha_hs_gen" || campo == "condicion_iva_receptor_id";
    if (!siempre && !f.contains(campo))
        return false;
    f.set(campo, std::move(valor));
    return true;
}

std::string WSFEv1::ObtenerCampoFactura(const std::vector<Valor>& campos)
{
    // Unlike the builders, reading without a pending invoice does not throw: it gives the text
    // "None", and Excepcion is set only if a field was asked for.
    if (!factura) {
        if (!campos.empty())
            Excepcion = "El campo " + textoPaso(campos.front()) + " solicitado no existe";
        return "None";
    }
    // Must outlive the loop, because actual points into it after each step.
    const Valor raiz(*factura);
    const Valor* actual = &raiz;
    for (const Valor& campo : campos) {
        bool faltante = false;
        actual = paso(*actual, campo, faltante);
        if (actual == nullptr) {
            // A missing key is reported only by "None", while a misfit also fills Excepcion. With
            // one IVA row, {"iva", 0, "importe"} gives the amount, {"iva", 5} fills Excepcion
            // because the index is out of range, and an unknown first key leaves Excepcion alone.
            if (!faltante)
                Excepcion = "El campo " + textoPaso(campo) + " solicitado no existe";
            return "None";
        }
        // A null ends the walk even when steps remain, and is not treated as a misfit.
        if (actual->is_null())
            return "None";
    }
    // An empty path skips the loop and gives the text form of the whole record.
    return textoCampo(*actual);
}

} // namespace korvent::wsfev1
