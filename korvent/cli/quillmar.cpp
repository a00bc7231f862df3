// The invoice-PDF driver: renders one invoice as a PDF file from the layout template, with the
// settings of a configuration file; the invoice comes from an interchange file, from the built-in
// sample, or both in turn, and can be saved to an interchange file.
//
//   quillmar [archivo.ini] [--debug] [--ayuda | --licencia | --formato [--dbf]]
//            [--cargar [--entrada archivo]] [--prueba [--expo] [--fecha_prueba]] [--grabar]
//            [--dbf | --json] [--mostrar [--imprimir]]
//   quillmar --register | --unregister | /Automate        (COM automation: Windows only)
//
// The configuration file is the first argument when it does not begin with "--", else "rece.ini";
// it must hold the sections [FACTURA] and [PDF] ([DBF] too for "--dbf" with "--cargar"/"--grabar").
#include "korvent/quillmar/quillmar.h"
#include "korvent/formatos/formato_dbf.h"
#include "korvent/formatos/formato_json.h"
#include "korvent/formatos/formato_txt.h"
#include "korvent/utils/conf.h"
#include "korvent/utils/consola.h"
#include "korvent/utils/conversion.h"
#include "korvent/utils/driver.h"
#include "korvent/utils/errores.h"

#include <cctype>
#include <filesystem>
#include <iostream>
#include <map>

namespace fs = std::filesystem;

namespace {

using namespace korvent;
using driver::imprimir;
using driver::Opciones;
using formatos::formato_dbf::Archivos;
using quillmar::FEPDF;

/// The configuration of one run: the reader, section [FACTURA] by entry name and [PDF] in order.
struct Configuracion
{
    // Kept after the two sections are copied out, because archivosDbf asks it for [DBF] and
    // prepararRenderer asks whether an entry exists at all.
    SafeConfigParser lector;
    std::map<std::string, std::string> factura;
    // A list rather than a map, so generar hands the entries to the renderer in the order the
    // reader gives them.
    SafeConfigParser::Items pdf;

    /// The [FACTURA] entry @p clave, or @p porDefecto when absent (an empty entry stays empty).
    [[nodiscard]] std::string entrada(const std::string& clave, const std::string& porDefecto) const
    {
        // Absent and empty differ for callers: a missing "subdirectorio" means a folder named by
        // the voucher date, while "subdirectorio" left empty means no subfolder.
        const auto it = factura.find(clave);
        return it == factura.end() ? porDefecto : it->second;
    }
};

// Reads whatever CONFIG_FILE names at the time of the call, so sinArchivoDeConfiguracion has to
// run first. Both sections are fetched here, so a missing one ends the run with status 1 and a
// message naming the file, before any rendering starts.
Configuracion leerConfiguracion()
{
    try {
        Configuracion c;
        c.lector.read(quillmar::CONFIG_FILE);
        const auto factura = c.lector.items("FACTURA");
        // Inserting into a map does not replace a key already present: of two equal names the
        // first would stay.
        c.factura.insert(factura.begin(), factura.end());
        c.pdf = c.lector.items("PDF");
        return c;
    } catch (const Error& e) {
        throw driver::Salida(1, "Error en el archivo de configuración " + quillmar::CONFIG_FILE + ": " + e.message());
    }
}

// The table files of section [DBF].
Archivos archivosDbf(const Configuracion& c)
{
    // Tested before asking for the items, so the operator is told which section "--dbf" needs.
    if (!c.lector.has_section("DBF"))
        throw driver::Salida(1, "El archivo de configuración " + quillmar::CONFIG_FILE
                                    + " no tiene la sección [DBF], necesaria con --dbf");
    Archivos archivos;
    // A second copy of the same pairs, used only for the debug line below.
    Registro impreso;
    for (const auto& [clave, valor] : c.lector.items("DBF")) {
        archivos[clave] = valor;
        impreso.set(clave, valor);
    }
    if (quillmar::DEBUG)
        imprimir("conf_dbf", Valor(impreso).repr());
    return archivos;
}

// --- Loading and saving the invoice record ------------------------------------------------------

std::vector<Registro> leerRegistros(const Opciones& o, const Configuracion& c)
{
    // "--dbf" is tested first and so wins over "--json" and "--entrada": the tables come from
    // [DBF] alone.
    if (o.tiene("--dbf")) {
        std::vector<Registro> regs;
        // The key of each pair is dropped; only the records travel on, moved out of the temporary
        // result.
        for (auto& [id, reg] : formatos::formato_dbf::leer(archivosDbf(c)))
            regs.push_back(std::move(reg));
        return regs;
    }
    // The command line takes precedence over the configuration, and "entrada.txt" is used only
    // when neither names a file.
    const std::string entrada = o.tiene("--entrada") ? o.valor("--entrada") : c.entrada("entrada", "entrada.txt");
    if (quillmar::DEBUG)
        imprimir("entrada", entrada);
    return o.tiene("--json") ? formatos::formato_json::leer(entrada) : formatos::formato_txt::leer(entrada);
}

// Shows what was read and waits for the operator's line.
void pausaDeDepuracion(const std::vector<Registro>& regs)
{
    Valor lista = Valor::lista();
    for (const Registro& r : regs)
        lista.push_back(r);
    imprimir(lista.repr());
    std::cout << "continuar..." << std::flush;
    std::string linea;
    // At end of input there is nobody to answer the pause, so the run stops with an error instead
    // of going on as if confirmed.
    if (!std::getline(std::cin, linea))
        throw Error("EOFError", "fin de la entrada mientras se esperaba una línea en \"continuar...\"");
}

// Takes the first record of the source as the renderer's invoice and ignores any others. The
// entries of its "datos" list are then passed one by one to AgregarDato, the same call that
// generar uses for the [PDF] settings.
void cargar(const Opciones& o, const Configuracion& c, FEPDF& fepdf)
{
    const std::vector<Registro> regs = leerRegistros(o, c);
    if (quillmar::DEBUG)
        pausaDeDepuracion(regs);
    // front() on an empty vector is undefined behaviour, so an input without records has to stop
    // here.
    if (regs.empty())
        throw IndexError("El archivo de entrada no tiene ningún comprobante");
    fepdf.factura = regs.front();
    const Valor datos = fepdf.factura.at("datos");
    for (const Valor& d : datos.as_list())
        fepdf.AgregarDato(textoDe(d.at("campo")), d.at("valor"), textoDe(d.at("pagina")));
}

// Runs before generar, so the [PDF] entries that generar adds later are not part of what is saved.
void grabar(const Opciones& o, const Configuracion& c, const FEPDF& fepdf)
{
    // A copy: the id, "datos" and "err_code" set below go to the saved record and leave the
    // invoice to be rendered untouched.
    Registro reg = fepdf.factura;
    reg.set("id", 0);
    // Rebuilt from the renderer's own list, in the same three-field shape that cargar reads back.
    Valor datos = Valor::lista();
    for (const quillmar::Dato& d : fepdf.datos)
        datos.push_back(Registro{{"campo", d.campo}, {"valor", d.valor}, {"pagina", d.pagina}});
    reg.set("datos", std::move(datos));
    reg.set("err_code", "OK");
    std::vector<Registro> regs{std::move(reg)};
    if (o.tiene("--dbf")) {
        formatos::formato_dbf::escribir(regs, archivosDbf(c));
        return;
    }
    // "--entrada" applies to reading only. With "--cargar" and "--grabar" and no "--entrada", the
    // file written is the very one that was read.
    const std::string archivo = c.entrada("entrada", "entrada.txt");
    if (quillmar::DEBUG)
        imprimir("Escribiendo", archivo);
    if (o.tiene("--json"))
        formatos::formato_json::escribir(regs, archivo);
    else
        formatos::formato_txt::escribir(regs, archivo);
}

// --- The sample invoice --------------------------------------------------------------------------

// The test data of the sample: the receiver's tax number, a foreign tax id and a customer.
constexpr const char* kCuitReceptor = "30500010912";
constexpr const char* kIdImpositivo = "RUT 211234560018";
constexpr const char* kCliente = "Juan Perez";

// The fixed date makes sample runs comparable between days; otherwise the sample carries the
// current date.
std::string fechaDePrueba(const Opciones& o)
{
    if (o.tiene("--fecha_prueba"))
        return "20210805";
    return driver::ahoraComo("%Y%m%d");
}

void cabeceraDePrueba(const Opciones& o, FEPDF& fepdf)
{
    const bool expo = o.tiene("--expo");
    const std::string fecha = fechaDePrueba(o);
    const std::string moneda = expo ? "DOL" : "PES";
    // The amounts add up: 3.00 + 100.00 + 21.00 + 1.00 + 2.00 = 127.00, so changing one means
    // changing "imp_total". "--expo" switches type, currency and rate together: 19, "DOL" and 14.9
    // instead of 201, "PES" and 1.
    fepdf.CrearFactura(Registro{
        {"concepto", 3},
        {"tipo_doc", 80},
        {"nro_doc", kCuitReceptor},
        {"tipo_cbte", expo ? 19 : 201},
        {"punto_vta", 4000},
        {"cbte_nro", 12345678},
        {"imp_total", "127.00"},
        {"imp_tot_conc", "3.00"},
        {"imp_neto", "100.00"},
        {"imp_iva", "21.00"},
        {"imp_trib", "1.00"},
        {"imp_op_ex", "2.00"},
        {"fecha_cbte", fecha},
        {"fecha_venc_pago", fecha},
        {"fecha_serv_desde", fecha},
        {"fecha_serv_hasta", fecha},
        {"moneda_id", moneda},
        {"moneda_ctz", moneda == "PES" ? Valor(1) : Valor(14.9)},
        {"cae", "61123022925855"},
        {"fch_venc_cae", "20110320"},
        {"id_impositivo", kIdImpositivo},
        {"nombre_cliente", kCliente},
        {"domicilio_cliente", "Rua 76 km 34.5 Alagoas"},
        {"pais_dst_cmp", 212},
        {"obs_comerciales", "Observaciones Comerciales<br/>texto libre"},
        {"obs_generales", "Observaciones Generales<br/>linea2<br/>linea3"},
        {"forma_pago", "30 dias"},
        {"incoterms", "FOB"},
        {"idioma_cbte", 1},
        {"motivos_obs", std::string("Factura individual, DocTipo: 80, DocNro ") + kCuitReceptor
                            + " no se encuentra registrado en los padrones de AFIP."},
    });
}

// Three kinds of row: a complete item, a discount with a negative amount and a row with text but
// no amounts. The first two give 133.1 - 12.1 = 121, the header's net 100 plus its tax of 21.
void detalleDePrueba(FEPDF& fepdf)
{
    std::string ds = "Descripcion del producto P0001\n";
    for (int i = 0; i < 10; ++i)
        ds += "Lorem ipsum sit amet ";
    fepdf.AgregarDetalleItem(123456, 1234567890123LL, "P0001", ds, 1.0, 7, 133.1, 0.0, 5, {}, 133.1, "Nº 123456",
                             "Dato A");
    fepdf.AgregarDetalleItem({}, {}, {}, "Bonificación/Descuento 10%", {}, 99, {}, {}, 5, {}, -12.1, "");
    fepdf.AgregarDetalleItem({}, {}, {}, "Descripción Ejemplo", {}, 0, {}, {}, {}, {}, {}, "");
}

// The header goes first, since the later calls add vouchers, taxes, rows and data to the invoice
// it creates. HOMO is a module-wide setting and stays on for the rendering that follows.
void facturaDePrueba(const Opciones& o, FEPDF& fepdf)
{
    quillmar::HOMO = true;
    cabeceraDePrueba(o, fepdf);
    fepdf.EstablecerParametro("localidad_cliente", "Hurlingham");
    fepdf.EstablecerParametro("provincia_cliente", "Buenos Aires");
    fepdf.EstablecerParametro("resultado", "A");
    // Numbers 1234, 1235 and 1236 of one type, then 1234 again under another type.
    for (int i = 0; i < 3; ++i)
        fepdf.AgregarCmpAsoc(91, 2, 1234 + i);
    fepdf.AgregarCmpAsoc(5, 2, 1234);
    fepdf.AgregarTributo(99, "Impuesto Municipal Matanza", "100.00", "1.00", "1.00");
    fepdf.AgregarTributo(4, "Impuestos Internos", {}, {}, "0.00");
    // 21 on a base of 100 matches the header's amounts; the two entries after it are zero and
    // leave the totals alone.
    fepdf.AgregarIva(5, 100, 21);
    for (const int id : {4, 6})
        fepdf.AgregarIva(Registro{{"iva_id", id}, {"base_imp", 0.0}, {"importe", 0.0}});
    detalleDePrueba(fepdf);
    if (o.tiene("--expo"))
        fepdf.AgregarPermiso("99999AAXX999999A", 225);
    fepdf.AgregarDato("custom-nro-cli", "Cod.123");
    fepdf.AgregarDato("custom-pedido", "1234");
    fepdf.AgregarDato("custom-remito", "12345");
    fepdf.AgregarDato("custom-transporte", "Camiones Ej.");
    imprimir("Prueba!");
}

// --- Output path -------------------------------------------------------------------------------

// A path taken from the invoice record must stay inside its base folder.
void exigirDentroDeLaBase(const std::string& ruta, const std::string& origen)
{
    // Both root tests are needed on Windows: "C:x" has a root name but no root directory, and "\x"
    // the reverse. Appending a rooted path to the base folder could discard the base.
    const fs::path p(ruta);
    bool sale = p.has_root_name() || p.has_root_directory();
    // Whole components are compared, so "a..b" passes, while "a/../b" is refused even though it
    // would end inside the base.
    for (const fs::path& parte : p)
        sale = sale || parte == "..";
    if (sale)
        throw driver::Salida(1, "Ruta rechazada (" + origen + "): " + reprTexto(ruta)
                                    + " no puede ser absoluta ni salir de la carpeta base");
}

// substr throws when the start lies beyond the end; here a text that is too short gives an empty
// piece. From "20210805", (4, 2) gives "08" and (0, 4) gives "2021".
std::string subcadena(const std::string& texto, std::size_t desde, std::size_t largo)
{
    return desde < texto.size() ? texto.substr(desde, largo) : std::string();
}

// The name fields: the record with the voucher's type, letter and number and the date's month and year.
Registro camposDelNombre(const Registro& factura)
{
    // The order is fixed: type, letter, number. The size is checked first because the positions
    // are read directly below.
    const Valor& fmt = factura.at("_fmt_fact");
    if (!fmt.is_list() || fmt.size() != 3)
        throw ValueError("_fmt_fact debe tener tres valores: " + fmt.repr());
    // A type the renderer does not name comes back as its code: it is used as text.
    std::string tipo = textoDe(fmt.at(0));
    for (char& c : tipo)
        c = c == ' ' ? '_' : c;
    const std::string fecha = textoDe(factura.at("fecha_cbte"));
    // Starting from the whole record lets the "archivo" setting use any invoice field in the name,
    // besides the five added here.
    Registro campos = factura;
    campos.set("tipo", tipo);
    campos.set("letra", fmt.at(1));
    campos.set("numero", fmt.at(2));
    campos.set("mes", subcadena(fecha, 4, 2));
    campos.set("año", subcadena(fecha, 0, 4));
    return campos;
}

// Every character outside ASCII, and every "?", becomes "_".
std::string enAscii(const std::string& utf8)
{
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        // The lead byte tells how many bytes the character takes, so "º" (two bytes) becomes one
        // "_" and not two. On malformed text the step may pass the end, which the loop condition
        // then catches. Slashes are ASCII and stay, which is why the result still goes through
        // exigirDentroDeLaBase.
        const std::size_t largo = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        out += c < 0x80 && c != '?' ? static_cast<char>(c) : '_';
        i += largo;
    }
    return out;
}

std::string rutaConstruida(const Configuracion& c, const FEPDF& fepdf)
{
    fs::path carpeta = c.entrada("directorio", ".");
    // The setting holds the name of an invoice field, not a folder: with the default, a voucher
    // dated 20210805 goes to "20210805" under "directorio".
    if (const std::string clave = c.entrada("subdirectorio", "fecha_cbte"); !clave.empty()) {
        const std::string sub = fepdf.factura.at(clave).as_text();
        exigirDentroDeLaBase(sub, "subdirectorio " + clave);
        carpeta /= sub;
    }
    // The error code keeps the query from throwing; a failure to create the folders still throws.
    std::error_code ec;
    if (!fs::is_directory(carpeta, ec))
        fs::create_directories(carpeta);
    const Registro campos = camposDelNombre(fepdf.factura);
    std::string nombre;
    const std::string partes = c.entrada("archivo", "numero");
    // Splits "archivo" at its commas. A part that names a field gives that field's value and any
    // other part is copied literally: "F-,numero" with a number printed as 7 gives "F-7", if no
    // field is called "F-". Blanks are not trimmed, so " numero" is not the field "numero".
    for (std::size_t inicio = 0;;) {
        const auto coma = partes.find(',', inicio);
        const std::string parte = partes.substr(inicio, coma == std::string::npos ? std::string::npos : coma - inicio);
        const Valor* v = campos.find(parte);
        nombre += v != nullptr ? driver::impreso(*v) : parte;
        if (coma == std::string::npos)
            break;
        inicio = coma + 1;
    }
    // Converted first, so that the check sees the name exactly as it will be used.
    nombre = enAscii(nombre) + ".pdf";
    exigirDentroDeLaBase(nombre, "nombre del archivo");
    return (carpeta / nombre).string();
}

// "salida" as configured, else the record's own "pdf", else the naming rule.
std::string rutaDeSalida(const Configuracion& c, const FEPDF& fepdf)
{
    // Chosen by the configuration and not by the record, so it may be absolute and skips the
    // base-folder check.
    if (const std::string salida = c.entrada("salida", ""); !salida.empty())
        return salida;
    // A "pdf" field that is present but empty counts as absent and falls through to the naming
    // rule.
    if (const Valor* pdf = fepdf.factura.find("pdf"); pdf != nullptr && verdad(*pdf)) {
        const std::string ruta = textoDe(*pdf);
        exigirDentroDeLaBase(ruta, "pdf del comprobante");
        return ruta;
    }
    return rutaConstruida(c, fepdf);
}

// Data and template must be in place before ProcesarPlantilla fills the pages, and GenerarPDF
// writes them last.
void generar(const Opciones& o, const Configuracion& c, FEPDF& fepdf)
{
    for (const auto& [clave, valor] : c.pdf) {
        fepdf.AgregarDato(clave, valor);
        std::string mayus = clave;
        // Matches "cuit" in any letter case. The cast to unsigned char matters: toupper is
        // undefined for negative values, which bytes outside ASCII can have.
        for (char& ch : mayus)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        if (mayus == "CUIT")
            fepdf.CUIT = valor;
    }
    fepdf.CrearPlantilla(c.entrada("papel", "legal"), c.entrada("orientacion", "portrait"));
    const std::int64_t copias = enteroDe(c.entrada("copias", "1"));
    const std::int64_t lineas = enteroDe(c.entrada("lineas_max", "24"));
    std::string cantPos = c.entrada("cant_pos", "izq");
    // An empty entry does not get the default from entrada, so it is replaced here.
    if (cantPos.empty())
        cantPos = "izq";
    const bool completa = fepdf.ProcesarPlantilla(copias, lineas, cantPos);
    // What went wrong while filling: GenerarPDF starts by clearing it.
    const std::string falla = fepdf.Excepcion;
    const std::string ruta = rutaDeSalida(c, fepdf);
    if (quillmar::DEBUG)
        imprimir("archivo generado", ruta);
    fepdf.GenerarPDF(ruta);
    // Thrown only after the file is written, so the operator has the error sheet to look at; the
    // run ends with status 1 and "--mostrar" is not reached.
    if (!completa)
        throw driver::Salida(1, "Error al completar la factura (" + ruta + " se grabó con la hoja de error): " + falla);
    if (o.tiene("--mostrar"))
        fepdf.MostrarPDF(ruta, o.tiene("--imprimir"));
}

// --- The run -----------------------------------------------------------------------------------

// The argument list without the configuration file's name, which then names CONFIG_FILE.
Opciones sinArchivoDeConfiguracion(const Opciones& o)
{
    std::vector<std::string> argumentos = o.argumentos();
    // Position 0 is the program's name. Removing the file name moves the following arguments one
    // place forward.
    if (argumentos.size() > 1 && !argumentos[1].starts_with("--")) {
        quillmar::CONFIG_FILE = argumentos[1];
        argumentos.erase(argumentos.begin() + 1);
    }
    return Opciones(std::move(argumentos));
}

// "--ayuda", "--licencia" and "--formato": print and end. True when one of them acted.
bool soloImprimir(const Opciones& o)
{
    if (o.tiene("--ayuda")) {
        std::cout << quillmar::AYUDA << '\n';
    } else if (o.tiene("--licencia")) {
        std::cout << quillmar::LICENCIA << '\n';
    } else if (o.tiene("--formato")) {
        // Here "--dbf" only chooses which layout is described; no [DBF] section is needed.
        if (o.tiene("--dbf"))
            formatos::formato_dbf::ayuda();
        else
            formatos::formato_txt::ayuda();
    } else {
        return false;
    }
    return true;
}

void prepararRenderer(const Configuracion& c, FEPDF& fepdf)
{
    fepdf.CargarFormato(c.entrada("formato", "factura.csv"));
    fepdf.FmtCantidad = c.entrada("fmt_cantidad", "0.2");
    fepdf.FmtPrecio = c.entrada("fmt_precio", "0.2");
    // Assigned only when configured, so that the renderer otherwise keeps its own value.
    if (c.lector.has_option("FACTURA", "tipo_cod_aut"))
        fepdf.TipoCodAut = c.entrada("tipo_cod_aut", "");
}

// The order matters: the configuration's name, the configuration itself, print-only options, then
// load, sample, save and render, all on one renderer.
int principal(const Opciones& argumentos)
{
    const driver::ModosCom com{
        .clase = &FEPDF::com, .bibliotecaTipos = false, .servidorLocal = true, .installDir = quillmar::INSTALL_DIR};
    // Must precede sinArchivoDeConfiguracion: "/Automate" does not begin with "--" and would be
    // taken for the configuration file.
    if (driver::ejecutarModoCom(argumentos, com))
        return 0;
    quillmar::DEBUG = argumentos.tiene("--debug");
    safe_console();
    const Opciones o = sinArchivoDeConfiguracion(argumentos);
    if (quillmar::DEBUG)
        imprimir("CONFIG_FILE:", quillmar::CONFIG_FILE);
    const Configuracion c = leerConfiguracion();
    // Comes after leerConfiguracion, so even "--ayuda" needs a readable configuration file.
    if (soloImprimir(o))
        return 0;
    FEPDF fepdf;
    prepararRenderer(c, fepdf);
    if (o.tiene("--cargar"))
        cargar(o, c, fepdf);
    // With "--cargar" as well, the sample is built on the same renderer after the load, and saving
    // and rendering use what results from both.
    if (o.tiene("--prueba"))
        facturaDePrueba(o, fepdf);
    if (o.tiene("--grabar"))
        grabar(o, c, fepdf);
    generar(o, c, fepdf);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    return korvent::driver::ejecutar(argc, argv, principal);
}
