#pragma once

#include <QDoubleSpinBox>

#include <optional>

/// @brief The number field of every form: it shows and reads numbers as the shop writes them.
///
/// Money shows "1.234,50" (with the form's prefix, such as the currency symbol); a quantity or a
/// percentage shows no needless decimals ("2,5"). Typed text is read in every form the display uses
/// and in the plain forms a shopkeeper types: "1.234,50", "1234,50" and "1234.50" are one amount,
/// "2,5" and "2.5" one quantity. The form loader makes one for each QDoubleSpinBox of a form.
class CampoNumero : public QDoubleSpinBox
{
public:
    enum class Clase {
        Importe,  ///< money: two decimals always, thousands grouped
        Cantidad, ///< a quantity or a percentage: no needless decimals
    };

    explicit CampoNumero(QWidget* parent = nullptr);

    void setClase(Clase clase) { mClase = clase; }

    /// Marks @p campo, when it is a CampoNumero, as holding a quantity or a percentage.
    static void comoCantidad(QDoubleSpinBox* campo);

    QString textFromValue(double value) const override;
    double valueFromText(const QString& text) const override;
    QValidator::State validate(QString& text, int& pos) const override;
    void fixup(QString& input) const override;

private:
    /// @p text without the prefix and suffix the field shows around the number.
    QString numero(const QString& text) const;
    std::optional<double> leer(const QString& text) const;
    /// @p valor rounded to the field's decimals, as the field keeps it.
    double redondeado(double valor) const;

    Clase mClase = Clase::Importe;
};
