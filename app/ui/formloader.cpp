/*
 * Builds a Qt Designer form into a widget that already exists, with the program's own classes for
 * its number widgets. loadInto() runs a QUiLoader whose createWidget() returns the host as the
 * top-level widget, so the loader puts the layout and children there. A class mismatch is only
 * remembered during loading and becomes a FormError once load() returns. The file name stays on
 * the host as a property, from which throwMissing() words its message.
 */
#include "ui/formloader.h"

#include "platform/utils.h"
#include "ui/botonera.h"
#include "ui/camponumero.h"
#include "ui/visorimporte.h"

#include <QDir>
#include <QFile>
#include <QUiLoader>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace forms {

namespace {

// Hands the host out as the form's top-level widget, so the form is built into it.
class HostLoader final : public QUiLoader
{
public:
    explicit HostLoader(QWidget* host) : mHost(host) {}

    QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override
    {
        // load() gets no parent, so the first request without one is for the top-level widget;
        // mRootDone keeps a later one from receiving the host again.
        if (!mRootDone && parent == nullptr) {
            mRootDone = true;
            if (!mHost->inherits(className.toLatin1().constData())) {
                mMismatch = className;
                return nullptr;
            }
            if (mHost->objectName().isEmpty())
                mHost->setObjectName(name);
            return mHost;
        }
        // The forms' number fields and figures show and read numbers as the shop writes them.
        QWidget* propio = nullptr;
        if (className == u"QDoubleSpinBox"_s)
            propio = new CampoNumero(parent);
        else if (className == u"QLCDNumber"_s)
            propio = new VisorImporte(parent);
        if (propio) {
            propio->setObjectName(name);
            return propio;
        }
        return QUiLoader::createWidget(className, parent, name);
    }

    [[nodiscard]] const QString& mismatch() const noexcept { return mMismatch; }

private:
    QWidget* mHost;
    bool mRootDone = false;
    QString mMismatch;
};

QString formNameOf(const QObject* root)
{
    // A root that did not go through loadInto() lacks this property and is reported by its object
    // name.
    const auto form = root->property("brantelForm").toString();
    return form.isEmpty() ? root->objectName() : form;
}

} // namespace

void loadInto(QWidget* host, const QString& fileName)
{
    const auto path = executable_dir_path(u"assets/ui/"_s + fileName);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FormError((u"No se pudo abrir el formulario "_s + path + u": "_s + file.errorString()).toStdString());

    HostLoader loader(host);
    loader.setWorkingDirectory(QDir(executable_dir_path(u"assets/ui"_s)));
    QWidget* const root = loader.load(&file, nullptr);
    // Checked before root, which a mismatch also leaves different from the host, because this
    // message names both classes.
    if (!loader.mismatch().isEmpty())
        throw FormError((u"El formulario "_s + fileName + u" es un "_s + loader.mismatch() + u" y no encaja en "_s
                         + QString::fromLatin1(host->metaObject()->className()))
                            .toStdString());
    if (root != host)
        throw FormError(
            (u"No se pudo cargar el formulario "_s + fileName + u": "_s + loader.errorString()).toStdString());
    host->setProperty("brantelForm", fileName);
    // Comes last: armar() searches the finished children for button boxes, and can itself throw
    // FormError.
    botonera::armar(host);
}

void throwMissing(const QObject* root, const QString& objectName, const char* type)
{
    throw FormError((u"Falta el widget '"_s + objectName + u"' ("_s + QString::fromLatin1(type)
                     + u") en el formulario "_s + formNameOf(root))
                        .toStdString());
}

} // namespace forms
