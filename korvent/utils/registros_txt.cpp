/*
 * Moves whole lists of records between memory and files, leaving the fields of each fixed-width
 * line to leer() and escribir(). Reading nests every child in the last header seen, in a list
 * named after the child's layout, and writing walks those same lists back out in order of type
 * code. The writers build their complete text before opening the file, so records that raise an
 * error leave the disk untouched. The plain-text table is only returned, not stored.
 */
#include "korvent/utils/registros_txt.h"

#include "korvent/utils/archivos.h"
#include "korvent/utils/caracteres.h"
#include "korvent/utils/csv.h"
#include "korvent/utils/errores.h"
#include "korvent/utils/tabla.h"
#include "korvent/utils/texto.h"

#include <algorithm>

namespace korvent::utils {

namespace {

// Both directions rely on this name: leer_txt() starts a new header on it and lineasDe() looks up
// the header's layout by it.
constexpr std::string_view ENCABEZADO = "encabezado";

// The file's lines, each ended by one line feed (CR LF, LF and CR alike) but a last one without.
std::vector<std::string> lineas(std::string_view datos)
{
    // Scanning bytes is enough, since in UTF-8 the CR and LF bytes never occur inside a longer
    // character.
    std::vector<std::string> out;
    std::string actual;
    for (std::size_t i = 0; i < datos.size(); ++i) {
        const char c = datos[i];
        if (c != '\r' && c != '\n') {
            actual += c;
            continue;
        }
        // Skips the LF of a CR LF pair, which would otherwise count as an extra empty line:
        // "a\r\nb" gives "a\n" and "b".
        if (c == '\r' && i + 1 < datos.size() && datos[i + 1] == '\n')
            ++i;
        out.push_back(std::move(actual) + "\n");
        // The string was just moved from, so its content is unspecified until cleared.
        actual.clear();
    }
    if (!actual.empty())
        out.push_back(std::move(actual));
    return out;
}

// Returns a reference into the map, which must stay alive and keep that entry while the layout is
// in use.
const Formato& formatoDe(const Formatos& formatos, const std::string& nombre)
{
    const auto it = formatos.find(nombre);
    if (it == formatos.end())
        throw KeyError("no hay un formato llamado " + reprTexto(nombre));
    return it->second;
}

// Decodes first so that a code of several bytes comes out whole. An empty line arrives as a lone
// line feed, which then becomes its code.
std::string primerCaracter(const std::string& linea)
{
    const std::u32string codigos = aCodigos(linea);
    return codigos.empty() ? std::string() : aUtf8(codigos.substr(0, 1));
}

// The child records that one element of a header's list stands for.
std::vector<Registro*> hijosDe(Valor& elemento, const std::string& lista)
{
    // Pointers are handed out instead of copies, so the "tipo_reg" that lineasDe() sets lands in
    // the caller's records. They hold only while the list is not resized.
    if (elemento.is_record())
        return {&elemento.as_record()};
    const auto noEsRegistro = [&] {
        return TypeError("la lista " + reprTexto(lista)
                         + " tiene un elemento que no es un registro: " + elemento.repr());
    };
    if (!elemento.is_list())
        throw noEsRegistro();
    std::vector<Registro*> hijos;
    // Only one level of nesting is opened: a list inside this inner list is refused.
    for (Valor& hijo : elemento.as_list()) {
        if (!hijo.is_record())
            throw noEsRegistro();
        hijos.push_back(&hijo.as_record());
    }
    return hijos;
}

std::string lineasDe(Registro& encabezado, const Formatos& formatos, const TiposRegistro& registros)
{
    // Set before the line is formed, since escribir() takes the code from the record.
    encabezado.set("tipo_reg", "0");
    std::string out = escribir(encabezado, formatoDe(formatos, std::string(ENCABEZADO)));
    for (const auto& [codigo, nombre] : registros) {
        // The header's own kind may be in the map too; a header normally has no key of that name
        // and it is passed over. Lists under names absent from the map are not written.
        Valor* lista = encabezado.find(nombre);
        if (!lista)
            continue;
        if (!lista->is_list())
            throw TypeError("la lista " + reprTexto(nombre) + " del encabezado no es una lista: " + lista->repr());
        for (Valor& elemento : lista->as_list()) {
            for (Registro* hijo : hijosDe(elemento, nombre)) {
                hijo->set("tipo_reg", codigo);
                out += escribir(*hijo, formatoDe(formatos, nombre));
            }
        }
    }
    return out;
}

// The extension of the path's last component; dots at the start of the name do not count.
std::string extension(const std::string& ruta)
{
    std::string_view nombre = ruta;
    if (const auto barra = nombre.find_last_of('/'); barra != std::string_view::npos)
        nombre.remove_prefix(barra + 1);
    // For a name made only of dots the search returns npos, and the minimum limits the cut to the
    // name's length. ".csv" is left as "csv", without an extension, so generar_csv() refuses it.
    nombre.remove_prefix(std::min(nombre.find_first_not_of('.'), nombre.size()));
    const auto punto = nombre.find_last_of('.');
    return punto == std::string_view::npos ? std::string() : std::string(nombre.substr(punto));
}

std::vector<std::string> nombresDe(const Formato& formato)
{
    std::vector<std::string> nombres;
    for (const CampoFijo& campo : formato)
        nombres.push_back(campo.nombre);
    return nombres;
}

} // namespace

std::vector<Registro> leer_txt(const Formatos& formatos, const TiposRegistro& registros,
                               const std::string& nombre_archivo)
{
    std::string datos = archivos::leer(nombre_archivo);
    // The byte order mark would otherwise be taken for the first line's record-type code.
    if (datos.starts_with("\xEF\xBB\xBF"))
        datos.erase(0, 3);
    std::vector<Registro> encabezados;
    int numero = 0;
    for (const std::string& linea : lineas(datos)) {
        ++numero;
        const std::string donde = nombre_archivo + ", línea " + std::to_string(numero);
        // Any difference after dropping invalid bytes proves the line had some; testing line by
        // line lets the message say where.
        if (utf8SinInvalidos(linea) != linea)
            throw ValueError(donde + ": el texto no es UTF-8");
        const std::string codigo = primerCaracter(linea);
        const auto tipo = registros.find(codigo);
        if (tipo == registros.end())
            throw ValueError(donde + ": tipo de registro desconocido " + reprTexto(codigo));
        const std::string& nombre = tipo->second;
        Registro registro = leer(linea, formatoDe(formatos, nombre));
        if (nombre == ENCABEZADO) {
            encabezados.push_back(std::move(registro));
            continue;
        }
        if (encabezados.empty())
            throw ValueError(donde + ": registro " + reprTexto(nombre) + " antes del primer encabezado");
        // File order alone decides the parent: with 0 as the header code, lines coded 0, 1, 1, 0,
        // 1 give two headers, with two children and one. Indexing creates the list at the first
        // child.
        encabezados.back()[nombre].push_back(std::move(registro));
    }
    return encabezados;
}

void grabar_txt(const Formatos& formatos, const TiposRegistro& registros, const std::string& nombre_archivo,
                std::vector<Registro>& dicts, bool agrega)
{
    // All headers go into one string first, so a missing layout or a wrong element in the last one
    // still stops the write.
    std::string datos;
    for (Registro& encabezado : dicts)
        datos += lineasDe(encabezado, formatos, registros);
    if (agrega)
        archivos::agregar(nombre_archivo, datos);
    else
        archivos::escribir(nombre_archivo, datos, {.modo = 0666});
}

void generar_csv(const std::vector<Registro>& filas, const Formato& formato, const std::string& fn, char delimiter)
{
    if (minusculas(extension(fn)) != ".csv")
        throw ValueError("El archivo " + reprTexto(fn) + " debe tener la extensión .csv");
    const std::vector<std::string> nombres = nombresDe(formato);
    std::string datos = csv::fila(nombres, delimiter);
    for (const Registro& fila : filas) {
        // A header read by leer_txt() with children fails here unless the layout has a field named
        // like their list, because that list is a key of the record too.
        for (const auto& [clave, valor] : fila) {
            if (std::find(nombres.begin(), nombres.end(), clave) == nombres.end())
                throw ValueError("El registro tiene un campo que no está en el formato: " + reprTexto(clave));
        }
        std::vector<std::string> campos;
        for (const std::string& nombre : nombres) {
            const Valor* valor = fila.find(nombre);
            campos.push_back(valor && !valor->is_null() ? textoDeValor(*valor) : std::string());
        }
        datos += csv::fila(campos, delimiter);
    }
    archivos::escribir(fn, datos, {.modo = 0666});
}

std::string tabular(const std::vector<Registro>& filas, const Formato& formato)
{
    std::vector<std::string> columnas;
    for (const CampoFijo& campo : formato) {
        if (campo.nombre != "tipo_reg")
            columnas.push_back(campo.nombre);
    }
    std::vector<std::vector<Valor>> celdas;
    for (const Registro& fila : filas) {
        auto& linea = celdas.emplace_back();
        for (const std::string& columna : columnas) {
            // Unlike in generar_csv(), keys outside the layout are ignored. A missing one becomes
            // a null cell, shown blank and without effect on the column's alignment.
            const Valor* valor = fila.find(columna);
            linea.push_back(valor ? *valor : Valor());
        }
    }
    return tablaDeTexto(celdas, columnas, 2);
}

} // namespace korvent::utils
