// The main window's version step and update flow: the connectivity test and update check at the
// end of the construction, the update button's question, and the slots of the Updater's signals.
#include "mainwindow/brantelapp.h"

#include "core/slotguard.h"
#include "data/search.h"
#include "platform/process.h"
#include "platform/prompts.h"
#include "platform/utils.h"
#include "updater/updatearchive.h"
#include "updater/updater.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonObject>
#include <QJsonValue>
#include <QPushButton>

#include <stdexcept>

using namespace Qt::StringLiterals;

void BrantelApp::crear_updater()
{
    updater = std::make_unique<Updater>();
    connect(updater.get(), &Updater::progress_signal, this, &BrantelApp::update_progress);
    connect(updater.get(), &Updater::finished_signal, this, &BrantelApp::update_finished);
    connect(updater.get(), &Updater::error_signal, this, &BrantelApp::update_error);
    connect(ui.actualizacion_disponible, &QPushButton::clicked, this, [this] { actualizar_disponible(); });
}

void BrantelApp::ver_version()
{
    if (!Search::check_internet_connection()) {
        ui.actualizacion_disponible->hide();
    } else {
        // A failure here is shown and the start goes on: the update check is never worth a failed start.
        slotguard::run(this, [this] {
            const auto claves = encrypt.obtener_claves_desencriptadas();
            if (!claves.contains(u"API_URL"_s))
                throw std::runtime_error("falta el valor protegido API_URL");
            api_url = claves.value(u"API_URL"_s);
            const auto respuesta = updater->check_for_updates(version, api_url);
            if (!respuesta)
                return;
            ui.actualizacion_disponible->show();
            const QJsonValue url = respuesta->value(u"url"_s);
            if (!url.isString() || url.toString().isEmpty())
                throw std::runtime_error("la respuesta del servicio de actualizaciones no trae la dirección de "
                                         "descarga (\"url\")");
            acualizacion_url = url.toString();
        });
    }
    // Outside the guard: a leftover update that cannot be deleted stops the start.
    updatearchive::removeLeftover(Updater::updateFolder());
    check_notifications();
}

void BrantelApp::actualizar_disponible()
{
    slotguard::run(this, [this] {
        if (acualizacion_url.isEmpty()) {
            prompts::warning(this, u"¡Atención!"_s, u"No se pudo verificar actualizaciones sin conexión a internet."_s);
            return;
        }
        const int elegido = prompts::current().choose(this, prompts::Kind::Information, u"Actualización"_s,
                                                      u"Se ha encontrado una nueva versión disponible"_s,
                                                      {u"Actualizar"_s, u"Cancelar"_s}, 0, 1);
        if (elegido == 0)
            updater->download_and_install_update(acualizacion_url);
    });
}

void BrantelApp::update_progress(int progress)
{
    prompts::Progress* dialogo = updater ? updater->update_dialog() : nullptr;
    if (dialogo != nullptr && !dialogo->wasCanceled())
        dialogo->setValue(progress);
}

void BrantelApp::update_finished()
{
    slotguard::run(this, [this] {
        prompts::information(this, u"Actualización completada"_s,
                             u"La actualización se ha descargado y descomprimido. El programa se cerrará ahora "
                             "para completar la actualización."_s);
        const QString instalador = executable_dir_path(u"update/setup_brantel.exe"_s);
        if (!process::current().startDetached(instalador, {}, QDir::currentPath())) {
            // The program stays open: closing it would leave the user with neither program nor update.
            prompts::critical(this, u"Error de actualización"_s,
                              u"No se pudo iniciar el instalador de la actualización: "_s + instalador);
            return;
        }
        // The event loop ends as soon as this slot returns; the window's close handling does not run.
        QCoreApplication::exit(0);
    });
}

void BrantelApp::update_error(const QString& error_message)
{
    prompts::critical(this, u"Error de actualización"_s, error_message);
}
