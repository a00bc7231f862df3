// The connection a Database keeps: no transaction outlives its operation, the file it had open is
// never silently made again, each thread has its own, and every commit is flushed to the log.
#include "datatest.h"

#include <QFileInfo>

#include <cstdio>
#include <functional>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

/// Whether another connection can write at once (a transaction left open would hold the lock).
bool otraConexionEscribe()
{
    SQLite::Database raw = datatest::rawConnection();
    // With no busy timeout, a lock held elsewhere makes the INSERT return SQLITE_BUSY at once
    // instead of waiting for it to clear.
    raw.setBusyTimeout(0);
    return raw.tryExec("INSERT INTO categorias (nombre) VALUES ('otra')") == 0; // SQLITE_OK
}

qint64 categorias(const QString& nombre)
{
    return datatest::value(u"SELECT count(*) FROM categorias WHERE nombre = ?"_s, {nombre}).toLongLong();
}

TEST(Conexion, NoTransactionOutlivesItsOperation)
{
    Database db = datatest::freshDatabase();
    ASSERT_FALSE(db.add_new(u"productos"_s, {{u"CODIGO"_s, u"A1"_s}, {u"STOCK"_s, 5}}));

    struct Caso
    {
        const char* que;
        std::function<void()> operacion;
    };
    // The cases run in this order on one Database, so each one also starts from whatever the
    // previous one left behind.
    const QList<Caso> casos{
        {"a BEGIN run as a statement", [&] { EXPECT_FALSE(db.ejecutar_cons(u"BEGIN IMMEDIATE"_s)); }},
        {"a write inside it",
         [&] {
             // Two separate calls: if the transaction of the first lived on, the INSERT of the
             // second would sit uncommitted inside it and the count of 'suelta' below would be 0
             // instead of 1.
             EXPECT_FALSE(db.ejecutar_cons(u"BEGIN IMMEDIATE"_s));
             EXPECT_FALSE(db.ejecutar_cons(u"INSERT INTO categorias (nombre) VALUES ('suelta')"_s));
         }},
        {"the import's runner", [&] { db.importar(u"INSERT INTO categorias (nombre) VALUES ('importada')"_s); }},
        {"a failed statement", [&] { EXPECT_TRUE(db.ejecutar_cons(u"INSERT INTO no_existe VALUES (1)"_s)); }},
        {"a sale refused halfway",
         [&] {
             // The first line is valid and the second has "diez" where a number belongs, so the
             // failure comes with part of the sale already processed. Nothing of it may stay:
             // further down, ventas must be empty and the stock still 5, not 4.
             const VentaRegistrada venta =
                 db.new_sell({{u"tipo"_s, u"Precio Minorista"_s},
                              {u"metodo_pago"_s, u"Efectivo"_s},
                              {u"subtotal"_s, 10},
                              {u"descuento"_s, 0},
                              {u"recargo"_s, 0},
                              {u"total"_s, 10}},
                             {{u"A1"_s, u"x"_s, u"10"_s, u"1"_s}, {u"A1"_s, u"x"_s, u"diez"_s, u"1"_s}});
             EXPECT_TRUE(venta.error);
         }},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.que);
        caso.operacion();
        EXPECT_TRUE(otraConexionEscribe()) << "the kept connection still holds the write lock";
        // The same object goes on working, and only what was committed is stored.
        EXPECT_FALSE(db.ejecutar_cons(u"INSERT INTO categorias (nombre) VALUES ('después')"_s));
    }
    EXPECT_EQ(categorias(u"importada"_s), 0);
    EXPECT_EQ(categorias(u"suelta"_s), 1) << "the BEGIN ended with its call: the next write commits on its own";
    EXPECT_EQ(datatest::value(u"SELECT count(*) FROM ventas"_s).toLongLong(), 0);
    EXPECT_EQ(datatest::value(u"SELECT stock FROM productos"_s).toDouble(), 5.0);
    // One 'después' per pass through the loop, five in all; a smaller count would mean that some
    // case swallowed the write that followed it.
    EXPECT_EQ(categorias(u"después"_s), casos.size());
}

TEST(Conexion, AFileDeletedOrReplacedUnderneathIsReportedNotMadeAgain)
{
    Database db = datatest::freshDatabase();
    ASSERT_FALSE(db.add_new(u"categorias"_s, {{u"NOMBRE"_s, u"Bebidas"_s}}));
    const QString ruta = Database::ruta_archivo();

    datatest::removeDatabase();
    try {
        db.search_all(u"SELECT * FROM categorias"_s);
        // Reached when search_all returns normally. A try block is used instead of EXPECT_THROW
        // because the text of the error is checked too.
        ADD_FAILURE() << "a deleted file was read as if nothing happened";
    } catch (const DatabaseError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(u"ya no está"_s)) << e.what();
    }
    // The error is not a one-time notice while the file is missing: a second use, this time a
    // write, must throw as well and must not create the file.
    EXPECT_THROW(db.ejecutar_cons(u"INSERT INTO categorias (nombre) VALUES ('x')"_s), DatabaseError);
    EXPECT_FALSE(QFileInfo::exists(ruta)) << "the file was made again, empty";

    // Another file put in its place: reported once, then that file is the one used.
    {
        Database otra = datatest::freshDatabase();
        ASSERT_FALSE(otra.add_new(u"categorias"_s, {{u"NOMBRE"_s, u"Nueva"_s}}));
    }
    Database vieja = datatest::freshDatabase();
    ASSERT_EQ(vieja.search_all(u"SELECT nombre FROM categorias"_s), (Rows{{u"Nueva"_s}}));
    {
        // The replacement is built beside the real file, and its connection closes with this
        // block, so it is complete on disk before the rename.
        SQLite::Database aparte((ruta + u".otro"_s).toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        aparte.exec("CREATE TABLE categorias (id INTEGER PRIMARY KEY, nombre TEXT); "
                    "INSERT INTO categorias (nombre) VALUES ('Reemplazo')");
    }
    // The rename changes which file the path names while vieja still holds the previous one open.
    ASSERT_EQ(std::rename((ruta + u".otro"_s).toUtf8().constData(), ruta.toUtf8().constData()), 0);
    // The order of these two checks matters: the first use after the swap throws, and the next one
    // on the same object reads the new file.
    EXPECT_THROW(vieja.search_all(u"SELECT nombre FROM categorias"_s), DatabaseError);
    EXPECT_EQ(vieja.search_all(u"SELECT nombre FROM categorias"_s), (Rows{{u"Reemplazo"_s}}));
}

TEST(Conexion, EachThreadHasItsOwnAndAWorkerMayMakeItsOwnDatabase)
{
    Database db = datatest::freshDatabase();
    ASSERT_FALSE(db.add_new(u"categorias"_s, {{u"NOMBRE"_s, u"Hilo principal"_s}}));
    // Both flags start as true, the value add_new returns on error, so a worker that never got to
    // assign them would fail the checks.
    bool errorDelObjeto = true;
    bool errorPropio = true;
    std::thread obrero([&] {
        errorDelObjeto = db.add_new(u"categorias"_s, {{u"NOMBRE"_s, u"Mismo objeto"_s}});
        Database propia;
        errorPropio = propia.add_new(u"categorias"_s, {{u"NOMBRE"_s, u"Objeto del obrero"_s}});
    });
    // The flags are plain variables written by the worker, so they may be read only after the
    // join.
    obrero.join();
    EXPECT_FALSE(errorDelObjeto);
    EXPECT_FALSE(errorPropio);
    EXPECT_EQ(db.search_all(u"SELECT nombre FROM categorias ORDER BY id"_s),
              (Rows{{u"Hilo principal"_s}, {u"Mismo objeto"_s}, {u"Objeto del obrero"_s}}));
    // The worker's connection went with it: once this thread's closes too, the file alone holds all.
    db.cerrar_conexion();
    // SQLite removes the -wal file when the last connection to the database closes, so a file
    // still there betrays one left open.
    EXPECT_FALSE(QFileInfo::exists(Database::ruta_archivo() + u"-wal"_s)) << "a connection outlived its thread";
}

TEST(Conexion, TheLogStaysBetweenOperationsAndEveryCommitIsFlushed)
{
    Database db = datatest::freshDatabase();
    ASSERT_FALSE(db.add_new(u"categorias"_s, {{u"NOMBRE"_s, u"Bebidas"_s}}));
    EXPECT_EQ(db.search_all(u"PRAGMA journal_mode"_s), (Rows{{u"wal"_s}}));
    // FULL: in write-ahead-log mode a commit survives a power cut only when the log is flushed.
    EXPECT_EQ(db.search_all(u"PRAGMA synchronous"_s), (Rows{{2LL}}));
    EXPECT_TRUE(QFileInfo::exists(Database::ruta_archivo() + u"-wal"_s)) << "the log is made anew by every operation";
    db.cerrar_conexion();
    EXPECT_FALSE(QFileInfo::exists(Database::ruta_archivo() + u"-wal"_s)) << "closing folds the log into the file";
    // Closing does not end the use of the object: the next operation opens a connection again and
    // finds the committed row.
    EXPECT_EQ(db.search_all(u"SELECT nombre FROM categorias"_s), (Rows{{u"Bebidas"_s}}));
}

} // namespace
