// The windows as the shopkeeper meets them: a dialog opened again comes to the front with the focus
// where the typing starts, and every window fits the small screens of the shop's laptops with its
// buttons on them.
#include "mainwindow.h"

#include "accounts/cuentacorriente.h"
#include "accounts/ventanaproductos.h"
#include "contacts/clientes.h"
#include "contacts/proveedores.h"
#include "invoice/invoicedialog.h"
#include "notifications/notificationwidget.h"
#include "products/categorias.h"
#include "products/changeprice.h"
#include "products/productos.h"
#include "products/searchproductprice.h"
#include "products/updatestock.h"
#include "report/costosganancias.h"
#include "sales/ventas.h"
#include "settings/config.h"
#include "startup/firststeps.h"
#include "testkit_qt/pantallas.h"
#include "testkit_qt/scripted.h"
#include "tools/dialogs/disrecdialog.h"
#include "tools/dialogs/quanty.h"
#include "tools/dialogs/whatsappwindow.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QScreen>

using namespace Qt::StringLiterals;

namespace {

/// One window the user opens: how, from which window, and the field the typing starts in.
struct Apertura
{
    const char* caso;
    /// The window it is opened from, shown and ready.
    QWidget* (*desde)(BrantelApp&);
    /// Opens it with the user's control; returns the window opened.
    QWidget* (*abrir)(BrantelApp&);
    /// The object name of the field the typing starts in; null for a window without one.
    const char* campo;
};

QWidget* principal(BrantelApp& a)
{
    return &a;
}

QWidget* ventaAbierta(BrantelApp& a)
{
    if (!a.nueva_venta->isVisible())
        a.ui.nuevaVenta->click();
    return a.nueva_venta.get();
}

QWidget* presupuestoAbierto(BrantelApp& a)
{
    if (!a.presupuesto->isVisible())
        a.ui.presupuestoDialog->click();
    return a.presupuesto.get();
}

/// Chooses "Editar" on the first row of the page that @p boton shows.
void editar(QPushButton* boton, TablaRegistros* tabla)
{
    boton->click();
    mw::elegir(tabla, 0, u"Editar"_s);
}

const Apertura kAperturas[] = {
    {"Nuevo producto", principal,
     [](BrantelApp& a) -> QWidget* {
         a.ui.nuevoProducto->click();
         return a.nuevo_producto.get();
     },
     "lineEdit_2"},
    {"Agregar proveedor", principal,
     [](BrantelApp& a) -> QWidget* {
         a.ui.nuevoProveedor->click();
         return a.nuevo_proveedor.get();
     },
     "razonSocial"},
    {"Agregar cliente", principal,
     [](BrantelApp& a) -> QWidget* {
         a.ui.nuevoCliente->click();
         return a.nuevo_cliente.get();
     },
     "lineEdit_2"},
    {"Editar producto", principal,
     [](BrantelApp& a) -> QWidget* {
         editar(a.productos, a.ui.tableProd);
         return a.actualizar_producto.get();
     },
     "lineEdit_2"},
    {"Editar proveedor", principal,
     [](BrantelApp& a) -> QWidget* {
         editar(a.proveedores, a.ui.tableSupp);
         return a.actualizar_proveedor.get();
     },
     "razonSocial"},
    {"Editar cliente", principal,
     [](BrantelApp& a) -> QWidget* {
         editar(a.clientes, a.ui.tableCli);
         return a.actualizar_cliente.get();
     },
     "lineEdit_2"},
    {"Cambiar precio", principal,
     [](BrantelApp& a) -> QWidget* {
         a.productos->click();
         a.ui.tableProd->setCurrentCell(0, 1);
         a.ui.cambiarPrecio->click();
         return a.changePrice.get();
     },
     "precioCombo"},
    {"Entrada y salida de stock", principal,
     [](BrantelApp& a) -> QWidget* {
         a.productos->click();
         a.ui.modificarStock->click();
         return a.stockUpdate.get();
     },
     "lineEdit"},
    {"Consultar precio", principal,
     [](BrantelApp& a) -> QWidget* {
         a.productos->click();
         a.ui.busquedaRapida->click();
         return a.consultarPrecioProducto.get();
     },
     "lineEdit"},
    {"Categorías", principal,
     [](BrantelApp& a) -> QWidget* {
         a.categorias_btn->click();
         return a.categorias.get();
     },
     "nombreCategoria"},
    {"Ajustes", principal,
     [](BrantelApp& a) -> QWidget* {
         a.ajustes->click();
         return a.config.get();
     },
     "nombreNegocio"},
    {"Cuenta corriente", principal,
     [](BrantelApp& a) -> QWidget* {
         a.clientes->click();
         a.ui.tableCli->setCurrentCell(0, 1);
         a.ui.CCButton->click();
         return a.cuentaCorriente.get();
     },
     "doubleSpinBox"},
    {"Costos y ganancias", principal,
     [](BrantelApp& a) -> QWidget* {
         a.productos->click();
         a.ui.cost_gan_btn->click();
         return a.costos_ganancias.data();
     },
     nullptr},
    {"Comprobante", principal,
     [](BrantelApp& a) -> QWidget* {
         a.ventas->click();
         a.ui.tableSells->setCurrentCell(0, 2);
         a.ui.crearFactura->click();
         return a.invoiceDialog.get();
     },
     "cliNom"},
    {"Presupuesto", principal,
     [](BrantelApp& a) -> QWidget* {
         a.ui.presupuestoDialog->click();
         return a.presupuesto.get();
     },
     "buscador"},
    {"Nueva venta", principal,
     [](BrantelApp& a) -> QWidget* {
         a.ui.nuevaVenta->click();
         return a.nueva_venta.get();
     },
     "buscador"},
    {"Nuevo producto en la venta", ventaAbierta,
     [](BrantelApp& a) -> QWidget* {
         a.nueva_venta->boton(u"botonNuevoProducto"_s)->click();
         return a.nueva_venta->add_new_prod();
     },
     "lineEdit_2"},
    {"Nuevo cliente en la venta", ventaAbierta,
     [](BrantelApp& a) -> QWidget* {
         a.nueva_venta->boton(u"botonNuevoCliente"_s)->click();
         return a.nueva_venta->add_new_cli();
     },
     "lineEdit_2"},
    {"Cambiar cantidad en la venta", ventaAbierta,
     [](BrantelApp& a) -> QWidget* {
         sells& venta = *a.nueva_venta;
         if (venta.tableSubtotal()->rowCount() == 0) {
             venta.buscar_prod(u"A1"_s);
             venta.agregar_prod(0, 0);
             venta.boton(u"botonAgregar"_s)->click();
         }
         venta.tableSubtotal()->setCurrentCell(0, 0);
         venta.boton(u"btnCantidad"_s)->click();
         return venta.quanty();
     },
     "cantidad"},
    {"Descuento en la venta", ventaAbierta,
     [](BrantelApp& a) -> QWidget* {
         a.nueva_venta->boton(u"btn_descuento"_s)->click();
         return a.nueva_venta->dialogDis();
     },
     "valorSpin"},
    {"Nuevo producto en el presupuesto", presupuestoAbierto,
     [](BrantelApp& a) -> QWidget* {
         a.presupuesto->btnNuevoProducto()->click();
         return &a.presupuesto->add_new_prod();
     },
     "lineEdit_2"},
};

class Ventanas : public mw::ConBaseDeDatos
{
protected:
    void SetUp() override
    {
        mw::ConBaseDeDatos::SetUp();
        ASSERT_FALSE(Database().ejecutar_cons(u"UPDATE configuracion SET empresa = 'Almacén Peña'"_s));
        mw::insertar(u"productos"_s,
                     {{u"codigo"_s, u"A1"_s}, {u"producto"_s, u"YERBA"_s}, {u"precio_venta"_s, 10}, {u"stock"_s, 5}});
        mw::insertar(u"proveedores"_s, {{u"nombre"_s, u"Arcor"_s}, {u"razon_social"_s, u"Arcor SAIC"_s}});
        mw::insertar(u"clientes"_s, {{u"nombre"_s, u"Ana"_s}});
        // A sale on Ana's account: the sales page, the voucher and the account's sale products have it.
        MovimientoCuentaCorriente cargo;
        cargo.cliente_id = 1;
        cargo.haber = 10;
        cargo.metodo_pago = u"Cta. Corriente"_s;
        const VentaRegistrada venta = Database().new_sell({{u"tipo"_s, u"Precio Minorista"_s},
                                                           {u"metodo_pago"_s, u"Cta. Corriente"_s},
                                                           {u"subtotal"_s, 10},
                                                           {u"descuento"_s, 0},
                                                           {u"recargo"_s, 0},
                                                           {u"total"_s, 10}},
                                                          {{u"A1"_s, u"YERBA"_s, u"10"_s, u"1"_s}}, cargo);
        ASSERT_FALSE(venta.error) << venta.mensaje.toStdString();
    }
};

/// Moves the focus of @p ventana to another of its fields, as the user's typing and Tab do.
void otroCampo(QWidget* ventana)
{
    QWidget* actual = ventana->focusWidget();
    ASSERT_NE(actual, nullptr);
    for (QWidget* w = actual->nextInFocusChain(); w != actual; w = w->nextInFocusChain())
        if (w->window() == ventana && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    FAIL() << "no other field";
}

// A dialog asked for again while it lies behind the window it was opened from comes to the front as
// the active window, and the typing starts in its first field wherever the user left the focus.
TEST_F(Ventanas, ADialogOpenedAgainComesToTheFrontWithTheFocusInItsFirstField)
{
    BrantelApp app;
    mw::iniciar(app);
    for (const Apertura& caso : kAperturas) {
        SCOPED_TRACE(caso.caso);
        QWidget* desde = caso.desde(app);
        QWidget* ventana = caso.abrir(app);
        ASSERT_TRUE(QTest::qWaitForWindowActive(ventana));
        if (caso.campo != nullptr) {
            ASSERT_NE(ventana->focusWidget(), nullptr);
            EXPECT_EQ(ventana->focusWidget()->objectName().toStdString(), caso.campo) << "first opening";
            otroCampo(ventana);
        }
        desde->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(desde));

        ventana = caso.abrir(app);
        EXPECT_TRUE(QTest::qWaitForWindowActive(ventana));
        EXPECT_EQ(QApplication::activeWindow(), ventana);
        if (caso.campo != nullptr) {
            ASSERT_NE(ventana->focusWidget(), nullptr);
            EXPECT_EQ(ventana->focusWidget()->objectName().toStdString(), caso.campo);
        }
    }
}

// The window of a payment link opens with the typing in the phone number: the country code is
// already the shop's own.
TEST_F(Ventanas, TheWhatsAppWindowStartsAtThePhoneNumber)
{
    WhatsappWindow whatsapp(u"https://mpago.la/1a2b3c"_s);
    whatsapp.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&whatsapp));
    ASSERT_NE(whatsapp.focusWidget(), nullptr);
    EXPECT_EQ(whatsapp.focusWidget()->objectName().toStdString(), "telefono");
}

/// The room a desktop takes beside a window on a real screen: a title bar and a task bar. The
/// offscreen screens have neither.
constexpr int kBarras = 80;

/// What keeps @p ventana from being used whole on its screen: its frame past the screen's available
/// area, a layout squeezed below what it needs or needing more than a desktop leaves, a button off
/// the window (one in a scrolled list is reached by scrolling). Empty when it fits.
QStringList faltas(QWidget* ventana)
{
    QStringList out;
    const QRect area = ventana->screen()->availableGeometry();
    const QRect marco = ventana->frameGeometry();
    if (!area.contains(marco))
        out << u"marco %1x%2 en (%3, %4), fuera de la pantalla %5"_s.arg(marco.width())
                   .arg(marco.height())
                   .arg(marco.x() - area.x())
                   .arg(marco.y() - area.y())
                   .arg(ventana->screen()->name());
    const QSize necesita = ventana->minimumSizeHint();
    if (ventana->width() < necesita.width() || ventana->height() < necesita.height())
        out << u"apretada: %1x%2 para %3x%4"_s.arg(ventana->width())
                   .arg(ventana->height())
                   .arg(necesita.width())
                   .arg(necesita.height());
    if (necesita.height() + kBarras > area.height())
        out << u"necesita %1 de alto y la pantalla deja %2"_s.arg(necesita.height()).arg(area.height() - kBarras);
    for (QAbstractButton* boton : ventana->findChildren<QAbstractButton*>()) {
        if (!boton->isVisibleTo(ventana) || boton->window() != ventana)
            continue;
        bool enLista = false;
        for (QWidget* w = boton->parentWidget(); w != ventana && !enLista; w = w->parentWidget())
            enLista = qobject_cast<QAbstractScrollArea*>(w) != nullptr;
        if (!enLista && !ventana->rect().contains(QRect(boton->mapTo(ventana, QPoint()), boton->size())))
            out << u"botón «%1» fuera de la ventana"_s.arg(boton->text().isEmpty() ? boton->objectName()
                                                                                   : boton->text());
    }
    return out;
}

void revisar(QWidget* ventana, const char* caso)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(ventana)) << caso;
    const QStringList f = faltas(ventana);
    EXPECT_TRUE(f.isEmpty()) << caso << ": " << f.join(u"; "_s).toStdString();
}

// Every window fits the small screens of the shop's laptops, 1280×720 and 1366×768, as it opens
// there: inside the screen, nothing squeezed, room for the desktop's bars, every button on it.
TEST_F(Ventanas, EveryWindowFitsTheSmallScreensWithItsButtonsOnIt)
{
    for (const QString& nombre : {u"1280x720"_s, u"1366x768"_s}) {
        SCOPED_TRACE(nombre.toStdString());
        QScreen* pantalla = testkit::pantalla(nombre);
        ASSERT_NE(pantalla, nullptr);
        BrantelApp app;
        testkit::llevarA(&app, pantalla);
        app.ajustar_a_pantalla();
        mw::iniciar(app);
        revisar(&app, "ventana principal");
        for (const Apertura& caso : kAperturas) {
            caso.desde(app);
            revisar(caso.abrir(app), caso.caso);
        }

        cuentaCorriente& cuenta = *app.cuentaCorriente;
        cuenta.tabla()->setCurrentIndex(cuenta.tabla()->model()->index(0, 0));
        cuenta.productosDeVenta()->click();
        ASSERT_NE(cuenta.ventana_productos(), nullptr);
        revisar(cuenta.ventana_productos(), "Productos de la venta");

        WhatsappWindow whatsapp(u"https://mpago.la/1a2b3c"_s);
        whatsapp.show();
        revisar(&whatsapp, "WhatsApp");

        firststeps primeros;
        primeros.show();
        revisar(&primeros, "Primeros pasos");

        bool columnas = false;
        testkit::whenModal([&](QWidget* modal) {
            columnas = true;
            revisar(modal, "Columnas");
            modal->close();
        });
        app.productos->click();
        app.ui.columnasBtn->click();
        EXPECT_TRUE(columnas);

        const std::pair<QString, QString> avisos[] = {
            {u"Sin stock"_s, u"Hay 3 productos sin stock"_s},
            {u"Stock escaso"_s, u"Hay 12 productos escasos"_s},
            {u"Por pagar"_s, u"Hay 3 clientes con pagos pendientes"_s},
            {u"Facturas pendientes"_s, u"Hay 1 factura electrónica pendiente de confirmar en AFIP"_s},
            {u"Vencidos"_s, u"Hay 1.234 productos vencidos"_s},
        };
        for (const auto& [titulo, mensaje] : avisos)
            app.notification_manager->add_notification(titulo, mensaje, u"warning"_s);
        app.notification_btn->click();
        revisar(app.notification_widget.get(), "Notificaciones");
        app.notification_widget->hide();
    }
}

} // namespace
