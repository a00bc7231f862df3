#pragma once

#include <QString>
#include <QTranslator>

#include <memory>

class QApplication;

/// Makes Argentine Spanish the default locale and installs Qt's Spanish catalogue "qt_es.qm", so the texts
/// that Qt itself supplies (standard buttons and dialogs, context menus of text fields) read in
/// Spanish. The catalogue is looked up in the folder "translations" beside the program's
/// executable, whatever the working folder; it is optional. Progress goes to Qt's message output (the log), never to
/// the console.
///
/// Qt's catalogue is Spain's Spanish ("fichero") and leaves some file-dialog texts in English
/// ("Folder"): the program's own texts for the file dialogs, as the shop reads them ("archivo",
/// "Tipo de archivo:", voseo), are installed after it, so they win where both have a text.
///
/// The main window keeps one for the whole run: the installed catalogue stays in force while the
/// Translate lives. GUI thread only.
class Translate
{
public:
    /// Takes the existing application object, or makes one (with no arguments) when there is none.
    Translate();
    ~Translate();
    Translate(const Translate&) = delete;
    Translate& operator=(const Translate&) = delete;

    /// Sets the default locale to Argentine Spanish and installs the catalogue from the folder "translations"
    /// beside the executable. Call once per run.
    void setup_translation();

    /// The same, with the catalogue looked up in @p carpeta.
    void setup_translation(const QString& carpeta);

    /// Whether the catalogue was installed.
    [[nodiscard]] bool instalada() const noexcept { return mInstalada; }

private:
    std::unique_ptr<QApplication> mOwnedApp; // only when no application object existed
    QApplication* mApp = nullptr;
    QTranslator mTranslator; // declared after mOwnedApp: removed from the application before it ends
    std::unique_ptr<QTranslator> mTextosPropios; // the file dialogs' texts, searched before Qt's
    bool mInstalada = false;
};
