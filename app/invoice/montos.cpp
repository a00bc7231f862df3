#include "invoice/montos.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>

namespace montos {

namespace {

__extension__ using Entero128 = __int128;

/// @p a / @p b rounded to the nearest integer, halves away from zero (b > 0).
std::int64_t dividirRedondeando(std::int64_t a, std::int64_t b)
{
    const std::int64_t mitad = b / 2;
    return a >= 0 ? (a + mitad) / b : -((-a + mitad) / b);
}

} // namespace

std::int64_t centavos(double monto)
{
    // Six decimals first, then cents: the rounding of the binary form never decides a half cent.
    const auto micros = static_cast<std::int64_t>(std::llround(monto * 1e6));
    return dividirRedondeando(micros, 10000);
}

double pesos(std::int64_t cents)
{
    return static_cast<double>(cents) / 100.0;
}

std::int64_t netoDeBruto(std::int64_t bruto, double tasa)
{
    const auto decimas = static_cast<std::int64_t>(std::llround(tasa * 10));
    return dividirRedondeando(bruto * 1000, 1000 + decimas);
}

std::vector<std::int64_t> importesDeLineas(const std::vector<double>& precios, const std::vector<double>& cantidades,
                                           std::optional<std::int64_t> suma)
{
    // Products in millionths of millionths of a peso: a cent is 10^10 of them.
    constexpr Entero128 kCentavo = 10'000'000'000;
    const auto seis = [](double v) { return static_cast<Entero128>(std::llround(v * 1e6)); };
    const std::size_t n = std::min(precios.size(), cantidades.size());
    std::vector<std::int64_t> pisos(n, 0);
    std::vector<Entero128> restos(n, 0); // the fraction of a cent above the floor, 0 ≤ resto < kCentavo
    std::int64_t abajo = 0;
    std::int64_t arriba = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const Entero128 producto = seis(precios[i]) * seis(cantidades[i]);
        Entero128 piso = producto / kCentavo;
        if (producto % kCentavo != 0 && producto < 0)
            --piso;
        pisos[i] = static_cast<std::int64_t>(piso);
        restos[i] = producto - piso * kCentavo;
        abajo += pisos[i];
        arriba += pisos[i] + (restos[i] > 0 ? 1 : 0);
    }
    std::vector<std::int64_t> importes = pisos;
    if (!suma || *suma < abajo || *suma > arriba) {
        // Each line on its own: a half cent goes up for a positive amount, down for a negative one.
        for (std::size_t i = 0; i < n; ++i) {
            const Entero128 doble = 2 * restos[i];
            if (doble > kCentavo || (doble == kCentavo && pisos[i] >= 0))
                ++importes[i];
        }
        return importes;
    }
    std::vector<std::size_t> orden(n);
    std::iota(orden.begin(), orden.end(), std::size_t{0});
    std::stable_sort(orden.begin(), orden.end(), [&](std::size_t a, std::size_t b) { return restos[a] > restos[b]; });
    // Only lines with a fraction can go up: there are at least as many as cents to give.
    for (std::size_t k = 0; k < static_cast<std::size_t>(*suma - abajo); ++k)
        ++importes[orden[k]];
    return importes;
}

std::vector<std::int64_t> prorratear(std::int64_t monto, const std::vector<std::int64_t>& pesos)
{
    std::vector<std::int64_t> partes(pesos.size(), 0);
    if (pesos.empty())
        return partes;
    // Shares follow the size of each amount, so they never outgrow the amount shared out.
    std::int64_t base = 0;
    for (const std::int64_t p : pesos)
        base += std::abs(p);
    if (base == 0) {
        partes.front() = monto;
        return partes;
    }
    // Work with the magnitude and put the sign back at the end, so a surcharge and a discount of the
    // same size are shared out alike.
    const std::int64_t signo = monto < 0 ? -1 : 1;
    const std::int64_t magnitud = std::abs(monto);
    std::vector<std::int64_t> restos(pesos.size(), 0);
    std::int64_t repartido = 0;
    for (std::size_t i = 0; i < pesos.size(); ++i) {
        // 128-bit product: an amount in cents times a weight in cents can pass 2^63.
        const Entero128 producto = static_cast<Entero128>(magnitud) * std::abs(pesos[i]);
        partes[i] = static_cast<std::int64_t>(producto / base);
        restos[i] = static_cast<std::int64_t>(producto % base);
        repartido += partes[i];
    }
    std::vector<std::size_t> orden(pesos.size());
    std::iota(orden.begin(), orden.end(), std::size_t{0});
    std::stable_sort(orden.begin(), orden.end(), [&](std::size_t a, std::size_t b) { return restos[a] > restos[b]; });
    for (std::size_t k = 0; repartido < magnitud; ++k, ++repartido)
        ++partes[orden[k % orden.size()]];
    for (std::int64_t& p : partes)
        p *= signo;
    return partes;
}

} // namespace montos
