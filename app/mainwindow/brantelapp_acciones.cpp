// The main window's record actions (save, edit, cancel, delete for every record kind) and its
// product tools. Records are addressed by the id their table row keeps: names and codes may repeat.
#include "mainwindow/brantelapp.h"

#include "contacts/clientes.h"
#include "contacts/proveedores.h"
#include "core/celdas.h"
#include "core/formato.h"
#include "data/search.h"
#include "invoice/textos_factura.h"
#include "platform/prompts.h"
#include "products/categorias.h"
#include "products/changeprice.h"
#include "products/productos.h"
#include "products/searchproductprice.h"
#include "products/updatestock.h"
#include "sales/ventas.h"
#include "tools/dialogs/traducir.h"
#include "ui/tablaregistros.h"
#include "ui/ventanas.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>

#include <functional>
#include <optional>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

/// The text at @p row, @p column of @p table; empty when there is none.
QString celda(const TablaRegistros* table, int row, int column)
{
    return table->texto(row, column);
}

/// What follows a save or an edit of @p dialogo: on success @p hecho; on a refusal the reason in a
/// warning titled @p titulo (after @p prefijo) over the dialog, unless the dialog has warned
/// already, then the dialog comes to the front with the user's entries.
void concluir(QDialog* dialogo, const Guardado& resultado, const QString& titulo, const QString& prefijo,
              const std::function<void()>& hecho)
{
    // The callback runs before this function returns, so callers can hand in lambdas that capture
    // their own arguments by reference.
    if (resultado.ok()) {
        hecho();
        return;
    }
    if (resultado.estado == Guardado::Estado::Rechazado)
        prompts::warning(dialogo, titulo, prefijo + resultado.mensaje);
    dialogo->raise();
}

} // namespace

// The add_new_* call is evaluated first, as an argument, so concluir only sees its outcome and
// runs the lambda if the record was stored. On a refusal nothing is cleared or closed. Any flag
// other than "producto" and "proveedor" is handled as a customer.
void BrantelApp::guardar_nuevo(const QString& Flag)
{
    if (Flag == u"producto"_s) {
        concluir(nuevo_producto.get(), nuevo_producto->add_new_product(), u"¡Atención!"_s, {}, [&] {
            nuevo_producto->clear_data();
            nuevo_producto->close();
            refresh(Flag);
        });
    } else if (Flag == u"proveedor"_s) {
        concluir(nuevo_proveedor.get(), nuevo_proveedor->add_new_supplier(), u"¡Atención!"_s, {}, [&] {
            nuevo_proveedor->close();
            nuevo_proveedor->clear_data();
            // The new product dialog offers suppliers to choose from, so its lists are reloaded
            // once one has been added.
            nuevo_producto->update_combos();
            refresh(Flag);
        });
    } else {
        concluir(nuevo_cliente.get(), nuevo_cliente->add_new_client(), u"¡Atención!"_s, {}, [&] {
            nuevo_cliente->close();
            nuevo_cliente->clear_data();
            // The sale dialog and the customer locality combo both draw on the customers, so they
            // are brought up to date along with the table.
            nueva_venta->update_combos();
            combo_cliente_localidad();
            refresh(Flag);
        });
    }
}

void BrantelApp::cancelar_boton(const QString& Flag, const std::optional<QString>& param)
{
    // An absent param compares unequal to the text, so anything but "agregar" picks the edit
    // dialog.
    const bool agregar = param == u"agregar"_s;
    QDialog* dialog = nullptr;
    // The cast gives both arms of each conditional one pointer type; the add and edit dialogs are
    // different classes and would not convert to each other.
    if (Flag == u"producto"_s)
        dialog = agregar ? static_cast<QDialog*>(nuevo_producto.get()) : actualizar_producto.get();
    else if (Flag == u"proveedor"_s)
        dialog = agregar ? static_cast<QDialog*>(nuevo_proveedor.get()) : actualizar_proveedor.get();
    else
        dialog = agregar ? static_cast<QDialog*>(nuevo_cliente.get()) : actualizar_cliente.get();
    dialog->close();
}

// An edited product has only its own row rewritten, while an edited customer or supplier reloads
// its table and the lists that offer it. As in guardar_nuevo, the update runs first and concluir
// acts on its result.
void BrantelApp::modificar_boton(const QString& Flag)
{
    if (Flag == u"producto"_s) {
        // reescribir_producto throws when the saved product can no longer be read back, and that
        // exception passes through concluir to here.
        try {
            concluir(actualizar_producto.get(), actualizar_producto->update_product_info(), u"¡Atención!"_s,
                     u"Error: "_s, [&] {
                         // The row is rewritten before the dialog closes, so if that throws, the
                         // dialog is still open to carry the warning.
                         reescribir_producto(actualizar_producto->record_id());
                         actualizar_producto->close();
                     });
        } catch (const std::exception& e) {
            prompts::warning(actualizar_producto.get(), u"¡Atención!"_s, u"Error: "_s + QString::fromUtf8(e.what()));
            actualizar_producto->raise();
        }
    } else if (Flag == u"cliente"_s) {
        concluir(actualizar_cliente.get(), actualizar_cliente->update_client_info(), u"¡Atención!"_s,
                 u"Intentá de nuevo: "_s, [&] {
                     actualizar_cliente->close();
                     nueva_venta->update_combos();
                     combo_cliente_localidad();
                     refresh(u"cliente"_s);
                 });
    } else {
        concluir(actualizar_proveedor.get(), actualizar_proveedor->update_supplier_info(), u"¡Atención!"_s,
                 u"Intentá de nuevo: "_s, [&] {
                     actualizar_proveedor->close();
                     nuevo_producto->update_combos();
                     refresh(u"proveedor"_s);
                 });
    }
}

// The edited product's row of the loaded page shows what is stored now, without reloading the page:
// the page, the scroll position and the filter stay. A product not on the page changes nothing.
void BrantelApp::reescribir_producto(const QVariant& id)
{
    // The product is read again from the database instead of being taken from the dialog, so the
    // row shows the values as stored.
    const Rows rows = db.get_data_by_id(u"productos"_s, id);
    if (rows.isEmpty())
        throw std::runtime_error("el producto guardado ya no está en la base de datos");
    TablaRegistros* table = ui.tableProd;
    int fila = -1;
    // The search stops at the first row whose kept id matches. It goes by id because two products
    // may share a name or a code.
    for (int r = 0; r < table->rowCount() && fila < 0; ++r)
        if (record_id(table, r) == id)
            fila = r;
    if (fila < 0)
        return;
    const Row& p = rows.first();
    const QString moneda = Search::get_currency(db);
    const Rows categoria = db.get_categorias(p.value(9));
    // A null or zero supplier id converts to 0 and skips the lookup. Both that case and a supplier
    // whose name comes back empty end up as "Sin especificar".
    const QVariant proveedor = p.value(7).toLongLong() != 0 ? db.supplier_name(p.value(7)) : QVariant();
    const QString proveedorTexto = proveedor.toString().isEmpty() ? u"Sin especificar"_s : proveedor.toString();
    QStringList textos;
    // The row's present texts are collected from column 1 on, so the text of column c sits at
    // index c - 1 of the list.
    for (int c = 1; c < table->columnCount(); ++c)
        textos << table->texto(fila, c);
    // Each pair names its table column, so the order of the pairs is free. Column 11 is worked
    // out, not stored: with 12 in value 6 and 5 in value 10, column 9 shows 12, column 10 shows 5
    // and column 11 shows 7. The indexes into p follow the column order of the row that
    // get_data_by_id returns, and must change with it.
    const QList<QPair<int, QString>> celdas{
        {2, p.value(0).toString()},
        {3, categoria.isEmpty() ? u"Sin categoría"_s : categoria.first().value(0).toString()},
        {4, p.value(1).toString()},
        {5, celdas::rate(p.value(2))},
        {11, formato::cantidad(p.value(6).toDouble() - p.value(10).toDouble())},
        {6, celdas::money(moneda, p.value(3))},
        {7, celdas::money(moneda, p.value(4))},
        {8, celdas::money(moneda, p.value(5))},
        {9, formato::cantidad(p.value(6).toDouble())},
        {10, formato::cantidad(p.value(10).toDouble())},
        {12, proveedorTexto},
        {13, celdas::fecha(p.value(8))},
    };
    // Column 2 goes to index 1 and column 13 to index 12, so the table needs at least 14 columns,
    // counting column 0.
    for (const auto& [columna, texto] : celdas)
        textos[columna - 1] = texto;
    table->modelo()->reescribir(fila, textos);
}

void BrantelApp::guardar_nuevo_stock()
{
    // The product table is refreshed before filter_producto runs, so the filter works with the
    // stock just saved. On a refusal the dialog keeps what was typed.
    concluir(stockUpdate.get(), stockUpdate->submit(), u"¡Atención!"_s, {}, [this] {
        refresh(u"producto"_s);
        stockUpdate->show_product_name()->clear();
        stockUpdate->close();
        filter_producto();
    });
}

void BrantelApp::guardarPre()
{
    concluir(changePrice.get(), changePrice->guardarPrecio(), u"Error"_s, {}, [this] {
        changePrice->close();
        refresh(u"producto"_s);
        filter_producto();
    });
}

void BrantelApp::categorias_dialog()
{
    ventanas::alFrente(categorias.get(), categorias->categoria_input());
    // Opening the categories dialog drops the current product filter choice and hides the category
    // combo. While that combo is hidden, categorias_cambiadas leaves its list alone.
    filtroproductos->setCurrentIndex(-1);
    filtrocatcombo->hide();
}

void BrantelApp::categorias_cambiadas()
{
    // Four product forms hold a category list: the add and edit dialogs, and the ones owned by the
    // sale and quote windows. The last is returned by reference, hence the address-of. A new form
    // with such a list has to be added here.
    for (FormularioProducto* dialogo :
         std::initializer_list<FormularioProducto*>{nuevo_producto.get(), actualizar_producto.get(),
                                                    nueva_venta->add_new_prod(), &presupuesto->add_new_prod()})
        dialogo->recargar_categorias();
    changePrice->recargar_categorias();
    // The category filter's list, while it is offered, keeps the name chosen.
    if (!filtrocatcombo->isHidden()) {
        // The choice is remembered by name because refilling can shift positions: a category at
        // index 2 moves to 3 when another is inserted before it. If the name is gone, findText
        // gives -1 and nothing stays selected.
        const QString elegida = filtrocatcombo->currentText();
        llenar_filtro_categorias();
        filtrocatcombo->setCurrentIndex(filtrocatcombo->findText(elegida));
    }
}

void BrantelApp::action_editar_triggered(TablaRegistros* table, const QString& Flag)
{
    const int row = table->currentRow();
    const QVariant id = record_id(table, row);
    // A row without an id is refused like no selection at all, since the edit dialog could not
    // tell which record to load.
    if (row < 0 || id.isNull()) {
        prompts::warning(this, u"¡Atención!"_s, u"Elegí primero la fila del registro que querés modificar."_s);
        return;
    }
    // Exactly one of the three texts is passed, and that is how actualizar_dialog knows the record
    // kind. Suppliers are named in column 2, products and customers are identified by column 1.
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
    // The first text present decides the dialog, product before supplier; with neither, it is a
    // customer, whose name may be missing. The dialog gets the focus on its first field only if
    // its init call reports that the record was loaded.
    if (product_code) {
        actualizar_producto->show();
        if (actualizar_producto->init_product_list(*product_code, id))
            ventanas::alFrente(actualizar_producto.get(), actualizar_producto->code());
    } else if (supplier_name) {
        actualizar_proveedor->show();
        if (actualizar_proveedor->init_suppler_list(*supplier_name, id))
            ventanas::alFrente(actualizar_proveedor.get(), actualizar_proveedor->razon());
    } else {
        actualizar_cliente->show();
        if (actualizar_cliente->init_client_list(client_name.value_or(QString()), id))
            ventanas::alFrente(actualizar_cliente.get(), actualizar_cliente->nom());
    }
}

void BrantelApp::action_eliminar_triggered(TablaRegistros* table, const QString& Flag)
{
    const int row = table->currentRow();
    const QVariant id = record_id(table, row);
    if (row < 0 || id.isNull()) {
        prompts::warning(this, u"¡Atención!"_s, u"Elegí primero la fila del registro que querés eliminar."_s);
        return;
    }
    // Any tag outside these three means a sale, so a new record kind must be added both here and
    // to the table below, or it would be deleted as a sale.
    const bool venta = Flag != u"Productos"_s && Flag != u"Proveedores"_s && Flag != u"Clientes"_s;
    // Checked before the question, so nobody is asked to confirm a deletion that will be refused.
    if (venta && !venta_eliminable(id))
        return;
    const QString nombre = celda(table, row, Flag == u"Productos"_s || Flag == u"Proveedores"_s ? 2 : 1);
    const QString pregunta =
        venta ? u"¿Estás seguro de eliminar esta venta?"_s : u"¿Estás seguro de eliminar "_s + nombre + u"?"_s;
    // The yes/no box returns 0 for yes; any other result leaves the record untouched.
    if (traducir->traducir(u"si_no"_s, u"¡Atención!"_s, pregunta).exec() != 0)
        return;

    // Ties the tag that the caller sends to the database table, to the flag that refresh expects,
    // and to the message for a failed deletion. For products these are "Productos", "productos"
    // and "producto".
    struct Borrado
    {
        QString tag;
        QString tabla;
        QString refresco;
        QString fallo;
    };
    static const QList<Borrado> borrados{
        {u"Productos"_s, u"productos"_s, u"producto"_s, u"No se pudo eliminar el producto."_s},
        {u"Proveedores"_s, u"proveedores"_s, u"proveedor"_s, u"No se pudo eliminar el proveedor."_s},
        {u"Clientes"_s, u"clientes"_s, u"cliente"_s, u"No se pudo eliminar el cliente."_s},
    };
    for (const Borrado& borrado : borrados)
        if (Flag == borrado.tag) {
            // delete_item returns true on failure, and so does delete_sale below.
            if (db.delete_item(borrado.tabla, id, u"id"_s))
                prompts::warning(this, u"¡Atención!"_s, borrado.fallo);
            else
                refresh(borrado.refresco);
            // Leaving here, after success or failure, keeps the id of a product, supplier or
            // customer from reaching delete_sale.
            return;
        }
    // A sale: its stock goes back, its lines and its current-account movements go, all or nothing.
    if (db.delete_sale(id)) {
        prompts::warning(this, u"¡Atención!"_s, u"No se pudo eliminar la venta; no se cambió nada."_s);
        return;
    }
    refresh(u"ventas"_s);
}

bool BrantelApp::venta_eliminable(const QVariant& id)
{
    // The database refuses it too; here the shopkeeper learns why, and what to do instead.
    const std::optional<FacturaElectronica> factura = db.factura_de_la_venta(id);
    // Only a sale with no electronic invoice may be deleted; an authorised one and a pending one
    // both block it, each with its own explanation.
    if (!factura)
        return true;
    const QString texto =
        factura->autorizada()
            ? u"Esta venta tiene la factura electrónica %1 (CAE %2). Para anularla hay que emitir una nota de "
              u"crédito."_s.arg(textos_factura::identificacion(*factura), factura->cae)
            : u"Esta venta tiene la factura electrónica %1 pendiente de confirmar en AFIP. Volvé a facturarla para "
              u"completarla; si AFIP la autoriza, para anularla hay que emitir una nota de crédito."_s.arg(
                  textos_factura::identificacion(*factura));
    prompts::warning(this, u"¡Atención!"_s, texto);
    return false;
}

void BrantelApp::ventana_nuevo_prod()
{
    // The lists are reloaded at each opening, before the dialog comes to the front.
    nuevo_producto->update_combos();
    ventanas::alFrente(nuevo_producto.get(), nuevo_producto->code());
}

void BrantelApp::copiar_codigo_producto()
{
    const int row = ui.tableProd->currentRow();
    if (row < 0) {
        prompts::warning(this, u"¡Atención!"_s, u"Elegí un producto primero"_s);
        return;
    }
    QApplication::clipboard()->setText(ui.tableProd->texto(row, 1));
    prompts::information(this, u"Copiar código"_s, u"Código copiado exitosamente."_s);
}

void BrantelApp::cambiar_precio_producto()
{
    const int row = ui.tableProd->currentRow();
    changePrice->show();
    // With no product chosen the dialog still changes a whole category.
    if (row < 0)
        changePrice->inicio_ventana({}, {}, {});
    else
        changePrice->inicio_ventana(celda(ui.tableProd, row, 1), celda(ui.tableProd, row, 2),
                                    record_id(ui.tableProd, row));
    // The focus goes to the category list when a whole category is to be changed, and to the price
    // type when a product was chosen.
    ventanas::alFrente(changePrice.get(),
                       row < 0 ? static_cast<QWidget*>(changePrice->comboCategoria()) : changePrice->tipoPrecio());
}

void BrantelApp::stock_update_dialog()
{
    ventanas::alFrente(stockUpdate.get(), stockUpdate->input_product_name());
}

void BrantelApp::consultar_precio_producto()
{
    ventanas::alFrente(consultarPrecioProducto.get(), consultarPrecioProducto->input_product_name());
}
