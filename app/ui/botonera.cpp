/*
 * Gives the button boxes of a loaded form their own texts, then the object names and the default
 * button that a box's "botones" property asks for. armar() goes over the boxes and hands a
 * description, when there is one, to nombrar(), which cuts it into items and gets a button for
 * each from crear(). A malformed item ends in FormError through fallar(), with the items before it
 * already applied.
 */
#include "ui/botonera.h"

#include "platform/prompts.h"
#include "ui/formloader.h"

#include <QDialogButtonBox>
#include <QHash>
#include <QMetaEnum>
#include <QPushButton>
#include <QVariant>

#include <optional>

using namespace Qt::StringLiterals;

namespace botonera {

namespace {

[[noreturn]] void fallar(const QDialogButtonBox* caja, const QString& item)
{
    throw FormError(
        (u"La botonera "_s + caja->objectName() + u" tiene un botón mal descrito: «"_s + item + u"»"_s).toStdString());
}

// The role named @p clave ("AcceptRole", ...): Qt registers no names for the roles.
std::optional<QDialogButtonBox::ButtonRole> rolDe(const QString& clave)
{
    // Built once, at the first call. The lookup is exact, letter case included.
    static const QHash<QString, QDialogButtonBox::ButtonRole> roles{
        {u"AcceptRole"_s, QDialogButtonBox::AcceptRole},
        {u"RejectRole"_s, QDialogButtonBox::RejectRole},
        {u"DestructiveRole"_s, QDialogButtonBox::DestructiveRole},
        {u"ActionRole"_s, QDialogButtonBox::ActionRole},
        {u"HelpRole"_s, QDialogButtonBox::HelpRole},
        {u"YesRole"_s, QDialogButtonBox::YesRole},
        {u"NoRole"_s, QDialogButtonBox::NoRole},
        {u"ResetRole"_s, QDialogButtonBox::ResetRole},
        {u"ApplyRole"_s, QDialogButtonBox::ApplyRole}};
    const auto rol = roles.constFind(clave);
    return rol == roles.cend() ? std::nullopt : std::optional(*rol);
}

QPushButton* crear(QDialogButtonBox* caja, const QString& clave, const QString& rotulo, const QString& item)
{
    bool ok = false;
    const QByteArray nombre = clave.toLatin1();
    // Standard buttons are tried before roles; ok, not the number returned, tells whether the key
    // is one.
    const int boton = QMetaEnum::fromType<QDialogButtonBox::StandardButtons>().keyToValue(nombre.constData(), &ok);
    if (ok) {
        const auto estandar = static_cast<QDialogButtonBox::StandardButton>(boton);
        QPushButton* creado = caja->button(estandar);
        // A button that the form's standardButtons already put in the box is kept and only renamed
        // and relabelled.
        if (creado == nullptr)
            creado = caja->addButton(estandar);
        creado->setText(rotulo.isEmpty() ? prompts::textoBoton(estandar) : rotulo);
        return creado;
    }
    const auto rol = rolDe(clave);
    // A role brings no text of its own, so "ActionRole=x" without ":text" is refused just as an
    // unknown key is.
    if (!rol || rotulo.isEmpty())
        fallar(caja, item);
    return caja->addButton(rotulo, *rol);
}

// For example, "*Save=guardarBtn:Guardar" marks the default button and gives the key "Save", the
// name "guardarBtn" and the text "Guardar". A closing ";" does no harm, but an item of blanks only
// is refused.
void nombrar(QDialogButtonBox* caja, const QString& descripcion)
{
    for (const QString& bruto : descripcion.split(u';', Qt::SkipEmptyParts)) {
        QString item = bruto.trimmed();
        const bool porDefecto = item.startsWith(u'*');
        if (porDefecto)
            item.remove(0, 1);
        const qsizetype igual = item.indexOf(u'=');
        // Covers both a missing "=" (-1) and nothing before it (0).
        if (igual <= 0)
            fallar(caja, bruto);
        const QString clave = item.left(igual).trimmed();
        const QString resto = item.mid(igual + 1);
        const qsizetype dosPuntos = resto.indexOf(u':');
        const QString nombre = (dosPuntos < 0 ? resto : resto.left(dosPuntos)).trimmed();
        const QString rotulo = dosPuntos < 0 ? QString() : resto.mid(dosPuntos + 1).trimmed();
        if (nombre.isEmpty())
            fallar(caja, bruto);
        QPushButton* boton = crear(caja, clave, rotulo, bruto);
        boton->setObjectName(nombre);
        boton->setDefault(porDefecto);
    }
    // Comes after the items so that it reaches the buttons they added, and also those the
    // description leaves out. An automatic default button takes Enter while it has the focus, in
    // place of the one marked "*".
    for (QAbstractButton* boton : caja->buttons())
        if (auto* pulsador = qobject_cast<QPushButton*>(boton))
            pulsador->setAutoDefault(false);
}

} // namespace

void armar(QWidget* form)
{
    for (QDialogButtonBox* caja : form->findChildren<QDialogButtonBox*>()) {
        for (QAbstractButton* boton : caja->buttons())
            if (const QString propio = prompts::textoBoton(caja->standardButton(boton)); !propio.isEmpty())
                boton->setText(propio);
        // Comes after the general texts, so that a text in the description replaces them.
        if (const QString descripcion = caja->property("botones").toString(); !descripcion.isEmpty())
            nombrar(caja, descripcion);
    }
}

} // namespace botonera
