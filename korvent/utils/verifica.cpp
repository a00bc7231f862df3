/*
 * Compares a result record with the expected one and adds a line of text to difs for each
 * difference, going on after each one. verifica() walks the expected keys only, so extra keys in
 * the result go unnoticed, and it recurses through compararListas() and compararRegistro() into
 * nested records. Numbers are turned into reals on both sides first, which changes the result
 * record in place. Lists are paired by content, not by position. Some mismatched shapes throw a
 * TypeError instead of adding a line.
 */
#include "korvent/utils/verifica.h"

#include "korvent/utils/errores.h"

#include <algorithm>

namespace korvent {

namespace {

using Difs = std::vector<std::string>;

// Gives the order between kinds: null, numbers, texts, lists, records. All number kinds share a
// rank, so 5 and 5.0 are compared by value.
int rango(const Valor& v)
{
    if (v.is_null())
        return 0;
    if (v.is_number())
        return 1;
    if (v.is_text())
        return 2;
    return v.is_list() ? 3 : 4;
}

int comparar(const Valor& a, const Valor& b);

std::vector<const Registro::Entrada*> entradasOrdenadas(const Registro& r)
{
    // The pointers refer to entries of r, so they hold only while r lives and is not changed.
    std::vector<const Registro::Entrada*> out;
    for (const auto& e : r)
        out.push_back(&e);
    std::sort(out.begin(), out.end(), [](const auto* x, const auto* y) { return x->first < y->first; });
    return out;
}

// A total order over values that depends only on their contents (numbers by value, records by
// their entries in key order), so equal lists come out in the same order.
int comparar(const Valor& a, const Valor& b)
{
    // Different ranks settle the order at once: null against a text gives 0 - 2, a negative
    // result, so null comes first.
    if (const int r = rango(a) - rango(b); r != 0)
        return r;
    switch (rango(a)) {
    case 1: {
        const double x = a.to_double();
        const double y = b.to_double();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    case 2:
        return a.as_text().compare(b.as_text());
    case 3: {
        const auto& x = a.as_list();
        const auto& y = b.as_list();
        for (std::size_t i = 0; i < std::min(x.size(), y.size()); ++i) {
            if (const int c = comparar(x[i], y[i]); c != 0)
                return c;
        }
        // When one list is the start of the other, the shorter comes first: [1, 2] before [1, 2,
        // 0].
        return static_cast<int>(x.size()) - static_cast<int>(y.size());
    }
    case 4: {
        const auto x = entradasOrdenadas(a.as_record());
        const auto y = entradasOrdenadas(b.as_record());
        for (std::size_t i = 0; i < std::min(x.size(), y.size()); ++i) {
            // At each position the keys are compared before the values, so {a: 9} comes before {b:
            // 1}.
            if (const int c = x[i]->first.compare(y[i]->first); c != 0)
                return c;
            if (const int c = comparar(x[i]->second, y[i]->second); c != 0)
                return c;
        }
        return static_cast<int>(x.size()) - static_cast<int>(y.size());
    }
    default:
        return 0;
    }
}

std::size_t caracteres(const std::string& s)
{
    // Counts each byte that is not a UTF-8 continuation byte: "año" has four bytes and gives 3.
    return static_cast<std::size_t>(
        std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// len() of the value found under a key whose expected value is a list.
std::size_t longitud(const Valor* r)
{
    // A missing key counts as an empty list. A key that is present but holds null or a number
    // throws below.
    if (r == nullptr)
        return 0;
    if (r->is_list() || r->is_record())
        return r->size();
    if (r->is_text())
        return caracteres(r->as_text());
    throw TypeError("object of type " + r->repr() + " has no len()");
}

Valor normalizado(const Valor& v)
{
    // Whole numbers, decimals and truth values all become reals: 5 gives 5.0 and true gives 1.0.
    // Other kinds are returned unchanged.
    return v.is_number() && !v.is_real() ? Valor(v.to_double()) : v;
}

Valor nuloSiVacio(const Valor& v)
{
    return v.is_text() && v.as_text().empty() ? Valor() : v;
}

void compararListas(const std::string& clave, const Valor& esperado, Valor* r, Difs& difs)
{
    const auto& esp = esperado.as_list();
    if (!esp.empty() && r == nullptr) {
        difs.push_back("falta tag " + clave + ": " + esperado.repr() + " None");
        return;
    }
    if (longitud(r) != esp.size()) {
        difs.push_back("tag " + clave + " len !=: " + esperado.repr() + " " + (r ? r->repr() : "[]"));
        return;
    }
    // Beyond this point r is not null, because a missing key with a non-empty expected list has
    // already returned.
    if (esp.empty())
        return;
    // A text or record of the right length passes the length test, so the kind is checked here.
    if (!r->is_list())
        throw TypeError("se esperaba una lista en " + clave + " y no " + r->repr());
    // The caller's result list keeps its order: only the pairing follows the common order, and the
    // paired result records are changed in place.
    std::vector<const Valor*> e;
    std::vector<Valor*> res;
    for (const auto& v : esp)
        e.push_back(&v);
    for (auto& v : r->as_list())
        res.push_back(&v);
    const auto menor = [](const Valor* a, const Valor* b) { return comparar(*a, *b) < 0; };
    // Both sides are sorted by the same order, so expected ids 2, 1 against result ids 1, 2 pair
    // up as 1 with 1 and 2 with 2. Equal elements keep their relative order.
    std::stable_sort(e.begin(), e.end(), menor);
    std::stable_sort(res.begin(), res.end(), menor);
    // Both vectors have the same size after the length test. An element that is not a record
    // throws in as_record().
    for (std::size_t i = 0; i < e.size(); ++i)
        verifica(e[i]->as_record(), res[i]->as_record(), difs);
}

void compararRegistro(const Valor& esperado, Valor* r, Difs& difs)
{
    if (r == nullptr) {
        // Comparing with an empty record reports the missing fields one by one: an expected {a: 5}
        // gives "a: nil 5.0!=None".
        Registro vacio;
        verifica(esperado.as_record(), vacio, difs);
        return;
    }
    if (!r->is_record()) {
        // An expected empty record asks for nothing, so a null or a text in its place is accepted.
        if (esperado.as_record().empty())
            return;
        throw TypeError(r->repr() + " no es un registro");
    }
    verifica(esperado.as_record(), r->as_record(), difs);
}

void compararValores(const std::string& clave, const Valor& esperado, const Valor& resultado, Difs& difs)
{
    if (esperado.is_null() || resultado.is_null()) {
        // Null and the empty text count as the same. Zero does not: 0 against null is reported.
        const Valor a = nuloSiVacio(esperado);
        const Valor b = nuloSiVacio(resultado);
        if (!a.is_null() || !b.is_null())
            difs.push_back(clave + ": nil " + a.repr() + "!=" + b.repr());
    } else if (esperado.tipo() == resultado.tipo()) {
        // Number kinds were unified before this call, so 5 and Decimal 5.00 arrive here as equal
        // reals.
        if (!(esperado == resultado))
            difs.push_back(clave + ": " + esperado.repr() + "!=" + resultado.repr());
    } else if (esperado.is_real() || resultado.is_real()) {
        // Lets a number match its text: 121.0 against "121.00" is equal. A text that is no number
        // makes comoReal() throw a ValueError.
        if (comoReal(esperado) != comoReal(resultado))
            difs.push_back(clave + ": " + esperado.repr() + "!=" + resultado.repr());
    } else if (esperado.str() != resultado.str()) {
        // Only an expected text against a list or record gets here, since every number is a real
        // by now; the text is compared with the printed form.
        difs.push_back(clave + ": str " + esperado.repr() + "!=" + resultado.repr());
    }
}

} // namespace

void verifica(const Registro& ver_list, Registro& res_dict, std::vector<std::string>& difs)
{
    for (const auto& [clave, valor] : ver_list) {
        const Valor esperado = normalizado(valor);
        Valor* r = res_dict.find(clave);
        // The caller's record keeps this change: a whole number under an expected key is a real
        // after the call.
        if (r != nullptr)
            *r = normalizado(*r);
        // The expected value alone chooses the comparison; each branch then deals with a result of
        // another kind.
        if (esperado.is_list())
            compararListas(clave, esperado, r, difs);
        else if (esperado.is_record())
            compararRegistro(esperado, r, difs);
        else
            compararValores(clave, esperado, r ? *r : Valor(), difs);
    }
}

} // namespace korvent
