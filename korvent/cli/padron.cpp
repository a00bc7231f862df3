// The registry driver: the tax authority's taxpayer registry from the command line. It downloads
// the registry archive, builds the local registry database, lists the service's parameter tables,
// then looks taxpayers up: a CSV batch, a timing loop, or one number, locally or online.
//
//   padron [cuit [constancia.pdf]] [--descargar] [--procesar [--borrar]] [--parametros]
//          [--csv | --reconex | --online | --constancia [--mostrar [--imprimir]]] [--trace]
//   padron --register | --unregister        (COM automation: Windows only)
//
// The number and the certificate's file name are read by their place, so they go first.
// "--csv" reads "entrada.csv" (its first column, after a header row) and writes "salida.csv".
// The archive's address, the service's base address and the folder of "padron.db" are module
// settings; KORVENT_PADRON_URL, KORVENT_PADRON_URL_API and KORVENT_PADRON_DIR replace them.
#include "korvent/padron/padron.h"
#include "korvent/utils/archivos.h"
#include "korvent/utils/consola.h"
#include "korvent/utils/csv.h"
#include "korvent/utils/driver.h"
#include "korvent/utils/errores.h"
#include "korvent/utils/texto.h"

#include <SQLiteCpp/Database.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>

namespace {

using namespace korvent;
using driver::imprimir;
using driver::Opciones;
using padron::PadronAFIP;

/// The sample number: a natural person's tax number of the test data.
constexpr std::int64_t kCuitPrueba = 20000000001;

/// The attributes written for each taxpayer of a batch, in order; also the output's header row.
const std::vector<std::string> kColumnas = {"cuit",        "denominacion",  "estado",        "direccion",
                                            "localidad",   "provincia",     "cod_postal",    "impuestos",
                                            "actividades", "imp_iva",       "monotributo",   "actividad_monotributo",
                                            "empleador",   "imp_ganancias", "integrante_soc"};

const std::pair<const char*, const char*> kTablasParametros[] = {
    {"=== Impuestos ===", "impuestos"},
    {"=== Conceptos ===", "conceptos"},
    {"=== Actividades ===", "actividades"},
    {"=== Caracterizaciones ===", "caracterizaciones"},
    {"=== Categorias Monotributo ===", "categoriasMonotributo"},
    {"=== Categorias Autonomos ===", "categoriasAutonomo"},
};

double segundos(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

/// A tax or document number as the registry takes it: 1 to 11 decimal digits.
bool esNumero(const std::string& texto)
{
    return !texto.empty() && texto.size() <= 11
           && std::all_of(texto.begin(), texto.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
}

std::string sinGuiones(std::string numero)
{
    std::erase(numero, '-');
    return numero;
}

/// Writes the items and a blank, without a line end: the lookup's result follows on the same line.
template <class... Items>
void imprimirSinFin(const Items&... items)
{
    ((std::cout << driver::impreso(items) << ' '), ...);
}

/// The service refused the lookup (its answer's "success" was false): Consultar still answers
/// true, with the service's message in Excepcion and the taxpayer's data left empty.
bool rechazada(const PadronAFIP& p, bool resultado)
{
    return resultado && p.data.is_record() && p.data.size() == 0;
}

/// "ok", or "error" for a lookup that failed or was refused, then Excepcion.
void imprimirResultado(const PadronAFIP& p, bool correcta)
{
    imprimir(correcta ? "ok" : "error", p.Excepcion);
}

void tablasDeParametros(PadronAFIP& p)
{
    for (const auto& [titulo, recurso] : kTablasParametros) {
        imprimir(titulo);
        const auto tabla = p.ObtenerTablaParametros(recurso);
        std::string texto;
        for (const std::string& entrada : std::get<std::vector<std::string>>(tabla.value()))
            texto += (texto.empty() ? "" : "\n") + entrada;
        imprimir(texto);
    }
}

/// The local registry's tables exist (the file itself is made empty when missing).
bool hayPadron(const PadronAFIP& p)
{
    return p.db->tableExists("padron");
}

/// A local lookup; a registry never built is an error that says what to do.
bool buscar(PadronAFIP& p, const std::string& numero)
{
    if (!hayPadron(p))
        throw driver::Salida(1, "El padrón local " + p.db_path
                                    + " no está procesado: descárguelo y procéselo con padron --descargar --procesar");
    return p.Buscar(numero);
}

void procesar(PadronAFIP& p, const Opciones& o)
{
    const bool borrar = o.tiene("--borrar");
    if (!borrar && hayPadron(p))
        throw driver::Salida(1, "El padrón local " + p.db_path
                                    + " ya está procesado: para reemplazarlo use --procesar --borrar");
    p.Procesar("padron.txt", borrar);
}

void conectar(PadronAFIP& p, const Opciones& o)
{
    p.Conectar(padron::URL_API, "", "", std::nullopt, o.tiene("--trace"));
}

// --- Batch ------------------------------------------------------------------------------------------

/// A value of a batch row: its printed form folded to plain ASCII.
std::string celda(const Valor& v)
{
    return norm(Valor(driver::impreso(v)));
}

std::vector<std::string> filaDe(const PadronAFIP& p)
{
    return {celda(p.cuit), celda(p.denominacion), celda(p.estado), celda(p.direccion), celda(p.localidad),
            celda(p.provincia), celda(p.cod_postal), celda(p.impuestos), celda(p.actividades), celda(p.imp_iva),
            celda(p.monotributo), celda(p.actividad_monotributo), celda(p.empleador),
            // Only the local lookup sets it.
            p.imp_ganancias ? celda(*p.imp_ganancias) : std::string(), celda(p.integrante_soc)};
}

OSError errorDeArchivo(const char* archivo, const char* accion)
{
    const int error = errno;
    return OSError(error, std::string("No se pudo ") + accion + " " + archivo + ": " + std::strerror(error));
}

/// One lookup of a batch; true when it failed online (transport or refusal). A local miss is no failure.
bool consultarFila(PadronAFIP& p, const Opciones& o, const std::string& numero)
{
    if (o.tiene("--online")) {
        conectar(p, o);
        imprimirSinFin("Consultando AFIP online...", numero);
        const bool resultado = p.Consultar(numero);
        const bool correcta = resultado && !rechazada(p, resultado);
        imprimirResultado(p, correcta);
        return !correcta;
    }
    imprimirSinFin("Consultando AFIP local...", numero);
    imprimirResultado(p, buscar(p, numero));
    return false;
}

/// The batch: the numbers of "entrada.csv" looked up one by one, each result a row of "salida.csv"
/// (a new file, never written through a link at its name; each row written and flushed at once, so
/// an interrupted batch keeps what it did).
std::optional<std::string> lote(PadronAFIP& p, const Opciones& o)
{
    std::ifstream entrada("entrada.csv", std::ios::binary);
    if (!entrada)
        throw errorDeArchivo("entrada.csv", "abrir");
    archivos::Salida salida("salida.csv");
    csv::Lector lector(entrada);
    if (!lector.siguiente())
        throw ValueError("entrada.csv está vacío: se espera una fila de encabezado y luego un CUIT por fila");
    const auto escribir = [&salida](const std::vector<std::string>& campos) { salida.escribir(csv::fila(campos)); };
    escribir(kColumnas);
    int fallidas = 0;
    while (const auto fila = lector.siguiente()) {
        const std::string numero = sinGuiones(fila->empty() ? std::string() : fila->front());
        if (!esNumero(numero))
            continue;
        fallidas += consultarFila(p, o, numero) ? 1 : 0;
        escribir(filaDe(p));
    }
    if (fallidas > 0)
        return std::to_string(fallidas) + (fallidas == 1 ? " consulta falló" : " consultas fallaron")
               + " (sus filas de salida.csv quedaron vacías)";
    return std::nullopt;
}

// --- Timing loop --------------------------------------------------------------------------------------

void reconexion(PadronAFIP& p, const Opciones& o)
{
    conectar(p, o);
    for (int i = 0; i < 10000; ++i) {
        const auto antes = std::chrono::steady_clock::now();
        p.Consultar(kCuitPrueba);
        const double demora = segundos(std::chrono::steady_clock::now() - antes);
        std::printf("%2.4f\n", demora);
        std::fflush(stdout);
    }
}

// --- Single lookup ------------------------------------------------------------------------------------

/// The number of an online lookup: digits only once its dashes are dropped, so that nothing else
/// reaches the service's address.
std::string numeroEnLinea(const std::string& numero)
{
    const std::string cuit = sinGuiones(numero);
    if (!esNumero(cuit))
        throw driver::errorDeUso("CUIT inválido: " + reprTexto(numero)
                                 + " (se esperan de 1 a 11 dígitos; va primero: padron <cuit> ...)");
    return cuit;
}

std::optional<std::string> enLinea(PadronAFIP& p, const Opciones& o, const std::string& numero)
{
    const std::string cuit = numeroEnLinea(numero);
    conectar(p, o);
    imprimirSinFin("Consultando AFIP online...");
    const bool resultado = p.Consultar(cuit);
    const bool correcta = resultado && !rechazada(p, resultado);
    imprimirResultado(p, correcta);
    imprimir("Denominacion:", p.denominacion);
    imprimir("CUIT:", p.cuit);
    imprimir("Tipo:", p.tipo_persona, p.tipo_doc, p.dni);
    imprimir("Estado:", p.estado);
    imprimir("Direccion:", p.direccion);
    imprimir("Localidad:", p.localidad);
    imprimir("Provincia:", p.provincia);
    imprimir("Codigo Postal:", p.cod_postal);
    imprimir("Impuestos:", p.impuestos);
    imprimir("Actividades:", p.actividades);
    imprimir("IVA", p.imp_iva);
    imprimir("MT", p.monotributo, p.actividad_monotributo);
    imprimir("Empleador", p.empleador);
    if (!resultado)
        return "La consulta a AFIP falló: " + p.Excepcion;
    if (!correcta)
        return "AFIP rechazó la consulta: " + p.Excepcion;
    return std::nullopt;
}

std::optional<std::string> constancia(PadronAFIP& p, const Opciones& o, const std::string& numero)
{
    const std::string cuit = numeroEnLinea(numero);
    const auto& args = o.argumentos();
    if (args.size() < 3 || args[2].empty() || args[2].starts_with("--"))
        throw driver::errorDeUso("falta el archivo de la constancia (padron <cuit> <archivo.pdf> --constancia)");
    const std::string& archivo = args[2];
    imprimir("Descargando constancia AFIP online...", cuit, archivo);
    const bool descargada = p.DescargarConstancia(cuit, archivo);
    imprimirResultado(p, descargada);
    // Only what this run downloaded is shown: a file left by an earlier run is no answer.
    if (!descargada)
        return "No se descargó la constancia: " + p.Excepcion;
    if (o.tiene("--mostrar"))
        p.MostrarPDF(archivo, o.tiene("--imprimir"));
    return std::nullopt;
}

void local(PadronAFIP& p, const std::string& numero)
{
    // A word that is no document number (an option written first) is in no registry: a miss.
    p.inicializar();
    if (!esNumero(numero) || !buscar(p, numero)) {
        imprimir(p.Excepcion);
        imprimir(p.Traceback);
        return;
    }
    imprimir("Denominacion:", p.denominacion);
    imprimir("IVA:", p.imp_iva);
    imprimir("Ganancias:", p.imp_ganancias.value_or(Valor("")));
    imprimir("Monotributo:", p.monotributo);
    imprimir("Integrante Soc.:", p.integrante_soc);
    imprimir("Empleador", p.empleador);
    imprimir("Actividad Monotributo:", p.actividad_monotributo);
    imprimir("Categoria IVA:", p.cat_iva);
    p.ConsultarDomicilios(numero);
    for (const std::string& domicilio : p.domicilios)
        imprimir(domicilio);
}

std::optional<std::string> consultaUnica(PadronAFIP& p, const Opciones& o)
{
    const auto& args = o.argumentos();
    const std::string numero = args.size() > 1 && !args[1].empty() ? args[1] : std::to_string(kCuitPrueba);
    if (o.tiene("--online"))
        return enLinea(p, o, numero);
    if (o.tiene("--constancia"))
        return constancia(p, o, numero);
    local(p, numero);
    return std::nullopt;
}

int principal(const Opciones& o)
{
    safe_console();
    const driver::ModosCom com{.clase = &PadronAFIP::com, .bibliotecaTipos = false, .servidorLocal = false};
    if (driver::ejecutarModoCom(o, com))
        return 0;
    padron::ajustesDesdeEntorno();
    PadronAFIP p;
    p.LanzarExcepciones = true;
    const auto inicio = std::chrono::steady_clock::now();
    if (o.tiene("--descargar"))
        p.Descargar();
    if (o.tiene("--procesar"))
        procesar(p, o);
    if (o.tiene("--parametros"))
        tablasDeParametros(p);
    std::optional<std::string> falla;
    if (o.tiene("--csv"))
        falla = lote(p, o);
    else if (o.tiene("--reconex"))
        reconexion(p, o);
    else
        falla = consultaUnica(p, o);
    if (o.tiene("--trace"))
        imprimir("tiempo", Valor(segundos(std::chrono::steady_clock::now() - inicio)));
    if (falla)
        throw driver::Salida(1, *falla);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    return korvent::driver::ejecutar(argc, argv, principal);
}
