// The main window's import and export buttons, on the real window.
#include "mainwindow/mainwindow.h"

#include "iotest.h"
#include "tools/module.h"

#include <QDir>
#include <QFileInfo>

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

TEST(MainWindowIo, TheProductsExportIsFoundByTheImportAndReimportsWithoutDoublingTheStock)
{
    mw::baseDeDatos();
    mw::productos(2); // P000 and P001, stock 10
    ASSERT_FALSE(Database().ejecutar_cons(u"UPDATE productos SET entradas = 10"_s));
    QDir().mkpath(ruta_predeterminada());
    BrantelApp app;
    auto& p = testkit::prompter();
    // The shopkeeper keeps the export's own name, picks what the import's file dialog lists, says
    // "Sí" to the backup and "No" to the names, and presses Enter on the entries question.
    p.onShown([&p](const testkit::Shown& shown) {
        if (shown.op == u"save"_s) {
            p.answerPath(shown.text);
        } else if (shown.op == u"open"_s) {
            const QString patron = shown.buttons.value(0).section(u'(', 1).chopped(1);
            const QStringList listados = QDir(ruta_predeterminada()).entryList({patron}, QDir::Files);
            p.answerPath(listados.size() == 1 ? ruta_predeterminada() + u"/"_s + listados.first() : QString());
        } else if (shown.title == u"Crear respaldo"_s) {
            p.answerChoice(0);
        } else if (shown.title == u"Nombre"_s) {
            p.answerChoice(1);
        } else if (shown.title == u"Sumar entradas"_s) {
            // Enter presses the declared default, or, when none is declared, the first button, as
            // a real box does.
            p.answerChoice(shown.defaultButton >= 0 ? shown.defaultButton : 0);
        }
    });
    app.ui.exportProducts->click();
    EXPECT_TRUE(QFileInfo::exists(ruta_predeterminada() + u"/productos.csv"_s));

    for (int vez = 1; vez <= 2; ++vez) {
        SCOPED_TRACE(vez);
        app.ui.importProducts->click();
        EXPECT_TRUE(iotest::mensajes().last().startsWith(u"Importar desde CSV|Se completó la importación"_s))
            << iotest::mensajes().join(u'\n').toStdString();
        EXPECT_EQ(Database().search_all(u"SELECT codigo, entradas, stock FROM productos ORDER BY id"_s),
                  (Rows{{u"P000"_s, 10.0, 10.0}, {u"P001"_s, 10.0, 10.0}}));
        // A backup before each import, none replacing the one before.
        EXPECT_EQ(datatest::backups().size(), vez);
    }
    p.onShown({});
}

} // namespace
