/*
 * Shows the total purchase value, the total sale value and their difference, counted by either
 * entradas or stock. The opening, a click on a box and the reset on closing all end in
 * verificar_check, which keeps one box checked, queries both totals and fills the labels through
 * dinero. The constructor only loads the form and wires the boxes, so inicio_ventana has to run
 * before there are figures.
 */
#include "tools/report/costosganancias.h"

#include "data/search.h"
#include "ui/formloader.h"
#include "ui/slotguard.h"

#include "korvent/utils/numtext.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>

using namespace Qt::StringLiterals;

namespace {

const QString kEntradas = u"entradas"_s;
const QString kStock = u"stock"_s;

/// @p digits (no sign) with a "." before every group of three, counted from the right.
QString agrupar(const QString& digits)
{
    QString grouped;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A dot goes in where the digits left are a multiple of three: "1234567" gets one before
        // index 1 and index 4, giving "1.234.567". The i > 0 test keeps "123" from starting with a
        // dot.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += u'.';
        grouped += digits.at(i);
    }
    return grouped;
}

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
        // clicked fires for the user's clicks and not for setChecked, so verificar_check can set
        // the boxes without calling itself again.
        connect(box, &QCheckBox::clicked, this,
                [this, senal] { slotguard::run(this, [&] { verificar_check(senal); }); });
    };
    conectar(mCheckEntradas, kEntradas);
    conectar(mCheckStock, kStock);
}

QString CostosGanancias::dinero(double valor)
{
    if (valor == 0.0)
        return u"0"_s;
    QString fijo = QString::fromStdString(korvent::fixed(valor, 2));
    QString signo;
    // The sign comes off first because agrupar counts every character as a digit: -1234.5 becomes
    // "$-1.234,50".
    if (fijo.startsWith(u'-')) {
        signo = u"-"_s;
        fijo.remove(0, 1);
    }
    const qsizetype punto = fijo.indexOf(u'.');
    if (punto < 0) // inf or nan: nothing to group
        return u"$"_s + signo + fijo;
    return u"$"_s + signo + agrupar(fijo.left(punto)) + u","_s + fijo.mid(punto + 1);
}

void CostosGanancias::inicio_ventana()
{
    mCheckEntradas->setChecked(true);
    verificar_check(kEntradas);
}

void CostosGanancias::verificar_check(const QString& senal)
{
    if (senal != kEntradas && senal != kStock) {
        for (QLabel* figura : {mTotinv, mTotven, mTotgan})
            figura->setText(u"0"_s);
        return;
    }
    // Clicking the checked box would clear it; setting both from senal checks it again.
    mCheckEntradas->setChecked(senal == kEntradas);
    mCheckStock->setChecked(senal == kStock);
    // Both totals are read before any label changes, so a query that throws leaves the three
    // earlier figures together.
    const double compra = Search::get_total_purchase_price(mDb, senal);
    const double venta = Search::get_total_sale_price(mDb, senal);
    mTotinv->setText(dinero(compra));
    mTotven->setText(dinero(venta));
    mTotgan->setText(dinero(venta - compra));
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
