/*
 * Checks and marks form fields and matches stored values to list items. valido sends each kind of
 * field to its check, and marcar colours a field by that same answer, so mark and check cannot
 * disagree. elegir looks for an item in two passes, strict before loose, and adds the value when
 * both fail. The lists at the end are built on first use and handed out by reference.
 */
#include "tools/checks/campos.h"

#include "tools/checks/cuit.h"
#include "tools/checks/inputchecks.h"

#include <QComboBox>
#include <QLineEdit>

using namespace Qt::StringLiterals;

namespace campos {

namespace {

/// @p texto in capitals without its accents: "Córdoba" and "CORDOBA" give the same text.
QString sinAcentos(const QString& texto)
{
    // Form D splits "ó" into "o" and a combining accent, and the accent is then dropped. "ñ" loses
    // its tilde in the same way, so it compares equal to "n".
    QString llano;
    for (const QChar c : texto.normalized(QString::NormalizationForm_D))
        if (c.category() != QChar::Mark_NonSpacing)
            llano.append(c);
    return llano.toUpper();
}

} // namespace

bool valido(Tipo tipo, const QString& texto)
{
    if (texto.isEmpty())
        return true;
    switch (tipo) {
    case Tipo::Telefono:
        return checks::telefono_valido(texto);
    case Tipo::Email:
        return checks::es_email(texto);
    case Tipo::Cuit:
        return checks::cuit_valido(texto);
    case Tipo::Documento: {
        const std::optional<QString> digitos = checks::digitos_documento(texto);
        // Letters give no digits and pass, as does an 8-digit number; "20-12345678-6" has 11
        // digits and must pass the CUIT check.
        return !digitos || digitos->size() != 11 || checks::cuit_valido(texto);
    }
    }
    // Reached only when tipo holds none of the listed values; the switch has no default.
    return false;
}

void marcar(QLineEdit* campo, Tipo tipo)
{
    const QString texto = campo->text();
    // Tested here because valido accepts an empty text, which would otherwise turn green.
    if (texto.isEmpty())
        campo->setStyleSheet(QString());
    else
        campo->setStyleSheet(valido(tipo, texto) ? u"color: green;"_s : u"color: red;"_s);
}

void elegir(QComboBox* combo, const QVariant& valor)
{
    const QString texto = valor.toString();
    if (valor.isNull() || texto.isEmpty()) {
        combo->setCurrentIndex(0);
        return;
    }
    // -1 means not found yet; it also ends each loop at the first match and skips the second pass
    // after a hit in the first.
    int indice = -1;
    // The upper-case comparison adds matches that change length, such as "ß" and "SS", which the
    // case-insensitive compare does not make.
    for (int i = 0; i < combo->count() && indice < 0; ++i)
        if (combo->itemText(i).compare(texto, Qt::CaseInsensitive) == 0
            || combo->itemText(i).toUpper() == texto.toUpper())
            indice = i;
    // A separate pass, so that an item with the right accents wins over an earlier one that
    // differs in them. "cordoba" finds "Córdoba" only here.
    for (int i = 0; i < combo->count() && indice < 0; ++i)
        if (sinAcentos(combo->itemText(i)) == sinAcentos(texto))
            indice = i;
    if (indice < 0) {
        // The added item stays in the combo, so a later call with the same value finds it in the
        // first pass.
        combo->addItem(texto);
        indice = combo->count() - 1;
    }
    combo->setCurrentIndex(indice);
}

const QStringList& condiciones_cliente()
{
    // The order matters: elegir takes index 0 for a missing value, so a combo filled from this
    // list falls back to "Consumidor Final".
    static const QStringList lista{
        u"Consumidor Final"_s,       u"IVA Responsable Inscripto"_s, u"IVA Responsable no Inscripto"_s,
        u"IVA no Responsable"_s,     u"IVA Sujeto Exento"_s,         u"Responsable Monotributo"_s,
        u"Sujeto no Categorizado"_s, u"Proveedor del Exterior"_s};
    return lista;
}

const QStringList& condiciones_proveedor()
{
    // The same eight texts as the customer list; only the order differs, which makes "IVA
    // Responsable Inscripto" the fallback of elegir.
    static const QStringList lista{u"IVA Responsable Inscripto"_s, u"IVA Responsable no Inscripto"_s,
                                   u"IVA no Responsable"_s,        u"IVA Sujeto Exento"_s,
                                   u"Consumidor Final"_s,          u"Responsable Monotributo"_s,
                                   u"Sujeto no Categorizado"_s,    u"Proveedor del Exterior"_s};
    return lista;
}

const QStringList& provincias()
{
    static const QStringList lista{u"Buenos Aires"_s,
                                   u"Catamarca"_s,
                                   u"Chaco"_s,
                                   u"Chubut"_s,
                                   u"Ciudad Autónoma de Buenos Aires"_s,
                                   u"Córdoba"_s,
                                   u"Corrientes"_s,
                                   u"Entre Ríos"_s,
                                   u"Formosa"_s,
                                   u"Jujuy"_s,
                                   u"La Pampa"_s,
                                   u"La Rioja"_s,
                                   u"Mendoza"_s,
                                   u"Misiones"_s,
                                   u"Neuquén"_s,
                                   u"Río Negro"_s,
                                   u"Salta"_s,
                                   u"San Juan"_s,
                                   u"San Luis"_s,
                                   u"Santa Cruz"_s,
                                   u"Santa Fe"_s,
                                   u"Santiago del Estero"_s,
                                   u"Tierra del Fuego"_s,
                                   u"Tucumán"_s};
    return lista;
}

} // namespace campos
