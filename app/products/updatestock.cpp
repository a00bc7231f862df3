/*
 * Books a stock movement for one product. Searching fills the list, select_product() copies the
 * current entry's id into mElegido, and submit() sends that id with the quantity and direction to
 * the database. The choice is held apart from the list, so a later search does not alter it.
 * Success and closing reset the form, while a refusal keeps the entries for another try.
 */
#include "products/updatestock.h"

#include "core/formato.h"
#include "core/slotguard.h"
#include "ui/camponumero.h"
#include "ui/formloader.h"
#include "ui/listanombres.h"

#include <QCloseEvent>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

using namespace Qt::StringLiterals;

UpdateStock::UpdateStock()
{
    forms::loadInto(this, u"updateStock.ui"_s);
    mSubmit = forms::find<QPushButton>(this, u"guardarStock"_s);
    mSelect = forms::find<QPushButton>(this, u"pushButton"_s);
    mInput = forms::find<QLineEdit>(this, u"lineEdit"_s);
    mShow = forms::find<QLineEdit>(this, u"lineEdit_2"_s);
    mList = forms::find<QListWidget>(this, u"listWidget"_s);
    mNewStock = forms::find<QDoubleSpinBox>(this, u"spinBox"_s);
    CampoNumero::comoCantidad(mNewStock);
    mIn = forms::find<QRadioButton>(this, u"radioButton"_s);
    mOut = forms::find<QRadioButton>(this, u"radioButton_2"_s);
    // The name shown must belong to the id in mElegido; typing here would change the one without
    // the other.
    mShow->setReadOnly(true);
    connect(mInput, &QLineEdit::textChanged, this,
            [this](const QString& text) { slotguard::run(this, [this, &text] { update_product_name_list(text); }); });
    connect(mSelect, &QPushButton::clicked, this, [this] { slotguard::run(this, [this] { select_product(); }); });
    // The list of every product is read when the dialog is first shown (showEvent), not while the
    // main window is being made.
}

void UpdateStock::showEvent(QShowEvent* event)
{
    if (mListaPendiente)
        slotguard::run(this, [this] { init_search_dialog(); });
    QDialog::showEvent(event);
}

// Both listings pass through here with rows already read, so the first listing stops being pending
// only once its query has returned.
void UpdateStock::listar(const Rows& rows)
{
    mListaPendiente = false;
    listanombres::llenar(mList, rows, 0, 2);
}

void UpdateStock::init_search_dialog()
{
    listar(db.get_product(u"producto"_s, u""_s));
}

void UpdateStock::update_product_name_list(const QString& text)
{
    listar(db.get_product(u"producto"_s, text));
}

void UpdateStock::select_product()
{
    mShow->clear();
    const QListWidgetItem* item = mList->currentItem();
    // With no current entry the choice becomes a null QVariant, which submit() refuses.
    mElegido = item ? item->data(Qt::UserRole) : QVariant();
    mShow->setText(item ? item->text() : QString());
}

Guardado UpdateStock::submit()
{
    if (mElegido.isNull())
        return Guardado::rechazado(u"Primero elegí un producto"_s);
    // Read before clear() sets the box to 0, and needed again for the refusal text.
    const double cantidad = mNewStock->value();
    // Only the "in" button is asked: whatever is not in is booked as out.
    const bool entrada = mIn->isChecked();
    switch (db.mover_stock(mElegido, cantidad, entrada ? u"updateIn"_s : u"updateOut"_s)) {
    case Database::MovimientoStock::Hecho:
        clear();
        return Guardado::hecho();
    case Database::MovimientoStock::StockInsuficiente: {
        // Read after the refusal and only for the message, where column 1 is the stock: with 2 in
        // stock and 5 asked, it says there are 2 and 5 were wanted. If the product has vanished
        // since, the empty row gives 0.
        const Rows rows = db.get_product_by_id(mElegido);
        // One arg() call with all three texts replaces the markers in a single pass, so a "%2"
        // inside a product name stays as it is.
        return Guardado::rechazado(u"No hay stock suficiente de %1: hay %2 y querés sacar %3."_s.arg(
            mShow->text(), formato::cantidad(rows.value(0).value(1).toDouble()), formato::cantidad(cantidad)));
    }
    case Database::MovimientoStock::ProductoInexistente:
        return Guardado::rechazado(u"El producto elegido ya no existe: puede que se haya eliminado."_s);
    case Database::MovimientoStock::Fallo:
        break;
    }
    return Guardado::rechazado(u"No se pudo guardar el movimiento de stock."_s);
}

void UpdateStock::clear()
{
    mInput->clear();
    mShow->clear();
    mElegido = QVariant();
    mNewStock->setValue(0);
    // Checked before mOut is unchecked: Qt does not let the checked button of an exclusive group
    // be switched off directly.
    mIn->setChecked(true);
    mOut->setChecked(false);
}

void UpdateStock::closeEvent(QCloseEvent* event)
{
    clear();
    QDialog::closeEvent(event);
}
