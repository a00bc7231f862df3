#pragma once

#include "korvent/padron/cursor.h"
#include "korvent/utils/attrdict.h"
#include "korvent/utils/com.h"
#include "korvent/utils/registros_fijos.h"
#include "korvent/utils/valor.h"
#include "korvent/utils/webclient.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace SQLite {
class Database;
}

/// The taxpayer registry: a local copy of the tax authority's registry file in SQLite (download,
/// load, lookups by number and by name, updates) and the authority's public registry service.
namespace korvent::padron {

// --- Module settings ------------------------------------------------------------------------------

inline constexpr std::string_view DESCRIPCION =
    "Herramienta para procesar y consultar el Padrón Unico de Contribuyentes AFIP";
inline constexpr std::string_view DESCRIPCION_CLASE =
    "Interfaz para consultar situación tributaria (Constancia de Inscripcion)";
inline const std::string VERSION = "3.08a";

/// When on, the online lookup reports each reconnection and each failed attempt on the standard error.
inline bool DEBUG = true;
/// Address of the registry file (a ZIP archive holding one fixed-width text file): Descargar's default.
inline std::string URL = "https://www.afip.gob.ar/genericos/cInscripcion/archivos/apellidoNombreDenominacion.zip";
/// Base address of the public registry service: Conectar's default.
inline std::string URL_API = "https://soa.afip.gob.ar/";
/// File of trusted certification authorities for the download and the service; "" uses the
/// system's trusted store.
inline std::string CACERT;
/// Seconds allowed for connecting, and for each wait on the registry server while downloading.
inline long TIMEOUT_DESCARGA = 60;
/// Seconds a whole download of the registry archive may take, however steadily it arrives.
inline long PLAZO_DESCARGA = 4 * 60 * 60;
/// The largest registry archive, and the largest unpacked registry file, accepted (bytes).
inline std::uint64_t LIMITE_BYTES = std::uint64_t{4} << 30;
/// Seconds the public registry service is given: for connecting, for each wait, for a whole
/// request, and for a whole lookup: Consultar starts no new attempt once this much time has gone.
inline long TIMEOUT = 30;
/// The installation folder (get_install_dir()), computed once at start.
extern const std::string INSTALL_DIR;

/// @brief Points the module elsewhere when the environment says so (the command-line drivers;
/// their tests use loopback hosts and a folder of their own): KORVENT_PADRON_URL replaces URL,
/// KORVENT_PADRON_URL_API replaces URL_API and KORVENT_PADRON_DIR replaces PadronAFIP::InstallDir,
/// the folder of "padron.db"; each only when it is set and not empty. KORVENT_PADRON_TIMEOUT
/// replaces TIMEOUT when it is a positive whole number of seconds.
void ajustesDesdeEntorno();

/// Layout of one line of the registry file: eleven fields, the fourth element a description.
extern const utils::Formato FORMATO;
/// Province code to province name (there is no code 15).
extern const std::map<int, std::string> PROVINCIAS;
/// Kind of tax key, as the service names it, to document type code.
extern const std::map<std::string, int> TIPO_CLAVE;

/// A parameter table: the lines "||id||description||" (sorted by id), or with an empty
/// separator the mapping from id to description in the service's order.
using TablaParametros = std::variant<std::vector<std::string>, MapaOrdenado<Valor>>;

/// @brief The registry object: every operation but the constructor and inicializar() runs
/// through the package's simple error-capturing wrapper: it resets the result and taxpayer
/// attributes first, and a failure fills Excepcion (the error's kind) and Traceback (its one-line
/// description), then gives false (or no value), or is raised again when LanzarExcepciones is on.
class PadronAFIP
{
public:
    /// Opens (creating when missing) the database file InstallDir/padron.db; the folder is made
    /// when missing. @throw Error when the file cannot be opened or created.
    PadronAFIP();
    ~PadronAFIP();
    PadronAFIP(const PadronAFIP&) = delete;
    PadronAFIP& operator=(const PadronAFIP&) = delete;

    /// Resets the result and taxpayer attributes (not nro_doc, imp_ganancias and email).
    void inicializar();

    /// Makes the service client `client` (GET requests without a body, the module's TIMEOUT).
    /// @p proxy and @p wrapper are accepted and not used; with no @p cacert the module's CACERT serves.
    bool Conectar(const std::string& url = URL_API, const std::string& proxy = "", const std::string& wrapper = "",
                  const std::optional<std::string>& cacert = std::nullopt, bool trace = false);

    /// @brief Downloads the registry archive when it changed since @p filename was written
    /// (If-Modified-Since) and unpacks its one member into @p filename (through a temporary file;
    /// the archive stays as filename + ".zip"). Gives 200, or 304 when unchanged (nothing written).
    /// A failure leaves @p filename and its date as they were.
    std::optional<int> Descargar(const std::string& url = URL, const std::string& filename = "padron.txt",
                                 const std::string& proxy = "");

    /// @brief Loads the registry file (Windows-1252) into the database in one transaction: the
    /// tables, every row (tipo_doc 80, cat_iva NULL) and the name index. Without @p borrar an
    /// existing registry makes it fail; with it the old tables are dropped inside the same
    /// transaction. On any failure, or if the process dies, the old registry stays as it was.
    bool Procesar(const std::string& filename = "padron.txt", bool borrar = false);

    /// "Devuelve True si fue encontrado y establece atributos con datos"
    bool Buscar(const Valor& nro_doc, const Valor& tipo_doc = 80);
    /// "Busca los domicilios, devuelve la cantidad y establece la lista"
    std::optional<int> ConsultarDomicilios(const Valor& nro_doc, const Valor& tipo_doc = 80, const Valor& cat_iva = {});
    /// "Busca por nombre, devuelve una lista con tipo y nro de documento": every word of
    /// @p denominacion (letters and digits; anything else separates words) must begin a word of
    /// the name.
    std::optional<std::vector<Registro>> BuscarCUIT(const std::string& denominacion, int limite = 10);
    /// "Agregar o actualizar los datos del cliente", in one transaction.
    bool Guardar(const Valor& tipo_doc, const Valor& nro_doc, const Valor& denominacion, const Valor& cat_iva,
                 const std::string& direccion, const Valor& email);

    /// "Llama a la API pública de AFIP para obtener los datos de una persona": up to five attempts
    /// while failed exchanges leave time within TIMEOUT; an answer too large is not asked again.
    bool Consultar(const Valor& nro_doc);
    /// "Llama a la API para descargar una constancia de inscripcion (PDF)"
    bool DescargarConstancia(const Valor& nro_doc, const std::string& filename = "constancia.pdf");
    /// Opens @p archivo with the desktop's program for it, or prints it.
    bool MostrarPDF(const std::string& archivo, bool imprimir = false);
    /// "Devuelve un array de elementos que tienen id y descripción"
    std::optional<TablaParametros> ObtenerTablaParametros(const std::string& tipo_recurso,
                                                          const std::string& sep = "||");

    /// Installation folder, shared by every object (tests point it at their own folder).
    static std::string InstallDir;
    /// What the class would be registered with as an automation server (no COM on Linux).
    static const IdentidadCom com;

    std::string db_path;
    std::string Version;
    /// The object's connection, open for its whole life; rows are read by column name.
    std::unique_ptr<SQLite::Database> db;
    std::unique_ptr<Cursor> cursor;
    bool LanzarExcepciones = false;
    std::unique_ptr<WebClient> client;

    std::string Excepcion;
    std::string Traceback;
    Valor cuit;
    Valor dni;
    Valor tipo_persona;
    Valor tipo_doc;
    Valor estado;
    Valor denominacion;
    Valor direccion;
    Valor localidad;
    Valor provincia;
    Valor cod_postal;
    std::vector<std::string> domicilios;
    Valor impuestos;
    Valor actividades;
    Valor imp_iva;
    Valor empleador;
    Valor integrante_soc;
    Valor cat_iva;
    Valor monotributo;
    Valor actividad_monotributo;
    Valor data;
    /// The body of the service's last answer, as received.
    std::string response;
    /// Set by the local lookup only, and kept by inicializar().
    std::optional<Valor> nro_doc;
    std::optional<Valor> imp_ganancias;
    std::optional<Valor> email;

private:
    bool buscar(const Valor& nro_doc, const Valor& tipo_doc);
    void conectarSiFalta();
    std::string pedir(const std::vector<std::string>& partes);
    void llenarPersona(const Valor& persona);
};

/// The number as sent and stored: a whole number, or a text of 1 to 11 digits.
/// @throw ValueError for anything else.
std::string numeroDocumento(const Valor& nro_doc);

} // namespace korvent::padron
