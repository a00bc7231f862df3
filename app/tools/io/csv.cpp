#include "tools/io/csv.h"

#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace csv {

namespace {

/// The longest value a file may hold: far beyond any product field, short of a runaway quote that
/// would swallow the rest of a large file into one value.
constexpr qsizetype kLargoMaximoValor = 64 * 1024;

/// How many characters are read between two calls of the caller's avance.
constexpr qsizetype kPasoAvance = 64 * 1024;

std::string numero(qsizetype n)
{
    return std::to_string(n);
}

/// A reader over the text, one record at a time, counting lines. Every character is looked at once.
class Lector
{
public:
    Lector(QStringView texto, const std::function<void()>& avance) : mTexto(texto), mAvance(avance) {}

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
            if (r.valores.size() > kMaximoColumnas)
                throw ErrorCsv("La línea " + numero(r.linea) + " tiene más de " + numero(kMaximoColumnas)
                               + " columnas.");
            if (!fin() && mTexto[mPos] == u',') {
                avanzar(); // "a," ends with an empty value: the next round reads it
                continue;
            }
            saltoDeLinea();
            mValoresPorRegistro = r.valores.size();
            return r;
        }
    }

private:
    /// Moves past one character, and lets the caller in after every kPasoAvance of them.
    void avanzar()
    {
        ++mPos;
        if (mPos >= mProximoAviso) {
            mProximoAviso = mPos + kPasoAvance;
            if (mAvance)
                mAvance();
        }
    }

    /// Consumes a line break (CR LF as one) when one is next.
    bool saltoDeLinea()
    {
        if (fin())
            return false;
        const QChar c = mTexto[mPos];
        if (c == u'\n') {
            avanzar();
        } else if (c == u'\r') {
            avanzar();
            if (!fin() && mTexto[mPos] == u'\n')
                avanzar();
        } else {
            return false;
        }
        ++mLinea;
        return true;
    }

    /// Refuses the character @p c as the next of a value @p largo characters long so far, of the
    /// record of @p lineaDelRegistro: a NUL, or one beyond the longest value taken.
    void admitir(QChar c, qsizetype largo, int lineaDelRegistro) const
    {
        if (c.isNull())
            throw ErrorCsv("El archivo tiene caracteres nulos en la línea " + numero(mLinea));
        if (largo >= kLargoMaximoValor)
            throw ErrorCsv("Un valor de la línea " + numero(lineaDelRegistro) + " supera los "
                           + numero(kLargoMaximoValor) + " caracteres.");
    }

    /// Appends the next character to @p v, which belongs to the record of @p lineaDelRegistro.
    void tomar(QString& v, int lineaDelRegistro)
    {
        const QChar c = mTexto[mPos];
        admitir(c, v.size(), lineaDelRegistro);
        v.append(c);
        avanzar();
    }

    QString valor(int lineaDelRegistro)
    {
        QString v;
        if (!fin() && mTexto[mPos] == u'"') {
            avanzar();
            entreComillas(v, lineaDelRegistro);
        }
        // The rest up to the separator goes in at once: a large file has hundreds of thousands of values.
        const qsizetype inicio = mPos;
        while (!fin()) {
            const QChar c = mTexto[mPos];
            if (c == u',' || c == u'\n' || c == u'\r')
                break;
            admitir(c, v.size() + (mPos - inicio), lineaDelRegistro);
            avanzar();
        }
        v.append(mTexto.sliced(inicio, mPos - inicio));
        return v;
    }

    void entreComillas(QString& v, int lineaDelRegistro)
    {
        for (;;) {
            if (fin())
                throw ErrorCsv("El archivo termina dentro de un valor entre comillas abierto en la línea "
                               + numero(lineaDelRegistro) + ".");
            const QChar c = mTexto[mPos];
            if (c == u'"') {
                avanzar();
                if (fin() || mTexto[mPos] != u'"')
                    return;
                tomar(v, lineaDelRegistro); // a doubled quote stands for one
            } else if (saltoDeLinea()) {
                v.append(u'\n');
            } else {
                tomar(v, lineaDelRegistro);
            }
        }
    }

    QStringView mTexto;
    const std::function<void()>& mAvance;
    qsizetype mPos = 0;
    qsizetype mProximoAviso = kPasoAvance;
    int mLinea = 1;
    qsizetype mValoresPorRegistro = 0;
};

/// What a spreadsheet takes for the start of a formula.
bool empiezaFormula(QStringView texto)
{
    if (texto.isEmpty())
        return false;
    const QChar c = texto.front();
    return c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r';
}

/// Whether @p texto is a formula behind any number of "'".
bool formulaTrasApostrofos(QStringView texto)
{
    qsizetype i = 0;
    while (i < texto.size() && texto[i] == u'\'')
        ++i;
    return empiezaFormula(texto.sliced(i));
}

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

QList<Registro> leer(QStringView texto, const std::function<void()>& avance)
{
    QList<Registro> registros;
    Lector lector(texto, avance);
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

QString resguardar(const QString& texto)
{
    return formulaTrasApostrofos(texto) ? u"'"_s + texto : texto;
}

QString sinResguardo(const QString& valor)
{
    if (valor.startsWith(u'\'') && formulaTrasApostrofos(valor))
        return valor.sliced(1);
    return valor;
}

} // namespace csv
