/*
 * Puts Qt's own interface texts into Argentine Spanish by stacking two translators on the
 * application. The constructor finds or creates the application object, which has to exist before
 * anything can be installed. setup_translation then sets the default locale, loads the optional
 * catalogue file and adds the built-in table of file-dialog texts on top. A lookup tries the table
 * first, falls through to the catalogue, and ends at the English source text when neither has an
 * entry.
 */
#include "tools/dialogs/translate.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLocale>

using namespace Qt::StringLiterals;

namespace {

// The start-up's notes on the language are for whoever reads the program's log, not for the shop:
// they go to Qt's message output, never to the console window.
void linea(const QString& text)
{
    // noquote() prints the text as it is; by default QDebug puts a QString in quotes and escapes
    // its backslashes, which would garble Windows paths.
    qInfo().noquote() << text;
}

/// One text of the file dialogs: Qt's context (none for the list's columns and kinds, which the
/// file system model and the icon providers share), Qt's source text and the shop's text.
struct Texto
{
    // A null context makes the row stand for three entries, one for each class listed in textos().
    const char* contexto;
    // Forms half of the lookup key, so it must equal Qt's source text exactly, including the "&",
    // line breaks and trailing blanks: "Show " and "Show" are different keys.
    const char* fuente;
    // Must keep the placeholders of the source, since Qt fills in "%1" after the translation. A
    // "&" marks the shortcut letter and may move to another one, as in "File &name:" and "&Nombre
    // de archivo:".
    const char* texto;
};

// Only texts the file dialogs show: where Qt's Spanish says "fichero" or "directorio", asks with
// usted, is wrong ("File Folder" as "Nueva carpeta") or missing ("Folder").
// clang-format off
constexpr Texto kTextosDeArchivos[] = {
    {"QFileDialog", QT_TR_NOOP("Look in:"), "Buscar en:"},
    {"QFileDialog", QT_TR_NOOP("File &name:"), "&Nombre de archivo:"},
    {"QFileDialog", QT_TR_NOOP("Files of type:"), "Tipo de archivo:"},
    {"QFileDialog", QT_TR_NOOP("Directory:"), "Carpeta:"},
    {"QFileDialog", QT_TR_NOOP("Directories"), "Carpetas"},
    {"QFileDialog", QT_TR_NOOP("Find Directory"), "Buscar carpeta"},
    {"QFileDialog", QT_TR_NOOP("All Files (*)"), "Todos los archivos (*)"},
    {"QFileDialog", QT_TR_NOOP("All files (*)"), "Todos los archivos (*)"},
    {"QFileDialog", QT_TR_NOOP("Files"), "Archivos"},
    {"QFileDialog", QT_TR_NOOP("File"), "Archivo"},
    {"QFileDialog", QT_TR_NOOP("%1 File"), "Archivo %1"},
    {"QFileDialog", QT_TR_NOOP("Folder"), "Carpeta"},
    {"QFileDialog", QT_TR_NOOP("File Folder"), "Carpeta"},
    {"QFileDialog", QT_TR_NOOP("Drive"), "Unidad"},
    {"QFileDialog", QT_TR_NOOP("Shortcut"), "Acceso directo"},
    {"QFileDialog", QT_TR_NOOP("Unknown"), "Desconocido"},
    {"QFileDialog", QT_TR_NOOP("Back"), "Atrás"},
    {"QFileDialog", QT_TR_NOOP("Go back"), "Ir atrás"},
    {"QFileDialog", QT_TR_NOOP("Forward"), "Adelante"},
    {"QFileDialog", QT_TR_NOOP("Go forward"), "Ir adelante"},
    {"QFileDialog", QT_TR_NOOP("Parent Directory"), "Carpeta superior"},
    {"QFileDialog", QT_TR_NOOP("Go to the parent directory"), "Ir a la carpeta superior"},
    {"QFileDialog", QT_TR_NOOP("Create New Folder"), "Crear carpeta nueva"},
    {"QFileDialog", QT_TR_NOOP("Create a New Folder"), "Crear una carpeta nueva"},
    {"QFileDialog", QT_TR_NOOP("New Folder"), "Carpeta nueva"},
    {"QFileDialog", QT_TR_NOOP("&New Folder"), "&Carpeta nueva"},
    {"QFileDialog", QT_TR_NOOP("List View"), "Vista de lista"},
    {"QFileDialog", QT_TR_NOOP("Change to list view mode"), "Ver como lista"},
    {"QFileDialog", QT_TR_NOOP("Detail View"), "Vista de detalles"},
    {"QFileDialog", QT_TR_NOOP("Change to detail view mode"), "Ver con detalles"},
    {"QFileDialog", QT_TR_NOOP("Sidebar"), "Barra lateral"},
    {"QFileDialog", QT_TR_NOOP("List of places and bookmarks"), "Lugares y marcadores"},
    {"QFileDialog", QT_TR_NOOP("Recent Places"), "Lugares recientes"},
    {"QFileDialog", QT_TR_NOOP("My Computer"), "Mi equipo"},
    {"QFileDialog", QT_TR_NOOP("&Rename"), "Cambiar &nombre"},
    {"QFileDialog", QT_TR_NOOP("&Delete"), "&Borrar"},
    {"QFileDialog", QT_TR_NOOP("Delete"), "Borrar"},
    {"QFileDialog", QT_TR_NOOP("Remove"), "Quitar"},
    {"QFileDialog", QT_TR_NOOP("Show &hidden files"), "Mostrar archivos &ocultos"},
    {"QFileDialog", QT_TR_NOOP("Show "), "Mostrar "},
    {"QFileDialog", QT_TR_NOOP("&Choose"), "&Elegir"},
    {"QFileDialog", QT_TR_NOOP("%1 already exists.\nDo you want to replace it?"), "%1 ya existe.\n¿Querés reemplazarlo?"},
    {"QFileDialog", QT_TR_NOOP("'%1' is write protected.\nDo you want to delete it anyway?"), "«%1» está protegido contra escritura.\n¿Querés borrarlo igual?"},
    {"QFileDialog", QT_TR_NOOP("Are you sure you want to delete '%1'?"), "¿Seguro que querés borrar «%1»?"},
    {"QFileDialog", QT_TR_NOOP("Could not delete directory."), "No se pudo borrar la carpeta."},
    {"QFileDialog", QT_TR_NOOP("%1\nDirectory not found.\nPlease verify the correct directory name was given."), "%1\nNo se encontró la carpeta.\nRevisá que el nombre esté bien escrito."},
    {"QFileDialog", QT_TR_NOOP("%1\nFile not found.\nPlease verify the correct file name was given."), "%1\nNo se encontró el archivo.\nRevisá que el nombre esté bien escrito."},
    // The list's columns and the kinds of its entries.
    {nullptr, QT_TR_NOOP("Name"), "Nombre"},
    {nullptr, QT_TR_NOOP("Size"), "Tamaño"},
    {nullptr, QT_TR_NOOP("Type"), "Tipo"},
    {nullptr, QT_TR_NOOP("Kind"), "Tipo"},
    {nullptr, QT_TR_NOOP("Date Modified"), "Última modificación"},
    {nullptr, QT_TR_NOOP("Folder"), "Carpeta"},
    {nullptr, QT_TR_NOOP("File Folder"), "Carpeta"},
    {nullptr, QT_TR_NOOP("File"), "Archivo"},
    {nullptr, QT_TR_NOOP("%1 File"), "Archivo %1"},
    {nullptr, QT_TR_NOOP("Drive"), "Unidad"},
    {nullptr, QT_TR_NOOP("Alias"), "Alias"},
    {nullptr, QT_TR_NOOP("Shortcut"), "Acceso directo"},
    {nullptr, QT_TR_NOOP("Computer"), "Equipo"},
    {nullptr, QT_TR_NOOP("My Computer"), "Mi equipo"},
    {nullptr, QT_TR_NOOP("Invalid filename"), "Nombre de archivo no válido"},
    {nullptr, QT_TR_NOOP("<b>The name \"%1\" cannot be used.</b><p>Try using another name, with fewer characters or no punctuation marks."), "<b>No se puede usar el nombre «%1».</b><p>Probá con otro nombre, más corto o sin signos de puntuación."},
    {nullptr, QT_TR_NOOP("<b>The name \"%1\" can not be used.</b><p>Try using another name, with fewer characters or no punctuations marks."), "<b>No se puede usar el nombre «%1».</b><p>Probá con otro nombre, más corto o sin signos de puntuación."},
};
// clang-format on

/// The file dialogs' texts as the shop reads them, searched before Qt's catalogue.
class TextosPropios final : public QTranslator
{
public:
    using QTranslator::QTranslator;

    // Ignores the disambiguation and the plural count, so a source text reads the same wherever
    // its context uses it.
    QString translate(const char* context, const char* sourceText, const char* /*disambiguation*/,
                      int /*n*/) const override
    {
        // A pair that isn't in the table gives a null QString, which tells Qt to go on to the next
        // translator. An empty but non-null string would count as a translation and blank the
        // text.
        return textos().value({QString::fromLatin1(context), QString::fromUtf8(sourceText)});
    }

    // The base class calls itself empty while no catalogue file is loaded, as is the case here. Qt
    // sends its LanguageChange event only for a translator that isn't empty, so this answer lets
    // open widgets learn of the new texts.
    [[nodiscard]] bool isEmpty() const override { return false; }

private:
    using Clave = std::pair<QString, QString>;

    static const QHash<Clave, QString>& textos()
    {
        // Built on the first lookup and kept until the program ends. Later lookups cost one hash
        // search instead of a walk through the table.
        static const QHash<Clave, QString> todos = [] {
            QHash<Clave, QString> t;
            for (const Texto& x : kTextosDeArchivos) {
                const QString fuente = QString::fromUtf8(x.fuente);
                const QString texto = QString::fromUtf8(x.texto);
                if (x.contexto != nullptr) {
                    // insert() replaces an existing value, so if two rows had the same context and
                    // source, the later row would win.
                    t.insert({QString::fromLatin1(x.contexto), fuente}, texto);
                    continue;
                }
                // The row for "Size" therefore becomes three entries with the same text, while
                // "Look in:", which names its context, becomes one.
                for (const QString& contexto :
                     {u"QFileSystemModel"_s, u"QAbstractFileIconProvider"_s, u"QFileIconProvider"_s})
                    t.insert({contexto, fuente}, texto);
            }
            return t;
        }();
        return todos;
    }
};

// QApplication keeps references to its argument count and list for its whole life.
int sinArgumentos = 0;
// Holds just the closing null that an argument list needs, which matches the count of 0.
char* argumentos[] = {nullptr};

} // namespace

// The cast gives null when there is no application object yet, and the constructor then makes one.
// An existing object is only borrowed and is never deleted here.
Translate::Translate() : mApp(qobject_cast<QApplication*>(QCoreApplication::instance()))
{
    if (mApp == nullptr) {
        mOwnedApp = std::make_unique<QApplication>(sinArgumentos, argumentos);
        mApp = mOwnedApp.get();
    }
}

// Defined here because the header only forward-declares QApplication, and unique_ptr needs the
// complete type to delete it. Members are destroyed in reverse order, so both translators go
// before an owned application does.
Translate::~Translate() = default;

void Translate::setup_translation()
{
    // applicationDirPath() needs a living application object, which the constructor has ensured.
    setup_translation(QDir(QCoreApplication::applicationDirPath()).filePath(u"translations"_s));
}

void Translate::setup_translation(const QString& carpeta)
{
    // Affects QLocale objects default-constructed from now on, so it comes before the log line
    // below, which reads the name back as "es_AR".
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Argentina));
    linea(u"Locale establecido: "_s + QLocale().name());

    const QString ruta = QDir::toNativeSeparators(QDir(carpeta).filePath(u"qt_es.qm"_s));
    // A missing file and an unreadable one are logged differently, but both leave mInstalada false
    // and let the set-up go on.
    if (!QFileInfo::exists(ruta)) {
        linea(u"El archivo de traducción personalizado no existe en: "_s + ruta);
    } else if (mTranslator.load(ruta)) {
        mApp->installTranslator(&mTranslator);
        // Speaks for the catalogue file alone: the table's texts are installed below even when
        // this stays false.
        mInstalada = true;
        linea(u"Traducción personalizada cargada con éxito desde: "_s + ruta);
    } else {
        linea(u"No se pudo cargar la traducción personalizada desde: "_s + ruta);
    }
    // Installed last, so searched first.
    if (!mTextosPropios) {
        // Made at most once, so a second call doesn't stack another copy of the table.
        mTextosPropios = std::make_unique<TextosPropios>();
        mApp->installTranslator(mTextosPropios.get());
    }

    // The table has no "QPlatformTheme" rows, so these two lines show the catalogue's effect:
    // without it they log "Yes" and "No" unchanged.
    linea(u"Traducción de 'Yes': "_s + QCoreApplication::translate("QPlatformTheme", "Yes"));
    linea(u"Traducción de 'No': "_s + QCoreApplication::translate("QPlatformTheme", "No"));
}
