#pragma once

#include "data/conexion.h"
#include "tools/dialogs/traducir.h"

#include <QDialog>
#include <QModelIndex>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <memory>

class QCloseEvent;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class MovimientosModelo;
class Tools;
class VentanaProductos;

/// The customer current-account ledger (form "cuentaCorriente.ui"), made once by the main window
/// as `cuentaCorriente` and opened for one customer: its movements (charges of sales on account and
/// payments), the totals charged, paid and pending, payments, the deletion of a movement, the
/// products of a charged sale and the export of the account.
///
/// The customer, each movement and each sale are addressed by their ids (kept with the table's
/// rows), never by a name or a timestamp. Amounts are kept and shown to the cent, with the
/// configured currency symbol; the "Saldo" column shows the account's balance after each movement,
/// oldest to newest. The table is a view over MovimientosModelo, which makes a cell's text only when
/// it is shown. A payment must be above 0 and at most what is owed. GUI thread only.
class cuentaCorriente : public QDialog
{
    Q_OBJECT

public:
    /// @throw FormError when the form or one of its widgets is missing.
    cuentaCorriente();
    ~cuentaCorriente() override;

    [[nodiscard]] QLabel* cliente() const noexcept { return mCliente; }
    [[nodiscard]] QLabel* totalDeuda() const noexcept { return mTotalDeuda; }
    [[nodiscard]] QLabel* totalPagado() const noexcept { return mTotalPagado; }
    [[nodiscard]] QLabel* totalPendiente() const noexcept { return mTotalPendiente; }
    [[nodiscard]] QTableView* tabla() const noexcept { return mTabla; }
    [[nodiscard]] QDoubleSpinBox* montoPagar() const noexcept { return mMontoPagar; }
    [[nodiscard]] QComboBox* metPago() const noexcept { return mMetPago; }
    [[nodiscard]] QLineEdit* observ() const noexcept { return mObserv; }
    [[nodiscard]] QPushButton* productosDeVenta() const noexcept { return mProductosDeVenta; }
    [[nodiscard]] QPushButton* pagarBtn() const noexcept { return mPagar; }
    [[nodiscard]] QPushButton* totalPendienteBtn() const noexcept { return mPagarTodo; }
    [[nodiscard]] QPushButton* eliminarBtn() const noexcept { return mEliminar; }
    [[nodiscard]] QPushButton* exportarBtn() const noexcept { return mExportar; }

    /// Shows the account of the customer @p id named @p nombre.
    void init_dialog(const QVariant& id, const QString& nombre);
    /// Fills the table and the totals from account movement rows (Search::get_cuentaCorriente_cliente);
    /// no rows: an empty table and "$0" in the three totals.
    void data(const Rows& rows);
    /// Reads the customer's movements again and fills.
    void refresh();
    /// Puts the pending total into the amount to pay; warns "No hay deuda para pagar" when the
    /// account has no movements.
    void total_pendiente();
    /// Records the amount as a payment of the customer, then fills again. Refused, with a warning
    /// and the fields kept: an amount of 0, nothing owed, more than owed, a customer deleted.
    void descontar();
    /// Deletes the movement of the current row after a yes/no question, then fills again.
    void eliminar_btn();
    /// Shows productosDeVenta while the current row is the charge of a sale, hides it otherwise.
    void productos_de_venta_btn();
    /// Opens "Productos de Venta" for the sale of the current row's charge.
    void show_productos_de_venta();
    /// Exports the customer's account to a CSV file that the user names.
    void exportar_btn();
    /// Resets the amount to 0, the first payment method and an empty note.
    void clear();

    /// The customer shown (null before the first opening) and its name.
    [[nodiscard]] const QVariant& cliente_id() const noexcept { return mClienteId; }
    [[nodiscard]] const QString& cliente_nom() const noexcept { return mClienteNom; }
    /// The products-of-a-sale window opened last; null when none is open.
    [[nodiscard]] VentanaProductos* ventana_productos() const noexcept;

protected:
    /// clear(), then closes as any dialog.
    void closeEvent(QCloseEvent* event) override;

private:
    /// Column 0 of the current row, which keeps the movement's id, sale and charge; invalid without one.
    [[nodiscard]] QModelIndex movimiento_actual() const;
    /// The money text of @p centavos with the currency symbol.
    [[nodiscard]] static QString dinero(const QString& moneda, qint64 centavos);

    Database db;
    std::unique_ptr<Tools> tools;
    Traducir traducir;
    QLabel* mCliente;
    QLabel* mTotalDeuda;
    QLabel* mTotalPagado;
    QLabel* mTotalPendiente;
    QTableView* mTabla;
    MovimientosModelo* mModelo;
    QDoubleSpinBox* mMontoPagar;
    QComboBox* mMetPago;
    QLineEdit* mObserv;
    QPushButton* mProductosDeVenta;
    QPushButton* mPagar;
    QPushButton* mPagarTodo;
    QPushButton* mEliminar;
    QPushButton* mExportar;
    QVariant mClienteId;
    QString mClienteNom;
    QPointer<VentanaProductos> mVentanaProductos;
};
