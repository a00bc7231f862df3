#include "tools/dialogs/traducir.h"

#include "platform/prompts.h"
#include "platform/utils.h"

#include <QCoreApplication>
#include <QFile>

using namespace Qt::StringLiterals;

namespace {

// Looks @p text up in the installed catalogues; an untranslated text comes back unchanged.
QString traducido(const QString& text, const char* disambiguation)
{
    return QCoreApplication::translate("QPlatformTheme", text.toUtf8().constData(), disambiguation);
}

} // namespace

int Pregunta::exec() const
{
    // No default button unless "No" is asked for; "No" answers Escape and the close button. The
    // prompter gives the index of the clicked button (or -1), so the answer is tied to the button,
    // not to its place on screen.
    const int no = static_cast<int>(mBotones.size()) - 1;
    const int clicked =
        prompts::current().choose(nullptr, prompts::Kind::Question, mTitulo, mMensaje, mBotones,
                                  /*defaultButton=*/mNoPorDefecto ? no : -1, /*escapeButton=*/no, mIcono);
    return clicked == 0 && !mBotones.isEmpty() ? 0 : 1;
}

Traducir::Traducir()
{
    // Without the file the boxes keep the platform's icon; nothing is reported.
    const QString ruta = executable_dir_path(u"assets/logo/logo.ico"_s);
    if (QFile::exists(ruta))
        mLogo = QIcon(ruta);
}

Pregunta Traducir::traducir(const QString& tipo, const QString& titulo, const QString& mensaje)
{
    Pregunta pregunta;
    if (tipo == u"si_no"_s) {
        pregunta.mIcono = mLogo;
        pregunta.mBotones = {traducido(u"Sí"_s, "QDialogButtonBox"), traducido(u"No"_s, "QDialogButtonBox")};
        pregunta.mTitulo = traducido(titulo, "QMainWindow");
        pregunta.mMensaje = traducido(mensaje, "QMessageBox");
    }
    mVentana = pregunta;
    return pregunta;
}
