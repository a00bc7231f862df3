// Start-up to a visible main window on an existing shop database of 100,000 products: the time from
// the start of a new process until the main window is shown, over several starts.
//
// The driver runs itself as the child (argument "--arranque"): a fresh process that makes the
// application object and runs the program's start (start_program) in a working folder holding the
// program's forms and the database, with the per-user key files in place. The child writes one line
// when the main window is shown; the parent times from starting the process to reading it.
#include "data/conexion.h"
#include "startup/brantelapp.h"
#include "startup/errorlog.h"
#include "startup/provision.h"
#include "startup/run_app.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int kProducts = 100000;
constexpr int kStarts = 7;
const char* const kChildArgument = "--arranque";

void fillShop()
{
    Database().verificar();
    SQLite::Database con(Database::ruta_archivo().toStdString(), SQLite::OPEN_READWRITE);
    SQLite::Transaction transaction(con);
    con.exec("UPDATE configuracion SET nombre_negocio = 'Almacén La Esquina'");
    con.exec("INSERT INTO categorias (nombre) VALUES ('Almacén'), ('Bebidas'), ('Limpieza')");
    SQLite::Statement product(con, "INSERT INTO productos (codigo, producto, precio_compra, precio_venta, entradas, "
                                   "stock, categoria_id, fecha_creacion) VALUES (?, ?, 100, 150, 50, 50, ?, "
                                   "'2024-01-01 10:00:00')");
    for (int i = 0; i < kProducts; ++i) {
        product.bind(1, u"P%1"_s.arg(i, 6, 10, QChar(u'0')).toStdString());
        product.bind(2, "Producto " + std::to_string(i));
        product.bind(3, 1 + i % 3);
        product.exec();
        product.reset();
    }
    transaction.commit();
}

/// The child: one start, reporting the moment the main window is shown.
class ShowReporter : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<BrantelApp*>(watched) != nullptr) {
            std::fputs("mostrada\n", stdout);
            std::fflush(stdout);
            QTimer::singleShot(0, static_cast<QWidget*>(watched), &QWidget::close);
        }
        return false;
    }
};

int child(int argc, char** argv)
{
    errorlog::configure();
    QApplication app(argc, argv);
    ShowReporter reporter;
    app.installEventFilter(&reporter);
    return start_program(app);
}

/// Milliseconds from starting a child to its line, or -1.
double timeOneStart(const QString& program, const QProcessEnvironment& env, const QString& folder)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer timer;
    timer.start();
    process.start(program, {QString::fromLatin1(kChildArgument)});
    while (process.waitForReadyRead(120000)) {
        if (process.readAll().contains("mostrada")) {
            const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
            process.waitForFinished(60000);
            return ms;
        }
    }
    std::fprintf(stderr, "la ventana no se mostró: %s\n", process.readAllStandardError().constData());
    return -1;
}

int parent(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString programFolder = QCoreApplication::applicationDirPath() + u"/../bin"_s;
    QTemporaryDir root;
    const QString work = root.filePath(u"trabajo"_s);
    QDir().mkpath(work);
    QDir::setCurrent(work);
    qputenv("LOCALAPPDATA", root.filePath(u"appdata"_s).toUtf8());
    provision::provisionar();
    std::error_code error;
    std::filesystem::copy((programFolder + u"/assets"_s).toStdString(), (work + u"/assets"_s).toStdString(),
                          std::filesystem::copy_options::recursive, error);
    if (error) {
        std::fprintf(stderr, "no se pudieron copiar los formularios de %s\n", qPrintable(programFolder));
        return 1;
    }
    QElapsedTimer fill;
    fill.start();
    fillShop();
    Database().cerrar_conexion();
    std::printf("base de datos: %d productos (preparada en %.0f ms)\n", kProducts, static_cast<double>(fill.elapsed()));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(u"QT_QPA_PLATFORM"_s))
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    // The version step's connectivity test stays on loopback, where nothing listens: the start
    // is measured offline, without reaching the internet.
    if (!env.contains(u"BRANTEL_CONEXION_HOST"_s)) {
        env.insert(u"BRANTEL_CONEXION_HOST"_s, u"127.0.0.1"_s);
        env.insert(u"BRANTEL_CONEXION_PUERTO"_s, u"9"_s);
    }
    std::vector<double> times;
    for (int i = 0; i < kStarts; ++i) {
        const double ms = timeOneStart(QCoreApplication::applicationFilePath(), env, work);
        if (ms < 0)
            return 1;
        times.push_back(ms);
        std::printf("arranque %d: %.1f ms\n", i + 1, ms);
    }
    std::sort(times.begin(), times.end());
    std::printf("arranque hasta la ventana principal visible: mediana %.1f ms, mínimo %.1f ms, máximo %.1f ms\n",
                times[times.size() / 2], times.front(), times.back());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], kChildArgument) == 0)
        return child(argc, argv);
    return parent(argc, argv);
}
