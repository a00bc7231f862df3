#include "tools/io/csv.h"

#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace csv {

namespace {

/// The longest value a file may hold: far beyond any product field, short of a runaway quote that
/// would swallow the rest of a large file into one value.
constexpr qsizetype kLargoMaximoValor = 64 * 1024;

/// A reader over the text, one record at a time, counting lines.
class Lector
{
public:
    explicit Lector(QStringView texto) : mTexto(texto) {}

    [[nodiscard]] bool fin() const { return mPos >= mTexto.size(); }

    Registro registro()
    {
        Registro r;
        r.linea = mLinea;
        if (saltoDeLinea())
            return r; // a blank line
        // Records are as long as the one before, mostly.
        r.valores.reserve(mValoresPorRegistro);
        for (;;) {
            r.valores.append(valor(r.linea));
            if (!fin() && mTexto[mPos] == u',') {
                ++mPos; // "a," ends with an empty value: the next round reads it
                continue;
            }
            saltoDeLinea();
            mValoresPorRegistro = r.valores.size();
            return r;
        }
    }

private:
    /// Consumes a line break (CR LF as one) when one is next.
    bool saltoDeLinea()
    {
        if (fin())
            return false;
        const QChar c = mTexto[mPos];
        if (c == u'\n') {
            ++mPos;
        } else if (c == u'\r') {
            ++mPos;
            if (!fin() && mTexto[mPos] == u'\n')
                ++mPos;
        } else {
            return false;
        }
        ++mLinea;
        return true;
    }

    QString valor(int lineaDelRegistro)
    {
        QString v;
        if (!fin() && mTexto[mPos] == u'"') {
            ++mPos;
            entreComillas(v, lineaDelRegistro);
        }
        // The rest up to the separator goes in at once: a large file has hundreds of thousands of values.
        const qsizetype inicio = mPos;
        while (!fin()) {
            const QChar c = mTexto[mPos];
            if (c == u',' || c == u'\n' || c == u'\r')
                break;
            ++mPos;
        }
        v.append(mTexto.sliced(inicio, mPos - inicio));
        if (v.size() > kLargoMaximoValor)
            throw ErrorCsv("Un valor de la línea " + std::to_string(lineaDelRegistro) + " supera los "
                           + std::to_string(kLargoMaximoValor) + " caracteres.");
        return v;
    }

    void entreComillas(QString& v, int lineaDelRegistro)
    {
        for (;;) {
            if (fin())
                throw ErrorCsv("El archivo termina dentro de un valor entre comillas abierto en la línea "
                               + std::to_string(lineaDelRegistro) + ".");
            const QChar c = mTexto[mPos];
            if (c == u'"') {
                ++mPos;
                if (fin() || mTexto[mPos] != u'"')
                    return;
                v.append(u'"');
                ++mPos;
            } else if (saltoDeLinea()) {
                v.append(u'\n');
            } else {
                v.append(c);
                ++mPos;
            }
        }
    }

    QStringView mTexto;
    qsizetype mPos = 0;
    int mLinea = 1;
    qsizetype mValoresPorRegistro = 0;
};

bool necesitaComillas(const QString& valor)
{
    for (const QChar c : valor)
        if (c == u',' || c == u'"' || c == u'\r' || c == u'\n')
            return true;
    return false;
}

} // namespace

QString decodificar(const QByteArray& bytes)
{
    QByteArrayView resto(bytes);
    if (resto.startsWith("\xEF\xBB\xBF"))
        resto = resto.sliced(3);
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString texto = utf8.decode(resto);
    if (!utf8.hasError())
        return texto;
    // UTF-8 never uses the byte of a line feed inside a character, so line by line finds the place.
    int numero = 1;
    for (const QByteArray& renglon : resto.toByteArray().split('\n')) {
        QStringDecoder prueba(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        const QString decodificado = prueba.decode(renglon);
        if (prueba.hasError())
            break;
        ++numero;
    }
    throw ErrorCsv("El archivo no es texto UTF-8: la línea " + std::to_string(numero)
                   + " tiene caracteres que no se pueden leer. Guardalo como CSV UTF-8 e intentá de nuevo.");
}

QList<Registro> leer(QStringView texto)
{
    QList<Registro> registros;
    Lector lector(texto);
    while (!lector.fin())
        registros.append(lector.registro());
    return registros;
}

QString linea(const QStringList& valores)
{
    QString out;
    for (qsizetype i = 0; i < valores.size(); ++i) {
        if (i > 0)
            out.append(u',');
        const QString& v = valores[i];
        if (necesitaComillas(v)) {
            QString doblado = v;
            doblado.replace(u"\""_s, u"\"\""_s);
            out.append(u'"').append(doblado).append(u'"');
        } else {
            out.append(v);
        }
    }
    out.append(u"\r\n"_s);
    return out;
}

} // namespace csv
