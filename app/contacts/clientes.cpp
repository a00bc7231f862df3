/*
 * Moves customer data between the dialogs' fields and the data store. The shared base finds the
 * widgets, fills the lists and gives the values and checks of a save; addClient inserts a new
 * record from them, and UpdateClient loads a customer and writes the changes back. A save first
 * builds its record, then lets rechazar() judge it, and only then reaches the data store.
 */
#include "contacts/clientes.h"

#include "tools/checks/campos.h"
#include "tools/dialogs/edicion.h"
#include "ui/formloader.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

const edicion::Clase kCliente{u"clientes"_s, u"cliente"_s};

} // namespace

// ---- FormularioCliente -------------------------------------------------------------------------

FormularioCliente::FormularioCliente(const QString& formulario, const QString& titulo)
    : FormularioContacto(formulario, titulo)
{
    // Both forms must use these same object names, and the names don't follow the order of the
    // fields: lineEdit is the address and lineEdit_2 the name.
    mNom = forms::find<QLineEdit>(this, u"lineEdit_2"_s);
    mIva = forms::find<QComboBox>(this, u"comboBox"_s);
    mDir = forms::find<QLineEdit>(this, u"lineEdit"_s);
    mTel = forms::find<QLineEdit>(this, u"lineEdit_3"_s);
    mMail = forms::find<QLineEdit>(this, u"lineEdit_4"_s);
    mLocalidad = forms::find<QLineEdit>(this, u"localidad"_s);
    mProvincia = forms::find<QComboBox>(this, u"comboBox_2"_s);
    mDni = forms::find<QLineEdit>(this, u"lineEdit_5"_s);
    marcar_en_vivo({{mTel, campos::Tipo::Telefono}, {mMail, campos::Tipo::Email}, {mDni, campos::Tipo::Documento}});
    // Needs mIva and mProvincia, so it comes after the lookups.
    combo();
}

// addItems appends, so a second call would list each entry twice.
void FormularioCliente::combo()
{
    mIva->addItems(campos::condiciones_cliente());
    mProvincia->addItems(campos::provincias());
}

QVariantMap FormularioCliente::valores() const
{
    // update_client_info() reads these values back by key, so a renamed key must be changed there
    // too; value() on a missing key gives an empty QVariant without any error.
    return {
        {u"NOMBRE"_s, mNom->text().toUpper()},
        {u"DIRECCION"_s, mDir->text().toUpper()},
        {u"TELEFONO"_s, mTel->text()},
        {u"EMAIL"_s, mMail->text()},
        {u"LOCALIDAD"_s, mLocalidad->text().toUpper()},
        {u"IVA"_s, mIva->currentText()},
        {u"PROVINCIA"_s, mProvincia->currentText().toUpper()},
        {u"DNI"_s, mDni->text()},
    };
}

QList<FormularioContacto::Revision> FormularioCliente::revisiones(const QString& textoMail) const
{
    return {
        {mMail, campos::Tipo::Email, textoMail},
        {mTel, campos::Tipo::Telefono, u"El teléfono no es válido"_s},
        {mDni, campos::Tipo::Documento, u"El CUIT no es válido"_s},
    };
}

// ---- addClient ---------------------------------------------------------------------------------

addClient::addClient() : FormularioCliente(u"new_client.ui"_s, u"Agregar Cliente"_s)
{
    mBotonGuardar = forms::find<QPushButton>(this, u"pushGuardarCli"_s);
    mBotonCancelar = forms::find<QPushButton>(this, u"pushCancelarCli"_s);
}

std::optional<QVariantMap> addClient::new_client_data() const
{
    if (nom()->text().isEmpty())
        return std::nullopt;
    QVariantMap record = valores();
    // Taken in local time when the record is built, not when the dialog opens.
    record.insert(u"FECHA_CREACION"_s, QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s));
    return record;
}

Guardado addClient::add_new_client()
{
    const std::optional<QVariantMap> record = new_client_data();
    // An empty name arrives here as an empty optional and is turned down with the last message.
    // The dereference below relies on that.
    if (const auto rechazo = rechazar(record, revisiones(u"El correo no es válido"_s), u"Es necesario el nombre"_s))
        return *rechazo;
    return edicion::insertar(db, kCliente, *record);
}

void addClient::clear_data()
{
    for (QLineEdit* campo : {nom(), dir(), tel(), mail(), localidad(), dni()})
        campo->clear();
    // Index 0 selects the first entry; the lists themselves stay filled, because combo() runs only
    // once.
    iva()->setCurrentIndex(0);
    provincia()->setCurrentIndex(0);
}

void addClient::closeEvent(QCloseEvent* event)
{
    clear_data();
    FormularioCliente::closeEvent(event);
}

// ---- UpdateClient ------------------------------------------------------------------------------

UpdateClient::UpdateClient() : FormularioCliente(u"updateClient.ui"_s, u"Actualizar Cliente"_s)
{
    mBotones = forms::find<QDialogButtonBox>(this, u"buttonCli"_s);
}

bool UpdateClient::init_client_list(const QString& client_name, const QVariant& id)
{
    // The fields and mNombre are set together in the callback, so the name kept as the old one
    // belongs to the texts on screen.
    return edicion::abrir(this, db, kCliente, id, mId, [&](const Rows& rows) {
        set_data(rows, client_name);
        mNombre = client_name;
    });
}

void UpdateClient::set_data(const Rows& client_data, const QString& client_name)
{
    // The row does not hold the name, which comes from the caller. Its columns are address, VAT
    // condition, town, telephone, e-mail, province and document; a change in that order must be
    // matched here.
    const Row row = client_data.value(0);
    nom()->setText(client_name);
    dir()->setText(row.value(0).toString());
    campos::elegir(iva(), row.value(1));
    localidad()->setText(row.value(2).toString());
    tel()->setText(row.value(3).toString());
    mail()->setText(row.value(4).toString());
    campos::elegir(provincia(), row.value(5));
    dni()->setText(row.value(6).toString());
}

std::optional<QVariantMap> UpdateClient::get_updated_data() const
{
    if (nom()->text().isEmpty())
        return std::nullopt;
    QVariantMap record = valores();
    // The name as loaded, not as typed, so the record carries both the old and the new one.
    record.insert(u"PRIMNOM"_s, mNombre);
    return record;
}

Guardado UpdateClient::update_client_info()
{
    const std::optional<QVariantMap> record = get_updated_data();
    if (const auto rechazo = rechazar(record, revisiones(u"El correo no es válido"_s),
                                      u"Faltan datos: completá el nombre del cliente."_s))
        return *rechazo;
    const QVariantMap& r = *record;
    // The data store expects other keys than those of valores(), so each value is copied by hand;
    // a field added there is not saved until it is added here as well. After loading "BAZAR" and
    // typing "Bazar Sur", nom is "BAZAR" and client_name is "BAZAR SUR".
    return edicion::actualizar(kCliente, mId, [&] {
        return db.update_client(kCliente.tabla, {
                                                    {u"id"_s, mId},
                                                    {u"nom"_s, mNombre},
                                                    {u"client_name"_s, r.value(u"NOMBRE"_s)},
                                                    {u"dir"_s, r.value(u"DIRECCION"_s)},
                                                    {u"loc"_s, r.value(u"LOCALIDAD"_s)},
                                                    {u"tel"_s, r.value(u"TELEFONO"_s)},
                                                    {u"mail"_s, r.value(u"EMAIL"_s)},
                                                    {u"iva"_s, r.value(u"IVA"_s)},
                                                    {u"provincia"_s, r.value(u"PROVINCIA"_s)},
                                                    {u"dni"_s, r.value(u"DNI"_s)},
                                                });
    });
}
