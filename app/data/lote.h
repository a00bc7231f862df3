#pragma once

#include "data/rows.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>

namespace sqlite_util {
class Conexion;
}

/// A bulk write that is kept whole or not at all: one connection of its own to the live database,
/// holding one write transaction from construction until commit(). Statements run through it see
/// each other's writes; no other connection sees them before the commit. Destroying it without a
/// commit rolls everything back.
///
/// While it lives it holds the database's write lock: other writers wait (up to 5 s) and then fail
/// with their usual error, readers go on seeing the last committed state. Keep it for one
/// operation the user waits for, such as an import. One thread; not copyable.
class Lote
{
public:
    /// When the products' search index and their quantities sold follow the lote's writes.
    enum class Indices {
        AlInstante, ///< row by row, as with every write
        /// Once, at the commit, for the products the lote added, changed or deleted: their triggers
        /// are set aside inside the transaction (and come back with a rollback). Rows written one by
        /// one then cost what the row itself costs, as in a bulk load.
        AlConfirmar,
    };

    /// Opens the connection and begins the write transaction, waiting up to 5 s for another writer.
    /// @throw DatabaseError when the file does not exist or cannot be opened, or the transaction
    ///        cannot begin.
    explicit Lote(Indices indices = Indices::AlInstante);
    /// Rolls back unless commit() succeeded.
    ~Lote();
    Lote(const Lote&) = delete;
    Lote& operator=(const Lote&) = delete;

    /// As Database::ejecutar_cons, inside the transaction: a statement that fails leaves nothing of
    /// itself (the earlier statements stay in the transaction), its error goes to standard output
    /// and true is returned.
    /// @throw DatabaseError when the failure has ended the whole transaction (SQLite gives one up
    ///        after a full disk, an I/O error or a lack of memory): nothing can be kept after that.
    bool ejecutar_cons(const QString& sql, const QVariantList& params = {});

    /// As Database::search_all, inside the transaction (it sees the writes made so far).
    Rows search_all(const QString& sql, const QVariantList& params = {});

    /// Makes every write permanent at once.
    /// @throw DatabaseError when the commit fails; then nothing is kept.
    void commit();

private:
    void exigirTransaccion() const;
    void apartarDisparadores();
    void ponerAlDia();

    /// Its statements are prepared once per text: a bulk write runs the same few many times.
    std::unique_ptr<sqlite_util::Conexion> mCon;
    bool mTerminado = false;
    /// With Indices::AlConfirmar: the highest product id before the lote, the triggers set aside (their
    /// CREATE statements), and which upkeep they belong to.
    bool mAlConfirmar = false;
    qint64 mUltimoId = 0;
    QStringList mApartados;
    bool mIndiceApartado = false;
    bool mVendidosApartados = false;
};
