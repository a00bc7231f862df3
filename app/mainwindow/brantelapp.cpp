#include "mainwindow/brantelapp.h"

#include "accounts/cuentacorriente.h"
#include "contacts/clientes.h"
#include "contacts/proveedores.h"
#include "core/errorlog.h"
#include "core/trace.h"
#include "core/vigilancia.h"
#include "data/basedatos.h"
#include "data/secure.h"
#include "data/version.h"
#include "invoice/invoicedialog.h"
#include "notifications/notificationmanager.h"
#include "notifications/notificationwidget.h"
#include "platform/trabajo.h"
#include "products/categorias.h"
#include "products/changeprice.h"
#include "products/productos.h"
#include "products/searchproductprice.h"
#include "products/updatestock.h"
#include "report/costosganancias.h"
#include "sales/ventas.h"
#include "settings/config.h"
#include "tools/dialogs/traducir.h"
#include "tools/dialogs/translate.h"
#include "tools/tools.h"
#include "ui/formloader.h"
#include "ui/tablaregistros.h"
#include "ui/ventanas.h"
#include "updater/updater.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// The sidebar's look, one sheet for each of its grouped buttons.
const QString kSidebarStyle =
    u"QPushButton { border:none; border-radius: 3px; text-align: left; padding: 15px; "
    u"color: #788596; }"
    u"QPushButton:hover { background-color: rgba( 86, 101, 115, 0.5); }"
    u"QPushButton:checked { color: lightgreen; background-color: rgba( 86, 101, 115, 0.5); }"_s;

} // namespace

BrantelApp::BrantelApp()
{
    traced(u"BrantelApp: cargar el formulario main_2.ui"_s, [this] {
        forms::loadInto(this, u"main_2.ui"_s);
        tomar_widgets();
        preparar_tablas();
    });
    traced(u"BrantelApp: preparar la base de datos (update, verificar)"_s, [this] { basedatos::preparar(db, this); });
    traced(u"BrantelApp: cargar el entorno protegido (decrypt_env)"_s, [] { decrypt_env(); });

    traced(u"BrantelApp: crear las ventanas"_s, [this] {
        stockUpdate = std::make_unique<UpdateStock>();
        invoiceDialog = std::make_unique<::invoiceDialog>();
        config = std::make_unique<::config>();
        limit = 50;
        cargar_configuracion_columnas();
        current_filter = FiltroActual{};
        nuevo_producto = std::make_unique<addProduct>();
        actualizar_producto = std::make_unique<UpdateProduct>();
        categorias = std::make_unique<Categorias>();
        nuevo_proveedor = std::make_unique<Proveedores>();
        actualizar_proveedor = std::make_unique<UpdateSupplier>();
        nuevo_cliente = std::make_unique<addClient>();
        actualizar_cliente = std::make_unique<UpdateClient>();
        tools = std::make_unique<Tools>(this);
        translate = std::make_unique<Translate>();
        translate->setup_translation();
        traducir = std::make_unique<Traducir>();
        changePrice = std::make_unique<::changePrice>();
        cuentaCorriente = std::make_unique<::cuentaCorriente>();
        presupuesto = std::make_unique<Presupuesto>();
        nueva_venta = std::make_unique<sells>();
        consultarPrecioProducto = std::make_unique<SearchProductPrice>();
    });
    cobro = nueva_venta->cobrar();
    factBox = nueva_venta->facturacion();
    cliBox = nueva_venta->clienteBox();
    seguir_facturacion();
    fechaInicio = ui.fechaInicio;
    fechaInicio->setDate(QDate::currentDate());
    fechaFin = ui.fechaFin;
    fechaFin->setDate(QDate::currentDate());
    conectar_dialogos();

    filtroproductos = ui.comboFiltroProd;
    filtrocatcombo = ui.ComboCatFiltro;
    dashboard = ui.dashboard;
    ventas = ui.ventas;
    clientes = ui.clientes;
    proveedores = ui.proveedores;
    productos = ui.productos;
    categorias_btn = ui.categorias_btn;
    conectar(categorias_btn, &QPushButton::clicked, [this] { categorias_dialog(); });
    conectar(categorias.get(), &Categorias::cambiadas, [this] { categorias_cambiadas(); });
    ajustes = ui.ajustes;
    exit = ui.exit;
    viewstable = ui.stackedWidget;
    conectar_formulario();

    // The dashboard page is the start page; its figures are filled once the window is on screen
    // (completar_inicio), so that a busy shop's window appears as fast as an empty one's.
    traced(u"BrantelApp: mostrar el panel de inicio"_s, [this] {
        viewstable->setCurrentIndex(0);
        dashboard->setChecked(true);
        sidebar_buttons_style();
    });

    // The notification list and its panel are made here, before the version step fills them.
    crear_notificaciones();

    encrypt = Encrypt();
    version = ::version::actual();

    // The update client is made here; its button stays hidden until the version step offers an
    // update. The version step (connectivity test, update check, start-up notifications) runs right
    // after the window is first shown, with the dashboard's figures (completar_inicio).
    acualizacion_url.clear();
    ui.actualizacion_disponible->hide();
    crear_updater();
    // A backup restored from the box that tells of a damaged database is shown at once.
    vigilancia::alRestaurar(this, [this] { recargar_base_restaurada(); });
}

void BrantelApp::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (mInicio == Inicio::pendiente) {
        mInicio = Inicio::mostrada;
        // A window that the desktop never has painted (covered at once) still completes its start.
        QTimer::singleShot(kEsperaDelPintado, this, &BrantelApp::encolar_inicio);
    }
}

void BrantelApp::ajustar_a_pantalla()
{
    const QScreen* pantalla = screen();
    if (pantalla == nullptr || isMaximized() || isFullScreen())
        return;
    // The form's size is a 1366×768 screen's whole: with the desktop's panels and the window's
    // frame it would not fit. The window takes at most the screen's available area, frame included.
    const QRect area = pantalla->availableGeometry();
    ventanas::ajustarTamano(this, area);
    move(area.topLeft());
}

void BrantelApp::paintEvent(QPaintEvent* event)
{
    QMainWindow::paintEvent(event);
    encolar_inicio();
}

void BrantelApp::encolar_inicio()
{
    if (mInicio != Inicio::mostrada)
        return;
    mInicio = Inicio::encolada;
    // Queued: the painted window reaches the screen first, then it is filled, on this same thread.
    QMetaObject::invokeMethod(this, &BrantelApp::completar_inicio, Qt::QueuedConnection);
}

void BrantelApp::completar_inicio()
{
    try {
        const TraceStep step(u"BrantelApp: completar el inicio"_s);
        traced(u"BrantelApp: llenar el panel de inicio"_s, [this] { obtener_data_panel(); });
        ver_version();
    } catch (...) {
        // As in the construction: a failure of the start-up checks ends the program.
        QCoreApplication::exit(fatalStartupError(std::current_exception()));
    }
}

BrantelApp::~BrantelApp() = default;

void BrantelApp::tomar_widgets()
{
    // Every field of Ui carries the object name of its widget in the form.
    const auto tomar = [this]<class W>(W*& campo, const char16_t* name) {
        campo = forms::find<W>(this, QString::fromUtf16(name));
    };
    tomar(ui.stackedWidget, u"stackedWidget");
    // The record tables show their lists through a model that is read as they are scrolled.
    const auto registros = [this](TablaRegistros*& campo, const char16_t* name) {
        campo = TablaRegistros::reemplazar(forms::find<QTableWidget>(this, QString::fromUtf16(name)));
    };
    registros(ui.tableProd, u"tableProd");
    registros(ui.tableSells, u"tableSells");
    registros(ui.tableSupp, u"tableSupp");
    registros(ui.tableCli, u"tableCli");
    tomar(ui.totalVentas, u"totalVentas");
    tomar(ui.num_productos, u"num_productos");
    tomar(ui.num_ventas, u"num_ventas");
    tomar(ui.num_proveedores, u"num_proveedores");
    tomar(ui.num_clientes, u"num_clientes");
    tomar(ui.bienvenida, u"bienvenida");
    tomar(ui.valor1, u"valor1");
    tomar(ui.valor2, u"valor2");
    tomar(ui.upordown, u"upordown");
    tomar(ui.valor1_3, u"valor1_3");
    tomar(ui.valor2_3, u"valor2_3");
    tomar(ui.upordown_2, u"upordown_2");
    tomar(ui.valor1_5, u"valor1_5");
    tomar(ui.valor2_5, u"valor2_5");
    tomar(ui.upordown_3, u"upordown_3");
    tomar(ui.stackedWidget_3, u"stackedWidget_3");
    tomar(ui.stackedWidget_2, u"stackedWidget_2");
    tomar(ui.stackedCard, u"stackedCard");
    tomar(ui.tableVentasDash, u"tableVentasDash");
    tomar(ui.tableStockDash, u"tableStockDash");
    tomar(ui.tableClientesDash, u"tableClientesDash");
    tomar(ui.comboFiltroProd, u"comboFiltroProd");
    tomar(ui.ComboCatFiltro, u"ComboCatFiltro");
    tomar(ui.suppAct, u"suppAct");
    tomar(ui.suppInact, u"suppInact");
    tomar(ui.fechaInicio, u"fechaInicio");
    tomar(ui.fechaFin, u"fechaFin");
    tomar(ui.filtrarVentas, u"filtrarVentas");
    tomar(ui.comboLocalidad, u"comboLocalidad");
    tomar(ui.searchProd, u"searchProd");
    tomar(ui.searchProv, u"searchProv");
    tomar(ui.searchCli, u"searchCli");
    tomar(ui.exportProducts, u"exportProducts");
    tomar(ui.exportar_Ventas, u"exportar_Ventas");
    tomar(ui.presupuestoDialog, u"presupuestoDialog");
    tomar(ui.copyCode, u"copyCode");
    tomar(ui.importProducts, u"importProducts");
    tomar(ui.cambiarPrecio, u"cambiarPrecio");
    tomar(ui.modificarStock, u"modificarStock");
    tomar(ui.busquedaRapida, u"busquedaRapida");
    tomar(ui.CCButton, u"CCButton");
    tomar(ui.cost_gan_btn, u"cost_gan_btn");
    tomar(ui.refresh_vent, u"refresh_vent");
    tomar(ui.refresh_prod, u"refresh_prod");
    tomar(ui.refresh_prov, u"refresh_prov");
    tomar(ui.refresh_cli, u"refresh_cli");
    tomar(ui.nuevoProducto, u"nuevoProducto");
    tomar(ui.nuevoProveedor, u"nuevoProveedor");
    tomar(ui.nuevoCliente, u"nuevoCliente");
    tomar(ui.nuevaVenta, u"nuevaVenta");
    tomar(ui.crearFactura, u"crearFactura");
    tomar(ui.facturaElectronica, u"facturaElectronica");
    tomar(ui.columnasBtn, u"columnasBtn");
    tomar(ui.dashboard, u"dashboard");
    tomar(ui.ventas, u"ventas");
    tomar(ui.productos, u"productos");
    tomar(ui.proveedores, u"proveedores");
    tomar(ui.clientes, u"clientes");
    tomar(ui.ajustes, u"ajustes");
    tomar(ui.exit, u"exit");
    tomar(ui.categorias_btn, u"categorias_btn");
    tomar(ui.notificacionesbtn, u"notificacionesbtn");
    tomar(ui.actualizacion_disponible, u"actualizacion_disponible");
}

// The record tables' options, paging and starting widths, and the dashboard tables' name columns,
// which take the room their numbers leave.
void BrantelApp::preparar_tablas()
{
    preparar_tabla(ui.tableProd, u"Productos"_s);
    preparar_tabla(ui.tableSells, u"Ventas"_s);
    preparar_tabla(ui.tableSupp, u"Proveedores"_s);
    preparar_tabla(ui.tableCli, u"Clientes"_s);
    for (QTableWidget* tabla : {ui.tableVentasDash, ui.tableStockDash, ui.tableClientesDash}) {
        tabla->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
        tabla->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Fixed);
        tabla->horizontalHeader()->resizeSection(1, 100);
    }
}

// The dialogs' buttons reach the record actions, each through one connection that fixes the
// record kind (and, for the add dialogs' cancel buttons, the mode "agregar").
void BrantelApp::conectar_dialogos()
{
    conectar(cobro, &QPushButton::clicked, [this] { sell_button(); });
    conectar(nuevo_producto->boton_guardar(), &QPushButton::clicked, [this] { guardar_nuevo(u"producto"_s); });
    conectar(nuevo_proveedor->boton_guardar(), &QPushButton::clicked, [this] { guardar_nuevo(u"proveedor"_s); });
    conectar(nuevo_cliente->boton_guardar(), &QPushButton::clicked, [this] { guardar_nuevo(u"cliente"_s); });
    conectar(nuevo_producto->boton_cancelar(), &QPushButton::clicked,
             [this] { cancelar_boton(u"producto"_s, u"agregar"_s); });
    conectar(nuevo_proveedor->boton_cancelar(), &QPushButton::clicked,
             [this] { cancelar_boton(u"proveedor"_s, u"agregar"_s); });
    conectar(nuevo_cliente->boton_cancelar(), &QPushButton::clicked,
             [this] { cancelar_boton(u"cliente"_s, u"agregar"_s); });
    conectar(stockUpdate->submit_btn(), &QPushButton::clicked, [this] { guardar_nuevo_stock(); });
    conectar(config->updateConfigBtn(), &QPushButton::clicked, [this] { actualizar_config(); });
    conectar(config.get(), &::config::base_restaurada, [this] { recargar_base_restaurada(); });
    conectar(invoiceDialog->aceptar(), &QPushButton::clicked, [this] { generateInvoice(); });
    connect(invoiceDialog.get(), &::invoiceDialog::facturaTerminada, this,
            [this](qint64 n_venta) { slotguard::run(this, [this, n_venta] { factura_terminada(n_venta); }); });
    conectar(changePrice->botonguardar(), &QDialogButtonBox::accepted, [this] { guardarPre(); });
    conectar(actualizar_producto->product_update_button(), &QDialogButtonBox::accepted,
             [this] { modificar_boton(u"producto"_s); });
    conectar(actualizar_producto->product_update_button(), &QDialogButtonBox::rejected,
             [this] { cancelar_boton(u"producto"_s); });
    conectar(actualizar_proveedor->supplier_update_button(), &QDialogButtonBox::accepted,
             [this] { modificar_boton(u"proveedor"_s); });
    conectar(actualizar_proveedor->supplier_update_button(), &QDialogButtonBox::rejected,
             [this] { cancelar_boton(u"proveedor"_s); });
    conectar(actualizar_cliente->client_update_button(), &QDialogButtonBox::accepted,
             [this] { modificar_boton(u"cliente"_s); });
    conectar(actualizar_cliente->client_update_button(), &QDialogButtonBox::rejected,
             [this] { cancelar_boton(u"cliente"_s); });
}

// The connections of the form's own widgets: sidebar, search fields, filters, tool buttons and
// launchers. The form file carries none, so each is made here, once.
void BrantelApp::conectar_formulario()
{
    for (QPushButton* button : {dashboard, ventas, productos, proveedores, clientes, ajustes, exit})
        conectar(button, &QPushButton::clicked, [this] { sidebar(); });

    conectar(ui.searchProd, &QLineEdit::textChanged, [this] { search_bar_prod(ui.searchProd->text()); });
    conectar(ui.searchProv, &QLineEdit::textChanged, [this] { search_bar_prov(ui.searchProv->text()); });
    conectar(ui.searchCli, &QLineEdit::textChanged, [this] { search_bar_cli(ui.searchCli->text()); });

    // User choices only: a combo refilled or reset by the program runs no filter.
    conectar(filtroproductos, &QComboBox::activated, [this] { filter_producto(); });
    conectar(filtrocatcombo, &QComboBox::activated, [this] { combo_filtro_categoria(); });
    conectar(ui.comboLocalidad, &QComboBox::activated, [this] { filter_localidad(); });
    conectar(ui.suppAct, &QPushButton::clicked, [this] { filter_proveedor(); });
    conectar(ui.suppInact, &QPushButton::clicked, [this] { filter_proveedor(); });
    conectar(ui.filtrarVentas, &QPushButton::clicked, [this] { filter_sells(); });

    for (QPushButton* button : {ui.exportProducts, ui.exportar_Ventas, ui.presupuestoDialog, ui.copyCode,
                                ui.importProducts, ui.cambiarPrecio, ui.modificarStock, ui.busquedaRapida, ui.CCButton,
                                ui.cost_gan_btn, ui.refresh_vent, ui.refresh_prod, ui.refresh_prov, ui.refresh_cli})
        conectar(button, &QPushButton::clicked, [this] { other_buttons(); });

    conectar(ui.nuevoProducto, &QPushButton::clicked, [this] { ventana_nuevo_prod(); });
    conectar(ui.nuevoProveedor, &QPushButton::clicked, [this] { ventana_nuevo_prov(); });
    conectar(ui.nuevoCliente, &QPushButton::clicked, [this] { ventana_nuevo_cli(); });
    conectar(ui.nuevaVenta, &QPushButton::clicked, [this] { vender(); });
    conectar(ui.crearFactura, &QPushButton::clicked, [this] { invoice(); });
    conectar(ui.facturaElectronica, &QPushButton::clicked, [this] { factura_electronica(); });
    conectar(ui.columnasBtn, &QPushButton::clicked, [this] { configurar_columnas(); });
}

void BrantelApp::sidebar()
{
    struct Fila
    {
        QPushButton* boton;
        std::optional<int> pagina;
        std::function<void()> primero;
        std::function<void()> segundo;
    };
    const Fila tabla[] = {
        {dashboard, 0, [this] { obtener_data_panel(); }, {}},
        {ventas, 1, [this] { refresh(u"ventas"_s); }, {}},
        {productos, 2, [this] { refresh(u"producto"_s); }, [this] { filter_producto(); }},
        {proveedores, 3, [this] { refresh(u"proveedor"_s); }, {}},
        {clientes, 4, [this] { combo_cliente_localidad(); }, [this] { refresh(u"cliente"_s); }},
        {ajustes, std::nullopt, [this] { config_dialog(); }, {}},
        {exit, std::nullopt, [this] { close(); }, {}},
    };
    const QObject* const emisor = sender();
    for (const Fila& fila : tabla) {
        if (emisor == nullptr || fila.boton != emisor)
            continue;
        if (fila.pagina)
            viewstable->setCurrentIndex(*fila.pagina);
        fila.primero();
        if (fila.segundo)
            fila.segundo();
        return;
    }
}

void BrantelApp::sidebar_buttons_style()
{
    auto* grupo = new QButtonGroup(this);
    grupo->setExclusive(true);
    const QList<QPushButton*> botones{dashboard, ventas, productos, clientes, proveedores, ajustes};
    for (QPushButton* button : botones)
        grupo->addButton(button);
    for (QPushButton* button : botones)
        button->setStyleSheet(kSidebarStyle);
    connect(viewstable, &QStackedWidget::currentChanged, this, &BrantelApp::marcar_pagina_actual, Qt::UniqueConnection);
    config->installEventFilter(this);
}

void BrantelApp::marcar_pagina_actual()
{
    const QList<QPushButton*> botones{dashboard, ventas, productos, proveedores, clientes};
    const int pagina = viewstable->currentIndex();
    if (pagina >= 0 && pagina < botones.size())
        botones[pagina]->setChecked(true);
}

bool BrantelApp::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == config.get() && event->type() == QEvent::Hide)
        marcar_pagina_actual();
    return QMainWindow::eventFilter(watched, event);
}

void BrantelApp::mostrarPantallaCompleta()
{
    showMaximized();
}

void BrantelApp::closeEvent(QCloseEvent* event)
{
    // The tax authority may be authorising an invoice right now: its answer is awaited and stored
    // (or the time limit passes), and the window closes then.
    if (invoiceDialog && invoiceDialog->enCurso()) {
        mCerrarAlTerminar = true;
        trabajo::anotar(u"Brantel se va a cerrar cuando llegue la respuesta de AFIP o se cumpla el tiempo límite."_s);
        event->ignore();
        return;
    }
    guardar_configuracion_columnas();
    // Closing a window may close or delete others: take the list first and skip what is gone.
    QList<QPointer<QWidget>> ventanas;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget != this)
            ventanas.append(widget);
    for (const QPointer<QWidget>& ventana : ventanas)
        if (ventana)
            ventana->close();
    // The cashier chose to keep the sale in progress: the program stays open with it.
    if (nueva_venta && nueva_venta->isVisible()) {
        event->ignore();
        return;
    }
    db.cerrar_conexion();
    event->accept();
}
