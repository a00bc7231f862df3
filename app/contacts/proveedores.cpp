/*
 * Fills, checks and stores the supplier forms: a shared base finds the fields, one dialog inserts
 * a new record and the other edits a loaded one. Both saves take the same path: they read the
 * fields into a map, pass it with the ordered checks to rechazar, and only then write through
 * edicion. The edit dialog saves with mId and mSupp, so a load through init_suppler_list has to
 * come before update_supplier_info.
 */
#include "contacts/proveedores.h"

#include "tools/checks/campos.h"
#include "tools/dialogs/edicion.h"
#include "ui/formloader.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

const QString kRequeridos = u"Son necesarios la razón social y el teléfono"_s;
const edicion::Clase kProveedor{u"proveedores"_s, u"proveedor"_s};

} // namespace

// ---- FormularioProveedor -----------------------------------------------------------------------

FormularioProveedor::FormularioProveedor(const QString& formulario, const QString& titulo)
    : FormularioContacto(formulario, titulo)
{
    // The object names often say nothing about the field: lineEdit_2 is the name, lineEdit the
    // address, lineEdit_3 the telephone and lineEdit_4 the e-mail. Both dialogs run this
    // constructor, so each of the two forms must contain all of these names.
    mRazon = forms::find<QLineEdit>(this, u"razonSocial"_s);
    mNom = forms::find<QLineEdit>(this, u"lineEdit_2"_s);
    mDir = forms::find<QLineEdit>(this, u"lineEdit"_s);
    mLocalidad = forms::find<QLineEdit>(this, u"localidad"_s);
    mCuit = forms::find<QLineEdit>(this, u"cuit"_s);
    mTel = forms::find<QLineEdit>(this, u"lineEdit_3"_s);
    mMail = forms::find<QLineEdit>(this, u"lineEdit_4"_s);
    mIva = forms::find<QComboBox>(this, u"iva"_s);
    mEst = forms::find<QComboBox>(this, u"comboBox"_s);
    // Connected before any supplier is loaded, so the setText and clear calls of the dialogs
    // refresh the marks as typing does.
    marcar_en_vivo({{mTel, campos::Tipo::Telefono}, {mCuit, campos::Tipo::Cuit}, {mMail, campos::Tipo::Email}});
    combo();
}

void FormularioProveedor::combo()
{
    mIva->addItems(campos::condiciones_proveedor());
}

QList<FormularioContacto::Revision> FormularioProveedor::revisiones(bool cuitAntesQueMail) const
{
    const Revision telefono{mTel, campos::Tipo::Telefono, u"El teléfono no es válido"_s};
    const Revision cuit{mCuit, campos::Tipo::Cuit, u"El CUIT no es válido"_s};
    const Revision mail{mMail, campos::Tipo::Email, u"El correo no es válido"_s};
    // The add dialog passes true and the edit dialog false. With a wrong CUIT and a wrong e-mail
    // together, the first warns about the CUIT and the second about the e-mail, because only the
    // first failure is shown.
    return cuitAntesQueMail ? QList<Revision>{telefono, cuit, mail} : QList<Revision>{telefono, mail, cuit};
}

bool FormularioProveedor::completo() const
{
    return !mRazon->text().isEmpty() && !mTel->text().isEmpty();
}

// ---- Proveedores -------------------------------------------------------------------------------

Proveedores::Proveedores() : FormularioProveedor(u"new_supplier.ui"_s, u"Agregar Proveedor"_s)
{
    mBotonGuardar = forms::find<QPushButton>(this, u"pushGuardar"_s);
    mBotonCancelar = forms::find<QPushButton>(this, u"pushButton_2"_s);
}

std::optional<QVariantMap> Proveedores::new_supplier_data() const
{
    if (!completo())
        return std::nullopt;
    return QVariantMap{
        {u"RAZON_SOCIAL"_s, razon()->text().toUpper()},
        {u"NOMBRE"_s, nom()->text().toUpper()},
        {u"DIRECCION"_s, dir()->text()},
        {u"LOCALIDAD"_s, localidad()->text()},
        {u"CUIT"_s, cuit()->text()},
        {u"TELEFONO"_s, tel()->text()},
        {u"EMAIL"_s, mail()->text()},
        {u"IVA"_s, iva()->currentText()},
        {u"ESTADO"_s, est()->currentText()},
    };
}

Guardado Proveedores::add_new_supplier()
{
    const std::optional<QVariantMap> record = new_supplier_data();
    if (const auto rechazo = rechazar(record, revisiones(true), kRequeridos))
        return *rechazo;
    // The record can be dereferenced here because rechazar returns a refusal whenever it is empty.
    return edicion::insertar(db, kProveedor, *record);
}

void Proveedores::clear_data()
{
    // Clearing a field that held text emits textChanged, which is what brings its mark up to date;
    // no separate reset is needed.
    for (QLineEdit* campo : {razon(), nom(), dir(), localidad(), cuit(), tel(), mail()})
        campo->clear();
    iva()->setCurrentIndex(0);
    est()->setCurrentIndex(0);
}

void Proveedores::closeEvent(QCloseEvent* event)
{
    // The dialog object is used again after closing, so whatever stayed in the fields would show
    // at the next opening.
    clear_data();
    FormularioProveedor::closeEvent(event);
}

// ---- UpdateSupplier ----------------------------------------------------------------------------

UpdateSupplier::UpdateSupplier() : FormularioProveedor(u"updateSupplier.ui"_s, u"Actualizar Proveedor"_s)
{
    mBotones = forms::find<QDialogButtonBox>(this, u"buttonBox"_s);
}

bool UpdateSupplier::init_suppler_list(const QString& supplier_name, const QVariant& id)
{
    // The lambda holds supplier_name by reference, so it may run only while this call lasts.
    return edicion::abrir(this, db, kProveedor, id, mId, [&](const Rows& rows) { set_data(rows, supplier_name); });
}

void UpdateSupplier::set_data(const Rows& supplier_data, const QString& supplier_name)
{
    // Columns are read by position: 0 address, 1 telephone, 2 e-mail, 3 state, 4 razón social, 5
    // CUIT, 6 town, 7 VAT condition. The name is not among them and comes from the caller. A
    // change in the column order of the query must be repeated here.
    const Row row = supplier_data.value(0);
    // Keeps the name as it was loaded. The update sends it as supplier_name beside the edited
    // name, so it must not follow the field.
    mSupp = supplier_name;
    nom()->setText(supplier_name);
    dir()->setText(row.value(0).toString());
    tel()->setText(row.value(1).toString());
    mail()->setText(row.value(2).toString());
    campos::elegir(est(), row.value(3));
    razon()->setText(row.value(4).toString());
    cuit()->setText(row.value(5).toString());
    localidad()->setText(row.value(6).toString());
    campos::elegir(iva(), row.value(7));
}

std::optional<QVariantMap> UpdateSupplier::get_updated_data() const
{
    if (!completo())
        return std::nullopt;
    // The key "RAZON SOCIAL" has a space here, while the add dialog's record uses an underscore.
    // update_supplier_info looks the values up by these exact spellings, and QVariantMap::value
    // answers an unknown key with a null value and no error, so change both places together.
    return QVariantMap{
        {u"NOMBRE"_s, nom()->text().toUpper()}, {u"DIRECCION"_s, dir()->text().toUpper()},
        {u"TELEFONO"_s, tel()->text()},         {u"EMAIL"_s, mail()->text()},
        {u"ESTADO"_s, est()->currentText()},    {u"RAZON SOCIAL"_s, razon()->text()},
        {u"LOCALIDAD"_s, localidad()->text()},  {u"CUIT"_s, cuit()->text()},
        {u"IVA"_s, iva()->currentText()},
    };
}

Guardado UpdateSupplier::update_supplier_info()
{
    const std::optional<QVariantMap> record = get_updated_data();
    if (const auto rechazo = rechazar(record, revisiones(false), kRequeridos))
        return *rechazo;
    const QVariantMap& r = *record;
    // The callback uses r, a reference into the local record, so it must not be kept beyond this
    // call.
    return edicion::actualizar(kProveedor, mId, [&] {
        return db.update_supplier(kProveedor.tabla, {
                                                        {u"id"_s, mId},
                                                        {u"supplier_name"_s, mSupp},
                                                        {u"name"_s, r.value(u"NOMBRE"_s)},
                                                        {u"dir"_s, r.value(u"DIRECCION"_s)},
                                                        {u"tel"_s, r.value(u"TELEFONO"_s)},
                                                        {u"mail"_s, r.value(u"EMAIL"_s)},
                                                        {u"est"_s, r.value(u"ESTADO"_s)},
                                                        {u"razon"_s, r.value(u"RAZON SOCIAL"_s)},
                                                        {u"loc"_s, r.value(u"LOCALIDAD"_s)},
                                                        {u"cuit"_s, r.value(u"CUIT"_s)},
                                                        {u"iva"_s, r.value(u"IVA"_s)},
                                                    });
    });
}
