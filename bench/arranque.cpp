// Start-up on a busy shop against an empty one, in one run: the time from starting the program
// (bin/brantel of this build, a new process each time) until its main window is first drawn on
// screen, over several starts of each; then, in the program's own window, the whole dashboard, the
// start-up notification checks and the first page of each record table, on both databases. The
// empty shop is the reference: the machine is shared, so only the ratio measured in the same run
// means much.
//
//   bench_arranque [ARRANQUES]      ARRANQUES starts of each database (7 by default)
//
// The busy shop is tienda::Volumen::grande() (bench/comun/tienda.h): 100,000 products, 2,000
// customers, 200,000 sales over two years with 600,000 lines, 20,000 current-account movements.
//
// The starts are watched from outside, on an X server of the driver's own (it runs itself again
// under xvfb-run): the program's top-level windows are watched from their creation, and the start
// ends with the first drawing into one of them once it is mapped (the X damage extension reports
// it). The version step's connectivity test goes to a closed loopback port, so the start is
// measured offline and no update check is made. The figures inside the window come from the driver
// run again as a child ("--panel"), which makes the main window on the offscreen platform.
#include "bench/comun/banco.h"
#include "core/errorlog.h"
#include "data/search.h"
#include "mainwindow/brantelapp.h"
#include "startup/provision.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

const char* const kPanel = "--panel";
// Set in the environment of the run under xvfb-run, so the driver does not start another server.
const char* const kEnXvfb = "BRANTEL_BENCH_XVFB";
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

// ---- the --panel child ------------------------------------------------------------------------

/// The median time of kRepeticiones runs of @p f, written as "medida NAME MS".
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
    BrantelApp window;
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

// ---- watching the program's windows ------------------------------------------------------------

/// A connection to the X server that reports the creation and mapping of top-level windows and the
/// first drawing into them.
class Pantalla
{
public:
    /// Connects to $DISPLAY; false (with a line on standard error) when the server or its damage
    /// extension is missing.
    bool abrir()
    {
        mCon = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(mCon) != 0) {
            std::fprintf(stderr, "no se pudo abrir la pantalla %s\n", std::getenv("DISPLAY"));
            return false;
        }
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(mCon, &xcb_damage_id);
        if (ext == nullptr || ext->present == 0) {
            std::fprintf(stderr, "el servidor X no tiene la extensión DAMAGE\n");
            return false;
        }
        mPrimerEventoDamage = ext->first_event;
        std::free(xcb_damage_query_version_reply(mCon, xcb_damage_query_version(mCon, 1, 1), nullptr));
        mRaiz = xcb_setup_roots_iterator(xcb_get_setup(mCon)).data->root;
        const uint32_t mascara = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(mCon, mRaiz, XCB_CW_EVENT_MASK, &mascara);
        xcb_flush(mCon);
        return true;
    }

    ~Pantalla()
    {
        if (mCon != nullptr)
            xcb_disconnect(mCon);
    }

    /// Forgets the windows seen so far and drops the events waiting.
    void olvidar()
    {
        while (xcb_generic_event_t* ev = xcb_poll_for_event(mCon))
            std::free(ev);
        mMapeadas.clear();
    }

    /// Waits up to @p limiteMs for the first drawing into a mapped top-level window; true when it
    /// came.
    bool esperarPrimerDibujo(int limiteMs)
    {
        QElapsedTimer espera;
        espera.start();
        pollfd fd{xcb_get_file_descriptor(mCon), POLLIN, 0};
        while (espera.elapsed() < limiteMs) {
            while (xcb_generic_event_t* ev = xcb_poll_for_event(mCon)) {
                const bool dibujo = atender(ev);
                std::free(ev);
                if (dibujo)
                    return true;
            }
            if (xcb_connection_has_error(mCon) != 0)
                return false;
            poll(&fd, 1, 100);
        }
        return false;
    }

private:
    /// Handles one event; true when it is the first drawing into a mapped window.
    bool atender(const xcb_generic_event_t* ev)
    {
        const uint8_t tipo = ev->response_type & 0x7f;
        if (tipo == XCB_CREATE_NOTIFY) {
            // Watched from its creation, before it can be drawn into. Windows that take no drawing
            // (input-only ones) make the server answer with an error event, which is ignored.
            const auto* creada = reinterpret_cast<const xcb_create_notify_event_t*>(ev);
            if (creada->parent == mRaiz) {
                xcb_damage_create(mCon, xcb_generate_id(mCon), creada->window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
                xcb_flush(mCon);
            }
        } else if (tipo == XCB_MAP_NOTIFY) {
            mMapeadas.insert(reinterpret_cast<const xcb_map_notify_event_t*>(ev)->window);
        } else if (tipo == mPrimerEventoDamage + XCB_DAMAGE_NOTIFY) {
            return mMapeadas.contains(reinterpret_cast<const xcb_damage_notify_event_t*>(ev)->drawable);
        }
        return false;
    }

    xcb_connection_t* mCon = nullptr;
    xcb_window_t mRaiz = 0;
    uint8_t mPrimerEventoDamage = 0;
    QSet<xcb_window_t> mMapeadas;
};

// ---- the parent --------------------------------------------------------------------------------

QProcessEnvironment entorno(const char* plataforma)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, QString::fromLatin1(plataforma));
    // Nothing listens on port 9 of loopback: the connectivity test fails at once.
    env.insert(u"BRANTEL_CONEXION_HOST"_s, u"127.0.0.1"_s);
    env.insert(u"BRANTEL_CONEXION_PUERTO"_s, u"9"_s);
    return env;
}

QString programa()
{
    return QDir(QCoreApplication::applicationDirPath() + u"/../bin"_s).absolutePath();
}

/// Milliseconds from starting the program in @p carpeta to its first drawing on screen, or -1.
double unArranque(Pantalla& pantalla, const QString& carpeta)
{
    pantalla.olvidar();
    QProcess process;
    process.setProcessEnvironment(entorno("xcb"));
    process.setWorkingDirectory(carpeta);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QDir(carpeta).filePath(u"brantel.err"_s));
    QElapsedTimer timer;
    timer.start();
    process.start(programa() + u"/brantel"_s, {});
    const bool dibujada = pantalla.esperarPrimerDibujo(120000);
    const double t = ms(timer);
    process.kill();
    process.waitForFinished(10000);
    if (!dibujada) {
        std::fprintf(stderr, "la ventana no apareció en %s (ver brantel.err)\n", qPrintable(carpeta));
        return -1;
    }
    return t;
}

/// The "medida" lines of a --panel child run in @p carpeta.
std::map<std::string, double> medidasDelPanel(const QString& carpeta)
{
    QProcess process;
    process.setProcessEnvironment(entorno("offscreen"));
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
    // The --panel child finds the forms beside its working folder's program files.
    QDir().mkpath(carpeta);
    if (!tienda::copiarFormularios(carpeta))
        return false;
    tienda::crear(carpeta, volumen);
    return true;
}

int padre(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int arranques = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 7;
    Pantalla pantalla;
    if (!pantalla.abrir())
        return 1;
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

    // One start of each that is not counted: the files are then read from memory in every start.
    if (unArranque(pantalla, vacia) < 0 || unArranque(pantalla, grande) < 0)
        return 1;
    // The two are started in turn, so that a change of the machine's load falls on both.
    std::vector<double> vacios;
    std::vector<double> grandes;
    for (int i = 0; i < arranques; ++i) {
        const double v = unArranque(pantalla, vacia);
        const double g = unArranque(pantalla, grande);
        if (v < 0 || g < 0)
            return 1;
        vacios.push_back(v);
        grandes.push_back(g);
        std::printf("arranque %d: vacía %.1f ms, grande %.1f ms\n", i + 1, v, g);
    }
    const double mv = mediana(vacios);
    const double mg = mediana(grandes);
    std::printf("\nbrantel, hasta la ventana principal dibujada (mediana de %d): vacía %.1f ms, grande %.1f ms, "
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

/// Runs the driver again under xvfb-run, on an X server of its own; returns only on failure.
int enXvfb(int argc, char** argv)
{
    setenv(kEnXvfb, "1", 1);
    std::vector<std::string> args = {"xvfb-run", "-a", "-s", "-screen 0 1920x1080x24",
                                     std::filesystem::read_symlink("/proc/self/exe").string()};
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    std::vector<char*> c;
    for (std::string& a : args)
        c.push_back(a.data());
    c.push_back(nullptr);
    execvp(c[0], c.data());
    std::perror("no se pudo ejecutar xvfb-run");
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], kPanel) == 0)
        return panel(argc, argv);
    if (std::getenv(kEnXvfb) == nullptr)
        return enXvfb(argc, argv);
    return padre(argc, argv);
}
