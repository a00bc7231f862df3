#pragma once

#include "core/slotguard.h"
#include "data/conexion.h"
#include "data/secure.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QStackedWidget;
class QTableWidget;
class QWidget;
class TablaRegistros;
struct FilaDeRegistro;

namespace listas {
class Lista;
}

class addClient;
class addProduct;
class Categorias;
class changePrice;
class config;
class CostosGanancias;
class cuentaCorriente;
class invoiceDialog;
class NotificationManager;
class NotificationWidget;
class Presupuesto;
class Proveedores;
class SearchProductPrice;
class sells;
class Tools;
class Traducir;
class Translate;
class UpdateClient;
class UpdateProduct;
class UpdateStock;
class UpdateSupplier;
class Updater;

/// The program's one main window: a sidebar, a page stack (0 dashboard, 1 sales, 2 products,
/// 3 suppliers, 4 customers), four record tables filled 50 rows at a time, search bars, filters,
/// the dashboard, and the dialogs it reopens during the run.
///
/// Its construction, in order: the form "main_2.ui" loaded onto the window itself; its own Database
/// `db`, brought to the current schema (`update`) and completed (`verificar`); the protected
/// environment (`decrypt_env`); the dialogs, each made once and kept to the end; the wiring of their
/// buttons; the dashboard as start page, the notification list and the update client. Any failure
/// leaves the constructor: the start-up reports it as a fatal start-up error. The window is not
/// shown by the constructor; once shown and first painted, it fills the dashboard and runs the version
/// step (completar_inicio), so the window appears before anything that grows with the shop's data.
///
/// Every slot that a signal reaches catches what it calls: an unexpected error is shown as
/// "Error inesperado: " and its text, and the window stays open. GUI thread only.
///
/// The slots are spread over several files beside this one in app/mainwindow/, one per page or
/// concern: the shell, the tables and paging, the filters, the dashboard, the column setting,
/// the record actions and product tools, the contacts, the sale window, and the settings,
/// report, invoicing, import, notification and update slots.
class BrantelApp : public QMainWindow
{
    Q_OBJECT

public:
    BrantelApp();
    ~BrantelApp() override;

    /// The widgets of the form "main_2.ui" that the window's operations use, by object name.
    struct Ui
    {
        QStackedWidget* stackedWidget = nullptr;
        // The record tables: the form's tables give way to TablaRegistros at construction.
        TablaRegistros* tableProd = nullptr;
        TablaRegistros* tableSells = nullptr;
        TablaRegistros* tableSupp = nullptr;
        TablaRegistros* tableCli = nullptr;
        QLabel* totalVentas = nullptr;
        QLabel* num_productos = nullptr;
        QLabel* num_ventas = nullptr;
        QLabel* num_proveedores = nullptr;
        QLabel* num_clientes = nullptr;
        QLabel* bienvenida = nullptr;
        QLabel* valor1 = nullptr;
        QLabel* valor2 = nullptr;
        QLabel* upordown = nullptr;
        QLabel* valor1_3 = nullptr;
        QLabel* valor2_3 = nullptr;
        QLabel* upordown_2 = nullptr;
        QLabel* valor1_5 = nullptr;
        QLabel* valor2_5 = nullptr;
        QLabel* upordown_3 = nullptr;
        QStackedWidget* stackedWidget_3 = nullptr;
        QStackedWidget* stackedWidget_2 = nullptr;
        QStackedWidget* stackedCard = nullptr;
        QTableWidget* tableVentasDash = nullptr;
        QTableWidget* tableStockDash = nullptr;
        QTableWidget* tableClientesDash = nullptr;
        QComboBox* comboFiltroProd = nullptr;
        QComboBox* ComboCatFiltro = nullptr;
        QPushButton* suppAct = nullptr;
        QPushButton* suppInact = nullptr;
        QDateEdit* fechaInicio = nullptr;
        QDateEdit* fechaFin = nullptr;
        QPushButton* filtrarVentas = nullptr;
        QComboBox* comboLocalidad = nullptr;
        QLineEdit* searchProd = nullptr;
        QLineEdit* searchProv = nullptr;
        QLineEdit* searchCli = nullptr;
        // page tool buttons (other_buttons)
        QPushButton* exportProducts = nullptr;
        QPushButton* exportar_Ventas = nullptr;
        QPushButton* presupuestoDialog = nullptr;
        QPushButton* copyCode = nullptr;
        QPushButton* importProducts = nullptr;
        QPushButton* cambiarPrecio = nullptr;
        QPushButton* modificarStock = nullptr;
        QPushButton* busquedaRapida = nullptr;
        QPushButton* CCButton = nullptr;
        QPushButton* cost_gan_btn = nullptr;
        QPushButton* refresh_vent = nullptr;
        QPushButton* refresh_prod = nullptr;
        QPushButton* refresh_prov = nullptr;
        QPushButton* refresh_cli = nullptr;
        // launchers of the record dialogs, the sale window, the voucher and the column chooser
        QPushButton* nuevoProducto = nullptr;
        QPushButton* nuevoProveedor = nullptr;
        QPushButton* nuevoCliente = nullptr;
        QPushButton* nuevaVenta = nullptr;
        QPushButton* crearFactura = nullptr;
        QPushButton* facturaElectronica = nullptr;
        QPushButton* columnasBtn = nullptr;
        // sidebar and top bar
        QPushButton* dashboard = nullptr;
        QPushButton* ventas = nullptr;
        QPushButton* productos = nullptr;
        QPushButton* proveedores = nullptr;
        QPushButton* clientes = nullptr;
        QPushButton* ajustes = nullptr;
        QPushButton* exit = nullptr;
        QPushButton* categorias_btn = nullptr;
        QPushButton* notificacionesbtn = nullptr;
        QPushButton* actualizacion_disponible = nullptr;
    };

    /// The filter in force for paging: one for the whole window, changed in place.
    struct FiltroActual
    {
        bool active = false;
        QString type;   ///< null before the first filter
        QVariant value; ///< the filter's parameter (a category id, a text, or a pair of texts)
    };

    /// The object name of the "Sin resultados para «…»" line of an empty search result.
    static const QString kSinResultados;

    // ---- state ---------------------------------------------------------------------------------

    Ui ui;
    /// The window's own data-store object; the Search queries run with the window use it.
    Database db;
    std::unique_ptr<UpdateStock> stockUpdate;
    std::unique_ptr<::invoiceDialog> invoiceDialog;
    std::unique_ptr<::config> config;
    /// Rows per further page of the record tables.
    int limit = 50;
    FiltroActual current_filter;
    std::unique_ptr<addProduct> nuevo_producto;
    std::unique_ptr<UpdateProduct> actualizar_producto;
    std::unique_ptr<Categorias> categorias;
    std::unique_ptr<Proveedores> nuevo_proveedor;
    std::unique_ptr<UpdateSupplier> actualizar_proveedor;
    std::unique_ptr<addClient> nuevo_cliente;
    std::unique_ptr<UpdateClient> actualizar_cliente;
    std::unique_ptr<Tools> tools;
    std::unique_ptr<Translate> translate;
    std::unique_ptr<Traducir> traducir;
    std::unique_ptr<::changePrice> changePrice;
    std::unique_ptr<::cuentaCorriente> cuentaCorriente;
    std::unique_ptr<Presupuesto> presupuesto;
    std::unique_ptr<sells> nueva_venta;
    std::unique_ptr<SearchProductPrice> consultarPrecioProducto;
    QPushButton* cobro = nullptr;
    QWidget* factBox = nullptr;
    QWidget* cliBox = nullptr;
    QDateEdit* fechaInicio = nullptr;
    QDateEdit* fechaFin = nullptr;
    QComboBox* filtroproductos = nullptr;
    QComboBox* filtrocatcombo = nullptr;
    QPushButton* dashboard = nullptr;
    QPushButton* ventas = nullptr;
    QPushButton* clientes = nullptr;
    QPushButton* proveedores = nullptr;
    QPushButton* productos = nullptr;
    QPushButton* categorias_btn = nullptr;
    QPushButton* ajustes = nullptr;
    QPushButton* exit = nullptr;
    QStackedWidget* viewstable = nullptr;
    /// The notifications of this run (made empty by the constructor, filled by check_notifications).
    std::unique_ptr<NotificationManager> notification_manager;
    /// The bell button's pop-up panel over notification_manager; it drives this window, which is
    /// not its parent.
    std::unique_ptr<NotificationWidget> notification_widget;
    /// The bell button of the notifications.
    QPushButton* notification_btn = nullptr;
    Encrypt encrypt;
    /// The program version, for the version step.
    QString version;
    /// Download address of an offered update; empty until the version step finds one.
    QString acualizacion_url;
    /// The update service client; its signals reach the update slots below.
    std::unique_ptr<Updater> updater;
    /// The update service's base address, as the version step read it.
    QString api_url;
    /// The costs-and-profits report opened last (each opening makes a new one).
    QPointer<CostosGanancias> costos_ganancias;

    /// True once a page query came back empty: scrolling then loads nothing until the next first
    /// load of any table.
    bool no_more_data = false;
    /// The total of every sale of the filter in force, as the sales total label shows it.
    double total = 0.0;
    /// The start and end dates ("yyyy-MM-dd") of the last sales date filter.
    QString fechaIn;
    QString fechaFi;
    /// The sender of the last signal that reached filter_proveedor or other_buttons.
    QPointer<QObject> boton_presionado;

    // ---- shell ---------------------------------------------------------------------------------

    /// Switches the page for the sidebar button that sent the signal and loads it; nothing when
    /// called without a sidebar button as sender.
    void sidebar();
    /// Puts the sidebar's page buttons and the settings button into one exclusive group and styles them.
    void sidebar_buttons_style();
    /// Shows the window maximised.
    void mostrarPantallaCompleta();
    /// Sizes and places the window, frame included, within the available area of its screen; the
    /// start calls it before the window is first shown.
    void ajustar_a_pantalla();
    /// Highlights the sidebar button of the page shown, however the page was switched (the sidebar,
    /// a notification card, the settings dialog closing).
    void marcar_pagina_actual();

    // ---- record tables, paging, search bars (brantelapp_tablas.cpp, brantelapp_paginas.cpp) ----

    /// Shows the complete list @p datos (rows in the layout of @p Flag: "Productos", "Ventas",
    /// "Proveedores", anything else for customers) in @p tab in place of what it showed: its first
    /// rows now, the rest as the table is scrolled, and nothing of any other list after them.
    /// @p totalVentas, @p offset and @p first_load are not used (a list always replaces the last).
    void show_data(const Rows& datos, TablaRegistros* tab, const QString& Flag, double totalVentas = 0.0,
                   int offset = 0, bool first_load = true);
    /// Shows in @p tab the list whose next rows @p siguientes gives (at most as many as asked for;
    /// none at its end), in place of what it showed: the first page now, one more each time the
    /// table is scrolled near its end. Each row gets its "Opción" menu and keeps its record's id. On
    /// the sales page the total label shows the total of every sale of the filter in force (its own
    /// query).
    void mostrar_lista(TablaRegistros* tab, const QString& Flag, std::function<Rows(int)> siguientes);
    void mostrar_lista(TablaRegistros* tab, const QString& Flag, listas::Lista lista);
    /// The rows of @p datos for the table of @p Flag, with what their texts need beyond the row
    /// (category and supplier names; the invoices authorised in the environment @p entorno).
    [[nodiscard]] QList<FilaDeRegistro> filas_mostradas(const Rows& datos, const QString& Flag, const QString& entorno);
    /// The record id kept with @p row of @p tab; null when the row has none.
    [[nodiscard]] static QVariant record_id(const TablaRegistros* tab, int row);

    /// Connects @p table's scroll bar to the paging for @p Flag, once per table.
    void connect_scroll_event(TablaRegistros* table, const QString& Flag);
    /// Loads the next page of @p table when its scroll bar is within 10 steps of its end.
    void check_scroll_position(TablaRegistros* table, const QString& Flag);
    /// Appends the next page of the list @p table shows.
    void load_more_data(TablaRegistros* table, const QString& Flag);
    /// The list of @p Flag's page with the filter in force ("Productos", "Proveedores", "Ventas",
    /// anything else for customers), read from its start.
    [[nodiscard]] listas::Lista lista_en_vigor(const QString& Flag) const;
    /// Reloads the first page of the table of @p Flag ("producto", "ventas", "cliente", anything
    /// else for suppliers) without a filter.
    void refresh(const QString& Flag);
    /// Reloads the first page of the products ("producto") or the sales ("ventas") with what the
    /// page shows in force: its filter, else the products' search text, else all its records.
    void recargar(const QString& Flag);
    /// With @p tag "cards": writes the table's row count into its dashboard card. Otherwise loads
    /// @p limite rows from @p offset into the table (replacing its rows when @p first_load).
    void all_products(int offset = 0, int limite = 50, const QString& tag = {}, bool first_load = false);
    void all_sells(int offset = 0, int limite = 50, const QString& tag = {}, bool first_load = false);
    void all_suppliers(int offset = 0, int limite = 50, const QString& tag = {}, bool first_load = false);
    void all_clients(int offset = 0, int limite = 50, const QString& tag = {}, bool first_load = false);
    /// The search bars: the first 50 matches of the upper-cased @p entrie (case and accents are
    /// ignored both ways), replacing the page's filter (its box is cleared). No match empties the
    /// table and shows the italic line "Sin resultados para «entrie»" over it (a QLabel named
    /// kSinResultados, child of the table's viewport).
    void search_bar_prod(const QString& entrie);
    void search_bar_prov(const QString& entrie);
    void search_bar_cli(const QString& entrie);

    // ---- filters (brantelapp_filtros.cpp) ------------------------------------------------------

    /// Product filters: "stock_bajo", "sin_stock" or "productos_vencidos"; otherwise the product
    /// filter combo's text decides.
    void filter_producto(const std::optional<QString>& filtro = std::nullopt);
    void combo_filtro_categoria();
    void filter_proveedor();
    void filter_sells();
    void filter_pagos();
    /// The sales page lists the sales whose electronic invoice in the environment in use is pending
    /// (the start-up notice "Facturas pendientes" leads here).
    void filter_facturas_pendientes();
    void filter_localidad();
    void combo_cliente_localidad();

    // ---- dashboard (brantelapp_panel.cpp) ------------------------------------------------------

    void obtener_data_panel();
    void panel_data_tables(const Rows& datos, QTableWidget* tab, const QString& moneda = {});

    // ---- product-table columns (brantelapp_columnas.cpp) ---------------------------------------

    void cargar_configuracion_columnas();
    void guardar_configuracion_columnas();
    void configurar_columnas();
    [[nodiscard]] int _get_column_index(const QString& column_name) const;

    // ---- page tool buttons (brantelapp_herramientas.cpp) ---------------------------------------

    /// Runs the action of the page tool button that sent the signal.
    void other_buttons();

    // ---- record actions and product tools (app/mainwindow/brantelapp_acciones.cpp) ---------------
    // Virtual so that each dialog connection can be observed on its own.

    virtual void guardar_nuevo(const QString& Flag);
    virtual void cancelar_boton(const QString& Flag, const std::optional<QString>& param = std::nullopt);
    virtual void modificar_boton(const QString& Flag);
    virtual void guardar_nuevo_stock();
    virtual void guardarPre();
    virtual void categorias_dialog();
    /// After the category manager changed a category: every product dialog, the price change and
    /// the category filter offer the categories as they are now, each keeping its choice.
    void categorias_cambiadas();
    void action_editar_triggered(TablaRegistros* table, const QString& Flag);
    void action_eliminar_triggered(TablaRegistros* table, const QString& Flag);
    /// Whether the sale whose header has the id @p id may be deleted: a sale with an electronic
    /// invoice may not, and the warning says which invoice and what to do instead.
    bool venta_eliminable(const QVariant& id);
    /// Shows the edit dialog of the kind named by the first key given, loaded with that record.
    void actualizar_dialog(const std::optional<QString>& product_code, const std::optional<QString>& supplier_name,
                           const std::optional<QString>& client_name, const QVariant& id = {});
    /// Rewrites the products table's row of the product @p id (when on the loaded page) from what
    /// is stored. @throw std::runtime_error when the product is no longer stored.
    void reescribir_producto(const QVariant& id);
    void ventana_nuevo_prod();
    void copiar_codigo_producto();
    void cambiar_precio_producto();
    void stock_update_dialog();
    void consultar_precio_producto();

    // ---- contacts (app/mainwindow/brantelapp_contactos.cpp) --------------------------------------

    void ventana_nuevo_prov();
    void ventana_nuevo_cli();
    void mostrar_cuenta_corriente();
    /// Opens the current account of the customer @p name (record @p id when known, else looked up
    /// by the name). @throw std::runtime_error when no customer has that name.
    void cuenta_corriente(const QString& name, const QVariant& id = {});

    // ---- sale window (app/mainwindow/brantelapp_ventas.cpp) -----------------------------------------

    void vender();
    virtual void sell_button();

    // ---- settings, report, voucher and import (app/mainwindow/brantelapp_config.cpp, …) ---------

    /// Fills the settings dialog from the stored settings (unsaved edits are dropped) and brings it
    /// to the front.
    void config_dialog();
    /// Saves the settings dialog. A field the dialog refuses (config::campo_rechazado) or a failed
    /// save warns and leaves the dialog open with the user's entries; a saved one closes it, brings the windows in line
    /// (aplicar_configuracion) and shows the dashboard again.
    virtual void actualizar_config();
    /// The invoicing controls follow the stored invoicing switch (seguir_facturacion); the sale
    /// window's lists are filled again (the MercadoPago methods follow the stored switch).
    void aplicar_configuracion();
    /// The sale window's invoicing panel and the AFIP button follow the stored invoicing switch, from
    /// the start and after every save, both ways. The sale window's customer panel and the sales
    /// page's voucher button ("Comprobante") stay whatever the switch: a sale on account, the
    /// non-fiscal receipt and the non-fiscal voucher never need the invoicing data.
    void seguir_facturacion();
    /// After a backup was restored: the settings, the four record pages and the dashboard are read
    /// again, so nothing shown comes from the replaced database.
    void recargar_base_restaurada();
    void costos_ganancias_dialog();
    void invoice();
    /// As invoice(), with the voucher dialog in its electronic-invoice mode. A sale whose invoice is
    /// pending (the program ended before the tax authority's answer was stored) is settled at once,
    /// as invoicing it again does (invoiceDialog::completar_pendiente).
    void factura_electronica();
    /// An electronic-invoice run of sale @p n_venta ended, whatever its outcome: the sales page's row
    /// of the sale (when loaded) shows its invoice as now stored, without reloading the page; a close
    /// of the window asked for during the run is carried out now.
    void factura_terminada(qint64 n_venta);
    virtual void generateInvoice();
    void importar_productos();

    // ---- notifications (app/mainwindow/brantelapp_notificaciones.cpp) -----------------

    /// The bell button: hides the panel when it is open; otherwise opens it under the button
    /// (kept on the primary screen), filled from notification_manager (which marks everything
    /// read), and updates the bell icon.
    void show_notifications();
    /// The bell with its unread mark while notification_manager has unread notifications, the
    /// plain bell otherwise.
    void update_notification_icon();
    /// The start-up notification checks (out of stock, low stock, expired, pending payments, pending
    /// electronic invoices; see startup_notification_checks) on `db` into notification_manager, then
    /// the bell icon.
    /// The version step calls this once, as its last action; it catches nothing (a database file
    /// that cannot be opened throws DatabaseError), so a failure ends the start as fatal.
    void check_notifications();

    // ---- version step and update flow (app/mainwindow/brantelapp_version.cpp) ---------------

    /// The last step of the construction: the connectivity test; when it passes, the update check
    /// (API_URL from the protected values, then the update service), which shows the update button
    /// for a newer version and keeps its download address; any failure there is shown and the start
    /// goes on. Then, on every start, the removal of the updater's leftover "update" folder and the
    /// start-up notification checks, whose failures end the start as fatal.
    void ver_version();
    /// The update button: asks before downloading, or says that no update address is known.
    void actualizar_disponible();
    /// Sets the progress dialog of the running download, unless the user cancelled it.
    void update_progress(int progress);
    /// The update is unpacked: says so, starts the installer "update/setup_brantel.exe" and ends the
    /// event loop with status 0 (the window's close handling does not run). When the installer
    /// cannot be started the program says so and stays open.
    void update_finished();
    /// Shows the updater's failure text in a critical box "Error de actualización".
    void update_error(const QString& error_message);

    /// The rest of the start, run once, right after the shown window is first painted: the dashboard's
    /// figures, then the version step (ver_version: connectivity test, update check, leftover update
    /// folder, start-up notification checks). A failure of the version step's fatal part is a fatal
    /// start-up error: logged, shown, and the event loop ends with status 1.
    void completar_inicio();

protected:
    /// Saves the hidden columns and closes every other top-level window; when the sale window stays
    /// open (the cashier kept the sale in progress), the main window stays open as well. While an
    /// electronic invoice is being asked for, nothing closes: the progress box says that the window
    /// closes once the answer arrives or the time limit passes, and it does then (factura_terminada).
    void closeEvent(QCloseEvent* event) override;
    /// The first paint after the first show queues completar_inicio (or, when no paint comes,
    /// kEsperaDelPintado after the show).
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    /// When the settings dialog hides, the sidebar highlights the page shown again.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// Fills the category filter's list with the categories as they are now.
    void llenar_filtro_categorias();
    /// The selected sale into the voucher dialog, in the mode @p tag ("comprobante" or "factura").
    void abrir_comprobante(const QString& tag);
    void tomar_widgets();
    /// Makes the notification list and its panel, and connects the bell button.
    void crear_notificaciones();
    /// Makes the updater, connects its signals to the update slots, and the update button.
    void crear_updater();
    void preparar_tablas();
    void conectar_dialogos();
    void conectar_formulario();
    /// Connects @p signal of @p sender to @p action under the window's error guard. An unexpected
    /// error is shown over the window the sender belongs to (a dialog's button: that dialog), so a
    /// dialog never falls behind the main window while its warning shows.
    template <class Sender, class Signal, class Action>
    void conectar(const Sender* sender, Signal signal, Action action)
    {
        QWidget* ventana = this;
        if constexpr (std::is_base_of_v<QWidget, Sender>)
            ventana = const_cast<Sender*>(sender)->window();
        connect(sender, signal, this, [ventana = QPointer<QWidget>(ventana), this, action] {
            slotguard::run(ventana ? ventana.data() : this, action);
        });
    }
    /// What a record table's first page and count card are made of.
    struct PaginaDeTabla
    {
        QString tabla;          ///< the counted and listed table
        QLabel* tarjeta;        ///< its dashboard count label
        TablaRegistros* widget; ///< the record table
        QString Flag;           ///< its table tag
    };
    void first_page(const PaginaDeTabla& pagina, int offset, int limite, const QString& tag, bool first_load);
    /// The options of @p tab's rows, its paging end and its starting column widths.
    void preparar_tabla(TablaRegistros* tab, const QString& Flag);
    /// Empties a page's search box without running its search.
    static void vaciar_busqueda(QLineEdit* caja);
    /// The total of every sale of the filter in force (all sales, or the date filter's range).
    double total_de_ventas();
    void mostrar_busqueda(const Rows& rows, TablaRegistros* table, const QString& Flag, const QString& entrie);
    void cambio_semanal(const QVariant& cur, const QVariant& prev, QLabel* valor, QLabel* cambio, QLabel* flecha,
                        const QString& textoValor, const QString& textoCero);

    /// The window was asked to close while an electronic invoice was being asked for.
    bool mCerrarAlTerminar = false;
    /// Scroll bars already carrying their paging handler.
    QSet<const QScrollBar*> mPaginados;
    /// Queues completar_inicio once, after the first show.
    void encolar_inicio();
    /// Where the rest of the start stands: not shown yet, shown and waiting for its first paint,
    /// queued (or run).
    enum class Inicio { pendiente, mostrada, encolada };
    Inicio mInicio = Inicio::pendiente;
    /// How long a shown window waits for its first paint before its start is completed anyway.
    static constexpr int kEsperaDelPintado = 1000;
};
