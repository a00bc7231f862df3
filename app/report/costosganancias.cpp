/*
 * Shows total cost, total sale value and the gain between them, based on either entries or stock.
 * Opening, clicks and the reset all go through verificar_check(), which sets both boxes, queries
 * the totals and writes the labels. No figures are kept, so each call reads them afresh. Closing
 * deletes the window, so its owner must not use the pointer afterwards.
 */
#include "report/costosganancias.h"

#include "core/formato.h"
#include "core/slotguard.h"
#include "data/search.h"
#include "ui/formloader.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>

using namespace Qt::StringLiterals;

namespace {

// These texts both identify the clicked box and go to the Search totals as their argument, so
// altering one alters the query too.
const QString kEntradas = u"entradas"_s;
const QString kStock = u"stock"_s;

} // namespace

CostosGanancias::CostosGanancias()
{
    forms::loadInto(this, u"gastos_ganancias.ui"_s);
    // A new report is made at every opening; a closed one is of no further use.
    setAttribute(Qt::WA_DeleteOnClose);
    mTotinv = forms::find<QLabel>(this, u"totinv"_s);
    mTotven = forms::find<QLabel>(this, u"totven"_s);
    mTotgan = forms::find<QLabel>(this, u"totgan"_s);
    mCheckEntradas = forms::find<QCheckBox>(this, u"checkEntradas"_s);
    mCheckStock = forms::find<QCheckBox>(this, u"checkStock"_s);

    const auto conectar = [this](QCheckBox* box, const QString& senal) {
        // clicked, unlike toggled, is not emitted by setChecked, so verificar_check() can set the
        // boxes without calling itself again. senal is copied because the slot outlives conectar.
        connect(box, &QCheckBox::clicked, this,
                [this, senal] { slotguard::run(this, [&] { verificar_check(senal); }); });
    };
    conectar(mCheckEntradas, kEntradas);
    conectar(mCheckStock, kStock);
}

void CostosGanancias::inicio_ventana()
{
    mCheckEntradas->setChecked(true);
    verificar_check(kEntradas);
}

void CostosGanancias::verificar_check(const QString& senal)
{
    // An unknown signal zeroes the figures and leaves the boxes alone.
    if (senal != kEntradas && senal != kStock) {
        for (QLabel* figura : {mTotinv, mTotven, mTotgan})
            figura->setText(u"0"_s);
        return;
    }
    // Setting both makes the boxes alternatives: a click on the checked one unchecks it, and this
    // checks it again.
    mCheckEntradas->setChecked(senal == kEntradas);
    mCheckStock->setChecked(senal == kStock);
    const double compra = Search::get_total_purchase_price(mDb, senal);
    const double venta = Search::get_total_sale_price(mDb, senal);
    const QString moneda = Search::get_currency(mDb);
    // Written after all three reads, so the labels never mix two bases. Purchases of 800 and sales
    // of 1000 show a gain of 200; lower sales give a negative one.
    mTotinv->setText(formato::dinero(compra, moneda));
    mTotven->setText(formato::dinero(venta, moneda));
    mTotgan->setText(formato::dinero(venta - compra, moneda));
}

void CostosGanancias::clear()
{
    mCheckEntradas->setChecked(true);
    mCheckStock->setChecked(false);
    verificar_check(kEntradas);
}

void CostosGanancias::closeEvent(QCloseEvent* event)
{
    // The window closes all the same when the figures of the reset cannot be read.
    slotguard::run(this, [this] { clear(); });
    QDialog::closeEvent(event);
}
