#pragma once

// The screens of the GUI tests (tests/testkit_qt/pantallas.json, which the GUI test main hands to
// the offscreen platform): its own 800×600 primary screen, and the two small screens the shop's
// laptops have, 1280×720 and 1366×768, side by side to its right.

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QString>
#include <QWidget>

namespace testkit {

/// The test screen named @p nombre ("1280x720", "1366x768"); null when there is none.
inline QScreen* pantalla(const QString& nombre)
{
    for (QScreen* s : QGuiApplication::screens())
        if (s->name() == nombre)
            return s;
    return nullptr;
}

/// Puts the top-level @p ventana on @p s, at the top-left corner of its available area; windows
/// opened from now on without a parent appear there too (Qt puts them on the screen of the pointer).
inline void llevarA(QWidget* ventana, QScreen* s)
{
    ventana->setScreen(s);
    ventana->move(s->availableGeometry().topLeft());
    QCursor::setPos(s->availableGeometry().center());
}

} // namespace testkit
