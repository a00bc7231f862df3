/*
 * Reads the invoice service's table of receiver VAT conditions: listed whole, by id, or by the
 * name in a customer's field, with the same folding applied to both sides of the comparison.
 */
#include "tools/invoice/condicion_iva.h"

#include "data/plegado.h"
#include "korvent/wsfev1/condiciones.h"

namespace condicion_iva {

namespace {

QString texto(std::string_view s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

QList<QPair<int, QString>> lista()
{
    QList<QPair<int, QString>> out;
    for (const auto& c : korvent::wsfev1::CONDICIONES_IVA_RECEPTOR)
        out.append({c.id, texto(c.descripcion)});
    return out;
}

QString nombre(qint64 id)
{
    const auto* c = korvent::wsfev1::condicionIvaReceptor(id);
    return c == nullptr ? QString() : texto(c->descripcion);
}

std::optional<int> de_cliente(const QString& iva)
{
    const QString buscado = plegado::plegar(iva.trimmed());
    // A blank field stops here and yields none, without searching the table.
    if (buscado.isEmpty())
        return std::nullopt;
    for (const auto& c : korvent::wsfev1::CONDICIONES_IVA_RECEPTOR) {
        if (plegado::plegar(texto(c.descripcion)) == buscado)
            return c.id;
    }
    return std::nullopt;
}

} // namespace condicion_iva
