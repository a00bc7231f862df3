/*
 * Asks the service for a newer version and takes an update from download to unpacked folder. The
 * version query, the archive and its signature all go through optionsFor, so one set of address
 * rules covers them. An update runs in a fixed order: Download writes the archive, fetchSignature
 * gets its signature, the two are checked against each other, and then the archive is unpacked and
 * deleted. Download keeps the state of one transfer and borrows the owning Updater for limits,
 * dialog and signal. Failures travel as exceptions to the two public operations, which turn them
 * into error_signal; cancelling has its own type and ends silently.
 */
#include "updater/updater.h"

#include "core/formato.h"
#include "data/version.h"
#include "korvent/utils/http.h"
#include "platform/fallasred.h"
#include "platform/utils.h"
#include "updater/updateerror.h"
#include "updater/updatesignature.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QIcon>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLocale>
#include <QUrl>

#include <algorithm>
#include <climits>
#include <stdexcept>

using namespace Qt::StringLiterals;
namespace http = korvent::http;

namespace {

/// The user pressed "Cancelar" during the download.
struct Cancelled
{};

constexpr long kCheckSeconds = 15;
constexpr long kSignatureSeconds = 30;
// A download that receives nothing for this long is given up (its whole time has a limit of its own).
constexpr qint64 kStallMilliseconds = 60 * 1000;

// Callers build the options before they send anything, so a refused address throws without a
// request being made.
http::Options optionsFor(const QUrl& url, long timeoutSeconds)
{
    // QUrl takes a relative text as valid, so the host is tested too: an empty api_url gives
    // "custom/v1/version", which is valid but has no host and stops here.
    if (!url.isValid() || url.host().isEmpty())
        throw UpdateError(u"la dirección no es válida: "_s + url.toString());
    http::Options options;
    options.timeoutSeconds = timeoutSeconds;
    options.caFile = QFile::encodeName(qEnvironmentVariable("BRANTEL_UPDATE_CA_FILE")).toStdString();
    const QString scheme = url.scheme().toLower();
    if (scheme == u"https") {
        options.followRedirects = true;
        options.redirectProtocols = "https";
    } else if (scheme == u"http" && url.host() == u"127.0.0.1") {
        // Only the tests' loopback service speaks plain HTTP; a redirect could lead anywhere.
        options.followRedirects = false;
    } else {
        throw UpdateError(u"la dirección debe usar HTTPS: "_s + url.toString());
    }
    return options;
}

// The higher bound is tested first, so 404 gets the general message and only 300 to 399 the
// redirect one. Anything lower passes, 204 included.
void checkStatus(long status)
{
    if (status >= 400)
        throw UpdateError(u"el servicio respondió con el estado %1"_s.arg(status));
    if (status >= 300)
        throw UpdateError(u"el servicio respondió con una redirección no permitida (estado %1)"_s.arg(status));
}

/// The transfer's failure in the shopkeeper's words (the transfer library speaks English).
QString describe(const http::HttpError& error)
{
    return u"no se pudo comunicar con el servicio de actualizaciones: "_s + fallasred::causa(error);
}

QByteArray fetchSignature(const QString& archiveUrl)
{
    QUrl url(archiveUrl);
    // The suffix goes on the path, not on the end of the address, so a query stays intact:
    // "/a.zip?k=1" becomes "/a.zip.sig?k=1".
    url.setPath(url.path() + u".sig"_s);
    const auto options = optionsFor(url, kSignatureSeconds);
    http::Response response;
    try {
        response = http::get(url.toString(QUrl::FullyEncoded).toStdString(), {}, options);
    } catch (const http::HttpError& error) {
        throw UpdateError(describe(error));
    }
    // Tested before checkStatus, which would otherwise report a missing signature as a bare status
    // 404.
    if (response.status == 404)
        throw UpdateError(u"el servicio no publica la firma del archivo de actualización"_s);
    checkStatus(response.status);
    // The signature is raw bytes and may contain zeros; the conversion goes by the string's
    // length, so it does not stop at one.
    return QByteArray::fromStdString(response.body);
}

} // namespace

/// One download of the archive: the file, the counters and libcurl's three callbacks.
class Updater::Download
{
public:
    // The path is only remembered here; the file is opened in start(), once the answer's status is
    // known.
    Download(Updater& owner, const QString& path) : mOwner(owner), mFile(path) {}

    void run(const QString& url)
    {
        auto options = optionsFor(QUrl(url), mOwner.mDownloadLimits.maxSeconds);
        options.maxBodyBytes = static_cast<std::uint64_t>(mOwner.mDownloadLimits.maxBytes);
        const http::Request request{"GET", url.toStdString(), {}, {}};
        http::Response response;
        try {
            response = http::stream(
                request, [this](const http::Response& head) { start(head); },
                [this](const char* data, std::size_t size) { receive(data, size); },
                [this](std::uint64_t received, std::uint64_t) { return tick(received); }, options);
        } catch (const http::HttpError& error) {
            // When the declared length was not reached, the byte counts are reported instead of
            // the transfer error. Without a declared length this does nothing and the general
            // message follows.
            throwIfShort();
            throw UpdateError(describe(error));
        }
        // For such an answer start() still checks the status and creates the file. An empty
        // archive is then refused by the signature check.
        if (!mFile.isOpen())
            start(response); // an answer without a body never reached start()
        throwIfShort();
        // QFile buffers its writes, so a full disk may show only here. The bytes must also be in
        // the file before the signature check opens it by its path.
        if (!mFile.flush())
            throw UpdateError(u"no se pudo escribir %1: %2"_s.arg(mFile.fileName(), mFile.errorString()));
        mFile.close();
    }

private:
    void start(const http::Response& head)
    {
        // Checked before the file is opened, so an error answer neither truncates an earlier
        // archive nor gets saved as one.
        checkStatus(head.status);
        const QString length = QString::fromStdString(head.header("content-length")).trimmed();
        if (!length.isEmpty()) {
            bool ok = false;
            mTotal = length.toLongLong(&ok);
            // Both tests are needed: "abc" fails to convert, while "-5" converts well and is
            // caught by its sign.
            if (!ok || mTotal < 0)
                throw UpdateError(u"la cabecera content-length no es un número entero: "_s + length);
        }
        if (!mFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw UpdateError(u"no se pudo crear %1: %2"_s.arg(mFile.fileName(), mFile.errorString()));
        mStall.start();
    }

    void receive(const char* data, std::size_t size)
    {
        // A piece of 2500 bytes is written as 1024, 1024 and 452, with the dialog served after
        // each block.
        for (std::size_t offset = 0; offset < size; offset += block_size) {
            const auto length = static_cast<qint64>(std::min<std::size_t>(block_size, size - offset));
            mDownloaded += length;
            if (mFile.write(data + offset, length) != length)
                throw UpdateError(u"no se pudo escribir %1: %2"_s.arg(mFile.fileName(), mFile.errorString()));
            emit mOwner.progress_signal(progress());
            // The click on "Cancelar" is delivered by this call, so the test for it has to come
            // after.
            QCoreApplication::processEvents();
            throwIfCancelled();
        }
    }

    // libcurl calls this about once a second even while nothing arrives: the window stays
    // responsive and "Cancelar" works during a stalled connection too.
    bool tick(std::uint64_t received)
    {
        QCoreApplication::processEvents();
        throwIfCancelled();
        // The clock is not valid until start() or this branch has started it. Starting it on the
        // first call makes the wait for the answer's header count as a stall too, although the
        // count stays at 0.
        if (received != mLastReceived || !mStall.isValid()) {
            mLastReceived = received;
            mStall.start();
        } else if (mStall.elapsed() > kStallMilliseconds) {
            throw UpdateError(
                u"la descarga se detuvo: no llegaron datos durante %1 segundos"_s.arg(kStallMilliseconds / 1000));
        }
        return true;
    }

    [[nodiscard]] int progress() const
    {
        // Zero means that no length was declared, or a length of zero; either way there is nothing
        // to divide by.
        if (mTotal <= 0)
            return 0;
        // 512 of 2048 bytes give 25, and fractions are cut off. A body longer than declared goes
        // past 100, so the value is capped before the cast, because converting a double beyond
        // int's range is undefined.
        const double percent = static_cast<double>(mDownloaded) / static_cast<double>(mTotal) * 100.0;
        return static_cast<int>(std::min(percent, static_cast<double>(INT_MAX)));
    }

    void throwIfCancelled() const
    {
        if (mOwner.mDialog && mOwner.mDialog->wasCanceled())
            throw Cancelled{};
    }

    void throwIfShort() const
    {
        if (mTotal > 0 && mDownloaded < mTotal)
            throw UpdateError(u"la descarga quedó incompleta: se recibieron %1 de %2 bytes"_s.arg(
                formato::entero(mDownloaded), formato::entero(mTotal)));
    }

    Updater& mOwner;
    QFile mFile;
    qint64 mTotal = 0;
    qint64 mDownloaded = 0;
    std::uint64_t mLastReceived = 0;
    QElapsedTimer mStall;
};

Updater::Updater() = default;

Updater::~Updater() = default;

QString Updater::archivePath()
{
    return executable_dir_path(u"Brantel_Update_"_s + version::actual() + u".zip"_s);
}

QString Updater::updateFolder()
{
    return executable_dir_path(u"update"_s);
}

std::optional<QJsonObject> Updater::check_for_updates(const QString& current_version, const QString& api_url)
{
    try {
        const QString address = api_url + u"custom/v1/version"_s;
        const auto options = optionsFor(QUrl(address), kCheckSeconds);
        http::Response response;
        try {
            response = http::get(address.toStdString(), {}, options);
        } catch (const http::HttpError& error) {
            // Rewrapped so that the outer handler, which emits what(), gets the Spanish
            // description.
            throw UpdateError(describe(error));
        }
        checkStatus(response.status);

        QJsonParseError parse{};
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(response.body), &parse);
        if (parse.error != QJsonParseError::NoError)
            throw UpdateError(u"la respuesta del servicio no es JSON válido: "_s + parse.errorString());
        if (!document.isObject())
            throw UpdateError(u"la respuesta del servicio no es un objeto JSON"_s);
        const QJsonObject answer = document.object();
        // toString() turns a number or an absent member into an empty string, which would then be
        // compared as if it were a version.
        if (!answer.value(u"version"_s).isString())
            throw UpdateError(u"la respuesta del servicio no tiene el texto \"version\""_s);
        if (version::compare(answer.value(u"version"_s).toString(), current_version) > 0)
            return answer;
        // An equal or older version ends here without a signal; a failure also returns nothing,
        // but emits error_signal first.
        return std::nullopt;
    } catch (const std::exception& error) {
        emit error_signal(u"Error al verificar actualizaciones: "_s + QString::fromUtf8(error.what()));
        return std::nullopt;
    }
}

void Updater::download_and_install_update(const QString& url)
{
    // The progress dialog is modal, but events are processed during the download: never two at once.
    if (mBusy)
        return;
    mBusy = true;
    // Must exist before downloadAndUnpack, which changes its label without a null test. The range
    // 0 to 100 fits the percentages of progress_signal.
    mDialog = prompts::current().progress(nullptr, u"Actualizando"_s, u"Descargando actualización..."_s, u"Cancelar"_s,
                                          0, 100);
    mDialog->setMinimumWidth(300);
    if (const QString logo = executable_dir_path(u"assets/logo/logo.ico"_s); QFile::exists(logo))
        mDialog->setWindowIcon(QIcon(logo));
    // Success and cancelling share the cleanup below; this flag keeps finished_signal for success.
    bool done = false;
    try {
        downloadAndUnpack(url);
        done = true;
    } catch (const Cancelled&) {
        // The user gave up: no half-downloaded archive is left behind, and nothing is said.
        QFile::remove(archivePath());
    } catch (const std::exception& error) {
        // The dialog and the busy flag are cleared before the signal, because a receiver may run
        // at once and start another download from inside it.
        mDialog.reset();
        mBusy = false;
        emit error_signal(u"Error durante la actualización: "_s + QString::fromUtf8(error.what()));
        return;
    }
    mDialog.reset();
    mBusy = false;
    if (done)
        emit finished_signal();
}

void Updater::downloadAndUnpack(const QString& url)
{
    const QString archive = archivePath();
    // The temporary Download is destroyed at the end of this statement, also when it throws, so
    // its file is closed before the archive is read or deleted.
    Download(*this, archive).run(url);
    const QByteArray signature = fetchSignature(url);
    // Nothing of the archive is opened before its signature has matched.
    updatesignature::verify(archive, signature, updatesignature::publicKeyPem());
    mDialog->setLabelText(u"Descomprimiendo actualización..."_s);
    updatearchive::unpack(archive, updateFolder(), mLimits);
    // A failed deletion counts as a failed update, even though the folder is already filled.
    if (!QFile::remove(archive))
        throw UpdateError(u"no se pudo borrar el archivo descargado "_s + archive);
}
