// The sale window's product search, cart, totals and cart editing.
#include "sales/sells.h"

#include "core/celdas.h"
#include "core/formato.h"
#include "platform/prompts.h"
#include "sales/cifras.h"
#include "tools/dialogs/disrecdialog.h"
#include "tools/dialogs/quanty.h"
#include "ui/ventanas.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLCDNumber>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace cifras;

namespace {

// Cart columns, and the item data the cells carry besides their texts.
constexpr int kCodigo = 0;
constexpr int kNombre = 1;
constexpr int kPrecio = 2;
constexpr int kCantidad = 3;
constexpr int kImporte = 4;
constexpr int kValor = Qt::UserRole;      ///< the exact number behind a price, quantity or amount
constexpr int kTipo = Qt::UserRole + 1;   ///< the price type of a search or cart row (code column)
constexpr int kExistencia = Qt::UserRole; ///< the exact stored stock (search table's stock column)

const QString kMinorista = u"Precio Minorista"_s;

QTableWidgetItem* celda(const QString& texto)
{
    auto* item = new QTableWidgetItem(texto);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

// For cells whose text alone would lose information: the shown text may be rounded or carry the
// currency sign, so the exact value or the price type travels beside it under rol.
QTableWidgetItem* celda(const QString& texto, int rol, const QVariant& dato)
{
    QTableWidgetItem* item = celda(texto);
    item->setData(rol, dato);
    return item;
}

// Widths go to the columns from 0 onward in list order; columns beyond the end of the list keep
// the width they have.
void anchos(QTableWidget* table, std::initializer_list<int> widths)
{
    int column = 0;
    for (const int width : widths)
        table->setColumnWidth(column++, width);
}

/// The number a cell carries, or its text read as a number once @p moneda is taken out (cells
/// written by other code).
double numero(const QTableWidgetItem* item, const QString& moneda)
{
    if (item == nullptr)
        throw std::runtime_error("falta una celda del carrito");
    // The stored number wins over the text, so sums and products work with the full value and not
    // with what is displayed. An item without that data has its text parsed, and text that cannot
    // be read throws instead of counting as zero.
    const QVariant dato = item->data(kValor);
    if (dato.isValid())
        return dato.toDouble();
    const std::optional<double> valor = formato::leerImporte(item->text(), moneda);
    if (!valor)
        throw std::runtime_error("\"" + item->text().toStdString() + "\" no es un número");
    return *valor;
}

} // namespace

// ---- search ------------------------------------------------------------------------------------

void sells::buscar_prod(const QString& entrie)
{
    // The data store folds case and accents itself; upper-casing first would only spoil that ("ß"
    // would become "SS"). A text found in thousands of products shows its first rows at once and
    // the next ones as the list is scrolled to them.
    const Rows filas = Search::get_products_for_sell(search.db, entrie, 0, kFilasPorPagina);
    mostrar_en_tabla(filas, u"buscador"_s);
    // A full page means more matches may follow, so the id in column 0 of its last row is kept as
    // the point where the next query continues. A search with exactly kFilasPorPagina matches
    // costs one further query, which returns nothing.
    if (filas.size() == kFilasPorPagina)
        mSiguientes = Siguientes{entrie, filas.last().value(0).toLongLong()};
}

void sells::mas_resultados()
{
    if (!mSiguientes)
        return;
    const Rows filas =
        Search::get_products_for_sell(search.db, mSiguientes->texto, mSiguientes->despues, kFilasPorPagina);
    // Another full page moves the mark to its last id; a shorter one, an empty one included, ends
    // the paging. The mark is updated before the rows are appended, so a nested call during the
    // append would not fetch the same page again.
    if (filas.size() == kFilasPorPagina)
        mSiguientes->despues = filas.last().value(0).toLongLong();
    else
        mSiguientes.reset();
    anexar_resultados(filas);
}

void sells::buscar_ahora()
{
    buscar_prod(mBuscador->text());
}

// The type decides between two unrelated actions: "buscador" replaces the search list with filas,
// while another value ignores filas and puts the chosen product into the cart. That is why
// boton_agregar can pass an empty list.
void sells::mostrar_en_tabla(const Rows& filas, const QString& type)
{
    if (type != u"buscador"_s) {
        agregar_al_carrito();
        return;
    }
    vaciar_busqueda();
    anchos(mTableSearch, {140, 220, 100, 70});
    anexar_resultados(filas);
}

void sells::anexar_resultados(const Rows& filas)
{
    if (filas.isEmpty())
        return;
    // The price type is read once for the whole batch and stored in each code cell, so a row
    // remembers which type its price belongs to even if the combo box changes afterwards.
    const QString tipo = mTipoPrecio->currentText();
    const bool minorista = tipo == kMinorista;
    // New rows start below those already listed, which lets the first page and the later ones
    // share this code. The row count grows in one step before the cells are filled.
    const int primera = mTableSearch->rowCount();
    mTableSearch->setUpdatesEnabled(false);
    mTableSearch->setRowCount(primera + static_cast<int>(filas.size()));
    for (int i = 0; i < filas.size(); ++i) {
        const Row& row = filas.at(i);
        const int r = primera + i;
        // Retail takes the price from column 3 of the query row; the other price types take it
        // from column 5.
        const double precio = row.value(minorista ? 3 : 5).toDouble();
        mTableSearch->setItem(r, 0, celda(celdas::plain(row.value(1)), kTipo, tipo));
        mTableSearch->setItem(r, 1, celda(row.value(2).toString()));
        mTableSearch->setItem(r, 2, celda(formato::dinero(precio, mMoneda), kValor, precio));
        mTableSearch->setItem(r, 3, celda(celdas::quantity(row.value(4)), kExistencia, row.value(4).toDouble()));
    }
    mTableSearch->setUpdatesEnabled(true);
}

// Copies the picked row into mElegido, which agregar_al_carrito reads later. The copy does not
// depend on the search table, so the row may disappear before the product is added.
void sells::agregar_prod(int row, int /*column*/)
{
    Elegido elegido;
    for (int c = 0; c < mTableSearch->columnCount(); ++c) {
        if (const QTableWidgetItem* item = mTableSearch->item(row, c))
            elegido.textos << item->text();
    }
    // The numbers are taken only when each column has a cell, because the item pointers are used
    // unchecked here. An incomplete row leaves fewer texts in mElegido, and agregar_al_carrito
    // refuses a choice with fewer than four.
    if (elegido.textos.size() == mTableSearch->columnCount()) {
        elegido.tipo = mTableSearch->item(row, 0)->data(kTipo).toString();
        elegido.precio = mTableSearch->item(row, 2)->data(kValor).toDouble();
        elegido.stock = mTableSearch->item(row, 3)->data(kExistencia).toDouble();
    }
    mElegido = elegido;
}

void sells::boton_agregar()
{
    mostrar_en_tabla({}, u"subtotal"_s);
}

// Listed rows hold the price and type in force when they were appended, so the list is emptied
// instead of being shown under a different type.
void sells::tipo_precio()
{
    vaciar_busqueda();
}

void sells::buscar_codigo()
{
    // A timeout still pending on mPausa is dropped first, so that it cannot fire after this lookup
    // has finished.
    mPausa->stop();
    const QString texto = mBuscador->text();
    const Rows exactos = Search::get_products_for_sell_by_code(search.db, texto.trimmed());
    // Only a single exact match goes straight to the cart. With no match, or with several products
    // under one code, the user has to pick from the ordinary search, which gets the text
    // untrimmed.
    if (exactos.size() == 1) {
        mostrar_en_tabla(exactos, u"buscador"_s);
        // The product passes through the table because agregar_prod reads its texts and numbers
        // back from the cells, so the row must be shown before this call. The column argument is
        // ignored.
        agregar_prod(0, 0);
        agregar_al_carrito();
    } else {
        buscar_prod(texto);
    }
    mBuscador->setFocus();
}

// ---- cart --------------------------------------------------------------------------------------

int sells::fila_de_codigo(const QString& codigo) const
{
    // The comparison is exact, case included, and -1 means that the code is not in the cart. The
    // first matching row is enough because agregar_al_carrito merges repeated codes into one row.
    for (int r = 0; r < mTableSubtotal->rowCount(); ++r) {
        const QTableWidgetItem* item = mTableSubtotal->item(r, kCodigo);
        if (item != nullptr && item->text() == codigo)
            return r;
    }
    return -1;
}

// Quantity and amount are written together so that the amount stays equal to price times quantity;
// code that changes a quantity should go through here. The amount is stored unrounded, and setItem
// deletes the previous items, so pointers to them must not be kept across the call.
void sells::escribir_cantidad(int fila, double cantidad, double precio)
{
    const double importe = precio * cantidad;
    mTableSubtotal->setItem(fila, kCantidad, celda(formato::cantidad(cantidad), kValor, cantidad));
    mTableSubtotal->setItem(fila, kImporte, celda(formato::dinero(importe, mMoneda), kValor, importe));
}

void sells::agregar_al_carrito()
{
    anchos(mTableSubtotal, {140, 220, 100, 100, 100});
    // Four texts are code, name, price and stock; fewer mean that no complete search row has been
    // picked.
    if (mElegido.textos.size() < 4) {
        prompts::critical(this, u"Error"_s, u"Elegí un producto primero"_s);
        return;
    }
    const QString codigo = mElegido.textos.at(0);
    const double cantidad = mCantidad->value();
    const int fila = fila_de_codigo(codigo);
    // One row per product: a second add merges into the row, at the row's own price and type.
    // A merged quantity keeps the quantity box's precision: 0.1 + 0.2 is 0.3, not 0.30000000000000004.
    const double escala = std::pow(10.0, mCantidad->decimals());
    // With two decimals escala is 100: 1.25 in the cart plus 0.5 gives round(175) / 100 = 1.75. A
    // product not yet in the cart takes the box's value as it stands.
    const double total =
        fila >= 0 ? std::round((numero(mTableSubtotal->item(fila, kCantidad), mMoneda) + cantidad) * escala) / escala
                  : cantidad;
    // The limit applies to the merged total, not to the amount being added: 3 in the cart plus 2
    // more is checked as 5. The stock is the one copied from the search row when it was picked.
    if (excede(total, mElegido.stock)) {
        prompts::critical(this, u"Sin stock"_s, u"La cantidad agregada supera tu stock"_s);
    } else if (fila >= 0) {
        escribir_cantidad(fila, total, numero(mTableSubtotal->item(fila, kPrecio), mMoneda));
    } else {
        const int nueva = mTableSubtotal->rowCount();
        mTableSubtotal->insertRow(nueva);
        // The code cell carries the price type as well, because tipo_venta later reads it from
        // there.
        mTableSubtotal->setItem(nueva, kCodigo, celda(codigo, kTipo, mElegido.tipo));
        mTableSubtotal->setItem(nueva, kNombre, celda(mElegido.textos.at(1)));
        mTableSubtotal->setItem(nueva, kPrecio, celda(mElegido.textos.at(2), kValor, mElegido.precio));
        escribir_cantidad(nueva, cantidad, mElegido.precio);
    }
    // Both steps run after a refusal for lack of stock too, not just after a successful add.
    sumar_totales();
    limpiar(u"buscador"_s);
}

// The order of the five texts is a contract: code, name, price, quantity, amount. comprobante
// picks price and quantity by position, so a reordering must be made in both places.
QList<QStringList> sells::filas_de(const QTableWidget* table) const
{
    QList<QStringList> filas;
    for (int r = 0; r < table->rowCount(); ++r) {
        // The numbers go on as plain numbers: the data store and the receipt read them back.
        filas << QStringList{table->item(r, kCodigo)->text(), table->item(r, kNombre)->text(),
                             repr(numero(table->item(r, kPrecio), mMoneda)),
                             repr(numero(table->item(r, kCantidad), mMoneda)),
                             repr(numero(table->item(r, kImporte), mMoneda))};
    }
    return filas;
}

// Two or more different types in the cart give "Precios Variados", and a single shared type gives
// its own name. An empty cart gives an empty string, since value(0) of an empty list is a default
// one.
QString sells::tipo_venta() const
{
    QStringList tipos;
    for (int r = 0; r < mTableSubtotal->rowCount(); ++r) {
        const QString tipo = mTableSubtotal->item(r, kCodigo)->data(kTipo).toString();
        if (!tipos.contains(tipo))
            tipos << tipo;
    }
    return tipos.size() > 1 ? u"Precios Variados"_s : tipos.value(0);
}

// ---- totals ------------------------------------------------------------------------------------

void sells::sumar_totales()
{
    if (mTableSubtotal->rowCount() == 0)
        return;
    double suma = 0.0;
    for (int r = 0; r < mTableSubtotal->rowCount(); ++r)
        suma += numero(mTableSubtotal->item(r, kImporte), mMoneda);
    // The box rounds the sum to its own decimals, and the total is worked out from that rounded
    // figure. total() is called explicitly because a spin box emits no change signal when the new
    // value equals the old one.
    mSubtotal->setValue(suma);
    total();
}

void sells::total()
{
    // A subtotal of 100 with a discount of 10 and a surcharge of 5 gives 95. The display also
    // serves as the store of the total: the charge reads it back from mLcd.
    const double total = centavos(mSubtotal->value() - mDescuento->value() + mRecargo->value());
    mLcd->display(total);
    // The change shown must never belong to an earlier total.
    if (total > 0)
        mVuelto->display(cambio(mClienteEfectivo->value(), total));
}

// ---- cart editing ------------------------------------------------------------------------------

void sells::other_buttons(const QObject* sender)
{
    // Buttons are told apart by object name, so renaming one in the form breaks its branch without
    // a build error. A null sender gives an empty name, which matches no branch.
    const QString nombre = sender != nullptr ? sender->objectName() : QString();
    if (nombre == u"btn_descuento"_s || nombre == u"btn_recargo"_s) {
        if (mSubtotal->value() == 0.0) {
            prompts::warning(this, u"¡Advertencia!"_s, u"Agregá productos para cobrar"_s);
            return;
        }
        dialog_Disc_Rec();
        // The two flags are set as a pair, one of them 1 and the other 0, and aplicar_Btn reads
        // them to decide which box receives the amount.
        mDes = nombre == u"btn_descuento"_s ? 1 : 0;
        mRec = 1 - mDes;
    } else if (nombre == u"btnEliminar"_s) {
        quitar_filas();
    } else if (nombre == u"btnCantidad"_s) {
        abrir_cantidad();
    }
}

void sells::quitar_filas()
{
    QList<int> filas;
    // The selection lists cells, not rows, so a fully selected row turns up once per column and
    // has to be reduced to one entry.
    for (const QModelIndex& index : mTableSubtotal->selectionModel()->selectedIndexes()) {
        if (!filas.contains(index.row()))
            filas << index.row();
    }
    if (filas.isEmpty()) {
        prompts::warning(this, u"¡Atención!"_s, u"Elegí primero los ítems a eliminar"_s);
    } else {
        // Rows go from the highest down because a removal shifts the rows below it: with 1 and 3
        // selected, removing 1 first would turn 3 into 2 and the wrong product would be deleted.
        std::sort(filas.begin(), filas.end(), std::greater<>());
        for (const int fila : filas)
            mTableSubtotal->removeRow(fila);
    }
    limpiar(u"delete_btn"_s);
    sumar_totales();
}

void sells::abrir_cantidad()
{
    const int fila = mTableSubtotal->currentRow();
    const QTableWidgetItem* codigo = fila >= 0 ? mTableSubtotal->item(fila, kCodigo) : nullptr;
    if (codigo == nullptr) {
        prompts::warning(this, u"¡Atención!"_s, u"Elegí un ítem a modificar"_s);
        return;
    }
    const double actual = numero(mTableSubtotal->item(fila, kCantidad), mMoneda);
    // The code is remembered rather than the row number, which could point to another product by
    // the time the quantity is applied. cambiar_cantidad looks the row up again by this code.
    mCodigoCantidad = codigo->text();
    ventanas::alFrente(mQuanty.get(), mQuanty->cantidadDialog());
    mQuanty->init_dialog(actual);
}

void sells::dialog_Disc_Rec()
{
    // Opening (or closing) the dialog changes no figure: only applying writes the one kind applied.
    ventanas::alFrente(mDialogDis.get(), mDialogDis->valor());
}

void sells::aplicar_Btn()
{
    // With neither kind checked the dialog has already said so; it stays open for the choice.
    if (!mDialogDis->cPF()->isChecked() && !mDialogDis->cP()->isChecked())
        return;
    const DescuentoRecargo elegido = mDialogDis->aplicar();
    const double subtotal = mSubtotal->value();
    double importe = 0.0;
    // A missing value, a zero or an empty tag leaves the amount at 0, so applying it clears the
    // chosen kind. With "porcentaje", 10 on a subtotal of 250 becomes 25; other tags take the
    // value as money. What is kept is the amount, so a later change in the cart does not rescale
    // it.
    if (elegido.valorOb && *elegido.valorOb != 0.0 && !elegido.tag.isEmpty())
        importe = elegido.tag == u"porcentaje"_s ? *elegido.valorOb * subtotal / 100.0 : *elegido.valorOb;
    importe = centavos(importe);
    const bool esDescuento = mDes != 0 && mRec == 0;
    // Only a discount is limited by the subtotal; a surcharge may exceed it. A refused discount
    // returns before the dialog is reset or closed, so the value can be corrected.
    if (esDescuento && importe > subtotal) {
        prompts::warning(mDialogDis.get(), u"¡Atención!"_s, u"El descuento no puede superar el subtotal"_s);
        return;
    }
    (esDescuento ? mDescuento : mRecargo)->setValue(importe);
    mDialogDis->valor()->setValue(0);
    mDialogDis->close();
}

void sells::cambiar_cantidad()
{
    // Every failure inside ends as a warning, so the steps after the catch run in all cases and
    // the dialog is not left open with an old code.
    try {
        const double cantidad = mQuanty->obtenerCantidad();
        const int fila = mCodigoCantidad ? fila_de_codigo(*mCodigoCantidad) : -1;
        if (fila < 0)
            throw std::runtime_error("el producto ya no está en el carrito");
        if (cantidad <= 0.0) {
            prompts::warning(mQuanty.get(), u"¡Atención!"_s, u"La cantidad debe ser mayor que 0"_s);
        } else {
            const double precio = numero(mTableSubtotal->item(fila, kPrecio), mMoneda);
            // The stock is read again from the database, because the figure in mElegido belongs to
            // the last product picked in the search, which need not be this one.
            const Rows stock =
                db.search_all(u"SELECT stock FROM productos WHERE codigo = ? ORDER BY id"_s, {*mCodigoCantidad});
            if (stock.isEmpty())
                throw std::runtime_error("no se encontró el producto " + mCodigoCantidad->toStdString());
            // The new quantity replaces the old one, so it is compared alone and not added to what
            // the row already holds.
            if (excede(cantidad, stock.first().value(0).toDouble()))
                prompts::warning(mQuanty.get(), u"¡Atención!"_s, u"No tenés ese stock disponible"_s);
            else
                escribir_cantidad(fila, cantidad, precio);
        }
    } catch (const std::exception& e) {
        prompts::warning(mQuanty.get(), u"¡Atención!"_s, u"Error: "_s + QString::fromUtf8(e.what()));
    }
    // Reached after success, refusal and error alike: the box goes back to 1 and the code is
    // forgotten, so the next change has to start from abrir_cantidad.
    mQuanty->close();
    mQuanty->cantidadDialog()->setValue(1);
    mCodigoCantidad.reset();
    sumar_totales();
}
