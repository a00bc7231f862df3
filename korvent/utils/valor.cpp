/*
 * Implements a dynamic value, the ordered record it can hold and a decimal kept as text. Valor
 * stores a variant whose index is its Tipo, so the variant's alternatives and the enumerators must
 * stay in the same order. The as_ methods check the kind before reading, and most other methods go
 * through them, so a wrong kind ends in a TypeError. Mutable overloads reuse their const twins.
 * Printing and comparison recurse through nested lists and records.
 */
#include "korvent/utils/valor.h"

#include "korvent/utils/errores.h"
#include "korvent/utils/numtext.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace korvent {

namespace {

// One optional sign, then digits with at most one point, and at least one digit. ".5" and "-12."
// pass; "", "-", "." and "1e3" do not.
bool esDecimalValido(const std::string& s)
{
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        ++i;
    bool digitos = false;
    bool punto = false;
    for (; i < s.size(); ++i) {
        if (s[i] >= '0' && s[i] <= '9') {
            digitos = true;
        } else if (s[i] == '.' && !punto) {
            punto = true;
        } else {
            return false;
        }
    }
    return digitos;
}

// These names appear in the TypeError messages, in the same style as the printed forms of repr().
const char* nombreTipo(Valor::Tipo tipo)
{
    switch (tipo) {
    case Valor::Tipo::Nulo:
        return "None";
    case Valor::Tipo::Logico:
        return "bool";
    case Valor::Tipo::Entero:
        return "int";
    case Valor::Tipo::Real:
        return "float";
    case Valor::Tipo::Decimal:
        return "Decimal";
    case Valor::Tipo::Texto:
        return "str";
    case Valor::Tipo::Lista:
        return "list";
    case Valor::Tipo::Registro:
        return "dict";
    }
    return "?";
}

[[noreturn]] void tipoErroneo(const Valor& v, const char* esperado)
{
    throw TypeError(std::string("se esperaba ") + esperado + " y no " + nombreTipo(v.tipo()));
}

} // namespace

// --- Decimal ---------------------------------------------------------------------------------

Decimal::Decimal(std::string digits) : mDigits(std::move(digits))
{
    // The check reads the member because the parameter has already been moved from.
    if (!esDecimalValido(mDigits))
        throw ValueError("número decimal inválido: " + reprTexto(mDigits));
}

double Decimal::toDouble() const
{
    return std::strtod(mDigits.c_str(), nullptr);
}

bool operator==(const Decimal& a, const Decimal& b)
{
    // Equal digits settle it without a conversion. "1.50" and "1.5" differ as text but both
    // convert to 1.5.
    return a.mDigits == b.mDigits || a.toDouble() == b.toDouble();
}

// --- Registro --------------------------------------------------------------------------------

Registro::Registro() = default;
// Going through set() makes a repeated key keep its first place and take its last value: a=1, b=2,
// a=3 gives a=3, b=2.
Registro::Registro(std::initializer_list<Entrada> entradas)
{
    for (const auto& [clave, valor] : entradas)
        set(clave, valor);
}
// The special members are defaulted here because Valor is still an incomplete type where the
// header declares Registro, and handling the vector of entries needs the complete type.
Registro::Registro(const Registro&) = default;
Registro::Registro(Registro&&) noexcept = default;
Registro& Registro::operator=(const Registro&) = default;
Registro& Registro::operator=(Registro&&) noexcept = default;
Registro::~Registro() = default;

bool Registro::contains(std::string_view clave) const
{
    return find(clave) != nullptr;
}

const Valor* Registro::find(std::string_view clave) const
{
    const auto it =
        std::find_if(mEntradas.begin(), mEntradas.end(), [&](const Entrada& e) { return e.first == clave; });
    return it == mEntradas.end() ? nullptr : &it->second;
}

Valor* Registro::find(std::string_view clave)
{
    // as_const picks the const overload; without it this method would call itself without end. The
    // cast only restores write access that the object already allows.
    return const_cast<Valor*>(std::as_const(*this).find(clave));
}

const Valor& Registro::at(std::string_view clave) const
{
    const auto* v = find(clave);
    if (v == nullptr)
        throw KeyError(reprTexto(clave));
    return *v;
}

Valor& Registro::at(std::string_view clave)
{
    return const_cast<Valor&>(std::as_const(*this).at(clave));
}

Valor& Registro::operator[](std::string_view clave)
{
    if (auto* v = find(clave))
        return *v;
    // Growing the vector can move the entries, so pointers, references and iterators obtained
    // earlier from this record may no longer be valid after a new key is added.
    mEntradas.emplace_back(std::string(clave), Valor());
    return mEntradas.back().second;
}

// The value arrives as the method's own object, so it may come from an entry of this same record
// even if adding the key moves the entries.
void Registro::set(std::string_view clave, Valor valor)
{
    (*this)[clave] = std::move(valor);
}

bool Registro::erase(std::string_view clave)
{
    const auto it =
        std::find_if(mEntradas.begin(), mEntradas.end(), [&](const Entrada& e) { return e.first == clave; });
    if (it == mEntradas.end())
        return false;
    // Later entries shift down by one, which keeps their order but invalidates pointers and
    // iterators to them.
    mEntradas.erase(it);
    return true;
}

void Registro::clear() noexcept
{
    mEntradas.clear();
}

std::size_t Registro::size() const noexcept
{
    return mEntradas.size();
}

bool Registro::empty() const noexcept
{
    return mEntradas.empty();
}

std::vector<Registro::Entrada>::const_iterator Registro::begin() const
{
    return mEntradas.begin();
}

std::vector<Registro::Entrada>::const_iterator Registro::end() const
{
    return mEntradas.end();
}

std::vector<Registro::Entrada>::iterator Registro::begin()
{
    return mEntradas.begin();
}

std::vector<Registro::Entrada>::iterator Registro::end()
{
    return mEntradas.end();
}

bool operator==(const Registro& a, const Registro& b)
{
    // Order counts: the same keys and values inserted in another order make an unequal record.
    return a.mEntradas == b.mEntradas;
}

// --- Valor -----------------------------------------------------------------------------------

Valor Valor::lista(std::initializer_list<Valor> elementos)
{
    return Valor(Lista(elementos));
}

Valor Valor::registro(std::initializer_list<Registro::Entrada> entradas)
{
    return Valor(korvent::Registro(entradas));
}

bool Valor::is_number() const noexcept
{
    // A truth value counts as a number here and in to_double(), although as_int() rejects it.
    return is_int() || is_real() || is_decimal() || is_bool();
}

bool Valor::as_bool() const
{
    if (!is_bool())
        tipoErroneo(*this, "bool");
    return std::get<bool>(mDato);
}

std::int64_t Valor::as_int() const
{
    // Nothing is converted: a truth value, 5.0 or a Decimal throws even when it stands for a whole
    // number.
    if (!is_int())
        tipoErroneo(*this, "int");
    return std::get<std::int64_t>(mDato);
}

const Decimal& Valor::as_decimal() const
{
    if (!is_decimal())
        tipoErroneo(*this, "Decimal");
    return std::get<korvent::Decimal>(mDato);
}

const std::string& Valor::as_text() const
{
    if (!is_text())
        tipoErroneo(*this, "str");
    return std::get<std::string>(mDato);
}

const Valor::Lista& Valor::as_list() const
{
    if (!is_list())
        tipoErroneo(*this, "list");
    return std::get<Lista>(mDato);
}

Valor::Lista& Valor::as_list()
{
    return const_cast<Lista&>(std::as_const(*this).as_list());
}

const Registro& Valor::as_record() const
{
    if (!is_record())
        tipoErroneo(*this, "dict");
    return std::get<korvent::Registro>(mDato);
}

Registro& Valor::as_record()
{
    return const_cast<korvent::Registro&>(std::as_const(*this).as_record());
}

double Valor::to_double() const
{
    switch (tipo()) {
    case Tipo::Logico:
        return as_bool() ? 1.0 : 0.0;
    case Tipo::Entero:
        return static_cast<double>(as_int());
    case Tipo::Real:
        return std::get<double>(mDato);
    case Tipo::Decimal:
        return as_decimal().toDouble();
    default:
        // tipoErroneo() does not return, so this path needs no value.
        tipoErroneo(*this, "un número");
    }
}

Valor& Valor::operator[](std::string_view clave)
{
    // This lets nested writes build their own path: on a null v, v["a"]["b"] = 1 makes v a record,
    // then its new null entry "a" another one.
    if (is_null())
        mDato = korvent::Registro();
    return as_record()[clave];
}

const Valor& Valor::at(std::string_view clave) const
{
    return as_record().at(clave);
}

const Valor& Valor::at(std::size_t posicion) const
{
    const auto& l = as_list();
    // The position is unsigned, so a negative argument arrives as a huge number and fails this
    // test too.
    if (posicion >= l.size())
        throw IndexError("list index out of range");
    return l[posicion];
}

Valor& Valor::at(std::size_t posicion)
{
    return const_cast<Valor&>(std::as_const(*this).at(posicion));
}

const Valor* Valor::find(std::string_view clave) const
{
    return is_record() ? as_record().find(clave) : nullptr;
}

void Valor::push_back(Valor v)
{
    // A null value takes its kind from its first use: a list here, a record in operator[].
    if (is_null())
        mDato = Lista();
    as_list().push_back(std::move(v));
}

std::size_t Valor::size() const
{
    switch (tipo()) {
    case Tipo::Lista:
        return as_list().size();
    case Tipo::Registro:
        return as_record().size();
    case Tipo::Texto:
        // Counts bytes, so "ñ" gives 2.
        return as_text().size();
    default:
        throw TypeError(std::string("object of type '") + nombreTipo(tipo()) + "' has no len()");
    }
}

std::string Valor::repr() const
{
    switch (tipo()) {
    case Tipo::Nulo:
        return "None";
    case Tipo::Logico:
        return as_bool() ? "True" : "False";
    case Tipo::Entero:
        return std::to_string(as_int());
    case Tipo::Real:
        return reprFloat(std::get<double>(mDato));
    case Tipo::Decimal:
        return "Decimal('" + as_decimal().digits() + "')";
    case Tipo::Texto:
        return reprTexto(as_text());
    // Elements print through repr(), so texts inside a list are quoted even when the call came
    // from str(): the list holding a gives ['a'].
    case Tipo::Lista: {
        std::string out = "[";
        for (std::size_t i = 0; i < as_list().size(); ++i)
            out += (i ? ", " : "") + as_list()[i].repr();
        return out + "]";
    }
    case Tipo::Registro: {
        std::string out = "{";
        bool primero = true;
        // Entries print in insertion order, so equal records print alike.
        for (const auto& [clave, valor] : as_record()) {
            out += (primero ? "" : ", ") + reprTexto(clave) + ": " + valor.repr();
            primero = false;
        }
        return out + "}";
    }
    }
    return {};
}

std::string Valor::str() const
{
    return is_text() ? as_text() : repr();
}

bool operator==(const Valor& a, const Valor& b)
{
    // The variant compares the kind first and then the content, down through nested values. A real
    // NaN is unequal even to itself.
    return a.mDato == b.mDato;
}

std::string reprTexto(std::string_view texto)
{
    // Double quotes are used only when they save escaping: it's becomes "it's", while a text with
    // both kinds of quote goes in single quotes with its single quotes escaped.
    const bool simple = texto.find('\'') != std::string_view::npos && texto.find('"') == std::string_view::npos;
    const char comilla = simple ? '"' : '\'';
    std::string out(1, comilla);
    for (const char c : texto) {
        // As unsigned, UTF-8 bytes from 80 up are not taken for control characters and pass
        // through unchanged.
        const auto u = static_cast<unsigned char>(c);
        if (c == comilla || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (u < 0x20 || u == 0x7f) {
            // The escape takes four characters and a terminator, as in \x1b, so it fits the
            // buffer.
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", u);
            out += buf;
        } else {
            out += c;
        }
    }
    out += comilla;
    return out;
}

double comoReal(const Valor& v)
{
    if (v.is_number())
        return v.to_double();
    if (!v.is_text())
        throw TypeError("se esperaba un número y no " + v.repr());
    const std::string& s = v.as_text();
    constexpr const char* kBlancos = " \t\r\n\f\v";
    const auto inicio = s.find_first_not_of(kBlancos);
    const auto fin = s.find_last_not_of(kBlancos);
    // A text of white space alone becomes empty here and is rejected below, like the empty text.
    std::string t = inicio == std::string::npos ? std::string() : s.substr(inicio, fin - inicio + 1);
    // from_chars() accepts a leading minus but no plus.
    if (!t.empty() && t[0] == '+')
        t.erase(0, 1);
    double out = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), out);
    // The whole text must be used up: "12abc" stops after 12 and throws. A number out of range,
    // such as "1e999", sets ec and throws as well.
    if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size())
        throw ValueError("no es un número: " + v.repr());
    return out;
}

} // namespace korvent
