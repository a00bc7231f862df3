#pragma once

#include "korvent/pdf/modulos.h"
#include "korvent/utils/com.h"
#include "korvent/utils/valor.h"

#include <string>
#include <string_view>

/// The tax authority's QR code of an invoice: the payload, the link to the authority's
/// verification page and its PNG image.
namespace korvent::vantrel {

inline constexpr std::string_view DESCRIPCION = "Módulo para generar códigos QR";
/// Version of the QR module (Vantrel::Version).
inline const std::string VERSION = "3.05b";
/// Whether the class declares its type library (interface IVantrel, version 1.5): it does not.
inline constexpr bool TYPELIB = false;
/// The sample tax numbers of the QR payload (issuer and receiver), GenerarImagen's defaults.
inline constexpr long long CUIT_EMISOR_PRUEBA = 30000000007LL;
inline constexpr long long CUIT_RECEPTOR_PRUEBA = 20000000001LL;
/// @brief The sample payload of the QR driver (GenerarImagen's defaults with currency "DOL" and
/// rate 65) as compact JSON ("12100" and "65" written as whole numbers), in standard base64: what
/// the driver's check compares a generated link's payload with.
inline constexpr std::string_view TEST_QR_DATA =
    "eyJ2ZXIiOjEsImZlY2hhIjoiMjAyMC0xMC0xMyIsImN1aXQiOjMwMDAwMDAwMDA3LCJwdG9WdGEiOjEwLCJ0aXBvQ21wIjoxLCJucm9DbXAiOjk0"
    "LCJpbXBvcnRlIjoxMjEwMCwibW9uZWRhIjoiRE9MIiwiY3R6Ijo2NSwidGlwb0RvY1JlYyI6ODAsIm5yb0RvY1JlYyI6MjAwMDAwMDAwMDEsInRp"
    "cG9Db2RBdXQiOiJFIiwiY29kQXV0Ijo3MDQxNzA1NDM2NzQ3Nn0=";
/// The package's installation folder (get_install_dir()), taken once at start.
extern const std::string INSTALL_DIR;

/// @brief The link template of the verification page: the environment value KORVENT_QR_URL when
/// set, else the authority's page; "%s" receives the encoded payload.
std::string url_predeterminada();

/// @brief The link of a payload: @p plantilla with its one "%s" replaced by @p payload and each
/// "%%" by "%" (a literal replacement: nothing else of the template is read as a format).
/// @throw ValueError when the template holds no "%s", more than one, or another "%" sequence.
std::string enlace(const std::string& plantilla, const std::string& payload);

/// Standard base64 of @p datos (with "=" padding).
std::string base64(std::string_view datos);
/// @brief The bytes of standard base64 text (padding required, no other characters).
/// @throw ValueError for text that is not such base64.
std::string desdeBase64(std::string_view texto);

/// @brief The JSON text of a QR payload: keys in order, ", " between pairs and ": " after keys,
/// texts with every character outside ASCII as a \u escape, whole numbers in decimal, reals in
/// their shortest form that reads back the same (121.0).
/// @throw TypeError for a list, a record or a decimal in the payload.
std::string json_qr(const Registro& datos);

/// @brief The QR class. Its operations are not wrapped: their errors reach the caller and leave
/// Excepcion and Traceback alone.
class Vantrel
{
public:
    Vantrel() = default;

    /// The automation identity of the class (kept for the drivers; no COM server exists on Linux).
    static const IdentidadCom com;

    /// @brief Creates a new, empty file "qr_afip_XXXXXX.<extension>" (unique name, mode 0600) in
    /// the user's private temporary folder, keeps its path in Archivo and returns it.
    /// @throw OSError when it cannot be created.
    std::string CrearArchivo();

    /// @brief Builds the payload from the parameters (whole numbers, reals and texts as the
    /// payload asks: a number or a text of digits; a number or a text such as "1.0000"; a text
    /// as given), its JSON text, its base64 and the link (enlace() on URL), draws the link as a QR
    /// code (version qr_ver or the smallest larger one that holds it, level error_correction,
    /// box_size pixels a module, border modules of quiet zone) and writes it to Archivo in the
    /// image format Extension names (PNG, JPEG, GIF, BMP, PCX or TIFF, any case), whatever the
    /// file's own suffix.
    /// @return the link.
    /// @throw ValueError/TypeError for a value that cannot be converted (an empty or non-numeric
    /// authorisation code, a decimal comma), an unknown colour, a bad URL template, an image
    /// format it does not write, or a box_size below 1, a negative border or an image side over
    /// 10000 pixels; RuntimeError when the code cannot be drawn; OSError when the file
    /// cannot be written.
    /// @brief The link of the payload these values make, with the conversions and errors of
    /// GenerarImagen(), without drawing anything.
    std::string Enlace(const Valor& ver, const Valor& fecha, const Valor& cuit, const Valor& pto_vta,
                       const Valor& tipo_cmp, const Valor& nro_cmp, const Valor& importe, const Valor& moneda,
                       const Valor& ctz, const Valor& tipo_doc_rec, const Valor& nro_doc_rec, const Valor& tipo_cod_aut,
                       const Valor& cod_aut) const;
    /// @brief Draws @p link as GenerarImagen() does and writes the image to Archivo.
    /// @throw what GenerarImagen() throws for drawing and writing.
    void EscribirImagen(const std::string& link, const std::string& color_relleno = "black",
                        const std::string& color_fondo = "white") const;
    /// @brief The modules of @p link's QR code (version qr_ver or the smallest larger one that
    /// holds it, level error_correction), without quiet zone and without an image: for drawing
    /// the code straight onto a page (its quiet zone is border modules).
    /// @throw ValueError for an unknown error-correction level; RuntimeError when it cannot be encoded.
    [[nodiscard]] pdf::Modulos Simbolo(const std::string& link) const;

    std::string GenerarImagen(const Valor& ver = 1, const Valor& fecha = "2020-10-13",
                              const Valor& cuit = CUIT_EMISOR_PRUEBA, const Valor& pto_vta = 10,
                              const Valor& tipo_cmp = 1, const Valor& nro_cmp = 94, const Valor& importe = 12100,
                              const Valor& moneda = "PES", const Valor& ctz = 1.0, const Valor& tipo_doc_rec = 80,
                              const Valor& nro_doc_rec = CUIT_RECEPTOR_PRUEBA, const Valor& tipo_cod_aut = "E",
                              const Valor& cod_aut = 70417054367476LL, const std::string& color_relleno = "black",
                              const std::string& color_fondo = "white");

    std::string Version = VERSION;
    std::string Excepcion;
    std::string Traceback;
    std::string URL = url_predeterminada();
    std::string Archivo = "qr.png";
    std::string Extension = "PNG";
    std::string InstallDir = INSTALL_DIR;
    int qr_ver = 1;
    int box_size = 10;
    int border = 4;
    /// "L" (about 7 % of the codewords restored), "M", "Q" or "H".
    std::string error_correction = "L";
};

} // namespace korvent::vantrel
