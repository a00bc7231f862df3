// Start-up on a busy shop against an empty one, in one run: the time from the start of a new
// process until the main window is first painted, over several starts of each; then, in the
// program's own window, the whole dashboard, the start-up notification checks and the first page of
// each record table, on both databases. The empty shop is the reference: the machine is shared, so
// only the ratio measured in the same run means much.
//
//   bench_arranque [ARRANQUES]      ARRANQUES starts of each database (7 by default)
//
// The busy shop is tienda::Volumen::grande() (bench/comun/tienda.h): 100,000 products, 2,000
// customers, 200,000 sales over two years with 600,000 lines, 20,000 current-account movements.
//
// The driver runs itself as the child: "--arranque" starts the program (start_program) in the
// working folder and writes one line when the main window is first painted; "--panel" makes the
// main window there and writes its timed figures. The version step's connectivity test goes to a
// closed loopback port, so the start is measured offline and no update check is made.
#include "bench/comun/tienda.h"
#include "data/conexion.h"
#include "data/search.h"
#include "startup/brantelapp.h"
#include "startup/errorlog.h"
#include "startup/provision.h"
#include "startup/run_app.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

const char* const kArranque = "--arranque";
const char* const kPanel = "--panel";
constexpr int kRepeticiones = 15;

double mediana(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double ms(const QElapsedTimer& t)
{
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

// ---- the children ------------------------------------------------------------------------------

/// Writes "pintada" when the main window is first painted, then closes it.
class PaintReporter : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!mHecho && event->type() == QEvent::Paint && qobject_cast<BrantelApp*>(watched) != nullptr) {
            mHecho = true;
            std::fputs("pintada\n", stdout);
            std::fflush(stdout);
            QTimer::singleShot(0, static_cast<QWidget*>(watched), &QWidget::close);
        }
        return false;
    }

private:
    bool mHecho = false;
};

int arranque(int argc, char** argv)
{
    errorlog::configure();
    QApplication app(argc, argv);
    PaintReporter reporter;
    app.installEventFilter(&reporter);
    return start_program(app);
}

/// The median time of @p repeticiones runs of @p f, written as "medida NAME MS".
void medir(const char* nombre, const std::function<void()>& f)
{
    std::vector<double> veces;
    for (int i = 0; i < kRepeticiones; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        veces.push_back(ms(t));
    }
    std::printf("medida %s %.3f\n", nombre, mediana(veces));
}

int panel(int argc, char** argv)
{
    errorlog::configure();
    QApplication app(argc, argv);
    QElapsedTimer construccion;
    construccion.start();
    BrantelApp window;
    std::printf("medida construccion %.3f\n", ms(construccion));
    window.show();
    QCoreApplication::processEvents();
    medir("panel", [&] { window.obtener_data_panel(); });
    medir("avisos", [&] { static_cast<void>(Search::get_startup_counts(window.db)); });
    const std::pair<const char*, QPushButton*> paginas[] = {{"ventas", window.ui.ventas},
                                                            {"productos", window.ui.productos},
                                                            {"proveedores", window.ui.proveedores},
                                                            {"clientes", window.ui.clientes}};
    for (const auto& [nombre, boton] : paginas) {
        const std::string etiqueta = std::string("pagina_") + nombre;
        medir(etiqueta.c_str(), [&] { boton->click(); });
    }
    std::fflush(stdout);
    return 0;
}

// ---- the parent --------------------------------------------------------------------------------

QProcessEnvironment entorno()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(u"QT_QPA_PLATFORM"_s))
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    // Nothing listens on port 9 of loopback: the connectivity test fails at once.
    env.insert(u"BRANTEL_CONEXION_HOST"_s, u"127.0.0.1"_s);
    env.insert(u"BRANTEL_CONEXION_PUERTO"_s, u"9"_s);
    return env;
}

/// Milliseconds from starting a child to its "pintada" line, or -1.
double unArranque(const QString& carpeta)
{
    QProcess process;
    process.setProcessEnvironment(entorno());
    process.setWorkingDirectory(carpeta);
    QElapsedTimer timer;
    timer.start();
    process.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kArranque)});
    while (process.waitForReadyRead(120000)) {
        if (process.readAllStandardOutput().contains("pintada")) {
            const double t = ms(timer);
            process.waitForFinished(60000);
            return t;
        }
    }
    std::fprintf(stderr, "la ventana no se pintó: %s\n", process.readAllStandardError().constData());
    return -1;
}

/// The "medida" lines of a --panel child run in @p carpeta.
std::map<std::string, double> medidasDelPanel(const QString& carpeta)
{
    QProcess process;
    process.setProcessEnvironment(entorno());
    process.setWorkingDirectory(carpeta);
    process.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kPanel)});
    process.waitForFinished(600000);
    std::map<std::string, double> medidas;
    for (const QByteArray& linea : process.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> partes = linea.split(' ');
        if (partes.size() == 3 && partes[0] == "medida")
            medidas[partes[1].toStdString()] = partes[2].toDouble();
    }
    if (medidas.empty())
        std::fprintf(stderr, "el panel no dio medidas: %s\n", process.readAllStandardError().constData());
    return medidas;
}

bool prepararCarpeta(const QString& carpeta, const tienda::Volumen& volumen)
{
    const QString programa = QCoreApplication::applicationDirPath() + u"/../bin"_s;
    QDir().mkpath(carpeta);
    std::error_code error;
    std::filesystem::copy((programa + u"/assets"_s).toStdString(), (carpeta + u"/assets"_s).toStdString(),
                          std::filesystem::copy_options::recursive, error);
    if (error) {
        std::fprintf(stderr, "no se pudieron copiar los formularios de %s\n", qPrintable(programa));
        return false;
    }
    tienda::crear(carpeta, volumen);
    return true;
}

int padre(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int arranques = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 7;
    QTemporaryDir raiz;
    qputenv("LOCALAPPDATA", raiz.filePath(u"appdata"_s).toUtf8());
    provision::provisionar();
    const QString vacia = raiz.filePath(u"vacia"_s);
    const QString grande = raiz.filePath(u"grande"_s);
    QElapsedTimer llenado;
    llenado.start();
    if (!prepararCarpeta(vacia, tienda::Volumen::vacia()) || !prepararCarpeta(grande, tienda::Volumen::grande()))
        return 1;
    std::printf("tienda grande: 100.000 productos, 2.000 clientes, 200.000 ventas con 600.000 líneas, "
                "20.000 movimientos de cuenta corriente (preparada en %.1f s)\n",
                static_cast<double>(llenado.elapsed()) / 1000.0);

    // The two are started in turn, so that a change of the machine's load falls on both.
    std::vector<double> vacios;
    std::vector<double> grandes;
    for (int i = 0; i < arranques; ++i) {
        const double v = unArranque(vacia);
        const double g = unArranque(grande);
        if (v < 0 || g < 0)
            return 1;
        vacios.push_back(v);
        grandes.push_back(g);
        std::printf("arranque %d: vacía %.1f ms, grande %.1f ms\n", i + 1, v, g);
    }
    const double mv = mediana(vacios);
    const double mg = mediana(grandes);
    std::printf("\nhasta la ventana principal pintada (mediana de %d): vacía %.1f ms, grande %.1f ms, "
                "grande/vacía %.2f\n\n",
                arranques, mv, mg, mg / mv);

    const std::map<std::string, double> enVacia = medidasDelPanel(vacia);
    const std::map<std::string, double> enGrande = medidasDelPanel(grande);
    if (enVacia.empty() || enGrande.empty())
        return 1;
    std::printf("%-22s %12s %12s %14s\n", "en la ventana (ms)", "vacía", "grande", "grande/vacía");
    for (const auto& [nombre, g] : enGrande) {
        const auto v = enVacia.find(nombre);
        const double ref = v == enVacia.end() ? -1 : v->second;
        std::printf("%-22s %12.2f %12.2f %14.2f\n", nombre.c_str(), ref, g, ref > 0 ? g / ref : 0.0);
    }
    std::printf("(panel: todo el panel de inicio; avisos: los conteos de las notificaciones de inicio; "
                "pagina_X: el botón de la página X, que muestra su primera página)\n");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], kArranque) == 0)
        return arranque(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], kPanel) == 0)
        return panel(argc, argv);
    return padre(argc, argv);
}
