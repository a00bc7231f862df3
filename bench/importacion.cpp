// The CSV product import of 100,000 new products, into an empty shop database and into the busy shop
// (bench/comun/tienda.h: 100,000 products, 200,000 sales), beside the sqlite3 shell's ".import" of
// the same file into a copy of the same database in the same run, and their ratio (goal: at most 2
// times its time; limit 3). The shell imports into a table of its own and then moves the rows into
// the product table, so both end with the same rows under the same schema, indexes and triggers. The
// import runs whole: file reading and checks, one row writer per row with its numbers, dates and
// look-ups, the progress and its event processing, one transaction. The questions and the progress
// dialog are answered by a prompter of this driver, so no window waits for a person. Each figure is
// the median of a few rounds, ours and the shell's in turn, each on a fresh copy of the database.
#include "bench/comun/callado.h"
#include "bench/comun/tienda.h"
#include "data/conexion.h"
#include "platform/prompts.h"
#include "tools/tools.h"

#include "medir.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int kFilas = 100000;
constexpr int kRondas = 3;

/// Answers "No" to the backup, names and entries questions, picks the file, and keeps the last
/// message.
class SinDialogos final : public tienda::Callado
{
public:
    explicit SinDialogos(QString archivo) : mArchivo(std::move(archivo)) {}
    void message(QWidget*, prompts::Kind, const QString&, const QString& text) override { mUltimo = text; }
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override { return mArchivo; }
    [[nodiscard]] const QString& ultimo() const noexcept { return mUltimo; }

private:
    QString mArchivo;
    QString mUltimo;
};

void escribirCsv(const QString& ruta)
{
    QFile file(ruta);
    if (!file.open(QIODevice::WriteOnly))
        std::abort();
    QByteArray csv = "CODIGO,PRODUCTO,PRECIO COMPRA,PRECIO MINORISTA,PRECIO MAYORISTA,ENTRADAS,PROVEEDOR,UNIDAD,"
                     "IVA,VENCIMIENTO,CATEGORIA\r\n";
    for (int i = 0; i < kFilas; ++i) {
        csv += u"P%1,Producto número %2,100.5,150,140,%3,ACME,Unidad,21,%4/06/2025,Almacén\r\n"_s
                   .arg(i, 6, 10, QChar(u'0'))
                   .arg(i)
                   .arg(i % 50)
                   .arg(1 + i % 28)
                   .toUtf8();
    }
    file.write(csv);
}

/// Puts a fresh copy of @p plantilla at @p destino (and no log beside it).
void copiar(const QString& plantilla, const QString& destino)
{
    for (const QString& sufijo : {u""_s, u"-wal"_s, u"-shm"_s})
        QFile::remove(destino + sufijo);
    if (!QFile::copy(plantilla, destino))
        std::abort();
}

struct Resultado
{
    double nuestro = 0.0;
    double referencia = 0.0;
    qint64 filas = 0;
    bool completa = false;
};

/// The import of @p csv into copies of the database @p plantilla, @p rondas times each way.
Resultado importarEnCopias(const QString& plantilla, const QString& csv, const QString& carpeta, int rondas)
{
    SinDialogos prompter(csv);
    prompts::install(&prompter);
    QWidget ventana;
    Tools tools(&ventana);
    const QString referenciaDb = QDir(carpeta).filePath(u"referencia.db"_s);
    std::vector<double> nuestros;
    std::vector<double> referencias;
    Resultado r;
    for (int ronda = 0; ronda < rondas; ++ronda) {
        tools.db().cerrar_conexion();
        copiar(plantilla, Database::ruta_archivo());
        QElapsedTimer reloj;
        reloj.start();
        r.completa = tools.importar(u"productos"_s);
        nuestros.push_back(static_cast<double>(reloj.nsecsElapsed()) / 1e6);
        r.filas = Database().search_all(u"SELECT COUNT(*) FROM productos"_s).value(0).value(0).toLongLong();

        // The sqlite3 shell importing the same file, in one transaction, into the same schema.
        copiar(plantilla, referenciaDb);
        reloj.restart();
        QProcess sqlite;
        sqlite.start(u"/usr/bin/sqlite3"_s,
                     {referenciaDb, u"BEGIN"_s, u".import --csv "_s + csv + u" csv"_s,
                      u"INSERT INTO productos (codigo, producto, precio_compra, precio_venta, precio_may, entradas, "
                      u"stock, proveedor_id, unidad, iva, vencimiento, categoria_id) SELECT upper(CODIGO), "
                      u"upper(PRODUCTO), \"PRECIO COMPRA\", \"PRECIO MINORISTA\", \"PRECIO MAYORISTA\", ENTRADAS, "
                      u"ENTRADAS, 1, UNIDAD, IVA, VENCIMIENTO, 1 FROM csv"_s,
                      u"DROP TABLE csv"_s, u"COMMIT"_s});
        sqlite.waitForFinished(-1);
        referencias.push_back(static_cast<double>(reloj.nsecsElapsed()) / 1e6);
        if (sqlite.exitCode() != 0)
            std::fprintf(stderr, "sqlite3 terminó con estado %d\n", sqlite.exitCode());
    }
    tools.db().cerrar_conexion();
    prompts::install(nullptr);
    std::printf("  (%s)\n", prompter.ultimo().simplified().toUtf8().constData());
    r.nuestro = medir::mediana(nuestros);
    r.referencia = medir::mediana(referencias);
    return r;
}

void imprimir(const char* donde, const Resultado& r)
{
    std::printf("%-40s %10.1f %10.1f %7.2f  %s, %lld productos guardados\n", donde, r.nuestro, r.referencia,
                r.nuestro / r.referencia, r.completa ? "completa" : "NO completada", static_cast<long long>(r.filas));
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir carpeta;
    QDir::setCurrent(carpeta.path());
    const QString csv = carpeta.filePath(u"productos.csv"_s);
    escribirCsv(csv);

    // An empty shop: the program's own fresh database (schema, indexes and triggers in place) with
    // the supplier and the category the file names.
    const QString vacia = carpeta.filePath(u"vacia.db"_s);
    const QString grande = carpeta.filePath(u"grande.db"_s);
    for (const auto& [plantilla, volumen] :
         {std::pair{vacia, tienda::Volumen::vacia()}, {grande, tienda::Volumen::grande()}}) {
        tienda::crear(carpeta.path(), volumen);
        Database db;
        db.ejecutar_cons(u"INSERT INTO proveedores (nombre, razon_social) VALUES ('ACME', '')"_s);
        db.ejecutar_cons(u"INSERT INTO categorias (nombre) VALUES ('Almacén')"_s);
        db.cerrar_conexion();
        copiar(Database::ruta_archivo(), plantilla);
    }

    std::printf("importación CSV de %d productos nuevos (mediana de %d rondas)\n", kFilas, kRondas);
    const Resultado enVacia = importarEnCopias(vacia, csv, carpeta.path(), kRondas);
    const Resultado enGrande = importarEnCopias(grande, csv, carpeta.path(), kRondas);
    std::printf("\n%-40s %10s %10s %7s\n", "(ms)", "nuestro", "sqlite3", "razón");
    imprimir("en una tienda vacía", enVacia);
    imprimir("en la tienda grande", enGrande);
    std::printf("objetivo: razón <= 2 (límite 3)\n");
    return enVacia.completa && enGrande.completa ? 0 : 1;
}
