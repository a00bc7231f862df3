// The record filters: each records the filter in force (so paging continues it) and shows the
// filter's first rows.
#include "mainwindow/brantelapp.h"

#include "core/celdas.h"
#include "data/listas.h"
#include "data/search.h"
#include "platform/prompts.h"
#include "ui/tablaregistros.h"

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDateTime>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <iostream>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

constexpr char16_t kSeleccionar[] = u"--Seleccionar--";

/// A movement date that cannot be read.
class FechaInvalida : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// Whether the debtor's date (its first word, "yyyy-MM-dd") lies within the last 30 days. A debtor
/// without a date counts as an old one.
bool reciente(const QVariant& fecha, const QDateTime& limite)
{
    if (fecha.isNull() || fecha.toString().trimmed().isEmpty())
        return false;
    const QString dia = fecha.toString().trimmed().section(u' ', 0, 0);
    const QDate date = QDate::fromString(dia, u"yyyy-MM-dd"_s);
    if (!date.isValid())
        throw FechaInvalida("la fecha '" + dia.toStdString() + "' no tiene el formato AAAA-MM-DD");
    return QDateTime(date, QTime(0, 0)) > limite;
}

} // namespace

void BrantelApp::filter_producto(const std::optional<QString>& filtro)
{
    using F = Database::Filtro;
    const auto aplicar = [this](const QString& type, listas::Lista lista) {
        filtrocatcombo->hide();
        current_filter.type = type;
        vaciar_busqueda(ui.searchProd);
        mostrar_lista(ui.tableProd, u"Productos"_s, std::move(lista));
    };
    const auto escasos = [&] { aplicar(u"escasos"_s, listas::filtro(F::Escasos, {})); };
    const auto sinStock = [&] { aplicar(u"sin_stock"_s, listas::filtro(F::SinStock, {})); };
    const auto vencidos = [&] { aplicar(u"vencidos"_s, listas::vencidos()); };
    try {
        current_filter.active = true;
        // The combo is set without its "activated" signal, so the filter is not applied twice.
        if (filtro == u"stock_bajo"_s) {
            escasos();
            filtroproductos->setCurrentIndex(2);
        } else if (filtro == u"sin_stock"_s) {
            sinStock();
            filtroproductos->setCurrentIndex(1);
        } else if (filtro == u"productos_vencidos"_s) {
            vencidos();
            filtroproductos->setCurrentIndex(3);
        } else {
            const QString texto = filtroproductos->currentText();
            if (texto == u"Categorías"_s) {
                current_filter.active = false;
                llenar_filtro_categorias();
                filtrocatcombo->show();
            } else if (texto == u"Nuevos"_s) {
                aplicar(u"nuevo"_s, listas::filtro(F::Nuevos, {}));
            } else if (texto == u"Sin stock"_s) {
                sinStock();
            } else if (texto == u"Escasos"_s) {
                escasos();
            } else if (texto == u"Vencidos"_s) {
                vencidos();
            } else {
                filtrocatcombo->hide();
                current_filter.active = false;
            }
        }
    } catch (const std::exception& e) {
        std::cerr << "filter_producto: " << e.what() << std::endl;
        prompts::warning(this, u"¡Atención!"_s, QString::fromUtf8(e.what()));
    }
}

void BrantelApp::combo_filtro_categoria()
{
    current_filter.active = true;
    current_filter.type = u"categoria"_s;
    const QString texto = filtrocatcombo->currentText();
    if (texto.isEmpty()) {
        current_filter.active = false;
        vaciar_busqueda(ui.searchProd);
        all_products(0, 50, {}, true);
        return;
    }
    // Every category is compared: with repeated names the last one's rows remain.
    for (const Row& row : db.get_categorias()) {
        if (celdas::plain(row.value(0)) != texto)
            continue;
        current_filter.value = row.value(1);
        vaciar_busqueda(ui.searchProd);
        mostrar_lista(ui.tableProd, u"Productos"_s, listas::filtro(Database::Filtro::Categoria, row.value(1)));
    }
}

void BrantelApp::filter_proveedor()
{
    boton_presionado = sender();
    const bool activos = boton_presionado == ui.suppAct;
    current_filter.active = true;
    current_filter.type = activos ? u"proveedor_activo"_s : u"proveedor_inactivo"_s;
    current_filter.value = activos ? u"activo"_s : u"inactivo"_s;
    vaciar_busqueda(ui.searchProv);
    mostrar_lista(ui.tableSupp, u"Proveedores"_s,
                  listas::filtro(Database::Filtro::ProveedoresPorEstado, current_filter.value));
}

void BrantelApp::filter_sells()
{
    if (fechaInicio->date() > fechaFin->date()) {
        prompts::warning(this, u"¡Atención!"_s, u"La fecha de inicio no puede ser posterior a la fecha de fin."_s);
        return;
    }
    fechaIn = fechaInicio->date().toString(u"yyyy-MM-dd"_s);
    fechaFi = fechaFin->date().toString(u"yyyy-MM-dd"_s);
    current_filter.active = true;
    current_filter.type = u"fecha_venta"_s;
    // Whole days: a sale stamped at midnight belongs to its day.
    current_filter.value = QStringList{fechaIn + u" 00:00:00"_s, fechaFi + u" 23:59:59"_s};
    // A page of the range now, the next ones as the table is scrolled; the total label counts the
    // whole range.
    mostrar_lista(ui.tableSells, u"Ventas"_s,
                  listas::filtro(Database::Filtro::VentasPorFecha, QVariantList{fechaIn, fechaFi}));
}

void BrantelApp::filter_pagos()
{
    try {
        const Rows deudores = Search::get_most_debt_clients(db, std::nullopt);
        const QDateTime limite = QDateTime::currentDateTime().addDays(-30);
        QList<QPair<bool, Row>> orden;
        for (const Row& row : deudores)
            orden.append({reciente(row.value(8), limite), row});
        // Customers who owe for 30 days or more first, each group by name (character code order).
        std::stable_sort(orden.begin(), orden.end(), [](const auto& a, const auto& b) {
            if (a.first != b.first)
                return !a.first;
            return celdas::plain(a.second.value(0)) < celdas::plain(b.second.value(0));
        });
        Rows filas;
        for (const auto& [recent, row] : orden) {
            // Shown as a client list row: its eight fields, then the customer's id.
            filas.append(row.mid(0, 8) << row.value(10));
        }
        // The diagnostic counts the debtors: names, contacts and balances are personal data and
        // stay out of standard output.
        std::cout << "filter_pagos: " << filas.size() << " clientes con saldo pendiente" << std::endl;
        vaciar_busqueda(ui.searchCli);
        show_data(filas, ui.tableCli, u"Clientes"_s);
    } catch (const FechaInvalida& e) {
        prompts::warning(this, u"¡Atención!"_s, u"Error al procesar las fechas: "_s + QString::fromUtf8(e.what()));
    } catch (const std::exception& e) {
        prompts::warning(this, u"¡Atención!"_s, u"Error inesperado: "_s + QString::fromUtf8(e.what()));
    }
}

void BrantelApp::filter_facturas_pendientes()
{
    // No filter of the page's own is in force: a reload of the page lists every sale again.
    current_filter.active = false;
    mostrar_lista(ui.tableSells, u"Ventas"_s,
                  listas::conFacturaPendiente(db.get_config_afip().value_or(AjustesAfip{}).entorno));
}

void BrantelApp::filter_localidad()
{
    const QString texto = ui.comboLocalidad->currentText();
    if (texto == QStringView(kSeleccionar)) {
        current_filter.active = false;
        vaciar_busqueda(ui.searchCli);
        all_clients(0, 50, {}, true);
        return;
    }
    current_filter.active = true;
    current_filter.type = u"localidad"_s;
    current_filter.value = texto;
    vaciar_busqueda(ui.searchCli);
    mostrar_lista(ui.tableCli, u"Clientes"_s, listas::localidad(texto));
}

void BrantelApp::combo_cliente_localidad()
{
    ui.comboLocalidad->clear();
    ui.comboLocalidad->addItem(QString::fromUtf16(kSeleccionar));
    QStringList localidades;
    for (const Row& row : Search::get_cliente_localidad(db)) {
        const QString localidad = celdas::plain(row.value(0));
        if (!localidad.isEmpty() && !localidades.contains(localidad))
            localidades << localidad;
    }
    std::sort(localidades.begin(), localidades.end());
    ui.comboLocalidad->addItems(localidades);
}

void BrantelApp::llenar_filtro_categorias()
{
    filtrocatcombo->clear();
    for (const Row& row : db.get_categorias())
        filtrocatcombo->addItem(celdas::plain(row.value(0)));
}
