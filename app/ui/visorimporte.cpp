/*
 * Paints the value of a QLCDNumber as a line of money text in the widget's font instead of drawing
 * segments. The text is made from value() at each paint, so no copy of the amount has to be kept
 * in step.
 */
#include "ui/visorimporte.h"

#include "core/formato.h"

#include <QFontMetrics>
#include <QPainter>

using namespace Qt::StringLiterals;

VisorImporte::VisorImporte(QWidget* parent) : QLCDNumber(parent), mSimbolo(u"$"_s) {}

void VisorImporte::setSimbolo(const QString& simbolo)
{
    mSimbolo = simbolo;
    update();
}

void VisorImporte::conSimbolo(QLCDNumber* visor, const QString& simbolo)
{
    // A null or plain QLCDNumber gives a null cast and is left as it is.
    if (auto* importe = dynamic_cast<VisorImporte*>(visor))
        importe->setSimbolo(simbolo);
}

QString VisorImporte::texto() const
{
    return formato::dinero(value(), mSimbolo);
}

void VisorImporte::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    drawFrame(&painter);
    const QRect area = contentsRect().adjusted(6, 2, -6, -2);
    QFont fuente = font();
    fuente.setBold(true);
    // An inner height of 60 starts at 40 pixels; the loop below then narrows the text, stopping at
    // 8 even if it is still too wide.
    fuente.setPixelSize(std::max(10, area.height() * 2 / 3));
    const QString mostrado = texto();
    // A long amount shrinks to fit rather than being cut.
    while (fuente.pixelSize() > 8 && QFontMetrics(fuente).horizontalAdvance(mostrado) > area.width())
        fuente.setPixelSize(fuente.pixelSize() - 1);
    painter.setFont(fuente);
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(area, Qt::AlignRight | Qt::AlignVCenter, mostrado);
}
