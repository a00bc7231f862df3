#pragma once

#include "data/rows.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class QWidget;

namespace sqlite_util {
class Conexiones;
class Operacion;
} // namespace sqlite_util

namespace SQLite {
class Statement;
} // namespace SQLite

/// A failure of the database that an operation does not turn into its error flag: the file cannot
/// be opened or its folder made, or the schema cannot be created (verificar).
class DatabaseError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// A database file that SQLite finds damaged, or that is no database, as soon as it is opened.
class ArchivoDanado : public DatabaseError
{
public:
    using DatabaseError::DatabaseError;
};

/// One current-account movement written with a sale on account (see Database::new_sell).
struct MovimientoCuentaCorriente
{
    qint64 cliente_id = 0; ///< clientes.id of the customer
    double haber = 0.0;    ///< the amount charged: the sale's total
    double pago = 0.0;     ///< the amount handed over now; saldo = haber - pago
    QString metodo_pago;   ///< the payment method text ("Cta. Corriente")
    QString observaciones; ///< remarks
};

/// What Database::new_sell did.
struct VentaRegistrada
{
    bool error = true;  ///< false when the whole sale was stored, true when nothing was
    qint64 n_venta = 0; ///< the number the sale received (when stored)
    QString fecha;      ///< the moment stored with it, "yyyy-MM-dd HH:mm:ss" (when stored)
    QString mensaje;    ///< why it failed, in Spanish, for the caller to show (when not stored)
};

/// The tax authority's settings of the settings row (the "Facturación" tab).
struct AjustesAfip
{
    QString entorno = QStringLiteral("homologacion"); ///< "homologacion" (tests) or "produccion"
    std::optional<qint64> punto_venta;                ///< the point of sale of electronic invoices; none when unset
};

/// One electronic invoice of a sale as the data store keeps it (table `facturas_electronicas`).
/// A row is "pendiente" from just before its authorisation is asked for until the answer is known,
/// and "autorizada" once its number and CAE are stored.
struct FacturaElectronica
{
    qint64 id = 0;
    qint64 venta_num = 0; ///< the sale's n_venta
    QString entorno;      ///< "homologacion" or "produccion"
    qint64 tipo_cbte = 0; ///< the tax authority's voucher type (1 A, 6 B, 11 C)
    qint64 punto_vta = 0;
    qint64 cbte_nro = 0;  ///< the number asked for (pending) or given (authorised)
    QString fecha_cbte;   ///< "yyyyMMdd"
    qint64 tipo_doc = 99; ///< customer's document type: 80 CUIT, 96 DNI, 99 none
    qint64 nro_doc = 0;
    QString nombre_cliente;
    QString domicilio_cliente;
    QString localidad_cliente;
    QString provincia;
    QString id_impositivo; ///< the customer's VAT condition as printed
    QString forma_pago;    ///< the payment terms as printed
    double imp_total = 0.0;
    double imp_neto = 0.0;
    double imp_iva = 0.0;
    double imp_op_ex = 0.0;
    double imp_tot_conc = 0.0;
    QString cae;          ///< empty while pending
    QString fch_venc_cae; ///< "yyyyMMdd"; empty while pending
    QString estado;       ///< "pendiente" or "autorizada"
    /// The receiver's VAT condition the invoice was asked with (an id of the service's table); none
    /// for an invoice stored before the service required it.
    std::optional<qint64> condicion_iva_receptor_id;
    /// The item lines and the per-rate bases and amounts the invoice was asked for, as JSON texts
    /// written and read by the invoice run; empty for an invoice stored before they were kept.
    QString lineas;
    QString alicuotas;

    [[nodiscard]] bool autorizada() const { return estado == QStringLiteral("autorizada"); }
};

/// One backup of the shop (see Database::respaldos).
struct Respaldo
{
    QString ruta;    ///< absolute path
    QDateTime fecha; ///< the time of its data: the backup file keeps the live file's modification time
};

/// A backup checked and brought to the current schema, ready to replace the live database (see
/// Database::preparar_restauracion). It holds a copy beside the live file, removed when it goes.
class Restauracion
{
public:
    ~Restauracion();
    Restauracion(const Restauracion&) = delete;
    Restauracion& operator=(const Restauracion&) = delete;

    /// The backup file it was made from.
    [[nodiscard]] const QString& origen() const noexcept { return mOrigen; }
    /// The time of the backup's data.
    [[nodiscard]] QDateTime fecha() const;
    /// How many electronic invoices of the live database the backup lacked (issued or settled after
    /// it): the restore keeps them, with their sales.
    [[nodiscard]] int conservadas() const noexcept { return mConservadas; }
    /// "Se conservan N facturas electrónicas emitidas después del respaldo." ("Se conserva 1 factura
    /// electrónica emitida …" for one); empty when there are none.
    [[nodiscard]] QString avisoConservadas() const;

private:
    friend class Database;
    Restauracion(QString origen, QString copia);

    QString mOrigen;
    QString mCopia;
    int mConservadas = 0;
};

/// The data-store object through which windows and services read and write the shop's database,
/// the file "data/db/data.db" under the working folder.
///
/// Every owner (main window, dialog, service) keeps its own Database; construction opens nothing.
/// The first operation opens a connection (busy wait 5 s, see sqlite_util::Conexion) that the object
/// keeps, one for each thread that uses it: a connection is never shared between threads, so a worker
/// may use a Database it made itself. The connection reads the schema once and keeps its prepared
/// statements; no transaction, lock or read outlives the operation that made it. A copy is a new
/// object of the same owner, with no connection of its own yet. All values go into statements as
/// bound parameters; table and column names come only from the program's own schema.
///
/// The file is made (with its folder) only by the first connection of an object; once an object has
/// had the file open, a file deleted underneath is reported and never made again, and a file replaced
/// by another is reported once and then opened afresh.
///
/// Error protocol:
/// - writes return an error flag: false when done and committed, true on failure (after writing
///   "Error al ejecutar la consulta: " and the database's message to standard output; nothing of
///   the failed write stays);
/// - reads return rows (an empty list on failure, after the same line);
/// - a file that cannot be opened (or whose folder cannot be made, or that was deleted or replaced
///   underneath) throws DatabaseError from any operation, and so does a failed verificar();
/// - a condition of the file itself (a full disk, a read-only file or folder, the file in use, a
///   failing disk, a damaged file: data/averias.h) is told in Spanish, with what to do, in every
///   text a caller shows (ultimo_error, VentaRegistrada::mensaje, DatabaseError), while its
///   technical text goes to the averias observer; standard output keeps the technical line.
/// Diagnostics never carry the values of a statement, only its text.
///
/// The GUI thread and workers alike (the invoice run makes its own); one object is not used by two
/// threads at once.
/// One row of a query as Database::recorrer steps through it: its values as SQLite holds them,
/// valid only during the call it is handed to.
class FilaLeida
{
public:
    enum class Tipo { Nulo, Entero, Real, Texto };

    [[nodiscard]] int columnas() const;
    [[nodiscard]] Tipo tipo(int columna) const;
    [[nodiscard]] qint64 entero(int columna) const;
    [[nodiscard]] double real(int columna) const;
    /// The value as UTF-8 text (SQLite's own text form for a number).
    [[nodiscard]] QByteArrayView texto(int columna) const;

private:
    friend class Database;
    explicit FilaLeida(SQLite::Statement& st) : mSt(st) {}
    SQLite::Statement& mSt;
};

class Database
{
public:
    /// @param mainwindow the window that parents the boxes of restaurar_backup (not owned; may be
    /// nullptr).
    explicit Database(QWidget* mainwindow = nullptr);
    ~Database();
    /// The same owner window; no connection is copied.
    Database(const Database& other);
    Database& operator=(const Database& other);
    Database(Database&& other) noexcept;
    Database& operator=(Database&& other) noexcept;

    /// The owner window given to the constructor, or nullptr.
    [[nodiscard]] QWidget* mainwindow() const noexcept { return mMainwindow; }
    /// The database folder, "data/db", relative to the working folder.
    [[nodiscard]] static QString db_ruta();
    /// The path of the database file under the current working folder (nothing is created).
    [[nodiscard]] static QString ruta_archivo();

    /// Closes the calling thread's connection of this object (the main window calls it when it
    /// closes; the last connection to the file to close folds the write-ahead log into it). Safe to
    /// call any number of times; a later operation opens a new connection, as the first one did.
    void cerrar_conexion();

    // ---- statement runners -------------------------------------------------------------------

    /// Runs one statement with @p params bound to its "?" placeholders, in order, and commits it.
    /// @return false when done, true on a database error (rolled back, line on standard output).
    bool ejecutar_cons(const QString& sql, const QVariantList& params = {});

    /// As ejecutar_cons, for a write that must change a row: a statement that changes none fails
    /// too, rolled back, with @p sinCambios as its message (ultimo_error).
    bool ejecutar_cons_cambiando(const QString& sql, const QVariantList& params, const QString& sinCambios);

    /// The database's message for the last ejecutar_cons of this object that failed, for a caller
    /// that shows why; empty after one that succeeded.
    [[nodiscard]] const QString& ultimo_error() const noexcept { return mUltimoError; }

    /// Runs one query and returns every row; an empty list on a database error (line on standard
    /// output). Callers cannot tell a failed query from one that found nothing.
    Rows search_all(const QString& sql, const QVariantList& params = {});

    /// As search_all, for callers that must tell a failed query from an empty answer.
    /// @throw DatabaseError with the database's message when the query fails (nothing is printed).
    Rows consultar(const QString& sql, const QVariantList& params = {});

    /// Runs one query and hands each row to @p porFila as the statement steps to it, holding no
    /// more than that row: for readers of whole tables (the CSV export).
    /// @throw DatabaseError with the database's message when the query fails (nothing is printed);
    /// what @p porFila throws leaves the call as it is.
    void recorrer(const QString& sql, const QVariantList& params, const std::function<void(const FilaLeida&)>& porFila);

    /// The bulk import's runner: runs @p comand (without values) and does not commit it, so a
    /// transaction it opens ends, uncommitted, with the call; schema statements run outside a
    /// transaction keep their effect. An empty @p comand runs nothing.
    /// @throw DatabaseError with the database's message on any failure (nothing is printed).
    void importar(const QString& comand = {});

    // ---- schema ------------------------------------------------------------------------------

    /// Creates every missing table (an existing table is never changed), the lookup indexes, the
    /// kept quantities sold per product name with the triggers that keep them (rebuilt from the
    /// sale lines when any was missing), the product search's text index (filled from the products
    /// when it is new or its triggers were missing), and the default settings row when
    /// `configuracion` holds no row (version_actual = version::actual()).
    /// All of it commits together or not at all.
    /// @throw DatabaseError on failure, after "Error al crear la base de datos: " (or, for a file
    /// that already held something, "Error al preparar la base de datos: ") and the message on
    /// standard output; start-up treats it as fatal.
    void verificar();

    /// Brings a database of an earlier program version to the current schema, in one transaction:
    /// adds `configuracion.version_actual` (default "1.1.0") when missing; a stored version at or
    /// before 1.1.0 rebuilds `productos` with supplier and category ids (supplier names become ids);
    /// `productos.fecha_creacion` is added when missing; then the program version is stamped when
    /// the stored one is older; the settings row gets the tax-authority settings and the database the
    /// table of electronic invoices when missing (step C, on every version). Versions are compared
    /// as numbers; a newer database is left as it is.
    /// A file without `configuracion` (new and empty) is left to verificar().
    /// A database error is shown in the critical box "Error al realizar las actualizaciones:" over
    /// @p mainwindow and everything is rolled back; the call then returns normally.
    /// @throw DatabaseError when the file cannot be opened or an old product row is malformed.
    void update(QWidget* mainwindow = nullptr);

    // ---- record lookups ----------------------------------------------------------------------
    //
    // Row layouts (positions from 0):
    // - product list row (13 + id): 0 codigo, 1 producto, 2 unidad, 3 iva, 4 precio_compra,
    //   5 precio_venta, 6 precio_may, 7 entradas, 8 salidas, 9 stock, 10 proveedor_id,
    //   11 vencimiento, 12 categoria_id, 13 id;
    // - client list row (8 + id): 0 nombre, 1 direccion, 2 localidad, 3 telefono, 4 email, 5 iva,
    //   6 provincia, 7 dni, 8 id;
    // - supplier list row (9 + id): 0 razon_social, 1 nombre, 2 cuit, 3 direccion, 4 localidad,
    //   5 telefono, 6 email, 7 iva, 8 estado, 9 id;
    // - sale list row (8 + id): 0 fecha, 1 n_venta, 2 tipo, 3 subtotal, 4 descuento, 5 recargo,
    //   6 total, 7 met_pago, 8 id.
    // The trailing id lets the record pages address a record whose name or code is not unique.
    //
    // Text searches match the typed text anywhere in the value, ignoring letter case and accents
    // in both directions ("maria" finds "María", "NUÑEZ" and "nunez" find "Núñez"; see
    // data/plegado.h); "%" and "_" in the text match themselves, as every other character.

    /// The closed set of filtered record lists that filter() offers; each has its own fixed
    /// statement, and the caller gives only values.
    enum class Filtro {
        SinStock,             ///< products with stock 0, storage order
        Categoria,            ///< products of the category id @c valor, storage order
        Escasos,              ///< products with 0 < stock < 5, lowest stock first
        Nuevos,               ///< products created in the last 7 days (local time), oldest first
        ProveedoresPorEstado, ///< suppliers whose estado is @c valor ("activo" or "inactivo"), storage order
        VentasPorFecha,       ///< sales of the days from valor[0] to valor[1] (QDate or "yyyy-MM-dd" texts),
                              ///< 00:00:00 of the first to 23:59:59 of the last, storage order, never paged
    };

    /// The first page (at most 50 rows) of a text search:
    /// - "productos": `producto` or `codigo` contains @p entrie, by `codigo` → product list rows;
    /// - "clientes": `nombre` contains it, by `nombre` → client list rows;
    /// - any other table ("proveedores"): `nombre` or `razon_social` contains it, by `nombre`
    ///   (suppliers without a name first) → supplier list rows.
    Rows search_data(const QString& table, const QString& entrie);

    /// One page of a filtered list (see Filtro): @p limit rows after skipping @p offset, or every
    /// matching row when @p limit is 0 or less. Product filters give product list rows, the supplier
    /// filter supplier list rows, the sales filter sale list rows (all of them, whatever the paging).
    /// A value the filter cannot use (an estado other than "activo"/"inactivo", dates that are not
    /// dates) gives an empty list.
    Rows filter(Filtro filtro, const QVariant& valor = {}, int offset = 0, int limit = 50);

    /// The detail rows of one record, in storage order (callers use the first):
    /// - "productos", products whose `codigo` equals @p code: 0 producto, 1 unidad, 2 iva,
    ///   3 precio_compra, 4 precio_venta, 5 precio_may, 6 entradas, 7 proveedor_id, 8 vencimiento,
    ///   9 categoria_id, 10 salidas;
    /// - "clientes", customers whose `nombre` equals @p client: 0 direccion, 1 iva, 2 localidad,
    ///   3 telefono, 4 email, 5 provincia, 6 dni;
    /// - any other table ("proveedores"), suppliers whose `nombre` equals @p supplier: 0 direccion,
    ///   1 telefono, 2 email, 3 estado, 4 razon_social, 5 cuit, 6 localidad, 7 iva.
    /// Names and codes are compared exactly.
    Rows get_data(const QString& table, const QVariant& code = {}, const QVariant& supplier = {},
                  const QVariant& client = {});

    /// The detail row of the one record of @p table ("productos", "clientes", any other table:
    /// "proveedores") whose `id` is @p id, in the layouts of get_data; empty when there is none.
    Rows get_data_by_id(const QString& table, const QVariant& id);

    /// Product lookups, on a column of `productos` (callers pass "producto"):
    /// - @p producto given and not empty: products whose @p column equals it → 0 codigo, 1 stock,
    ///   2 precio_venta, 3 precio_may;
    /// - otherwise products whose @p column or `codigo` contains @p entrie (the empty text: every
    ///   product; no text: none) → 0 the column's value, 1 stock, 2 id; storage order, no limit.
    /// A column that `productos` does not have gives an empty list.
    Rows get_product(const QString& column, const std::optional<QString>& entrie = std::nullopt,
                     const QString& producto = {});

    /// The product whose `id` is @p id as one row (0 codigo, 1 stock, 2 precio_venta, 3 precio_may,
    /// 4 producto); empty when there is none.
    Rows get_product_by_id(const QVariant& id);

    /// With @p id (any value but null or the empty text; 0 included): the rows (0 nombre) of that
    /// category, none for 0. Without: every category as 0 nombre, 1 id, storage order.
    Rows get_categorias(const QVariant& id = {});

    /// The id of the first supplier whose `nombre` equals @p supplier; 0 when there is none.
    qint64 supplier_id(const QVariant& supplier);

    /// The `nombre` of the supplier with that id; a null QVariant when there is none.
    QVariant supplier_name(const QVariant& id);

    /// The categories (@p tabla "categorias") or suppliers ("proveedores") whose ids are among
    /// @p ids, in one query: rows of 0 id, 1 nombre, in no set order; ids of no record give no row.
    /// Any other table gives nothing.
    Rows nombres_por_id(const QString& tabla, const QVariantList& ids);

    // ---- record writes -----------------------------------------------------------------------

    /// Inserts one row into @p table ("productos", "clientes", "proveedores", "categorias", ...):
    /// the keys of @p kwargs name the columns (any letter case: "CODIGO" is `codigo`), the values
    /// are bound. Columns not named take their defaults. A key that names no column of the table,
    /// or a table that is not the program's, fails without running anything.
    /// @return the error flag.
    bool add_new(const QString& table, const QVariantMap& kwargs);

    /// Deletes the rows of @p table whose @p column equals @p item (bound unchanged; "12" matches
    /// the integer 12 of an INTEGER column). Customers and suppliers are deleted one record at a
    /// time: by "id", or by "nombre" only when exactly one record has that name (several: nothing is
    /// deleted and true is returned). Products of a deleted supplier, or of a category deleted by its
    /// "id", are set to no supplier or no category (0) in the same transaction, so a later record that
    /// reuses the id does not inherit them.
    /// @return the error flag; a delete that matches nothing returns false.
    bool delete_item(const QString& table, const QVariant& item, const QString& column);

    /// Rewrites one product (table must be "productos"): the product kwargs["id"] when given, else
    /// every product whose `codigo` equals kwargs["code"]. Keys:
    /// product_name → producto, cost → precio_compra, price → precio_venta, ingreso → entradas
    /// (and stock = ingreso − stored salidas), supplier → proveedor_id (absent or null: the stored
    /// supplier stays), unidad, iva, mayorista → precio_may, vencimiento, categoria → categoria_id;
    /// fecha_modificacion becomes now. `codigo`, `salidas` and `fecha_creacion` never change.
    /// @return the error flag; true also when no product matches or ingreso is not a number.
    bool update_product(const QString& table, const QVariantMap& kwargs);

    /// Rewrites one supplier (table must be "proveedores"). Keys: name → nombre, dir → direccion,
    /// tel → telefono, mail → email, est → estado ("activo"/"inactivo"), razon → razon_social,
    /// loc → localidad, cuit, iva. The record is kwargs["id"] when given, else the one supplier
    /// whose `nombre` equals kwargs["supplier_name"] exactly; several of that name → nothing is
    /// written and true is returned.
    /// @return the error flag; true also when no record matched (nothing written).
    bool update_supplier(const QString& table, const QVariantMap& kwargs);

    /// Rewrites one customer (table must be "clientes"). Keys: client_name → nombre, dir →
    /// direccion, loc → localidad, tel → telefono, mail → email, iva, provincia, dni. The record is
    /// kwargs["id"] when given, else the one customer whose `nombre` equals kwargs["nom"] exactly;
    /// several of that name → nothing is written and true is returned.
    /// @return the error flag; true also when no record matched (nothing written).
    bool update_client(const QString& table, const QVariantMap& kwargs);

    // ---- settings row ------------------------------------------------------------------------

    /// The settings rows (one in practice; callers take the first), each of 16 values:
    ///  0 act_facturacion, 1 empresa, 2 razon_social, 3 direccion, 4 correo, 5 telefono, 6 iva,
    ///  7 cuit, 8 inicio_actividades, 9 iibb, 10 act_mp, 11 access_token (in clear), 12 nombre_negocio,
    ///  13 moneda, 14 idioma, 15 version_actual.
    /// The access token is stored as a Fernet token (Encrypt) and returned in clear; a clear token
    /// left by an older version is returned as stored; a token that the key file cannot open is
    /// returned as the empty text. An empty list on a database error.
    Rows get_config();

    /// The Mercado Pago access token of the settings row, in clear; the empty text when none is
    /// stored (or on a database error). No value when one is stored that the key cannot open: a
    /// payment must then not go on as if there were no token.
    std::optional<QString> token_mercadopago();

    /// Writes the settings row from @p data, 15 items in this order:
    ///  0 empresa, 1 razon_social, 2 direccion, 3 correo, 4 telefono, 5 iva, 6 cuit, 7 iibb,
    ///  8 act_facturacion (integer), 9 act_mp (integer), 10 access_token (in clear), 11 nombre_negocio,
    ///  12 moneda, 13 idioma, 14 inicio_actividades.
    /// A non-empty token is stored only as a Fernet token under the per-user key "clave.key",
    /// which this never creates (without it nothing is written); a token that already opens with that key is stored as
    /// it is. When the token cannot be protected nothing is written.
    /// Two more items may follow, written in the same statement: 15 afip_entorno ("homologacion" or
    /// "produccion") and 16 afip_punto_venta (a whole number from 1 to 99998, or null for unset).
    /// @return the error flag (true also for a list that is not 15 or 17 items long, or tax-authority
    ///         settings outside those values).
    bool update_config(const QVariantList& data);

    /// The tax authority's settings of the settings row; no value when there is no row or the
    /// query fails. An environment other than the two known ones reads as "homologacion".
    std::optional<AjustesAfip> get_config_afip();

    // ---- electronic invoices -----------------------------------------------------------------
    //
    // These operations guard against an invoice asked for twice: a failure is never a quiet flag.
    // Each throws DatabaseError with "No se pudo …" and the database's message (also written to
    // standard output, without values).

    /// The invoice of sale @p venta_num in environment @p entorno, pending or authorised; none when
    /// the sale has none there.
    std::optional<FacturaElectronica> factura_electronica(const QString& entorno, qint64 venta_num);

    /// Stores @p factura as "pendiente" (its id, cae, expiry and state are ignored) and returns the
    /// new row's id. Refused by the store when the sale already has an invoice in that environment
    /// or the number is taken.
    qint64 registrar_factura_pendiente(const FacturaElectronica& factura);

    /// Gives the pending invoice @p id another number to ask for.
    void renumerar_factura_pendiente(qint64 id, qint64 cbte_nro);

    /// Gives the pending invoice @p id the date ("yyyyMMdd") it is asked for again with.
    void fechar_factura_pendiente(qint64 id, const QString& fecha_cbte);

    /// The latest date ("yyyyMMdd") of the invoices stored in @p entorno of voucher type @p tipo_cbte
    /// at point of sale @p punto_vta, pending or authorised; empty when there is none.
    QString ultima_fecha_factura(const QString& entorno, qint64 punto_vta, qint64 tipo_cbte);

    /// Makes the pending invoice @p id "autorizada" with its number, CAE and the CAE's expiry, all
    /// in one transaction. Fails when the row is not pending any more.
    void confirmar_factura_electronica(qint64 id, qint64 cbte_nro, const QString& cae, const QString& fch_venc_cae);

    /// Removes the pending invoice @p id (a request the tax authority refused). An authorised row is
    /// never removed.
    void borrar_factura_pendiente(qint64 id);

    /// The invoice of the sale whose header has the id @p venta_id, in either environment: an
    /// authorised one first (production before homologation), else a pending one; none when the sale
    /// has none (or is not stored).
    std::optional<FacturaElectronica> factura_de_la_venta(const QVariant& venta_id);

    /// The invoices in @p entorno of the sales numbered @p n_ventas, authorised or pending, by sale
    /// number, in one query; sales without one are not in the result.
    QHash<qint64, FacturaElectronica> facturas_de_ventas(const QString& entorno, const QList<qint64>& n_ventas);

    /// The customer of sale @p n_venta: the one stored with the sale, else (a sale of an earlier
    /// version) the one its current-account charge names. At most one row: 0 nombre, 1 direccion,
    /// 2 localidad, 3 provincia, 4 dni, 5 iva; none for a sale to nobody in particular or a customer
    /// deleted since.
    Rows cliente_de_venta(qint64 n_venta);

    // ---- sales and stock ---------------------------------------------------------------------

    /// Stores a whole sale in one transaction: the header, every line, every line's stock movement
    /// and, when @p movimiento is given, the current-account movement; any failure rolls all of it
    /// back. The sale number is proxima_venta(), and the lines and the movement carry it. One
    /// timestamp (now, local time) is used for every row.
    /// @param nuevaVenta the header: "tipo", "metodo_pago" (texts), "subtotal", "descuento",
    ///        "recargo", "total" (numbers or decimal texts such as "150.5"), and "cliente_id", the
    ///        customer's id (absent or null: a sale to nobody in particular); other keys are ignored.
    /// @param filas the lines, each the cart row's texts: 0 code, 1 description, 2 unit price
    ///        without currency symbol, 3 quantity (4, the line subtotal, is ignored). Each line lowers
    ///        the stock of the products with that code by the quantity and raises their salidas; a
    ///        code that matches no product moves no stock.
    /// @param movimiento the current-account charge of a sale on account (its venta_num and fecha
    ///        are the sale's).
    VentaRegistrada new_sell(const QVariantMap& nuevaVenta, const QList<QStringList>& filas,
                             const std::optional<MovimientoCuentaCorriente>& movimiento = std::nullopt);

    /// The number the next sale gets: after the highest that any stored sale or electronic invoice
    /// names (1 for the first sale); 1 as well when the database cannot be read.
    qint64 proxima_venta();

    /// Moves stock counters of the products whose `codigo` equals @p codigo, by @p flag:
    /// - "cobro": stock −= cant, salidas += cant;
    /// - "updateIn": stock = cant (the new level the caller computed), entradas += @p entradas;
    /// - "updateOut": stock = cant, salidas += @p salidas;
    /// - anything else ("delete"): @p codigo is a sale number; every line of that sale gives its
    ///   quantity back (stock += cantidad, salidas −= cantidad) to its product, if the product still
    ///   exists, all in one transaction. entradas never changes here.
    /// Quantities may be numbers or decimal texts. A code that matches nothing writes nothing.
    /// Failures are reported on standard output only (as the stock dialog expects).
    void update_stock(const QVariant& codigo, const QVariant& cant, const QString& flag, const QVariant& entradas = {},
                      const QVariant& salidas = {});

    /// What mover_stock did.
    enum class MovimientoStock {
        Hecho,               ///< the stock and the entries or outputs moved
        StockInsuficiente,   ///< a stock out larger than the stock: nothing moved
        ProductoInexistente, ///< no product has the id: nothing moved
        Fallo,               ///< the database refused the write (line on standard output)
    };

    /// Moves the stock of the product @p id by @p cantidad in one statement: "updateIn" adds it to
    /// `stock` and `entradas`; any other @p flag ("updateOut") takes it off `stock` and adds it to
    /// `salidas`, only while the stock stays at 0 or more.
    MovimientoStock mover_stock(const QVariant& id, double cantidad, const QString& flag);

    // ---- current accounts ----------------------------------------------------------------------

    /// What registrar_pago did.
    enum class Pago {
        Hecho,              ///< the payment is stored
        MontoNoPositivo,    ///< an amount of 0 or less: nothing stored
        SinDeuda,           ///< the customer owes nothing: nothing stored
        SuperaDeuda,        ///< more than the customer owes: nothing stored
        ClienteInexistente, ///< no customer has the id: nothing stored
        Fallo,              ///< the database refused the write (line on standard output)
    };

    /// What the customer @p cliente_id owes: the sum of `haber` minus the sum of `pago` of its
    /// movements, rounded to the cent; 0 for a customer without movements (or a failed read).
    double deuda_cliente(const QVariant& cliente_id);

    /// Stores a payment of @p monto (rounded to the cent) by the customer @p cliente_id as one
    /// movement of `cuenta_corriente` (haber 0, pago and saldo −pago, now as `fecha`, no sale),
    /// after checking, in the same transaction, that the amount is above 0 and at most the debt.
    Pago registrar_pago(const QVariant& cliente_id, double monto, const QString& metodo_pago,
                        const QString& observaciones);

    /// Deletes the movement @p id of the customer @p cliente_id (one row, or nothing).
    /// @return the error flag: true also when no such movement is stored (deleted meanwhile).
    bool eliminar_movimiento(const QVariant& id, const QVariant& cliente_id);

    /// Deletes the sale whose header (`ventas` row) has the id @p id, in one transaction: every
    /// line of the sale gives its quantity back to its product (stock += cantidad, salidas −=
    /// cantidad; lines of products that no longer exist give nothing), the lines are deleted, and
    /// when the header's payment method is exactly "Cta. Corriente" so are the current-account
    /// movements carrying the sale's number; the header goes last. A sale that is no longer stored
    /// changes nothing, so a second delete never gives the stock back twice. A sale that has an
    /// electronic invoice is refused by the database itself (see factura_de_la_venta()): nothing changes.
    /// @return the error flag: false when deleted or not found, true on failure or refusal (nothing changed).
    bool delete_sale(const QVariant& id);

    // ---- backup and restore ------------------------------------------------------------------

    /// Copies the live database, consistently even while the program runs (SQLite's backup API),
    /// to "data/backup/db_backup_<YYYY-MM-DD_HHMMSS>.db" (the local date and time: a backup never
    /// replaces an earlier one, "_2"… for two within a second), with the live file's modification
    /// time and permissions. The copy is kept only once PRAGMA quick_check has found it sound: a
    /// damaged database never becomes the newest backup ("La base de datos está dañada: no se
    /// reemplazó el respaldo anterior. Restaurá un respaldo.", and the averias observer hears of the
    /// damage). Reports in the box "Realizar respaldo" over @p mainwindow (success or "Error al
    /// realizar el backup: " + error). The copy and its check run on a thread of their own behind a
    /// busy box, so the windows keep repainting. Never throws.
    void realizar_backup(QWidget* mainwindow);

    /// What PRAGMA quick_check finds wrong with the live database: nothing when it is sound, else
    /// its findings (a file that is no database at all included). Runs on a read-only connection
    /// of its own, so any thread may call it; it never changes the file.
    /// @throw DatabaseError when the check cannot run (no file, the file in use or unreadable).
    static std::optional<QString> comprobar_integridad();

    /// As comprobar_integridad, reading only the file's header and schema: quick enough for every
    /// start, it finds a file that is no database at all and a damaged schema.
    static std::optional<QString> comprobar_apertura();

    /// Removes what a backup or a restore ended part-way (a power cut, a kill) left behind: copies
    /// not yet whole in "data/backup" ("*.parcial" with the files SQLite keeps beside one) and the
    /// restore's working copy "data/db/restauracion.db" with its companions. Backups, safety copies,
    /// the live database and its journal stay, as does whatever this process is writing. Called at
    /// start once the program folder is held, and before every backup and restore; another running
    /// copy may be writing what it would remove, so never before that.
    static void borrar_restos();

    /// A restore that did not finish: its mark, written to the disk before a restore starts writing
    /// the live file and removed once the live file is whole again, is still there (the program was
    /// killed or the power cut during the copy). The live file may then hold part of the backup's
    /// pages, which only SQLite's rollback of its journal, a write, turns back into the data it
    /// held before; a restore of the same or another backup puts that right.
    /// @return the path of the backup it was restoring (empty when the mark does not say), or
    ///         nothing when no restore was cut short.
    [[nodiscard]] static std::optional<QString> restauracion_interrumpida();

    /// Whether the live file holds part of a restore's pages: SQLite's journal of what it held
    /// before is beside it. A restore cut short before its first page, or in write-ahead-log mode
    /// (whose pages that were never committed SQLite ignores), or once done, leaves none: the file
    /// is then whole, with the data from before the restore or the backup's.
    [[nodiscard]] static bool restauracion_a_medias();

    /// Removes the mark of a restore that did not finish, once the shopkeeper has chosen to go on
    /// with the live file as it is (whole, see restauracion_a_medias).
    static void olvidar_restauracion_interrumpida();

    /// The shop's backups, "data/backup/db_backup_*.db" (not the safety copies made before a
    /// restore), newest data first.
    [[nodiscard]] static QList<Respaldo> respaldos();

    /// Makes the backup @p ruta ready to replace the live database, which it does not touch: a copy
    /// beside the live file (the backup folder is only read, so no log is left there) is checked
    /// (PRAGMA quick_check, the shop's tables, a version no newer than the program's), brought to
    /// the current schema (update and verificar on the copy) and given the live database's
    /// electronic invoices with their sales (restauracion::conservarFacturas; a live file damaged
    /// past reading them gives none).
    /// @throw DatabaseError with the reason, in Spanish, when the file is refused: missing, the live
    ///        file itself, damaged, not a database of the shop, "El respaldo es de la versión X, más
    ///        nueva que este programa (Y). Actualizá el programa antes de restaurarlo.", one that
    ///        holds other sales under the numbers of invoiced sales the live file can no longer give
    ///        (naming those invoices), or a copy or migration that fails.
    std::unique_ptr<Restauracion> preparar_restauracion(const QString& ruta);

    /// Keeps the live database (when there is one) as
    /// "data/backup/db_antes_de_restaurar_<YYYY-MM-DD_HHMMSS>.db" ("_2"… for two within a second),
    /// carries into @p preparada the electronic invoices issued since it was prepared, and replaces
    /// the live database with it in one transaction (SQLite's backup API), so every connection reads
    /// the restored data at its next statement. The live file's write lock is held from the safety
    /// copy to the end: another connection's write waits for it, and one that waits in vain fails,
    /// told as a restore running; no write is lost between the safety copy and the restored data. A
    /// live file too damaged to be a database is kept byte for byte, then replaced. Other windows
    /// reload what they show themselves.
    /// @throw DatabaseError when the safety copy or the replacement fails; the live data then stays.
    void restaurar(const Restauracion& preparada);

    /// Lets the user pick a backup ("Seleccionar archivo de respaldo", in "data/backup", newest
    /// first; a cancelled choice changes and shows nothing), prepares it (preparar_restauracion), asks "¿Restaurar el
    /// respaldo <archivo>, con los datos del <dd/MM/yyyy HH:mm>? …" (Sí/No) and on "Sí" restores it (restaurar), in the
    /// boxes "Restaurar respaldo" over mainwindow(). Any refusal, "No" or failure leaves the live data as it was. The
    /// preparation and the restore run on a thread of their own, each on a Database of its own, behind a busy box, so
    /// the windows keep repainting. Never throws.
    /// @return true when the live database was replaced (the owner then reloads what it shows).
    bool restaurar_backup();

private:
    /// The calling thread's connection for one operation (opened or checked first).
    /// @throw DatabaseError when the file cannot be opened, or was deleted or replaced underneath.
    sqlite_util::Operacion usar();

    QWidget* mMainwindow = nullptr;
    QString mUltimoError;
    /// Made by the first operation; shared only with the threads' end (see sqlite_util::Conexiones).
    std::shared_ptr<sqlite_util::Conexiones> mConexiones;
};
