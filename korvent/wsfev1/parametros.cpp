// The service's parameter tables, one text line per row, and the exchange rate of a currency.
#include "korvent/utils/capturar.h"
#include "korvent/wsfev1/detalle.h"
#include "korvent/wsfev1/wsfev1.h"

namespace korvent::wsfev1 {

using detalle::items;

struct WSFEv1::Tabla
{
    const char* operacion;
    const char* fila;    ///< the row element inside each item of ResultGet
    const char* formato; ///< "%(Campo)s" placeholders; fields are separated by TAB
    bool resultadoOpcional = false;
    bool resultGetOpcional = false;
};

namespace {

constexpr const char* kCuatroCampos = "%(Id)s\t%(Desc)s\t%(FchDesde)s\t%(FchHasta)s";

// @p formato with each "%(Campo)s" replaced by the text form of that field of @p fila.
std::string llenar(std::string_view formato, const Valor& fila)
{
    std::string out;
    std::size_t i = 0;
    while (i < formato.size()) {
        const auto inicio = formato.find("%(", i);
        if (inicio == std::string_view::npos) {
            out += formato.substr(i);
            break;
        }
        const auto fin = formato.find(")s", inicio);
        out += formato.substr(i, inicio - i);
        out += textoCampo(fila.at(formato.substr(inicio + 2, fin - inicio - 2)));
        i = fin + 2;
    }
    return out;
}

std::string reemplazarTabs(const std::string& linea, const std::string& sep)
{
    std::string out;
    for (const char c : linea) {
        if (c == '\t')
            out += sep;
        else
            out += c;
    }
    return out;
}

} // namespace

std::optional<std::vector<std::string>> WSFEv1::tabla(const Tabla& t, const std::string& sep, const Registro& extra)
{
    return inicializar_y_capturar_excepciones(*this, [&] {
        Registro args{{"Auth", auth()}};
        for (const auto& [nombre, valor] : extra)
            args.set(nombre, valor);
        const Valor respuesta = llamar(t.operacion, args);
        const std::string resultado = std::string(t.operacion) + "Result";
        const Valor ret =
            t.resultadoOpcional && !respuesta.contains(resultado) ? Valor(Registro{}) : respuesta.at(resultado);
        // The service's errors are heard first: an answer that carries only errors (a bad token) has
        // no table, and that is an empty table with its reasons, not a failure of the reading.
        analizar_errores(ret);
        std::vector<std::string> lineas;
        if (!ret.contains("ResultGet") && (t.resultGetOpcional || conErrores(ret)))
            return lineas;
        static_cast<void>(ret.at("ResultGet")); // required from here on
        for (const Valor& item : items(ret, "ResultGet"))
            lineas.push_back(reemplazarTabs(llenar(t.formato, item.at(t.fila)), sep));
        return lineas;
    });
}

std::optional<std::vector<std::string>> WSFEv1::ParamGetTiposCbte(const std::string& sep)
{
    return tabla({"FEParamGetTiposCbte", "CbteTipo", kCuatroCampos}, sep);
}

std::optional<std::vector<std::string>> WSFEv1::ParamGetTiposConcepto(const std::string& sep)
{
    return tabla({"FEParamGetTiposConcepto", "ConceptoTipo", kCuatroCampos}, sep);
}

std::optional<std::vector<std::string>> WSFEv1::ParamGetTiposDoc(const std::string& sep)
{
    return tabla({"FEParamGetTiposDoc", "DocTipo", kCuatroCampos}, sep);
}

std::optional<std::vector<std::string>> WSFEv1::ParamGetTiposIva(const std::string& sep)
{
    return tabla({"FEParamGetTiposIva", "IvaTipo", kCuatroCampos}, sep);
}

std::optional<std::vector<std::string>> WSFEv1::ParamGetTiposMonedas(const std::string& sep)
{
    return tabla({"FEParamGetTiposMonedas", "Moneda", kCuatroCampos}, sep);
}

std::optional<std::vector<std::string>> WSFEv1::ParamGetTiposTributos(const std::string& sep)
{
    return tabla({"FEParamGetTiposTributos", "TributoTipo", kCuatroCampos}, sep);
}

std::optional<std::vector<std::string>> WSFEv1::ParamGetTiposPaises(const std::string& sep)
{
    return tabla({"FEParamGetTiposPaises", "PaisTipo", "%(Id)s\t%(Desc)s"}, sep);
}

std::optional<std::vector<std::string>> WSFEv1::ParamGetActividades(const std::string& sep)
{
    return tabla({"FEParamGetActividades", "ActividadesTipo", "%(Id)s\t%(Orden)s\t%(Desc)s"}, sep);
}

std::optional<std::vector<std::string>> WSFEv1::ParamGetTiposOpcional(const std::string& sep)
{
    return tabla({"FEParamGetTiposOpcional", "OpcionalTipo", kCuatroCampos, false, true}, sep);
}

std::optional<std::vector<std::string>> WSFEv1::ParamGetPtosVenta(const std::string& sep)
{
    return tabla({"FEParamGetPtosVenta", "PtoVenta",
                  "%(Nro)s\tEmisionTipo:%(EmisionTipo)s\tBloqueado:%(Bloqueado)s\tFchBaja:%(FchBaja)s", true, true},
                 sep);
}

std::optional<std::vector<std::string>> WSFEv1::ParamGetCondicionIvaReceptor(const std::string& clase_cmp,
                                                                             const std::string& sep)
{
    // Without a class the service lists every condition: ClaseCmp is then not sent at all.
    return tabla({"FEParamGetCondicionIvaReceptor", "CondicionIvaReceptor", "%(Id)s\t%(Desc)s\t%(Cmp_Clase)s"}, sep,
                 {{"ClaseCmp", clase_cmp.empty() ? Valor() : Valor(clase_cmp)}});
}

std::optional<std::string> WSFEv1::ParamGetCotizacion(const Valor& moneda_id)
{
    return inicializar_y_capturar_excepciones(*this, [&] {
        const Valor ret =
            llamar("FEParamGetCotizacion", {{"Auth", auth()}, {"MonId", moneda_id}}).at("FEParamGetCotizacionResult");
        analizar_errores(ret);
        if (!ret.contains("ResultGet") && conErrores(ret))
            return std::string();
        const Valor* cotizacion = ret.at("ResultGet").find("MonCotiz");
        return cotizacion == nullptr || cotizacion->is_null() ? std::string() : textoCampo(*cotizacion);
    });
}

} // namespace korvent::wsfev1
