/*
 * Builds simple dialogs in steps that share state through the dialog itself. preparar installs the
 * vertical layout, and boton and aceptarCancelar then append to one common button row at its
 * bottom. preparar must run first, since the row is added to the layout it installs.
 */
#include "ui/standin.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace standin {

namespace {

QBoxLayout* filaDeBotones(QDialog* dialog)
{
    auto* layout = qobject_cast<QVBoxLayout*>(dialog->layout());
    // Found again by its object name, so the first button creates the row and later ones join it.
    if (auto* fila = dialog->findChild<QHBoxLayout*>(u"filaBotones"_s))
        return fila;
    auto* fila = new QHBoxLayout;
    fila->setObjectName(u"filaBotones"_s);
    // The stretch goes in first and pushes the buttons added after it to the end of the row.
    fila->addStretch();
    layout->addLayout(fila);
    return fila;
}

} // namespace

void preparar(QDialog* dialog, const QString& titulo)
{
    dialog->setWindowTitle(titulo);
    dialog->setMinimumWidth(360);
    auto* layout = new QVBoxLayout(dialog);
    auto* nota = new QLabel(u"Esta ventana todavía no está disponible."_s, dialog);
    nota->setObjectName(u"notaProvisoria"_s);
    nota->setWordWrap(true);
    layout->addWidget(nota);
}

QPushButton* boton(QDialog* dialog, const QString& texto, const QString& nombre)
{
    auto* button = new QPushButton(texto, dialog);
    button->setObjectName(nombre);
    // Keeps Enter, typed in a field of the dialog, from pressing this button.
    button->setAutoDefault(false);
    filaDeBotones(dialog)->addWidget(button);
    return button;
}

QDialogButtonBox* aceptarCancelar(QDialog* dialog, const QString& nombre)
{
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    box->setObjectName(nombre);
    box->button(QDialogButtonBox::Ok)->setText(u"Aceptar"_s);
    box->button(QDialogButtonBox::Cancel)->setText(u"Cancelar"_s);
    filaDeBotones(dialog)->addWidget(box);
    return box;
}

} // namespace standin
