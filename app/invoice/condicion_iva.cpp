/*
 * Maps between the VAT conditions of the service's table and the texts and invoice letters the
 * program works with. Lookups by id and by name read that same table, so names and admitted
 * letters follow it; the issuer's condition is instead recognised by words within a free text.
 * letra_no_admitida() and, for issuers other than Monotributo, letra_sugerida() rest on
 * letras_admitidas().
 */
#include "invoice/condicion_iva.h"

#include "data/plegado.h"
#include "korvent/wsfev1/condiciones.h"

namespace condicion_iva {

using namespace Qt::StringLiterals;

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
    if (buscado.isEmpty())
        return std::nullopt;
    for (const auto& c : korvent::wsfev1::CONDICIONES_IVA_RECEPTOR) {
        if (plegado::plegar(texto(c.descripcion)) == buscado)
            return c.id;
    }
    return std::nullopt;
}

bool monotributista(qint64 id)
{
    return id == 6 || id == 13 || id == 16;
}

Emisor emisor(const QString& iva)
{
    const QString condicion = plegado::plegar(iva.simplified());
    // The fragment "monotribut" catches both "Monotributo" and "Monotributista". Inner blanks were
    // collapsed above, so a doubled space in "Responsable Inscripto" still matches below, while
    // "Responsable no Inscripto" does not contain that phrase and ends as Desconocido.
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

QStringList letras_admitidas(qint64 id)
{
    const auto* c = korvent::wsfev1::condicionIvaReceptor(id);
    return c == nullptr ? QStringList() : texto(c->clases).split(u'/', Qt::SkipEmptyParts);
}

QString letra_no_admitida(qint64 id, const QString& letra)
{
    const QStringList admitidas = letras_admitidas(id);
    // An id outside the table gives an empty list and so no objection: an empty answer does not
    // prove that the id is known.
    if (admitidas.isEmpty() || admitidas.contains(letra))
        return {};
    // "A, M o C": the letters as a shopkeeper reads a list.
    QString lista = admitidas.last();
    if (admitidas.size() > 1)
        lista = admitidas.mid(0, admitidas.size() - 1).join(u", "_s) + u" o "_s + lista;
    return u"Un cliente «%1» no puede recibir una factura %2: solo puede recibir facturas %3"_s.arg(nombre(id), letra,
                                                                                                    lista);
}

QString letra_sugerida(Emisor e, std::optional<int> receptor)
{
    if (e == Emisor::Monotributo)
        return u"C"_s;
    // A receiver not chosen, or with an id the table lacks, gets B, even when the issuer's own
    // condition is unknown.
    return receptor && letras_admitidas(*receptor).contains(u"A"_s) ? u"A"_s : u"B"_s;
}

} // namespace condicion_iva
