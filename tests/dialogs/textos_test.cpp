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

using namespace Qt::StringLiterals;

namespace {

// English the program used to show, and the tú and usted forms it used to ask with.
const QRegularExpression kIngles(
    uR"(\b(OK|Ok|Cancel|Save|Close|Apply|Yes|(?<![/_.])[Bb]ackups?|Warning|E-?mail|[Aa]ccess token|Please|More data|files|documents)\b)"_s);
const QRegularExpression kNoVoseo(
    uR"(\b(Debes|debes|Ingrese|ingrese|Seleccione|Selecciona|Elige|elige|Elija|elija|Desea|desea|deseas|quieres|Asigna|cuentas con|configure|revise|Revise|Vuelva|inténtelo|intente|Guárdelo|cárguel[oa]|configúrelo|revíselo|Aca|Aquí)\b)"_s);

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

QStringList faltas(const QString& donde, const QString& texto)
{
    QStringList halladas;
    if (const QString falta = sinApertura(texto); !falta.isEmpty())
        halladas << donde + u": sin signo de apertura: "_s + falta;
    if (const auto m = kIngles.match(texto); m.hasMatch())
        halladas << donde + u": en inglés («"_s + m.captured() + u"»): "_s + texto;
    if (const auto m = kNoVoseo.match(texto); m.hasMatch())
        halladas << donde + u": fuera del voseo («"_s + m.captured() + u"»): "_s + texto;
    return halladas;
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
    static const QRegularExpression literal(uR"re("((?:[^"\\\n]|\\.)*)")re"_s);
    const QString raiz = QString::fromStdString((testkit::sourceDir() / "app").string());
    QStringList halladas;
    int archivos = 0;
    for (QDirIterator it(raiz, {u"*.cpp"_s, u"*.h"_s}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        QFile archivo(it.next());
        ASSERT_TRUE(archivo.open(QIODevice::ReadOnly));
        ++archivos;
        int numero = 0;
        for (const QString& linea : QString::fromUtf8(archivo.readAll()).split(u'\n')) {
            ++numero;
            // Comments, and lookups in Qt's catalogues, whose keys are Qt's own English texts.
            if (linea.trimmed().startsWith(u"//"_s) || linea.contains(u"translate("_s))
                continue;
            for (auto m = literal.globalMatch(linea); m.hasNext();) {
                const QString texto = m.next().captured(1);
                const QString donde = QDir(raiz).relativeFilePath(archivo.fileName()) + u':' + QString::number(numero);
                if (const auto e = kIngles.match(texto); e.hasMatch())
                    halladas << donde + u": en inglés: "_s + texto;
                if (const auto v = kNoVoseo.match(texto); v.hasMatch())
                    halladas << donde + u": fuera del voseo: "_s + texto;
            }
        }
    }
    EXPECT_GT(archivos, 100);
    EXPECT_TRUE(halladas.isEmpty()) << halladas.join(u'\n').toStdString();
}

} // namespace
