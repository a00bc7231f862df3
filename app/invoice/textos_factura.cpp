/*
 * Builds the display text of an invoice from its stored fields: the letter and the padded number
 * are formatted separately, then joined, or the letter alone is marked pending.
 */
#include "invoice/textos_factura.h"

#include "data/conexion.h"
#include "korvent/quillmar/quillmar.h"

#include <QDate>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace textos_factura {

QString letra(qint64 tipo_cbte)
{
    for (const auto& grupo : korvent::quillmar::FEPDF::letras_fact) {
        if (std::find(grupo.codigos.begin(), grupo.codigos.end(), tipo_cbte) != grupo.codigos.end())
            return QString::fromStdString(grupo.valor);
    }
    return QString::number(tipo_cbte);
}

QString numero(qint64 punto_vta, qint64 cbte_nro)
{
    // The widths are minimums: 3 becomes 00003, while a number with more digits is printed whole.
    return u"%1-%2"_s.arg(punto_vta, 5, 10, QChar(u'0')).arg(cbte_nro, 8, 10, QChar(u'0'));
}

QString identificacion(const FacturaElectronica& f)
{
    return letra(f.tipo_cbte) + u" "_s + numero(f.punto_vta, f.cbte_nro);
}

QString celda(const FacturaElectronica& f)
{
    return f.autorizada() ? identificacion(f) : letra(f.tipo_cbte) + u" pendiente"_s;
}

QString fecha(const QString& yyyymmdd)
{
    // An impossible date such as 20240230 is invalid too, so it comes back as it was given.
    const QDate d = QDate::fromString(yyyymmdd, u"yyyyMMdd"_s);
    return d.isValid() ? d.toString(u"dd/MM/yyyy"_s) : yyyymmdd;
}

} // namespace textos_factura
