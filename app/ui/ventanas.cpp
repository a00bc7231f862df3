#include "ui/ventanas.h"

#include <QApplication>
#include <QRect>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace {

/// The width allowed for each border of the desktop's frame before the desktop tells it.
constexpr int kBordeDelMarco = 8;

/// What the desktop's frame adds to @p ventana's size.
QSize marcoDe(const QWidget* ventana)
{
    const QSize marco = ventana->frameGeometry().size() - ventana->geometry().size();
    if (!marco.isEmpty())
        return marco;
    return {2 * kBordeDelMarco, ventana->style()->pixelMetric(QStyle::PM_TitleBarHeight) + 2 * kBordeDelMarco};
}

/// @p desde moved by as little as keeps the span [@p desde, @p desde + @p largo) within
/// [@p inicio, @p inicio + @p total); the start of the range when it does not fit.
int dentro(int desde, int largo, int inicio, int total)
{
    return std::max(inicio, std::min(desde, inicio + total - largo));
}

} // namespace

namespace ventanas {

void alFrente(QWidget* ventana, QWidget* campo)
{
    const bool oculta = !ventana->isVisible();
    QScreen* pantalla = pantallaDeTrabajo(ventana);
    if (oculta && pantalla != nullptr)
        ajustarTamano(ventana, pantalla->availableGeometry());
    ventana->show();
    if (oculta && ventana->screen() != nullptr)
        meterEnArea(ventana, ventana->screen()->availableGeometry());
    ventana->raise();
    ventana->activateWindow();
    if (campo != nullptr)
        campo->setFocus(Qt::OtherFocusReason);
}

void ajustarTamano(QWidget* ventana, const QRect& area)
{
    const QSize cabe = (area.size() - marcoDe(ventana)).expandedTo(QSize(1, 1));
    ventana->setMinimumSize(ventana->minimumSize().boundedTo(cabe));
    // A form drawn smaller than its fields need (a larger font than its designer's) opens with
    // the room they need, as far as the screen has it.
    ventana->resize(ventana->size().expandedTo(ventana->minimumSizeHint()).boundedTo(cabe));
}

void meterEnArea(QWidget* ventana, const QRect& area)
{
    const QRect marco = ventana->frameGeometry();
    if (area.contains(marco))
        return;
    ventana->move(dentro(marco.x(), marco.width(), area.x(), area.width()),
                  dentro(marco.y(), marco.height(), area.y(), area.height()));
}

QScreen* pantallaDeTrabajo(const QWidget* ventana)
{
    const QWidget* activa = QApplication::activeWindow();
    if (activa != nullptr && activa != ventana && activa->screen() != nullptr)
        return activa->screen();
    return ventana->screen();
}

} // namespace ventanas
