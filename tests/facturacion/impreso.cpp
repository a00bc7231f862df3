/*
 * Turns the positioned words of a PDF and the raw text of a request into values a test can
 * compare. Both word lookups find an anchor by its exact text, then gather the words whose top
 * edge lies within one point of it, in list order. Both amount readers end in whole cents, so
 * printed and requested figures compare exactly.
 */
#include "impreso.h"

#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace impreso {

namespace {

constexpr double kPuntosPorMm = 72.0 / 25.4;

} // namespace

Fila fila(const std::vector<testkit::PalabraPdf>& palabras, const std::string& descripcion)
{
    const double pt = kPuntosPorMm;
    // The layout's columns, in mm: description 37–100, then quantity, unit, price, discount, VAT, amount.
    const auto ds = std::find_if(palabras.begin(), palabras.end(), [&](const testkit::PalabraPdf& p) {
        return p.texto == descripcion && p.xMin >= 37 * pt && p.xMax <= 100 * pt;
    });
    Fila out;
    if (ds == palabras.end())
        return out;
    const std::pair<double, std::string Fila::*> columnas[] = {{114, &Fila::cantidad}, {136, &Fila::unidad},
                                                               {155, &Fila::precio},   {168, &Fila::bonif},
                                                               {177, nullptr},         {199.5, &Fila::importe}};
    for (const testkit::PalabraPdf& p : palabras) {
        if (std::abs(p.yMin - ds->yMin) > 1 || p.xMin < 100 * pt)
            continue;
        // The limits are right edges in ascending order, so the first one a word does not pass is
        // its column: a word ending at 150 mm fails 114 and 136 and goes to precio. The null field
        // absorbs the VAT words, which would otherwise join importe.
        for (const auto& [hasta, campo] : columnas) {
            if (p.xMax <= hasta * pt) {
                if (campo != nullptr)
                    out.*campo += (out.*campo).empty() ? p.texto : " " + p.texto;
                break;
            }
        }
    }
    return out;
}

std::string junto(const std::vector<testkit::PalabraPdf>& palabras, const std::string& etiqueta)
{
    const auto e = std::find_if(palabras.begin(), palabras.end(),
                                [&](const testkit::PalabraPdf& p) { return p.texto == etiqueta; });
    std::string out;
    if (e == palabras.end())
        return out;
    for (const testkit::PalabraPdf& p : palabras)
        if (std::abs(p.yMin - e->yMin) <= 1 && p.xMin > e->xMax)
            out += (out.empty() ? "" : " ") + p.texto;
    return out;
}

std::optional<std::int64_t> centavos(const std::string& texto)
{
    static const QRegularExpression importe(u"^-?\\d{1,3}(\\.\\d{3})*,\\d{2}$"_s);
    QString t = QString::fromStdString(texto);
    if (!importe.match(t).hasMatch())
        return std::nullopt;
    // The dots must go before the comma becomes one. "1,15" gives 1.15, and 100 times that is just
    // under 115 in binary, so it is rounded, not truncated.
    t.remove(u'.').replace(u',', u'.');
    return std::llround(t.toDouble() * 100);
}

std::vector<std::int64_t> enPedido(const std::string& cuerpo, const std::string& etiqueta)
{
    const QString e = QString::fromStdString(etiqueta);
    const QRegularExpression elemento(u"<"_s + e + u">(-?[0-9.]+)</"_s + e + u">"_s);
    std::vector<std::int64_t> out;
    for (const QRegularExpressionMatch& m : elemento.globalMatch(QString::fromStdString(cuerpo)))
        out.push_back(std::llround(m.captured(1).toDouble() * 100));
    return out;
}

} // namespace impreso
