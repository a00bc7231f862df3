/*
 * Builds a quote on screen and writes it as a PDF. A search fills the upper path: a clicked row is
 * copied into mProductData, and adding it makes or enlarges a line of the subtotal table. That
 * table is the only store of the quote, so merging lines, changing a quantity and generating the
 * document all read amounts back from the cell texts, and the column order is shared by these
 * steps. Most operations end in limpiar, which drops the selection. The lines are removed by a
 * successful write, by the delete button or by closing the window.
 */
#include "sales/presupuesto.h"

#include "core/celdas.h"
#include "core/formato.h"
#include "core/slotguard.h"
#include "data/search.h"
#include "korvent/pdf/documento.h"
#include "platform/lienzos.h"
#include "platform/prompts.h"
#include "platform/utils.h"
#include "products/productos.h"
#include "sales/presupuesto_pdf.h"
#include "tools/dialogs/quanty.h"
#include "tools/documentos/documentos.h"
#include "tools/module.h"
#include "ui/camponumero.h"
#include "ui/formloader.h"
#include "ui/ventanas.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSpinBox>
#include <QTableWidget>

#include <algorithm>
#include <iostream>
#include <optional>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

const QString kAtencion = u"¡Atención!"_s;

QTableWidgetItem* centrada(const QString& texto)
{
    auto* item = new QTableWidgetItem(texto);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

void anchos(QTableWidget* tabla, std::initializer_list<int> anchos)
{
    int columna = 0;
    for (const int ancho : anchos)
        tabla->setColumnWidth(columna++, ancho);
}

// A cell without an item reads as empty text, so callers can compare or parse it without a null
// check.
QString texto(const QTableWidget* tabla, int fila, int columna)
{
    const QTableWidgetItem* item = tabla->item(fila, columna);
    return item ? item->text() : QString();
}

/// The amount a cell shows ("$ 1.234,50").
/// @throw documentos::ErrorDocumento naming @p que when the text is no amount.
double importeDe(const QString& texto, const QString& moneda, const QString& que)
{
    // The test is for a value being present, not for its size, so an amount of 0 is accepted.
    if (const std::optional<double> valor = formato::leerImporte(texto, moneda))
        return *valor;
    throw documentos::ErrorDocumento(que + u" debe ser un número. Valor recibido: "_s + texto);
}

/// The quantity a cell shows ("2,5").
/// @throw documentos::ErrorDocumento naming @p que when the text is no quantity.
double cantidadDe(const QString& texto, const QString& que)
{
    if (const std::optional<double> valor = formato::leerCantidad(texto))
        return *valor;
    throw documentos::ErrorDocumento(que + u" debe ser un número. Valor recibido: "_s + texto);
}

/// The texts of the cells of @p fila that hold an item, left to right.
QStringList textosDeFila(const QTableWidget* tabla, int fila)
{
    // Cells without an item are skipped, which moves later texts to the left. Positions match
    // columns only because mostrar_en_tabla fills each cell of the rows it makes.
    QStringList textos;
    for (int c = 0; c < tabla->columnCount(); ++c)
        if (const QTableWidgetItem* item = tabla->item(fila, c))
            textos << item->text();
    return textos;
}

} // namespace

// The definition can stay in this source file because the template is private and its uses are all
// here.
template <class Accion>
void Presupuesto::slot(Accion&& accion)
{
    slotguard::run(this, std::forward<Accion>(accion));
}

Presupuesto::Presupuesto()
{
    forms::loadInto(this, u"presupuesto.ui"_s);
    mBuscador = forms::find<QLineEdit>(this, u"buscador"_s);
    mTipoPrecio = forms::find<QComboBox>(this, u"precioTipo"_s);
    mCantidad = forms::find<QDoubleSpinBox>(this, u"spinCantidad"_s);
    CampoNumero::comoCantidad(mCantidad);
    mDiasValidez = forms::find<QSpinBox>(this, u"diazvalidez"_s);
    mTableSearch = forms::find<QTableWidget>(this, u"tableSearch"_s);
    mTableSubtotal = forms::find<QTableWidget>(this, u"tableSubtotal"_s);
    mBtnEliminar = forms::find<QPushButton>(this, u"btnEliminar"_s);
    mBtnCantidad = forms::find<QPushButton>(this, u"btnCantidad"_s);
    mBtnAgregar = forms::find<QPushButton>(this, u"btnAgregar"_s);
    mBtnNuevoProducto = forms::find<QPushButton>(this, u"btnNuevoProducto"_s);
    mBtnGenerar = forms::find<QPushButton>(this, u"btnGenerar"_s);
    // The global scope is needed: inside this class the plain name means the member function
    // quanty().
    mQuanty = std::make_unique<::quanty>();
    mAddNewProd = std::make_unique<addProduct>();

    // The user's typing only: the field cleared by a reset runs no search of every product.
    connect(mBuscador, &QLineEdit::textEdited, this, [this](const QString& t) { slot([&] { buscar_prod(t); }); });
    connect(mTipoPrecio, &QComboBox::currentIndexChanged, this, [this] { slot([&] { tipo_precio(); }); });
    connect(mTableSearch, &QTableWidget::cellClicked, this,
            [this](int fila, int columna) { slot([&] { agregar_prod(fila, columna); }); });
    connect(mBtnAgregar, &QPushButton::clicked, this, [this] { slot([&] { boton_agregar(); }); });
    // Both buttons share one slot, which tells them apart by the captured pointer.
    for (QPushButton* boton : {mBtnEliminar, mBtnCantidad})
        connect(boton, &QPushButton::clicked, this, [this, boton] { slot([&] { other_buttons(boton); }); });
    connect(mQuanty->btnAplicar(), &QPushButton::clicked, this, [this] { slot([&] { cambiar_cantidad(); }); });
    connect(mBtnNuevoProducto, &QPushButton::clicked, this, [this] { slot([&] { add_product_btn(); }); });
    connect(mAddNewProd->boton_guardar(), &QPushButton::clicked, this, [this] { slot([&] { save_product(); }); });
    connect(mAddNewProd->boton_cancelar(), &QPushButton::clicked, mAddNewProd.get(), &QDialog::close);
    connect(mBtnGenerar, &QPushButton::clicked, this, [this] { slot([&] { generar_presupuesto(); }); });
}

Presupuesto::~Presupuesto() = default;

void Presupuesto::buscar_prod(const QString& entrie)
{
    mostrar_en_tabla(Search::get_products_for_sell(mDb, entrie.toUpper()), u"buscador"_s);
}

void Presupuesto::mostrar_en_tabla(const Rows& filas, const QString& type)
{
    // The "subtotal" branch returns on each of its paths, so the search table below is filled only
    // for other types.
    if (type == u"subtotal"_s) {
        anchos(mTableSubtotal, {140, 220, 100, 70, 100});
        if (mProductData.isEmpty()) {
            prompts::critical(this, u"Error"_s, u"Elegí un producto primero"_s);
            return;
        }
        const QString moneda = Search::get_currency(mDb);
        const QString codigo = mProductData.value(0);
        const QString precio = mProductData.value(2);
        const double q = mCantidad->value();
        // The selection holds the price as shown text, with its currency symbol, so it is parsed
        // before any line is touched; a text that is no amount throws and leaves the quote as it
        // was.
        const double unitario = importeDe(precio, moneda, u"El precio"_s);
        // A line of the same product at the same price takes the quantity; another price makes a
        // line of its own, so that every line's subtotal stays its price times its quantity.
        for (int r = 0; r < mTableSubtotal->rowCount(); ++r) {
            // Code and price are compared as shown texts, not as numbers, so two prices that print
            // alike belong to one line.
            if (texto(mTableSubtotal, r, 0) != codigo || texto(mTableSubtotal, r, 2) != precio)
                continue;
            // The subtotal is worked out from the new total, not added to the old one: 2 units
            // plus 1,5 at a price of 100 give 3,5 and 350.
            const double total = cantidadDe(texto(mTableSubtotal, r, 3), u"La cantidad"_s) + q;
            mTableSubtotal->item(r, 3)->setText(formato::cantidad(total));
            mTableSubtotal->item(r, 4)->setText(formato::dinero(unitario * total, moneda));
            // This drops the selection, so a second click on the add button asks for a product
            // instead of adding the same one again.
            limpiar(u"buscador"_s);
            return;
        }
        const int fila = mTableSubtotal->rowCount();
        mTableSubtotal->insertRow(fila);
        const QString celdas[] = {codigo, mProductData.value(1), precio, formato::cantidad(q),
                                  formato::dinero(unitario * q, moneda)};
        // The table takes ownership of the items. All five cells get one, which the merging above
        // relies on when it uses columns 3 and 4 without a null check.
        for (int c = 0; c < 5; ++c)
            mTableSubtotal->setItem(fila, c, centrada(celdas[c]));
        limpiar(u"buscador"_s);
        return;
    }
    // The old rows go before the test for an empty result, so a search that finds nothing shows an
    // empty table and not the former matches.
    mTableSearch->setRowCount(0);
    anchos(mTableSearch, {140, 220, 100, 50});
    if (filas.isEmpty())
        return;
    // Any choice but this exact text counts as wholesale, so renaming the entry in the form would
    // change the prices shown.
    const bool minorista = mTipoPrecio->currentText() == u"Precio Minorista"_s;
    const QString moneda = Search::get_currency(mDb);
    mTableSearch->setRowCount(static_cast<int>(filas.size()));
    for (int r = 0; r < filas.size(); ++r) {
        const Row& fila = filas[r];
        const QVariant precio = minorista ? fila.value(3) : fila.value(5);
        // The texts leave out the id and follow the order code, name, price, stock. The selection
        // is later read by these positions.
        const QString textos[] = {documentos::textoPlano(fila.value(1)), documentos::textoPlano(fila.value(2)),
                                  celdas::money(moneda, precio), celdas::quantity(fila.value(4))};
        for (int c = 0; c < 4; ++c)
            mTableSearch->setItem(r, c, centrada(textos[c]));
    }
}

void Presupuesto::tipo_precio()
{
    mTableSearch->setRowCount(0);
}

void Presupuesto::agregar_prod(int row, int /*column*/)
{
    // The texts are copied, because emptying the search table deletes its items.
    mProductData = textosDeFila(mTableSearch, row);
}

void Presupuesto::boton_agregar()
{
    mostrar_en_tabla({}, u"subtotal"_s);
}

void Presupuesto::other_buttons(QPushButton* boton)
{
    if (boton == mBtnEliminar) {
        // The selection lists cells, not rows: a line with five selected cells would be removed
        // five times without the set.
        QSet<int> filas;
        for (const QTableWidgetItem* item : mTableSubtotal->selectedItems())
            filas.insert(item->row());
        if (filas.isEmpty()) {
            prompts::warning(this, kAtencion, u"Elegí primero los ítems a eliminar"_s);
        } else {
            QList<int> ordenadas(filas.begin(), filas.end());
            // Removal runs from the bottom up, since each removal shifts the rows below it. With
            // rows 1 and 3 chosen, taking 1 first would turn 3 into 2 and delete the wrong line.
            std::sort(ordenadas.begin(), ordenadas.end(), std::greater<>());
            for (const int fila : ordenadas)
                mTableSubtotal->removeRow(fila);
        }
        // Any text but "cobro" keeps the quote, so this clears only the search side, also after
        // the warning.
        limpiar(u"delete_btn"_s);
    } else if (boton == mBtnCantidad) {
        const int fila = mTableSubtotal->currentRow();
        // This only opens the dialog. The value is applied by cambiar_cantidad, which reads the
        // current row again, as it may have changed by then.
        if (fila >= 0 && mTableSubtotal->item(fila, 0) != nullptr)
            ventanas::alFrente(mQuanty.get(), mQuanty->cantidadDialog());
        else
            prompts::warning(this, kAtencion, u"Elegí un ítem a modificar"_s);
    }
}

void Presupuesto::cambiar_cantidad()
{
    // The errors are caught here and not left to slot(), so that the dialog is closed and reset
    // below after a failure as well.
    try {
        const double q = mQuanty->obtenerCantidad();
        const int fila = mTableSubtotal->currentRow();
        if (fila < 0 || mTableSubtotal->item(fila, 0) == nullptr)
            throw std::runtime_error("no hay un item elegido");
        const QString codigo = texto(mTableSubtotal, fila, 0);
        const QString moneda = Search::get_currency(mDb);
        const double precio = importeDe(texto(mTableSubtotal, fila, 2), moneda, u"El precio"_s);
        // The stock comes from the database at this moment, since the quote lines do not carry it.
        const Rows stock = mDb.search_all(u"SELECT stock FROM productos WHERE codigo = ?"_s, {codigo});
        if (stock.isEmpty() || stock.first().isEmpty())
            throw std::runtime_error("el producto " + codigo.toStdString() + " no está en la base de datos");
        // The whole stock may be quoted: with 5 in stock, 5 passes, while 5,5 gives the warning
        // and leaves the line unchanged.
        if (stock.first().first().toDouble() >= q) {
            // Quantity and subtotal are replaced together, so the line stays price times quantity:
            // 2,5 at 100 gives 250. The table deletes the items it had in these cells.
            mTableSubtotal->setItem(fila, 3, new QTableWidgetItem(formato::cantidad(q)));
            mTableSubtotal->setItem(fila, 4, new QTableWidgetItem(formato::dinero(precio * q, moneda)));
        } else {
            prompts::warning(this, kAtencion, u"No tenés ese stock disponible"_s);
        }
    } catch (const std::exception& e) {
        prompts::warning(nullptr, kAtencion, u"Error: "_s + QString::fromUtf8(e.what()));
    }
    mQuanty->close();
    // The value has been read by now; the next opening starts from 0.
    mQuanty->cantidadDialog()->setValue(0);
}

void Presupuesto::add_product_btn()
{
    mAddNewProd->update_combos();
    ventanas::alFrente(mAddNewProd.get(), mAddNewProd->code());
}

void Presupuesto::save_product()
{
    // On success the dialog is emptied and closed. Otherwise it keeps its data and comes to the
    // front for another try; a box appears here only for the rejected state.
    const Guardado resultado = mAddNewProd->add_new_product();
    if (resultado.ok()) {
        mAddNewProd->clear_data();
        mAddNewProd->close();
        return;
    }
    if (resultado.estado == Guardado::Estado::Rechazado)
        prompts::warning(mAddNewProd.get(), kAtencion, resultado.mensaje);
    mAddNewProd->raise();
}

void Presupuesto::limpiar(const QString& type)
{
    mProductData.clear();
    mCantidad->setValue(1);
    mBuscador->clear();
    if (type == u"cobro"_s)
        mTableSubtotal->setRowCount(0);
    else
        mTableSearch->setRowCount(0);
}

void Presupuesto::closeEvent(QCloseEvent* event)
{
    // A close by the user drops the lines without asking. After a written quote they are already
    // gone, and this second reset changes nothing.
    limpiar(u"cobro"_s);
    QDialog::closeEvent(event);
}

void Presupuesto::generar_presupuesto()
{
    const QString fecha = formato::fecha(QDate::currentDate());
    std::cout << fecha.toStdString() << std::endl;
    const QString moneda = Search::get_currency(mDb);
    QVariantList items;
    // A cell that cannot be read as a number throws here, before a folder is asked for or a file
    // made. The subtotal in column 4 is not passed on, only the price and the quantity.
    for (int r = 0; r < mTableSubtotal->rowCount(); ++r) {
        const QStringList textos = textosDeFila(mTableSubtotal, r);
        items << QVariantMap{{u"codigo"_s, textos.value(0)},
                             {u"descripcion"_s, textos.value(1)},
                             {u"cantidad"_s, cantidadDe(textos.value(3), u"La cantidad"_s)},
                             {u"precio"_s, importeDe(textos.value(2), moneda, u"El precio"_s)}};
    }
    const QVariantMap presupuesto{{u"fecha"_s, fecha}, {u"items"_s, items}, {u"dias_validez"_s, mDiasValidez->value()}};
    // The lines go only once the file is written; otherwise the quote stays on screen.
    if (presupuesto_pdf(presupuesto)) {
        limpiar(u"cobro"_s);
        close();
    }
}

bool Presupuesto::presupuesto_pdf(const QVariantMap& presupuesto)
{
    const Rows ajustes = mDb.get_config();
    // Without a settings row the name stays empty and the check below returns, so the later uses
    // of first() always find a row.
    const QString empresa = ajustes.isEmpty() ? QString() : documentos::textoPlano(ajustes.first().value(1));
    if (empresa.isEmpty()) {
        prompts::warning(this, kAtencion,
                         u"No hay nombre de la empresa configurado, por favor configurá el nombre de la empresa en "
                         u"ajustes, pestaña 'Facturación'"_s);
        return false;
    }
    using documentos::ajuste;
    documento_presupuesto::Datos datos{
        .empresa = {empresa, ajuste(ajustes, 3), documentos::textoPlano(ajustes.first().value(7)), ajuste(ajustes, 6),
                    ajuste(ajustes, 8), ajuste(ajustes, 9)},
        .fecha = presupuesto.value(u"fecha"_s).toString(),
        .diasValidez = presupuesto.value(u"dias_validez"_s).toInt(),
        .simbolo = Search::get_currency(mDb),
    };
    const QString logo = executable_dir_path(u"assets/img/logo_empresa.png"_s);
    // The logo is optional: without the file the field stays unset and the quote is still made.
    if (QFileInfo::exists(logo))
        datos.logo = logo;
    for (const QVariant& item : presupuesto.value(u"items"_s).toList()) {
        const QVariantMap m = item.toMap();
        datos.lineas.append(
            {m.value(u"descripcion"_s).toString(), m.value(u"precio"_s).toDouble(), m.value(u"cantidad"_s).toDouble()});
    }
    // The drawing is finished before the folder is asked for, so a failure in it ends the
    // operation without that question.
    korvent::pdf::Documento doc(lienzos::nuevo());
    documento_presupuesto::dibujar(doc, datos);

    const QString carpeta = prompts::current().existingDirectory(this, u"Seleccionar carpeta para guardar el PDF"_s,
                                                                 ruta_predeterminada() + u"/Brantel"_s);
    // A cancelled choice comes back as an empty path. The false result keeps generar_presupuesto
    // from emptying or closing the window.
    if (carpeta.isEmpty()) {
        prompts::information(this, u"Presupuesto"_s,
                             u"No se eligió una carpeta: el presupuesto no se guardó y sigue abierto."_s);
        return false;
    }
    // The suggested folder may not exist yet, so it is made before a file name is sought in it.
    documentos::crearCarpeta(carpeta);
    // The stamp goes down to seconds, so two quotes saved within one second share this base and
    // rutaLibre has to find a free name.
    const QString base = u"presupuesto_"_s + QDateTime::currentDateTime().toString(u"yyyyMMddHHmmss"_s);
    // An exception from the writing skips the success box and the true result, so the lines stay
    // on screen.
    documentos::escribir(doc, documentos::rutaLibre(carpeta, base, u".pdf"_s));
    prompts::information(this, u"Presupuesto generado"_s, u"El presupuesto se generó correctamente"_s);
    return true;
}
