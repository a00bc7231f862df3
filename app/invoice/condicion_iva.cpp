#include "invoice/condicion_iva.h"

#include "data/plegado.h"
#include "korvent/wsfev1/condiciones.h"

namespace condicion_iva {

using namespace Qt::StringLiterals;

namespace {

/// The id of IVA Responsable Inscripto in the service's table.
constexpr int RESPONSABLE_INSCRIPTO = 1;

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
    if (buscado.isEmpty())
        return std::nullopt;
    for (const auto& c : korvent::wsfev1::CONDICIONES_IVA_RECEPTOR) {
        if (plegado::plegar(texto(c.descripcion)) == buscado)
            return c.id;
    }
    return std::nullopt;
}

Emisor emisor(const QString& iva)
{
    const QString condicion = plegado::plegar(iva.simplified());
    if (condicion.contains(u"monotribut"_s) || condicion.contains(u"exento"_s))
        return Emisor::Monotributo;
    if (condicion.contains(u"responsable inscripto"_s))
        return Emisor::ResponsableInscripto;
    return Emisor::Desconocido;
}

QStringList letras(Emisor e)
{
    switch (e) {
    case Emisor::ResponsableInscripto:
        return {u"A"_s, u"B"_s};
    case Emisor::Monotributo:
        return {u"C"_s};
    case Emisor::Desconocido:
        break;
    }
    return {u"A"_s, u"B"_s, u"C"_s};
}

QString letra_sugerida(Emisor e, std::optional<int> receptor)
{
    if (e == Emisor::Monotributo)
        return u"C"_s;
    return receptor == RESPONSABLE_INSCRIPTO ? u"A"_s : u"B"_s;
}

} // namespace condicion_iva
