// Writes a busy shop's database into a folder, to start the real program on it (or to measure
// anything else by hand): 100,000 products, 2,000 customers, 200,000 sales over two years with
// 600,000 lines and 20,000 current-account movements.
//
//   bench_tienda_grande CARPETA     creates CARPETA/data/db/data.db (replacing one there)
//
// The program started in CARPETA opens it straight on its main window.
#include "bench/comun/tienda.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "uso: %s CARPETA\n", argv[0]);
        return 1;
    }
    const QString carpeta = QDir(args.at(1)).absolutePath();
    QElapsedTimer reloj;
    reloj.start();
    try {
        tienda::crear(carpeta);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "no se pudo crear la base de datos: %s\n", e.what());
        return 1;
    }
    std::printf("%s/data/db/data.db creada en %.1f s\n", qPrintable(QDir::toNativeSeparators(carpeta)),
                static_cast<double>(reloj.elapsed()) / 1000.0);
    return 0;
}
