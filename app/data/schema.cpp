/*
 * Holds the schema as constant data: column lists, CREATE statements, index definitions and one
 * trigger text, without running any of it. The table and index lists are each built on the first
 * call and kept until the program ends, so pointers to their entries stay valid. Lookups search
 * those lists and hand back what is written there, which exchanges a caller's text for a known
 * name. A column appears both in its table's list and in the CREATE text, and the two must agree
 * in name and order. IF NOT EXISTS leaves an existing table untouched, so a column added here
 * reaches only newly created tables.
 */
#include "data/schema.h"

using namespace Qt::StringLiterals;

namespace schema {

namespace {

/// The electronic invoices of sales: one row per sale and tax-authority environment, written as
/// "pendiente" before the authorisation is asked for and made "autorizada" with its number and CAE.
/// A voucher number is never held by two rows of one environment. `lineas` and `alicuotas` keep the
/// invoice's item lines and per-rate bases and amounts as it was asked for (JSON texts), so its PDF
/// shows what was authorised whatever happens to the products later; an invoice stored before they
/// were kept has neither, and is printed from its sale's stored lines.
Table facturasElectronicas()
{
    // The first UNIQUE gives a sale one row per environment: sale 12 may have one in
    // "homologacion" and another in "produccion", but a second insert in either fails. The second
    // lets number 15 recur under another voucher type or point of sale, not within the same one.
    // `cae` may be NULL because a pending row is stored before it has one.
    return {u"facturas_electronicas"_s,
            {u"id"_s,
             u"venta_num"_s,
             u"entorno"_s,
             u"tipo_cbte"_s,
             u"punto_vta"_s,
             u"cbte_nro"_s,
             u"fecha_cbte"_s,
             u"tipo_doc"_s,
             u"nro_doc"_s,
             u"nombre_cliente"_s,
             u"domicilio_cliente"_s,
             u"localidad_cliente"_s,
             u"provincia"_s,
             u"id_impositivo"_s,
             u"forma_pago"_s,
             u"imp_total"_s,
             u"imp_neto"_s,
             u"imp_iva"_s,
             u"imp_op_ex"_s,
             u"imp_tot_conc"_s,
             u"cae"_s,
             u"fch_venc_cae"_s,
             u"estado"_s,
             u"fecha"_s,
             u"condicion_iva_receptor_id"_s,
             u"lineas"_s,
             u"alicuotas"_s},
            uR"(CREATE TABLE IF NOT EXISTS facturas_electronicas (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    venta_num INTEGER NOT NULL,
    entorno TEXT NOT NULL CHECK(entorno IN ('homologacion','produccion')),
    tipo_cbte INTEGER NOT NULL,
    punto_vta INTEGER NOT NULL,
    cbte_nro INTEGER NOT NULL,
    fecha_cbte TEXT NOT NULL,
    tipo_doc INTEGER NOT NULL,
    nro_doc INTEGER NOT NULL,
    nombre_cliente TEXT DEFAULT NULL,
    domicilio_cliente TEXT DEFAULT NULL,
    localidad_cliente TEXT DEFAULT NULL,
    provincia TEXT DEFAULT NULL,
    id_impositivo TEXT DEFAULT NULL,
    forma_pago TEXT DEFAULT NULL,
    imp_total REAL NOT NULL,
    imp_neto REAL NOT NULL,
    imp_iva REAL NOT NULL,
    imp_op_ex REAL NOT NULL DEFAULT 0.0,
    imp_tot_conc REAL NOT NULL DEFAULT 0.0,
    cae TEXT DEFAULT NULL,
    fch_venc_cae TEXT DEFAULT NULL,
    estado TEXT NOT NULL CHECK(estado IN ('pendiente','autorizada')),
    fecha TEXT,
    condicion_iva_receptor_id INTEGER DEFAULT NULL,
    lineas TEXT DEFAULT NULL,
    alicuotas TEXT DEFAULT NULL,
    UNIQUE (entorno, venta_num),
    UNIQUE (entorno, tipo_cbte, punto_vta, cbte_nro)
))"_s};
}

} // namespace

// OLD.n_venta is compared, not the sale's `id`, because invoices refer to sales by number; a sale
// whose number is NULL matches nothing and can be deleted. ABORT undoes the whole DELETE
// statement, so a bulk delete of ten sales with one invoiced removes none of them, while earlier
// statements of the transaction stay.
QString ventasFacturadas()
{
    // Whatever deletes the sale (the sale page, a bulk delete, a tool outside the program), its
    // electronic invoice would be left pointing at nothing: the tax authority's invoice stands and
    // is annulled only by a credit note.
    return uR"(CREATE TRIGGER IF NOT EXISTS ventas_facturadas BEFORE DELETE ON ventas
WHEN EXISTS (SELECT 1 FROM facturas_electronicas WHERE venta_num = OLD.n_venta)
BEGIN
    SELECT RAISE(ABORT, 'la venta tiene una factura electrónica');
END)"_s;
}

namespace {

// None of these statements declares a foreign key: `proveedor_id`, `cliente_id`, `venta_num` and
// the like are plain values, which the table definitions do not check against the other table.
std::vector<Table> makeTables()
{
    std::vector<Table> all;
    // `codigo` is required but not unique, so a lookup by code can return several products.
    // AUTOINCREMENT keeps SQLite from giving a deleted product's id to a new one. `vencimiento` is
    // text that holds either a date or "No aplica", so queries on it must allow for both.
    all.push_back({u"productos"_s,
                   {u"id"_s, u"codigo"_s, u"producto"_s, u"precio_compra"_s, u"precio_venta"_s, u"entradas"_s,
                    u"salidas"_s, u"stock"_s, u"fecha_modificacion"_s, u"proveedor_id"_s, u"unidad"_s, u"iva"_s,
                    u"precio_may"_s, u"vencimiento"_s, u"categoria_id"_s, u"fecha_creacion"_s},
                   uR"(CREATE TABLE IF NOT EXISTS productos (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    codigo TEXT NOT NULL,
    producto TEXT,
    precio_compra REAL DEFAULT 0.0,
    precio_venta REAL DEFAULT 0.0,
    entradas REAL DEFAULT 0.0,
    salidas REAL DEFAULT 0.0,
    stock REAL DEFAULT 0.0,
    fecha_modificacion TEXT DEFAULT NULL,
    proveedor_id INTEGER DEFAULT 0,
    unidad TEXT DEFAULT 'Unidad',
    iva REAL DEFAULT 0.0,
    precio_may REAL DEFAULT 0.0,
    vencimiento TEXT DEFAULT 'No aplica',
    categoria_id INTEGER DEFAULT 0,
    fecha_creacion TEXT DEFAULT NULL
))"_s});
    // Each line has its own code, name, price and unit, so a sale can be shown without reading
    // `productos`. It belongs to the sale whose `n_venta` equals its `venta_num`.
    all.push_back({u"registros_ventas"_s,
                   {u"id"_s, u"fecha"_s, u"venta_num"_s, u"codigo_producto"_s, u"producto"_s, u"precio_venta"_s,
                    u"cantidad"_s, u"iva"_s, u"unidad"_s},
                   uR"(CREATE TABLE IF NOT EXISTS registros_ventas (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    fecha TEXT,
    venta_num INTEGER,
    codigo_producto TEXT,
    producto TEXT,
    precio_venta REAL,
    cantidad REAL,
    iva REAL DEFAULT NULL,
    unidad TEXT DEFAULT NULL
))"_s});
    // Here `razon_social` is the required name and `nombre` may be NULL. Without AUTOINCREMENT,
    // SQLite may reuse the highest id once its row is deleted. The CHECK on `estado` lets NULL
    // through, since a CHECK fails only when its result is false.
    all.push_back({u"proveedores"_s,
                   {u"id"_s, u"nombre"_s, u"direccion"_s, u"telefono"_s, u"email"_s, u"rubro"_s, u"estado"_s,
                    u"razon_social"_s, u"cuit"_s, u"localidad"_s, u"iva"_s},
                   uR"(CREATE TABLE IF NOT EXISTS proveedores (
    id INTEGER PRIMARY KEY,
    nombre TEXT NULL,
    direccion TEXT DEFAULT NULL,
    telefono TEXT DEFAULT NULL,
    email TEXT DEFAULT NULL,
    rubro TEXT DEFAULT NULL,
    estado TEXT CHECK(estado IN ('activo','inactivo')),
    razon_social TEXT NOT NULL,
    cuit TEXT DEFAULT NULL,
    localidad TEXT DEFAULT NULL,
    iva TEXT DEFAULT NULL
))"_s});
    // `nombre` is required but not unique: two clients may share it, and only `id` tells them
    // apart.
    all.push_back({u"clientes"_s,
                   {u"id"_s, u"fecha_creacion"_s, u"nombre"_s, u"direccion"_s, u"telefono"_s, u"email"_s,
                    u"localidad"_s, u"iva"_s, u"provincia"_s, u"dni"_s},
                   uR"(CREATE TABLE IF NOT EXISTS clientes (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    fecha_creacion TEXT DEFAULT NULL,
    nombre TEXT NOT NULL,
    direccion TEXT DEFAULT NULL,
    telefono TEXT DEFAULT NULL,
    email TEXT DEFAULT NULL,
    localidad TEXT DEFAULT NULL,
    iva TEXT DEFAULT NULL,
    provincia TEXT DEFAULT NULL,
    dni TEXT DEFAULT NULL
))"_s});
    // `n_venta` is the number that sale lines and invoices refer to; `id` only identifies the row.
    // Nothing in the table makes `n_venta` unique or required.
    all.push_back({u"ventas"_s,
                   {u"id"_s, u"fecha"_s, u"n_venta"_s, u"tipo"_s, u"subtotal"_s, u"descuento"_s, u"recargo"_s,
                    u"total"_s, u"met_pago"_s, u"cliente_id"_s},
                   uR"(CREATE TABLE IF NOT EXISTS ventas (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    fecha TEXT,
    n_venta INTEGER,
    tipo TEXT,
    subtotal REAL,
    descuento REAL,
    recargo REAL,
    total REAL,
    met_pago TEXT,
    cliente_id INTEGER DEFAULT NULL
))"_s});
    // The defaults apply only when an INSERT leaves the column out; an explicit NULL is stored as
    // NULL. A row inserted without an environment therefore starts in "homologacion". The table
    // does not limit itself to one row, so a reader that needs a single one has to pick it, for
    // example the lowest id.
    all.push_back(
        {u"configuracion"_s,
         {u"id"_s, u"nombre_negocio"_s, u"moneda"_s, u"act_facturacion"_s, u"empresa"_s, u"razon_social"_s,
          u"direccion"_s, u"correo"_s, u"telefono"_s, u"iva"_s, u"cuit"_s, u"inicio_actividades"_s, u"iibb"_s,
          u"act_mp"_s, u"access_token"_s, u"idioma"_s, u"version_actual"_s, u"afip_entorno"_s, u"afip_punto_venta"_s},
         uR"(CREATE TABLE IF NOT EXISTS configuracion (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    nombre_negocio TEXT DEFAULT NULL,
    moneda TEXT DEFAULT '$',
    act_facturacion INTEGER DEFAULT 0,
    empresa TEXT DEFAULT NULL,
    razon_social TEXT DEFAULT NULL,
    direccion TEXT DEFAULT NULL,
    correo TEXT DEFAULT NULL,
    telefono TEXT DEFAULT NULL,
    iva TEXT DEFAULT NULL,
    cuit TEXT DEFAULT NULL,
    inicio_actividades TEXT DEFAULT NULL,
    iibb TEXT DEFAULT NULL,
    act_mp INTEGER DEFAULT 0,
    access_token TEXT DEFAULT NULL,
    idioma TEXT DEFAULT 'Español',
    version_actual TEXT DEFAULT NULL,
    afip_entorno TEXT DEFAULT 'homologacion',
    afip_punto_venta INTEGER DEFAULT NULL
))"_s});
    // The payment method's default is the bare word Efectivo, which SQLite takes as that text; the
    // name and the type are separated by a tab. Older databases carry exactly this definition.
    all.push_back({u"cuenta_corriente"_s,
                   {u"id"_s, u"cliente_id"_s, u"fecha"_s, u"haber"_s, u"pago"_s, u"saldo"_s, u"metodo_pago"_s,
                    u"observaciones"_s, u"venta_num"_s},
                   u"CREATE TABLE IF NOT EXISTS cuenta_corriente (\n"
                   u"    id\tINTEGER PRIMARY KEY AUTOINCREMENT,\n"
                   u"    cliente_id\tINTEGER DEFAULT NULL,\n"
                   u"    fecha\tTEXT DEFAULT NULL,\n"
                   u"    haber\tREAL DEFAULT 0,\n"
                   u"    pago\tREAL DEFAULT 0,\n"
                   u"    saldo\tREAL DEFAULT 0,\n"
                   u"    metodo_pago\tTEXT DEFAULT Efectivo,\n"
                   u"    observaciones\tTEXT DEFAULT NULL,\n"
                   u"    venta_num\tINTEGER DEFAULT NULL\n"
                   u")"_s});
    // Ids assigned by SQLite start at 1, so a product's default `categoria_id` of 0 stands for no
    // category unless a row is inserted with that id explicitly.
    all.push_back(
        {u"categorias"_s, {u"id"_s, u"nombre"_s, u"descripcion"_s}, uR"(CREATE TABLE IF NOT EXISTS categorias (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    nombre TEXT NOT NULL,
    descripcion TEXT DEFAULT NULL
))"_s});
    all.push_back(facturasElectronicas());
    return all;
}

} // namespace

const std::vector<Table>& tables()
{
    // A function-local static is initialised once, even when several threads call at the same
    // time, and no entry is changed afterwards.
    static const std::vector<Table> all = makeTables();
    return all;
}

const Table* table(const QString& name)
{
    for (const Table& t : tables()) {
        // The match is case-sensitive, unlike that of column(): "Productos" gives nullptr.
        if (t.name == name)
            return &t;
    }
    return nullptr;
}

std::optional<QString> column(const Table& table, const QString& name)
{
    for (const QString& c : table.columns) {
        // The listed spelling is returned, not the caller's: "CODIGO" comes back as "codigo", so
        // the text that goes into a statement is the one written in this schema.
        if (c.compare(name, Qt::CaseInsensitive) == 0)
            return c;
    }
    return std::nullopt;
}

QString Index::create() const
{
    // For `idx_ventas_fecha` this gives "CREATE INDEX IF NOT EXISTS idx_ventas_fecha ON ventas
    // (fecha, total)". SQLite checks only the name: if an index so named exists with other
    // columns, it stays as it was, so changed columns need a new name or a drop first.
    return u"CREATE INDEX IF NOT EXISTS "_s + name + u" ON "_s + table + u" ("_s + columns.join(u", "_s) + u")"_s;
}

const std::vector<Index>& indexes()
{
    // The order of columns matters: an index serves a search on its first column, which is why
    // `cuenta_corriente` has one led by `cliente_id` and another on `fecha` alone. A second column
    // can spare reading the table: with `total` beside `fecha`, the sum of sales between two dates
    // comes from the index. None is UNIQUE, so repeated codes, names and sale numbers are
    // accepted.
    static const std::vector<Index> all = {
        // With the name beside the code, a search by text reads this index alone, in code order.
        {u"idx_productos_codigo_producto"_s, u"productos"_s, {u"codigo"_s, u"producto"_s}},
        {u"idx_productos_stock"_s, u"productos"_s, {u"stock"_s}},
        {u"idx_productos_categoria_id"_s, u"productos"_s, {u"categoria_id"_s}},
        {u"idx_productos_fecha_creacion"_s, u"productos"_s, {u"fecha_creacion"_s}},
        // Dates sort before "No aplica": the expired products are a range of this index.
        {u"idx_productos_vencimiento"_s, u"productos"_s, {u"vencimiento"_s}},
        {u"idx_ventas_n_venta"_s, u"ventas"_s, {u"n_venta"_s}},
        {u"idx_ventas_fecha"_s, u"ventas"_s, {u"fecha"_s, u"total"_s}},
        {u"idx_registros_ventas_venta_num"_s, u"registros_ventas"_s, {u"venta_num"_s}},
        {u"idx_registros_ventas_codigo"_s, u"registros_ventas"_s, {u"codigo_producto"_s, u"cantidad"_s}},
        {u"idx_clientes_nombre"_s, u"clientes"_s, {u"nombre"_s}},
        {u"idx_clientes_localidad"_s, u"clientes"_s, {u"localidad"_s}},
        {u"idx_clientes_fecha_creacion"_s, u"clientes"_s, {u"fecha_creacion"_s}},
        {u"idx_proveedores_nombre"_s, u"proveedores"_s, {u"nombre"_s}},
        {u"idx_cuenta_corriente_cliente"_s, u"cuenta_corriente"_s, {u"cliente_id"_s, u"fecha"_s}},
        {u"idx_cuenta_corriente_fecha"_s, u"cuenta_corriente"_s, {u"fecha"_s}},
    };
    return all;
}

} // namespace schema
