// What the shop reads: every form's texts, and the texts of the program's own sources, in the
// Spanish of an Argentine shop (voseo, opening marks, no English left from earlier versions).
#include "testkit/workdir.h"
#include "ui/formloader.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMainWindow>
#include <QPushButton>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <memory>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// English the program used to show, and the tú and usted forms it used to ask with.
const QRegularExpression kIngles(
    uR"(\b(OK|Ok|Cancel|Save|Close|Apply|Yes|(?<![/_.])[Bb]ackups?|Warning|E-?mail|[Aa]ccess token|Please|More data|files|documents)\b)"_s);
const QRegularExpression kNoVoseo(
    uR"(\b(Debes|debes|Ingrese|ingrese|Seleccione|Selecciona|Elige|elige|Elija|elija|Desea|desea|deseas|quieres|Asigna|cuentas con|configure|revise|Revise|Vuelva|inténtelo|intente|Guárdelo|cárguel[oa]|configúrelo|revíselo|Aca|Aquí)\b)"_s);

// A sentence in English: two of its common words in one text (SQL, written in capitals, has none).
const QRegularExpression kFraseInglesa(
    uR"(\b(the|and|is|are|was|not|of|to|with|from|for|could|cannot|failed|unable|found|please|this|that|must|should|invalid|missing)\b)"_s);

/// Whether @p texto holds two different common words of English.
QString fraseInglesa(const QString& texto)
{
    QStringList palabras;
    for (auto m = kFraseInglesa.globalMatch(texto); m.hasNext();)
        if (const QString p = m.next().captured(); !palabras.contains(p))
            palabras << p;
    return palabras.size() >= 2 ? palabras.join(u", "_s) : QString();
}

// A capitalised word at the start of a sentence ending in a stressed vowel: a voseo imperative
// ("Ingresá", "Revisá", "Elegí") unless it is one of the few other such words.
const QRegularExpression kImperativo(uR"((?:^|[.!?¡¿:]\s*)([A-ZÁÉÍÓÚÑ][a-záéíóúñ]+[áéí])(?=[\s,.!:]|$))"_s);
const QStringList kNoImperativos{u"Acá"_s, u"Aquí"_s, u"Así"_s, u"Qué"_s, u"Está"_s, u"Más"_s, u"Allí"_s, u"Ahí"_s};

/// The tú and usted forms of the voseo imperative @p vos (regular verbs: "Ingresá" gives "Ingresa"
/// and "Ingrese", "Agregá" "Agrega" and "Agregue", "Volvé" "Volve" and "Volva").
QStringList otrasFormas(const QString& vos)
{
    const QString raiz = vos.chopped(1);
    const QChar final = vos.back();
    if (final != u'á')
        return {raiz + u'e', raiz + u'a'};
    QString usted = raiz + u'e';
    if (raiz.endsWith(u'g'))
        usted = raiz + u"ue"_s;
    else if (raiz.endsWith(u'c'))
        usted = raiz.chopped(1) + u"que"_s;
    else if (raiz.endsWith(u'z'))
        usted = raiz.chopped(1) + u"ce"_s;
    return {raiz + u'a', usted};
}

/// Every string literal of the shop program's sources with where it is ("file:line"); comments and
/// lookups in Qt's catalogues (whose keys are Qt's own English texts) are left out.
QList<std::pair<QString, QString>> literalesDelPrograma()
{
    static const QRegularExpression literal(uR"re("((?:[^"\\\n]|\\.)*)")re"_s);
    const QString raiz = QString::fromStdString((testkit::sourceDir() / "app").string());
    QList<std::pair<QString, QString>> literales;
    for (QDirIterator it(raiz, {u"*.cpp"_s, u"*.h"_s}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        QFile archivo(it.next());
        EXPECT_TRUE(archivo.open(QIODevice::ReadOnly));
        int numero = 0;
        for (const QString& linea : QString::fromUtf8(archivo.readAll()).split(u'\n')) {
            ++numero;
            // Qt's own English source texts, looked up or marked for translation, are keys.
            if (linea.trimmed().startsWith(u"//"_s) || linea.contains(u"translate("_s)
                || linea.contains(u"QT_TR_NOOP"_s))
                continue;
            const QString donde = QDir(raiz).relativeFilePath(archivo.fileName()) + u':' + QString::number(numero);
            for (auto m = literal.globalMatch(linea); m.hasNext();)
                literales << std::pair{donde, m.next().captured(1)};
        }
    }
    return literales;
}

/// The tú and usted forms of every voseo imperative the program's sources begin a sentence with.
const QStringList& imperativosAjenos()
{
    static const QStringList formas = [] {
        QStringList f;
        for (const auto& [donde, texto] : literalesDelPrograma())
            for (auto m = kImperativo.globalMatch(texto); m.hasNext();)
                if (const QString vos = m.next().captured(1); !kNoImperativos.contains(vos))
                    for (const QString& otra : otrasFormas(vos))
                        if (!f.contains(otra))
                            f << otra;
        return f;
    }();
    return formas;
}

/// The first tú or usted imperative that begins a sentence of @p texto, or an empty text.
QString imperativoAjeno(const QString& texto)
{
    static const QRegularExpression comienzo(uR"((?:^|[.!?¡¿:]\s*)([A-ZÁÉÍÓÚÑ][a-záéíóúñ]+)\b)"_s);
    for (auto m = comienzo.globalMatch(texto); m.hasNext();)
        if (const QString palabra = m.next().captured(1); imperativosAjenos().contains(palabra))
            return palabra;
    return {};
}

const QStringList kDeCierre{u"Guardar"_s, u"Cancelar"_s, u"Aceptar"_s, u"Cerrar"_s, u"Aplicar"_s};

/// The first sentence of @p texto with a "?" or "!" that was never opened by "¿" or "¡", or an
/// empty text. Markup is left out.
QString sinApertura(QString texto)
{
    texto.remove(QRegularExpression(u"<[^>]*>"_s));
    int preguntas = 0;
    int exclamaciones = 0;
    for (const QChar c : texto) {
        if (c == u'¿')
            ++preguntas;
        else if (c == u'¡')
            ++exclamaciones;
        else if (c == u'?' && preguntas-- == 0)
            return texto;
        else if (c == u'!' && exclamaciones-- == 0)
            return texto;
    }
    return {};
}

/// English, and the tú and usted forms, in @p texto.
QStringList faltasDeIdioma(const QString& donde, const QString& texto)
{
    QStringList halladas;
    if (const auto m = kIngles.match(texto); m.hasMatch())
        halladas << donde + u": en inglés («"_s + m.captured() + u"»): "_s + texto;
    if (const auto m = kNoVoseo.match(texto); m.hasMatch())
        halladas << donde + u": fuera del voseo («"_s + m.captured() + u"»): "_s + texto;
    if (const QString forma = imperativoAjeno(texto); !forma.isEmpty())
        halladas << donde + u": fuera del voseo («"_s + forma + u"»): "_s + texto;
    if (const QString palabras = fraseInglesa(texto); !palabras.isEmpty())
        halladas << donde + u": en inglés («"_s + palabras + u"»): "_s + texto;
    return halladas;
}

/// What a text of a form lacks: its opening marks, and faltasDeIdioma.
QStringList faltas(const QString& donde, const QString& texto)
{
    QStringList halladas;
    if (const QString falta = sinApertura(texto); !falta.isEmpty())
        halladas << donde + u": sin signo de apertura: "_s + falta;
    return halladas + faltasDeIdioma(donde, texto);
}

/// The texts a form shows: its <string> values, leaving out style sheets, formats and texts marked
/// as not for translation (the button boxes' descriptions).
struct Formulario
{
    QString clase;
    QStringList textos;
};

Formulario leer(const QString& ruta)
{
    QFile archivo(ruta);
    EXPECT_TRUE(archivo.open(QIODevice::ReadOnly)) << ruta.toStdString();
    QXmlStreamReader xml(&archivo);
    Formulario f;
    QString propiedad;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == u"widget"_s && f.clase.isEmpty())
            f.clase = xml.attributes().value(u"class"_s).toString();
        else if (xml.name() == u"property"_s)
            propiedad = xml.attributes().value(u"name"_s).toString();
        else if (xml.name() == u"string"_s) {
            const bool interno =
                xml.attributes().value(u"notr"_s) == u"true"_s
                || QStringList{u"styleSheet"_s, u"displayFormat"_s, u"inputMask"_s}.contains(propiedad);
            const QString texto = xml.readElementText();
            if (!interno)
                f.textos << texto;
        }
    }
    EXPECT_FALSE(xml.hasError()) << ruta.toStdString() << ": " << xml.errorString().toStdString();
    return f;
}

std::unique_ptr<QWidget> anfitrion(const QString& clase)
{
    if (clase == u"QMainWindow"_s)
        return std::make_unique<QMainWindow>();
    if (clase == u"QDialog"_s)
        return std::make_unique<QDialog>();
    return std::make_unique<QWidget>();
}

TEST(Textos, EveryFormReadsInTheShopsSpanish)
{
    const QDir carpeta(QString::fromStdString((testkit::sourceDir() / "assets" / "ui").string()));
    const QStringList nombres = carpeta.entryList({u"*.ui"_s}, QDir::Files);
    ASSERT_GE(nombres.size(), 20);
    QStringList halladas;
    int botones = 0;
    for (const QString& nombre : nombres) {
        const Formulario f = leer(carpeta.filePath(nombre));
        for (const QString& texto : f.textos)
            halladas << faltas(nombre, texto);
        // The forms as the program loads them: their button boxes' buttons, which no <string> holds.
        const auto host = anfitrion(f.clase);
        forms::loadInto(host.get(), nombre);
        for (const auto* caja : host->findChildren<QDialogButtonBox*>())
            for (const QAbstractButton* boton : caja->buttons()) {
                ++botones;
                EXPECT_FALSE(boton->text().isEmpty()) << nombre.toStdString();
                halladas << faltas(nombre + u" (botón)"_s, boton->text());
            }
        // A button that closes or confirms a dialog sits in its button box, in the platform's order.
        for (const auto* boton : host->findChildren<QPushButton*>())
            if (kDeCierre.contains(boton->text()) && qobject_cast<QDialogButtonBox*>(boton->parentWidget()) == nullptr)
                halladas << nombre + u": botón fuera de la botonera: "_s + boton->objectName();
    }
    EXPECT_GE(botones, 20); // the dialogs' closing buttons all live in button boxes
    EXPECT_TRUE(halladas.isEmpty()) << halladas.join(u'\n').toStdString();
}

TEST(Textos, TheSourcesShowNoEnglishAndAskInVoseo)
{
    // Every string literal of the shop program; SQL and keys hold none of the listed words.
    const QList<std::pair<QString, QString>> literales = literalesDelPrograma();
    EXPECT_GT(literales.size(), 1000);
    QStringList halladas;
    for (const auto& [donde, texto] : literales)
        halladas << faltasDeIdioma(donde, texto);
    EXPECT_TRUE(halladas.isEmpty()) << halladas.join(u'\n').toStdString();
}

// The checks themselves: what they must find, and shop texts they must let through.
TEST(Textos, TheChecksFindTuUstedAndEnglishSentences)
{
    // The program's own imperatives are known, with their other forms.
    for (const QString& forma : {u"Ingresa"_s, u"Ingrese"_s, u"Revisa"_s, u"Revise"_s, u"Agregue"_s})
        EXPECT_TRUE(imperativosAjenos().contains(forma)) << forma.toStdString();
    const QStringList malas{u"Ingresa un número de teléfono"_s, u"El teléfono no es válido. Revise el número"_s,
                            u"¿Listo? Agregue otro producto"_s, u"Could not open the database file"_s,
                            u"the file was not found"_s};
    for (const QString& texto : malas)
        EXPECT_FALSE(faltasDeIdioma(u"prueba"_s, texto).isEmpty()) << texto.toStdString();
    const QStringList buenas{u"Ingresá un número de teléfono"_s, u"El producto ingresa al stock"_s,
                             u"Revisá que el archivo exista"_s, u"Error al guardar: no se pudo abrir el archivo"_s};
    for (const QString& texto : buenas)
        EXPECT_TRUE(faltasDeIdioma(u"prueba"_s, texto).isEmpty())
            << faltasDeIdioma(u"prueba"_s, texto).join(u'\n').toStdString();
}

} // namespace
