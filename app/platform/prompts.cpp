#include "platform/prompts.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTimer>
#include <QTreeView>

using namespace Qt::StringLiterals;

namespace prompts {

namespace {

/// The file dialog's columns of the size and of the last change (name, size, type, date).
constexpr int kColumnaTamano = 1;
constexpr int kColumnaFecha = 3;

/// The text of a file dialog's cell @p indice (of the dialog's own model) in the shop's form, where
/// Qt writes it in the computer's: a size "1,5 kB", a last change "17/12/2026 16:25". Nothing for
/// the other cells, which stay as Qt writes them.
QVariant textoArgentino(const QFileSystemModel* archivos, const QModelIndex& indice)
{
    if (archivos == nullptr || !indice.isValid())
        return {};
    if (indice.column() == kColumnaFecha)
        return archivos->lastModified(indice).toString(u"dd/MM/yyyy HH:mm"_s);
    if (indice.column() == kColumnaTamano && !archivos->isDir(indice))
        return QLocale(QLocale::Spanish, QLocale::Argentina)
            .formattedDataSize(archivos->size(indice), 1, QLocale::DataSizeTraditionalFormat);
    return {};
}

/// A file dialog's list with its sizes and dates in the shop's form; sorting stays the dialog's
/// own (folders first, by the real size and date).
class FormaArgentina final : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::DisplayRole)
            if (QVariant texto =
                    textoArgentino(qobject_cast<const QFileSystemModel*>(sourceModel()), mapToSource(index));
                texto.isValid())
                return texto;
        return QIdentityProxyModel::data(index, role);
    }
};

/// Sorts a file dialog's list by the files' last change, read from the files themselves: the
/// dialog's own model learns the dates in the background and does not sort again when it has them.
/// Sizes and dates show in the shop's form, as in FormaArgentina.
class PorFecha final : public QSortFilterProxyModel
{
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::DisplayRole)
            if (QVariant texto = textoArgentino(archivos(), mapToSource(index)); texto.isValid())
                return texto;
        return QSortFilterProxyModel::data(index, role);
    }

protected:
    bool lessThan(const QModelIndex& a, const QModelIndex& b) const override
    {
        if (archivos() == nullptr)
            return QSortFilterProxyModel::lessThan(a, b);
        if (a.column() == kColumnaFecha)
            return QFileInfo(archivos()->filePath(a)).lastModified()
                   < QFileInfo(archivos()->filePath(b)).lastModified();
        if (a.column() == kColumnaTamano)
            return archivos()->size(a) < archivos()->size(b);
        return QSortFilterProxyModel::lessThan(a, b);
    }

private:
    const QFileSystemModel* archivos() const { return qobject_cast<const QFileSystemModel*>(sourceModel()); }
};

/// Runs @p dialogo and gives the path chosen, or an empty text when the user cancels. Qt's own
/// dialog (where the desktop offers none of its own) shows sizes and dates in the shop's form.
QString elegir(QFileDialog& dialogo)
{
    if (dialogo.findChild<QTreeView*>(u"treeView"_s) != nullptr && dialogo.proxyModel() == nullptr)
        dialogo.setProxyModel(new FormaArgentina(&dialogo));
    if (dialogo.exec() != QDialog::Accepted)
        return {};
    return dialogo.selectedFiles().value(0);
}

/// @p carpeta, or the nearest folder above it that exists. A chooser told to start in a folder that
/// is not there opens the one above and proposes the missing folder's name ("Documents") as the
/// file to choose.
QString carpetaExistente(const QString& carpeta)
{
    QString ruta = QFileInfo(carpeta).absoluteFilePath();
    while (!QFileInfo(ruta).isDir()) {
        const QString arriba = QFileInfo(ruta).absolutePath();
        if (arriba == ruta)
            break;
        ruta = arriba;
    }
    return ruta;
}

/// Where a chooser of an existing file or folder starts: @p inicio when it is a folder, else the
/// nearest existing folder above it. An empty @p inicio leaves the toolkit's own.
QString inicioDeEleccion(const QString& inicio)
{
    return inicio.isEmpty() ? inicio : carpetaExistente(inicio);
}

/// Where a save chooser starts: @p inicio, a folder or a proposed file ("folder/name.csv"), with
/// the folder moved up to one that exists; the proposed name stays.
QString inicioDeGuardado(const QString& inicio)
{
    if (inicio.isEmpty() || QFileInfo(inicio).isDir())
        return inicio;
    const QFileInfo propuesto(inicio);
    if (propuesto.absoluteDir().exists())
        return inicio;
    return QDir(carpetaExistente(propuesto.absolutePath())).filePath(propuesto.fileName());
}

QMessageBox::Icon iconOf(Kind kind)
{
    switch (kind) {
    case Kind::Information:
        return QMessageBox::Information;
    case Kind::Warning:
        return QMessageBox::Warning;
    case Kind::Critical:
        return QMessageBox::Critical;
    case Kind::Question:
        // A Sí/No box carries no symbol of its own: its question says what it asks.
        return QMessageBox::NoIcon;
    }
    return QMessageBox::NoIcon;
}

/// The role of a chosen box's button @p index, so the platform sets the buttons' order: the escape
/// button declines, the first other one answers, any further ones are side actions.
QMessageBox::ButtonRole roleOf(Kind kind, int index, int escapeButton)
{
    if (index == escapeButton)
        return kind == Kind::Question ? QMessageBox::NoRole : QMessageBox::RejectRole;
    if (index == 0 || (index == 1 && escapeButton == 0))
        return kind == Kind::Question ? QMessageBox::YesRole : QMessageBox::AcceptRole;
    return QMessageBox::ActionRole;
}

/// A progress dialog that, without a cancel button, the user cannot close: Escape and the window's
/// close button do nothing, so the windows it blocks stay blocked until the work behind it ends (a
/// backup or a restore that no sale may slip in beside) and the dialog goes with it.
class CajaDeProgreso final : public QProgressDialog
{
public:
    CajaDeProgreso(const QString& label, const QString& cancelText, int minimum, int maximum, QWidget* parent)
        : QProgressDialog(label, cancelText, minimum, maximum, parent), mCancelable(!cancelText.isEmpty())
    {
        if (!mCancelable) {
            setCancelButton(nullptr);
            setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        }
    }

    // Escape reaches a dialog as reject().
    void reject() override
    {
        if (mCancelable)
            QProgressDialog::reject();
    }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        if (mCancelable)
            QProgressDialog::closeEvent(event);
        else
            event->ignore();
    }

private:
    bool mCancelable;
};

class QtProgress final : public Progress
{
public:
    QtProgress(QWidget* parent, const QString& title, const QString& label, const QString& cancelText, int minimum,
               int maximum, Qt::WindowModality modality = Qt::ApplicationModal)
        : mDialog(label, cancelText, minimum, maximum, parent)
    {
        mDialog.setWindowTitle(title);
        mDialog.setWindowModality(modality);
        mDialog.setMinimumDuration(0);
        mDialog.setAutoClose(false);
        mDialog.setAutoReset(false);
        mDialog.setValue(minimum);
        mDialog.show();
        QCoreApplication::processEvents();
    }

    void setMaximum(int maximum) override { mDialog.setMaximum(maximum); }
    void setValue(int value) override { mDialog.setValue(value); }
    void setLabelText(const QString& text) override { mDialog.setLabelText(text); }
    [[nodiscard]] bool wasCanceled() const override { return mDialog.wasCanceled(); }
    void setWindowIcon(const QIcon& icon) override
    {
        if (!icon.isNull())
            mDialog.setWindowIcon(icon);
    }
    void setMinimumWidth(int width) override { mDialog.setMinimumWidth(width); }

private:
    CajaDeProgreso mDialog;
};

class QtPrompter final : public Prompter
{
public:
    void message(QWidget* parent, Kind kind, const QString& title, const QString& text) override
    {
        QMessageBox box(iconOf(kind), title, text, QMessageBox::Ok, parent);
        box.button(QMessageBox::Ok)->setText(textoBoton(QDialogButtonBox::Ok));
        box.exec();
    }

    int choose(QWidget* parent, Kind kind, const QString& title, const QString& text, const QStringList& buttons,
               int defaultButton, int escapeButton, const QIcon& windowIcon) override
    {
        QMessageBox box(iconOf(kind), title, text, QMessageBox::NoButton, parent);
        if (!windowIcon.isNull())
            box.setWindowIcon(windowIcon);
        QList<QPushButton*> added;
        for (int i = 0; i < buttons.size(); ++i)
            added << box.addButton(buttons[i], roleOf(kind, i, escapeButton));
        if (defaultButton >= 0 && defaultButton < added.size())
            box.setDefaultButton(added[defaultButton]);
        if (escapeButton >= 0 && escapeButton < added.size())
            box.setEscapeButton(added[escapeButton]);
        box.exec();
        const int clicked = static_cast<int>(added.indexOf(qobject_cast<QPushButton*>(box.clickedButton())));
        return clicked >= 0 ? clicked : escapeButton;
    }

    QString openFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) override
    {
        QFileDialog dialogo(parent, caption, inicioDeEleccion(dir), filter);
        dialogo.setFileMode(QFileDialog::ExistingFile);
        return elegir(dialogo);
    }

    QString saveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) override
    {
        QFileDialog dialogo(parent, caption, inicioDeGuardado(dir), filter);
        dialogo.setAcceptMode(QFileDialog::AcceptSave);
        return elegir(dialogo);
    }

    QString existingDirectory(QWidget* parent, const QString& caption, const QString& dir) override
    {
        QFileDialog dialogo(parent, caption, inicioDeEleccion(dir));
        dialogo.setFileMode(QFileDialog::Directory);
        dialogo.setOption(QFileDialog::ShowDirsOnly);
        return elegir(dialogo);
    }

    QString openNewestFirst(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) override
    {
        // Qt's own dialog, whose detail view can be sorted: a desktop's native one cannot be told to.
        QFileDialog dialog(parent, caption, inicioDeEleccion(dir), filter);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setViewMode(QFileDialog::Detail);
        dialog.setProxyModel(new PorFecha(&dialog));
        // The dialog restores its last sort order when it is shown and reads the folder in the
        // background: the list is sorted once it is on screen, and again when the folder is read.
        auto* detalle = dialog.findChild<QTreeView*>(u"treeView"_s);
        const auto ordenar = [detalle] {
            if (detalle != nullptr)
                detalle->sortByColumn(kColumnaFecha, Qt::DescendingOrder);
        };
        QTimer::singleShot(0, &dialog, ordenar);
        if (auto* archivos = dialog.findChild<QFileSystemModel*>())
            QObject::connect(archivos, &QFileSystemModel::directoryLoaded, &dialog, ordenar);
        return elegir(dialog);
    }

    std::unique_ptr<Progress> progress(QWidget* parent, const QString& title, const QString& label,
                                       const QString& cancelText, int minimum, int maximum) override
    {
        return std::make_unique<QtProgress>(parent, title, label, cancelText, minimum, maximum);
    }

    std::unique_ptr<Progress> progressModal(QWidget* parent, const QString& title, const QString& label,
                                            const QString& cancelText, int minimum, int maximum,
                                            Qt::WindowModality modality) override
    {
        return std::make_unique<QtProgress>(parent, title, label, cancelText, minimum, maximum, modality);
    }
};

Prompter* installed = nullptr;

Observador& observador()
{
    static Observador o;
    return o;
}

void mostrar(QWidget* parent, Kind kind, const QString& title, const QString& text)
{
    if (observador())
        observador()(parent, kind, title, text);
    current().message(parent, kind, title, text);
}

} // namespace

QString textoBoton(QDialogButtonBox::StandardButton boton)
{
    switch (boton) {
    case QDialogButtonBox::Ok:
        return u"Aceptar"_s;
    case QDialogButtonBox::Save:
        return u"Guardar"_s;
    case QDialogButtonBox::SaveAll:
        return u"Guardar todo"_s;
    case QDialogButtonBox::Open:
        return u"Abrir"_s;
    case QDialogButtonBox::Yes:
        return u"Sí"_s;
    case QDialogButtonBox::YesToAll:
        return u"Sí a todo"_s;
    case QDialogButtonBox::No:
        return u"No"_s;
    case QDialogButtonBox::NoToAll:
        return u"No a todo"_s;
    case QDialogButtonBox::Abort:
        return u"Interrumpir"_s;
    case QDialogButtonBox::Retry:
        return u"Reintentar"_s;
    case QDialogButtonBox::Ignore:
        return u"Omitir"_s;
    case QDialogButtonBox::Close:
        return u"Cerrar"_s;
    case QDialogButtonBox::Cancel:
        return u"Cancelar"_s;
    case QDialogButtonBox::Discard:
        return u"Descartar"_s;
    case QDialogButtonBox::Help:
        return u"Ayuda"_s;
    case QDialogButtonBox::Apply:
        return u"Aplicar"_s;
    case QDialogButtonBox::Reset:
        return u"Restablecer"_s;
    case QDialogButtonBox::RestoreDefaults:
        return u"Restaurar valores predeterminados"_s;
    default:
        return {};
    }
}

Prompter& current()
{
    static QtPrompter qtPrompter;
    return installed != nullptr ? *installed : qtPrompter;
}

void install(Prompter* prompter)
{
    installed = prompter;
}

void observar(Observador nuevo)
{
    observador() = std::move(nuevo);
}

void information(QWidget* parent, const QString& title, const QString& text)
{
    mostrar(parent, Kind::Information, title, text);
}

void warning(QWidget* parent, const QString& title, const QString& text)
{
    mostrar(parent, Kind::Warning, title, text);
}

void critical(QWidget* parent, const QString& title, const QString& text)
{
    mostrar(parent, Kind::Critical, title, text);
}

} // namespace prompts
