// Numbers on screen in the shop's form: counts with their thousands grouped ("1.234"), quantities
// without needless decimals ("12", "2,5"), read from the real windows over a busy shop.
#include "mainwindow.h"
#include "notifications/notificationmanager.h"
#include "products/categorias.h"
#include "products/changeprice.h"
#include "products/productos.h"
#include "testkit/workdir.h"
#include "testkit_qt/scripted.h"
#include "tools/tools.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>

#include <functional>
#include <string>

namespace {

using namespace Qt::StringLiterals;

class Cifras : public mw::ConBaseDeDatos
{};

/// 1.234 products of the category Almacén without stock, each with 12 units in, and one more with
/// 2,5 units in; 1.000 sales and 1.000 customers of yesterday.
void negocioConMiles()
{
    mw::insertar(u"categorias"_s, {{u"nombre"_s, u"Almacén"_s}});
    SQLite::Database con = mw::conexion();
    SQLite::Transaction transaction(con);
    SQLite::Statement producto(con, "INSERT INTO productos (codigo, producto, entradas, salidas, stock, precio_venta, "
                                    "categoria_id) VALUES (?, ?, ?, ?, 0, 10, 1)");
    for (int i = 0; i <= 1234; ++i) {
        const std::string codigo = i < 1234 ? "P" + std::to_string(1000 + i) : "MEDIO";
        producto.bind(1, codigo);
        producto.bind(2, "PRODUCTO " + codigo);
        producto.bind(3, i < 1234 ? 12.0 : 2.5);
        producto.bind(4, i < 1234 ? 12.0 : 2.5);
        producto.exec();
        producto.reset();
    }
    const std::string ayer = QDateTime::currentDateTime().addDays(-1).toString(u"yyyy-MM-dd HH:mm:ss"_s).toStdString();
    SQLite::Statement venta(con, "INSERT INTO ventas (fecha, n_venta, total, met_pago) VALUES (?, ?, 10, 'Efectivo')");
    SQLite::Statement cliente(con, "INSERT INTO clientes (nombre, fecha_creacion) VALUES (?, ?)");
    for (int i = 1; i <= 1000; ++i) {
        venta.bind(1, ayer);
        venta.bind(2, i);
        venta.exec();
        venta.reset();
        cliente.bind(1, "CLIENTE " + std::to_string(i));
        cliente.bind(2, ayer);
        cliente.exec();
        cliente.reset();
    }
    transaction.commit();
}

/// The "Cantidad ingresada:" field of the edit dialog of the product @p codigo, found by the search bar.
QString cantidadIngresada(BrantelApp& app, const QString& codigo)
{
    app.ui.searchProd->setText(codigo);
    app.search_bar_prod(codigo);
    mw::elegir(app.ui.tableProd, 0, u"Editar"_s);
    const QString texto = app.actualizar_producto->ingreso()->text();
    app.actualizar_producto->close();
    return texto;
}

/// The text of the start-up notice of @p filtro.
QString aviso(BrantelApp& app, const QString& filtro)
{
    for (const auto& n : app.notification_manager->get_all_notifications())
        if (n->filter == filtro)
            return n->message;
    return u"(sin aviso)"_s;
}

/// The question asked when the category Almacén is deleted (answered no).
QString preguntaAlBorrarCategoria(BrantelApp& app)
{
    app.categorias_dialog();
    testkit::prompter().answerChoice(1);
    app.categorias->categorias_list()->setCurrentRow(0);
    app.categorias->eliminar_btn()->click();
    app.categorias->close();
    return testkit::prompter().last().text;
}

/// The question asked before the retail price of the category Almacén changes (answered no).
QString preguntaAlCambiarPrecios(BrantelApp& app)
{
    app.ui.tableProd->setCurrentIndex({});
    app.ui.cambiarPrecio->click();
    changePrice& d = *app.changePrice;
    mw::elegir(d.comboCategoria(), u"Almacén"_s);
    d.tipoPrecioCat()->setCurrentText(u"Minorista"_s);
    d.comboTipoCambioCat()->setCurrentText(u"Fijo"_s);
    d.doubleSpinCategoria()->setValue(10);
    testkit::prompter().answerChoice(1);
    d.botonguardar()->button(QDialogButtonBox::Ok)->click();
    d.close();
    return testkit::prompter().last().text;
}

/// The summary of an import of 1.000 new products.
QString resumenDeImportacion(BrantelApp& app)
{
    std::string csv = "CODIGO,PRODUCTO,ENTRADAS\n";
    for (int i = 0; i < 1000; ++i)
        csv += "N" + std::to_string(1000 + i) + ",NUEVO,1\n";
    testkit::writeFile(testkit::workDir() / "nuevos.csv", csv);
    auto& p = testkit::prompter();
    p.answerChoice(1); // no backup
    p.answerPath(QString::fromStdString((testkit::workDir() / "nuevos.csv").string()));
    p.answerChoice(1); // names stay
    p.answerChoice(1); // entries are not added
    app.importar_productos();
    return p.messages().last().section(u'\n', 1);
}

TEST_F(Cifras, LasCuentasAgrupanLosMilesYLasCantidadesNoLlevanDecimalesDeMas)
{
    negocioConMiles();
    BrantelApp app;
    mw::iniciar(app);

    const struct
    {
        const char* donde;
        std::function<QString(BrantelApp&)> leer;
        QString esperado;
    } casos[] = {
        {"tarjeta de productos", [](BrantelApp& a) { return a.ui.num_productos->text(); }, u"1.235"_s},
        {"tarjeta de ventas", [](BrantelApp& a) { return a.ui.num_ventas->text(); }, u"1.000"_s},
        {"tarjeta de clientes", [](BrantelApp& a) { return a.ui.num_clientes->text(); }, u"1.000"_s},
        {"ventas de la semana", [](BrantelApp& a) { return a.ui.valor1_5->text(); }, u"1.000"_s},
        {"clientes de la semana", [](BrantelApp& a) { return a.ui.valor1_3->text(); }, u"1.000"_s},
        {"aviso de inicio", [](BrantelApp& a) { return aviso(a, u"sin_stock"_s); }, u"Hay 1.235 productos sin stock"_s},
        {"cantidad ingresada entera", [](BrantelApp& a) { return cantidadIngresada(a, u"P1000"_s); }, u"12"_s},
        {"cantidad ingresada con decimales", [](BrantelApp& a) { return cantidadIngresada(a, u"MEDIO"_s); }, u"2,5"_s},
        {"borrar una categoría", preguntaAlBorrarCategoria,
         u"La categoría Almacén tiene 1.235 producto(s), que quedarán sin categoría. ¿Estás seguro de eliminarla?"_s},
        {"cambiar los precios de una categoría", preguntaAlCambiarPrecios,
         u"Se va a cambiar el precio minorista de 1.235 producto(s) de la categoría Almacén. ¿Continuar?"_s},
        {"resumen de una importación", resumenDeImportacion,
         u"Nuevos: 1.000. Actualizados: 0. Rechazados: 0. Con error: 0."_s},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.donde);
        EXPECT_EQ(caso.leer(app).toStdString(), caso.esperado.toStdString());
    }
}

} // namespace
