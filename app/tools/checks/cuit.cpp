/*
 * Strips a typed number to its digits, then tests the last of eleven against a weighted sum of the
 * first ten.
 */
#include "tools/checks/cuit.h"

#include <array>

using namespace Qt::StringLiterals;

namespace checks {

bool cuit_valido(QStringView texto)
{
    const std::optional<QString> digitos = digitos_documento(texto);
    if (!digitos || digitos->size() != 11)
        return false;
    static constexpr std::array<int, 10> pesos{5, 4, 3, 2, 7, 6, 5, 4, 3, 2};
    int suma = 0;
    for (std::size_t i = 0; i < pesos.size(); ++i)
        suma += (digitos->at(static_cast<qsizetype>(i)).unicode() - u'0') * pesos[i];
    // For 20-12345678-6 the sum is 148, 148 % 11 is 5, and 11 - 5 gives 6, the last digit. A sum
    // divisible by 11 gives 11, taken as 0.
    const int resto = 11 - suma % 11;
    const int verificador = resto == 11 ? 0 : resto;
    return verificador != 10 && verificador == digitos->at(10).unicode() - u'0';
}

std::optional<QString> digitos_documento(QStringView texto)
{
    QString digitos;
    for (const QChar c : texto) {
        // Only ASCII digits pass, which keeps the subtraction of '0' in cuit_valido within 0 to 9.
        if (c >= u'0' && c <= u'9')
            digitos.append(c);
        else if (c != u'-' && c != u'.' && c != u'/' && !c.isSpace())
            return std::nullopt;
    }
    return digitos;
}

} // namespace checks
