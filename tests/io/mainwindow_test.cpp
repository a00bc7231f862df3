// The main window's import and export buttons, on the real window.
#include "mainwindow/mainwindow.h"

#include "iotest.h"

using namespace Qt::StringLiterals;

namespace {

TEST(MainWindowIo, ACompletedImportReloadsTheProductPageAndAFailedOneDoesNot)
{
    mw::baseDeDatos();
    BrantelApp app;
    app.show();
    ASSERT_EQ(app.ui.tableProd->rowCount(), 0);

    auto& p = testkit::prompter();
    p.answerChoice(1);
    p.answerPath(iotest::archivo("CODIGO,PRODUCTO,PRECIO MINORISTA\na1,agua,150\n"));
    app.ui.importProducts->click();
    ASSERT_EQ(app.ui.tableProd->rowCount(), 1);
    EXPECT_EQ(mw::fila(app.ui.tableProd, 0).mid(0, 2), (QStringList{u"A1"_s, u"AGUA"_s}));

    p.answerChoice(1);
    p.answerPath(iotest::archivo("CODIGO,PRODUCTO\nb2,pan\n,sin codigo\n"));
    testing::internal::CaptureStderr();
    app.ui.importProducts->click();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(p.last().kind, prompts::Kind::Critical);
    EXPECT_EQ(app.ui.tableProd->rowCount(), 1);
    EXPECT_EQ(datatest::value(u"SELECT COUNT(*) FROM productos"_s), QVariant(1LL));
}

TEST(MainWindowIo, TheExportButtonsWriteProductsAndSales)
{
    mw::baseDeDatos();
    mw::productos(2);
    BrantelApp app;
    const auto productos = testkit::workDir() / "p.csv";
    const auto ventas = testkit::workDir() / "v.csv";
    testkit::prompter().answerPath(QString::fromStdString(productos.string()));
    app.ui.exportProducts->click();
    testkit::prompter().answerPath(QString::fromStdString(ventas.string()));
    app.ui.exportar_Ventas->click();

    EXPECT_EQ(iotest::mensajes(), (QStringList{u"Exportar|Los productos se exportaron con éxito"_s,
                                               u"Exportar|Los registros de ventas se exportaron con éxito"_s}));
    const std::string escrito = testkit::readFile(productos);
    EXPECT_EQ(std::count(escrito.begin(), escrito.end(), '\n'), 3); // the header and two products
    EXPECT_EQ(testkit::readFile(ventas).rfind("FECHA,", 0), 0u);
}

} // namespace
