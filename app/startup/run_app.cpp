#include "startup/run_app.h"

#include "core/errorlog.h"
#include "core/trace.h"
#include "core/vigilancia.h"
#include "data/conexion.h"
#include "data/search.h"
#include "mainwindow/brantelapp.h"
#include "platform/prompts.h"
#include "startup/candado.h"
#include "startup/firststeps.h"

#include <QApplication>
#include <QFileInfo>

#include <clocale>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

bool primeros_pasos_pendientes()
{
    // A dialog closed without saving leaves the database it created, with no business name: the
    // next start shows the dialog again. A name saved by any version, even an empty one, counts.
    if (!QFileInfo(Database::ruta_archivo()).isFile())
        return true;
    Database db;
    try {
        return Search::get_business_name(db).isNull();
    } catch (const DatabaseError&) {
        // A file that cannot be opened is told to the shopkeeper, with what to do, by the database
        // check every start path runs first.
        return true;
    }
}

int start_program(QApplication& app)
{
    std::unique_ptr<firststeps> dialog;
    std::unique_ptr<BrantelApp> window;
    vigilancia::instalar();
    beginTrace();
    try {
        const TraceStep step(u"run_app"_s);
        // A damaged database is told, with the offer of a backup, before any window reads it.
        if (vigilancia::revisarAlIniciar() == vigilancia::Inicio::Terminar)
            return 1;
        if (primeros_pasos_pendientes()) {
            dialog = traced(u"construir el diálogo de primeros pasos (firststeps)"_s,
                            [] { return std::make_unique<firststeps>(); });
            dialog->exec();
            if (dialog->saveFailure())
                std::rethrow_exception(dialog->saveFailure());
            // Closed without saving: nothing more to run, whatever other windows exist. The same
            // for a main window already closed again: the event loop would wait for no window.
            if (!dialog->root || !dialog->root->isVisible())
                return 0;
        } else {
            window =
                traced(u"construir la ventana principal (BrantelApp)"_s, [] { return std::make_unique<BrantelApp>(); });
            window->ajustar_a_pantalla();
            window->show();
            vigilancia::revisarTrasDibujar(window.get());
        }
    } catch (...) {
        return fatalStartupError(std::current_exception());
    }
    return app.exec();
}

int run_app(int& argc, char** argv)
{
    std::optional<QApplication> app;
    beginTrace();
    try {
        const TraceStep step(u"run_app: crear el objeto de aplicación"_s);
        app.emplace(argc, argv);
    } catch (...) {
        return fatalStartupError(std::current_exception(), false);
    }
    // Numbers are written and read with "." whatever the desktop's locale says.
    std::setlocale(LC_NUMERIC, "C");
    const std::unique_ptr<candado::Candado> carpeta = candado::tomar();
    if (!carpeta)
        return 0;
    // Only now: what a backup or restore of another running copy is writing would look the same.
    Database::borrar_restos();
    return start_program(*app);
}
