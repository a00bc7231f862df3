// What the shell shows a shopkeeper around the pages: the sidebar's highlight after the settings
// dialog, the products page's search box beside the category box, and the currency symbols' font.
#include "mainwindow.h"

#include "settings/config.h"
#include "startup/firststeps.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLineEdit>
#include <QStackedWidget>

using namespace Qt::StringLiterals;

namespace {

class Barra : public ::testing::Test
{
protected:
    void SetUp() override { mw::baseDeDatos(); }
};

TEST_F(Barra, TheHighlightFollowsThePageAfterTheSettingsDialogCloses)
{
    BrantelApp app;
    app.show();
    app.ventas->click();
    app.ajustes->click();
    ASSERT_TRUE(app.config->isVisible());
    app.config->close();
    EXPECT_EQ(app.viewstable->currentIndex(), 1);
    EXPECT_TRUE(app.ventas->isChecked());
    EXPECT_FALSE(app.ajustes->isChecked());

    // A save leaves the page shown as it was, and that page is what is highlighted.
    app.ajustes->click();
    app.config->nombreNegocio()->setText(u"Kiosco"_s);
    app.config->updateConfigBtn()->click();
    ASSERT_FALSE(app.config->isVisible());
    EXPECT_EQ(app.viewstable->currentIndex(), 1);
    EXPECT_TRUE(app.ventas->isChecked());
    EXPECT_FALSE(app.ajustes->isChecked());
}

TEST_F(Barra, TheCategoryBoxLeavesTheSearchBoxItsWidthAndARefreshHidesIt)
{
    mw::insertar(u"categorias"_s, {{u"nombre"_s, u"Bebidas"_s}});
    BrantelApp app;
    app.resize(1100, 700);
    app.show();
    app.productos->click();
    QCoreApplication::processEvents();
    const int ancho = app.ui.searchProd->width();

    app.filtroproductos->setCurrentText(u"Categorías"_s);
    app.filter_producto();
    QCoreApplication::processEvents();
    ASSERT_TRUE(app.filtrocatcombo->isVisible());
    EXPECT_EQ(app.ui.searchProd->width(), ancho);

    app.ui.refresh_prod->click();
    EXPECT_FALSE(app.filtrocatcombo->isVisible());
    EXPECT_EQ(app.filtroproductos->currentIndex(), -1);
}

TEST_F(Barra, EveryCurrencySymbolOfTheFirstRunDialogHasAFont)
{
    const QStringList families = QFontDatabase::families();
    for (const QString& symbol : CURRENCY_SYMBOLS) {
        for (const char32_t code : symbol.toUcs4()) {
            const bool shown = std::any_of(families.cbegin(), families.cend(), [code](const QString& family) {
                return QFontMetrics(QFont(family)).inFontUcs4(code);
            });
            EXPECT_TRUE(shown) << symbol.toStdString();
        }
    }
}

} // namespace
