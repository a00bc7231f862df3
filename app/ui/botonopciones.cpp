#include "ui/botonopciones.h"

#include <QMenu>
#include <QStyleOptionButton>
#include <QStylePainter>

BotonOpciones::BotonOpciones(const QString& texto, const QString& titulo, QWidget* parent)
    : QPushButton(texto, parent), mTitulo(titulo)
{
    // Once the menu is set the button shows it on every press by itself; the first press makes it
    // and shows it here.
    connect(this, &QPushButton::pressed, this, [this] {
        if (menu() == nullptr) {
            opciones();
            showMenu();
        }
    });
}

QMenu* BotonOpciones::opciones()
{
    if (menu() == nullptr) {
        auto* hecho = new QMenu(mTitulo, this);
        if (mArmar)
            mArmar(hecho);
        setMenu(hecho);
    }
    return menu();
}

QSize BotonOpciones::sizeHint() const
{
    if (menu() != nullptr)
        return QPushButton::sizeHint();
    // The size of the same button with its menu's arrow.
    QStyleOptionButton option;
    initStyleOption(&option);
    option.features |= QStyleOptionButton::HasMenu;
    QSize tamano = fontMetrics().size(Qt::TextShowMnemonic, text());
    tamano.rwidth() += style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, this);
    return QPushButton::sizeHint().expandedTo(style()->sizeFromContents(QStyle::CT_PushButton, &option, tamano, this));
}

void BotonOpciones::paintEvent(QPaintEvent* event)
{
    if (menu() != nullptr)
        return QPushButton::paintEvent(event);
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.features |= QStyleOptionButton::HasMenu;
    painter.drawControl(QStyle::CE_PushButton, option);
}
