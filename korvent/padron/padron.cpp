/*
 * Holds the module's fixed tables, its start-up settings and the life of the registry object. The
 * constructor opens padron.db in InstallDir and puts the object's one cursor on that connection,
 * which the local lookups and updates then share. InstallDir is read at that moment, so
 * ajustesDesdeEntorno() has to run before an object is built for its folder to count.
 * inicializar() gives the attributes their blank values, both at construction and before each
 * wrapped operation. numeroDocumento() is the check that document numbers pass before they reach a
 * query.
 */
#include "korvent/padron/padron.h"

#include "korvent/utils/basews.h"
#include "korvent/utils/errores.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace korvent::padron {

using utils::A;
using utils::N;

// Must stay above InstallDir: within one source file globals are initialised in the order they are
// written, and the next line copies this one.
const std::string INSTALL_DIR = get_install_dir();
std::string PadronAFIP::InstallDir = INSTALL_DIR;

// The number is the field's width, so order and widths together fix the positions: counting from
// 0, denominacion starts at 11, imp_ganancias at 41 and imp_iva at 43. The names are also the
// column names that buscar() reads.
const utils::Formato FORMATO = {
    {"nro_doc", 11, N, ""},
    {"denominacion", 30, A, ""},
    {"imp_ganancias", 2, A, "'NI', 'AC','EX', 'NC'"},
    {"imp_iva", 2, A, "'NI' , 'AC','EX','NA','XN','AN'"},
    {"monotributo", 2, A, "'NI', 'Codigo categoria tributaria'"},
    {"integrante_soc", 1, A, "'N' , 'S'"},
    {"empleador", 1, A, "'N', 'S'"},
    {"actividad_monotributo", 2, A, ""},
    {"tipo_doc", 2, N, "80: CUIT, 96: DNI, etc."},
    {"cat_iva", 2, N, "1: RI, 4: EX, 5: CF, 6: MT, etc"},
    {"email", 250, A, ""},
};

const std::map<int, std::string> PROVINCIAS = {
    {0, "CIUDAD AUTONOMA BUENOS AIRES"},
    {1, "BUENOS AIRES"},
    {2, "CATAMARCA"},
    {3, "CORDOBA"},
    {4, "CORRIENTES"},
    {5, "ENTRE RIOS"},
    {6, "JUJUY"},
    {7, "MENDOZA"},
    {8, "LA RIOJA"},
    {9, "SALTA"},
    {10, "SAN JUAN"},
    {11, "SAN LUIS"},
    {12, "SANTA FE"},
    {13, "SANTIAGO DEL ESTERO"},
    {14, "TUCUMAN"},
    {16, "CHACO"},
    {17, "CHUBUT"},
    {18, "FORMOSA"},
    {19, "MISIONES"},
    {20, "NEUQUEN"},
    {21, "LA PAMPA"},
    {22, "RIO NEGRO"},
    {23, "SANTA CRUZ"},
    {24, "TIERRA DEL FUEGO"},
};

// CUIL and CDI share code 86, so a code can't be turned back into a single name.
const std::map<std::string, int> TIPO_CLAVE = {{"CUIT", 80}, {"CUIL", 86}, {"CDI", 86}, {"DNI", 96}, {"Otro", 99}};

namespace {

// The order matters: com takes its read-only attributes from this list by position. An entry added
// among the first three or after "response" shifts which ones are read-only. It must also be
// defined before com, which copies it at start-up.
const std::vector<std::string_view> kAtributos = {"InstallDir",
                                                  "Traceback",
                                                  "Excepcion",
                                                  "Version",
                                                  "cuit",
                                                  "dni",
                                                  "denominacion",
                                                  "imp_ganancias",
                                                  "imp_iva",
                                                  "monotributo",
                                                  "integrante_soc",
                                                  "empleador",
                                                  "actividad_monotributo",
                                                  "cat_iva",
                                                  "domicilios",
                                                  "tipo_doc",
                                                  "nro_doc",
                                                  "LanzarExcepciones",
                                                  "tipo_persona",
                                                  "estado",
                                                  "impuestos",
                                                  "actividades",
                                                  "direccion",
                                                  "localidad",
                                                  "provincia",
                                                  "cod_postal",
                                                  "data",
                                                  "response"};

} // namespace

const IdentidadCom PadronAFIP::com = {
    .progid = "PadronAFIP",
    .clsid = "{FA58185A-A594-4BF1-9BA3-615F853ACD4D}",
    .class_spec = "",
    .public_methods = {"Buscar", "Descargar", "Procesar", "Guardar", "ConsultarDomicilios", "Consultar", "Conectar",
                       "DescargarConstancia", "MostrarPDF", "BuscarCUIT", "ObtenerTablaParametros"},
    .public_attrs = kAtributos,
    // Version through data: all but the first three and the last.
    .readonly_attrs = std::vector<std::string_view>(kAtributos.begin() + 3, kAtributos.end() - 1),
    .typelib = std::nullopt,
};

PadronAFIP::PadronAFIP()
{
    db_path = (fs::path(InstallDir) / "padron.db").string();
    Version = VERSION;
    std::error_code ec;
    fs::create_directories(InstallDir, ec); // a failure shows up as the database's own error below
    try {
        db = std::make_unique<SQLite::Database>(db_path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    } catch (const SQLite::Exception& e) {
        throw errorSql(e);
    }
    // The cursor keeps a reference to the database, so the connection must outlive it. The class
    // declares db before cursor, which makes the cursor go first on destruction.
    cursor = std::make_unique<Cursor>(*db);
    LanzarExcepciones = false;
    inicializar();
    client.reset();
}

// Defined here because the header only declares SQLite::Database, and deleting it needs the full
// type.
PadronAFIP::~PadronAFIP() = default;

// Leaves the connection, the cursor, client and LanzarExcepciones untouched, so a session carries
// on across operations. A new result attribute needs its reset here, or it would show the previous
// taxpayer's value after a miss or failure.
void PadronAFIP::inicializar()
{
    Excepcion.clear();
    Traceback.clear();
    cuit = 0;
    dni = 0;
    tipo_persona = "";
    tipo_doc = 0;
    estado = "";
    denominacion = "";
    direccion = "";
    localidad = "";
    provincia = "";
    cod_postal = "";
    domicilios.clear();
    impuestos = Valor::lista();
    actividades = Valor::lista();
    imp_iva = "";
    empleador = "";
    integrante_soc = "";
    cat_iva = "";
    monotributo = "";
    actividad_monotributo = "";
    data = Valor::registro();
    response.clear();
}

// Call it before building a PadronAFIP. The addresses serve as default arguments, which are
// evaluated at each call, so later calls without an explicit address use the replaced ones.
void ajustesDesdeEntorno()
{
    const auto tomar = [](const char* variable, std::string& ajuste) {
        const char* valor = std::getenv(variable);
        if (valor != nullptr && *valor != '\0')
            ajuste = valor;
    };
    tomar("KORVENT_PADRON_URL", URL);
    tomar("KORVENT_PADRON_URL_API", URL_API);
    tomar("KORVENT_PADRON_DIR", PadronAFIP::InstallDir);
    if (const char* valor = std::getenv("KORVENT_PADRON_TIMEOUT"); valor != nullptr) {
        const std::string_view texto(valor);
        long segundos = 0;
        const auto [fin, error] = std::from_chars(texto.data(), texto.data() + texto.size(), segundos);
        // The whole text must be a number above zero: "45" is taken, while "45s", " 45", "0" and
        // "-5" leave TIMEOUT as it was.
        if (error == std::errc() && fin == texto.data() + texto.size() && segundos > 0)
            TIMEOUT = segundos;
    }
}

std::string numeroDocumento(const Valor& nro_doc)
{
    std::string texto;
    // Negative numbers, and values that are neither whole number nor text, leave texto empty and
    // are refused below. A text is kept as written, so "00123" keeps its zeros.
    if (nro_doc.is_int() && nro_doc.as_int() >= 0)
        texto = std::to_string(nro_doc.as_int());
    else if (nro_doc.is_text())
        texto = nro_doc.as_text();
    // The empty test is needed because all_of is true for an empty range. The unsigned char
    // parameter keeps bytes above 127 from reaching isdigit as negative values, which is
    // undefined. Blanks are not trimmed: " 20" is refused, and so are 12 digits.
    const bool valido = !texto.empty() && texto.size() <= 11
                        && std::all_of(texto.begin(), texto.end(), [](unsigned char c) { return std::isdigit(c); });
    if (!valido)
        throw ValueError("Número de documento inválido: " + nro_doc.repr() + " (se esperan de 1 a 11 dígitos)");
    return texto;
}

} // namespace korvent::padron
