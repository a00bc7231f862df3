// Lookups and updates of the local registry database.
#include "korvent/padron/padron.h"

#include "korvent/utils/capturar.h"
#include "korvent/utils/caracteres.h"
#include "korvent/utils/errores.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Transaction.h>

#include <unicode/uchar.h>

#include <charconv>

namespace korvent::padron {

namespace {

/// A text read as a whole number the way the registry's numbers are written: blanks around it
/// allowed, an optional sign, decimal digits. No value for anything else ("", "None").
std::optional<long long> entero(const std::string& texto)
{
    // The number sits in [inicio, fin), with fin one past the last non-blank: in " 80 " that is 1
    // to 3. A text of blanks alone has no such range and ends here.
    const auto inicio = texto.find_first_not_of(" \t\r\n");
    if (inicio == std::string::npos)
        return std::nullopt;
    const auto fin = texto.find_last_not_of(" \t\r\n") + 1;
    const char* primero = texto.data() + inicio;
    // std::from_chars takes a minus sign but stops at a plus, so the plus has to be stepped over
    // first.
    if (*primero == '+')
        ++primero;
    long long n = 0;
    const auto [ptr, ec] = std::from_chars(primero, texto.data() + fin, n);
    // The whole trimmed text must be used up: "80.5" stops at the point and gives no value, and so
    // does a number too large for long long.
    if (ec != std::errc() || ptr != texto.data() + fin)
        return std::nullopt;
    return n;
}

/// The name search's query: every run of letters and digits as a quoted prefix term, so no
/// character of the caller's text is read as query syntax ("den:z" is the two words den and z).
std::string consultaPorPalabras(const std::string& denominacion)
{
    std::string consulta;
    std::u32string palabra;
    // Closes the word gathered so far and adds it to the query, so "Ana Paz" becomes "Ana"*
    // "Paz"*. Separators in a row find palabra empty and add nothing.
    const auto cerrar = [&] {
        if (palabra.empty())
            return;
        consulta += (consulta.empty() ? "\"" : " \"") + aUtf8(palabra) + "\"*";
        palabra.clear();
    };
    for (const char32_t c : aCodigos(denominacion)) {
        if (u_isalnum(static_cast<UChar32>(c)))
            palabra += c;
        else
            cerrar();
    }
    // The last word has no separator behind it to close it. A text without letters or digits
    // leaves the query empty, which BuscarCUIT checks for.
    cerrar();
    return consulta;
}

} // namespace

// The lookup without the error-capturing wrapper, so that Guardar can run it inside its own
// transaction and let a failure reach the one wrapper around it.
bool PadronAFIP::buscar(const Valor& nro, const Valor& tipo)
{
    cursor->execute("SELECT * FROM padron WHERE  tipo_doc=? AND nro_doc=?", {tipo, Valor(numeroDocumento(nro))});
    const std::optional<Registro> fila = cursor->fetchone();
    // Without a row every field becomes an empty text, so a miss also wipes nro_doc, imp_ganancias
    // and email, which inicializar() leaves alone.
    const auto campo = [&fila](const std::string& nombre) {
        return Valor(fila ? fila->at(nombre).str() : std::string());
    };
    nro_doc = campo("nro_doc");
    denominacion = campo("denominacion");
    imp_ganancias = campo("imp_ganancias");
    imp_iva = campo("imp_iva");
    monotributo = campo("monotributo");
    integrante_soc = campo("integrante_soc");
    empleador = campo("empleador");
    actividad_monotributo = campo("actividad_monotributo");
    tipo_doc = campo("tipo_doc");
    cat_iva = campo("cat_iva");
    email = campo("email");

    // Type 80 fills cuit and 96 fills dni; other types, or a miss with its empty tipo_doc, leave
    // both as they were. An empty optional compares unequal to any number.
    const auto tipoNumerico = entero(tipo_doc.as_text());
    if (tipoNumerico == 80)
        cuit = *nro_doc;
    else if (tipoNumerico == 96)
        dni = *nro_doc;

    // A tentative VAT category when the row has none (rows loaded from the registry file never do).
    if (entero(cat_iva.as_text()).value_or(0) == 0) {
        // The tests go in order, so imp_iva decides before monotributo: "EX" gives 4 even with a
        // monotributo category, while "NI" with a category such as "B" gives 6. A miss has both
        // texts empty and ends at 5.
        const std::string& iva = imp_iva.as_text();
        if (iva == "AC" || iva == "S")
            cat_iva = 1;
        else if (iva == "EX")
            cat_iva = 4;
        else if (!monotributo.as_text().empty())
            cat_iva = 6;
        else
            cat_iva = 5;
    }
    return fila.has_value();
}

bool PadronAFIP::Buscar(const Valor& nro, const Valor& tipo)
{
    // False stands for both "not found" and "failed"; a filled Excepcion tells them apart.
    return inicializar_y_capturar_excepciones_simple(*this, [&] { return buscar(nro, tipo); });
}

std::optional<int> PadronAFIP::ConsultarDomicilios(const Valor& nro, const Valor& tipo, const Valor& /*cat_iva*/)
{
    return inicializar_y_capturar_excepciones_simple(*this, [&] {
        // The wrapper has already emptied domicilios, so the size returned below counts this
        // query's rows alone.
        cursor->execute("SELECT direccion FROM domicilio WHERE  tipo_doc=? AND nro_doc=? ORDER BY id ",
                        {tipo, Valor(numeroDocumento(nro))});
        for (const auto& fila : cursor->fetchall())
            domicilios.push_back(fila.at("direccion").str());
        return static_cast<int>(domicilios.size());
    });
}

std::optional<std::vector<Registro>> PadronAFIP::BuscarCUIT(const std::string& nombre, int limite)
{
    return inicializar_y_capturar_excepciones_simple(*this, [&] {
        const std::string consulta = consultaPorPalabras(nombre);
        if (consulta.empty())
            return std::vector<Registro>{}; // nothing to look for (an empty query is no valid search)
        // Terms standing side by side must all match. Both values are bound, not pasted into the
        // SQL; SQLite reads a negative limit as no limit.
        cursor->execute("SELECT tipo_doc, nro_doc, denominacion FROM padron_fts WHERE denominacion MATCH ? LIMIT ?",
                        {Valor(consulta), Valor(limite)});
        return cursor->fetchall();
    });
}

bool PadronAFIP::Guardar(const Valor& tipo, const Valor& nro, const Valor& nombre, const Valor& categoria,
                         const std::string& domicilio, const Valor& correo)
{
    return inicializar_y_capturar_excepciones_simple(*this, [&] {
        // Checked before the transaction opens, so an invalid number is refused without touching
        // the database.
        const Valor numero(numeroDocumento(nro));
        try {
            // Rolls back when destroyed without commit(), so the taxpayer row and its address are
            // stored together or not at all.
            SQLite::Transaction transaccion(*db);
            // Fills the attributes with the row as it was before this update. Whether it was found
            // doesn't matter, because the statement below handles both cases.
            buscar(numero, tipo);
            // For a known document only the name, category and email change; its other columns,
            // such as imp_iva, keep their values. "excluded" is the row that the INSERT tried to
            // add.
            cursor->execute(
                "INSERT INTO padron (tipo_doc, nro_doc, denominacion, cat_iva, email) VALUES (?, ?, ?, ?, ?)"
                " ON CONFLICT (tipo_doc, nro_doc) DO UPDATE SET denominacion=excluded.denominacion,"
                " cat_iva=excluded.cat_iva, email=excluded.email",
                {tipo, numero, nombre, categoria, correo});
            if (!domicilio.empty()) {
                // An address already stored for this document is not added again, so saving the
                // same data twice leaves one copy.
                cursor->execute("SELECT * FROM domicilio WHERE direccion=? AND tipo_doc=? AND nro_doc=?",
                                {Valor(domicilio), tipo, numero});
                if (!cursor->fetchone())
                    cursor->execute("INSERT INTO domicilio (nro_doc, tipo_doc, direccion)VALUES (?, ?, ?)",
                                    {numero, tipo, Valor(domicilio)});
            }
            transaccion.commit();
        } catch (const SQLite::Exception& e) {
            // Cursor already translates its own failures; this covers those of the transaction
            // itself, at its start and at commit().
            throw errorSql(e);
        }
        return true;
    });
}

} // namespace korvent::padron
