// Timing helpers of the benchmark drivers that print their own tables.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace medir {

/// The median of @p ms (0 for none).
inline double mediana(std::vector<double> ms)
{
    if (ms.empty())
        return 0.0;
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

/// The median time of @p work in milliseconds: one run to warm the caches, then up to @p veces runs,
/// fewer (but at least 3) when they add up to more than 3 seconds.
inline double ms(const std::function<void()>& work, int veces = 15)
{
    using reloj = std::chrono::steady_clock;
    work();
    std::vector<double> tiempos;
    const auto inicio = reloj::now();
    for (int i = 0; i < veces; ++i) {
        const auto antes = reloj::now();
        work();
        tiempos.push_back(std::chrono::duration<double, std::milli>(reloj::now() - antes).count());
        if (i >= 2 && reloj::now() - inicio > std::chrono::seconds(3))
            break;
    }
    return mediana(tiempos);
}

/// Ours beside the reference and their ratio, as the drivers print them.
inline void fila(const char* que, double nuestro, double referencia)
{
    std::printf("%-44s %10.3f %10.3f %8.2f\n", que, nuestro, referencia, referencia > 0 ? nuestro / referencia : 0.0);
}

/// One figure as a line "<nombre>=<ours> referencia_ms=<reference> razon=<ratio>", for drivers whose
/// figures are read by name.
inline void linea(const char* nombre, double nuestro, double referencia)
{
    std::printf("%s=%.3f referencia_ms=%.3f razon=%.2f\n", nombre, nuestro, referencia,
                referencia > 0 ? nuestro / referencia : 0.0);
    std::fflush(stdout);
}

} // namespace medir
