/*
 * Stores invoices as a set of dBase tables, one of headers and one for each kind of child row, and
 * rebuilds the invoices from them. porTabla walks the list in tipos(), resolves each file and
 * hands it to a callback of escribir or leer. Writing derives the columns with definir_campos and
 * the rows with fila and convertido; reading maps columns back to keys with registroDe and
 * attaches child rows to their invoice by "id". Both directions name columns through
 * dar_nombre_campo, so changing it also changes which columns are found in tables already on disk.
 */
#include "korvent/formatos/formato_dbf.h"

#include "korvent/utils/archivos.h"
#include "korvent/utils/caracteres.h"
#include "korvent/utils/dbase.h"
#include "korvent/utils/errores.h"

#include <algorithm>
#include <array>
#include <iostream>
#include <unordered_map>

namespace korvent::formatos::formato_dbf {

// Looked up with the exact key, case included, before the general rule applies. Each value is
// already 10 characters long, the length at which that rule cuts.
const std::map<std::string, std::string> CLAVES_ESPECIALES{{"Dato_adicional1", "datoadic01"},
                                                           {"Dato_adicional2", "datoadic02"},
                                                           {"Dato_adicional3", "datoadic03"},
                                                           {"Dato_adicional4", "datoadic04"}};

namespace {

// The tables in the order they are written and read.
struct Tipo
{
    std::string_view nombre;
    const Formato* formato;
    std::string_view lista; // empty for the header
};

// "Encabezado" has to stay first: leer indexes the ids from it and needs them to place the rows of
// every later table. Each non-empty lista must also appear among the lists leer creates for a
// header.
const std::array<Tipo, 7>& tipos()
{
    static const std::array<Tipo, 7> todos{{{"Encabezado", &ENCABEZADO, ""},
                                            {"Detalle", &DETALLE, "detalles"},
                                            {"Iva", &IVA, "ivas"},
                                            {"Tributo", &TRIBUTO, "tributos"},
                                            {"Permiso", &PERMISO, "permisos"},
                                            {"Comprobante Asociado", &CMP_ASOC, "cbtes_asoc"},
                                            {"Dato", &DATO, "datos"}}};
    return todos;
}

template <class... Partes>
void depurar(const Partes&... partes)
{
    if (!DEBUG)
        return;
    // A space goes in only once the line has text, so the parts come out separated without a
    // leading blank.
    std::string linea;
    ((linea += (linea.empty() ? "" : " ") + std::string(partes)), ...);
    std::cout << linea << std::endl;
}

// The table's file: its configured name (blank leaves the table out) or its default one.
std::optional<std::string> archivoDe(const Tipo& tipo, const Archivos& archivos,
                                     const std::optional<std::string>& carpeta)
{
    std::string nombre;
    // An entry that is present but blank after trimming gives an empty name and so no file, while
    // an absent entry falls back to the default. The default keeps the capital and the first 8
    // characters: "Comprobante Asociado" gives "Comproba.dbf", though its key in archivos is
    // "comprobante asociado".
    if (const auto it = archivos.find(minusculas(tipo.nombre)); it != archivos.end())
        nombre = aUtf8(recortar(aCodigos(it->second)));
    else
        nombre = std::string(tipo.nombre.substr(0, 8)) + ".dbf";
    if (nombre.empty())
        return std::nullopt;
    if (!carpeta)
        return nombre;
    return archivos::textoUtf8(archivos::rutaUtf8(*carpeta) / archivos::rutaUtf8(nombre));
}

// Runs @p hacer(tipo, archivo) on each table that has a file, in order.
template <class Hacer>
void porTabla(const Archivos& archivos, const std::optional<std::string>& carpeta, Hacer&& hacer)
{
    for (const Tipo& tipo : tipos()) {
        const auto archivo = archivoDe(tipo, archivos, carpeta);
        if (!archivo)
            continue;
        depurar("leyendo tabla", tipo.nombre, *archivo);
        hacer(tipo, *archivo);
    }
}

Valor convertido(const CampoTxt& campo, const Valor* v)
{
    const bool falta = !v || v->is_null();
    if (campo.tipo == A)
        return falta ? Valor("") : Valor(v->is_text() ? v->as_text() : textoDeValor(*v));
    if ((campo.tipo == N || campo.tipo == I) && (falta || (v->is_text() && v->as_text().empty())))
        return 0;
    return falta ? Valor() : *v;
}

const Valor::Lista& filasDe(const Registro& reg, const Tipo& tipo, std::size_t numero)
{
    // Static because the function returns a reference: an invoice without the list, or with a null
    // one, gets this shared empty list and adds no rows.
    static const Valor::Lista ninguna;
    const Valor* lista = reg.find(tipo.lista);
    if (!lista || lista->is_null())
        return ninguna;
    if (!lista->is_list())
        throw TypeError("la lista '" + std::string(tipo.lista) + "' del registro " + std::to_string(numero + 1)
                        + " no es una lista");
    return lista->as_list();
}

Registro fila(const Tipo& tipo, const Registro& reg, const Registro& fuente)
{
    Registro out;
    for (const CampoTxt& campo : *tipo.formato) {
        // The id is taken from the invoice even for a child row, so an "id" inside the child
        // itself is ignored. at() relies on crearTabla having checked that the invoice has one.
        const Valor* valor = campo.clave == "id" ? &reg.at("id") : fuente.find(campo.clave);
        depurar(campo.clave, valor ? textoDeValor(*valor) : "None", campo.tipo);
        out.set(dar_nombre_campo(campo.clave), convertido(campo, valor));
    }
    return out;
}

// Returns the table filled but not closed; escribir closes it later. With no invoices the table
// still gets its columns.
dbase::Tabla crearTabla(const Tipo& tipo, const std::string& archivo, const std::vector<Registro>& regs)
{
    std::vector<dbase::Campo> campos;
    for (const std::string& especificacion : definir_campos(*tipo.formato).second)
        campos.push_back(dbase::campoDe(especificacion));
    dbase::Tabla tabla = dbase::Tabla::crear(archivo, campos);
    for (std::size_t i = 0; i < regs.size(); ++i) {
        const Registro& reg = regs[i];
        if (!reg.contains("id"))
            throw KeyError("el registro " + std::to_string(i + 1) + " no tiene 'id'");
        // A header yields one row per invoice, with the invoice as both owner and source of the
        // values; a child table yields one row per list element, in invoice order.
        if (tipo.lista.empty()) {
            tabla.agregar(fila(tipo, reg, reg));
            continue;
        }
        for (const Valor& fuente : filasDe(reg, tipo, i)) {
            if (!fuente.is_record())
                throw TypeError("la lista '" + std::string(tipo.lista)
                                + "' tiene un elemento que no es un registro: " + fuente.repr());
            tabla.agregar(fila(tipo, reg, fuente.as_record()));
        }
    }
    return tabla;
}

// Inverse of fila: walks the layout, not the row, so columns outside the layout are dropped and a
// column the table lacks becomes a null value under its key.
Registro registroDe(const Formato& formato, const Registro& fila)
{
    Registro out;
    for (const CampoTxt& campo : formato) {
        const Valor* valor = fila.find(dar_nombre_campo(campo.clave));
        out.set(campo.clave, valor ? *valor : Valor());
    }
    return out;
}

} // namespace

std::string dar_nombre_campo(std::string_view clave)
{
    if (const auto it = CLAVES_ESPECIALES.find(std::string(clave));
        it != CLAVES_ESPECIALES.end() && !it->second.empty())
        return minusculas(it->second);
    // Underscores go before the cut, so they don't use up any of the 10 characters. The cut counts
    // code points, not bytes, which keeps it from splitting a multibyte UTF-8 character.
    std::string nombre(clave);
    std::erase(nombre, '_');
    return minusculas(aUtf8(std::u32string_view(aCodigos(nombre)).substr(0, 10)));
}

std::pair<std::vector<std::string>, std::vector<std::string>> definir_campos(const Formato& formato)
{
    std::vector<std::string> nombres;
    std::vector<std::pair<std::string, std::string>> especificaciones; // by key, in order of first use
    for (const CampoTxt& campo : formato) {
        std::string tipo;
        if (campo.longitud > 250)
            tipo = "M";
        else if (campo.tipo == A)
            tipo = "C(" + std::to_string(campo.longitud) + ")";
        else if (campo.tipo == N)
            tipo = "N(" + std::to_string(campo.longitud) + ",0)";
        else if (campo.tipo == I)
            tipo = "N(" + std::to_string(campo.longitud) + "," + std::to_string(campo.decimales) + ")";
        else
            throw RuntimeError("Tipo desconocido: " + std::string(campo.tipo) + " " + std::string(campo.clave) + " "
                               + std::to_string(campo.longitud) + " " + std::to_string(campo.decimales));
        const std::string nombre = dar_nombre_campo(campo.clave);
        const std::string especificacion = nombre + " " + tipo;
        // Matched by key rather than column name, so a repeated key rewrites its earlier entry
        // instead of adding a second column.
        const auto it = std::find_if(especificaciones.begin(), especificaciones.end(),
                                     [&](const auto& p) { return p.first == campo.clave; });
        if (it != especificaciones.end())
            it->second = especificacion;
        else
            especificaciones.emplace_back(campo.clave, especificacion);
        if (std::find(nombres.begin(), nombres.end(), nombre) == nombres.end())
            nombres.push_back(nombre);
    }
    std::vector<std::string> campos;
    for (const auto& [clave, especificacion] : especificaciones)
        campos.push_back(especificacion);
    return {nombres, campos};
}

void escribir(const std::vector<Registro>& regs, const Archivos& archivos, const std::optional<std::string>& carpeta)
{
    depurar("Creando DBF...");
    // Every table is filled before the first one takes its final name.
    std::vector<dbase::Tabla> tablas;
    porTabla(archivos, carpeta,
             [&](const Tipo& tipo, const std::string& archivo) { tablas.push_back(crearTabla(tipo, archivo, regs)); });
    for (dbase::Tabla& tabla : tablas)
        tabla.cerrar();
}

Facturas leer(const Archivos& archivos, const std::optional<std::string>& carpeta)
{
    depurar("Leyendo DBF...");
    Facturas facturas;
    // Holds positions in facturas rather than pointers, since the vector may move its elements as
    // it grows.
    std::unordered_map<std::string, std::size_t> porId; // by the id's printed form
    porTabla(archivos, carpeta, [&](const Tipo& tipo, const std::string& archivo) {
        const dbase::Tabla tabla = dbase::Tabla::abrir(archivo);
        for (std::size_t n = 0; n < tabla.registros(); ++n) {
            if (tabla.borrado(n))
                continue;
            Registro registro = registroDe(*tipo.formato, tabla.leer(n));
            // Copied, because registro is moved away below while the id is still needed.
            const Valor id = registro.at("id");
            if (tipo.lista.empty()) {
                // Creates all the lists empty, so an invoice without children still has them and
                // the at() that attaches a child row finds its list.
                for (const char* lista : {"detalles", "ivas", "tributos", "permisos", "cbtes_asoc", "datos"})
                    registro.set(lista, Valor::lista());
                // Header ids 5, 7, 5 give two invoices: the third row takes position 0 and 7 stays
                // at 1. No child rows are lost by the replacement, as the child tables are read
                // after the headers.
                if (const auto it = porId.find(id.repr()); it != porId.end()) {
                    facturas[it->second].second = std::move(registro);
                } else {
                    porId.emplace(id.repr(), facturas.size());
                    facturas.emplace_back(id, std::move(registro));
                }
                continue;
            }
            // If the header table is left out by a blank name, the index is empty and the first
            // undeleted child row throws. The row number in the message counts deleted rows too.
            const auto it = porId.find(id.repr());
            if (it == porId.end())
                throw KeyError("la fila " + std::to_string(n + 1) + " de " + archivo + " tiene el id " + id.repr()
                               + ", que no está en los encabezados");
            facturas[it->second].second.at(tipo.lista).push_back(std::move(registro));
        }
    });
    return facturas;
}

void ayuda()
{
    std::cout << "=== Formato DBF: ===\n";
    // Separate from tipos() and in another order, so a new table has to be added here as well. The
    // fields printed come from definir_campos, as in crearTabla, and so match the columns actually
    // created.
    const std::pair<std::string_view, const Formato*> tablas[] = {
        {"Encabezado", &ENCABEZADO},         {"Detalle Item", &DETALLE}, {"Iva", &IVA},   {"Tributo", &TRIBUTO},
        {"Comprobante Asociado", &CMP_ASOC}, {"Permisos", &PERMISO},     {"Datos", &DATO}};
    for (const auto& [titulo, formato] : tablas) {
        std::cout << "==== " << titulo << " (" << minusculas(titulo.substr(0, 8)) << ".dbf) ====\n";
        std::cout.flush();
        for (const std::string& especificacion : definir_campos(*formato).second)
            std::cout << " * Campo: " << especificacion << "\n";
    }
    std::cout.flush();
}

} // namespace korvent::formatos::formato_dbf
