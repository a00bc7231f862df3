/*
 * Turns account rows into a table model that holds whole cents and running balances. cargar() does
 * the arithmetic once; data() then only looks up a row and has texto() format the cell that the
 * view asks for.
 */
#include "accounts/movimientosmodelo.h"

#include "core/celdas.h"
#include "core/formato.h"

#include <cmath>

using namespace Qt::StringLiterals;

void MovimientosModelo::cargar(const Rows& rows, const QString& moneda)
{
    beginResetModel();
    mFilas.clear();
    mFilas.reserve(rows.size());
    mMoneda = moneda;
    mHaber = 0;
    mPago = 0;
    for (const Row& r : rows) {
        // The stored balance in column 3 is not used: 0 stands in until the running totals are
        // known. A charge of 100.00 followed by a payment of 30.00 gives balances of 10000 and
        // then 7000 cents, so the order of the rows matters.
        Movimiento m{r.value(0), centavos(r.value(1)), centavos(r.value(2)), 0,
                     r.value(4), r.value(5),           r.value(6),           r.value(7)};
        mHaber += m.haber;
        mPago += m.pago;
        m.saldo = mHaber - mPago;
        mFilas.append(std::move(m));
    }
    endResetModel();
}

qint64 MovimientosModelo::centavos(const QVariant& valor)
{
    // Rounding is needed because 19.99 * 100.0 comes out just below 1999 in binary, and a plain
    // cast would drop it to 1998. A value that is not a number counts as 0.
    return std::llround(valor.toDouble() * 100.0);
}

int MovimientosModelo::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(mFilas.size());
}

int MovimientosModelo::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 6;
}

QString MovimientosModelo::texto(const Movimiento& m, int columna) const
{
    switch (columna) {
    case 0:
        return celdas::fecha(m.fecha);
    case 1:
        return formato::dinero(static_cast<double>(m.haber) / 100.0, mMoneda);
    case 2:
        return formato::dinero(static_cast<double>(m.pago) / 100.0, mMoneda);
    case 3:
        return formato::dinero(static_cast<double>(m.saldo) / 100.0, mMoneda);
    case 4:
        return celdas::plain(m.metodo);
    default:
        return celdas::plain(m.observaciones);
    }
}

QVariant MovimientosModelo::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= mFilas.size())
        return {};
    const Movimiento& m = mFilas[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return texto(m, index.column());
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    // The three custom roles answer only in column 0; an index in another column gets an empty
    // QVariant. HaberRol gives currency units, not cents.
    case IdRol:
        return index.column() == 0 ? m.id : QVariant();
    case VentaRol:
        return index.column() == 0 ? m.venta : QVariant();
    case HaberRol:
        return index.column() == 0 ? QVariant(static_cast<double>(m.haber) / 100.0) : QVariant();
    default:
        return {};
    }
}

QVariant MovimientosModelo::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= 6)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const QStringList kTitulos{u"Fecha"_s, u"Haber"_s,          u"Pago"_s,
                                      u"Saldo"_s, u"Método de pago"_s, u"Observaciones"_s};
    return kTitulos[section];
}
