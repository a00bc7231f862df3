#pragma once

#include "platform/prompts.h"
#include "updater/updatearchive.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

/// The client of the maker's update service: asks which version is offered, and downloads,
/// checks and unpacks an update archive into the folder "update" of the working folder.
///
/// It reports only through its three signals, emitted from inside the two operations (receivers in
/// the same thread run at once). Addresses must be HTTPS, verified against the system's trust store
/// or the CA file named by the environment value BRANTEL_UPDATE_CA_FILE; a redirect may only lead to
/// HTTPS. Plain HTTP is accepted only for the loopback address 127.0.0.1 (the tests' fake service),
/// and then no redirect is followed.
///
/// An archive is used only when the detached Ed25519 signature that the service publishes at the
/// archive's address with ".sig" appended to its path matches the maker's public key
/// (updatesignature.h: BRANTEL_UPDATE_PUBKEY, else the key built into the program). Unpacking
/// follows updatearchive.h.
class Updater : public QObject
{
    Q_OBJECT

public:
    /// The size of the pieces the download is written and reported in.
    static constexpr int block_size = 1024;

    Updater();
    ~Updater() override;

    /// Asks the service at @p api_url (a base address ending in "/") for its version answer at
    /// api_url + "custom/v1/version". Returns the whole answer when its string member `version` is a
    /// newer version number than @p current_version (compared part by part as numbers), else
    /// nothing. A failure emits error_signal("Error al verificar actualizaciones: " + description) and
    /// returns nothing.
    std::optional<QJsonObject> check_for_updates(const QString& current_version, const QString& api_url);

    /// Downloads the archive at @p url into "Brantel_Update_<running version>.zip" of the working
    /// folder with a progress dialog ("Actualizando"), emitting progress_signal after each block and
    /// processing pending events; checks its signature, unpacks it into "update", deletes it and
    /// emits finished_signal. A failure emits error_signal("Error durante la actualización: " +
    /// description); the archive then stays for the next attempt to overwrite. "Cancelar" stops the
    /// download, deletes the partial archive and emits nothing. A call while a download runs is
    /// ignored.
    void download_and_install_update(const QString& url);

    /// The progress dialog of the running download; null when none runs (it closes when the
    /// download ends).
    [[nodiscard]] prompts::Progress* update_dialog() const noexcept { return mDialog.get(); }

    /// What an archive may unpack to (tests lower it).
    void setLimits(const updatearchive::Limits& limits) { mLimits = limits; }

    /// What the archive's download may take: past either limit it stops with an error.
    struct DownloadLimits
    {
        /// The archive's size: well above what the maker ships.
        qint64 maxBytes = qint64{1} << 30;
        /// The whole transfer, however steadily it arrives.
        long maxSeconds = 4 * 60 * 60;
    };
    /// Tests lower them.
    void setDownloadLimits(const DownloadLimits& limits) { mDownloadLimits = limits; }

    /// The archive's file in the working folder: "Brantel_Update_" + running version + ".zip".
    [[nodiscard]] static QString archivePath();
    /// The unpacking folder "update" of the working folder.
    [[nodiscard]] static QString updateFolder();

signals:
    void progress_signal(int progress);
    void finished_signal();
    void error_signal(const QString& message);

private:
    class Download;

    void downloadAndUnpack(const QString& url);

    std::unique_ptr<prompts::Progress> mDialog;
    updatearchive::Limits mLimits;
    DownloadLimits mDownloadLimits;
    bool mBusy = false;
};
