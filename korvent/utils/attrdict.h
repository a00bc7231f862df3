#pragma once

#include "korvent/utils/errores.h"
#include "korvent/utils/valor.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace korvent {

/// The key of an ordered mapping: a text or a whole number ("a" and 0 are different keys).
using Clave = std::variant<std::string, std::int64_t>;

/// The printed form of a key: a text between quotes, a number in decimal.
inline std::string reprClave(const Clave& clave)
{
    if (const auto* texto = std::get_if<std::string>(&clave))
        return reprTexto(*texto);
    return std::to_string(std::get<std::int64_t>(clave));
}

/// @brief A mapping from Clave to @p V that keeps its keys in the order they were first set: a key
/// set again keeps its place and takes the new value. Lookups are linear (a form has tens of
/// fields at most).
template <class V>
class MapaOrdenado
{
public:
    using Entrada = std::pair<Clave, V>;

    /// Sets @p clave to @p valor and returns the stored value.
    V& set(const Clave& clave, V valor)
    {
        if (V* actual = find(clave)) {
            *actual = std::move(valor);
            return *actual;
        }
        return mEntradas.emplace_back(clave, std::move(valor)).second;
    }
    [[nodiscard]] const V* find(const Clave& clave) const
    {
        const auto it =
            std::find_if(mEntradas.begin(), mEntradas.end(), [&clave](const Entrada& e) { return e.first == clave; });
        return it == mEntradas.end() ? nullptr : &it->second;
    }
    [[nodiscard]] V* find(const Clave& clave) { return const_cast<V*>(std::as_const(*this).find(clave)); }
    /// @throw KeyError naming the key when absent.
    [[nodiscard]] const V& at(const Clave& clave) const
    {
        if (const V* valor = find(clave))
            return *valor;
        throw KeyError(reprClave(clave));
    }
    [[nodiscard]] V& at(const Clave& clave) { return const_cast<V&>(std::as_const(*this).at(clave)); }
    [[nodiscard]] bool contains(const Clave& clave) const { return find(clave) != nullptr; }
    [[nodiscard]] std::size_t size() const noexcept { return mEntradas.size(); }
    [[nodiscard]] bool empty() const noexcept { return mEntradas.empty(); }
    [[nodiscard]] auto begin() const noexcept { return mEntradas.begin(); }
    [[nodiscard]] auto end() const noexcept { return mEntradas.end(); }

private:
    std::vector<Entrada> mEntradas;
};

/// @brief A mapping of values by text or number key (the items) that also holds named attributes,
/// kept apart from the items. It adds no operation to the mapping's own beyond the attributes.
class AttrDict : public MapaOrdenado<Valor>
{
public:
    /// Sets the attribute @p nombre (a name set again keeps its place).
    void setattr(const std::string& nombre, Valor valor)
    {
        const auto it =
            std::find_if(mAtributos.begin(), mAtributos.end(), [&nombre](const auto& a) { return a.first == nombre; });
        if (it != mAtributos.end())
            it->second = std::move(valor);
        else
            mAtributos.emplace_back(nombre, std::move(valor));
    }
    [[nodiscard]] bool hasattr(const std::string& nombre) const
    {
        return std::any_of(mAtributos.begin(), mAtributos.end(),
                           [&nombre](const auto& a) { return a.first == nombre; });
    }
    /// @throw KeyError naming the attribute when it was never set.
    [[nodiscard]] const Valor& getattr(const std::string& nombre) const
    {
        for (const auto& [clave, valor] : mAtributos) {
            if (clave == nombre)
                return valor;
        }
        throw KeyError("el registro no tiene el atributo " + nombre);
    }
    /// The attributes in the order they were first set.
    [[nodiscard]] const std::vector<std::pair<std::string, Valor>>& atributos() const noexcept { return mAtributos; }

private:
    std::vector<std::pair<std::string, Valor>> mAtributos;
};

} // namespace korvent
