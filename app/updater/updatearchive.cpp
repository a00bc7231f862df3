/*
 * Unpacks an update ZIP into a folder and later removes such a folder if it was left behind.
 * unpack reads and checks the whole member list before it touches the disk, then writes a marker
 * file and after it the members in archive order. Problems found on the way are thrown as
 * UpdateError, and whatever was already written stays in place. removeLeftover relies on the
 * marker to tell such a folder from others, so both sides must agree on markerName.
 */
#include "updater/updatearchive.h"

#include "core/formato.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <zip.h>

#include <array>
#include <filesystem>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace updatearchive {

namespace {

struct ZipDeleter
{
    // Closes the archive without writing anything back, which suits one opened for reading only.
    void operator()(zip_t* z) const noexcept { zip_discard(z); }
};
struct ZipFileDeleter
{
    void operator()(zip_file_t* f) const noexcept { zip_fclose(f); }
};

// Unix file types as a Unix packer stores them in the high half of the external attributes.
constexpr zip_uint32_t kTypeMask = 0170000;
// These are octal: a stored mode of 0100755 splits into type 0100000, a regular file, and
// permissions 0755.
constexpr zip_uint32_t kRegular = 0100000;
constexpr zip_uint32_t kFolder = 0040000;
constexpr zip_uint32_t kAnyExecute = 0111;

// One member to write, checked.
struct Member
{
    zip_uint64_t index = 0;
    QString path; ///< relative, "/"-separated, without "." components
    bool folder = false;
    bool executable = false;
    qint64 size = 0;
};

// When opening fails there is no archive handle to ask for a message, so the text is built from
// the bare code. It is copied into a QString before zip_error_fini releases the error.
QString zipErrorText(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

QString readErrorText(zip_file_t* file)
{
    zip_error_t* error = zip_file_get_error(file);
    if (zip_error_code_zip(error) == ZIP_ER_CRC)
        return u"la suma de control CRC-32 no coincide"_s;
    return QString::fromUtf8(zip_error_strerror(error));
}

// The member's stored name as a relative path, or a refusal. Windows packers may write "\".
QString relativePath(const QString& stored)
{
    // Works on a copy, so that error messages quote the name exactly as stored.
    const QString name = QString(stored).replace(u'\\', u'/');
    // Catches "C:/x" and also "C:x", which has no slash after the drive.
    const bool drive = name.size() >= 2 && name.at(1) == u':' && name.at(0).isLetter();
    if (name.startsWith(u'/') || drive)
        throw UpdateError(u"el archivo contiene una ruta absoluta: "_s + stored);
    QStringList kept;
    for (const QString& part : name.split(u'/', Qt::SkipEmptyParts)) {
        // A ".." is refused and not resolved, even where the result would stay inside, as in
        // "a/../b". Empty and "." parts are just dropped: "./a//b" becomes "a/b".
        if (part == u"..")
            throw UpdateError(u"el archivo contiene una ruta que sale de la carpeta de actualización: "_s + stored);
        if (part != u".")
            kept << part;
    }
    return kept.join(u'/');
}

Member describe(zip_t* zip, zip_uint64_t index)
{
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(zip, index, 0, &stat) != 0 || (stat.valid & ZIP_STAT_NAME) == 0)
        throw UpdateError(u"el archivo ZIP está dañado: "_s + QString::fromUtf8(zip_strerror(zip)));
    const QString stored = QString::fromUtf8(stat.name);

    Member member;
    member.index = index;
    member.path = relativePath(stored);
    // Read from the stored name, because relativePath has already dropped the trailing separator.
    member.folder = stored.endsWith(u'/') || stored.endsWith(u'\\');
    member.size = static_cast<qint64>(stat.size);

    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    // The high half holds a Unix mode only when the entry says it was made on Unix. Other entries
    // are judged by their name alone and are never marked executable.
    if (zip_file_get_external_attributes(zip, index, 0, &system, &attributes) == 0 && system == ZIP_OPSYS_UNIX) {
        const zip_uint32_t mode = attributes >> 16;
        const zip_uint32_t type = mode & kTypeMask;
        if (type == kFolder)
            member.folder = true;
        else if (type != 0 && type != kRegular)
            throw UpdateError(u"el archivo contiene un enlace o un archivo especial: "_s + stored);
        member.executable = (mode & kAnyExecute) != 0;
    }
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && stat.encryption_method != ZIP_EM_NONE)
        throw UpdateError(u"el archivo contiene un elemento cifrado: "_s + stored);
    // A folder entry such as "./" may reduce to an empty path, which later creates nothing. A file
    // needs a name to be written under.
    if (member.path.isEmpty() && !member.folder)
        throw UpdateError(u"el archivo contiene un elemento sin nombre"_s);
    return member;
}

// Collects all members up front, so that a refusal here comes before the first write.
std::vector<Member> checkedMembers(zip_t* zip, const Limits& limits)
{
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    if (count < 0)
        throw UpdateError(u"el archivo ZIP está dañado"_s);
    if (count > limits.maxEntries)
        throw UpdateError(u"el archivo contiene demasiados elementos (%1)"_s.arg(formato::entero(count)));
    std::vector<Member> members;
    qint64 total = 0;
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        Member member = describe(zip, i);
        total += member.size;
        if (member.size < 0 || total > limits.maxTotalBytes)
            throw UpdateError(u"el contenido descomprimido supera el límite de %1 bytes"_s.arg(
                formato::entero(limits.maxTotalBytes)));
        members.push_back(std::move(member));
    }
    return members;
}

// Makes the folder @p path (one level) unless it is already a real folder; refuses links.
void ensureFolder(const QString& path)
{
    const QFileInfo info(path);
    // Tested before exists(), which follows links: a link to a real folder would pass as that
    // folder, and a broken link would look like a free name.
    if (info.isSymLink())
        throw UpdateError(u"la ruta pasa por un enlace: "_s + path);
    if (info.exists() && !info.isDir())
        throw UpdateError(u"ya existe un archivo donde debe ir la carpeta "_s + path);
    // mkdir makes a single level, so the parent must exist already.
    if (!info.exists() && !QDir().mkdir(path))
        throw UpdateError(u"no se pudo crear la carpeta "_s + path);
}

// Makes every folder of @p relative under @p root, one by one, so no link on the way is followed.
void ensureFolders(const QString& root, const QString& relative)
{
    QString path = root;
    // For "a/b" this checks or makes root/a first and root/a/b next, so each parent is there
    // before its child.
    for (const QString& part : relative.split(u'/', Qt::SkipEmptyParts)) {
        path += u'/' + part;
        ensureFolder(path);
    }
}

void writeMember(zip_t* zip, const Member& member, const QString& target)
{
    // Opening a link for writing would change the file it points to, possibly outside the folder.
    if (QFileInfo(target).isSymLink())
        throw UpdateError(u"la ruta pasa por un enlace: "_s + target);
    std::unique_ptr<zip_file_t, ZipFileDeleter> in(zip_fopen_index(zip, member.index, 0));
    if (!in)
        throw UpdateError(
            u"no se pudo leer %1 del archivo: %2"_s.arg(member.path, QString::fromUtf8(zip_strerror(zip))));
    QFile out(target);
    // A file already there, for instance from an earlier member with the same path, loses its old
    // content.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw UpdateError(u"no se pudo escribir %1: %2"_s.arg(target, out.errorString()));

    // Reading in 64 KiB pieces keeps memory use the same however large the member is.
    std::array<char, 64 * 1024> buffer{};
    qint64 written = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(in.get(), buffer.data(), buffer.size());
        if (n < 0)
            throw UpdateError(u"el contenido de %1 está dañado: %2"_s.arg(member.path, readErrorText(in.get())));
        if (n == 0)
            break;
        written += n;
        // The stored size was checked against the limit: a member may not grow past it.
        if (written > member.size)
            throw UpdateError(u"el contenido de %1 es más grande de lo declarado"_s.arg(member.path));
        if (out.write(buffer.data(), n) != n)
            throw UpdateError(u"no se pudo escribir %1: %2"_s.arg(target, out.errorString()));
    }
    // The loop above stops a member that is too long; this catches one that ends early, such as 90
    // bytes where 100 were declared.
    if (written != member.size)
        throw UpdateError(u"el contenido de %1 está incompleto"_s.arg(member.path));
    // One execute bit in the stored mode is enough to set them all: a member stored as 0744
    // becomes executable for group and others too. The remaining permissions stay as the system
    // gave them.
    if (member.executable)
        out.setPermissions(out.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser | QFileDevice::ExeGroup
                           | QFileDevice::ExeOther);
}

void writeMarker(const QString& destDir)
{
    const QString path = destDir + u'/' + markerName();
    if (QFileInfo(path).isSymLink())
        throw UpdateError(u"la ruta pasa por un enlace: "_s + path);
    QFile marker(path);
    if (!marker.open(QIODevice::WriteOnly | QIODevice::Truncate) || marker.write("brantel\n") < 0)
        throw UpdateError(u"no se pudo escribir %1: %2"_s.arg(path, marker.errorString()));
}

} // namespace

// Folders marked under a former name would no longer be recognised by removeLeftover if this
// changed.
QString markerName()
{
    return u".brantel-update"_s;
}

void unpack(const QString& zipPath, const QString& destDir, const Limits& limits)
{
    int code = 0;
    // ZIP_CHECKCONS makes libzip run stricter consistency checks and fail the open if they do not
    // hold. The smart pointer closes the archive on every exit, thrown errors included.
    std::unique_ptr<zip_t, ZipDeleter> zip(
        zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
    if (!zip)
        throw UpdateError(u"el archivo descargado no es un ZIP válido: "_s + zipErrorText(code));
    const std::vector<Member> members = checkedMembers(zip.get(), limits);

    // Only the last level of destDir is created, so its parent must exist. A folder already there
    // is accepted and is not emptied first.
    ensureFolder(destDir);
    // The marker goes in first: a folder left half filled is still recognised as ours.
    writeMarker(destDir);
    for (const Member& member : members) {
        if (member.folder) {
            ensureFolders(destDir, member.path);
            continue;
        }
        const qsizetype slash = member.path.lastIndexOf(u'/');
        // An archive may list a file without listing its folders, or list them later, so the
        // parents are made here as well. For "bin/x/app" that is "bin/x"; a top-level file has no
        // slash and needs none.
        if (slash > 0)
            ensureFolders(destDir, member.path.left(slash));
        writeMember(zip.get(), member, destDir + u'/' + member.path);
    }
}

// Returns false without touching anything unless dir is a real folder holding the marker as a real
// file. The marker's content is not read. A removal that fails throws
// std::filesystem::filesystem_error.
bool removeLeftover(const QString& dir)
{
    const QFileInfo info(dir);
    if (info.isSymLink() || !info.isDir())
        return false;
    const QFileInfo marker(dir + u'/' + markerName());
    if (marker.isSymLink() || !marker.isFile())
        return false;
    // remove_all deletes links themselves and never descends through them.
    std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(dir).toStdString()));
    return true;
}

} // namespace updatearchive
