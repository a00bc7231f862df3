#include "korvent/vantrel/vantrel.h"
#include "korvent/vantrel/imagen.h"

#include "korvent/utils/basews.h"
#include "korvent/utils/conversion.h"
#include "korvent/utils/errores.h"
#include "korvent/utils/numtext.h"
#include "korvent/utils/temporal.h"

#include <zint.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace korvent::vantrel {

const std::string INSTALL_DIR = get_install_dir();

const IdentidadCom Vantrel::com = {
    .progid = "Vantrel",
    .clsid = "{EF71EF6F-F8F1-406E-99C6-55CBF99EBB51}",
    .class_spec = "",
    .public_methods = {"GenerarImagen", "CrearArchivo"},
    .public_attrs = {"Version", "Excepcion", "Traceback", "URL", "Archivo", "Extension", "InstallDir", "qr_ver",
                     "box_size", "border", "error_correction"},
    .readonly_attrs = {},
    .typelib = TYPELIB
                   ? std::optional<BibliotecaTipos>(BibliotecaTipos{.archivo = "vantrel.tlb",
                                                                    .guid = "{3F6B31F8-8E9A-4721-8643-B0249D9DA797}",
                                                                    .version_mayor = 1,
                                                                    .version_menor = 5,
                                                                    .interfaces = {"IVantrel"}})
                   : std::nullopt,
};

std::string url_predeterminada()
{
    const char* env = std::getenv("KORVENT_QR_URL");
    return env != nullptr && *env != '\0' ? std::string(env) : std::string("https://www.afip.gob.ar/fe/qr/?p=%s");
}

namespace {

/// The largest side of a QR image, in pixels (an RGB raster of 300 MB).
constexpr long long kLadoMaximo = 10000;

// A JSON text with every character outside ASCII as \u escapes (surrogate pairs above U+FFFF).
std::string jsonTexto(const std::string& s)
{
    std::string out = "\"";
    const auto escape = [&out](unsigned cp) {
        std::array<char, 8> buf{};
        std::snprintf(buf.data(), buf.size(), "\\u%04x", cp);
        out += buf.data();
    };
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        unsigned cp = c;
        std::size_t largo = 1;
        if (c >= 0xF0 && i + 3 < s.size()) {
            cp = ((c & 0x07U) << 18) | ((s[i + 1] & 0x3FU) << 12) | ((s[i + 2] & 0x3FU) << 6) | (s[i + 3] & 0x3FU);
            largo = 4;
        } else if (c >= 0xE0 && i + 2 < s.size()) {
            cp = ((c & 0x0FU) << 12) | ((s[i + 1] & 0x3FU) << 6) | (s[i + 2] & 0x3FU);
            largo = 3;
        } else if (c >= 0xC0 && i + 1 < s.size()) {
            cp = ((c & 0x1FU) << 6) | (s[i + 1] & 0x3FU);
            largo = 2;
        }
        i += largo;
        if (cp == '"' || cp == '\\') {
            out += '\\';
            out += static_cast<char>(cp);
        } else if (cp == '\n') {
            out += "\\n";
        } else if (cp == '\r') {
            out += "\\r";
        } else if (cp == '\t') {
            out += "\\t";
        } else if (cp < 0x20 || cp >= 0x7F) {
            if (cp > 0xFFFF) {
                cp -= 0x10000;
                escape(0xD800 + (cp >> 10));
                escape(0xDC00 + (cp & 0x3FF));
            } else {
                escape(cp);
            }
        } else {
            out += static_cast<char>(cp);
        }
    }
    return out + "\"";
}

std::string jsonValor(const Valor& v)
{
    switch (v.tipo()) {
    case Valor::Tipo::Nulo:
        return "null";
    case Valor::Tipo::Logico:
        return v.as_bool() ? "true" : "false";
    case Valor::Tipo::Entero:
        return std::to_string(v.as_int());
    case Valor::Tipo::Real: {
        const std::string r = reprFloat(v.to_double());
        return r == "inf" ? "Infinity" : r == "-inf" ? "-Infinity" : r == "nan" ? "NaN" : r;
    }
    case Valor::Tipo::Texto:
        return jsonTexto(v.as_text());
    default:
        throw TypeError("valor no admitido en el código QR: " + v.repr());
    }
}

// "black", "white" or six hexadecimal digits (with or without "#") as zint's colour text.
std::string colorZint(const std::string& color)
{
    std::string c = color;
    std::transform(c.begin(), c.end(), c.begin(), [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    if (c == "black")
        return "000000";
    if (c == "white")
        return "ffffff";
    if (!c.empty() && c.front() == '#')
        c.erase(0, 1);
    if (c.size() != 6 || !std::all_of(c.begin(), c.end(), [](unsigned char ch) { return std::isxdigit(ch) != 0; }))
        throw ValueError("color desconocido: " + reprTexto(color));
    return c;
}

int nivel(const std::string& correccion)
{
    static constexpr std::array<std::string_view, 4> kNiveles = {"L", "M", "Q", "H"};
    for (std::size_t i = 0; i < kNiveles.size(); ++i)
        if (correccion == kNiveles[i])
            return static_cast<int>(i) + 1;
    throw ValueError("nivel de corrección de errores desconocido: " + reprTexto(correccion));
}

struct Liberar
{
    void operator()(zint_symbol* s) const noexcept { ZBarcode_Delete(s); }
};
using SimboloZint = std::unique_ptr<zint_symbol, Liberar>;

// The link as a QR symbol of version @p version (0: the smallest that holds it).
SimboloZint codificar(const std::string& link, const Vantrel& qr, int version)
{
    SimboloZint s(ZBarcode_Create());
    if (!s)
        throw RuntimeError("No se pudo crear el símbolo QR");
    s->symbology = BARCODE_QRCODE;
    s->input_mode = DATA_MODE;
    s->option_1 = nivel(qr.error_correction);
    s->option_2 = version;
    const int rc =
        ZBarcode_Encode(s.get(), reinterpret_cast<const unsigned char*>(link.data()), static_cast<int>(link.size()));
    if (rc >= ZINT_ERROR)
        throw RuntimeError(std::string("No se pudo codificar el QR: ") + s->errtxt);
    return s;
}

// The link as a QR symbol of version qr_ver, or the smallest larger one that holds it.
SimboloZint codificarConVersion(const std::string& link, const Vantrel& qr)
{
    SimboloZint s = codificar(link, qr, 0);
    if ((s->width - 17) / 4 < qr.qr_ver)
        s = codificar(link, qr, std::min(qr.qr_ver, 40));
    return s;
}

} // namespace

std::string base64(std::string_view datos)
{
    static constexpr std::string_view kAlfabeto = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((datos.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < datos.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, datos.size() - i);
        std::uint32_t bloque = 0;
        for (std::size_t k = 0; k < 3; ++k)
            bloque = (bloque << 8) | (k < n ? static_cast<unsigned char>(datos[i + k]) : 0U);
        for (std::size_t k = 0; k < 4; ++k)
            out += k <= n ? kAlfabeto[(bloque >> (18 - 6 * k)) & 0x3F] : '=';
    }
    return out;
}

namespace {

int valorBase64(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

} // namespace

std::string desdeBase64(std::string_view texto)
{
    const auto invalido = [&texto] { return ValueError("base64 inválido: " + reprTexto(texto)); };
    if (texto.size() % 4 != 0)
        throw invalido();
    std::string out;
    out.reserve(texto.size() / 4 * 3);
    for (std::size_t i = 0; i < texto.size(); i += 4) {
        const bool ultimo = i + 4 == texto.size();
        std::uint32_t bloque = 0;
        int relleno = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const char c = texto[i + k];
            // Padding only at the end of the last block: "xx==" or "xxx=".
            if (c == '=' && ultimo && k >= 2 && (k == 3 || texto[i + 3] == '=')) {
                ++relleno;
                bloque <<= 6;
                continue;
            }
            const int v = valorBase64(c);
            if (v < 0 || relleno > 0)
                throw invalido();
            bloque = (bloque << 6) | static_cast<std::uint32_t>(v);
        }
        for (int k = 0; k < 3 - relleno; ++k)
            out += static_cast<char>((bloque >> (16 - 8 * k)) & 0xFF);
    }
    return out;
}

std::string enlace(const std::string& plantilla, const std::string& payload)
{
    std::string out;
    int marcas = 0;
    for (std::size_t i = 0; i < plantilla.size(); ++i) {
        if (plantilla[i] != '%') {
            out += plantilla[i];
            continue;
        }
        const char siguiente = i + 1 < plantilla.size() ? plantilla[i + 1] : '\0';
        if (siguiente == '%') {
            out += '%';
        } else if (siguiente == 's') {
            out += payload;
            ++marcas;
        } else {
            throw ValueError("Plantilla de URL inválida (un '%' debe ir seguido de 's' o '%'): "
                             + reprTexto(plantilla));
        }
        ++i;
    }
    if (marcas != 1)
        throw ValueError("La plantilla de URL debe tener exactamente un '%s': " + reprTexto(plantilla));
    return out;
}

std::string json_qr(const Registro& datos)
{
    std::string out = "{";
    for (const auto& [clave, valor] : datos) {
        if (out.size() > 1)
            out += ", ";
        out += jsonTexto(clave) + ": " + jsonValor(valor);
    }
    return out + "}";
}

std::string Vantrel::CrearArchivo()
{
    std::string extension = Extension;
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    Archivo = temporal::crear("qr_afip_", "." + extension);
    return Archivo;
}

std::string Vantrel::Enlace(const Valor& ver, const Valor& fecha, const Valor& cuit, const Valor& pto_vta,
                            const Valor& tipo_cmp, const Valor& nro_cmp, const Valor& importe, const Valor& moneda,
                            const Valor& ctz, const Valor& tipo_doc_rec, const Valor& nro_doc_rec,
                            const Valor& tipo_cod_aut, const Valor& cod_aut) const
{
    const Registro datos{
        {"ver", enteroDe(ver)},
        {"fecha", fecha},
        {"cuit", enteroDe(cuit)},
        {"ptoVta", enteroDe(pto_vta)},
        {"tipoCmp", enteroDe(tipo_cmp)},
        {"nroCmp", enteroDe(nro_cmp)},
        {"importe", realDe(importe)},
        {"moneda", moneda},
        {"ctz", realDe(ctz)},
        {"tipoDocRec", enteroDe(tipo_doc_rec)},
        {"nroDocRec", enteroDe(nro_doc_rec)},
        {"tipoCodAut", tipo_cod_aut},
        {"codAut", enteroDe(cod_aut)},
    };
    return enlace(URL, base64(json_qr(datos)));
}

std::string Vantrel::GenerarImagen(const Valor& ver, const Valor& fecha, const Valor& cuit, const Valor& pto_vta,
                                   const Valor& tipo_cmp, const Valor& nro_cmp, const Valor& importe,
                                   const Valor& moneda, const Valor& ctz, const Valor& tipo_doc_rec,
                                   const Valor& nro_doc_rec, const Valor& tipo_cod_aut, const Valor& cod_aut,
                                   const std::string& color_relleno, const std::string& color_fondo)
{
    const std::string link = Enlace(ver, fecha, cuit, pto_vta, tipo_cmp, nro_cmp, importe, moneda, ctz, tipo_doc_rec,
                                    nro_doc_rec, tipo_cod_aut, cod_aut);
    EscribirImagen(link, color_relleno, color_fondo);
    return link;
}

void Vantrel::EscribirImagen(const std::string& link, const std::string& color_relleno,
                             const std::string& color_fondo) const
{
    SimboloZint s = codificarConVersion(link, *this);
    // zint crashes on a negative quiet zone and allocates whatever a huge module asks for.
    const long long lado = (static_cast<long long>(s->width) + 2LL * border) * box_size;
    if (box_size < 1 || border < 0 || lado > kLadoMaximo)
        throw ValueError("Tamaño de imagen QR inválido: box_size " + std::to_string(box_size) + ", border "
                         + std::to_string(border) + " (módulos de 1 píxel o más, borde de 0 o más, hasta "
                         + std::to_string(kLadoMaximo) + " píxeles de lado)");
    // Each module is box_size pixels (zint draws a module two pixels wide at scale 1) and the
    // quiet zone is border modules on every side.
    s->scale = static_cast<float>(box_size) / 2.0F;
    s->whitespace_width = border;
    s->whitespace_height = border;
    std::strncpy(s->fgcolour, colorZint(color_relleno).c_str(), sizeof(s->fgcolour) - 1);
    std::strncpy(s->bgcolour, colorZint(color_fondo).c_str(), sizeof(s->bgcolour) - 1);
    escribirImagen(*s, Archivo, Extension);
}

pdf::Modulos Vantrel::Simbolo(const std::string& link) const
{
    const auto s = codificarConVersion(link, *this);
    pdf::Modulos m;
    m.lado = s->width;
    m.oscuros.reserve(static_cast<std::size_t>(s->width) * static_cast<std::size_t>(s->rows));
    // zint keeps each row's modules as bits, eight to a byte, the first module in the lowest bit.
    for (int fila = 0; fila < s->rows; ++fila)
        for (int columna = 0; columna < s->width; ++columna)
            m.oscuros.push_back(((s->encoded_data[fila][columna >> 3] >> (columna & 7)) & 1) != 0);
    return m;
}

} // namespace korvent::vantrel
