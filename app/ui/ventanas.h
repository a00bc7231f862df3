#pragma once

// Where the program's windows appear: on the screen the shopkeeper works on, whole, and in front
// when they are asked for.

class QRect;
class QScreen;
class QWidget;

namespace ventanas {

/// Brings @p ventana to the front as the active window, showing it when hidden, with the focus in
/// @p campo (when given): the field the typing starts in, so a scanned code never lands elsewhere.
/// A window asked for again while it lies behind another comes forward all the same, so nothing is
/// typed into a window the user cannot see. A hidden window is first sized to fit the screen it
/// opens on (ajustarTamano), and once shown it is kept inside that screen's available area.
void alFrente(QWidget* ventana, QWidget* campo = nullptr);

/// Sizes the top-level @p ventana so that the window with its frame fits @p area (a screen's
/// available area): a minimum size set on it and its size are bounded by the area, and a size
/// smaller than its layout needs grows to that need as far as the area allows. Before the first
/// show the desktop has not told the frame yet: a title bar and borders are allowed for.
void ajustarTamano(QWidget* ventana, const QRect& area);

/// Moves the top-level @p ventana so that its frame lies inside @p area, when it fits there; it
/// does not move a window already inside.
void meterEnArea(QWidget* ventana, const QRect& area);

/// The screen a window opened now appears on: the screen of the active window (the one it is opened
/// from), else @p ventana's own.
[[nodiscard]] QScreen* pantallaDeTrabajo(const QWidget* ventana);

} // namespace ventanas
