#pragma once

#include "data/conexion.h"
#include "tools/dialogs/traducir.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>

#include <optional>

class Lote;
class QTableWidget;

// The product import's record types (io/importacion.h, the import's own header, defines them; the
// same aliases are repeated here so the shared object does not include a feature's header).
struct Campo;
struct ResumenImportacion;
using RegistroProducto = QList<Campo>;
using MapeoColumnas = QMap<QString, QString>;

/// The shared utility object that the main window and the record, sale, quote, current-account and
/// voucher windows each make for themselves. It holds its own data-store object and its own yes/no
/// question builder, and offers the input checks that the add and edit dialogs of products,
/// customers and suppliers run while the user types. GUI thread only.
class Tools : public QObject
{
    Q_OBJECT

public:
    /// @param mainwindow the window that made it (not owned; may be nullptr): the main window, the
    ///        sale window and the current-account window pass themselves, the dialogs pass nothing.
    explicit Tools(QWidget* mainwindow = nullptr);

    /// @brief Checks @p entrie as the caller's field needs (nothing is trimmed):
    /// - "codigo": whether no product has the code @p entrie in upper case (the code is free);
    /// - "numero": whether @p entrie is one or more digits (any Unicode digit, superscripts included;
    ///   a sign, "." or ",", a blank or a separator is not);
    /// - "email": whether @p entrie holds "@" and ".", anywhere.
    /// Callers colour the field green for true and red otherwise.
    /// @param type one of the three names, exactly (case-sensitive).
    /// @return the answer; no value for any other @p type, and for "codigo" when the lookup itself
    ///         fails (the database cannot be read: its error is on standard output), since the code
    ///         is then not known to be free.
    std::optional<bool> check_inputs(const QString& entrie, const QString& type = {});

    // ---- CSV import and export, row removal (app/io) -------------------------------------

    /// @brief Writes the products ("productos"), the sales (any other @p Flag) or the current account
    /// of the customer @p client_id named @p client_name ("cuenta corriente") to a CSV file that the
    /// user names in a save dialog ("productos.csv", "ventas.csv", "cuenta corriente_<name>.csv" by
    /// default; a name typed without ".csv" gets it), and reports the outcome in a box over
    /// mainwindow(). Numbers are
    /// written with two decimals and a decimal point, whatever the process locale; the file is UTF-8
    /// and is replaced only once it is written whole.
    void exportar(const QString& Flag, const QString& client_name = {}, const QVariant& client_id = {});

    /// @brief Imports products from a CSV file that the user picks (@p Flag "productos"; any other
    /// value does nothing). Offers a backup first, asks whether existing products take the file's
    /// names and whether its entries are added to the stored ones (that question's default answer,
    /// Enter's, is "No": a re-import never doubles the stock by accident), then writes every row under a
    /// progress dialog that can be cancelled: a row whose code is stored (in any letter case) updates
    /// that product, any other row inserts one. The whole import is one transaction: a cancelled or
    /// failed import leaves the products as they were. A row refused for a bad number is reported and
    /// skipped. The closing box counts the rows inserted, updated, refused and failed (the database
    /// refused its statement), with the file lines of the last two.
    /// @return true when the import completed (and was committed).
    bool importar(const QString& Flag);

    /// @brief Inserts the product of one imported row: @p codigo and @p nombre (the row's code and
    /// name in upper case), then the row's other mapped fields (numbers checked, the expiry date
    /// normalised, supplier and category names turned into ids); a product with entries gets the
    /// same stock. A field that is not a number is reported in a box and nothing of the row is
    /// written.
    /// @throw FilaIncompleta when a mapped field has no value.
    void insertar_nuevo_producto(const RegistroProducto& producto, const QString& codigo, const QString& nombre,
                                 const MapeoColumnas& mapeo_columnas);

    /// @brief Applies one imported row to the stored products of code @p codigo: the name when
    /// @p actualizar_nombres, the entries added to the stored entries and stock when
    /// @p sumar_entradas (else they replace the entries), the other mapped fields as for a new
    /// product. A field that is not a number is reported and nothing of the row is written.
    /// @throw FilaIncompleta when a mapped field has no value.
    void actualizar_producto_existente(const RegistroProducto& producto, const QString& codigo, const QString& nombre,
                                       bool actualizar_nombres, bool sumar_entradas,
                                       const MapeoColumnas& mapeo_columnas);

    /// @brief A date written "d/m/yyyy", "d-m-yyyy", "yyyy/m/d" or "yyyy-m-d" (tried in this order,
    /// day and month of one or two digits) as "yyyy-MM-dd"; any other text, an impossible date
    /// included, comes back unchanged.
    static QString formatear_fecha(const QString& fecha_str);

    /// @brief The id of the first supplier whose name is exactly @p nombre_proveedor; 0 for none.
    qint64 obtener_id_proveedor(const QString& nombre_proveedor);

    /// @brief The id of the first category whose name is exactly @p nombre_categoria; 0 for none.
    qint64 obtener_id_categoria(const QString& nombre_categoria);

    /// @brief Asks "¿Estás seguro de eliminar <text of column 1>?" about the current row of @p table
    /// and removes that row from the widget on "Sí" (nothing is written to the database).
    /// @return true when the row was removed; false on "No", or when the table has no current row.
    bool actions(QTableWidget* table);

    // ---- Quote and payment-voucher documents (app/tools/documentos) ---------------------------------

    /// @brief Writes the quote @p invoice as an A4 PDF "presupuesto_<fecha>.pdf" in the folder
    /// "Brantel/presupuesto" of the documents folder (made when missing) and opens it in the PDF viewer.
    /// @p invoice holds "fecha" (a text that can stand in a file name) and "items": rows of at least four
    /// values, 1 the description, 2 the unit price and 3 the quantity (numbers, or texts holding decimal
    /// numbers with a point). Rows that do not fit continue on further pages under the same frame; the
    /// net amount and the total come after the last row. Every page says "DOCUMENTO NO VÁLIDO COMO
    /// FACTURA" above its frame. The file is written whole or not at all.
    /// @throw documentos::ErrorDocumento when the settings row cannot be read, the record lacks a value
    ///        or holds a bad one, or the file cannot be written; nothing is written then.
    void presupuesto(const QVariantMap& invoice);

    /// @brief Writes the payment voucher @p invoice as an A4 PDF "factura_<numero>.pdf" in the folder
    /// "factura" of the working folder (made when missing) and opens it. Besides the quote's values it
    /// holds "tipo" (the letter), "numero", and the customer's "cliente", "domicilio" and "localidad"
    /// (texts, printed in title case), "telefono" and "iva"; unit prices must be numbers. The VAT (21 %)
    /// and the total are computed from the rows; no authorisation code, due date, tax number or barcode
    /// is printed, since the voucher is not authorised.
    /// @throw documentos::ErrorDocumento as presupuesto().
    void facturas(const QVariantMap& invoice);

    [[nodiscard]] QWidget* mainwindow() const noexcept { return mMainwindow; }
    [[nodiscard]] Database& db() noexcept { return mDb; }
    [[nodiscard]] Traducir& traducir() noexcept { return mTraducir; }

private:
    friend class ImportacionEnCurso;

    /// Reads and writes of the import's row writers: inside the running import's transaction when
    /// there is one, else on db() (each write committed on its own).
    Rows consultar(const QString& sql, const QVariantList& params = {});
    bool escribir(const QString& sql, const QVariantList& params = {});
    /// The value to write into column @p clave for the field text @p texto; nothing when the column
    /// is numeric and the text is not a number.
    std::optional<QVariant> valor_columna(const QString& clave, const QString& texto);
    /// One mapped field of an imported row with the value it writes.
    struct ValorCampo
    {
        QString clave;
        QVariant valor;
    };
    /// The mapped fields of @p producto, code and name left out, in header order, each with its value;
    /// nothing when a field is not a number (reported in a box, and on standard output too for the
    /// entries when @p sumar_entradas).
    /// @throw FilaIncompleta when a mapped field has no value.
    std::optional<QList<ValorCampo>> valores_de_fila(const RegistroProducto& producto, const MapeoColumnas& mapeo,
                                                     bool sumar_entradas);
    /// The stored codes that the code @p codigo (upper case) matches, whatever their case.
    QStringList codigosGuardados(const QString& codigo);
    /// Reports a field that is not a number, in a box over mainwindow(); the column is named by
    /// @p encabezado, the file's own header ("PRECIO MINORISTA").
    void rechazar_numero(const QString& encabezado, const QString& texto);
    /// @p texto followed by the file line of the row being imported, when there is one.
    [[nodiscard]] QString con_linea(const QString& texto) const;
    /// The import after the file choice: false when the user cancelled; throws on any failure.
    bool importar_productos_csv(const QString& archivo, ResumenImportacion& resumen);
    /// Hands one row to the writer it needs, by whether its code is stored.
    void importar_fila(const RegistroProducto& producto, bool actualizar_nombres, bool sumar_entradas,
                       const MapeoColumnas& mapeo);

    QPointer<QWidget> mMainwindow;
    Lote* mLote = nullptr;                  ///< the running import's transaction (not owned)
    int mLinea = 0;                         ///< the file line of the row being imported, 0 outside an import
    ResumenImportacion* mResumen = nullptr; ///< the running import's summary (not owned)
    Database mDb;
    Traducir mTraducir;
};
