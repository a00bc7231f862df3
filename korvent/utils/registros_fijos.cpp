/*
 * Converts between a line of text and a record by walking the layout with a running position that
 * starts at 1 and grows by each field's width. Reading cuts, trims and converts each slice, while
 * writing renders each value and lays it over a blank line. Both decode the text to code points
 * first, so an accented letter takes one position although it has two bytes. A value that cannot
 * be read ends the whole line with an exception, whereas one that cannot be written costs only its
 * own field.
 */
#include "korvent/utils/registros_fijos.h"

#include "korvent/utils/caracteres.h"
#include "korvent/utils/errores.h"
#include "korvent/utils/numeros.h"
#include "korvent/utils/numtext.h"

#include <cmath>
#include <cstdio>
#include <iostream>

namespace korvent::utils {

namespace {

constexpr char32_t DEL = 0x7F;

// Refuses a negative width before the cast, which would turn it into a huge unsigned size. Width 0
// passes and takes no position.
std::size_t anchoDe(const CampoFijo& campo)
{
    if (campo.longitud < 0)
        throw ValueError("longitud inválida en el campo " + campo.nombre + ": " + std::to_string(campo.longitud));
    return static_cast<std::size_t>(campo.longitud);
}

// Goes by name and width alone: a "fec..." field wider than 8 is handled as plain text, and
// numeric types have their own branches ahead of this test in convertir().
bool esFecha(const CampoFijo& campo)
{
    return campo.longitud <= 8 && minusculas(campo.nombre).starts_with("fec");
}

// A value that a repeated field of the line does not overwrite when the line ends before it.
bool vacio(const Valor& v)
{
    return v.is_null() || (v.is_text() && v.as_text().empty()) || (v.is_int() && v.as_int() == 0)
           || (v.is_real() && v.to_double() == 0.0);
}

// Takes the text by reference because leer() quotes it in its error message after this function
// may have shortened it.
Valor convertir(const CampoFijo& campo, std::string& texto, bool expandir_fechas)
{
    const std::u32string codigos = aCodigos(texto);
    // Tested ahead of the type, so the DEL that escribir() stores for a null reads back as no
    // value in numeric and text fields alike.
    if (codigos.find_first_of(U"\x08\x7F\xFF") != std::u32string::npos)
        return {};
    const bool numerico = campo.tipo == N || campo.tipo == I;
    if (numerico && (texto.empty() || texto == "NULL"))
        return {};
    if (campo.tipo == N)
        return leerEntero64(texto);
    if (campo.tipo == I) {
        const int decimales = campo.decimales();
        if (decimales < 0)
            throw ValueError("decimales inválidos: " + std::to_string(decimales));
        // A written point overrides the implied decimals: with 2 decimals, "12345" and "123.45"
        // both give 123.45.
        const bool implicito = texto.find('.') == std::string::npos;
        const auto valor = implicito ? leerImporteImplicito(texto, decimales) : leerReal(texto);
        // The message shows the text as the amount rule left it: without its leading "-".
        if (!valor && implicito && texto.starts_with('-'))
            texto.erase(0, 1);
        if (!valor)
            throw ValueError("Campo invalido: " + campo.nombre + " = '" + texto + "'");
        return *valor;
    }
    if (expandir_fechas && esFecha(campo)) {
        if (texto.empty())
            return {};
        // A start beyond the end would make substr() throw, so a missing part becomes empty:
        // "202403" gives "2024-03-".
        const auto parte = [&](std::size_t desde, std::size_t n) {
            return desde < codigos.size() ? aUtf8(codigos.substr(desde, n)) : std::string();
        };
        return parte(0, 4) + "-" + parte(4, 2) + "-" + parte(6, 2);
    }
    // The search also finds nothing in an empty string, so the first test is what keeps a blank
    // text field as empty text instead of no value.
    if (!codigos.empty() && codigos.find_first_not_of(U'~') == std::u32string::npos)
        return {};
    return texto;
}

// The value's text with every line break as one vertical tab (LF CR counts as one break).
std::string sinSaltos(std::string texto)
{
    const auto reemplazar = [&](std::string_view de) {
        for (auto p = texto.find(de); p != std::string::npos; p = texto.find(de, p + 1))
            texto.replace(p, de.size(), "\v");
    };
    // The pair has to go first; once its LF had been replaced alone, its CR would become a second
    // tab and take another position.
    reemplazar("\n\r");
    reemplazar("\n");
    reemplazar("\r");
    return texto;
}

// Zeros go behind the sign, so "-5" in 4 becomes "-005". Longer text comes back uncut, which lets
// escribir() reject it.
std::string rellenarCeros(std::string texto, std::size_t ancho)
{
    const bool negativo = texto.starts_with('-');
    if (texto.size() < ancho)
        texto.insert(negativo ? 1 : 0, ancho - texto.size(), '0');
    return texto;
}

// The result may be wider than the field; escribir() checks that. A null skips the numeric
// branches, since its DEL is not a number, and is only padded.
std::string renderizar(const CampoFijo& campo, const std::string& texto, bool nulo, bool contraer_fechas)
{
    const std::size_t ancho = anchoDe(campo);
    if (!nulo && campo.tipo == N && !texto.empty() && texto != "NULL") {
        const auto entero = enteroNormalizado(aUtf8(recortar(aCodigos(texto))));
        if (!entero)
            throw ValueError("no es un número entero: '" + texto + "'");
        return rellenarCeros(*entero, ancho);
    }
    if (!nulo && campo.tipo == I && !texto.empty()) {
        const int decimales = campo.decimales();
        const auto valor = leerReal(aUtf8(recortar(aCodigos(texto))));
        if (!valor)
            throw ValueError("no es un importe: '" + texto + "'");
        if (decimales < 0 || !std::isfinite(*valor))
            throw ValueError("importe no representable: '" + texto + "'");
        // Pads to one character more than the width because the point is removed next: 12.5 in 6
        // with 2 decimals goes "12.50", "0012.50", "001250". decimales() never returns 0, so there
        // is a point to find; without one, erase() would throw.
        std::string cifras = rellenarCeros(fixed(*valor, decimales), ancho + 1);
        cifras.erase(cifras.find('.'), 1);
        return cifras;
    }
    if (contraer_fechas && esFecha(campo) && !texto.empty()) {
        std::string fecha = texto;
        std::erase(fecha, '-');
        return rellenarDerecha(fecha, ancho);
    }
    return rellenarDerecha(texto, ancho);
}

[[noreturn]] void errorDeLectura(const CampoFijo& campo, std::size_t comienzo, const std::string& valor,
                                 const std::string& causa)
{
    throw ValueError("Error al leer campo " + campo.nombre + " pos " + std::to_string(comienzo) + " val '" + valor
                     + "': " + causa);
}

} // namespace

// A 0 counts as not given, and so does a text note: both yield 2.
int CampoFijo::decimales() const
{
    return extra.is_int() && extra.as_int() != 0 ? static_cast<int>(extra.as_int()) : 2;
}

Registro leer(std::string_view linea, const Formato& formato, bool expandir_fechas)
{
    const std::u32string texto = aCodigos(linea);
    Registro dic;
    std::size_t comienzo = 1;
    for (const CampoFijo& campo : formato) {
        // Stays outside the try, so a bad width is reported as such and not as an unreadable
        // value.
        const std::size_t ancho = anchoDe(campo);
        // A line shorter than the layout is no error: fields past its end get an empty slice,
        // where substr() would throw.
        const std::u32string_view corte =
            comienzo - 1 < texto.size() ? std::u32string_view(texto).substr(comienzo - 1, ancho) : U"";
        std::string valor = aUtf8(recortar(corte));
        try {
            // The test below compares a size with a position counted from 1. For a line of 20
            // characters plus its line feed the size is 21, so a repeated field starting at 21 or
            // later counts as not reached.
            Valor v = convertir(campo, valor, expandir_fechas);
            // A repeated field that the line does not reach keeps the earlier value.
            if (!(vacio(v) && dic.contains(campo.nombre) && texto.size() <= comienzo))
                dic.set(campo.nombre, std::move(v));
        } catch (const Error& e) {
            errorDeLectura(campo, comienzo, valor, e.message());
        }
        comienzo += ancho;
    }
    return dic;
}

std::string escribir(const Registro& dic, const Formato& formato, bool contraer_fechas)
{
    // Adding up all widths first also makes a negative one throw before any field is rendered or
    // any warning printed.
    std::size_t total = 0;
    for (const CampoFijo& campo : formato)
        total += anchoDe(campo);
    std::u32string linea(total, U' ');
    std::size_t comienzo = 1;
    for (const CampoFijo& campo : formato) {
        const std::size_t ancho = anchoDe(campo);
        // Declared outside the try so that the warning can quote the key and text reached when the
        // error arose.
        std::string clave = campo.nombre;
        std::string texto;
        try {
            if (const std::string capital = capitalizar(clave); dic.contains(capital))
                clave = capital;
            const Valor* valor = dic.find(clave);
            const bool nulo = valor && valor->is_null();
            // A missing key gives empty text, hence blanks; only a key present without a value
            // gives DEL.
            texto = nulo ? aUtf8(std::u32string(1, DEL)) : sinSaltos(valor ? textoDeValor(*valor) : std::string());
            const std::u32string rendido = aCodigos(renderizar(campo, texto, nulo, contraer_fechas));
            if (rendido.size() > ancho)
                throw ValueError("no cabe en " + std::to_string(ancho) + " caracteres (tiene "
                                 + std::to_string(rendido.size()) + ")");
            // The replacement must be exactly as wide as the field or all later ones would shift:
            // renderizar() pads the short ones and the check above stops the long ones.
            linea.replace(comienzo - 1, ancho, rendido);
        } catch (const Error& e) {
            std::cerr << "Error al escribir campo " << clave << " pos " << comienzo << " val '" << texto
                      << "': " << e.message() << std::endl;
        }
        comienzo += ancho;
    }
    return aUtf8(linea) + "\n";
}

void formato_txt(const Formatos& formatos, const TiposRegistro& registros)
{
    std::cout << "Formato:\n";
    for (const auto& [codigo, nombre] : registros) {
        const auto it = formatos.find(nombre);
        if (it == formatos.end()) {
            std::cout.flush();
            throw KeyError(reprTexto(nombre));
        }
        std::cout << "=== " << nombre << " ===\n";
        std::size_t comienzo = 1;
        for (const CampoFijo& campo : it->second) {
            // The longest result is 53 bytes (two labels of 11, a 20-digit position, an
            // 11-character width) plus the terminator.
            char numeros[64];
            std::snprintf(numeros, sizeof numeros, "Posición: %3zu Longitud: %4d", comienzo, campo.longitud);
            std::string linea = "Campo: " + rellenarDerecha(campo.nombre, 20) + " " + numeros + " Tipo: " + campo.tipo;
            const Valor& extra = campo.extra;
            const bool conExtra = !(vacio(extra) || (extra.is_bool() && !extra.as_bool()));
            if (conExtra)
                linea += " Decimales: " + textoDeValor(extra);
            else if (campo.tipo == I)
                linea += " Decimales: 2";
            if (campo.nombre == "tipo_reg")
                linea += " Valor: " + codigo;
            std::cout << " * " << linea << "\n";
            comienzo += anchoDe(campo);
        }
    }
    std::cout.flush();
}

} // namespace korvent::utils
