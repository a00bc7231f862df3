/*
 * Lays out rows as aligned text in two passes, because a column's width and side are known only
 * once its last cell has been seen. The first pass turns the cells into text while measuring them;
 * the second sends headings, dashes and rows through one shared function, so all of them line up.
 */
#include "korvent/utils/tabla.h"

#include "korvent/utils/caracteres.h"
#include "korvent/utils/numtext.h"

#include <algorithm>

namespace korvent {

namespace {

bool esNumero(const Valor& v)
{
    return v.is_int() || v.is_real() || v.is_decimal();
}

// Only reals and decimals get the fixed decimals; whole numbers keep their plain text.
std::string celda(const Valor& v, int decimales)
{
    if (v.is_null())
        return {};
    if (v.is_real() || v.is_decimal())
        return fixed(v.to_double(), decimales);
    return textoDeValor(v);
}

std::string alinear(const std::string& texto, std::size_t ancho, bool derecha)
{
    // Counts characters, not bytes: "año" takes 3 columns although it has 4 bytes.
    const std::size_t largo = aCodigos(texto).size();
    const std::string relleno(largo < ancho ? ancho - largo : 0, ' ');
    return derecha ? relleno + texto : texto + relleno;
}

std::string sinBlancosAlFinal(std::string linea)
{
    // In a line of blanks the search gives npos, and adding 1 wraps to 0, so everything is erased.
    linea.erase(linea.find_last_not_of(' ') + 1);
    return linea;
}

} // namespace

std::string tablaDeTexto(const std::vector<std::vector<Valor>>& filas, const std::vector<std::string>& encabezados,
                         int decimalesReales)
{
    const std::size_t columnas = encabezados.size();
    std::vector<std::size_t> anchos(columnas);
    // Columns start right-aligned and a single value that is not a number moves the whole column
    // left; nulls do not count.
    std::vector<bool> derecha(columnas, true);
    std::vector<std::vector<std::string>> textos;
    for (std::size_t c = 0; c < columnas; ++c)
        anchos[c] = aCodigos(encabezados[c]).size();
    for (const auto& fila : filas) {
        auto& textoFila = textos.emplace_back();
        for (std::size_t c = 0; c < columnas; ++c) {
            const Valor vacio;
            // A row shorter than the headings is completed with nulls, and cells beyond them are
            // dropped.
            const Valor& v = c < fila.size() ? fila[c] : vacio;
            textoFila.push_back(celda(v, decimalesReales));
            anchos[c] = std::max(anchos[c], aCodigos(textoFila.back()).size());
            if (!v.is_null() && !esNumero(v))
                derecha[c] = false;
        }
    }
    const auto linea = [&](const std::vector<std::string>& celdas) {
        std::string out;
        for (std::size_t c = 0; c < columnas; ++c)
            out += (c ? "  " : "") + alinear(celdas[c], anchos[c], derecha[c]);
        return sinBlancosAlFinal(out);
    };
    std::vector<std::string> guiones;
    for (const std::size_t ancho : anchos)
        guiones.emplace_back(ancho, '-');
    std::string out = linea(encabezados) + "\n" + linea(guiones);
    for (const auto& textoFila : textos)
        out += "\n" + linea(textoFila);
    return out;
}

} // namespace korvent
