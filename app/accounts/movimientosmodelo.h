#pragma once

#include "data/rows.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QVariant>

/// The movements of one customer's current account as the ledger's table shows them: date, charge,
/// payment, the account's balance after the movement (oldest to newest, the order given), payment
/// method and note. Amounts are kept in cents, so the balances and the totals are exact; each cell's
/// text is made only when the view asks for it.
class MovimientosModelo : public QAbstractTableModel
{
    Q_OBJECT

public:
    /// What column 0 of each row keeps besides its text: the movement's id, its sale and its charge.
    enum Rol { IdRol = Qt::UserRole, VentaRol, HaberRol };

    using QAbstractTableModel::QAbstractTableModel;

    /// Shows @p rows (account movement rows: 0 fecha, 1 haber, 2 pago, 3 saldo, 4 metodo_pago,
    /// 5 observaciones, 6 id, 7 venta_num), amounts with the currency symbol @p moneda.
    void cargar(const Rows& rows, const QString& moneda);

    /// The totals of what is shown, in cents.
    [[nodiscard]] qint64 haber() const noexcept { return mHaber; }
    [[nodiscard]] qint64 pago() const noexcept { return mPago; }
    [[nodiscard]] const QString& moneda() const noexcept { return mMoneda; }

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role = Qt::DisplayRole) const override;

    /// The cents of @p valor, rounded half away from zero.
    [[nodiscard]] static qint64 centavos(const QVariant& valor);

private:
    struct Movimiento
    {
        QVariant fecha;
        qint64 haber = 0;
        qint64 pago = 0;
        qint64 saldo = 0; ///< the account's balance after this movement
        QVariant metodo;
        QVariant observaciones;
        QVariant id;
        QVariant venta;
    };

    [[nodiscard]] QString texto(const Movimiento& m, int columna) const;

    QList<Movimiento> mFilas;
    QString mMoneda;
    qint64 mHaber = 0;
    qint64 mPago = 0;
};
