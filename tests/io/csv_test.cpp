// The CSV text of the product files, read and written.
#include "io/csv.h"

#include <QBuffer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// One reading case. valores and lineas run in parallel, one entry per expected record, and each
// line is the 1-based one where its record starts.
struct Lectura
{
    const char* nombre;
    QString texto;
    QList<QStringList> valores;
    QList<int> lineas;
};

TEST(Csv, ReadsQuotesSeparatorsAndLineBreaks)
{
    const QList<Lectura> casos{
        {"plain", u"a,b\r\nc,d\r\n"_s, {{u"a"_s, u"b"_s}, {u"c"_s, u"d"_s}}, {1, 2}},
        {"no final break, LF and CR", u"a\nb\rc"_s, {{u"a"_s}, {u"b"_s}, {u"c"_s}}, {1, 2, 3}},
        {"blank lines are records without values", u"a\n\nb\n"_s, {{u"a"_s}, {}, {u"b"_s}}, {1, 2, 3}},
        {"an empty quoted value is not blank", u"\"\"\n"_s, {{QString()}}, {1}},
        {"spaces kept", u" a , b \n"_s, {{u" a "_s, u" b "_s}}, {1}},
        {"trailing comma", u"a,\n"_s, {{u"a"_s, QString()}}, {1}},
        {"trailing comma at the end", u"a,"_s, {{u"a"_s, QString()}}, {1}},
        {"separators only", u",,\n"_s, {{QString(), QString(), QString()}}, {1}},
        {"quoted comma and doubled quote", u"\"x, \"\"y\"\"\",z\n"_s, {{u"x, \"y\""_s, u"z"_s}}, {1}},
        {"line breaks inside quotes are kept as they stand",
         u"\"uno\r\ndos\rtres\ncuatro\",x\nnext\n"_s,
         {{u"uno\r\ndos\rtres\ncuatro"_s, u"x"_s}, {u"next"_s}},
         {1, 5}},
        {"quote inside an unquoted value", u"a\"b,c\n"_s, {{u"a\"b"_s, u"c"_s}}, {1}},
        {"text after the closing quote", u"\"ab\"c,d\n"_s, {{u"abc"_s, u"d"_s}}, {1}},
        {"nothing at all", QString(), {}, {}},
    };
    for (const Lectura& c : casos) {
        SCOPED_TRACE(c.nombre);
        const QList<csv::Registro> registros = csv::leer(c.texto);
        // The loop below indexes all three lists with the same i, so a different count has to end
        // the test here.
        ASSERT_EQ(registros.size(), c.valores.size());
        for (qsizetype i = 0; i < registros.size(); ++i) {
            EXPECT_EQ(registros[i].valores, c.valores[i]) << i;
            EXPECT_EQ(registros[i].linea, c.lineas[i]) << i;
        }
    }
}

TEST(Csv, AnUnclosedQuoteIsAnErrorNamingItsLine)
{
    try {
        csv::leer(u"a\n\"abierto,\nsigue"_s);
        FAIL() << "no error";
    } catch (const csv::ErrorCsv& e) {
        EXPECT_NE(std::string(e.what()).find("línea 2"), std::string::npos) << e.what();
    }
}

TEST(Csv, AValueLongerThan64KiCharactersIsAnErrorNamingItsLine)
{
    const QString largo(64 * 1024, u'x');
    // Exactly 65536 characters still read, so the limit is inclusive.
    EXPECT_EQ(csv::leer(u"a\n"_s + largo + u",b\n"_s).at(1).valores.first().size(), largo.size());
    try {
        // The first quote opens the value and the next two stand for one quote character. That
        // one, the x and the 65536 others make 65538 characters, just past the limit.
        csv::leer(u"a\n\"\"\"x"_s + largo + u"\""_s);
        FAIL() << "no error";
    } catch (const csv::ErrorCsv& e) {
        EXPECT_NE(std::string(e.what()).find("línea 2"), std::string::npos) << e.what();
    }
}

/// The message of the ErrorCsv that reading @p texto throws; empty when it reads.
std::string errorAlLeer(const QString& texto)
{
    // Just ErrorCsv is caught; another exception would leave the function and fail the test.
    try {
        csv::leer(texto);
    } catch (const csv::ErrorCsv& e) {
        return e.what();
    }
    return {};
}

/// A record of @p columnas values "v".
QString filaDe(int columnas)
{
    // The list repeats "v" and join puts commas between the values, so 3 columns give "v,v,v".
    return QStringList(columnas, u"v"_s).join(u',');
}

TEST(Csv, NulCharactersAndTooManyColumnsAreRefusedNamingTheirLine)
{
    // The _s literals carry their length, so the NUL characters inside them reach the reader
    // instead of ending the text. A run of 1000 commas separates 1001 empty values, which is why
    // that case is refused.
    const struct
    {
        const char* nombre;
        QString texto;
        std::string error; // empty: the text reads
    } casos[] = {
        {"NUL in a value", u"a,b\nc,d\0e\n"_s, "El archivo tiene caracteres nulos en la línea 2"},
        {"NUL alone on a line", u"a\n\n\0\n"_s, "El archivo tiene caracteres nulos en la línea 3"},
        // The line of the character itself, in a quoted value that spans lines.
        {"NUL in quotes", u"a\n\"x\ny\0\"\n"_s, "El archivo tiene caracteres nulos en la línea 3"},
        {"1000 columns", u"a\n"_s + filaDe(1000) + u"\n"_s, ""},
        {"1001 columns", u"a\nb\n"_s + filaDe(1001) + u"\n"_s, "La línea 3 tiene más de 1.000 columnas."},
        {"1001 empty values", u"a\n"_s + QString(1000, u','), "La línea 2 tiene más de 1.000 columnas."},
        // Refused at its 1001st value: the rest of the line is never read.
        {"a million columns", filaDe(1000000), "La línea 1 tiene más de 1.000 columnas."},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        // The whole message is compared, not a part of it, so a change of wording in the reader
        // shows up here.
        EXPECT_EQ(errorAlLeer(c.texto), c.error);
    }
}

TEST(Csv, TheCallerIsCalledInsideALongLineAndCanStopTheReading)
{
    // One line of 900 values of 1000 characters, then a quote that never closes.
    const QString largo = u"a\n"_s + QStringList(900, QString(1000, u'x')).join(u',') + u"\n\"abierto"_s;
    // The 900 values stay under the 1000 column limit and their 1000 characters under the length
    // limit, so the open quote at the end is what raises the ErrorCsv.
    int llamadas = 0;
    EXPECT_THROW(csv::leer(largo, [&] { ++llamadas; }), csv::ErrorCsv);
    // One call per 65536 characters read: the text has 900910 of them, which gives 13 calls. They
    // all fall inside the long second line, so the calls do not depend on reaching the end of a
    // record.
    EXPECT_EQ(llamadas, largo.size() / (64 * 1024));

    // A type unrelated to ErrorCsv, to show that what the callback throws leaves leer as it is,
    // neither swallowed nor turned into a reading error.
    struct Parar
    {};
    llamadas = 0;
    EXPECT_THROW(csv::leer(largo,
                           [&] {
                               if (++llamadas == 2)
                                   throw Parar{};
                           }),
                 Parar);
    // Nothing calls back again after the throw.
    EXPECT_EQ(llamadas, 2);
}

TEST(Csv, FormulaTextsAreMarkedForSpreadsheetsAndReadBackUnchanged)
{
    // An apostrophe is put before a text that starts with a formula sign, a tab or a CR, and also
    // before one whose leading apostrophes are followed by such a character. Without the second
    // rule "'=ya marcado" would lose its own apostrophe on the way back. "'hola" needs no mark, as
    // no sign follows.
    const struct
    {
        QString texto;
        QString escrito;
    } casos[] = {
        {u"=HYPERLINK(\"http://x\")"_s, u"'=HYPERLINK(\"http://x\")"_s},
        {u"+5491155551234"_s, u"'+5491155551234"_s},
        {u"-10% descuento"_s, u"'-10% descuento"_s},
        {u"@SUMA(A1)"_s, u"'@SUMA(A1)"_s},
        {u"\tcmd"_s, u"'\tcmd"_s},
        {u"\rcmd"_s, u"'\rcmd"_s},
        {u"'=ya marcado"_s, u"''=ya marcado"_s},
        {u"''-dos"_s, u"'''-dos"_s},
        {u"'hola"_s, u"'hola"_s},
        {u"a=b"_s, u"a=b"_s},
        {u"'"_s, u"'"_s},
        {QString(), QString()},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.texto.toStdString());
        EXPECT_EQ(csv::resguardar(c.texto), c.escrito);
        // The inverse may remove an apostrophe just where resguardar could have added it, so
        // "'hola" and a lone "'" have to stay whole.
        EXPECT_EQ(csv::sinResguardo(c.escrito), c.texto);
    }
}

TEST(Csv, DecodesUtf8WithOrWithoutBomAndRefusesOtherText)
{
    // The literal is split after \xB1 because a hex escape takes in every hex digit that follows,
    // and the "a" of "Piña" is one.
    EXPECT_EQ(csv::decodificar("CODIGO,PRODUCTO\nA1,Pi\xC3\xB1"
                               "a\n"),
              u"CODIGO,PRODUCTO\nA1,Piña\n"_s);
    EXPECT_EQ(csv::decodificar("\xEF\xBB\xBF"
                               "CODIGO\n"),
              u"CODIGO\n"_s);
    try {
        csv::decodificar("CODIGO,PRODUCTO\nA1,Pi\xF1"
                         "a\n"); // Windows-1252
        FAIL() << "no error";
    } catch (const csv::ErrorCsv& e) {
        EXPECT_NE(std::string(e.what()).find("línea 2"), std::string::npos) << e.what();
    }
}

TEST(Csv, WritesQuotesOnlyWhereNeededAndEndsLinesWithCrLf)
{
    // An inner space needs no quotes, and an empty last value shows as the comma before the line
    // end.
    EXPECT_EQ(csv::linea({u"a"_s, u"b c"_s, QString()}), u"a,b c,\r\n"_s);
    // A comma, a quote, an LF and a lone CR each force quotes around the value, and inner quotes
    // are doubled.
    EXPECT_EQ(csv::linea({u"x, y"_s, u"dice \"hola\""_s, u"uno\ndos"_s, u"r\rn"_s}),
              u"\"x, y\",\"dice \"\"hola\"\"\",\"uno\ndos\",\"r\rn\"\r\n"_s);
    // What is written reads back the same.
    const QStringList valores{u"Piña, \"extra\""_s, u" 1,5 "_s, u"línea\nnueva"_s, QString()};
    const QList<csv::Registro> leidos = csv::leer(csv::linea(valores) + csv::linea({u"z"_s}));
    ASSERT_EQ(leidos.size(), 2);
    EXPECT_EQ(leidos[0].valores, valores);
    EXPECT_EQ(leidos[1].linea, 3);
}

/// The records of @p bytes read as a file, a piece at a time.
QList<csv::Registro> leerComoArchivo(const QByteArray& bytes)
{
    // The data is set before opening, as QBuffer ignores setData while it is open.
    QBuffer archivo;
    archivo.setData(bytes);
    archivo.open(QIODevice::ReadOnly);
    return csv::leer(archivo);
}

TEST(Csv, AFileIsReadAPieceAtATimeWithTheSameRecordsAndWithoutItsBlankLines)
{
    // Characters of two and four bytes and a quoted value with line breaks across the pieces read.
    QByteArray bytes = "\xEF\xBB\xBF\n";
    // Each row takes 33 bytes, about 297 KB in all. As 33 is odd, the edges of pieces whose size
    // is a power of two fall on a different byte of the row each time, inside characters, quotes
    // and CRLF pairs too.
    for (int i = 0; i < 9000; ++i)
        bytes += "Pi\xC3\xB1"
                 "a,\"una\r\n\xF0\x9F\x8D\x8D, \"\"dos\"\"\",x\r\n\r\n\n";
    // Drops the three bytes of the byte-order mark and keeps the line break after it, so both
    // versions have the same lines.
    QByteArray sinMarca = bytes.sliced(3);
    // Reading the decoded text in one go is the reference for the reading by pieces.
    const QList<csv::Registro> enteros = csv::leer(csv::decodificar(bytes));
    QList<csv::Registro> esperados;
    // A blank first record stays, because it stands for the header; later blank ones are dropped,
    // which is what the file reader is expected to do.
    for (const csv::Registro& r : enteros)
        if (esperados.isEmpty() || !r.valores.isEmpty())
            esperados << r;
    ASSERT_EQ(esperados.size(), 9001); // the blank header line, then every row
    for (const QByteArray& b : {bytes, sinMarca}) {
        const QList<csv::Registro> leidos = leerComoArchivo(b);
        ASSERT_EQ(leidos.size(), esperados.size());
        for (qsizetype i = 0; i < leidos.size(); ++i) {
            EXPECT_EQ(leidos[i].valores, esperados[i].valores) << i;
            EXPECT_EQ(leidos[i].linea, esperados[i].linea) << i;
        }
    }
    // One byte-order mark belongs to the file; a second one is part of the first value and must be
    // kept.
    EXPECT_EQ(leerComoArchivo("\xEF\xBB\xBF\xEF\xBB\xBF"
                              "a\n")
                  .at(0)
                  .valores,
              QStringList{u"\uFEFFa"_s});
    // An empty file has no records at all, not one blank record.
    EXPECT_TRUE(leerComoArchivo({}).isEmpty());

    // Text that is not UTF-8 is refused naming its line, however far into the file.
    try {
        leerComoArchivo(QByteArray(200000, '\n')
                        + "A1,Pi\xF1"
                          "a\n");
        FAIL() << "no error";
    } catch (const csv::ErrorCsv& e) {
        // The space after the number keeps a longer one such as 2000010 from matching.
        EXPECT_NE(std::string(e.what()).find("línea 200001 "), std::string::npos) << e.what();
    }
}

} // namespace
