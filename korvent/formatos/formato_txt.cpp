/*
 * Reads and writes invoices as fixed-width lines driven by the layout tables. Reading goes from
 * leer(), which picks a layout by the first character of each line, to leer_linea_txt(), which
 * cuts the fields and has convertir() give them a type; child records join the latest header, so
 * line order matters. Writing goes from escribir() through lineasDe() and escribir_linea_txt() to
 * formado(), which makes each field exactly as wide as its column. HIJOS ties digit, layout and
 * list name together for both directions.
 */
#include "korvent/formatos/formato_txt.h"

#include "korvent/utils/archivos.h"
#include "korvent/utils/caracteres.h"
#include "korvent/utils/errores.h"
#include "korvent/utils/numeros.h"
#include "korvent/utils/numtext.h"
#include "korvent/utils/texto.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>

namespace korvent::formatos::formato_txt {

namespace {

// Shorter layouts are filled with blanks up to this width: a permit has 20 characters of fields
// but takes 335 on its line, before the line ending.
constexpr std::size_t LARGO_MINIMO = 335;

// The child kinds in the order of the file: digit, layout and the header's list.
struct Hijo
{
    char digito;
    const Formato* formato;
    std::string_view lista;
};
const Hijo HIJOS[] = {{'1', &DETALLE, "detalles"}, {'2', &PERMISO, "permisos"}, {'3', &CMP_ASOC, "cbtes_asoc"},
                      {'4', &IVA, "ivas"},         {'5', &TRIBUTO, "tributos"}, {'6', &OPCIONAL, "opcionales"},
                      {'9', &DATO, "datos"}};

Valor convertir(const CampoTxt& campo, const std::string& texto)
{
    if (campo.tipo == N)
        return texto.empty() ? Valor() : Valor(leerEntero64(texto));
    if (campo.tipo == I) {
        if (texto.empty())
            return {};
        // A written point wins over the layout's decimals: with 2 decimals, "12345" stands for
        // 123.45, but "123.4" is read as it stands.
        const auto valor =
            texto.find('.') != std::string::npos ? leerReal(texto) : leerImporteImplicito(texto, campo.decimales);
        if (!valor)
            throw ValueError("Campo invalido: " + std::string(campo.clave) + " = '" + texto + "'");
        return *valor;
    }
    if (campo.tipo == A) {
        // Undoes the replacement made by texto() when the line was written.
        std::string conSaltos = texto;
        std::replace(conSaltos.begin(), conSaltos.end(), '\v', '\n');
        return conSaltos;
    }
    return texto;
}

// An empty string does not count as empty here, so in a numeric field it goes on to entero() or
// importe().
bool esVacio(const Valor* v)
{
    return !v || v->is_null() || (v->is_text() && v->as_text() == "None");
}

// Gives the digits without padding. Logical values become 1 or 0 and text is trimmed first; reals
// and decimals are refused, even whole ones such as 5.0.
std::string entero(const Valor& v)
{
    if (v.is_bool())
        return v.as_bool() ? "1" : "0";
    if (v.is_int())
        return std::to_string(v.as_int());
    if (v.is_text()) {
        if (auto normal = enteroNormalizado(aUtf8(recortar(aCodigos(v.as_text())))))
            return *normal;
    }
    throw ValueError("no es un número entero: " + v.repr());
}

// Zeros go after a minus sign: "-5" in width 4 becomes "-005". Text that is already too long comes
// back unchanged, and formado() deals with the excess.
std::string rellenarCeros(std::string texto, std::size_t ancho)
{
    const bool negativo = texto.starts_with('-');
    if (texto.size() < ancho)
        texto.insert(negativo ? 1 : 0, ancho - texto.size(), '0');
    return texto;
}

std::string importe(const Valor& v, const CampoTxt& campo)
{
    double valor = 0;
    if (v.is_bool() || v.is_int() || v.is_real() || v.is_decimal()) {
        valor = v.to_double();
    } else if (const auto leido = v.is_text() ? leerReal(aUtf8(recortar(aCodigos(v.as_text())))) : std::nullopt) {
        valor = *leido;
    } else {
        throw ValueError("no es un importe: " + v.repr());
    }
    if (!std::isfinite(valor))
        throw ValueError("no es un importe que se pueda escribir: " + v.repr());
    // Pads to one more than the field because the point is removed next. With width 15 and 3
    // decimals, 127.5 becomes "127.500", then "000000000127.500", then "000000000127500". The
    // layout must give at least one decimal, since the erase needs a point to find.
    std::string cifras = rellenarCeros(fixed(valor, campo.decimales), static_cast<std::size_t>(campo.longitud) + 1);
    cifras.erase(cifras.find('.'), 1);
    return cifras;
}

std::string texto(const Valor* v)
{
    std::string out = esVacio(v) ? std::string() : textoDeValor(*v);
    // A real line break inside a field would split the record when read back. "\r\n" turns into
    // two vertical tabs, so it returns as two line feeds.
    std::replace(out.begin(), out.end(), '\n', '\v');
    std::replace(out.begin(), out.end(), '\r', '\v');
    return out;
}

// True when the key comes again after @p indice with a wider field, which then holds the value.
bool reaparaceMasAncho(const Formato& formato, std::size_t indice)
{
    // In the header, tipo_cbte comes first with width 2 and later with 3, and punto_vta with 4 and
    // later 5.
    for (std::size_t j = indice + 1; j < formato.size(); ++j) {
        if (formato[j].clave == formato[indice].clave && formato[j].longitud > formato[indice].longitud)
            return true;
    }
    return false;
}

// The field's text, exactly as wide as the field.
std::u32string formado(const Formato& formato, std::size_t indice, const Valor* valor)
{
    const CampoTxt& campo = formato[indice];
    const auto ancho = static_cast<std::size_t>(campo.longitud);
    // The text "NULL" in an N field is written as text, padded with blanks, instead of being
    // parsed as a number.
    const bool numero =
        !esVacio(valor) && ((campo.tipo == N && !(valor->is_text() && valor->as_text() == "NULL")) || campo.tipo == I);
    std::string cifras;
    if (numero && campo.tipo == N) {
        cifras = rellenarCeros(entero(*valor), ancho);
    } else if (numero) {
        cifras = importe(*valor, campo);
        std::cout << "valor " << cifras << std::endl;
    }
    std::u32string out = aCodigos(numero ? cifras : texto(valor));
    if (out.size() > ancho) {
        // Cutting is allowed only when a later, wider field holds the full number. For punto_vta
        // 12345 the first field keeps "1234" and the later one "12345"; leer_linea_txt() ends with
        // the later value.
        if (!numero || !reaparaceMasAncho(formato, indice))
            throw ValueError("no cabe en " + std::to_string(ancho) + " caracteres");
        out.resize(ancho);
    }
    // Code points up to 0xFF are exactly the Latin-1 range; escribir() depends on this check when
    // it unwraps its conversion.
    for (const char32_t c : out) {
        if (c > 0xFF)
            throw ValueError("el carácter '" + aUtf8(std::u32string(1, c)) + "' no existe en " + std::string(CHARSET));
    }
    // Pads text on the right and fills empty fields; numbers already have the full width.
    out.resize(ancho, U' ');
    return out;
}

void imprimirFormato(std::string_view titulo, const Formato& formato)
{
    std::cout << "== " << titulo << " ==\n";
    // Positions are shown counting from 1, as in the messages of leer_linea_txt().
    int comienzo = 1;
    for (const CampoTxt& campo : formato) {
        char numeros[64];
        std::snprintf(numeros, sizeof numeros, "Posición: %3d Longitud: %4d", comienzo, campo.longitud);
        std::cout << " * Campo: " << rellenarDerecha(campo.clave, 20) << " " << numeros << " Tipo: " << campo.tipo
                  << " Decimales: " << campo.decimales << "\n";
        comienzo += campo.longitud;
    }
}

// "missing, no value, empty or zero"
bool sinNumero(const Valor* v)
{
    return !v || v->is_null() || (v->is_text() && v->as_text().empty()) || (v->is_number() && v->to_double() == 0);
}

// Changes the record it is given: it fills in the voucher number and the record types before
// forming the lines. The numero argument counts from 0, while messages count from 1.
std::string lineasDe(Registro& encabezado, std::size_t numero)
{
    const auto donde = "registro " + std::to_string(numero + 1);
    if (!encabezado.contains("detalles"))
        throw KeyError("falta la lista 'detalles' del " + donde);
    if (sinNumero(encabezado.find("cbte_nro"))) {
        const Valor* cbt = encabezado.find("cbt_numero");
        if (sinNumero(cbt))
            throw KeyError("falta el número de comprobante (cbte_nro o cbt_numero) del " + donde);
        encabezado.set("cbte_nro", *cbt);
    }
    encabezado.set("tipo_reg", 0);
    std::string out = escribir_linea_txt(encabezado, ENCABEZADO);
    for (const Hijo& hijo : HIJOS) {
        // The presence of "cbtasocs" decides, not its content: if it is there but null, associated
        // vouchers are skipped and "cbtes_asoc" is not consulted.
        Valor* lista = hijo.digito == '3' && encabezado.contains("cbtasocs") ? encabezado.find("cbtasocs")
                                                                             : encabezado.find(hijo.lista);
        // Child lists may be missing or null; only the key "detalles" was required above.
        if (!lista || lista->is_null())
            continue;
        if (!lista->is_list())
            throw TypeError("la lista '" + std::string(hijo.lista) + "' del " + donde + " no es una lista");
        for (Valor& elemento : lista->as_list()) {
            if (!elemento.is_record())
                throw TypeError("la lista '" + std::string(hijo.lista) + "' del " + donde
                                + " tiene un elemento que no es un registro: " + elemento.repr());
            // The digit character becomes its number, '3' giving 3, which the first field of the
            // layout writes back as the digit leer() looks for.
            elemento.as_record().set("tipo_reg", hijo.digito - '0');
            out += escribir_linea_txt(elemento.as_record(), *hijo.formato);
        }
    }
    return out;
}

} // namespace

void ayuda()
{
    std::cout << "Formato:\n";
    imprimirFormato("Encabezado", ENCABEZADO);
    imprimirFormato("Detalle Item", DETALLE);
    imprimirFormato("Tributo", TRIBUTO);
    imprimirFormato("Iva", IVA);
    imprimirFormato("Comprobante Asociado", CMP_ASOC);
    imprimirFormato("Permiso", PERMISO);
    imprimirFormato("Datos Adicionales", DATO);
    std::cout.flush();
}

Registro leer_linea_txt(std::string_view linea, const Formato& formato)
{
    // Columns count characters, and an accented letter takes several bytes in UTF-8, so the line
    // is cut as code points.
    const std::u32string codigos = aCodigos(linea);
    Registro dic;
    std::size_t comienzo = 1;
    for (const CampoTxt& campo : formato) {
        const auto ancho = static_cast<std::size_t>(std::max(campo.longitud, 0));
        // A line may be shorter than its layout. The test avoids substr() throwing past the end,
        // fields beyond it read as empty, and a field cut by the end keeps what is there.
        const std::u32string_view corte =
            comienzo - 1 < codigos.size() ? std::u32string_view(codigos).substr(comienzo - 1, ancho) : U"";
        const std::string valor = aUtf8(recortar(corte));
        try {
            dic.set(campo.clave, convertir(campo, valor));
        } catch (const Error& e) {
            // Adds the key and the start position, counted from 1, to the conversion error.
            throw ValueError("Error al leer campo " + std::string(campo.clave) + " pos " + std::to_string(comienzo)
                             + " val '" + valor + "': " + e.message());
        }
        comienzo += ancho;
    }
    return dic;
}

std::string escribir_linea_txt(const Registro& dic, const Formato& formato)
{
    std::size_t total = 0;
    for (const CampoTxt& campo : formato)
        total += static_cast<std::size_t>(std::max(campo.longitud, 0));
    // Starting from a blank line of full length lets each field overwrite its own columns, and
    // leaves the filler up to the minimum in place.
    std::u32string linea(std::max(total, LARGO_MINIMO), U' ');
    std::size_t comienzo = 1;
    for (std::size_t i = 0; i < formato.size(); ++i) {
        const CampoTxt& campo = formato[i];
        std::string clave(campo.clave);
        // The chosen spelling also appears in the error message. A key found in neither form gives
        // a null pointer, which formado() treats as empty.
        if (const std::string capital = capitalizar(clave); dic.contains(capital))
            clave = capital;
        const Valor* valor = dic.find(clave);
        try {
            const std::u32string texto = formado(formato, i, valor);
            // Replaces as many characters as it inserts, so later positions do not move.
            linea.replace(comienzo - 1, texto.size(), texto);
        } catch (const Error& e) {
            throw ValueError("Error al escribir campo " + clave + " val '"
                             + (esVacio(valor) ? "" : textoDeValor(*valor)) + "': " + e.message());
        }
        comienzo += static_cast<std::size_t>(std::max(campo.longitud, 0));
    }
    return aUtf8(linea) + std::string(FIN_DE_LINEA);
}

std::vector<Registro> leer(const std::string& fn)
{
    const std::string datos = archivos::leer(fn);
    std::vector<Registro> encabezados;
    std::size_t desde = 0;
    int numero = 0;
    while (desde < datos.size()) {
        const auto fin = datos.find('\n', desde);
        // Keeps the line feed in the piece, so a line is never empty and front() is valid; a blank
        // line starts with the line feed and is reported as an unknown kind.
        const std::size_t hasta = fin == std::string::npos ? datos.size() : fin + 1;
        const std::string linea = latin1AUtf8(std::string_view(datos).substr(desde, hasta - desde));
        desde = hasta;
        ++numero;
        const char primero = linea.front();
        if (primero == '0') {
            Registro encabezado = leer_linea_txt(linea, ENCABEZADO);
            // The header layout has no "cbt_numero" field, so here it is taken from "cbte_nro",
            // which may itself hold no value.
            if (sinNumero(encabezado.find("cbt_numero")))
                encabezado.set("cbt_numero", encabezado.at("cbte_nro"));
            // Every list exists from the start, so children can be appended directly and an
            // invoice without them still has empty lists. The names must match those in HIJOS.
            for (const char* lista : {"cbtes_asoc", "tributos", "ivas", "permisos", "detalles", "opcionales", "datos"})
                encabezado.set(lista, Valor::lista());
            encabezados.push_back(std::move(encabezado));
            continue;
        }
        const Hijo* hijo = nullptr;
        for (const Hijo& h : HIJOS) {
            if (h.digito == primero)
                hijo = &h;
        }
        if (!hijo) {
            // Goes through code points because the first character may take two bytes in UTF-8.
            std::cout << "Tipo de registro incorrecto: " << aUtf8(aCodigos(linea).substr(0, 1)) << std::endl;
            continue;
        }
        Registro registro = leer_linea_txt(linea, *hijo->formato);
        if (encabezados.empty())
            throw ValueError(fn + ", línea " + std::to_string(numero) + ": registro de tipo " + primero
                             + " antes del primer encabezado");
        // Links the child to the latest header, whose "id" was set from its own line.
        registro.set("id", encabezados.back().at("id"));
        if (hijo->digito == '9')
            std::cout << Valor(registro).repr() << std::endl;
        encabezados.back().at(hijo->lista).push_back(std::move(registro));
    }
    return encabezados;
}

void escribir(std::vector<Registro>& regs, const std::string& archivo)
{
    std::string lineas;
    // A failure here stops before the file is touched, though the records handled so far keep the
    // fields lineasDe() set in them.
    for (std::size_t i = 0; i < regs.size(); ++i)
        lineas += lineasDe(regs[i], i);
    // Every character was checked when its field was formed.
    archivos::agregar(archivo, utf8ALatin1(lineas).value());
}

} // namespace korvent::formatos::formato_txt
