#pragma once

#include "platform/trabajo.h"

#include <QString>

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

class QWidget;

/// Long work off the window's thread (a call to the tax authority or to MercadoPago), with the
/// window kept alive while it runs.
namespace segundoplano {

using Otras = trabajo::Otras;

/// @brief Runs @p trabajo on a thread of its own and waits for it, the calling thread's event loop
/// running meanwhile: the windows repaint, and a modal progress box (busy, without a cancel button)
/// titled @p titulo shows @p texto and, every second, the time waited in all against
/// @p limiteSegundos, the time limit of each single exchange (the work may make several). The box
/// keeps every other window from taking input; with Otras::inactivas they are disabled instead of
/// blocked, so a request to close one still reaches it.
///
/// @p trabajo runs on the other thread: it must touch no widget and no object of the caller's
/// thread (a Database among them: it makes its own).
/// @throw whatever @p trabajo threw, rethrown on the calling thread once it has ended.
void esperar(QWidget* parent, const QString& titulo, const QString& texto, int limiteSegundos,
             const std::function<void()>& trabajo, Otras otras = Otras::bloqueadas);

/// As esperar(), for work that gives back a value.
template <class Trabajo>
auto ejecutar(QWidget* parent, const QString& titulo, const QString& texto, int limiteSegundos, Trabajo&& trabajo,
              Otras otras = Otras::bloqueadas) -> std::invoke_result_t<Trabajo&>
{
    using Resultado = std::invoke_result_t<Trabajo&>;
    std::optional<Resultado> resultado;
    esperar(
        parent, titulo, texto, limiteSegundos, [&] { resultado.emplace(trabajo()); }, otras);
    return std::move(*resultado);
}

/// The text the box shows after @p segundos of waiting.
QString etiqueta(const QString& texto, int segundos, int limiteSegundos);

} // namespace segundoplano
