#pragma once

#include <QLCDNumber>
#include <QString>

/// @brief The big figure of a window (a sale's total, its change, a price), shown as money in the
/// shop's form ("$ 1.234,50") instead of seven-segment digits, which can show neither the currency
/// symbol nor the decimal comma. It keeps QLCDNumber's value, display() and value(); the form loader
/// makes one for each QLCDNumber of a form.
class VisorImporte : public QLCDNumber
{
public:
    explicit VisorImporte(QWidget* parent = nullptr);

    /// The currency symbol shown before the amount ("$" until set).
    void setSimbolo(const QString& simbolo);
    /// Sets @p simbolo on @p visor when it is a VisorImporte.
    static void conSimbolo(QLCDNumber* visor, const QString& simbolo);

    /// The text shown: formato::dinero of the value.
    [[nodiscard]] QString texto() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString mSimbolo;
};
