// The CSV product import of 100,000 rows into an empty shop database, beside the sqlite3 shell's
// ".import" of the same file in the same run (target: at most 3 times its time). The shell imports
// into a copy of the same empty database and then moves the rows into its product table, so both
// end with the same rows under the same schema and indexes. The import runs
// whole: file reading and checks, one row writer per row with its numbers, dates and look-ups, the
// progress value and the event processing of every row, one transaction. The questions and the
// progress dialog are answered by a prompter of this driver, so no window waits for a person.
#include "data/conexion.h"
#include "platform/prompts.h"
#include "tools/tools.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr int kFilas = 100000;

class SinDialogos final : public prompts::Prompter
{
public:
    explicit SinDialogos(QString archivo) : mArchivo(std::move(archivo)) {}
    void message(QWidget*, prompts::Kind, const QString&, const QString& text) override { mUltimo = text; }
    // Backup, names and entries: "No".
    int choose(QWidget*, prompts::Kind, const QString&, const QString&, const QStringList&, int, int) override
    {
        return 1;
    }
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override { return mArchivo; }
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString existingDirectory(QWidget*, const QString&, const QString&) override { return {}; }
    std::unique_ptr<prompts::Progress> progress(QWidget*, const QString&, const QString&, const QString&, int,
                                                int) override
    {
        struct Nada final : prompts::Progress
        {
            void setMaximum(int) override {}
            void setValue(int) override {}
            void setLabelText(const QString&) override {}
            [[nodiscard]] bool wasCanceled() const override { return false; }
        };
        return std::make_unique<Nada>();
    }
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

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir carpeta;
    QDir::setCurrent(carpeta.path());
    const QString csv = carpeta.filePath(u"productos.csv"_s);
    escribirCsv(csv);

    // Ours: the program's import into its own fresh database (schema and indexes in place).
    Database().verificar();
    Database().ejecutar_cons(u"INSERT INTO proveedores (nombre, razon_social) VALUES ('ACME', '')"_s);
    Database().ejecutar_cons(u"INSERT INTO categorias (nombre) VALUES ('Almacén')"_s);
    Database().cerrar_conexion();
    const QString referenciaDb = carpeta.filePath(u"referencia.db"_s);
    QFile::copy(Database::ruta_archivo(), referenciaDb);
    SinDialogos prompter(csv);
    prompts::install(&prompter);
    QWidget ventana;
    Tools tools(&ventana);
    QElapsedTimer reloj;
    reloj.start();
    const bool completa = tools.importar(u"productos"_s);
    const double nuestro = static_cast<double>(reloj.nsecsElapsed()) / 1e6;
    const QVariant filas = Database().search_all(u"SELECT COUNT(*) FROM productos"_s).value(0).value(0);

    // Reference: the sqlite3 shell importing the same file, in one transaction, into the same schema.
    reloj.restart();
    QProcess sqlite;
    sqlite.start(u"/usr/bin/sqlite3"_s,
                 {referenciaDb, u"BEGIN"_s, u".import --csv "_s + csv + u" csv"_s,
                  u"INSERT INTO productos (codigo, producto, precio_compra, precio_venta, precio_may, entradas, stock, "
                  u"proveedor_id, unidad, iva, vencimiento, categoria_id) SELECT upper(CODIGO), upper(PRODUCTO), "
                  u"\"PRECIO COMPRA\", \"PRECIO MINORISTA\", \"PRECIO MAYORISTA\", ENTRADAS, ENTRADAS, 1, UNIDAD, IVA, "
                  u"VENCIMIENTO, 1 FROM csv"_s,
                  u"DROP TABLE csv"_s, u"COMMIT"_s});
    sqlite.waitForFinished(-1);
    const double referencia = static_cast<double>(reloj.nsecsElapsed()) / 1e6;

    std::printf("importación CSV de %d productos\n", kFilas);
    std::printf("  Tools::importar:           %9.1f ms  (%s, %lld filas guardadas)\n", nuestro,
                completa ? "completa" : "NO completada", filas.toLongLong());
    std::printf("  sqlite3 .import (ref.):    %9.1f ms  (estado %d)\n", referencia, sqlite.exitCode());
    std::printf("  razón: %.2f (objetivo <= 3)\n", nuestro / referencia);
    std::printf("  %s\n", prompter.ultimo().toUtf8().constData());
    prompts::install(nullptr);
    return completa ? 0 : 1;
}
