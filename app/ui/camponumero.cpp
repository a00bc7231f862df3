/*
 * Makes a spin box write and read its numbers through the formato functions, as mClase selects.
 * Typed text passes through numero(), which strips prefix and suffix, and leer(), which parses the
 * rest; validate(), valueFromText() and fixup() share that path, so they agree on what counts as a
 * number.
 */
#include "ui/camponumero.h"

#include "core/formato.h"

#include <QLineEdit>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

CampoNumero::CampoNumero(QWidget* parent) : QDoubleSpinBox(parent)
{
    // What valueFromText reads is what this field shows: grouping is written by textFromValue.
    setGroupSeparatorShown(false);
}

void CampoNumero::comoCantidad(QDoubleSpinBox* campo)
{
    if (auto* numero = dynamic_cast<CampoNumero*>(campo)) {
        numero->setClase(Clase::Cantidad);
        // The text changes with the class; the value stays.
        numero->setValue(numero->value());
        // Written directly, so that the new class shows even when setting an equal value leaves
        // the old text standing.
        numero->lineEdit()->setText(numero->prefix() + numero->textFromValue(numero->value()) + numero->suffix());
    }
}

QString CampoNumero::textFromValue(double value) const
{
    if (mClase == Clase::Importe)
        return formato::importe(value);
    return formato::cantidad(redondeado(value));
}

QString CampoNumero::numero(const QString& text) const
{
    QString limpio = text;
    if (!prefix().isEmpty() && limpio.startsWith(prefix()))
        limpio.remove(0, prefix().size());
    if (!suffix().isEmpty() && limpio.endsWith(suffix()))
        limpio.chop(suffix().size());
    return limpio.trimmed();
}

std::optional<double> CampoNumero::leer(const QString& text) const
{
    const QString limpio = numero(text);
    return mClase == Clase::Importe ? formato::leerImporte(limpio) : formato::leerCantidad(limpio);
}

double CampoNumero::redondeado(double valor) const
{
    // With two decimals, 2.346 becomes 234.6, then 235, then 2.35.
    const double escala = std::pow(10.0, decimals());
    return std::round(valor * escala) / escala;
}

double CampoNumero::valueFromText(const QString& text) const
{
    // Text that cannot be read keeps the current value instead of becoming 0.
    return leer(text).value_or(value());
}

QValidator::State CampoNumero::validate(QString& text, int& /*pos*/) const
{
    const QString limpio = numero(text);
    if (const auto valor = leer(text)) {
        // Rounded before the range check: with a maximum of 10 and two decimals, a parsed 10.004
        // counts as 10 and is accepted. A number out of range stays Intermediate, so typing can go
        // on.
        const double guardado = redondeado(*valor);
        return guardado >= minimum() && guardado <= maximum() ? QValidator::Acceptable : QValidator::Intermediate;
    }
    // Half-typed numbers ("", "-", "1.", "1.2") may still become one.
    for (const QChar c : limpio)
        if (!(c >= u'0' && c <= u'9') && c != u'.' && c != u',' && c != u'-' && c != u' ')
            return QValidator::Invalid;
    return QValidator::Intermediate;
}

void CampoNumero::fixup(QString& input) const
{
    // Brings a readable number into the range; other text is left as it is.
    if (const auto valor = leer(input))
        input = prefix() + textFromValue(std::clamp(*valor, minimum(), maximum())) + suffix();
}
