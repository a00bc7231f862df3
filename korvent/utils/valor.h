#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace korvent {

/// @brief An exact decimal number kept as the digits it was written with ("12.50" stays "12.50").
/// Service answers and amounts read from files keep their written precision; arithmetic is left
/// to the callers that need it (they convert with toDouble()).
class Decimal
{
public:
    /// @throw ValueError when @p digits is not a plain decimal number ("-12.50", "3", ".5").
    explicit Decimal(std::string digits);

    [[nodiscard]] const std::string& digits() const noexcept { return mDigits; }
    [[nodiscard]] double toDouble() const;

    /// Numeric equality: Decimal("1.50") == Decimal("1.5").
    friend bool operator==(const Decimal& a, const Decimal& b);

private:
    std::string mDigits;
};

class Valor;

/// @brief A record of named values that keeps its keys in insertion order (keys compare exactly).
/// Lookups are linear: the package's records hold tens of keys at most.
class Registro
{
public:
    using Entrada = std::pair<std::string, Valor>;

    Registro();
    Registro(std::initializer_list<Entrada> entradas);
    Registro(const Registro&);
    Registro(Registro&&) noexcept;
    Registro& operator=(const Registro&);
    Registro& operator=(Registro&&) noexcept;
    ~Registro();

    [[nodiscard]] bool contains(std::string_view clave) const;
    /// The value under @p clave, or nullptr when absent.
    [[nodiscard]] const Valor* find(std::string_view clave) const;
    [[nodiscard]] Valor* find(std::string_view clave);
    /// @throw KeyError naming the key when absent.
    [[nodiscard]] const Valor& at(std::string_view clave) const;
    [[nodiscard]] Valor& at(std::string_view clave);
    /// The value under @p clave, added at the end as no value when absent.
    Valor& operator[](std::string_view clave);
    /// Sets @p clave: an existing key keeps its place, a new one goes last.
    void set(std::string_view clave, Valor valor);
    /// Removes @p clave; true when it was there.
    bool erase(std::string_view clave);
    void clear() noexcept;

    [[nodiscard]] std::size_t size() const noexcept;
    [[nodiscard]] bool empty() const noexcept;
    [[nodiscard]] std::vector<Entrada>::const_iterator begin() const;
    [[nodiscard]] std::vector<Entrada>::const_iterator end() const;
    [[nodiscard]] std::vector<Entrada>::iterator begin();
    [[nodiscard]] std::vector<Entrada>::iterator end();

    friend bool operator==(const Registro& a, const Registro& b);

private:
    std::vector<Entrada> mEntradas;
};

/// @brief The package's dynamic value: what service answers decode into and what records hold.
///
/// Kinds: no value, truth value, whole number, real, exact decimal, text (UTF-8), list and record.
/// repr() gives the printed form the package uses in its messages (None, True, 222.0, 'texto',
/// Decimal('12.50'), [1, 'a'], {'k': 5}); str() gives text unchanged and repr() of anything else.
class Valor
{
public:
    using Lista = std::vector<Valor>;
    enum class Tipo { Nulo, Logico, Entero, Real, Decimal, Texto, Lista, Registro };

    Valor() = default;
    Valor(std::nullptr_t) {}
    Valor(bool v) : mDato(v) {}
    Valor(int v) : mDato(static_cast<std::int64_t>(v)) {}
    Valor(long v) : mDato(static_cast<std::int64_t>(v)) {}
    Valor(long long v) : mDato(static_cast<std::int64_t>(v)) {}
    Valor(unsigned v) : mDato(static_cast<std::int64_t>(v)) {}
    Valor(unsigned long v) : mDato(static_cast<std::int64_t>(v)) {}
    Valor(unsigned long long v) : mDato(static_cast<std::int64_t>(v)) {}
    Valor(double v) : mDato(v) {}
    Valor(korvent::Decimal v) : mDato(std::move(v)) {}
    Valor(std::string v) : mDato(std::move(v)) {}
    Valor(std::string_view v) : mDato(std::string(v)) {}
    Valor(const char* v) : mDato(std::string(v)) {}
    Valor(Lista v) : mDato(std::move(v)) {}
    Valor(korvent::Registro v) : mDato(std::move(v)) {}

    /// A list of the given values: Valor::lista({1, "a"}).
    static Valor lista(std::initializer_list<Valor> elementos = {});
    /// A record of the given entries, in that order: Valor::registro({{"Id", 5}}).
    static Valor registro(std::initializer_list<Registro::Entrada> entradas = {});

    [[nodiscard]] Tipo tipo() const noexcept { return static_cast<Tipo>(mDato.index()); }
    [[nodiscard]] bool is_null() const noexcept { return tipo() == Tipo::Nulo; }
    [[nodiscard]] bool is_bool() const noexcept { return tipo() == Tipo::Logico; }
    [[nodiscard]] bool is_int() const noexcept { return tipo() == Tipo::Entero; }
    [[nodiscard]] bool is_real() const noexcept { return tipo() == Tipo::Real; }
    [[nodiscard]] bool is_decimal() const noexcept { return tipo() == Tipo::Decimal; }
    [[nodiscard]] bool is_text() const noexcept { return tipo() == Tipo::Texto; }
    [[nodiscard]] bool is_list() const noexcept { return tipo() == Tipo::Lista; }
    [[nodiscard]] bool is_record() const noexcept { return tipo() == Tipo::Registro; }
    /// Whole number, real, decimal or truth value.
    [[nodiscard]] bool is_number() const noexcept;

    /// Typed access. @throw TypeError when the value is of another kind.
    [[nodiscard]] bool as_bool() const;
    [[nodiscard]] std::int64_t as_int() const;
    [[nodiscard]] const korvent::Decimal& as_decimal() const;
    [[nodiscard]] const std::string& as_text() const;
    [[nodiscard]] const Lista& as_list() const;
    [[nodiscard]] Lista& as_list();
    [[nodiscard]] const korvent::Registro& as_record() const;
    [[nodiscard]] korvent::Registro& as_record();
    /// The real value of any number kind (true is 1.0). @throw TypeError for other kinds.
    [[nodiscard]] double to_double() const;

    /// Record entry, added as no value when absent; a no-value Valor becomes an empty record first.
    /// @throw TypeError on other kinds.
    Valor& operator[](std::string_view clave);
    Valor& operator[](const char* clave) { return (*this)[std::string_view(clave)]; }
    /// Record entry. @throw KeyError when absent, TypeError when this is no record.
    [[nodiscard]] const Valor& at(std::string_view clave) const;
    /// List element. @throw IndexError when out of range, TypeError when this is no list.
    [[nodiscard]] const Valor& at(std::size_t posicion) const;
    [[nodiscard]] Valor& at(std::size_t posicion);
    /// Record entry or nullptr (also for values that are no record).
    [[nodiscard]] const Valor* find(std::string_view clave) const;
    [[nodiscard]] bool contains(std::string_view clave) const { return find(clave) != nullptr; }
    /// Appends to a list; a no-value Valor becomes an empty list first. @throw TypeError otherwise.
    void push_back(Valor v);
    /// Elements of a list, entries of a record, characters (bytes) of a text. @throw TypeError otherwise.
    [[nodiscard]] std::size_t size() const;

    /// The printed form (see the class comment).
    [[nodiscard]] std::string repr() const;
    /// Text unchanged; any other kind as repr().
    [[nodiscard]] std::string str() const;

    /// Same kind and same content (1 != 1.0 here; Decimal compares numerically).
    friend bool operator==(const Valor& a, const Valor& b);

private:
    std::variant<std::monostate, bool, std::int64_t, double, korvent::Decimal, std::string, Lista, korvent::Registro>
        mDato;
};

/// The printed form of a text: between single quotes (double quotes when it holds a single
/// quote and no double quote), with backslash escapes for the quote, backslash and control characters.
std::string reprTexto(std::string_view texto);

/// @brief @p v read as a real number: a number by its value; a text as the decimal number it holds,
/// with white space around it and a leading "+" allowed ("121.00", " 5 ", "1e3").
/// @throw TypeError for a value that is neither a number nor a text; ValueError for a text that is
/// no number (the empty text included).
double comoReal(const Valor& v);

} // namespace korvent
