#include "data/vendidos.h"

#include "data/sqlite_util.h"

#include <QStringList>

#include <functional>

using namespace Qt::StringLiterals;
using namespace sqlite_util;

namespace vendidos {

namespace {

// A product name may be NULL, and NULL names group together: the key is (nulo, producto) with an
// empty text in place of the NULL, so the upserts below find that row too.
const QString kTabla = uR"(CREATE TABLE IF NOT EXISTS vendidos_por_producto (
    nulo INTEGER NOT NULL,
    producto TEXT NOT NULL,
    cantidad REAL NOT NULL DEFAULT 0,
    lineas INTEGER NOT NULL DEFAULT 0,
    medidas INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (nulo, producto)
))"_s;

// The total as the sum of the lines gives it: absent when no joined line has a quantity.
const QString kTotal = u"CASE WHEN medidas > 0 THEN cantidad END"_s;

const QString kIndice = u"CREATE INDEX IF NOT EXISTS idx_vendidos_por_producto_total ON vendidos_por_producto ("_s
                        + kTotal + u") WHERE lineas > 0"_s;

// The total of every sale, as SUM(total) over `ventas` gives it (0 for none): one row.
const QString kTablaVentas = uR"(CREATE TABLE IF NOT EXISTS total_de_ventas (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    total REAL NOT NULL DEFAULT 0
))"_s;

// Adds (signo +) or takes away (signo -) rows of (nulo, producto, cantidad, lineas, medidas).
QString sumar(const QString& select, const QString& signo)
{
    return u"INSERT INTO vendidos_por_producto (nulo, producto, cantidad, lineas, medidas) "_s + select
           + u" ON CONFLICT (nulo, producto) DO UPDATE SET cantidad = cantidad "_s + signo
           + u" excluded.cantidad, lineas = lineas "_s + signo + u" excluded.lineas, medidas = medidas "_s + signo
           + u" excluded.medidas;"_s;
}

/// One sale line (@p fila: NEW or OLD) for every product holding its code, grouped by name.
QString linea(const QString& fila, const QString& signo)
{
    return sumar(u"SELECT producto IS NULL, COALESCE(producto, ''), COALESCE("_s + fila
                     + u".cantidad, 0) * COUNT(*), "_s + u"COUNT(*), ("_s + fila
                     + u".cantidad IS NOT NULL) * COUNT(*) FROM productos WHERE codigo = "_s + fila
                     + u".codigo_producto GROUP BY producto"_s,
                 signo);
}

/// Every sale line of one product's (@p fila: NEW or OLD) code, for its name.
QString producto(const QString& fila, const QString& signo)
{
    return sumar(u"SELECT "_s + fila + u".producto IS NULL, COALESCE("_s + fila
                     + u".producto, ''), COALESCE(SUM(cantidad), 0), COUNT(*), COUNT(cantidad) "_s
                       u"FROM registros_ventas WHERE codigo_producto = "_s
                     + fila + u".codigo GROUP BY codigo_producto"_s,
                 signo);
}

struct Disparador
{
    QString nombre;
    QString cuando;
    QString cuerpo;
};

QList<Disparador> disparadores()
{
    return {
        {u"vendidos_linea_alta"_s, u"AFTER INSERT ON registros_ventas"_s, linea(u"NEW"_s, u"+"_s)},
        {u"vendidos_linea_baja"_s, u"AFTER DELETE ON registros_ventas"_s, linea(u"OLD"_s, u"-"_s)},
        {u"vendidos_linea_cambio"_s, u"AFTER UPDATE OF codigo_producto, cantidad ON registros_ventas"_s,
         linea(u"OLD"_s, u"-"_s) + u"\n"_s + linea(u"NEW"_s, u"+"_s)},
        {u"vendidos_producto_alta"_s, u"AFTER INSERT ON productos"_s, producto(u"NEW"_s, u"+"_s)},
        {u"vendidos_producto_baja"_s, u"AFTER DELETE ON productos"_s, producto(u"OLD"_s, u"-"_s)},
        {u"vendidos_producto_cambio"_s, u"AFTER UPDATE OF codigo, producto ON productos"_s,
         producto(u"OLD"_s, u"-"_s) + u"\n"_s + producto(u"NEW"_s, u"+"_s)},
    };
}

QList<Disparador> disparadoresDeVentas()
{
    // A value that is no number counts as SUM counts it; an absent one as nothing.
    const QString sumar = u"UPDATE total_de_ventas SET total = total + COALESCE(NEW.total, 0) + 0.0 WHERE id = 1;"_s;
    const QString restar = u"UPDATE total_de_ventas SET total = total - COALESCE(OLD.total, 0) WHERE id = 1;"_s;
    return {
        {u"total_de_ventas_alta"_s, u"AFTER INSERT ON ventas"_s, sumar},
        {u"total_de_ventas_baja"_s, u"AFTER DELETE ON ventas"_s, restar},
        {u"total_de_ventas_cambio"_s, u"AFTER UPDATE OF total ON ventas"_s, restar + u"\n"_s + sumar},
    };
}

// What each customer owes, kept to the cent (charges minus payments: the sum of the movements'
// `saldo`), and the date of the oldest charge the payments have not covered yet (payments pay off
// the oldest charges first, in the order of date and id; a charge is still owed while the charges
// up to it add up to more than everything paid). Cents keep the sums exact however many movements
// come and go.
//
// Each movement changes the row by what it adds or takes away, so a payment costs the same on an
// account of five movements as on one of five thousand. Besides the figures shown, the row keeps
// what the next change needs: the number of movements (the row goes with the last one), everything
// paid, and the oldest charge still owed (ancla_fecha, ancla_id; none when everything is paid) with
// the charges before it (cubierto: every charge when none is owed). A change walks from that charge
// only as far as the owed charge moves.
const QString kTablaSaldos = uR"(CREATE TABLE IF NOT EXISTS saldos_clientes (
    cliente_id INTEGER PRIMARY KEY,
    centavos INTEGER NOT NULL,
    fecha TEXT,
    movimientos INTEGER NOT NULL DEFAULT 0,
    pagado INTEGER NOT NULL DEFAULT 0,
    cubierto INTEGER NOT NULL DEFAULT 0,
    ancla_fecha TEXT,
    ancla_id INTEGER
))"_s;

const QString kIndiceDeudores =
    u"CREATE INDEX IF NOT EXISTS idx_saldos_clientes_deudores ON saldos_clientes (centavos) WHERE centavos > 0"_s;

/// A movement's amount in cents: positive for a charge, negative for a payment.
QString centavosDe(const QString& saldo)
{
    return u"CAST(round("_s + saldo + u" * 100) AS INTEGER)"_s;
}

/// The rows of saldos_clientes for the movements that @p donde selects, made from all of them.
QString saldosDe(const QString& donde)
{
    const QString adeudado = u"c > 0 AND cargado > pagado"_s;
    return u"INSERT INTO saldos_clientes (cliente_id, centavos, fecha, movimientos, pagado, cubierto, ancla_fecha, "
           u"ancla_id) SELECT cliente_id, COALESCE(SUM(c), 0), MIN(CASE WHEN "_s
           + adeudado
           + u" THEN fecha END), COUNT(*), MAX(pagado), "
             u"COALESCE(MAX(CASE WHEN n = ancla THEN cargado - c END), MAX(cargado)), "
             u"MAX(CASE WHEN n = ancla THEN fecha END), MAX(CASE WHEN n = ancla THEN id END) "
             u"FROM (SELECT *, MIN(CASE WHEN "_s
           + adeudado
           + u" THEN n END) OVER (PARTITION BY cliente_id) AS ancla "
             u"FROM (SELECT cliente_id, id, fecha, c, "
             u"SUM(CASE WHEN c > 0 THEN c ELSE 0 END) OVER (PARTITION BY cliente_id ORDER BY fecha, id "
             u"ROWS UNBOUNDED PRECEDING) AS cargado, "
             u"-SUM(CASE WHEN c < 0 THEN c ELSE 0 END) OVER (PARTITION BY cliente_id) AS pagado, "
             u"ROW_NUMBER() OVER (PARTITION BY cliente_id ORDER BY fecha, id) AS n "
             u"FROM (SELECT cliente_id, id, fecha, "_s
           + centavosDe(u"saldo"_s) + u" AS c FROM cuenta_corriente WHERE "_s + donde + u"))) GROUP BY cliente_id;"_s;
}

/// A value of the kept row of the customer @p cliente.
QString kept(const QString& expresion, const QString& cliente)
{
    return u"(SELECT "_s + expresion + u" FROM saldos_clientes WHERE cliente_id = "_s + cliente + u")"_s;
}

/// The customer's charges, from the one kept as oldest owed (@p operador ">=") or before it ("<").
QString cargos(const QString& cliente, const QString& operador)
{
    return u"FROM cuenta_corriente WHERE cliente_id = "_s + cliente + u" AND saldo > 0 AND (fecha, id) "_s + operador
           + u" ("_s + kept(u"COALESCE(ancla_fecha, x'ff')"_s, cliente) + u", "_s
           + kept(u"COALESCE(ancla_id, 0)"_s, cliente) + u")"_s;
}

/// The movement @p fila (NEW or OLD) counted into (@p signo "+") or out of ("-") its customer's row.
/// A charge before the oldest one owed changes what is covered; the oldest owed one itself, taken
/// out, gives its place to the next charge.
QString contar(const QString& fila, const QString& signo)
{
    const QString cliente = fila + u".cliente_id"_s;
    const QString c = u"COALESCE("_s + centavosDe(fila + u".saldo"_s) + u", 0)"_s;
    QString sql;
    if (signo == u"+"_s)
        sql += u"INSERT OR IGNORE INTO saldos_clientes (cliente_id, centavos) SELECT "_s + cliente + u", 0 WHERE "_s
               + cliente + u" IS NOT NULL;\n"_s;
    sql += u"UPDATE saldos_clientes SET centavos = centavos "_s + signo + u" "_s + c + u", movimientos = movimientos "_s
           + signo + u" 1, pagado = pagado "_s + signo + u" MAX(-"_s + c + u", 0), cubierto = cubierto "_s + signo
           + u" CASE WHEN "_s + c + u" > 0 AND (ancla_id IS NULL OR ("_s + fila + u".fecha, "_s + fila
           + u".id) < (ancla_fecha, ancla_id)) THEN "_s + c + u" ELSE 0 END WHERE cliente_id = "_s + cliente + u";\n"_s;
    if (signo == u"-"_s)
        sql += u"UPDATE saldos_clientes SET (ancla_fecha, ancla_id) = (SELECT fecha, id FROM cuenta_corriente "
               u"WHERE cliente_id = "_s
               + cliente + u" AND saldo > 0 AND (fecha, id) > ("_s + fila + u".fecha, "_s + fila
               + u".id) ORDER BY fecha, id LIMIT 1) WHERE cliente_id = "_s + cliente + u" AND ancla_id = "_s + fila
               + u".id;\n"_s;
    return sql;
}

/// Whether the row of @p cliente must be made again from its movements: a charge without date
/// among them (@p sinFecha, the movement at hand, or one stored), which the date order cannot walk
/// past. Never NULL, so that exactly one of the two triggers of each change runs.
QString rehacer(const QString& cliente, const QString& sinFecha)
{
    return u"(COALESCE("_s + sinFecha + u", 0) OR EXISTS (SELECT 1 FROM cuenta_corriente WHERE cliente_id = "_s
           + cliente + u" AND fecha IS NULL AND saldo > 0))"_s;
}

/// Moves the kept oldest owed charge of @p cliente to where the payments now reach: back over the
/// charges before it while they add up to more than is paid, or forward over those the payments
/// cover. Then the row's date follows it, and a customer left without movements loses the row.
QString ajustar(const QString& cliente)
{
    const QString c = centavosDe(u"saldo"_s);
    const QString atras = u"UPDATE saldos_clientes SET (ancla_fecha, ancla_id, cubierto) = (SELECT fecha, id, "_s
                          + kept(u"cubierto"_s, cliente) + u" - r FROM (SELECT fecha, id, SUM("_s + c
                          + u") OVER (ORDER BY fecha DESC, id DESC ROWS UNBOUNDED PRECEDING) AS r "_s
                          + cargos(cliente, u"<"_s) + u" ORDER BY fecha DESC, id DESC) WHERE r >= "_s
                          + kept(u"cubierto - pagado"_s, cliente) + u" LIMIT 1) WHERE cliente_id = "_s + cliente
                          + u" AND cubierto > pagado;\n"_s;
    const QString adelante = u"UPDATE saldos_clientes SET (ancla_fecha, ancla_id, cubierto) = (SELECT fecha, id, "_s
                             + kept(u"cubierto"_s, cliente) + u" + r - c FROM (SELECT fecha, id, "_s + c
                             + u" AS c, SUM("_s + c + u") OVER (ORDER BY fecha, id ROWS UNBOUNDED PRECEDING) AS r "_s
                             + cargos(cliente, u">="_s) + u" ORDER BY fecha, id) WHERE r > "_s
                             + kept(u"pagado - cubierto"_s, cliente) + u" UNION ALL SELECT NULL, NULL, "_s
                             + kept(u"cubierto"_s, cliente) + u" + (SELECT COALESCE(SUM("_s + c + u"), 0) "_s
                             + cargos(cliente, u">="_s) + u") LIMIT 1) WHERE cliente_id = "_s + cliente
                             + u" AND cubierto <= pagado AND ancla_id IS NOT NULL;\n"_s;
    return atras + adelante + u"UPDATE saldos_clientes SET fecha = ancla_fecha WHERE cliente_id = "_s + cliente
           + u";\nDELETE FROM saldos_clientes WHERE cliente_id = "_s + cliente + u" AND movimientos = 0;\n"_s;
}

/// The rows of the customers @p clientes (a list of values) made again from all their movements.
QString rehacerFilas(const QString& clientes)
{
    return u"DELETE FROM saldos_clientes WHERE cliente_id IN ("_s + clientes + u");\n"_s
           + saldosDe(u"cliente_id IN ("_s + clientes + u")"_s);
}

/// Whether the movement @p fila is a charge without date.
QString cargoSinFecha(const QString& fila)
{
    return fila + u".fecha IS NULL AND "_s + fila + u".saldo > 0"_s;
}

// Each change has two triggers whose conditions exclude each other: the usual one changes the
// customer's row by the movement, a few rows read whatever the account's size; the other, for the
// rare account with a charge without date, makes the row again from all its movements. Kept apart,
// the usual change never runs (nor sets up) the statement that reads every movement.
QList<Disparador> disparadoresDeSaldos()
{
    const QString alta = rehacer(u"NEW.cliente_id"_s, cargoSinFecha(u"NEW"_s));
    const QString baja = rehacer(u"OLD.cliente_id"_s, cargoSinFecha(u"OLD"_s));
    const QString sinFecha = cargoSinFecha(u"OLD"_s) + u" OR "_s + cargoSinFecha(u"NEW"_s);
    const QString cambio =
        u"("_s + rehacer(u"OLD.cliente_id"_s, sinFecha) + u" OR "_s + rehacer(u"NEW.cliente_id"_s, sinFecha) + u")"_s;
    const QString insercion = u"AFTER INSERT ON cuenta_corriente WHEN "_s;
    const QString borrado = u"AFTER DELETE ON cuenta_corriente WHEN "_s;
    const QString edicion = u"AFTER UPDATE OF id, cliente_id, fecha, saldo ON cuenta_corriente WHEN "_s;
    return {
        {u"saldos_clientes_alta"_s, insercion + u"NOT "_s + alta,
         contar(u"NEW"_s, u"+"_s) + ajustar(u"NEW.cliente_id"_s)},
        {u"saldos_clientes_alta_rehecha"_s, insercion + alta, rehacerFilas(u"NEW.cliente_id"_s)},
        {u"saldos_clientes_baja"_s, borrado + u"NOT "_s + baja,
         contar(u"OLD"_s, u"-"_s) + ajustar(u"OLD.cliente_id"_s)},
        {u"saldos_clientes_baja_rehecha"_s, borrado + baja, rehacerFilas(u"OLD.cliente_id"_s)},
        {u"saldos_clientes_cambio"_s, edicion + u"NOT "_s + cambio,
         contar(u"OLD"_s, u"-"_s) + contar(u"NEW"_s, u"+"_s) + ajustar(u"OLD.cliente_id"_s)
             + ajustar(u"NEW.cliente_id"_s)},
        {u"saldos_clientes_cambio_rehecha"_s, edicion + cambio, rehacerFilas(u"OLD.cliente_id, NEW.cliente_id"_s)},
    };
}

/// Adds the totals of the product names that @p nombres selects (a condition on a product `p`; all
/// when empty) from the sale lines, as the join gives them.
void sumarLineas(Conexion& con, const QString& nombres = {})
{
    const QString lineas =
        nombres.isEmpty() ? QString()
                          : u" WHERE codigo_producto IN (SELECT codigo FROM productos AS p WHERE "_s + nombres + u")"_s;
    run(con, u"INSERT INTO vendidos_por_producto (nulo, producto, cantidad, lineas, medidas) "
             u"SELECT p.producto IS NULL, COALESCE(p.producto, ''), COALESCE(SUM(v.cantidad), 0), SUM(v.lineas), "
             u"SUM(v.medidas) FROM (SELECT codigo_producto, SUM(cantidad) AS cantidad, COUNT(*) AS lineas, "
             u"COUNT(cantidad) AS medidas FROM registros_ventas"_s
                 + lineas + u" GROUP BY codigo_producto) AS v JOIN productos AS p ON p.codigo = v.codigo_producto"_s
                 + (nombres.isEmpty() ? QString() : u" WHERE "_s + nombres) + u" GROUP BY p.producto"_s);
}

/// The totals from the sale lines, as the join gives them.
void reconstruir(Conexion& con)
{
    run(con, u"DELETE FROM vendidos_por_producto"_s);
    sumarLineas(con);
}

/// Makes the table @p tabla (@p crear, then @p indices) and the triggers @p lista when missing or
/// stored with other statements; when any was, runs @p reconstruir. Nothing when @p columnas
/// (table, column) are not all there: an older layout may lack them until it is migrated, and the
/// figure is made at the first check after that.
void mantener(Conexion& con, const QList<QPair<QString, QString>>& columnas, const QString& tabla,
              const QStringList& crear, const QList<Disparador>& lista,
              const std::function<void(Conexion&)>& reconstruir)
{
    for (const auto& [t, c] : columnas)
        if (!columnNames(con, t).contains(c))
            return;
    bool completo = tableExists(con, tabla);
    for (const QString& sql : crear)
        run(con, sql);
    // A trigger of an earlier version, stored under the same name with other statements, is made anew.
    for (const Disparador& d : lista) {
        const QString definicion =
            u"CREATE TRIGGER "_s + d.nombre + u" "_s + d.cuando + u" BEGIN\n"_s + d.cuerpo + u"\nEND"_s;
        const QVariant guardada =
            scalar(con, u"SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = ?"_s, {d.nombre});
        if (guardada.toString() == definicion)
            continue;
        completo = false;
        if (!guardada.isNull())
            run(con, u"DROP TRIGGER "_s + d.nombre);
        run(con, definicion);
    }
    if (!completo)
        reconstruir(con);
}

} // namespace

void preparar(Conexion& con)
{
    mantener(con,
             {{u"productos"_s, u"codigo"_s},
              {u"productos"_s, u"producto"_s},
              {u"registros_ventas"_s, u"codigo_producto"_s},
              {u"registros_ventas"_s, u"cantidad"_s}},
             u"vendidos_por_producto"_s, {kTabla, kIndice}, disparadores(), reconstruir);
    mantener(con, {{u"ventas"_s, u"total"_s}}, u"total_de_ventas"_s, {kTablaVentas}, disparadoresDeVentas(),
             [](Conexion& c) {
                 run(c, u"INSERT OR REPLACE INTO total_de_ventas (id, total) "
                        u"SELECT 1, TOTAL(total) FROM ventas"_s);
             });
    // The balances of an earlier version, made again from all movements at every change, lack what
    // the incremental triggers keep: table and triggers are made anew.
    if (tableExists(con, u"saldos_clientes"_s) && !columnNames(con, u"saldos_clientes"_s).contains(u"ancla_id"_s)) {
        for (const Disparador& d : disparadoresDeSaldos())
            run(con, u"DROP TRIGGER IF EXISTS "_s + d.nombre);
        run(con, u"DROP TABLE saldos_clientes"_s);
    }
    mantener(con,
             {{u"cuenta_corriente"_s, u"cliente_id"_s},
              {u"cuenta_corriente"_s, u"fecha"_s},
              {u"cuenta_corriente"_s, u"saldo"_s}},
             u"saldos_clientes"_s, {kTablaSaldos, kIndiceDeudores}, disparadoresDeSaldos(), [](Conexion& c) {
                 run(c, u"DELETE FROM saldos_clientes"_s);
                 run(c, saldosDe(u"cliente_id IS NOT NULL"_s));
             });
}

QStringList disparadores_de_productos()
{
    QStringList nombres;
    for (const Disparador& d : disparadores())
        if (d.cuando.endsWith(u" ON productos"_s))
            nombres << d.nombre;
    return nombres;
}

void ponerAlDia(Conexion& con, const QString& antes, qint64 ultimoId)
{
    run(con, u"DROP TABLE IF EXISTS temp.nombres_afectados"_s);
    run(con, u"CREATE TEMP TABLE nombres_afectados (nulo INTEGER NOT NULL, producto TEXT NOT NULL, "
             u"PRIMARY KEY (nulo, producto))"_s);
    // A product whose code has no sale line adds nothing to any name: only the names of products sold
    // are made again.
    const QString vendido = u" AND EXISTS (SELECT 1 FROM registros_ventas WHERE codigo_producto = x.codigo)"_s;
    run(con,
        u"INSERT OR IGNORE INTO temp.nombres_afectados (nulo, producto) "
        u"SELECT producto IS NULL, COALESCE(producto, '') FROM "_s
            + antes + u" AS x WHERE id <= ?1"_s + vendido
            + u" UNION ALL SELECT producto IS NULL, COALESCE(producto, '') FROM productos AS x "
              u"WHERE (id > ?1 OR id IN (SELECT id FROM "_s
            + antes + u" WHERE id <= ?1))"_s + vendido,
        {ultimoId});
    const QString afectado =
        u"(p.producto IS NULL, COALESCE(p.producto, '')) IN (SELECT nulo, producto FROM temp.nombres_afectados)"_s;
    run(con, u"DELETE FROM vendidos_por_producto WHERE (nulo, producto) IN "
             u"(SELECT nulo, producto FROM temp.nombres_afectados)"_s);
    sumarLineas(con, afectado);
    run(con, u"DROP TABLE temp.nombres_afectados"_s);
}

QString total_de_ventas()
{
    return u"SELECT total FROM total_de_ventas WHERE id = 1"_s;
}

QString deudores(bool principales)
{
    const QString desde = u" FROM saldos_clientes AS s JOIN clientes AS c ON c.id = s.cliente_id "
                          u"WHERE s.centavos > 0 ORDER BY s.centavos DESC, c.id"_s;
    if (principales)
        return u"SELECT c.nombre, s.centavos / 100.0 AS saldo_total"_s + desde + u" LIMIT 5"_s;
    return u"SELECT c.nombre, c.direccion, c.localidad, c.telefono, c.email, c.iva, c.provincia, c.dni, s.fecha, "
           u"s.centavos / 100.0 AS saldo_total, c.id"_s
           + desde;
}

QString cuantos_deudores()
{
    return u"SELECT COUNT(*) FROM saldos_clientes AS s JOIN clientes AS c ON c.id = s.cliente_id "
           u"WHERE s.centavos > 0"_s;
}

QString mas_vendidos()
{
    return u"SELECT CASE WHEN nulo THEN NULL ELSE producto END, "_s + kTotal
           + u" AS total_vendido FROM vendidos_por_producto WHERE lineas > 0 ORDER BY "_s + kTotal + u" DESC LIMIT 5"_s;
}

} // namespace vendidos
