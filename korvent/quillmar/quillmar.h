#pragma once

#include "korvent/utils/com.h"
#include "korvent/utils/valor.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvent::pdf {
class Plantilla;
struct Modulos;
} // namespace korvent::pdf
namespace korvent::vantrel {
class Vantrel;
}

/// The invoice PDF renderer: the invoice record and its builders, the code tables and value
/// formats of an Argentine invoice, the layout template file, the filling of the template and the
/// PDF output.
namespace korvent::quillmar {

// --- Module settings ------------------------------------------------------------------------------

inline constexpr std::string_view DESCRIPCION = "Módulo para generar PDF de facturas electrónicas";
/// Version of the renderer (FEPDF::Version).
inline const std::string VERSION = "3.10c";
/// Progress lines of the template operations on the standard output.
inline bool DEBUG = false;
/// Test-environment mode: the template gets the "homo" watermark and the filling its test texts.
/// The command-line driver turns it on for its test option.
inline bool HOMO = false;
/// The package's installation folder (get_install_dir()), taken once at start; FEPDF::InstallDir.
extern const std::string INSTALL_DIR;
/// The command-line driver's configuration file (INI); the driver may name another one for its run.
inline std::string CONFIG_FILE = "rece.ini";
/// The command-line driver's help text (it ends with a line end).
extern const std::string AYUDA;
/// The module's licence notice.
extern const std::string LICENCIA;

/// @brief The web address named in the creator entry of every invoice PDF: the environment value
/// KORVENT_WEB when set, else the package's own address.
std::string direccion_web();

/// One page data entry: a value printed in the element @p campo on the sheets its page code
/// names ("P" the first sheet, "U" the last, any other code every sheet).
struct Dato
{
    std::string campo;
    Valor valor;
    std::string pagina = "T";
};

/// A group of voucher type codes and the text they share (type name or letter).
struct GrupoComprobantes
{
    std::vector<int> codigos;
    std::string valor;
};

/// What fmt_fact() gives: the voucher type name (the code itself when it is not listed), its
/// letter ("" when not listed) and the number text "PPPPP-NNNNNNNN".
struct Comprobante
{
    Valor tipo;
    std::string letra;
    std::string numero;
};

/// @brief The invoice renderer. One object holds one invoice record at a time (factura), the page
/// data printed on every invoice it renders (datos), the elements of the loaded layout and the
/// settings that govern how numbers are written.
///
/// Road of an invoice: set CUIT (and FmtCantidad, FmtPrecio, Locale as needed); CargarFormato and
/// AgregarDato once; then per invoice CrearFactura, EstablecerParametro and the builders in print
/// order, CrearPlantilla, ProcesarPlantilla and one GenerarPDF.
///
/// Errors: CrearFactura and the template operations run inside
/// inicializar_y_capturar_excepciones_simple(): Excepcion and Traceback are emptied first, and a
/// failure fills them and is passed on while LanzarExcepciones is on (else false comes back). The
/// other builders are not wrapped: their failures reach the caller and leave both attributes alone.
/// No builder checks types or codes; a bad value shows when the template is filled.
class FEPDF
{
public:
    FEPDF();
    ~FEPDF();
    FEPDF(FEPDF&&) noexcept;
    FEPDF& operator=(FEPDF&&) noexcept;
    FEPDF(const FEPDF&) = delete;
    FEPDF& operator=(const FEPDF&) = delete;

    /// The automation identity of the class (kept for the drivers; no COM server exists on Linux).
    static const IdentidadCom com;

    // --- Code tables of the class (fixed data) --------------------------------------------------

    static const std::map<int, std::string> tipos_doc;
    static const std::map<int, std::string> umeds_ds;
    /// VAT code to rate in percent, walked in code order (3, 4, 5, 6, 8, 9). Whole rates are
    /// written without decimals, fractional ones with one (fmt_iva).
    static const std::map<int, double> ivas_ds;
    static const std::map<int, std::string> paises;
    static const std::map<std::string, std::string> monedas_ds;
    static const std::map<int, std::string> tributos_ds;
    static const std::vector<GrupoComprobantes> tipos_fact;
    static const std::vector<GrupoComprobantes> letras_fact;

    // --- The invoice record ---------------------------------------------------------------------

    /// @brief Starts a new invoice record from named values (the header of an invoice); a name it
    /// does not take is ignored, a missing one takes its default. fch_venc_cae is kept as
    /// fecha_vto; fecha_serv_desde and fecha_serv_hasta only when given and not empty. Clears
    /// archivo_qr; datos, the elements and the template stay. Wrapped.
    bool CrearFactura(const Registro& valores = {});
    /// Sets one key of the record (added at the end when new). Returns true.
    bool EstablecerParametro(const std::string& parametro, Valor valor);
    /// Appends a page data entry. Returns true.
    bool AgregarDato(std::string campo, Valor valor, std::string pagina = "T");

    /// @brief Appends an item line with the seventeen keys of its parameters. Returns true.
    /// @throw KeyError before the first CrearFactura.
    bool AgregarDetalleItem(Valor u_mtx, Valor cod_mtx, Valor codigo, Valor ds, Valor qty, Valor umed, Valor precio,
                            Valor bonif, Valor iva_id, Valor imp_iva, Valor importe, Valor despacho, Valor dato_a = {},
                            Valor dato_b = {}, Valor dato_c = {}, Valor dato_d = {}, Valor dato_e = {});
    /// @brief The same from named values: exactly the seventeen names, the first twelve required.
    /// @throw TypeError for any other name or a missing required one; nothing is added then.
    bool AgregarDetalleItem(const Registro& valores);

    /// The other builders append one entry to their list and return true; the named forms ignore
    /// names they do not take. @throw KeyError before the first CrearFactura.
    bool AgregarCmpAsoc(Valor tipo = 1, Valor pto_vta = 0, Valor nro = 0);
    bool AgregarCmpAsoc(const Registro& valores);
    bool AgregarTributo(Valor tributo_id = 0, Valor desc = "", Valor base_imp = 0.0, Valor alic = 0,
                        Valor importe = 0.0);
    bool AgregarTributo(const Registro& valores);
    bool AgregarIva(Valor iva_id = 0, Valor base_imp = 0.0, Valor importe = 0.0);
    bool AgregarIva(const Registro& valores);
    bool AgregarPermiso(Valor id_permiso, Valor dst_merc);
    /// @throw TypeError when id_permiso or dst_merc is missing.
    bool AgregarPermiso(const Registro& valores);

    /// Empties Excepcion and Traceback (the error capture calls it before each wrapped operation).
    void inicializar();
    /// The whole debug log text.
    [[nodiscard]] std::string DebugLog() const { return log; }

    // --- Value formats (never touch the process locale) -------------------------------------------

    /// @brief @p i written with the printf-style conversion @p fmt ("%0.2f", "%.1f", "%d", with
    /// flags and width) and the conventions of Locale: "Spanish_Argentina.1252" groups with "."
    /// and writes "," as decimal point; an empty Locale groups nothing and turns "." into ","; any
    /// other name is looked up among the platform's locales (its numeric or, when @p monetary,
    /// its monetary conventions). No value, a truth value and an empty text give "".
    /// @throw ValueError when @p i is no number (a text with grouping or letters), or @p fmt is no
    /// "f"/"d" conversion; an Error of kind "Error" when Locale names no locale of the platform.
    [[nodiscard]] std::string fmt_num(const Valor& i, const std::string& fmt = "%0.2f", bool monetary = true) const;
    [[nodiscard]] std::string fmt_imp(const Valor& i) const;
    [[nodiscard]] std::string fmt_pre(const Valor& i) const;
    /// A quantity: fmt_num with "%" + FmtCantidad + "f", not monetary; with CantidadSinCeros, the
    /// zeros that end its decimals are left out (and the decimal mark when none remain).
    [[nodiscard]] std::string fmt_qty(const Valor& i) const;
    /// The rate of a VAT code with "%" ("21%", "10,5%"); "" for a code not in ivas_ds.
    [[nodiscard]] std::string fmt_iva(const Valor& i) const;
    /// YYYYMMDD as DD/MM/YYYY, another text unchanged, no value or "" as "".
    /// @throw TypeError for a value that is no text.
    [[nodiscard]] std::string fmt_date(const Valor& d) const;
    /// An eleven-character tax number as NN-NNNNNNNN-N, any other text form unchanged.
    [[nodiscard]] std::string fmt_cuit(const Valor& c) const;
    /// @throw ValueError/TypeError when a code is no whole number.
    [[nodiscard]] Comprobante fmt_fact(const Valor& tipo_cbte, const Valor& punto_vta, const Valor& cbte_nro) const;
    /// The modulo-10 check digit of a digit text (outer blanks ignored); "" for any other text.
    [[nodiscard]] std::string digito_verificador_modulo10(const std::string& codigo) const;

    // --- Layout template and PDF output (wrapped) ---------------------------------------------------

    /// @brief Reads the layout file @p archivo (Windows-1252, one element per line, ";"-separated
    /// literal cells) and appends its elements. A path that does not exist is replaced by the file
    /// of the same base name under InstallDir/plantillas. Nothing is added when the file cannot be
    /// read; a bad line ends the load there, keeping the elements of the lines before it.
    bool CargarFormato(const std::string& archivo = "factura.csv");
    /// @brief Appends one element: @p posicionales are name, type, x1, y1, x2, y2 and, optionally,
    /// font, size, bold, italic, underline, foreground, background, align, text, priority (6 to 16);
    /// @p nombrados gives any of the optional ones by name plus further values (such as rotate),
    /// kept after the sixteen keys. A colour given as text is read as hexadecimal.
    /// @throw TypeError for a wrong count or a repeated parameter; ValueError for a colour text
    /// that is not hexadecimal.
    bool AgregarCampo(const std::vector<Valor>& posicionales, const Registro& nombrados = {});
    /// @brief Makes the PDF template from the elements and the current record (document title,
    /// author, subject, keywords, creator), resolving image paths first.
    bool CrearPlantilla(const std::string& papel = "A4", const std::string& orientacion = "portrait");
    /// @brief Draws the template: written whole to @p archivo (then ""), or returned as the
    /// document's bytes when @p archivo is empty.
    std::optional<std::string> GenerarPDF(const std::string& archivo = "");
    /// Opens @p archivo with the desktop's program for it, or prints it.
    bool MostrarPDF(const std::string& archivo, bool imprimir = false);

    // --- Filling the template (wrapped) -----------------------------------------------------------

    /// @brief Fills the template with the current record: @p num_copias copies (a text is read as
    /// a whole number) of as many sheets as the printable lines need, @p lineas_max − 1 lines a
    /// sheet, the quantity on an item's first line ("izq") or last one ("der").
    /// @return true when every sheet was filled. An error while filling adds an error sheet with
    /// two red lines, writes "traceback.txt" in the private temporary folder, leaves the one-line
    /// description in Excepcion and the whole trace in Traceback, and gives false without raising.
    bool ProcesarPlantilla(const Valor& num_copias = 3, const Valor& lineas_max = 36,
                           const std::string& qty_pos = "izq");
    /// @brief Makes the QR image of the current record in a new private temporary file, keeps its
    /// path in archivo_qr and returns the link. The file is removed at the next CrearFactura or
    /// when the renderer ends; a failed attempt leaves no file behind.
    std::optional<std::string> GenerarQR();

    /// The QR code of an invoice as the filling draws it straight onto the page.
    struct CodigoQr
    {
        std::string link;
        std::shared_ptr<const pdf::Modulos> modulos;
        int borde = 0; ///< modules of quiet zone
    };
    /// @brief The QR code of the current record, made once per record (the next CrearFactura
    /// forgets it) and kept in memory: no image file. Wrapped like GenerarQR(), with its errors.
    std::optional<CodigoQr> codigoQr();

    /// The template's element list: CargarFormato, AgregarCampo and (test environment)
    /// CrearPlantilla append to it; a template made earlier draws later elements too.
    [[nodiscard]] std::vector<Registro>& elements() noexcept { return *mElementos; }
    [[nodiscard]] const std::vector<Registro>& elements() const noexcept { return *mElementos; }
    /// The template made by the last CrearPlantilla; nullptr before the first.
    [[nodiscard]] pdf::Plantilla* plantilla() const noexcept { return mPlantilla.get(); }

    // --- Attributes -----------------------------------------------------------------------------

    std::string Version = VERSION;
    std::string Excepcion;
    std::string Traceback;
    std::string InstallDir = INSTALL_DIR;
    std::string Locale = "Spanish_Argentina.1252";
    std::string FmtCantidad = "0.2";
    /// When set, fmt_qty() writes a quantity with no more decimals than it has, up to FmtCantidad's
    /// precision: with "0.3", 1 as 1, 2.5 as 2,5 and 0.735 as 0,735 (a quantity as it was sold).
    bool CantidadSinCeros = false;
    std::string FmtPrecio = "0.2";
    /// The issuer's tax number as the caller gives it (a text of 11 digits, possibly hyphenated, or a number).
    Valor CUIT = "";
    /// The invoice record; empty (without child lists) until the first CrearFactura.
    Registro factura;
    std::vector<Dato> datos;
    std::string log;
    bool LanzarExcepciones = true;
    /// The QR image of the current invoice; no value until one is made.
    std::optional<std::string> archivo_qr;
    /// Kind of authorisation code for the QR payload when the record has no tipo_cod_aut.
    std::string TipoCodAut = "E";

private:
    Valor& lista(const char* clave);
    /// The template, or an AttributeError before the first CrearPlantilla.
    pdf::Plantilla& plantillaActual() const;
    /// The error handler of the filling: the error sheet, its two red elements, the trace file.
    bool errorDeRelleno();
    /// Removes the QR images made for the current record.
    void borrarQr() noexcept;
    /// The current record's QR link, as the QR module forms it.
    [[nodiscard]] std::string enlaceQr(const vantrel::Vantrel& qr) const;

    /// The two elements of the last failed filling: they belong to that document only.
    std::vector<std::size_t> mElementosDeError;
    std::vector<std::string> mArchivosQr;
    std::optional<CodigoQr> mCodigoQr;

    std::shared_ptr<std::vector<Registro>> mElementos;
    std::unique_ptr<pdf::Plantilla> mPlantilla;
};

} // namespace korvent::quillmar
