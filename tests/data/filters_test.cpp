// The closed set of record filters, the expired-product and locality filters, with stored times in
// local time under a fixed time zone far from UTC.
#include "datatest.h"

#include "data/search.h"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace {

// Holds a schema-ready database for each test. SetUp creates the schema but does not delete an
// existing data file, so the exact row counts below rely on a test starting in an empty working
// folder.
class Filters : public ::testing::Test
{
protected:
    void SetUp() override { mDb = datatest::freshDatabase(); }

    // Writes the time in the form stored in the tables; every part has a fixed width, so comparing
    // two such texts compares the moments.
    static QString at(const QDateTime& when) { return when.toString(u"yyyy-MM-dd HH:mm:ss"_s); }
    // The date is that of the zone in force at the call, so in a two-zone test it has to be called
    // inside the body, after the zone has been set.
    static QString day(int daysFromToday)
    {
        return QDate::currentDate().addDays(daysFromToday).toString(u"yyyy-MM-dd"_s);
    }

    // The code doubles as the product name, and an entry of fields replaces a default with the
    // same key. add_new yields something true on failure, hence ASSERT_FALSE; that assertion
    // leaves only this helper, and the calling test goes on.
    static void product(Database& db, const QString& code, const QVariantMap& fields)
    {
        QVariantMap record{{u"CODIGO"_s, code}, {u"PRODUCTO"_s, code}};
        record.insert(fields);
        ASSERT_FALSE(db.add_new(u"productos"_s, record));
    }

    // Keeps the row order, so comparing the result with a list checks the sorting as well as the
    // selection.
    static QStringList codes(const Rows& rows)
    {
        QStringList out;
        for (const Row& row : rows)
            out << row.value(0).toString();
        return out;
    }

    // ProductFilters must not use this one: inTwoTimeZones deletes the file under it and passes
    // its body a database of its own.
    Database mDb;
};

TEST_F(Filters, ProductFilters)
{
    datatest::inTwoTimeZones([&](Database& db) {
        // Taken inside the body so that the stored local times follow the zone being tested.
        const QDateTime now = QDateTime::currentDateTime();
        struct P
        {
            const char* code;
            QVariant stock;
            QVariant created;
            QVariant expiry;
            int category;
        };
        // The rows sit on both sides of each limit: stock 0, 0.5, 4.99 and 5, ages just under and
        // just over seven days, and expiry yesterday and today.
        const QList<P> products = {
            {"CERO", 0.0, at(now.addSecs(-3600)), day(-1), 1},
            {"MEDIO", 0.5, at(now.addDays(-6).addSecs(-20 * 3600)), day(0), 2},
            {"CASI", 4.99, at(now.addDays(-6).addSecs(-23 * 3600 - 1800)), u"No aplica"_s, 1},
            {"CINCO", 5.0, at(now.addDays(-7).addSecs(-3600)), u""_s, 1},
            {"NEGATIVO", -2.0, QVariant(), QVariant(), 2},
            {"CERO_ENTERO", 0, QVariant(), u"2000-01-01"_s, 0},
            {"TEXTO", 3.0, QVariant(), u"sin fecha"_s, 0},
        };
        for (const P& p : products)
            product(db, QString::fromUtf8(p.code),
                    {{u"STOCK"_s, p.stock},
                     {u"FECHA_CREACION"_s, p.created},
                     {u"VENCIMIENTO"_s, p.expiry},
                     {u"CATEGORIA_ID"_s, p.category}});
        // A NULL expiry is stored only when the column is written with NULL.
        ASSERT_FALSE(db.ejecutar_cons(u"UPDATE productos SET vencimiento = NULL WHERE codigo = 'NEGATIVO'"_s));

        using F = Database::Filtro;
        // Only a stock of exactly zero counts, whether stored as 0 or 0.0; NEGATIVO with -2 is in
        // neither this list nor the next.
        EXPECT_EQ(codes(db.filter(F::SinStock)), (QStringList{u"CERO"_s, u"CERO_ENTERO"_s}));
        // Above 0 and below 5, lowest stock first: 0.5, 3, 4.99. CINCO with exactly 5 is out.
        EXPECT_EQ(codes(db.filter(F::Escasos)), (QStringList{u"MEDIO"_s, u"TEXTO"_s, u"CASI"_s}));
        // Local time: 6 days 23.5 hours ago is new, 7 days and an hour ago is not.
        EXPECT_EQ(codes(db.filter(F::Nuevos)), (QStringList{u"CASI"_s, u"MEDIO"_s, u"CERO"_s}));
        EXPECT_EQ(codes(db.filter(F::Categoria, 1)), (QStringList{u"CERO"_s, u"CASI"_s, u"CINCO"_s}));
        // The last two arguments are page size and rows to skip: of CERO, CASI, CINCO one is
        // skipped and one taken, which leaves CASI.
        EXPECT_EQ(codes(db.filter(F::Categoria, 1, 1, 1)), QStringList{u"CASI"_s});
        // Expired: a date before today's local date; never "No aplica", empty, NULL or other text.
        EXPECT_EQ(codes(Search::vencimiento_filter(db)), (QStringList{u"CERO"_s, u"CERO_ENTERO"_s}));
        // The order is that of insertion, not of expiry: CERO expired yesterday yet precedes
        // CERO_ENTERO from 2000, so skipping one row leaves the latter.
        EXPECT_EQ(codes(Search::vencimiento_filter(db, 1, 1)), QStringList{u"CERO_ENTERO"_s});
        EXPECT_EQ(codes(Search::vencimiento_filter(db, 5, 0)), (QStringList{u"CERO"_s, u"CERO_ENTERO"_s}));
    });
}

TEST_F(Filters, SuppliersByStateArePaged)
{
    {
        auto raw = datatest::rawConnection();
        // One transaction covers all 120 inserts; if an exception came before commit, its
        // destructor would roll them back.
        SQLite::Transaction transaction(raw);
        SQLite::Statement insert(raw, "INSERT INTO proveedores (nombre, razon_social, estado) VALUES (?, ?, ?)");
        for (int i = 0; i < 120; ++i) {
            insert.bind(1, "P" + std::to_string(i));
            insert.bind(2, "R" + std::to_string(i));
            // Even numbers are active, so P0, P2 … P118 make 60 active suppliers and the odd ones
            // 60 inactive.
            insert.bind(3, i % 2 ? "inactivo" : "activo");
            insert.exec();
            // A statement that has run must be reset before it can be bound and run again.
            insert.reset();
        }
        transaction.commit();
    }
    using F = Database::Filtro;
    // 60 active suppliers less the 50 skipped leave 10. The first of them is the 51st active one,
    // number 2 × 50 = 100.
    const Rows second = mDb.filter(F::ProveedoresPorEstado, u"activo"_s, 50, 50);
    ASSERT_EQ(second.size(), 10);
    EXPECT_EQ(second.first().value(1), QVariant(u"P100"_s));
    // Without paging arguments the result stops at 50 of the 60 matches.
    EXPECT_EQ(mDb.filter(F::ProveedoresPorEstado, u"inactivo"_s).size(), 50);
    // The quotes belong to the value being compared, so the whole text is looked up as a state and
    // matches none.
    EXPECT_TRUE(mDb.filter(F::ProveedoresPorEstado, u"activo' OR '1'='1"_s).isEmpty());
}

TEST_F(Filters, SalesByDateIncludeWholeDays)
{
    struct S
    {
        const char* fecha;
        bool inMarch;
    };
    // The outer sales lie one second before March begins and at the very instant it has ended, so
    // a range that drops or adds part of a day shows up.
    const QList<S> sales = {{"2024-02-29 23:59:59", false},
                            {"2024-03-01 00:00:00", true},
                            {"2024-03-15 12:30:00", true},
                            {"2024-03-31 23:59:59", true},
                            {"2024-04-01 00:00:00", false}};
    int n = 0;
    for (const S& s : sales)
        ASSERT_FALSE(mDb.ejecutar_cons(u"INSERT INTO ventas (fecha, n_venta, total) VALUES (?, ?, 10)"_s,
                                       {QString::fromUtf8(s.fecha), ++n}));
    using F = Database::Filtro;
    const Rows march = mDb.filter(F::VentasPorFecha, QVariantList{QDate(2024, 3, 1), QDate(2024, 3, 31)}, 50, 1);
    QStringList got;
    for (const Row& row : march)
        got << row.value(0).toString();
    EXPECT_EQ(got, (QStringList{u"2024-03-01 00:00:00"_s, u"2024-03-15 12:30:00"_s, u"2024-03-31 23:59:59"_s}));
    // Texts with a time (as the paging state may keep them) count by their day.
    EXPECT_EQ(mDb.filter(F::VentasPorFecha, QVariantList{u"2024-03-01 00:00:01"_s, u"2024-03-01"_s}).size(), 1);
    // A range whose start is after its end gives no rows; the ends are not swapped. Texts that are
    // not dates give none either.
    EXPECT_TRUE(mDb.filter(F::VentasPorFecha, QVariantList{QDate(2024, 4, 2), QDate(2024, 3, 1)}).isEmpty());
    EXPECT_TRUE(mDb.filter(F::VentasPorFecha, QVariantList{u"ayer"_s, u"hoy"_s}).isEmpty());
}

TEST_F(Filters, LocalitiesAreExact)
{
    // Two customers share the exact spelling; the other two differ only in case or in a trailing
    // space and must not be counted with them.
    for (const QString& loc : {u"Centro"_s, u"centro"_s, u"Centro "_s, u"Centro"_s})
        ASSERT_FALSE(mDb.add_new(u"clientes"_s, {{u"NOMBRE"_s, u"C"_s}, {u"LOCALIDAD"_s, loc}}));
    ASSERT_FALSE(mDb.add_new(u"clientes"_s, {{u"NOMBRE"_s, u"SIN"_s}}));
    EXPECT_EQ(Search::get_localidad_filter(mDb, u"Centro"_s).size(), 2);
    EXPECT_EQ(Search::get_localidad_filter(mDb, u"Centro"_s, 50, 1).size(), 1);
    // One row per customer, in insertion order: repeated localities are not merged, and the
    // customer without one yields NULL.
    EXPECT_EQ(Search::get_cliente_localidad(mDb),
              (Rows{{u"Centro"_s}, {u"centro"_s}, {u"Centro "_s}, {u"Centro"_s}, {QVariant()}}));
}

} // namespace
