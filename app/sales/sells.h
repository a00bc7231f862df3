#pragma once

#include "data/conexion.h"
#include "data/search.h"
#include "sales/reciboventa.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class Combo;
class QCloseEvent;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLCDNumber;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTimer;
class Traducir;
class WhatsappWindow;
class addClient;
class addProduct;
class disRecDialog;
class quanty;

/// The point-of-sale window (form "sell.ui"), made once by the main window as `nueva_venta` and
/// shown again for every sale: the cashier searches products (by name or code, or with a barcode
/// scanner that types the code and Enter), puts them into the cart at the retail or wholesale
/// price within their stock, changes quantities, applies a discount or a surcharge, picks a
/// customer and a payment method, and charges.
///
/// The sale in progress is the window's state: the cart rows, the three amount boxes, the total
/// display, the chosen customer and payment method. Cart cells show texts (the currency symbol and
/// the number); the exact numbers behind them (unit price, quantity, line amount, the product's
/// stored stock, the row's price type) travel as item data, so no figure is ever read back from a
/// rounded text. The total display always shows subtotal − discount + surcharge of the boxes.
///
/// Every slot catches its own failures (a box over the window); nothing escapes into the event
/// loop. GUI thread only.
class sells : public QDialog
{
    Q_OBJECT

public:
    /// Loads the form, reads the currency symbol and the invoicing switch, makes the window's own
    /// dialogs and wires them. A database that cannot be read gives the symbol "$" and invoicing
    /// off; nothing is thrown for it.
    /// @throw FormError when a form of the window or of its dialogs is missing.
    sells();
    ~sells() override;

    // ---- state and resets ----------------------------------------------------------------------

    /// Refills the customer list ("Ocasional" and every customer) and the payment methods; the
    /// first item of each becomes the current one.
    /// @throw DatabaseError when the database cannot be opened or its settings row read.
    void update_combos();

    /// Enables the invoicing box when the settings switch invoicing on (act_facturacion = 1) and
    /// disables it otherwise; the customer box stays enabled. @return whether invoicing is on
    /// (false when the settings cannot be read).
    bool check_Fact();

    /// The resets: "cobro" empties the whole sale (cart, figures, date, customer, invoice number,
    /// payment method back to the first, remarks, amount paid and change); "delete_btn" sets the
    /// figures to 0 and keeps the cart; any other text empties the search area (chosen product,
    /// quantity back to 1, search text and results).
    void limpiar(const QString& type);

    // ---- the window's own product and customer dialogs ---------------------------------------------

    /// Refreshes the add-product dialog's lists and shows it.
    void add_product_btn();
    /// Shows the add-customer dialog.
    void add_client_btn();
    /// Saves the add-product dialog ("product") or the add-customer dialog (any other @p Flag).
    void save_product(const QString& Flag);

    // ---- search and cart -----------------------------------------------------------------------

    /// Lists the products whose name or code contains @p entrie (the empty text: every product),
    /// each at the price of the price type in force: the first kFilasPorPagina at once, the next ones
    /// as the list is scrolled near its end (mas_resultados).
    void buscar_prod(const QString& entrie);
    /// The next rows of the search listed, below those shown; nothing when every row is shown.
    void mas_resultados();
    /// The rows a search shows at once, and adds each time the list is scrolled near its end.
    static constexpr int kFilasPorPagina = 100;

    /// With @p type "buscador": fills the search table from @p filas (sale search rows). With any
    /// other type: adds the chosen product with the quantity box's value to the cart (@p filas is
    /// not read).
    void mostrar_en_tabla(const Rows& filas, const QString& type);

    /// Chooses the search table's row @p row (any @p column).
    void agregar_prod(int row, int column);

    /// The add button: adds the chosen product to the cart.
    void boton_agregar();

    /// The price type changed: the search results (priced by the old type) are removed.
    void tipo_precio();

    /// Enter in the search field, as a barcode scanner sends it after the code: a code that exactly
    /// one product has goes into the cart at once (the quantity box's value, 1 unless changed; or
    /// merged into its row); anything else lists the search results at once. The search field
    /// keeps the focus.
    void buscar_codigo();

    // ---- totals --------------------------------------------------------------------------------

    /// The subtotal box becomes the sum of the cart's line amounts (an empty cart leaves it as it
    /// is); the total follows.
    void sumar_totales();
    /// Shows subtotal − discount + surcharge on the total display.
    void total();

    // ---- cart editing --------------------------------------------------------------------------

    /// The four editing buttons (discount, surcharge, remove rows, change quantity), told apart by
    /// @p sender.
    void other_buttons(const QObject* sender);
    /// Shows the discount/surcharge dialog; the figures stay as they are until a value is applied.
    void dialog_Disc_Rec();
    /// Writes the dialog's value (an amount, or a percentage of the subtotal) into the discount or
    /// the surcharge, the one the dialog was opened for, and closes the dialog; the other kind keeps
    /// its amount. A discount larger than the subtotal is refused (the warning over the dialog).
    void aplicar_Btn();
    /// Applies the quantity dialog's value to the cart row it was opened for, within the stock
    /// stored for the product; a quantity of 0 or less is refused.
    void cambiar_cantidad();

    // ---- charge --------------------------------------------------------------------------------

    /// @brief The charge button (through the main window's sell_button): refuses an empty cart or a
    /// discount above the subtotal; runs the MercadoPago payment step for "Link MP" and "QR" (when
    /// the settings hold a token), or prepares the current-account movement for "Cta. Corriente"
    /// (a chosen, stored customer is required); then registers the sale. Nothing is stored unless
    /// the whole sale is; a sale that is not stored leaves the cart as it was.
    void cobrar_boton();

    /// @brief The current-account movement of a sale on account for the customer @p user (the one
    /// chosen in the list; by name when the list's choice is another): the total charged, the amount
    /// handed over, their difference, the payment method and the remarks. Written by the sale's
    /// own registration, in its transaction.
    /// @return nothing when the customer is not stored (after the warning "Usuario no encontrado").
    std::optional<MovimientoCuentaCorriente> registrar_cnt_corriente(const QString& user);
    /// Why a cash sale cannot be charged with the amount handed over (below the total), or nothing
    /// (no amount typed, or enough of it, or another payment method).
    [[nodiscard]] std::optional<QString> pago_insuficiente() const;
    /// The code of the first cart row whose product no longer exists (deleted after it entered the
    /// cart), or nothing. @throw DatabaseError when the products cannot be read.
    [[nodiscard]] std::optional<QString> producto_borrado();

    /// @brief Stores the sale of the cart @p table in one transaction (header, lines, stock
    /// movements and @p movimiento), says so, offers the receipt when invoicing is on, and empties
    /// the window. When the sale cannot be stored the error is shown and the window keeps its cart.
    /// @return the sale's number, or nothing when it was not stored.
    std::optional<qint64> registrar_venta(QTableWidget* table,
                                          const std::optional<MovimientoCuentaCorriente>& movimiento = std::nullopt);

    /// @brief Writes the non-fiscal receipt of @p invoice_data as a PDF in the folder the user
    /// picks ("factura_<date and time>_<sale number>.pdf"; a file of that name is never replaced).
    /// Cancelling the folder choice writes nothing.
    /// @throw std::exception (korvent errors included) when the settings cannot be read or the
    ///        document cannot be drawn or written; nothing is written then.
    void generar_factura_offline(const InvoiceData& invoice_data);

    /// Shows the amount and change fields that fit the chosen payment method.
    void cambiarMetodoPago();
    /// Shows the change for the amount @p entrie handed over (while the total is above 0): 0 until
    /// the amount covers the total, never a negative change.
    void vueltoCliente(double entrie);
    /// Fills the customer fields from the chosen customer's record.
    void cliente_seleccionado();

    // ---- MercadoPago payment step -------------------------------------------------------------

    /// @brief The payment-link step of a "Link MP" charge: creates the order for the total with the
    /// token read by the charge, shows the link (send it by WhatsApp, or copy it) and asks the
    /// cashier whether the payment was made. An unconfirmed payment empties the sale.
    /// @return whether the cashier confirmed the payment; false after any failure (shown as
    /// "Error al procesar pago: …"; the cart stays).
    bool procesar_pago_mp_link();
    /// The QR step of a "QR" charge: as the link step, with the link shown as a QR image.
    bool procesar_pago_mp_qr();
    /// The link box ("Abrir WhatsApp" or "Copiar Enlace"). @return whether the payment was made.
    bool show_message_box(const QString& payment_link);
    /// Runs a new WhatsApp sending dialog for @p link. @return whether the payment was made.
    bool open_whatsapp(const QString& link);
    /// Puts @p text on the clipboard.
    void copy_to_clipboard(const QString& text);
    /// @brief Writes the QR image of @p init_point as "qr_code.png" in the working folder (level L,
    /// the smallest version, 10 pixels a module, a quiet zone of 4 modules) and opens it with the
    /// desktop. @throw std::runtime_error when the image cannot be made or opened.
    void generate_qr_code(const QString& init_point);
    /// The WhatsApp dialog of the last sending, or nullptr.
    [[nodiscard]] WhatsappWindow* whatsapp_window() const noexcept { return mWhatsappWindow.get(); }

    // ---- what the sale's figures and types are -------------------------------------------------

    /// The sale's price type, from the cart rows: "Precios Variados" when they use two different
    /// types, else the type of the rows; empty for an empty cart.
    [[nodiscard]] QString tipo_venta() const;

    // ---- widgets and state, for the main window and the tests -----------------------------------

    [[nodiscard]] const QString& moneda() const noexcept { return mMoneda; }
    /// The texts of the chosen search row (code, name, price text, stock text); empty when none.
    [[nodiscard]] const QStringList& product_data() const noexcept { return mElegido.textos; }
    [[nodiscard]] int des() const noexcept { return mDes; }
    [[nodiscard]] int rec() const noexcept { return mRec; }

    [[nodiscard]] QLineEdit* buscador() const noexcept { return mBuscador; }
    [[nodiscard]] QWidget* facturacion() const noexcept { return mFacturacion; }
    [[nodiscard]] QWidget* clienteBox() const noexcept { return mClienteBox; }
    [[nodiscard]] QDateEdit* fecha() const noexcept { return mFecha; }
    [[nodiscard]] QLineEdit* tipo_in() const noexcept { return mTipoIn; }
    [[nodiscard]] QLineEdit* num_in() const noexcept { return mNumIn; }
    [[nodiscard]] QLineEdit* observaciones() const noexcept { return mObservaciones; }
    [[nodiscard]] QComboBox* clientes() const noexcept { return mClientes; }
    [[nodiscard]] QLineEdit* dni() const noexcept { return mDni; }
    [[nodiscard]] QLineEdit* domicilio() const noexcept { return mDomicilio; }
    [[nodiscard]] QLineEdit* localidad() const noexcept { return mLocalidad; }
    [[nodiscard]] QLineEdit* provincia() const noexcept { return mProvincia; }
    [[nodiscard]] QLineEdit* iva() const noexcept { return mIva; }
    [[nodiscard]] QDoubleSpinBox* cantidad() const noexcept { return mCantidad; }
    [[nodiscard]] QDoubleSpinBox* subtotal() const noexcept { return mSubtotal; }
    [[nodiscard]] QDoubleSpinBox* descuento() const noexcept { return mDescuento; }
    [[nodiscard]] QDoubleSpinBox* recargo() const noexcept { return mRecargo; }
    [[nodiscard]] QLCDNumber* lcd() const noexcept { return mLcd; }
    /// The charge button ("Cobrar"), kept by the main window as `cobro`.
    [[nodiscard]] QPushButton* cobrar() const noexcept { return mCobrar; }
    [[nodiscard]] QComboBox* metodo_pago() const noexcept { return mMetodoPago; }
    [[nodiscard]] QComboBox* tipoPrecio() const noexcept { return mTipoPrecio; }
    [[nodiscard]] QDoubleSpinBox* clienteEfectivo() const noexcept { return mClienteEfectivo; }
    [[nodiscard]] QLCDNumber* vuelto() const noexcept { return mVuelto; }
    [[nodiscard]] QLabel* label_11() const noexcept { return mLabel11; }
    [[nodiscard]] QLabel* label_12() const noexcept { return mLabel12; }
    [[nodiscard]] QTableWidget* tableSearch() const noexcept { return mTableSearch; }
    [[nodiscard]] QTableWidget* tableSubtotal() const noexcept { return mTableSubtotal; }
    [[nodiscard]] QPushButton* boton(const QString& objectName) const;

    [[nodiscard]] disRecDialog* dialogDis() const noexcept { return mDialogDis.get(); }
    [[nodiscard]] ::quanty* quanty() const noexcept { return mQuanty.get(); }
    [[nodiscard]] addClient* add_new_cli() const noexcept { return mAddNewCli.get(); }
    [[nodiscard]] addProduct* add_new_prod() const noexcept { return mAddNewProd.get(); }

    /// The window's own data-store object.
    Database db;

    /// With products in the cart, asks "¿Descartar la venta en curso?".
    /// @return whether the window may close: an empty cart, or "Sí".
    bool descartar_venta();

protected:
    /// With products in the cart, asks first (descartar_venta) and stays open on "No"; otherwise
    /// the full reset, then the dialog's own close handling (the window hides and lives on).
    void closeEvent(QCloseEvent* event) override;
    /// Escape closes as the close button does (the question included), so a hidden window is
    /// always reset.
    void reject() override;

private:
    /// The chosen search row: its texts and the exact values behind them.
    struct Elegido
    {
        QStringList textos;
        double precio = 0.0;
        double stock = 0.0;
        QString tipo; ///< the price type the row was priced with
    };

    /// What closing asks first (descartar_venta, under the window's error guard), and the full
    /// reset when the window may close. @return whether it may.
    bool puede_cerrar();
    /// Empties the search results; scrolling brings no more rows until the next search.
    void vaciar_busqueda();

    void tomar_widgets();
    void conectar_formulario();
    template <class Action>
    void guardado(Action&& action);
    void leer_configuracion();

    void anexar_resultados(const Rows& filas);
    void agregar_al_carrito();
    int fila_de_codigo(const QString& codigo) const;
    void escribir_cantidad(int fila, double cantidad, double precio);
    void quitar_filas();
    void abrir_cantidad();
    void buscar_ahora();
    [[nodiscard]] QList<QStringList> filas_de(const QTableWidget* table) const;
    void ofrecer_comprobante(const QList<QStringList>& filas, const VentaRegistrada& venta);
    /// The receipt record of the stored @p venta; an empty @p cliente is the walk-in customer.
    [[nodiscard]] InvoiceData comprobante(const QList<QStringList>& filas, const VentaRegistrada& venta,
                                          const Row& cliente) const;
    /// The Mercado Pago token; no value when the stored one cannot be opened with this machine's key.
    [[nodiscard]] std::optional<QString> leer_token();
    bool pago_mp(bool qr);
    [[nodiscard]] bool pago_confirmado();
    [[nodiscard]] QString referencia_externa();

    Search search;
    /// The search listed whose further rows are still to be shown: its text and the last product id
    /// shown.
    struct Siguientes
    {
        QString texto;
        qint64 despues = 0;
    };
    std::optional<Siguientes> mSiguientes;
    QString mMoneda;
    Elegido mElegido;
    int mDes = 0;
    int mRec = 0;
    /// The code of the cart row the quantity dialog was opened for.
    std::optional<QString> mCodigoCantidad;
    /// The MercadoPago access token, held only while a payment step runs.
    QString mAtMP;

    std::unique_ptr<disRecDialog> mDialogDis;
    std::unique_ptr<::quanty> mQuanty;
    std::unique_ptr<Traducir> mTraducir;
    std::unique_ptr<Combo> mCombo;
    std::unique_ptr<addClient> mAddNewCli;
    std::unique_ptr<addProduct> mAddNewProd;
    std::unique_ptr<WhatsappWindow> mWhatsappWindow;
    /// Runs the search once typing pauses, so a scanner's burst of keys costs no searches.
    QTimer* mPausa = nullptr;

    QLineEdit* mBuscador = nullptr;
    QWidget* mFacturacion = nullptr;
    QWidget* mClienteBox = nullptr;
    QDateEdit* mFecha = nullptr;
    QLineEdit* mTipoIn = nullptr;
    QLineEdit* mNumIn = nullptr;
    QLineEdit* mObservaciones = nullptr;
    QComboBox* mClientes = nullptr;
    QLineEdit* mDni = nullptr;
    QLineEdit* mDomicilio = nullptr;
    QLineEdit* mLocalidad = nullptr;
    QLineEdit* mProvincia = nullptr;
    QLineEdit* mIva = nullptr;
    QDoubleSpinBox* mCantidad = nullptr;
    QDoubleSpinBox* mSubtotal = nullptr;
    QDoubleSpinBox* mDescuento = nullptr;
    QDoubleSpinBox* mRecargo = nullptr;
    QLCDNumber* mLcd = nullptr;
    QPushButton* mCobrar = nullptr;
    QComboBox* mMetodoPago = nullptr;
    QComboBox* mTipoPrecio = nullptr;
    QDoubleSpinBox* mClienteEfectivo = nullptr;
    QLCDNumber* mVuelto = nullptr;
    QLabel* mLabel11 = nullptr;
    QLabel* mLabel12 = nullptr;
    QTableWidget* mTableSearch = nullptr;
    QTableWidget* mTableSubtotal = nullptr;
};
