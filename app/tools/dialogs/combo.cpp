/*
 * Fills shared selection lists from the database and copies a chosen customer's details into form
 * fields. comboBoxs picks the list by its tag: suppliers and customers both go through llenar,
 * while payment methods depend on a setting read first. The reads all use the object's own
 * Database.
 */
#include "tools/dialogs/combo.h"

#include "data/search.h"

#include <QComboBox>
#include <QLineEdit>

using namespace Qt::StringLiterals;

namespace {

// Rows of (name, id): each item carries its record's id, the fixed first item none.
void llenar(QComboBox* combo, const QString& primero, const Rows& nombres)
{
    // The rows were read before this call, so an exception from that read leaves the old items in
    // place.
    combo->clear();
    combo->addItem(primero);
    for (const Row& row : nombres)
        combo->addItem(row.value(0).toString(), row.value(1));
}

} // namespace

void Combo::comboBoxs(QComboBox* combo, const QString& tag)
{
    if (tag == u"proveedor"_s)
        llenar(combo, u"Sin especificar"_s, Search::get_proveedores(mDb, u"proveedores"_s));
    else if (tag == u"mercadopago"_s)
        metodos_de_pago(combo);
    else
        llenar(combo, u"Ocasional"_s, Search::get_clients(mDb, u"clientes"_s));
}

void Combo::metodos_de_pago(QComboBox* combo)
{
    const Rows rows = mDb.search_all(u"SELECT act_mp FROM configuracion"_s);
    if (rows.isEmpty() || rows.first().isEmpty())
        throw DatabaseError("No se pudo leer la configuración de Mercado Pago");
    mMPenable = rows.first().first();

    QStringList metodos{u"Efectivo"_s, u"Cta. Corriente"_s, u"Débito"_s, u"Crédito"_s, u"Transferencia"_s, u"Cheque"_s};
    const bool mp = (mMPenable.typeId() == QMetaType::LongLong || mMPenable.typeId() == QMetaType::Double)
                    && mMPenable.toDouble() == 1.0;
    if (mp)
        metodos << u"Link MP"_s << u"QR"_s;
    combo->clear();
    combo->addItems(metodos);
}

void Combo::select_item_combo(QComboBox* combo, QLineEdit* dni, QLineEdit* domicilio, QLineEdit* localidad,
                              QLineEdit* provincia, QLineEdit* iva)
{
    const QString nombre = combo->currentText();
    // "Ocasional" is the fixed first item, not a record, so there is nothing to look up.
    if (nombre.isEmpty() || nombre == u"Ocasional"_s)
        return;
    const Rows rows = Search::get_clients(mDb, u"clientes"_s, nombre);
    if (rows.isEmpty())
        return;
    // The lookup by name gives document, address, town, province and VAT condition, in that order,
    // unlike the (name, id) rows that llenar reads.
    const Row& cliente = rows.first();
    dni->setText(cliente.value(0).toString());
    domicilio->setText(cliente.value(1).toString());
    localidad->setText(cliente.value(2).toString());
    provincia->setText(cliente.value(3).toString());
    iva->setText(cliente.value(4).toString());
}
