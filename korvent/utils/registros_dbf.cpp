/*
 * Saves record lists to DBF tables and loads them back, with each table's layout deciding its
 * columns. guardar_dbf() works through guardarTabla(), which builds the columns with camposDe()
 * and each record's values with valoresDe(); leer_dbf() works through leerTabla(), which finds
 * stored values by column name and files them under the layout's keys. Column names come from
 * dar_nombre_campo_dbf() and depend on the names already taken, so reordering a layout can change
 * them.
 */
#include "korvent/utils/registros_dbf.h"

#include "korvent/utils/archivos.h"
#include "korvent/utils/caracteres.h"
#include "korvent/utils/dbase.h"
#include "korvent/utils/errores.h"
#include "korvent/utils/numeros.h"

#include <algorithm>
#include <filesystem>
#include <iostream>

namespace korvent::utils {

namespace {

constexpr std::size_t LARGO_NOMBRE = 10;

// One debug line: the items separated by single blanks, read DEBUG anew each time.
template <class... Partes>
void depurar(const Partes&... partes)
{
    // The caller has built the arguments by now, so the repr() texts cost time even with DEBUG
    // off.
    if (!korvent::DEBUG)
        return;
    std::string linea;
    ((linea += (linea.empty() ? "" : " ") + std::string(partes)), ...);
    std::cout << linea << std::endl;
}

std::string cortar(std::string_view texto, std::size_t n)
{
    // Counts code points, not bytes, so a cut never splits a UTF-8 character: "Año" cut to 2 gives
    // "Añ", which is three bytes.
    const std::u32string codigos = aCodigos(texto);
    return aUtf8(std::u32string_view(codigos).substr(0, n));
}

std::string archivoDe(const std::string& nombre, const ConfDbf& conf)
{
    // The configuration's keys must be in the form minusculas() returns. A table without an entry
    // is named by its first eight characters: "Comprobantes" gives "Comproba.dbf".
    if (const auto it = conf.find(minusculas(nombre)); it != conf.end())
        return it->second;
    return cortar(nombre, 8) + ".dbf";
}

// Null, false, a zero number and a value of size 0 count as false. tipoDbf() uses this to tell
// whether a field states its own decimals.
bool verdadero(const Valor& v)
{
    switch (v.tipo()) {
    case Valor::Tipo::Nulo:
        return false;
    case Valor::Tipo::Logico:
        return v.as_bool();
    case Valor::Tipo::Entero:
    case Valor::Tipo::Real:
    case Valor::Tipo::Decimal:
        return v.to_double() != 0.0;
    default:
        return v.size() > 0;
    }
}

// Takes a number, a boolean or text; a real is truncated, so 2.9 gives 2. The ValueError of
// leerEntero64() is caught so that bad text ends, like an unsupported type, in the last throw,
// which names the field.
int enteroDe(const Valor& v, const CampoFijo& campo)
{
    try {
        if (v.is_int() || v.is_bool())
            return static_cast<int>(v.is_int() ? v.as_int() : v.as_bool());
        if (v.is_real() || v.is_decimal())
            return static_cast<int>(v.to_double());
        if (v.is_text())
            return static_cast<int>(leerEntero64(aUtf8(recortar(aCodigos(v.as_text())))));
    } catch (const ValueError&) {
    }
    throw ValueError("Decimales inválidos en el campo " + campo.nombre + ": " + v.repr());
}

std::string tipoDbf(const CampoFijo& campo)
{
    // This test comes before the type checks, so a numeric field longer than 250 becomes a memo
    // ("M") too.
    if (campo.longitud > 250)
        return "M";
    if (campo.tipo == A)
        return "C(" + std::to_string(campo.longitud) + ")";
    if (campo.tipo == N)
        return "N(" + std::to_string(campo.longitud >= 18 ? 17 : campo.longitud) + ",0)";
    if (campo.tipo == I) {
        // Unset decimals mean 2, and a numeric 0 counts as unset.
        const int decimales = verdadero(campo.extra) ? enteroDe(campo.extra, campo) : 2;
        int longitud = campo.longitud >= 18 ? 17 : campo.longitud;
        // Width 4 with 2 decimals: 4 - 2 <= 2, so it grows to 4 + 4 - 2 + 1 = 7 and gives
        // "N(7,2)". Width 15 stays and gives "N(15,2)".
        if (longitud - 2 <= decimales)
            longitud += longitud - decimales + 1;
        return "N(" + std::to_string(longitud) + "," + std::to_string(decimales) + ")";
    }
    return campo.tipo;
}

// Field names by key, reserved the first time each key is met.
class Nombres
{
public:
    // The reference holds until the next new key, when the vector may move its elements; copy the
    // name to keep it longer.
    const std::string& de(const std::string& clave)
    {
        const auto it =
            std::find_if(mPorClave.begin(), mPorClave.end(), [&](const auto& p) { return p.first == clave; });
        if (it != mPorClave.end())
            return it->second;
        mTomados.push_back(dar_nombre_campo_dbf(clave, mTomados));
        return mPorClave.emplace_back(clave, mTomados.back()).second;
    }

private:
    std::vector<std::string> mTomados;
    std::vector<std::pair<std::string, std::string>> mPorClave;
};

std::vector<dbase::Campo> camposDe(const Formato& formato)
{
    Nombres nombres;
    std::vector<std::pair<std::string, std::string>> especificaciones; // by name, in order of first use
    for (const CampoFijo& campo : formato) {
        const std::string nombre = nombres.de(campo.nombre);
        const std::string especificacion = nombre + " " + tipoDbf(campo);
        depurar(" * " + especificacion + " : " + campo.nombre);
        const auto it = std::find_if(especificaciones.begin(), especificaciones.end(),
                                     [&](const auto& p) { return p.first == nombre; });
        // A key repeated in the layout makes one column: its last description wins, at the
        // position of the first.
        if (it != especificaciones.end())
            it->second = especificacion;
        else
            especificaciones.emplace_back(nombre, especificacion);
    }
    std::vector<dbase::Campo> campos;
    for (const auto& [nombre, especificacion] : especificaciones)
        campos.push_back(dbase::campoDe(especificacion));
    return campos;
}

Valor convertido(const CampoFijo& campo, const Valor& v)
{
    if (campo.tipo == A) {
        const std::string texto = v.is_null() ? std::string() : textoDeValor(v);
        // max() turns a negative length into 0, which would otherwise wrap to a huge size and cut
        // nothing.
        return cortar(texto, static_cast<std::size_t>(std::max(campo.longitud, 0)));
    }
    // Null and empty text become 0; other values, non-empty text included, pass unchanged.
    if (campo.tipo == N || campo.tipo == I)
        return v.is_null() || (v.is_text() && v.as_text().empty()) ? Valor(0) : v;
    return v;
}

const Valor::Lista& elementos(const TablaDbf& tabla)
{
    // Static because a reference to it is returned and must outlive the call.
    static const Valor::Lista ninguno;
    if (tabla.registros.is_null())
        return ninguno;
    if (!tabla.registros.is_list())
        throw TypeError("Los registros de " + tabla.nombre + " no son una lista: " + tabla.registros.repr());
    return tabla.registros.as_list();
}

// The record's values by field name; without @p agrega only the keys the record holds.
Registro valoresDe(const Formato& formato, const Registro& registro, bool agrega)
{
    Nombres nombres;
    Registro valores;
    for (const CampoFijo& campo : formato) {
        const Valor* v = registro.find(campo.nombre);
        if (!agrega && !v)
            continue;
        // A key missing while adding becomes a null, which convertido() turns into "" for type A
        // and 0 for N and I.
        const Valor valor = v ? *v : Valor();
        depurar(campo.nombre, textoDeValor(valor), campo.tipo);
        valores.set(nombres.de(campo.nombre), convertido(campo, valor));
    }
    return valores;
}

void guardarTabla(const TablaDbf& tabla, bool agrega, const ConfDbf& conf)
{
    const std::string archivo = archivoDe(tabla.nombre, conf);
    depurar("=== tabla " + tabla.nombre + " (" + archivo + ") ===");
    // Built even when the table is only updated, where the columns go unused. Invalid decimals
    // therefore throw before this table's file is created or opened.
    const std::vector<dbase::Campo> campos = camposDe(tabla.formato);
    depurar("leyendo tabla", tabla.nombre, archivo);
    dbase::Tabla dbf = agrega ? dbase::Tabla::crear(archivo, campos) : dbase::Tabla::abrir(archivo, true);
    const Valor::Lista& items = elementos(tabla);
    std::size_t actual = 0;
    for (const Valor& item : items) {
        // Text items are passed over and use up no record position.
        if (item.is_text())
            continue;
        if (!item.is_record())
            throw TypeError("Un registro de " + tabla.nombre + " no es un registro: " + item.repr());
        Registro valores = valoresDe(tabla.formato, item.as_record(), agrega);
        // Records beyond the table's last one are appended, never written over it.
        if (agrega || actual >= dbf.registros()) {
            depurar("Agregando !!!", Valor(valores).repr());
            dbf.agregar(valores);
            continue;
        }
        depurar("Actualizando ", Valor(valores).repr());
        if (korvent::DEBUG) {
            // The stored fields are merged into a copy for the log alone; escribir() still gets
            // just the values in valores.
            Registro completos = valores;
            for (const auto& [nombre, valor] : dbf.leer(actual)) {
                if (!completos.contains(nombre))
                    completos.set(nombre, valor);
            }
            depurar("Actualizando ", Valor(completos).repr());
        }
        dbf.escribir(actual, valores);
        if (items.size() > 1) {
            depurar("Moviendo al próximo registro ", std::to_string(actual + 1));
            ++actual;
        }
    }
    dbf.cerrar();
}

void leerTabla(TablaDbf& tabla, const ConfDbf& conf)
{
    const std::string archivo = archivoDe(tabla.nombre, conf);
    depurar("leyendo tabla", tabla.nombre, archivo);
    std::error_code ec;
    // With the error_code form a failed check does not throw: it counts as a missing file, and
    // registros stays as it was.
    if (!std::filesystem::exists(archivos::rutaUtf8(archivo), ec))
        return;
    const dbase::Tabla dbf = dbase::Tabla::abrir(archivo);
    for (std::size_t n = 0; n < dbf.registros(); ++n) {
        if (dbf.borrado(n))
            continue;
        const Registro almacenado = dbf.leer(n);
        depurar("scatter_fields", Valor(almacenado).repr());
        // Started afresh for each record, since names kept from the previous one would turn
        // "total" into "total1" and miss the column.
        std::vector<std::string> tomados;
        Registro registro;
        for (const CampoFijo& campo : tabla.formato) {
            tomados.push_back(dar_nombre_campo_dbf(campo.nombre, tomados));
            const Valor* v = almacenado.find(tomados.back());
            const Valor valor = v ? *v : Valor();
            depurar("fmt", campo.nombre, tomados.back(), textoDeValor(valor));
            // A key that occurs twice in the layout keeps its first non-null value, so a later
            // null cannot wipe it.
            const Valor* previo = registro.find(campo.nombre);
            if (!previo || previo->is_null())
                registro.set(campo.nombre, valor);
        }
        // When registros is a single record, the file's records are all merged into it and the
        // last one not deleted wins, nulls included. Otherwise each becomes an item of its own.
        if (tabla.registros.is_record()) {
            for (auto& [clave, valor] : registro)
                tabla.registros.as_record().set(clave, std::move(valor));
        } else {
            tabla.registros.push_back(std::move(registro));
        }
    }
}

} // namespace

// Removes underscores, cuts to ten characters and lower-cases, so "imp_total" gives "imptotal".
// The names in claves must already be in this form, as they are compared exactly.
std::string dar_nombre_campo_dbf(std::string_view clave, const std::vector<std::string>& claves)
{
    std::string sinGuiones(clave);
    std::erase(sinGuiones, '_');
    std::string candidato = minusculas(cortar(sinGuiones, LARGO_NOMBRE));
    // Each try builds on the previous candidate, cut to leave room for the number: with "imptotal"
    // taken comes "imptotal1", then "imptotal12". A full-length "fechacbted" gives "fechacbte1",
    // then "fechacbte2".
    for (int contador = 1; std::find(claves.begin(), claves.end(), candidato) != claves.end(); ++contador) {
        const std::string numero = std::to_string(contador);
        candidato = cortar(candidato, LARGO_NOMBRE - numero.size()) + numero;
    }
    return candidato;
}

// Tables are written in list order, and an exception stops the run with the earlier ones already
// written.
void guardar_dbf(const std::vector<TablaDbf>& formatos, bool agrega, const ConfDbf& conf_dbf)
{
    depurar("Creando DBF...");
    for (const TablaDbf& tabla : formatos)
        guardarTabla(tabla, agrega, conf_dbf);
}

void leer_dbf(std::vector<TablaDbf>& formatos, const ConfDbf& conf_dbf)
{
    depurar("Leyendo DBF...");
    for (TablaDbf& tabla : formatos)
        leerTabla(tabla, conf_dbf);
}

} // namespace korvent::utils
