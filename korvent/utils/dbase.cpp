/*
 * Reads and writes dBase III tables through shapelib, turning values into fixed-width bytes of a
 * single-byte code page and back. The state of a table lives in Tabla::Datos: crear() fills it for
 * a new table built under a temporary name, abrir() for an existing one changed in place. leer()
 * cuts a record into slices and hands each to valorDe(); agregar() and escribir() meet in
 * guardar(), which forms bytes with almacenado() before it writes. Memo text goes to a second
 * file, and its field holds only a block number. A new table must reach cerrar(), because
 * otherwise the destructor of Datos deletes it.
 */
#include "korvent/utils/dbase.h"

#include "korvent/utils/archivos.h"
#include "korvent/utils/caracteres.h"
#include "korvent/utils/dbase_memo.h"
#include "korvent/utils/errores.h"
#include "korvent/utils/numeros.h"
#include "korvent/utils/numtext.h"

#include <shapefil.h>
#include <unicode/ucnv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <unordered_map>

namespace korvent::dbase {

namespace {

// ---- Code pages ---------------------------------------------------------------------------------

constexpr int LDID_850 = 0x02;

// A single-byte code page: bytes below 0x80 are ASCII (control characters included, unlike the
// IBM tables of ICU, which move 0x1A, 0x1C and 0x7F), the upper half comes from ICU.
class PaginaDeCodigos
{
public:
    // Asks ICU for each of the 128 upper bytes once and keeps both directions in memory, so the
    // converter is closed again before the constructor ends. If it cannot be opened, every upper
    // byte decodes to U+FFFD and only ASCII can be encoded.
    explicit PaginaDeCodigos(std::string nombre) : mNombre(std::move(nombre))
    {
        UErrorCode status = U_ZERO_ERROR;
        UConverter* conv = ucnv_open(mNombre.c_str(), &status);
        for (int b = 0; b < 128; ++b) {
            const char byte = static_cast<char>(0x80 + b);
            UChar u[4];
            // Each byte starts with a fresh status: ICU functions return at once when handed a
            // failed one, so sharing it would lose every byte after the first bad one.
            UErrorCode st = U_ZERO_ERROR;
            const int32_t n = conv ? ucnv_toUChars(conv, u, 4, &byte, 1, &st) : 0;
            // A byte counts as defined only when it gives exactly one UTF-16 unit that is neither
            // of the substitutes U+FFFD and 0x1A. In windows-1252, for example, 0x80 becomes
            // U+20AC, the euro sign.
            mAlta[static_cast<std::size_t>(b)] =
                (U_SUCCESS(st) && n == 1 && u[0] != 0xFFFD && u[0] != 0x1A) ? static_cast<char32_t>(u[0]) : U'\uFFFD';
            // Undefined bytes stay out of the reverse map, so a U+FFFD in a text is reported as
            // missing and not written as some arbitrary byte. Where two bytes decode to the same
            // character, emplace keeps the lower one.
            if (mAlta[static_cast<std::size_t>(b)] != U'\uFFFD')
                mInversa.emplace(mAlta[static_cast<std::size_t>(b)], static_cast<char>(0x80 + b));
        }
        if (conv)
            ucnv_close(conv);
    }

    [[nodiscard]] const std::string& nombre() const noexcept { return mNombre; }

    [[nodiscard]] std::string decodificar(std::string_view bytes) const
    {
        std::u32string codigos;
        for (const char c : bytes) {
            const auto b = static_cast<unsigned char>(c);
            codigos += b < 0x80 ? static_cast<char32_t>(b) : mAlta[b - 0x80u];
        }
        return aUtf8(codigos);
    }

    /// The bytes of @p texto, or the first character that this code page lacks.
    [[nodiscard]] std::string codificar(std::string_view texto, std::optional<char32_t>& falta) const
    {
        // An empty result is also the right answer for an empty text, so callers have to test
        // falta, not the string. It is set only on failure and must come in without a value.
        std::string out;
        for (const char32_t c : aCodigos(texto)) {
            if (c < 0x80) {
                out += static_cast<char>(c);
                continue;
            }
            const auto it = mInversa.find(c);
            if (it == mInversa.end()) {
                falta = c;
                return {};
            }
            out += it->second;
        }
        return out;
    }

private:
    std::string mNombre;
    std::array<char32_t, 128> mAlta{};
    std::unordered_map<char32_t, char> mInversa;
};

const PaginaDeCodigos& paginaPorLdid(int ldid)
{
    // All three pages are built at the first call, whichever is asked for, and live until the
    // program ends. That is why Datos can keep a plain pointer to one.
    static const PaginaDeCodigos cp437("ibm-437");
    static const PaginaDeCodigos cp850("ibm-850");
    static const PaginaDeCodigos cp1252("windows-1252");
    switch (ldid) {
    case LDID_850:
        return cp850;
    case 0x03:
    case 0x57:
    case 0x58:
    case 0x59:
        return cp1252;
    default: // 0x01, 0 (none declared) and the code pages we do not know
        return cp437;
    }
}

// ---- shapelib hooks -----------------------------------------------------------------------------

// shapelib derives the file name from the one it is given (always ".dbf" or ".DBF") and looks for a
// ".cpg" beside it. The hooks open exactly the file asked for, ignore ".cpg" files (the language-
// driver byte names the code page) and never remove one, and keep shapelib's last complaint.
thread_local const char* tDestino = nullptr;
// Set by quejaHook during shapelib calls and emptied by conDestino() before each open or create;
// error messages append it when it is not empty.
thread_local std::string tQueja;

// Only the name is lowered before comparing, so ext must be given in lower case.
bool terminaEn(std::string_view nombre, std::string_view ext)
{
    return nombre.size() >= ext.size() && minusculas(nombre.substr(nombre.size() - ext.size())) == ext;
}

// The name shapelib passes serves only to recognise ".cpg"; the file opened is tDestino. Outside
// conDestino() that pointer is null, and any open fails as if the file did not exist.
SAFile abrirHook(const char* nombre, const char* modo)
{
    if (!tDestino || terminaEn(nombre, ".cpg")) {
        errno = ENOENT;
        return nullptr;
    }
    return reinterpret_cast<SAFile>(std::fopen(tDestino, modo));
}

// Reports success without touching the disk. Creating a table with a language-driver byte makes
// shapelib remove the matching ".cpg", and that request ends here.
int quitarHook(const char*)
{
    return 0;
}

void quejaHook(const char* mensaje)
{
    tQueja = mensaje ? mensaje : "";
}

SAHooks ganchos()
{
    SAHooks h{};
    SASetupDefaultHooks(&h);
    h.FOpen = abrirHook;
    h.Remove = quitarHook;
    h.Error = quejaHook;
    return h;
}

// Runs a shapelib open or create on exactly @p ruta.
template <class F>
DBFHandle conDestino(const std::string& ruta, F&& abrir)
{
    // The pointer borrows from ruta and is valid only while abrir runs. Clearing errno matters to
    // the callers: a null handle with errno still 0 means that shapelib refused the contents and
    // not that the system failed.
    tDestino = ruta.c_str();
    tQueja.clear();
    errno = 0;
    DBFHandle h = abrir();
    tDestino = nullptr;
    return h;
}

struct CerrarDbf
{
    void operator()(DBFHandle h) const noexcept { DBFClose(h); }
};
using Dbf = std::unique_ptr<DBFInfo, CerrarDbf>;

void marcarFecha(DBFHandle h)
{
    const std::time_t ahora = std::time(nullptr);
    std::tm hoy{};
    localtime_r(&ahora, &hoy);
    // tm_year already counts from 1900, as shapelib expects, while tm_mon starts at 0 and needs
    // the 1.
    DBFSetLastModifiedDate(h, hoy.tm_year, hoy.tm_mon + 1, hoy.tm_mday);
}

// ---- Values -------------------------------------------------------------------------------------

[[noreturn]] void rechazar(const Campo& campo, const std::string& porque)
{
    throw ValueError("Campo " + campo.nombre + ": " + porque);
}

// Pads on the left to the width of the field: "12.50" in a field of 8 becomes three blanks and
// "12.50". A longer text is refused, never cut. The message quotes the original value and the type
// alone, such as "N(8,2)", by skipping the name and the blank after it in especificacion().
std::string alinearDerecha(const Campo& campo, const std::string& texto, const std::string& original)
{
    const auto ancho = static_cast<std::size_t>(campo.longitud);
    if (texto.size() > ancho)
        rechazar(campo,
                 "el valor " + original + " no cabe en " + campo.especificacion().substr(campo.nombre.size() + 1));
    return std::string(ancho - texto.size(), ' ') + texto;
}

// A decimal number written with exactly @p decimales decimals, exact when it has no more than those.
std::optional<std::string> decimalExacto(const std::string& digitos, int decimales)
{
    // Works on the digits as text, so no binary rounding enters. With 2 decimals "12.5" splits
    // into "12" and "5" and gives "12.50"; "-.5" gives "-0.50"; "-0" loses its sign and gives
    // "0.00". "1.500" has three decimals, which is more than 2, so it returns no value and
    // numeroDe() goes through a double instead.
    const auto punto = digitos.find('.');
    std::string entera = digitos.substr(0, punto);
    std::string fraccion = punto == std::string::npos ? std::string() : digitos.substr(punto + 1);
    if (fraccion.size() > static_cast<std::size_t>(decimales))
        return std::nullopt;
    const bool negativo = entera.starts_with('-');
    if (negativo || entera.starts_with('+'))
        entera.erase(0, 1);
    const auto normal = enteroNormalizado(entera.empty() ? "0" : entera);
    if (!normal)
        return std::nullopt;
    fraccion.append(static_cast<std::size_t>(decimales) - fraccion.size(), '0');
    const bool cero = *normal == "0" && fraccion.find_first_not_of('0') == std::string::npos;
    return (negativo && !cero ? "-" : "") + *normal + (decimales > 0 ? "." + fraccion : "");
}

// Turns any accepted kind of value into digits with the decimals of the column, calling itself for
// kinds that reduce to another: true becomes 1, and a decimal with too many places becomes a
// double. The width is not checked here; alinearDerecha() does that afterwards. Null is handled by
// almacenado() before this is reached.
std::string numeroDe(const Campo& campo, const Valor& v)
{
    const int d = campo.decimales;
    if (v.is_bool())
        return numeroDe(campo, Valor(v.as_bool() ? 1 : 0));
    if (v.is_int())
        return std::to_string(v.as_int()) + (d > 0 ? "." + std::string(static_cast<std::size_t>(d), '0') : "");
    if (v.is_decimal()) {
        if (auto exacto = decimalExacto(v.as_decimal().digits(), d))
            return *exacto;
        return numeroDe(campo, Valor(v.to_double()));
    }
    if (v.is_real()) {
        if (!std::isfinite(v.to_double()))
            rechazar(campo, "el valor " + v.repr() + " no es un número que se pueda guardar");
        return fixed(v.to_double(), d);
    }
    if (v.is_text()) {
        const std::string texto(aUtf8(recortar(aCodigos(v.as_text()))));
        // Whole numbers in text are tried first and stay text throughout, so long ones keep every
        // digit; only the rest pass through a double. A whole number has no fraction, so
        // decimalExacto() cannot refuse it for too many decimals.
        if (auto entero = enteroNormalizado(texto))
            return *decimalExacto(*entero, d);
        if (auto real = leerReal(texto); real && std::isfinite(*real))
            return numeroDe(campo, Valor(*real));
    }
    rechazar(campo, "el valor " + v.repr() + " no es un número");
}

std::string fechaDe(const Campo& campo, const Valor& v)
{
    // A value that is not text becomes an empty string here, which the length check then refuses.
    // Removing the dashes first lets "2024-03-15" and "20240315" both end as the eight digits
    // stored.
    std::string texto = v.is_text() ? v.as_text() : std::string();
    std::erase(texto, '-');
    if (texto.size() != 8 || texto.find_first_not_of("0123456789") != std::string::npos)
        rechazar(campo, "el valor " + v.repr() + " no es una fecha AAAA-MM-DD");
    return texto;
}

std::string logicoDe(const Campo& campo, const Valor& v)
{
    if (!v.is_bool())
        rechazar(campo, "el valor " + v.repr() + " no es verdadero ni falso");
    return v.as_bool() ? "T" : "F";
}

// ---- Field specifications -----------------------------------------------------------------------

std::optional<std::pair<int, int>> medidas(std::string_view tipo)
{
    // The shortest valid form is four characters long, as in "C(1)". Taking off the letter and
    // both parentheses leaves "15,2" from "N(15,2)", which gives the pair 15 and 2; "N(8)" gives 8
    // and 0. A comma with nothing after it, or a second comma, makes the second number invalid.
    if (tipo.size() < 4 || tipo[1] != '(' || tipo.back() != ')')
        return std::nullopt;
    const std::string_view dentro = tipo.substr(2, tipo.size() - 3);
    const auto coma = dentro.find(',');
    const auto numero = [](std::string_view t) -> std::optional<int> {
        // At most four digits, so stoi cannot go out of range; real limits are checked by
        // campoDe().
        if (t.empty() || t.size() > 4 || t.find_first_not_of("0123456789") != std::string_view::npos)
            return std::nullopt;
        return std::stoi(std::string(t));
    };
    const auto ancho = numero(dentro.substr(0, coma));
    const auto decimales = coma == std::string_view::npos ? std::optional<int>(0) : numero(dentro.substr(coma + 1));
    if (!ancho || !decimales)
        return std::nullopt;
    return std::pair{*ancho, *decimales};
}

} // namespace

// ---- Campo --------------------------------------------------------------------------------------

std::string Campo::especificacion() const
{
    // The text leaves out whatever the type fixes: the decimals of a C, and the width and decimals
    // of M, D and L. crear() relies on this, since parsing the text again exposes a column whose
    // fields disagree with its type.
    switch (tipo) {
    case 'C':
        return nombre + " C(" + std::to_string(longitud) + ")";
    case 'N':
    case 'F':
        return nombre + " " + tipo + "(" + std::to_string(longitud) + "," + std::to_string(decimales) + ")";
    default:
        return nombre + " " + tipo;
    }
}

Campo campoDe(std::string_view especificacion)
{
    const auto invalida = [&](const std::string& porque) {
        return ValueError("Especificación de campo inválida '" + std::string(especificacion) + "': " + porque);
    };
    // The last blank splits name from type, so "fecha de alta D" is the column "fecha de alta" of
    // type D. A blank at the very end leaves an empty type, which is refused further down as
    // unknown.
    const auto blanco = especificacion.find_last_of(' ');
    if (blanco == std::string_view::npos || blanco == 0)
        throw invalida("falta el nombre o el tipo");
    Campo campo{std::string(especificacion.substr(0, blanco)), 'C', 0, 0};
    const std::string_view tipo = especificacion.substr(blanco + 1);
    const char letra = tipo.empty() ? '\0' : tipo[0];
    if (tipo == "M" || tipo == "D" || tipo == "L") {
        campo.tipo = letra;
        campo.longitud = letra == 'M' ? 10 : letra == 'D' ? 8 : 1;
        return campo;
    }
    const auto tam = medidas(tipo);
    if (!tam || (letra != 'C' && letra != 'N' && letra != 'F'))
        throw invalida("tipo desconocido");
    campo.tipo = letra;
    campo.longitud = tam->first;
    campo.decimales = tam->second;
    if (letra == 'C' && (campo.longitud < 1 || campo.longitud > 254 || tipo.find(',') != std::string_view::npos))
        throw invalida("un campo C tiene de 1 a 254 caracteres");
    // The two places kept back are for one digit and the point: N(5,3) holds "9.999", while N(5,4)
    // is refused because 4 is more than 3. Without decimals the full width can be used.
    if (letra != 'C'
        && (campo.longitud < 1 || campo.longitud > 255
            || (campo.decimales > 0 && campo.decimales > campo.longitud - 2)))
        throw invalida("un campo numérico tiene de 1 a 255 cifras y a lo sumo su ancho menos 2 decimales");
    return campo;
}

// ---- Tabla --------------------------------------------------------------------------------------

struct Tabla::Datos
{
    std::string ruta;        // the table's final name
    std::string rutaArchivo; // the .dbf being written (a temporary one for a new table)
    Dbf dbf;
    std::vector<Campo> campos;
    const PaginaDeCodigos* pagina = nullptr;
    std::optional<ArchivoMemo> memo;
    bool nueva = false;
    bool escritura = false;
    bool conMemo = false;
    bool fechada = false;

    // Runs also when crear() throws halfway. Both files are closed before their temporary names
    // are removed, and a table that was opened, or already completed by cerrar(), has nueva false
    // and is left alone.
    ~Datos()
    {
        if (!nueva)
            return;
        // Dropped before cerrar(): the old table stays, the half-written one goes.
        dbf.reset();
        memo.reset();
        std::remove(rutaArchivo.c_str());
        if (conMemo)
            std::remove((rutaArchivo + ".dbt").c_str());
    }

    // The names in campos are stored in lower case, so the caller must lower the one it looks for.
    [[nodiscard]] int indice(const std::string& nombre) const
    {
        for (std::size_t i = 0; i < campos.size(); ++i) {
            if (campos[i].nombre == nombre)
                return static_cast<int>(i);
        }
        return -1;
    }

    // For an opened table the memo file is opened at the first memo that needs it, so a table
    // whose memo fields are all blank can be read without one.
    ArchivoMemo& archivoMemo()
    {
        if (!memo)
            memo = ArchivoMemo::abrir(nueva ? rutaArchivo + ".dbt" : rutaMemo(ruta), escritura);
        return *memo;
    }

    std::string textoDe(const Campo& campo, const Valor& v) const
    {
        const std::string texto = v.is_text() ? v.as_text() : textoDeValor(v);
        std::optional<char32_t> falta;
        std::string bytes = pagina->codificar(texto, falta);
        if (falta)
            rechazar(campo, "el carácter '" + aUtf8(std::u32string(1, *falta)) + "' no existe en la página de códigos "
                                + pagina->nombre());
        // shapelib takes the value to write as a C string, so a zero byte inside would drop
        // everything after it.
        if (bytes.find('\0') != std::string::npos)
            rechazar(campo, "el texto no puede llevar el carácter de código 0");
        return bytes;
    }

    // The field's stored bytes, exactly as wide as the field.
    std::string almacenado(const Campo& campo, const Valor& v)
    {
        // The width counts encoded bytes, and every supported page uses one byte per character:
        // "año" takes three, though it is four in UTF-8. In a C field null and empty text both
        // become blanks, so both read back as empty text. Types outside this list can be read by
        // valorDe() but not written.
        const auto ancho = static_cast<std::size_t>(campo.longitud);
        switch (campo.tipo) {
        case 'N':
        case 'F':
            return v.is_null() ? std::string(ancho, ' ') : alinearDerecha(campo, numeroDe(campo, v), v.repr());
        case 'D':
            return v.is_null() || (v.is_text() && v.as_text().empty()) ? std::string(ancho, ' ') : fechaDe(campo, v);
        case 'L':
            return v.is_null() ? "?" : logicoDe(campo, v);
        case 'M':
            return memoDe(campo, v);
        case 'C': {
            if (v.is_null())
                return std::string(ancho, ' ');
            const std::string bytes = textoDe(campo, v);
            if (bytes.size() > ancho)
                rechazar(campo, "el texto tiene " + std::to_string(aCodigos(v.str()).size()) + " caracteres y el campo "
                                    + std::to_string(ancho));
            return bytes + std::string(ancho - bytes.size(), ' ');
        }
        default:
            rechazar(campo, std::string("no se escriben campos de tipo ") + campo.tipo);
        }
    }

    // A memo's text goes to the .dbt; the field keeps its first block.
    std::string memoDe(const Campo& campo, const Valor& v)
    {
        if (v.is_null() || (v.is_text() && v.as_text().empty()))
            return std::string(static_cast<std::size_t>(campo.longitud), ' ');
        const std::string bytes = textoDe(campo, v);
        std::uint32_t bloque = 0;
        try {
            // The text is stored before the record that points to it, and the block number
            // returned is what goes into the field, right-aligned. An error from the memo file is
            // raised again with the name of the field.
            bloque = archivoMemo().agregar(bytes);
        } catch (const ValueError& e) {
            rechazar(campo, e.message());
        }
        return alinearDerecha(campo, std::to_string(bloque), v.repr());
    }

    // The reverse of almacenado(). Both the bytes and the trimmed text are decoded first, and
    // numero serves only for messages, which count records from 1.
    Valor valorDe(const Campo& campo, std::string_view bytes, std::size_t numero)
    {
        const std::string texto = pagina->decodificar(bytes);
        const std::string recortado = aUtf8(recortar(aCodigos(texto)));
        const auto invalido = [&]() -> ValueError {
            return ValueError("Campo " + campo.nombre + ", registro " + std::to_string(numero + 1)
                              + ": valor inválido '" + texto + "'");
        };
        switch (campo.tipo) {
        case 'N':
        case 'F': {
            if (recortado.empty())
                return {};
            // The stored text decides as well as the column: "42" in a column without decimals is
            // a whole number, but "4.2" or "1e3" there is read as a real.
            if (campo.decimales == 0 && recortado.find_first_of(".eE") == std::string::npos) {
                const auto entero = enteroNormalizado(recortado);
                if (!entero)
                    throw invalido();
                try {
                    return leerEntero64(*entero);
                } catch (const ValueError&) {
                    // A whole number beyond 64 bits is kept as a decimal, so it does not lose
                    // digits as a double would.
                    return Decimal(*entero);
                }
            }
            const auto real = leerReal(recortado);
            if (!real || !std::isfinite(*real))
                throw invalido();
            return *real;
        }
        case 'D':
            if (recortado.empty())
                return {};
            if (recortado.size() != 8 || recortado.find_first_not_of("0123456789") != std::string::npos)
                throw invalido();
            return recortado.substr(0, 4) + "-" + recortado.substr(4, 2) + "-" + recortado.substr(6, 2);
        case 'L':
            if (recortado.size() == 1 && std::string_view("TtYy").find(recortado[0]) != std::string_view::npos)
                return true;
            if (recortado.size() == 1 && std::string_view("FfNn").find(recortado[0]) != std::string_view::npos)
                return false;
            return {};
        case 'M': {
            if (recortado.empty())
                return std::string();
            const auto bloque = enteroNormalizado(recortado);
            // The limit of ten digits comes before stoull, which would throw a different error on
            // a number too long for it; the comparison then makes the cast to 32 bits lossless.
            if (!bloque || bloque->starts_with('-') || bloque->size() > 10 || std::stoull(*bloque) > UINT32_MAX)
                throw invalido();
            // Block 0 means no memo, just like a blank field, so the memo file is not opened for
            // it.
            if (*bloque == "0")
                return std::string();
            try {
                return pagina->decodificar(archivoMemo().leer(static_cast<std::uint32_t>(std::stoull(*bloque))));
            } catch (const Error& e) {
                throw ValueError("Campo " + campo.nombre + ", registro " + std::to_string(numero + 1) + ": "
                                 + e.message());
            }
        }
        default: {
            std::string sinBlancos = texto;
            // The set needs its explicit length of 2, because a plain literal would end at the
            // zero byte. For a text of blanks only, find_last_not_of returns npos, adding 1 wraps
            // to 0, and the whole text is erased.
            sinBlancos.erase(sinBlancos.find_last_not_of(std::string(" \0", 2)) + 1);
            return sinBlancos;
        }
        }
    }

    // Shared by agregar() and escribir(). A numero equal to the record count makes shapelib add a
    // record filled with blanks, which is why fields left unnamed stay blank in a new record and
    // keep their bytes in an existing one.
    void guardar(int numero, const Registro& valores)
    {
        if (!escritura)
            throw RuntimeError("La tabla " + ruta + " está abierta solo para lectura");
        // Every value is formed first: a refused one leaves the record untouched.
        std::vector<std::pair<int, std::string>> campo;
        for (const auto& [nombre, valor] : valores) {
            const int i = indice(minusculas(nombre));
            if (i < 0)
                throw ValueError("La tabla " + ruta + " no tiene el campo " + nombre);
            campo.emplace_back(i, almacenado(campos[static_cast<std::size_t>(i)], valor));
        }
        if (campo.empty())
            campo.emplace_back(0, std::string(static_cast<std::size_t>(campos.at(0).longitud), ' '));
        // The date is set once per open table, at its first write, so opening for writing alone
        // does not stamp it. crear() has already done it for a new table.
        if (!fechada) {
            marcarFecha(dbf.get());
            fechada = true;
        }
        for (auto& [i, bytes] : campo) {
            if (!DBFWriteAttributeDirectly(dbf.get(), numero, i, bytes.data()))
                throw OSError(errno, "No se pudo escribir el registro " + std::to_string(numero + 1) + " de " + ruta
                                         + (tQueja.empty() ? "" : ": " + tQueja));
        }
    }
};

Tabla::Tabla(std::unique_ptr<Datos> datos) : d(std::move(datos)) {}
Tabla::Tabla(Tabla&&) noexcept = default;
Tabla& Tabla::operator=(Tabla&&) noexcept = default;
Tabla::~Tabla() = default;

Tabla Tabla::crear(const std::string& ruta, const std::vector<Campo>& campos)
{
    auto datos = std::make_unique<Datos>();
    datos->ruta = ruta;
    datos->pagina = &paginaPorLdid(LDID_850);
    datos->escritura = true;
    if (campos.empty())
        throw ValueError("La tabla " + ruta + " no tiene campos");
    std::vector<std::string> nombres;
    for (const Campo& campo : campos) {
        // The field list is checked whole before any file is made.
        const Campo revisado = campoDe(campo.especificacion());
        // Comparing with the column parsed from its own text catches sizes that the text cannot
        // show: a D of width 6 prints as "D", is parsed with width 8, and is refused.
        if (revisado != campo || campo.nombre.empty())
            throw ValueError("Especificación de campo inválida '" + campo.especificacion() + "'");
        std::optional<char32_t> falta;
        const std::string nombre = datos->pagina->codificar(campo.nombre, falta);
        // The limit applies to encoded bytes, since that is what the file header stores.
        if (falta || nombre.size() > 10)
            throw ValueError("Nombre de campo inválido '" + campo.nombre
                             + "': a lo sumo 10 caracteres de la página de códigos 850");
        // Values are looked up by lower-case name, so "Total" and "TOTAL" would be the same field
        // and count as repeated.
        const std::string clave = minusculas(campo.nombre);
        if (std::find(nombres.begin(), nombres.end(), clave) != nombres.end())
            throw ValueError("Campo repetido en la tabla " + ruta + ": " + campo.nombre);
        nombres.push_back(clave);
        datos->conMemo = datos->conMemo || campo.tipo == 'M';
    }
    datos->rutaArchivo = archivos::reservarTemporal(ruta);
    // Set only once the temporary file exists: an error in the checks above leaves nothing to
    // delete, and any error from here on makes the destructor remove it.
    datos->nueva = true;
    SAHooks h = ganchos();
    // "tabla.dbf" never reaches the disk, because abrirHook opens rutaArchivo instead. "LDID/2"
    // writes the language-driver byte and has to agree with LDID_850, the page used to encode the
    // text.
    datos->dbf.reset(conDestino(datos->rutaArchivo, [&] { return DBFCreateLL("tabla.dbf", "LDID/2", &h); }));
    if (!datos->dbf)
        throw archivos::errorDeArchivo(errno ? errno : EIO, "'" + ruta + "'");
    for (const Campo& campo : campos) {
        std::optional<char32_t> falta;
        const std::string nombre = datos->pagina->codificar(campo.nombre, falta);
        if (DBFAddNativeFieldType(datos->dbf.get(), nombre.c_str(), campo.tipo, campo.longitud, campo.decimales) < 0)
            throw ValueError("La tabla " + ruta + " no admite el campo " + campo.especificacion()
                             + (tQueja.empty() ? "" : ": " + tQueja));
        // The file keeps the name as the caller wrote it; only the copy in memory is lowered, for
        // the lookup in indice().
        datos->campos.push_back(campo);
        datos->campos.back().nombre = minusculas(campo.nombre);
    }
    if (datos->conMemo)
        datos->memo = ArchivoMemo::crear(datos->rutaArchivo + ".dbt");
    marcarFecha(datos->dbf.get());
    datos->fechada = true;
    return Tabla(std::move(datos));
}

Tabla Tabla::abrir(const std::string& ruta, bool escritura)
{
    auto datos = std::make_unique<Datos>();
    datos->ruta = ruta;
    datos->rutaArchivo = ruta;
    datos->escritura = escritura;
    SAHooks h = ganchos();
    datos->dbf.reset(conDestino(ruta, [&] { return DBFOpenLL("tabla.dbf", escritura ? "rb+" : "rb", &h); }));
    if (!datos->dbf) {
        // A system error is reported as such. With errno at 0, or EINVAL, the failure is put down
        // to the contents and reported as not being a dBase table.
        if (errno != 0 && errno != EINVAL)
            throw archivos::errorDeArchivo(errno, "'" + ruta + "'");
        throw ValueError("El archivo " + ruta + " no es una tabla dBase" + (tQueja.empty() ? "" : ": " + tQueja));
    }
    DBFHandle dbf = datos->dbf.get();
    datos->pagina = &paginaPorLdid(dbf->iLanguageDriver);
    for (int i = 0; i < DBFGetFieldCount(dbf); ++i) {
        char nombre[XBASE_FLDNAME_LEN_READ + 1] = {};
        int ancho = 0;
        int decimales = 0;
        DBFGetFieldInfo(dbf, i, nombre, &ancho, &decimales);
        const char tipo = DBFGetNativeFieldType(dbf, i);
        datos->campos.push_back({minusculas(datos->pagina->decodificar(nombre)), tipo, ancho, decimales});
        datos->conMemo = datos->conMemo || tipo == 'M';
    }
    return Tabla(std::move(datos));
}

const std::vector<Campo>& Tabla::campos() const noexcept
{
    return d->campos;
}

std::size_t Tabla::registros() const
{
    return static_cast<std::size_t>(DBFGetRecordCount(d->dbf.get()));
}

bool Tabla::borrado(std::size_t numero) const
{
    if (numero >= registros())
        throw IndexError("La tabla " + d->ruta + " no tiene el registro " + std::to_string(numero + 1));
    return DBFIsRecordDeleted(d->dbf.get(), static_cast<int>(numero)) != 0;
}

const std::string& Tabla::paginaDeCodigos() const noexcept
{
    return d->pagina->nombre();
}

// Although const, this moves the record buffer inside the shapelib handle and may open the memo
// file, so calls on one table share state. Deleted records are read like the others; borrado()
// tells them apart.
Registro Tabla::leer(std::size_t numero) const
{
    if (numero >= registros())
        throw IndexError("La tabla " + d->ruta + " no tiene el registro " + std::to_string(numero + 1));
    DBFHandle dbf = d->dbf.get();
    const char* crudo = DBFReadTuple(dbf, static_cast<int>(numero));
    if (!crudo)
        throw ValueError("No se pudo leer el registro " + std::to_string(numero + 1) + " de " + d->ruta
                         + (tQueja.empty() ? "" : ": " + tQueja));
    // DBFReadTuple's buffer is reused by the next read (a memo read does not touch it).
    const std::string registro(crudo, static_cast<std::size_t>(dbf->nRecordLength));
    Registro valores;
    for (std::size_t i = 0; i < d->campos.size(); ++i) {
        const auto desde = static_cast<std::size_t>(dbf->panFieldOffset[i]);
        const auto ancho = static_cast<std::size_t>(dbf->panFieldSize[i]);
        // Offsets count from the start of the record, whose first byte is the deletion mark, so
        // the first field begins at 1. A field that starts beyond the record is read as empty, and
        // substr shortens one that runs past its end.
        const std::string_view bytes = desde < registro.size() ? std::string_view(registro).substr(desde, ancho) : "";
        valores.set(d->campos[i].nombre, d->valorDe(d->campos[i], bytes, numero));
    }
    return valores;
}

void Tabla::agregar(const Registro& valores)
{
    d->guardar(static_cast<int>(registros()), valores);
}

void Tabla::escribir(std::size_t numero, const Registro& valores)
{
    if (numero >= registros())
        throw IndexError("La tabla " + d->ruta + " no tiene el registro " + std::to_string(numero + 1));
    d->guardar(static_cast<int>(numero), valores);
}

void Tabla::cerrar()
{
    // A second call does nothing. Once the handle is gone the records can no longer be reached,
    // while campos() and paginaDeCodigos() still answer.
    if (!d->dbf)
        return;
    // Closing comes first because shapelib writes its pending record and header then; the version
    // byte patched below would otherwise be overwritten, and an incomplete file would take the
    // final name.
    d->dbf.reset();
    if (d->memo) {
        d->memo->cerrar();
        d->memo.reset();
    }
    if (!d->nueva)
        return;
    const auto falla = [&](const std::string& ruta) { return archivos::errorDeArchivo(errno, "'" + ruta + "'"); };
    if (d->conMemo) {
        // dBase III marks a table that has a memo file with the version byte 0x83.
        std::FILE* f = std::fopen(d->rutaArchivo.c_str(), "r+b");
        // The file is opened without truncation and positioned at its start, so this replaces the
        // first byte and nothing else.
        const bool ok = f && std::fputc(0x83, f) != EOF;
        // The byte may sit in the buffer until fclose, so its result counts as much as that of
        // fputc. Testing f first keeps a null pointer away from fclose.
        if (!f || std::fclose(f) != 0 || !ok)
            throw falla(d->ruta);
        archivos::asentar(d->rutaArchivo + ".dbt"); // on disk before it takes its name
        archivos::colocar(d->rutaArchivo + ".dbt", rutaMemo(d->ruta));
    }
    // The table takes its name after its memo file, so a new table is never in place before the
    // memos it points to.
    archivos::asentar(d->rutaArchivo);
    archivos::colocar(d->rutaArchivo, d->ruta);
    // Cleared last: if any step above throws, the destructor still removes the temporary files
    // that remain.
    d->nueva = false;
}

} // namespace korvent::dbase
