// The dialogs' buttons reach the main window's slots, each once per click, and a failing slot
// leaves the window open.
#include "mainwindow.h"

#include "contacts/clientes.h"
#include "contacts/proveedores.h"
#include "invoice/invoicedialog.h"
#include "products/categorias.h"
#include "products/changeprice.h"
#include "products/productos.h"
#include "products/updatestock.h"
#include "sales/ventas.h"
#include "settings/config.h"
#include "testkit_qt/scripted.h"

#include <QDialogButtonBox>

#include <functional>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

/// The main window with its wired slots recording their calls.
class Espia : public BrantelApp
{
public:
    // Calls in the order they arrive, each written as the slot's name with its arguments, so a
    // test can compare the whole list with the text it expects.
    QStringList llamadas;
    // While true, anotar throws once it has recorded the call, which makes whichever overridden
    // slot was reached fail.
    bool fallar = false;

    // Apart from cancelar_boton, these overrides replace the window's own slot instead of
    // extending it: a click leaves its text in llamadas and none of the real saving or invoicing
    // runs.
    void sell_button() override { anotar(u"sell_button()"_s); }
    void guardar_nuevo(const QString& Flag) override { anotar(u"guardar_nuevo(%1)"_s.arg(Flag)); }
    void cancelar_boton(const QString& Flag, const std::optional<QString>& param) override
    {
        // A missing param is written as "-". That tells the dialogs apart: cancelling a new
        // product gives "cancelar_boton(producto, agregar)", cancelling an edit gives
        // "cancelar_boton(producto, -)". If anotar throws, the base call below is skipped.
        anotar(u"cancelar_boton(%1, %2)"_s.arg(Flag, param.value_or(u"-"_s)));
        BrantelApp::cancelar_boton(Flag, param);
    }
    void modificar_boton(const QString& Flag) override { anotar(u"modificar_boton(%1)"_s.arg(Flag)); }
    void guardar_nuevo_stock() override { anotar(u"guardar_nuevo_stock()"_s); }
    void actualizar_config() override { anotar(u"actualizar_config()"_s); }
    void generateInvoice() override { anotar(u"generateInvoice()"_s); }
    void guardarPre() override { anotar(u"guardarPre()"_s); }
    void categorias_dialog() override { anotar(u"categorias_dialog()"_s); }

private:
    void anotar(const QString& llamada)
    {
        // Recorded before the throw, so a call that fails still shows up in llamadas.
        llamadas << llamada;
        if (fallar)
            throw std::runtime_error("fallo de prueba");
    }
};

// One row of the wiring table: the label for the failure trace, the click to make, and the exact
// text that click must leave in llamadas.
struct Conexion
{
    const char* caso;
    std::function<void(Espia&)> pulsar;
    QString llamada;
};

// The box must have a standard Ok button, since button() returns null for one it lacks.
void ok(QDialogButtonBox* box)
{
    box->button(QDialogButtonBox::Ok)->click();
}

void cancel(QDialogButtonBox* box)
{
    box->button(QDialogButtonBox::Cancel)->click();
}

// One window serves every row, so the rows run in sequence on the same dialogs, which are clicked
// without being shown first.
TEST(Wiring, EachDialogButtonReachesItsSlotOnce)
{
    mw::baseDeDatos();
    const QList<Conexion> casos{
        {"cobrar", [](Espia& a) { a.cobro->click(); }, u"sell_button()"_s},
        {"guardar producto", [](Espia& a) { a.nuevo_producto->boton_guardar()->click(); },
         u"guardar_nuevo(producto)"_s},
        {"guardar proveedor", [](Espia& a) { a.nuevo_proveedor->boton_guardar()->click(); },
         u"guardar_nuevo(proveedor)"_s},
        {"guardar cliente", [](Espia& a) { a.nuevo_cliente->boton_guardar()->click(); }, u"guardar_nuevo(cliente)"_s},
        {"cancelar producto", [](Espia& a) { a.nuevo_producto->boton_cancelar()->click(); },
         u"cancelar_boton(producto, agregar)"_s},
        {"cancelar proveedor", [](Espia& a) { a.nuevo_proveedor->boton_cancelar()->click(); },
         u"cancelar_boton(proveedor, agregar)"_s},
        {"cancelar cliente", [](Espia& a) { a.nuevo_cliente->boton_cancelar()->click(); },
         u"cancelar_boton(cliente, agregar)"_s},
        {"stock", [](Espia& a) { a.stockUpdate->submit_btn()->click(); }, u"guardar_nuevo_stock()"_s},
        {"ajustes", [](Espia& a) { a.config->updateConfigBtn()->click(); }, u"actualizar_config()"_s},
        {"comprobante", [](Espia& a) { a.invoiceDialog->aceptar()->click(); }, u"generateInvoice()"_s},
        {"precio", [](Espia& a) { ok(a.changePrice->botonguardar()); }, u"guardarPre()"_s},
        {"aceptar producto", [](Espia& a) { ok(a.actualizar_producto->product_update_button()); },
         u"modificar_boton(producto)"_s},
        {"cancelar edición de producto", [](Espia& a) { cancel(a.actualizar_producto->product_update_button()); },
         u"cancelar_boton(producto, -)"_s},
        {"aceptar proveedor", [](Espia& a) { ok(a.actualizar_proveedor->supplier_update_button()); },
         u"modificar_boton(proveedor)"_s},
        {"cancelar edición de proveedor", [](Espia& a) { cancel(a.actualizar_proveedor->supplier_update_button()); },
         u"cancelar_boton(proveedor, -)"_s},
        {"aceptar cliente", [](Espia& a) { ok(a.actualizar_cliente->client_update_button()); },
         u"modificar_boton(cliente)"_s},
        {"cancelar edición de cliente", [](Espia& a) { cancel(a.actualizar_cliente->client_update_button()); },
         u"cancelar_boton(cliente, -)"_s},
        {"categorías", [](Espia& a) { a.categorias_btn->click(); }, u"categorias_dialog()"_s},
    };
    Espia app;
    // isHidden rather than isVisible, because the main window is not shown here and a child of an
    // unshown window is never visible.
    EXPECT_FALSE(app.categorias_btn->isHidden());
    for (const Conexion& caso : casos) {
        SCOPED_TRACE(caso.caso);
        // Without this, calls from earlier rows would remain in the comparison below.
        app.llamadas.clear();
        caso.pulsar(app);
        // Comparing the whole list catches a missing connection (empty list), a doubled one (two
        // entries) and a wrong argument.
        EXPECT_EQ(app.llamadas, QStringList{caso.llamada});
    }
}

// Uses BrantelApp itself, so the real slots run. Both supplier dialogs are open together, so a
// cancel that closed the wrong one would be noticed.
TEST(Wiring, CancelClosesTheDialogOfItsKindAndMode)
{
    mw::baseDeDatos();
    BrantelApp app;
    app.nuevo_proveedor->show();
    app.actualizar_proveedor->show();
    app.nuevo_proveedor->boton_cancelar()->click();
    EXPECT_FALSE(app.nuevo_proveedor->isVisible());
    EXPECT_TRUE(app.actualizar_proveedor->isVisible());
    cancel(app.actualizar_proveedor->supplier_update_button());
    EXPECT_FALSE(app.actualizar_proveedor->isVisible());

    // The edit dialog's OK does not close it by itself.
    app.actualizar_cliente->show();
    ok(app.actualizar_cliente->client_update_button());
    EXPECT_TRUE(app.actualizar_cliente->isVisible());
}

// The exception must not escape click(): its what() text reaches the user after "Error inesperado:
// ".
TEST(Wiring, AFailingSlotShowsTheErrorAndTheWindowStaysOpen)
{
    mw::baseDeDatos();
    Espia app;
    // Shown first, otherwise the isVisible check after the failure could not hold.
    app.show();
    app.fallar = true;
    app.nuevo_cliente->boton_guardar()->click();
    const testkit::Shown shown = testkit::prompter().last();
    EXPECT_EQ(shown.kind, prompts::Kind::Warning);
    EXPECT_EQ(shown.title, u"¡Atención!"_s);
    EXPECT_EQ(shown.text, u"Error inesperado: fallo de prueba"_s);
    EXPECT_TRUE(app.isVisible());
    // A single entry also shows that the failed slot was not called again.
    EXPECT_EQ(app.llamadas, QStringList{u"guardar_nuevo(cliente)"_s});
}

} // namespace
