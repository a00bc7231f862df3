#include "io/csv.h"

#include "core/formato.h"

#include <QIODevice>
#include <QStringDecoder>

#include <algorithm>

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

/// A limit as the shop reads a count: "65.536".
std::string limite(qsizetype n)
{
    return formato::entero(n).toStdString();
}

/// Where a reader takes its text from, a piece at a time.
class Fuente
{
public:
    virtual ~Fuente() = default;
    /// Appends the next piece of text to @p destino; false when there is no more.
    virtual bool leerMas(QString& destino) = 0;
};

/// A text held whole by the caller.
class FuenteTexto final : public Fuente
{
public:
    explicit FuenteTexto(QStringView texto) : mTexto(texto) {}
    bool leerMas(QString& destino) override
    {
        if (mTexto.isEmpty())
            return false;
        const qsizetype n = std::min(mTexto.size(), kPasoAvance);
        destino.append(mTexto.first(n));
        mTexto = mTexto.sliced(n);
        return true;
    }

private:
    QStringView mTexto;
};

/// A decoder that never drops a byte-order mark: the one that starts a file is dropped by hand,
/// any other is a character of a value.
QStringDecoder decodificadorUtf8()
{
    return QStringDecoder(QStringConverter::Utf8,
                          QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
}

/// @throw ErrorCsv naming the line of @p bytes (whose first line is @p primeraLinea) that is not
/// UTF-8 text. UTF-8 never uses the byte of a line feed inside a character, so line by line finds it.
[[noreturn]] void noEsUtf8(QByteArrayView bytes, qsizetype primeraLinea)
{
    qsizetype linea = primeraLinea;
    for (const QByteArray& renglon : bytes.toByteArray().split('\n')) {
        QStringDecoder prueba = decodificadorUtf8();
        const QString decodificado = prueba.decode(renglon);
        if (prueba.hasError())
            break;
        ++linea;
    }
    throw ErrorCsv("El archivo no es texto UTF-8: la línea " + numero(linea)
                   + " tiene caracteres que no se pueden leer. Guardalo como CSV UTF-8 e intentá de nuevo.");
}

/// A UTF-8 file read a piece at a time: only the piece being read and the record being read are
/// held, whatever the file's size.
class FuenteArchivo final : public Fuente
{
public:
    explicit FuenteArchivo(QIODevice& archivo) : mArchivo(archivo) {}
    bool leerMas(QString& destino) override
    {
        while (!mAgotado) {
            const QByteArray leido = mArchivo.read(kBytesPorLectura);
            if (leido.isEmpty() && !mArchivo.atEnd())
                throw ErrorCsv("No se pudo leer el archivo: " + mArchivo.errorString().toStdString());
            mAgotado = leido.isEmpty();
            mPendiente += leido;
            if (mPrimera && (mPendiente.size() >= 3 || mAgotado)) {
                mPrimera = false;
                if (mPendiente.startsWith("\xEF\xBB\xBF"))
                    mPendiente.remove(0, 3);
            }
            if (mPrimera)
                continue;
            // The piece ends after its last whole character; the rest waits for the next read.
            const qsizetype corte = mAgotado ? mPendiente.size() : finDeCaracter(mPendiente);
            if (corte == 0)
                continue;
            const QByteArrayView pieza = QByteArrayView(mPendiente).first(corte);
            QStringDecoder utf8 = decodificadorUtf8();
            const QString texto = utf8.decode(pieza);
            if (utf8.hasError())
                noEsUtf8(pieza, mLinea);
            mLinea += pieza.count('\n');
            mPendiente.remove(0, corte);
            destino.append(texto);
            return true;
        }
        return false;
    }

private:
    static constexpr qint64 kBytesPorLectura = 64 * 1024;

    /// Where the last whole UTF-8 character of @p b ends: before a lead byte whose character may go
    /// on in the next read.
    static qsizetype finDeCaracter(const QByteArray& b)
    {
        qsizetype j = b.size();
        for (int k = 0; k < 3 && j > 0 && (static_cast<unsigned char>(b[j - 1]) & 0xC0) == 0x80; ++k)
            --j;
        if (j > 0 && static_cast<unsigned char>(b[j - 1]) >= 0xC0)
            return j - 1;
        return b.size();
    }

    QIODevice& mArchivo;
    QByteArray mPendiente;
    qsizetype mLinea = 1;
    bool mPrimera = true;
    bool mAgotado = false;
};

/// A reader over the text of a source, one record at a time, counting lines. Every character is
/// looked at once; only the record being read (and the piece of text after it) is held.
class Lector
{
public:
    Lector(Fuente& fuente, const std::function<void()>& avance) : mFuente(fuente), mAvance(avance) {}

    [[nodiscard]] bool fin()
    {
        while (mPos >= mTexto.size()) {
            if (mAgotada || !mFuente.leerMas(mTexto)) {
                mAgotada = true;
                return true;
            }
        }
        return false;
    }

    Registro registro()
    {
        // What the records before have read is let go: the text held stays as long as one record.
        if (mPos >= kPasoAvance) {
            mTexto.remove(0, mPos);
            mPos = 0;
        }
        Registro r;
        r.linea = mLinea;
        if (saltoDeLinea())
            return r; // a blank line
        // Records are as long as the one before, mostly.
        r.valores.reserve(mValoresPorRegistro);
        for (;;) {
            r.valores.append(valor(r.linea));
            if (r.valores.size() > kMaximoColumnas)
                throw ErrorCsv("La línea " + numero(r.linea) + " tiene más de " + limite(kMaximoColumnas)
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
        if (++mLeidos >= mProximoAviso) {
            mProximoAviso = mLeidos + kPasoAvance;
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
                           + limite(kLargoMaximoValor) + " caracteres.");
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
        // The rest up to the separator goes in at once: a large file has hundreds of thousands of
        // values. Reading more text only appends to mTexto, so inicio stays where it was.
        const qsizetype inicio = mPos;
        while (!fin()) {
            const QChar c = mTexto[mPos];
            if (c == u',' || c == u'\n' || c == u'\r')
                break;
            admitir(c, v.size() + (mPos - inicio), lineaDelRegistro);
            avanzar();
        }
        v.append(QStringView(mTexto).sliced(inicio, mPos - inicio));
        return v;
    }

    /// A quoted value; its line breaks belong to it as they stand (CR LF, LF or CR).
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
            } else if (c == u'\r' || c == u'\n') {
                tomar(v, lineaDelRegistro);
                if (c == u'\r' && !fin() && mTexto[mPos] == u'\n')
                    tomar(v, lineaDelRegistro);
                ++mLinea;
            } else {
                tomar(v, lineaDelRegistro);
            }
        }
    }

    Fuente& mFuente;
    const std::function<void()>& mAvance;
    QString mTexto;
    qsizetype mPos = 0;
    bool mAgotada = false;
    qsizetype mLeidos = 0;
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
    QStringDecoder utf8 = decodificadorUtf8();
    QString texto = utf8.decode(resto);
    if (utf8.hasError())
        noEsUtf8(resto, 1);
    return texto;
}

QList<Registro> leer(QStringView texto, const std::function<void()>& avance)
{
    QList<Registro> registros;
    FuenteTexto fuente(texto);
    Lector lector(fuente, avance);
    while (!lector.fin())
        registros.append(lector.registro());
    return registros;
}

QList<Registro> leer(QIODevice& archivo, const std::function<void()>& avance)
{
    QList<Registro> registros;
    FuenteArchivo fuente(archivo);
    Lector lector(fuente, avance);
    while (!lector.fin()) {
        Registro r = lector.registro();
        if (!r.valores.isEmpty() || registros.isEmpty())
            registros.append(std::move(r));
    }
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
