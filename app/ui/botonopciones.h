#pragma once

#include <QPushButton>

#include <functional>

class QMenu;

/// @brief The "Opción" button of a table row, whose menu is made the first time it is needed.
///
/// A page shows fifty rows and the user opens the menu of one of them, if any: making fifty menus
/// with their actions on every page took longer than reading the page from the database. The
/// button looks and behaves as a button with its menu set from the start.
class BotonOpciones : public QPushButton
{
public:
    BotonOpciones(const QString& texto, const QString& titulo, QWidget* parent = nullptr);

    /// @p armar fills the menu when it is made.
    void al_armar(std::function<void(QMenu*)> armar) { mArmar = std::move(armar); }

    /// The button's menu, made now if it was not yet.
    QMenu* opciones();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString mTitulo;
    std::function<void(QMenu*)> mArmar;
};
