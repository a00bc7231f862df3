#include "data/busqueda.h"

#include "data/plegado.h"
#include "data/sqlite_util.h"

#include <QHash>

#include <algorithm>
#include <tuple>
#include <vector>

using namespace Qt::StringLiterals;
using namespace sqlite_util;

namespace busqueda {

namespace {

/// A search that the index would answer with more candidates than this is answered by reading the
/// records in the order asked for: the first matches come soon, and sorting that many would not.
constexpr int kMuchosCandidatos = 1000;

// Texts holding a character that the index cannot fold as plegado::plegar does: anything beyond
// printable ASCII and Latin-1, a control character, "µ" (which folds to a Greek letter) and "ß"
// (which folds to two letters). The partial index lists the records that hold one, and a search
// checks them with the program's own folding.
const QString kGlobRaro = u" GLOB '*[^ -~\u00A0-´¶-Þà-ÿ]*'"_s;

bool raro(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x20 || u == 0x7F || (u > 0x7E && u < 0xA0) || u == 0xB5 || u == 0xDF || u > 0xFF;
}

/// One searched table and its index.
struct Indice
{
    QString tabla;
    QStringList columnas; ///< the searched columns, in the index's order
    /// The same columns in the order of the partial index's condition, which a query must repeat
    /// exactly for SQLite to use that index (the products' one is older than the others).
    QStringList ordenRaro;

    [[nodiscard]] QString fts() const { return tabla + u"_fts"_s; }
    [[nodiscard]] QString indiceRaro() const { return u"idx_"_s + tabla + u"_texto_raro"_s; }
    [[nodiscard]] QStringList disparadores() const
    {
        return {fts() + u"_insertar"_s, fts() + u"_borrar"_s, fts() + u"_cambiar"_s};
    }
    /// The partial index's condition, for columns prefixed by @p alias.
    [[nodiscard]] QString raros(const QString& alias = {}) const
    {
        QStringList partes;
        for (const QString& columna : ordenRaro)
            partes << alias + columna + kGlobRaro;
        return partes.join(u" OR "_s);
    }
    /// The ids of the records the partial index lists.
    [[nodiscard]] QString rarosDentro() const
    {
        return u"id IN (SELECT id FROM "_s + tabla + u" INDEXED BY "_s + indiceRaro() + u" WHERE "_s + raros() + u")"_s;
    }
};

const std::vector<Indice>& indices()
{
    static const std::vector<Indice> todos{
        {u"productos"_s, {u"codigo"_s, u"producto"_s}, {u"producto"_s, u"codigo"_s}},
        {u"clientes"_s, {u"nombre"_s}, {u"nombre"_s}},
        {u"proveedores"_s, {u"nombre"_s, u"razon_social"_s}, {u"nombre"_s, u"razon_social"_s}},
    };
    return todos;
}

const Indice& indice(const QString& tabla)
{
    for (const Indice& i : indices())
        if (i.tabla == tabla)
            return i;
    throw SQLite::Exception("la tabla " + tabla.toStdString() + " no tiene índice de búsqueda");
}

/// For each letter that plegado::plegar gives, the letters of the index's text that fold to it:
/// itself and its accented lower-case forms (the index folds upper case itself).
const QHash<QChar, QString>& variantes()
{
    static const QHash<QChar, QString> tabla = [] {
        QHash<QChar, QString> t;
        for (char16_t c = 0xA0; c <= 0xFF; ++c) {
            const QChar letra(c);
            const QString plegada = plegado::plegar(QString(letra));
            if (raro(letra) || plegada.size() != 1 || plegada.at(0) == letra || letra.toLower() != letra)
                continue;
            t[plegada.at(0)] += letra;
        }
        return t;
    }();
    return tabla;
}

QString variantesDe(QChar c)
{
    return QString(c) + variantes().value(c);
}

/// The index query that every record whose folded columns contain @p plegado matches (and some
/// others, which the caller's exact check drops): three of its three-letter pieces, each as the
/// choice among its accented forms. The text is cut into three stretches and each gives its piece,
/// so that every part of the text narrows the records down; within a stretch a piece of letters
/// alone comes before one with a blank or a digit (" 1 " or " kg" are in a great many names), then
/// the one with the fewest forms, then the later one (the start of a code is shared by many codes).
QString consulta(const QString& plegado)
{
    struct Pieza
    {
        QString texto;
        bool soloLetras;
        qsizetype formas;
        qsizetype posicion;

        [[nodiscard]] auto orden() const { return std::tuple(!soloLetras, formas, -posicion); }
    };
    QList<Pieza> todas;
    for (qsizetype i = 0; i + 3 <= plegado.size(); ++i) {
        const QString texto = plegado.mid(i, 3);
        qsizetype formas = 1;
        for (const QChar c : texto)
            formas *= variantesDe(c).size();
        const bool soloLetras = std::all_of(texto.cbegin(), texto.cend(), [](QChar c) { return c.isLetter(); });
        todas.append({texto, soloLetras, formas, i});
    }
    QList<Pieza> piezas;
    const qsizetype tramos = std::min<qsizetype>(3, todas.size());
    for (qsizetype t = 0; t < tramos; ++t) {
        const auto desde = todas.cbegin() + t * todas.size() / tramos;
        const auto hasta = todas.cbegin() + (t + 1) * todas.size() / tramos;
        piezas.append(
            *std::min_element(desde, hasta, [](const Pieza& a, const Pieza& b) { return a.orden() < b.orden(); }));
    }
    QStringList partes;
    for (const Pieza& pieza : piezas) {
        QStringList formas{QString()};
        for (const QChar c : pieza.texto) {
            QStringList siguientes;
            for (const QString& previa : formas)
                for (const QChar v : variantesDe(c))
                    siguientes << previa + v;
            formas = siguientes;
        }
        for (QString& forma : formas)
            forma = u"\""_s + forma.replace(u"\""_s, u"\"\""_s) + u"\""_s;
        partes << u"("_s + formas.join(u" OR "_s) + u")"_s;
    }
    return partes.join(u" AND "_s);
}

/// How the index can answer a search for @p texto.
enum class Via {
    Indice,    ///< its pieces are in the index (or the record holds a character the index cannot fold)
    SoloRaros, ///< only a record that the partial index lists can hold the text
    Recorrido, ///< the index cannot answer: too short
};

Via via(const QString& plegado)
{
    if (plegado.size() < 3)
        return Via::Recorrido;
    return std::any_of(plegado.cbegin(), plegado.cend(), raro) ? Via::SoloRaros : Via::Indice;
}

QStringList creaciones(const Indice& ix)
{
    QStringList nuevos;
    QStringList viejos;
    for (const QString& columna : ix.columnas) {
        nuevos << u"new."_s + columna;
        viejos << u"old."_s + columna;
    }
    const QString columnas = ix.columnas.join(u", "_s);
    const QString agregar = u"INSERT INTO "_s + ix.fts() + u" (rowid, "_s + columnas + u") VALUES (new.id, "_s
                            + nuevos.join(u", "_s) + u"); "_s;
    const QString quitar = u"INSERT INTO "_s + ix.fts() + u" ("_s + ix.fts() + u", rowid, "_s + columnas
                           + u") VALUES ('delete', old.id, "_s + viejos.join(u", "_s) + u"); "_s;
    const QStringList d = ix.disparadores();
    return {
        u"CREATE VIRTUAL TABLE "_s + ix.fts() + u" USING fts5("_s + columnas + u", content='"_s + ix.tabla
            + u"', content_rowid='id', tokenize='trigram case_sensitive 0')"_s,
        u"CREATE TRIGGER "_s + d[0] + u" AFTER INSERT ON "_s + ix.tabla + u" BEGIN "_s + agregar + u"END"_s,
        u"CREATE TRIGGER "_s + d[1] + u" AFTER DELETE ON "_s + ix.tabla + u" BEGIN "_s + quitar + u"END"_s,
        u"CREATE TRIGGER "_s + d[2] + u" AFTER UPDATE OF id, "_s + columnas + u" ON "_s + ix.tabla + u" BEGIN "_s
            + quitar + agregar + u"END"_s,
        u"CREATE INDEX "_s + ix.indiceRaro() + u" ON "_s + ix.tabla + u" ("_s + ix.columnas.first() + u") WHERE "_s
            + ix.raros(),
    };
}

bool completo(Conexion& con, const Indice& ix)
{
    QStringList nombres{ix.fts(), ix.indiceRaro()};
    nombres << ix.disparadores();
    QStringList citados;
    for (const QString& nombre : nombres)
        citados << u"'"_s + nombre + u"'"_s;
    return scalar(con, u"SELECT count(*) FROM sqlite_master WHERE name IN ("_s + citados.join(u", "_s) + u")"_s)
               .toLongLong()
           == nombres.size();
}

void asegurar(Conexion& con, const Indice& ix)
{
    const QStringList existentes = columnNames(con, ix.tabla);
    for (const QString& columna : ix.columnas)
        if (!existentes.contains(columna))
            return;
    if (completo(con, ix))
        return;
    for (const QString& disparador : ix.disparadores())
        run(con, u"DROP TRIGGER IF EXISTS "_s + disparador);
    run(con, u"DROP TABLE IF EXISTS "_s + ix.fts());
    run(con, u"DROP INDEX IF EXISTS "_s + ix.indiceRaro());
    for (const QString& sql : creaciones(ix))
        run(con, sql);
    run(con, u"INSERT INTO "_s + ix.fts() + u" ("_s + ix.fts() + u") VALUES ('rebuild')"_s);
}

} // namespace

void asegurar(Conexion& con)
{
    for (const Indice& ix : indices())
        asegurar(con, ix);
}

QStringList disparadores_de_productos()
{
    return indice(u"productos"_s).disparadores();
}

void ponerAlDia(Conexion& con, const QString& antes, qint64 ultimoId)
{
    const Indice& ix = indice(u"productos"_s);
    const QString columnas = ix.columnas.join(u", "_s);
    run(con,
        u"INSERT INTO "_s + ix.fts() + u" ("_s + ix.fts() + u", rowid, "_s + columnas + u") SELECT 'delete', id, "_s
            + columnas + u" FROM "_s + antes + u" WHERE id <= ?"_s,
        {ultimoId});
    run(con,
        u"INSERT INTO "_s + ix.fts() + u" (rowid, "_s + columnas + u") SELECT id, "_s + columnas + u" FROM "_s
            + ix.tabla + u" WHERE id > ?1 OR id IN (SELECT id FROM "_s + antes + u" WHERE id <= ?1)"_s,
        {ultimoId});
}

std::pair<QString, QVariantList> ventas(const QString& texto, qint64 despues, int limite)
{
    static const Indice& ix = indice(u"productos"_s);
    static const QString kFila = u"id, codigo, producto, precio_venta, stock, precio_may"_s;
    static const QString kExacto =
        u"("_s + likeTerm(u"producto"_s, u"?2"_s) + u" OR "_s + likeTerm(u"codigo"_s, u"?2"_s) + u")"_s;
    // Products with characters the index cannot fold are checked one by one; they are few.
    static const QString kRaros = u"SELECT "_s + kFila + u" FROM productos INDEXED BY "_s + ix.indiceRaro()
                                  + u" WHERE ("_s + ix.raros() + u") AND id > ?1 AND "_s + kExacto;
    // The index gives its products in id order, so the first page is found without reading the rest.
    // Each product comes from one side only: a product with such a character from the partial index.
    static const QString kIndice =
        u"SELECT f.rowid, p.codigo, p.producto, p.precio_venta, p.stock, p.precio_may FROM productos_fts AS f "_s
        u"JOIN productos AS p ON p.id = f.rowid WHERE productos_fts MATCH ?4 AND f.rowid > ?1 AND ("_s
        + ix.raros(u"p."_s) + u") IS NOT 1 AND ("_s + likeTerm(u"p.producto"_s, u"?2"_s) + u" OR "_s
        + likeTerm(u"p.codigo"_s, u"?2"_s) + u") UNION ALL "_s + kRaros + u" ORDER BY 1 LIMIT ?3"_s;
    static const QString kRecorrido =
        u"SELECT "_s + kFila + u" FROM productos WHERE id > ?1 AND "_s + kExacto + u" ORDER BY id LIMIT ?3"_s;

    const QString plegado = plegado::plegar(texto);
    const QVariantList valores{despues, likePattern(texto), limite};
    switch (via(plegado)) {
    case Via::Indice:
        return {kIndice, valores + QVariantList{consulta(plegado)}};
    case Via::SoloRaros:
        return {kRaros + u" ORDER BY id LIMIT ?3"_s, valores};
    case Via::Recorrido:
        break;
    }
    return {kRecorrido, valores};
}

Rows pagina(Conexion& con, const QString& tabla, const QString& seleccion, const QString& orden, const QString& texto,
            int limite)
{
    const Indice& ix = indice(tabla);
    const QString plegado = plegado::plegar(texto);
    const QString desde = u"SELECT "_s + seleccion + u" FROM "_s + tabla + u" WHERE "_s;
    const QString exacto = containsText(ix.columnas);
    const QString resto = u" ORDER BY "_s + orden + u" LIMIT ?2"_s;
    const QVariantList valores{likePattern(texto), limite};
    switch (via(plegado)) {
    case Via::Indice: {
        const QString coincide = consulta(plegado);
        const qint64 candidatos =
            scalar(con,
                   u"SELECT count(*) FROM (SELECT rowid FROM "_s + ix.fts() + u" WHERE "_s + ix.fts()
                       + u" MATCH ? LIMIT "_s + QString::number(kMuchosCandidatos) + u")"_s,
                   {coincide})
                .toLongLong();
        if (candidatos >= kMuchosCandidatos)
            break;
        return query(con,
                     desde + u"(id IN (SELECT rowid FROM "_s + ix.fts() + u" WHERE "_s + ix.fts() + u" MATCH ?3) OR "_s
                         + ix.rarosDentro() + u") AND "_s + exacto + resto,
                     valores + QVariantList{coincide});
    }
    case Via::SoloRaros:
        return query(con, desde + ix.rarosDentro() + u" AND "_s + exacto + resto, valores);
    case Via::Recorrido:
        break;
    }
    return query(con, desde + exacto + resto, valores);
}

} // namespace busqueda
