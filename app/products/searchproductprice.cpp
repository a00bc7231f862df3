/*
 * Finds a product by typed text or scanned code and shows its stock and prices. Typing refills the
 * list; a click, an activation or Enter leads to selected_product(), which reads the product again
 * by the id held in the list entry and fills the labels. buscar_codigo() only decides which entry
 * becomes current before taking that same path. mListaPendiente puts off the first full listing
 * until the dialog is shown.
 */
#include "products/searchproductprice.h"

#include "core/formato.h"
#include "core/slotguard.h"
#include "data/search.h"
#include "platform/prompts.h"
#include "ui/formloader.h"
#include "ui/listanombres.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

using namespace Qt::StringLiterals;

namespace {

/// A price in the shop's money form; nothing for no price.
QString precio(const QVariant& value, const QString& moneda)
{
    // A stored price of 0 is not null and is still written as money; only a missing one leaves the
    // label blank.
    return value.isNull() ? QString() : formato::dinero(value.toDouble(), moneda);
}

} // namespace

SearchProductPrice::SearchProductPrice()
{
    forms::loadInto(this, u"search.ui"_s);
    mInput = forms::find<QLineEdit>(this, u"lineEdit"_s);
    mList = forms::find<QListWidget>(this, u"listWidget"_s);
    mCodigo = forms::find<QLabel>(this, u"label_8"_s);
    mMinorista = forms::find<QLabel>(this, u"label_2"_s);
    mMayorista = forms::find<QLabel>(this, u"label_4"_s);
    mStock = forms::find<QLabel>(this, u"label_6"_s);
    connect(mInput, &QLineEdit::textChanged, this,
            [this](const QString& text) { slotguard::run(this, [this, &text] { update_product_name_list(text); }); });
    connect(mList, &QListWidget::itemClicked, this, [this] { slotguard::run(this, [this] { selected_product(); }); });
    // Covers the keyboard as well as the mouse. A double click can raise both signals, which
    // merely reads the same product again.
    connect(mList, &QListWidget::itemActivated, this, [this] { slotguard::run(this, [this] { selected_product(); }); });
    connect(mInput, &QLineEdit::returnPressed, this, [this] { slotguard::run(this, [this] { buscar_codigo(); }); });
    // The list of every product is read when the dialog is first shown (showEvent), not while the
    // main window is being made.
}

void SearchProductPrice::showEvent(QShowEvent* event)
{
    if (mListaPendiente)
        slotguard::run(this, [this] { init_search_dialog(); });
    QDialog::showEvent(event);
}

void SearchProductPrice::init_search_dialog()
{
    update_product_name_list(QString());
}

void SearchProductPrice::update_product_name_list(const QString& text)
{
    // Cleared by whichever listing comes first, so a filter set before the first show is not
    // replaced by the full list in showEvent.
    mListaPendiente = false;
    listanombres::llenar(mList, db.get_product(u"producto"_s, text.toUpper()), 0, 2);
}

void SearchProductPrice::selected_product()
{
    const QListWidgetItem* item = mList->currentItem();
    // Without a current entry no query is made; both failures arrive as empty rows, and item then
    // tells which warning fits.
    const Rows rows = item ? db.get_product_by_id(item->data(Qt::UserRole)) : Rows();
    if (rows.isEmpty()) {
        prompts::warning(this, u"¡Atención!"_s,
                         item ? u"El producto ya no existe: puede que se haya eliminado."_s
                              : u"Elegí un producto de la lista."_s);
        return;
    }
    const Row& producto = rows.first();
    // Columns of this query: 0 code, 1 stock, 2 retail price, 3 wholesale price.
    mCodigo->setText(producto.value(0).toString());
    mStock->setText(producto.value(1).isNull() ? u"0"_s : formato::cantidad(producto.value(1).toDouble()));
    const QString moneda = Search::get_currency(db);
    mMinorista->setText(precio(producto.value(2), moneda));
    mMayorista->setText(precio(producto.value(3), moneda));
}

void SearchProductPrice::buscar_codigo()
{
    const Rows exactos = Search::get_products_for_sell_by_code(db, mInput->text().trimmed());
    // The fallback when no code matches exactly: a lone entry is taken. With "12" typed and codes
    // 12 and 123 listed there are two entries, so only the exact match can decide, and it picks
    // 12.
    QListWidgetItem* elegido = mList->count() == 1 ? mList->item(0) : nullptr;
    if (!exactos.isEmpty()) {
        const QVariant id = exactos.first().value(0);
        // An exact match counts only if it is also in the list, because selected_product() works
        // on a list entry. Otherwise the fallback stands.
        for (int i = 0; i < mList->count(); ++i) {
            if (mList->item(i)->data(Qt::UserRole) == id) {
                elegido = mList->item(i);
                break;
            }
        }
    }
    // The whole text stays selected, so the next scan replaces it instead of being appended to it.
    mInput->selectAll();
    if (elegido == nullptr) {
        // Nothing found: the panel must not go on showing the price of the product scanned before.
        vaciar_panel();
        return;
    }
    // Must come first: selected_product() takes no argument and reads the list's current entry.
    mList->setCurrentItem(elegido);
    selected_product();
}

// Leaves blanks, meaning nothing was found, whereas clear() writes "0" for prices and stock.
void SearchProductPrice::vaciar_panel()
{
    mCodigo->clear();
    mMinorista->clear();
    mMayorista->clear();
    mStock->clear();
}

void SearchProductPrice::clear()
{
    mInput->clear();
    // mInput->clear() refills the list only if the field held text; this call covers a field that
    // was already empty.
    update_product_name_list(QString());
    mCodigo->setText(QString());
    mMinorista->setText(u"0"_s);
    mMayorista->setText(u"0"_s);
    mStock->setText(u"0"_s);
}

void SearchProductPrice::closeEvent(QCloseEvent* event)
{
    clear();
    QDialog::closeEvent(event);
}
