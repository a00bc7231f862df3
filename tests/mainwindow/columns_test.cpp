// Hidden product-table columns: the column chooser and the setting that survives a restart.
#include "mainwindow.h"

#include "settings/viewcolumns.h"
#include "testkit_qt/scripted.h"

#include <QCheckBox>
#include <QSettings>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Runs the product table's column chooser on a real main window and compares three things that
// must agree: the ticks it opens with, the columns hidden in tableProd and the list QSettings
// keeps under columnas_ocultas. The database is prepared before each test, since the window is
// built on it. elegirColumnas opens the chooser and hands it to a callback, which changes ticks
// and then applies, cancels or closes; ocultas and guardado then read back the result.
class Columns : public ::testing::Test
{
protected:
    void SetUp() override { mw::baseDeDatos(); }

    // Builds a new QSettings at each call, so the setting is read apart from the window's state; a
    // key never stored gives an invalid QVariant, whose toStringList is empty.
    static QVariant guardado() { return QSettings(u"Zorvik"_s, u"Brantel"_s).value(u"columnas_ocultas"_s); }

    static QList<int> ocultas(const BrantelApp& app)
    {
        QList<int> hidden;
        for (int i = 0; i < app.ui.tableProd->columnCount(); ++i)
            if (app.ui.tableProd->isColumnHidden(i))
                hidden << i;
        return hidden;
    }

    /// Runs the chooser, handing it to @p usar while it is open; returns the ticked names it opened with.
    static QStringList elegirColumnas(BrantelApp& app, const std::function<void(ViewColumns*)>& usar)
    {
        QStringList tildadas;
        // Set up before configurar_columnas opens the dialog. The ticks are read before usar runs,
        // because usar changes them and closes the chooser.
        testkit::whenModal([&](QWidget* modal) {
            auto* chooser = qobject_cast<ViewColumns*>(modal);
            ASSERT_NE(chooser, nullptr);
            for (const auto& [nombre, box] : chooser->checkboxes())
                if (box->isChecked())
                    tildadas << nombre;
            usar(chooser);
        });
        app.configurar_columnas();
        return tildadas;
    }

    static void destildar(ViewColumns* chooser, const QString& nombre)
    {
        for (const auto& [texto, box] : chooser->checkboxes())
            if (texto == nombre)
                box->setChecked(false);
    }
};

TEST_F(Columns, TheChooserLooksAsSpecified)
{
    ViewColumns chooser;
    EXPECT_EQ(chooser.windowTitle(), u"Columnas visibles"_s);
    QStringList nombres;
    for (const auto& [nombre, box] : chooser.checkboxes()) {
        nombres << nombre;
        EXPECT_TRUE(box->isChecked());
        EXPECT_EQ(box->text(), nombre);
    }
    EXPECT_EQ(nombres, ViewColumns::columnas());
    EXPECT_EQ(nombres.size(), 13);
    EXPECT_EQ(chooser.aplicar_btn()->text(), u"Aplicar"_s);
    EXPECT_EQ(chooser.cancelar_btn()->text(), u"Cancelar"_s);
}

TEST_F(Columns, AChoiceIsAppliedStoredAndSurvivesARestart)
{
    {
        // The inner scope destroys this window before the next one is built, so the second can
        // learn the hidden columns only from the stored setting.
        BrantelApp app;
        EXPECT_TRUE(ocultas(app).isEmpty());
        EXPECT_EQ(app._get_column_index(u"Código"_s), 1);
        EXPECT_EQ(app._get_column_index(u"código"_s), -1);
        const QStringList abiertas = elegirColumnas(app, [](ViewColumns* chooser) {
            destildar(chooser, u"Stock"_s);
            destildar(chooser, u"IVA"_s);
            chooser->aplicar_btn()->click();
        });
        EXPECT_EQ(abiertas.size(), 13);
        EXPECT_EQ(ocultas(app), (QList<int>{5, 11}));
        // Stock was unticked first, yet IVA (column 5) is stored before Stock (column 11): table
        // order, not click order.
        EXPECT_EQ(guardado().toStringList(), (QStringList{u"IVA"_s, u"Stock"_s}));
    }
    BrantelApp app;
    EXPECT_EQ(ocultas(app), (QList<int>{5, 11}));
    app.refresh(u"producto"_s);
    EXPECT_EQ(ocultas(app), (QList<int>{5, 11}));

    // The chooser opens with the hidden ones unticked; the setting keeps the table's column order.
    const QStringList abiertas = elegirColumnas(app, [](ViewColumns* chooser) {
        destildar(chooser, u"Proveedor"_s);
        chooser->aplicar_btn()->click();
    });
    EXPECT_FALSE(abiertas.contains(u"IVA"_s));
    EXPECT_FALSE(abiertas.contains(u"Stock"_s));
    // 13 columns less the 2 hidden; Proveedor still counts, as it is unticked after the names are
    // collected.
    EXPECT_EQ(abiertas.size(), 11);
    EXPECT_EQ(guardado().toStringList(), (QStringList{u"IVA"_s, u"Stock"_s, u"Proveedor"_s}));

    // Everything ticked shows every column and stores an empty list.
    elegirColumnas(app, [](ViewColumns* chooser) {
        for (const auto& [nombre, box] : chooser->checkboxes())
            box->setChecked(true);
        chooser->aplicar_btn()->click();
    });
    EXPECT_TRUE(ocultas(app).isEmpty());
    EXPECT_TRUE(guardado().toStringList().isEmpty());
}

TEST_F(Columns, CancellingOrClosingTheChooserChangesNothing)
{
    QSettings(u"Zorvik"_s, u"Brantel"_s).setValue(u"columnas_ocultas"_s, QStringList{u"Stock"_s, u"Otra"_s});
    BrantelApp app;
    // "Otra" matches no column, so only Stock is hidden, but the stored list must keep it after a
    // cancel.
    EXPECT_EQ(ocultas(app), QList<int>{11});
    const std::function<void(ViewColumns*)> maneras[] = {
        [](ViewColumns* chooser) { chooser->cancelar_btn()->click(); },
        [](ViewColumns* chooser) { chooser->close(); },
    };
    for (const auto& cerrar : maneras) {
        elegirColumnas(app, [&](ViewColumns* chooser) {
            destildar(chooser, u"Código"_s);
            cerrar(chooser);
        });
        EXPECT_EQ(ocultas(app), QList<int>{11});
        EXPECT_EQ(guardado().toStringList(), (QStringList{u"Stock"_s, u"Otra"_s}));
    }
}

} // namespace
