// The peak memory of the CSV product import of a file of blank lines (10 MB and 30 MB of line
// feeds), beside the import of an empty file measured in the same run, and their ratio (goal: at
// most 1.1; the file's size must not show). Each import runs whole, as the products page's button
// runs it (the questions and the progress answered by a prompter of this driver), in a process of
// its own started by this driver (without the address sanitizer's quarantine of freed blocks, in a
// build that has it), so that nothing of one import counts for the next: the figure is that
// process's resident high-water mark (VmHWM), which it prints when the import is done.
#include "bench/comun/callado.h"
#include "bench/comun/tienda.h"
#include "data/conexion.h"
#include "platform/prompts.h"
#include "tools/tools.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <string>

using namespace Qt::StringLiterals;

namespace {

/// Answers "No" to every question and picks the file.
class SinDialogos final : public tienda::Callado
{
public:
    QString archivo;
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override { return archivo; }
};

/// A value of /proc/self/status in kB ("VmHWM").
long kb(const std::string& campo)
{
    std::ifstream status("/proc/self/status");
    std::string linea;
    while (std::getline(status, linea))
        if (linea.starts_with(campo + ":"))
            return std::stol(linea.substr(campo.size() + 1));
    return -1;
}

void escribir(const QString& ruta, qsizetype bytes)
{
    QFile file(ruta);
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(bytes, '\n')) != bytes)
        std::abort();
}

/// The child: imports @p archivo into the shop of the working folder and prints its peak in kB,
/// or -1 when the import did not complete.
int importarUno(const QString& archivo)
{
    SinDialogos prompter;
    prompter.archivo = archivo;
    prompts::install(&prompter);
    bool completa = false;
    {
        QWidget ventana;
        Tools tools(&ventana);
        completa = tools.importar(u"productos"_s);
        tools.db().cerrar_conexion();
    }
    prompts::install(nullptr);
    std::printf("%ld\n", completa ? kb("VmHWM") : -1L);
    return 0;
}

/// The peak in MB of an import of @p archivo run in a process of its own (negative: it failed).
double pico(const QString& archivo)
{
    QProcess hijo;
    // Under the address sanitizer, blocks freed by the reading stay in its quarantine and would
    // count as the program's: the quarantine is kept out of the figure.
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    const QString asan = entorno.value(u"ASAN_OPTIONS"_s);
    entorno.insert(u"ASAN_OPTIONS"_s, (asan.isEmpty() ? QString() : asan + u":"_s) + u"quarantine_size_mb=0"_s);
    hijo.setProcessEnvironment(entorno);
    hijo.start(QCoreApplication::applicationFilePath(), {u"--importar"_s, archivo});
    hijo.waitForFinished(-1);
    bool ok = false;
    const long kb = QString::fromUtf8(hijo.readAllStandardOutput()).trimmed().section(u'\n', -1).toLong(&ok);
    return ok && kb > 0 ? static_cast<double>(kb) / 1024.0 : -1.0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 3 && QString::fromUtf8(argv[1]) == u"--importar"_s)
        return importarUno(QString::fromUtf8(argv[2]));

    QTemporaryDir carpeta;
    QDir::setCurrent(carpeta.path());
    tienda::crear(carpeta.path(), tienda::Volumen::vacia());
    const QString vacio = carpeta.filePath(u"vacio.csv"_s);
    escribir(vacio, 0);

    std::printf("pico de memoria de la importación CSV de un archivo de líneas en blanco\n");
    std::printf("%-44s %10s %10s %8s\n", "(MB)", "nuestro", "vacío", "razón");
    bool bien = true;
    for (const int megas : {10, 30}) {
        const QString blancas = carpeta.filePath(u"blancas.csv"_s);
        escribir(blancas, static_cast<qsizetype>(megas) * 1000 * 1000);
        const double referencia = pico(vacio);
        const double nuestro = pico(blancas);
        const std::string que = std::to_string(megas) + " MB de saltos de línea";
        std::printf("%-44s %10.1f %10.1f %8.2f\n", que.c_str(), nuestro, referencia, nuestro / referencia);
        bien = bien && nuestro > 0 && referencia > 0;
        QFile::remove(blancas);
    }
    std::printf("objetivo: razón <= 1.1 (el tamaño del archivo no se nota)\n");
    return bien ? 0 : 1;
}
