#pragma once

// Helpers of the main-window tests: a real database file in the test's working folder, filled
// with the records a test needs, and the main window built on it.

#include "data/conexion.h"
#include "mainwindow/brantelapp.h"
#include "startup/provision.h"
#include "ui/tablaregistros.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QStringList>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace mw {

using namespace Qt::StringLiterals;

/// The database file with its schema, as the first-run dialog leaves it, and the per-user protected
/// files that the install step puts in place (the window reads them when it is built).
inline Database baseDeDatos()
{
    provision::provisionar();
    Database db;
    db.verificar();
    return db;
}

/// The fixture of the tests that build the main window or its dialogs: baseDeDatos() before each
/// test.
class ConBaseDeDatos : public ::testing::Test
{
protected:
    void SetUp() override { baseDeDatos(); }
};

/// Shows @p app and runs the rest of its start, as the first paint does from the event loop (the
/// dashboard's figures, the version step and the start-up notification checks).
inline void iniciar(BrantelApp& app)
{
    app.show();
    // The first paint queues the rest of the start: the window is exposed, painted, then filled.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&app));
    QCoreApplication::sendPostedEvents(&app, QEvent::MetaCall);
}

/// A direct connection for bulk fixtures.
inline SQLite::Database conexion()
{
    return SQLite::Database(Database::ruta_archivo().toStdString(), SQLite::OPEN_READWRITE);
}

/// Inserts @p values (column → value) into @p table; fails the test when the store refuses.
inline void insertar(const QString& table, const QVariantMap& values)
{
    ASSERT_FALSE(Database().add_new(table, values)) << table.toStdString();
}

/// @p count products "<prefix>000", "<prefix>001", … with the given stock, in one transaction.
inline void productos(int count, const std::string& prefix = "P", double stock = 10.0)
{
    SQLite::Database con = conexion();
    SQLite::Transaction transaction(con);
    SQLite::Statement insert(con, "INSERT INTO productos (codigo, producto, stock, precio_venta) VALUES (?, ?, ?, 10)");
    for (int i = 0; i < count; ++i) {
        char code[16];
        std::snprintf(code, sizeof code, "%03d", i);
        insert.bind(1, prefix + code);
        insert.bind(2, "Producto " + prefix + code);
        insert.bind(3, stock);
        insert.exec();
        insert.reset();
    }
    transaction.commit();
}

/// The settings row's currency symbol.
inline void moneda(const QString& simbolo)
{
    ASSERT_FALSE(Database().ejecutar_cons(u"UPDATE configuracion SET moneda = ?"_s, {simbolo}));
}

/// The texts of columns 1 and on of @p row.
inline QStringList fila(const QTableWidget* table, int row)
{
    QStringList texts;
    for (int c = 1; c < table->columnCount(); ++c) {
        const QTableWidgetItem* item = table->item(row, c);
        texts << (item ? item->text() : u"<sin celda>"_s);
    }
    return texts;
}

/// The texts of column @p column, top to bottom.
inline QStringList columna(const QTableWidget* table, int column)
{
    QStringList texts;
    for (int r = 0; r < table->rowCount(); ++r)
        texts << (table->item(r, column) ? table->item(r, column)->text() : QString());
    return texts;
}

/// The text the view's model gives for @p row, @p column of a record table.
inline QString texto(const TablaRegistros* table, int row, int column)
{
    return table->model()->index(row, column).data().toString();
}

/// The texts of columns 1 and on of @p row of a record table.
inline QStringList fila(const TablaRegistros* table, int row)
{
    QStringList texts;
    for (int c = 1; c < table->model()->columnCount(); ++c)
        texts << (row < table->model()->rowCount() ? texto(table, row, c) : u"<sin celda>"_s);
    return texts;
}

/// The texts of column @p column of a record table, top to bottom (the rows fetched).
inline QStringList columna(const TablaRegistros* table, int column)
{
    QStringList texts;
    for (int r = 0; r < table->model()->rowCount(); ++r)
        texts << texto(table, r, column);
    return texts;
}

/// The "Opciones" menu of @p row, as its "Opción" button or a right click opens it.
inline std::unique_ptr<QMenu> menuDeOpciones(TablaRegistros* table, int row)
{
    return std::unique_ptr<QMenu>(table->menuDeFila(row));
}

/// The choices of the "Opciones" menu of @p row.
inline QStringList acciones(TablaRegistros* table, int row)
{
    // The menu owns its actions: it must outlive the loop, not end with the loop's first line.
    const std::unique_ptr<QMenu> menu = menuDeOpciones(table, row);
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts << action->text();
    return texts;
}

/// Chooses @p accion in the option menu of @p row.
inline void elegir(TablaRegistros* table, int row, const QString& accion)
{
    const std::unique_ptr<QMenu> menu = menuDeOpciones(table, row);
    for (QAction* action : menu->actions())
        if (action->text() == accion)
            return action->trigger();
    ADD_FAILURE() << "no action " << accion.toStdString();
}

/// Chooses @p texto in @p combo as the user does (the "activated" signal included).
inline void elegir(QComboBox* combo, const QString& texto)
{
    const int index = combo->findText(texto);
    ASSERT_GE(index, 0) << texto.toStdString();
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

/// The texts of @p combo's items, in order.
inline QStringList items(const QComboBox* combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

/// Puts the table's scroll bar on @p value of a range of @p maximum, as the user's scrolling does.
inline void desplazar(QAbstractScrollArea* table, int value, int maximum = 120)
{
    QScrollBar* bar = table->verticalScrollBar();
    bar->setRange(0, maximum);
    bar->setValue(value);
}

} // namespace mw
