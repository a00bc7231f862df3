/*
 * Builds a column picker from one list of names: the constructor walks columnas() to make a box
 * for each and records the pair in mCheckboxes, so box order and name order stay the same. A
 * vertical layout stacks title, line, scrolling list and buttons. Aplicar ends in accept(),
 * Cancelar or closing the window in reject(), and the ticks can then be read through checkboxes().
 */
#include "settings/viewcolumns.h"

#include "platform/prompts.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kEstilo = u"QDialog, QWidget, QScrollArea { background-color: white; font-family: Nirmala UI; }"
                        u"QCheckBox { padding: 5px; spacing: 8px; font-size: 11pt; background-color: white; }"
                        u"QCheckBox:hover { background-color: #f5f5f5; border-radius: 4px; }"
                        u"QPushButton { padding: 8px 15px; background-color: #f8f9fa; border: 1px solid #ddd; "
                        u"border-radius: 4px; font-size: 10pt; min-width: 80px; }"
                        u"QPushButton:hover { background-color: lightgreen; }"_s;

} // namespace

const QStringList& ViewColumns::columnas()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QStringList nombres{
        u"Código"_s,  u"Producto"_s,      u"Categoría"_s,        u"Unidad"_s,           u"IVA"_s,
        u"Stock"_s,   u"Precio Compra"_s, u"Precio Minorista"_s, u"Precio Mayorista"_s, u"Entradas"_s,
        u"Salidas"_s, u"Proveedor"_s,     u"Vencimiento"_s};
    return nombres;
}

ViewColumns::ViewColumns(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(u"Columnas visibles"_s);
    setMinimumWidth(350);
    setStyleSheet(kEstilo);

    auto* layout = new QVBoxLayout;
    layout->setSpacing(10);
    layout->setContentsMargins(20, 20, 20, 20);

    auto* titulo = new QLabel(u"Elegí las columnas que querés mostrar:"_s);
    titulo->setStyleSheet(u"font-size: 11pt; font-weight: bold; margin-bottom: 10px; background-color: white;"_s);
    layout->addWidget(titulo);

    auto* separador = new QFrame;
    separador->setFrameShape(QFrame::HLine);
    separador->setFrameShadow(QFrame::Sunken);
    separador->setStyleSheet(u"background-color: #dee2e6; margin: 10px 0px;"_s);
    layout->addWidget(separador);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* lista = new QWidget;
    lista->setStyleSheet(u"background-color: white;"_s);
    auto* listaLayout = new QVBoxLayout(lista);
    for (const QString& nombre : columnas()) {
        auto* box = new QCheckBox(nombre);
        box->setChecked(true);
        // The list holds plain pointers; the boxes belong to the widget tree and die with the
        // dialog.
        mCheckboxes.append({nombre, box});
        listaLayout->addWidget(box);
    }
    listaLayout->addStretch();
    scroll->setWidget(lista);
    layout->addWidget(scroll);

    auto* botones = new QDialogButtonBox;
    mAplicar = botones->addButton(u"Aplicar"_s, QDialogButtonBox::AcceptRole);
    mAplicar->setObjectName(u"aplicar"_s);
    mCancelar = botones->addButton(QDialogButtonBox::Cancel);
    mCancelar->setText(prompts::textoBoton(QDialogButtonBox::Cancel));
    connect(mAplicar, &QPushButton::clicked, this, &QDialog::accept);
    connect(mCancelar, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(botones);
    // The widgets were created without a parent; installing the layout makes the dialog their
    // owner.
    setLayout(layout);
    // Tall enough for every box (measured with the dialog's style): the list scrolls only on a
    // smaller screen.
    lista->ensurePolished();
    // The size is read after polishing and after the list has joined the dialog, because kEstilo
    // reaches it only through its parents.
    scroll->setMinimumHeight(lista->sizeHint().height());
}

void ViewColumns::closeEvent(QCloseEvent* event)
{
    // Sets the result to Rejected and hides the dialog, so the base handler finds it already
    // hidden and lets the event through.
    reject();
    QDialog::closeEvent(event);
}
