#include "data/busqueda.h"

#include "data/plegado.h"
#include "data/sqlite_util.h"

#include <SQLiteCpp/Database.h>

#include <QHash>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace sqlite_util;

namespace busqueda {

namespace {

const QString kDisparadores[] = {u"productos_fts_insertar"_s, u"productos_fts_borrar"_s, u"productos_fts_cambiar"_s};

// Codes or names holding a character that the index cannot fold as plegado::plegar does: anything
// beyond printable ASCII and Latin-1, a control character, "µ" (which folds to a Greek letter) and
// "ß" (which folds to two letters). The partial index lists them, and a search checks them with
// the program's own folding.
const QString kRaros = u"producto GLOB '*[^ -~\u00A0-´¶-Þà-ÿ]*' OR codigo GLOB '*[^ -~\u00A0-´¶-Þà-ÿ]*'"_s;

bool raro(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x20 || u == 0x7F || (u > 0x7E && u < 0xA0) || u == 0xB5 || u == 0xDF || u > 0xFF;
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

/// The index query that every product whose folded code or name contains @p plegado matches (and
/// some others, which the caller's exact check drops): up to three of its three-letter pieces, the
/// ones with the fewest accented forms, each as the choice among those forms.
QString consulta(const QString& plegado)
{
    struct Pieza
    {
        QString texto;
        qsizetype formas;
    };
    QList<Pieza> piezas;
    for (qsizetype i = 0; i + 3 <= plegado.size(); ++i) {
        const QString texto = plegado.mid(i, 3);
        qsizetype formas = 1;
        for (const QChar c : texto)
            formas *= variantesDe(c).size();
        piezas.append({texto, formas});
    }
    std::stable_sort(piezas.begin(), piezas.end(), [](const Pieza& a, const Pieza& b) { return a.formas < b.formas; });
    QStringList partes;
    for (const Pieza& pieza : piezas.mid(0, 3)) {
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

QStringList creaciones()
{
    const QString agregar =
        u"INSERT INTO productos_fts (rowid, codigo, producto) VALUES (new.id, new.codigo, new.producto); "_s;
    const QString quitar = u"INSERT INTO productos_fts (productos_fts, rowid, codigo, producto) "_s
                           u"VALUES ('delete', old.id, old.codigo, old.producto); "_s;
    return {
        u"CREATE VIRTUAL TABLE productos_fts USING fts5(codigo, producto, content='productos', content_rowid='id', "_s
        u"tokenize='trigram case_sensitive 0')"_s,
        u"CREATE TRIGGER productos_fts_insertar AFTER INSERT ON productos BEGIN "_s + agregar + u"END"_s,
        u"CREATE TRIGGER productos_fts_borrar AFTER DELETE ON productos BEGIN "_s + quitar + u"END"_s,
        u"CREATE TRIGGER productos_fts_cambiar AFTER UPDATE OF id, codigo, producto ON productos BEGIN "_s + quitar
            + agregar + u"END"_s,
        u"CREATE INDEX idx_productos_texto_raro ON productos (codigo) WHERE "_s + kRaros,
    };
}

bool completo(Conexion& con)
{
    QStringList nombres{u"'productos_fts'"_s, u"'idx_productos_texto_raro'"_s};
    for (const QString& disparador : kDisparadores)
        nombres << u"'"_s + disparador + u"'"_s;
    return scalar(con, u"SELECT count(*) FROM sqlite_master WHERE name IN ("_s + nombres.join(u", "_s) + u")"_s)
               .toLongLong()
           == nombres.size();
}

} // namespace

void asegurar(Conexion& con)
{
    const QStringList columnas = columnNames(con, u"productos"_s);
    if (!columnas.contains(u"codigo"_s) || !columnas.contains(u"producto"_s) || completo(con))
        return;
    for (const QString& disparador : kDisparadores)
        run(con, u"DROP TRIGGER IF EXISTS "_s + disparador);
    run(con, u"DROP TABLE IF EXISTS productos_fts"_s);
    run(con, u"DROP INDEX IF EXISTS idx_productos_texto_raro"_s);
    for (const QString& sql : creaciones())
        run(con, sql);
    run(con, u"INSERT INTO productos_fts (productos_fts) VALUES ('rebuild')"_s);
}

std::optional<std::pair<QString, QVariantList>> ventas(const QString& texto)
{
    const QString plegado = plegado::plegar(texto);
    if (plegado.size() < 3 || texto.contains(u'%') || texto.contains(u'_'))
        return std::nullopt;
    static const QString kSeleccion = u"SELECT id, codigo, producto, precio_venta, stock, precio_may FROM productos "_s;
    static const QString kExacto = u"(plegar(producto) LIKE ?2 OR plegar(codigo) LIKE ?2)"_s;
    // Products with characters the index cannot fold are checked one by one; they are few.
    static const QString kRarosDentro =
        u"id IN (SELECT id FROM productos INDEXED BY idx_productos_texto_raro WHERE "_s + kRaros + u")"_s;
    // A searched text with such a character can only be in such a product.
    if (std::any_of(plegado.cbegin(), plegado.cend(), raro))
        return std::pair{kSeleccion + u"WHERE "_s + kRarosDentro + u" AND "_s + kExacto + u" ORDER BY id"_s,
                         QVariantList{QString(), likePattern(texto)}};
    return std::pair{kSeleccion + u"WHERE (id IN (SELECT rowid FROM productos_fts WHERE productos_fts MATCH ?1) OR "_s
                         + kRarosDentro + u") AND "_s + kExacto + u" ORDER BY id"_s,
                     QVariantList{consulta(plegado), likePattern(texto)}};
}

} // namespace busqueda
