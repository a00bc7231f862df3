// The renderer object and its invoice record: CrearFactura and the builders.
#include "korvent/pdf/plantilla.h"
#include "korvent/quillmar/quillmar.h"
#include "korvent/utils/basews.h"
#include "korvent/utils/capturar.h"
#include "korvent/utils/conversion.h"
#include "korvent/utils/errores.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <utility>

namespace korvent::quillmar {

const std::string INSTALL_DIR = get_install_dir();

// Reads the environment again on each call; a KORVENT_WEB that is set but empty counts as not set
// and gives the built-in address.
std::string direccion_web()
{
    const char* env = std::getenv("KORVENT_WEB");
    return env != nullptr && *env != '\0' ? std::string(env) : std::string("https://korvent.brantel.example");
}

// Methods and attributes are listed here as plain texts, so renaming one in the class does not
// change its entry; both have to be edited together.
const IdentidadCom FEPDF::com = {
    .progid = "Quillmar",
    .clsid = "{54ADA5E9-D71A-4141-A417-288307D7E4FA}",
    .class_spec = "",
    .public_methods = {"CrearFactura", "AgregarDetalleItem", "AgregarIva", "AgregarTributo", "AgregarCmpAsoc",
                       "AgregarPermiso", "AgregarDato", "EstablecerParametro", "CargarFormato", "AgregarCampo",
                       "CrearPlantilla", "ProcesarPlantilla", "GenerarPDF", "MostrarPDF", "GenerarQR"},
    .public_attrs = {"Version", "Excepcion", "Traceback", "InstallDir", "Locale", "FmtCantidad", "FmtPrecio", "CUIT",
                     "TipoCodAut", "LanzarExcepciones", "archivo_qr"},
    .readonly_attrs = {},
    .typelib = std::nullopt,
};

namespace {

/// One named parameter of a builder: its name and default.
struct Parametro
{
    const char* nombre;
    Valor defecto;
};

// The value of @p p among @p valores, or its default.
Valor nombrado(const Registro& valores, const Parametro& p)
{
    // The default replaces only an absent name. A name present with an empty value keeps that
    // empty value.
    const Valor* v = valores.find(p.nombre);
    return v != nullptr ? *v : p.defecto;
}

// A required named parameter of @p funcion.
Valor requerido(const Registro& valores, const char* funcion, const char* nombre)
{
    // Only presence is tested, so an empty value satisfies the requirement.
    const Valor* v = valores.find(nombre);
    if (v == nullptr)
        throw TypeError(std::string(funcion) + "() missing 1 required positional argument: '" + nombre + "'");
    return *v;
}

// The record's keys from the header parameters, in record order; fch_venc_cae is stored as fecha_vto.
const std::array<Parametro, 28> kCabecera = {{
    {"tipo_doc", 80},
    {"nro_doc", ""},
    {"tipo_cbte", 1},
    {"punto_vta", 0},
    {"cbte_nro", 0},
    {"imp_total", 0.0},
    {"imp_tot_conc", 0.0},
    {"imp_neto", 0.0},
    {"imp_iva", 0.0},
    {"imp_trib", 0.0},
    {"imp_op_ex", 0.0},
    {"fecha_cbte", ""},
    {"fecha_venc_pago", ""},
    {"moneda_id", "PES"},
    {"moneda_ctz", "1.0000"},
    {"concepto", 1},
    {"nombre_cliente", ""},
    {"domicilio_cliente", ""},
    {"pais_dst_cmp", {}},
    {"obs_comerciales", ""},
    {"obs_generales", ""},
    {"id_impositivo", ""},
    {"forma_pago", ""},
    {"incoterms", ""},
    {"cae", ""},
    {"fch_venc_cae", ""},
    {"motivos_obs", ""},
    {"descuento", 0.0},
}};

// The order is shared with the positional AgregarDetalleItem(), which pairs its arguments with
// these names by index. The required names have to come first, because kItemRequeridos counts from
// the start.
constexpr std::array<const char*, 17> kItem = {"u_mtx",  "cod_mtx", "codigo", "ds",      "qty",     "umed",
                                               "precio", "bonif",   "iva_id", "imp_iva", "importe", "despacho",
                                               "dato_a", "dato_b",  "dato_c", "dato_d",  "dato_e"};
// Covers "u_mtx" to "despacho"; the five "dato_" names after them are optional.
constexpr std::size_t kItemRequeridos = 12;

} // namespace

// The list is held by shared pointer, the form in which Plantilla takes its elements.
FEPDF::FEPDF() : mElementos(std::make_shared<std::vector<Registro>>()) {}

FEPDF::~FEPDF()
{
    borrarQr();
}

// Relies on the move emptying the source's file list, since the source's destructor deletes each
// file still listed there.
FEPDF::FEPDF(FEPDF&&) noexcept = default;

// Written by hand because this object's own QR files must be deleted before the other's list
// replaces theirs. Each member is moved by name, so a new field has to be added here too.
FEPDF& FEPDF::operator=(FEPDF&& otro) noexcept
{
    // Without this test a self-assignment would delete the files the object still uses.
    if (this != &otro) {
        borrarQr();
        Version = std::move(otro.Version);
        Excepcion = std::move(otro.Excepcion);
        Traceback = std::move(otro.Traceback);
        InstallDir = std::move(otro.InstallDir);
        Locale = std::move(otro.Locale);
        FmtCantidad = std::move(otro.FmtCantidad);
        CantidadSinCeros = otro.CantidadSinCeros;
        FmtPrecio = std::move(otro.FmtPrecio);
        CUIT = std::move(otro.CUIT);
        factura = std::move(otro.factura);
        datos = std::move(otro.datos);
        log = std::move(otro.log);
        LanzarExcepciones = otro.LanzarExcepciones;
        archivo_qr = std::move(otro.archivo_qr);
        TipoCodAut = std::move(otro.TipoCodAut);
        mElementos = std::move(otro.mElementos);
        mPlantilla = std::move(otro.mPlantilla);
        mElementosDeError = std::move(otro.mElementosDeError);
        // Leaves the source with an empty list, so its destructor cannot delete files that now
        // belong to this object.
        mArchivosQr = std::exchange(otro.mArchivosQr, {});
        // Moving from an optional leaves it holding a value, so the exchange empties the source
        // explicitly.
        mCodigoQr = std::exchange(otro.mCodigoQr, std::nullopt);
    }
    return *this;
}

// Uses the error_code form of remove, so a file already gone or locked raises nothing. The list is
// cleared whatever happened, and a failed deletion is not tried again.
void FEPDF::borrarQr() noexcept
{
    for (const std::string& archivo : mArchivosQr) {
        std::error_code ec;
        std::filesystem::remove(archivo, ec);
    }
    mArchivosQr.clear();
}

void FEPDF::inicializar()
{
    Excepcion.clear();
    Traceback.clear();
}

// Fills a new record first and moves it into factura at the end, so an error while reading the
// values leaves the former invoice and its QR files in place. Names that are neither in kCabecera
// nor one of the two service dates are ignored.
bool FEPDF::CrearFactura(const Registro& valores)
{
    return inicializar_y_capturar_excepciones_simple(*this, [&] {
        Registro nueva;
        // With only tipo_cbte = 6 given, the record still gets all 28 keys: tipo_cbte is 6,
        // tipo_doc is 80, moneda_id is "PES".
        for (const Parametro& p : kCabecera)
            nueva.set(std::string_view(p.nombre) == "fch_venc_cae" ? "fecha_vto" : p.nombre, nombrado(valores, p));
        // The empty lists must exist before the Agregar methods run, because lista() looks them up
        // instead of creating them.
        for (const char* clave : {"cbtes_asoc", "tributos", "ivas", "permisos", "detalles"})
            nueva.set(clave, Valor::lista());
        // These two keys are present only when they hold a non-empty value, so readers must allow
        // for their absence.
        for (const char* clave : {"fecha_serv_desde", "fecha_serv_hasta"})
            if (const Valor* v = valores.find(clave); v != nullptr && verdad(*v))
                nueva.set(clave, *v);
        // The QR data belongs to the former invoice and goes with it.
        archivo_qr.reset();
        borrarQr();
        mCodigoQr.reset();
        factura = std::move(nueva);
        return true;
    });
}

// Writes into the invoice record under the name as given, without the renaming CrearFactura()
// does: the CAE due date is "fecha_vto" here, not "fch_venc_cae".
bool FEPDF::EstablecerParametro(const std::string& parametro, Valor valor)
{
    factura.set(parametro, std::move(valor));
    return true;
}

// Appends without looking for an earlier entry, so two calls with the same campo leave two entries
// in call order.
bool FEPDF::AgregarDato(std::string campo, Valor valor, std::string pagina)
{
    datos.push_back(Dato{std::move(campo), std::move(valor), std::move(pagina)});
    return true;
}

// Returns a reference into factura, so a push_back on it changes the invoice itself.
// CrearFactura() must have run first to put the lists there.
Valor& FEPDF::lista(const char* clave)
{
    return factura.at(clave);
}

bool FEPDF::AgregarDetalleItem(Valor u_mtx, Valor cod_mtx, Valor codigo, Valor ds, Valor qty, Valor umed, Valor precio,
                               Valor bonif, Valor iva_id, Valor imp_iva, Valor importe, Valor despacho, Valor dato_a,
                               Valor dato_b, Valor dato_c, Valor dato_d, Valor dato_e)
{
    // Must follow the order of kItem, name for name; a swap here would file values under the wrong
    // keys.
    std::array<Valor, kItem.size()> valores = {
        std::move(u_mtx),   std::move(cod_mtx),  std::move(codigo), std::move(ds),     std::move(qty),
        std::move(umed),    std::move(precio),   std::move(bonif),  std::move(iva_id), std::move(imp_iva),
        std::move(importe), std::move(despacho), std::move(dato_a), std::move(dato_b), std::move(dato_c),
        std::move(dato_d),  std::move(dato_e)};
    Registro item;
    for (std::size_t i = 0; i < kItem.size(); ++i)
        item.set(kItem[i], std::move(valores[i]));
    lista("detalles").push_back(std::move(item));
    return true;
}

// Unknown names are refused before missing ones are looked for, and the item is appended only when
// complete, so an error leaves the detail list unchanged.
bool FEPDF::AgregarDetalleItem(const Registro& valores)
{
    for (const auto& [nombre, valor] : valores)
        if (std::find(kItem.begin(), kItem.end(), nombre) == kItem.end())
            throw TypeError("AgregarDetalleItem() got an unexpected keyword argument '" + nombre + "'");
    Registro item;
    for (std::size_t i = 0; i < kItem.size(); ++i) {
        const Valor* v = valores.find(kItem[i]);
        // A missing "despacho" (index 11) throws, while a missing "dato_a" (index 12) is stored as
        // an empty value.
        if (v == nullptr && i < kItemRequeridos)
            throw TypeError(std::string("AgregarDetalleItem() missing 1 required positional argument: '") + kItem[i]
                            + "'");
        item.set(kItem[i], v != nullptr ? *v : Valor());
    }
    lista("detalles").push_back(std::move(item));
    return true;
}

bool FEPDF::AgregarCmpAsoc(Valor tipo, Valor pto_vta, Valor nro)
{
    // The short argument names become longer keys: tipo is stored as cbte_tipo, pto_vta as
    // cbte_punto_vta and nro as cbte_nro.
    lista("cbtes_asoc")
        .push_back(Registro{
            {"cbte_tipo", std::move(tipo)}, {"cbte_punto_vta", std::move(pto_vta)}, {"cbte_nro", std::move(nro)}});
    return true;
}

// Absent names take the defaults 1, 0 and 0. Other names are ignored, unlike in
// AgregarDetalleItem().
bool FEPDF::AgregarCmpAsoc(const Registro& valores)
{
    return AgregarCmpAsoc(nombrado(valores, {"tipo", 1}), nombrado(valores, {"pto_vta", 0}),
                          nombrado(valores, {"nro", 0}));
}

bool FEPDF::AgregarTributo(Valor tributo_id, Valor desc, Valor base_imp, Valor alic, Valor importe)
{
    lista("tributos")
        .push_back(Registro{{"tributo_id", std::move(tributo_id)},
                            {"desc", std::move(desc)},
                            {"base_imp", std::move(base_imp)},
                            {"alic", std::move(alic)},
                            {"importe", std::move(importe)}});
    return true;
}

bool FEPDF::AgregarTributo(const Registro& valores)
{
    return AgregarTributo(nombrado(valores, {"tributo_id", 0}), nombrado(valores, {"desc", ""}),
                          nombrado(valores, {"base_imp", 0.0}), nombrado(valores, {"alic", 0}),
                          nombrado(valores, {"importe", 0.0}));
}

bool FEPDF::AgregarIva(Valor iva_id, Valor base_imp, Valor importe)
{
    lista("ivas").push_back(
        Registro{{"iva_id", std::move(iva_id)}, {"base_imp", std::move(base_imp)}, {"importe", std::move(importe)}});
    return true;
}

bool FEPDF::AgregarIva(const Registro& valores)
{
    return AgregarIva(nombrado(valores, {"iva_id", 0}), nombrado(valores, {"base_imp", 0.0}),
                      nombrado(valores, {"importe", 0.0}));
}

bool FEPDF::AgregarPermiso(Valor id_permiso, Valor dst_merc)
{
    lista("permisos").push_back(Registro{{"id_permiso", std::move(id_permiso)}, {"dst_merc", std::move(dst_merc)}});
    return true;
}

// Neither name has a default. C++ does not fix the order in which arguments are evaluated, so when
// both are missing either one may be named in the error.
bool FEPDF::AgregarPermiso(const Registro& valores)
{
    return AgregarPermiso(requerido(valores, "AgregarPermiso", "id_permiso"),
                          requerido(valores, "AgregarPermiso", "dst_merc"));
}

} // namespace korvent::quillmar
