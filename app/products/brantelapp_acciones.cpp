// The main window's record actions (save, edit, cancel, delete for every record kind) and its
// product tools. The save and edit actions are minimal until the product and contact dialogs
// exist: they are wired and run, and the dialogs complete them here.
#include "startup/brantelapp.h"

#include "contacts/clientes.h"
#include "contacts/proveedores.h"
#include "platform/prompts.h"
#include "products/productos.h"
#include "tools/dialogs/traducir.h"
#include "tools/products/categorias.h"
#include "tools/products/changeprice.h"
#include "tools/products/searchproductprice.h"
#include "tools/products/updatestock.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QTableWidget>

using namespace Qt::StringLiterals;

namespace {

/// The text of the item at @p row, @p column of @p table; empty when there is none.
QString celda(const QTableWidget* table, int row, int column)
{
    // QTableWidget gives a null item for a cell never filled and for a row out of range, such as
    // the -1 of a table with no current row.
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QString();
}

} // namespace

void BrantelApp::guardar_nuevo(const QString& Flag)
{
    // Saving needs the add dialogs' fields, which come with the product and contact dialogs.
    Q_UNUSED(Flag)
}

void BrantelApp::cancelar_boton(const QString& Flag, const std::optional<QString>& param)
{
    // A missing param compares unequal to the text, so it selects the edit dialog, just as any
    // value other than "agregar" does.
    const bool agregar = param == u"agregar"_s;
    QDialog* dialog = nullptr;
    // The two dialogs of each pair have different types, so one side is cast to QDialog* to give
    // the conditional a common type. A Flag that is neither product nor supplier falls through to
    // the client dialogs.
    if (Flag == u"producto"_s)
        dialog = agregar ? static_cast<QDialog*>(nuevo_producto.get()) : actualizar_producto.get();
    else if (Flag == u"proveedor"_s)
        dialog = agregar ? static_cast<QDialog*>(nuevo_proveedor.get()) : actualizar_proveedor.get();
    else
        dialog = agregar ? static_cast<QDialog*>(nuevo_cliente.get()) : actualizar_cliente.get();
    dialog->close();
}

void BrantelApp::modificar_boton(const QString& Flag)
{
    // Saving needs the edit dialogs' fields, which come with the product and contact dialogs.
    Q_UNUSED(Flag)
}

void BrantelApp::guardar_nuevo_stock()
{
    // submit() answers with the text of the error, and an empty text means the stock was stored.
    // On an error the dialog stays open and comes back to the front after the warning, so the
    // entry can be corrected.
    const QString error = stockUpdate->submit();
    if (!error.isEmpty()) {
        prompts::warning(this, u"¡Atención!"_s, error);
        stockUpdate->raise();
        return;
    }
    // The product data is refreshed before filter_producto() runs, so the filter works on the new
    // stock.
    refresh(u"producto"_s);
    stockUpdate->close();
    filter_producto();
}

void BrantelApp::guardarPre()
{
    // Three outcomes: an empty text means saved, so the dialog closes and the products are
    // refreshed and filtered again; "Error usuario" only brings the dialog back to the front, with
    // no message from here; any other text also shows a general failure warning.
    const QString resultado = changePrice->guardarPrecio();
    if (resultado.isEmpty()) {
        changePrice->close();
        refresh(u"producto"_s);
        filter_producto();
    } else if (resultado == u"Error usuario"_s) {
        changePrice->raise();
    } else {
        prompts::warning(this, u"Error"_s, u"No se pudo guardar el nuevo precio"_s);
        changePrice->raise();
    }
}

void BrantelApp::categorias_dialog()
{
    categorias->show();
    // Index -1 leaves the filter combo with nothing chosen, and the category combo is hidden along
    // with it.
    filtroproductos->setCurrentIndex(-1);
    filtrocatcombo->hide();
}

void BrantelApp::action_editar_triggered(QTableWidget* table, const QString& Flag)
{
    const int row = table->currentRow();
    const QVariant id = record_id(table, row);
    // Exactly one of the three optionals is filled, and that choice tells actualizar_dialog which
    // dialog to open. The name or code comes from column 1 for products and clients, and from
    // column 2 for suppliers. The id travels beside it because the text alone may match several
    // records.
    if (Flag == u"Productos"_s)
        actualizar_dialog(celda(table, row, 1), std::nullopt, std::nullopt, id);
    else if (Flag == u"Proveedores"_s)
        actualizar_dialog(std::nullopt, celda(table, row, 2), std::nullopt, id);
    else
        actualizar_dialog(std::nullopt, std::nullopt, celda(table, row, 1), id);
}

void BrantelApp::actualizar_dialog(const std::optional<QString>& product_code,
                                   const std::optional<QString>& supplier_name,
                                   const std::optional<QString>& client_name, const QVariant& id)
{
    // The test is whether the optional holds a value, not whether its text is empty: a product
    // with a blank code still opens the product dialog. The client dialog is the fallback when
    // neither a code nor a supplier name is given, and it then accepts a missing name as an empty
    // text.
    if (product_code) {
        actualizar_producto->show();
        actualizar_producto->init_product_list(*product_code, id);
        actualizar_producto->raise();
    } else if (supplier_name) {
        actualizar_proveedor->show();
        actualizar_proveedor->init_suppler_list(*supplier_name, id);
        actualizar_proveedor->raise();
    } else {
        actualizar_cliente->show();
        actualizar_cliente->init_client_list(client_name.value_or(QString()), id);
        actualizar_cliente->raise();
    }
}

// Records are deleted by the id their row keeps: names and codes may repeat.
void BrantelApp::action_eliminar_triggered(QTableWidget* table, const QString& Flag)
{
    const int row = table->currentRow();
    if (row < 0)
        return;
    const QVariant id = record_id(table, row);
    // Any Flag outside the three record kinds is treated as a sale, here and in the last branch
    // below. A new record kind therefore needs its own name in both places, or its rows would be
    // deleted as sales.
    const bool venta = Flag != u"Productos"_s && Flag != u"Proveedores"_s && Flag != u"Clientes"_s;
    // The name shown in the question is in column 2 for products and suppliers and in column 1 for
    // clients. A sale's question does not use it.
    const QString nombre = celda(table, row, Flag == u"Productos"_s || Flag == u"Proveedores"_s ? 2 : 1);
    const QString pregunta =
        venta ? u"¿Estás seguro de eliminar esta venta?"_s : u"¿Estás seguro de eliminar "_s + nombre + u"?"_s;
    // An answer of 0 is the yes; any other result leaves the record untouched.
    if (traducir->traducir(u"si_no"_s, u"¡Atención!"_s, pregunta).exec() != 0)
        return;

    if (Flag == u"Productos"_s) {
        db.delete_item(u"productos"_s, id, u"id"_s);
        refresh(u"producto"_s);
    } else if (Flag == u"Proveedores"_s) {
        db.delete_item(u"proveedores"_s, id, u"id"_s);
        refresh(u"proveedor"_s);
    } else if (Flag == u"Clientes"_s) {
        db.delete_item(u"clientes"_s, id, u"id"_s);
        refresh(u"cliente"_s);
    } else {
        // The stock goes back first: it is read from the sale's lines.
        const QString n_venta = celda(table, row, 2);
        // Both cells are copied before refresh() runs, so the payment test that follows it does
        // not depend on this row still being in the table.
        const QString met_pago = celda(table, row, 8);
        // A sale is spread over several tables tied by its number, not by the row's id: the column
        // is n_venta in ventas and venta_num in registros_ventas and cuenta_corriente. The last
        // one is touched only for sales paid on "Cta. Corriente".
        db.update_stock(n_venta, {}, u"delete"_s);
        db.delete_item(u"ventas"_s, n_venta, u"n_venta"_s);
        db.delete_item(u"registros_ventas"_s, n_venta, u"venta_num"_s);
        refresh(u"ventas"_s);
        if (met_pago == u"Cta. Corriente"_s)
            db.delete_item(u"cuenta_corriente"_s, n_venta, u"venta_num"_s);
    }
}

void BrantelApp::ventana_nuevo_prod()
{
    // The combos are updated before the dialog appears, since it is kept between uses and not
    // built anew here.
    nuevo_producto->update_combos();
    nuevo_producto->show();
}

void BrantelApp::copiar_codigo_producto()
{
    const int row = ui.tableProd->currentRow();
    // A null item covers both no current row and a row whose code cell was never filled, so one
    // warning serves the two cases and the clipboard keeps its content.
    const QTableWidgetItem* item = row >= 0 ? ui.tableProd->item(row, 1) : nullptr;
    if (item == nullptr) {
        prompts::warning(this, u"¡Atención!"_s, u"Debes seleccionar un producto primero"_s);
        return;
    }
    QApplication::clipboard()->setText(item->text());
    prompts::information(this, u"Copiar código"_s, u"Código copiado exitosamente."_s);
}

void BrantelApp::cambiar_precio_producto()
{
    const int row = ui.tableProd->currentRow();
    if (row < 0) {
        prompts::warning(this, u"¡Atención!"_s, u"Elige un producto primero"_s);
        return;
    }
    changePrice->show();
    // Columns 1 and 2 of the product table hold the code and the name, the same cells that the
    // edit and delete actions read.
    changePrice->inicio_ventana(celda(ui.tableProd, row, 1), celda(ui.tableProd, row, 2));
    changePrice->raise();
}

void BrantelApp::stock_update_dialog()
{
    stockUpdate->show();
    stockUpdate->raise();
}

void BrantelApp::consultar_precio_producto()
{
    consultarPrecioProducto->show();
    consultarPrecioProducto->raise();
}
