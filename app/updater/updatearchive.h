#pragma once

#include "updater/updateerror.h"

#include <QString>

/// The update folder "update" and the unpacking of an update archive into it.
///
/// The folder carries a marker file written by the updater when it fills the folder; a leftover
/// folder is deleted at the next start only when the marker is in it, so a folder of the user's
/// that happens to be called "update" is never touched.
namespace updatearchive {

/// The marker file's name inside the update folder.
QString markerName();

/// What an archive may unpack to.
struct Limits
{
    /// The sum of the members' unpacked sizes.
    qint64 maxTotalBytes = qint64{2} * 1024 * 1024 * 1024;
    /// The number of members.
    qint64 maxEntries = 10000;
};

/// Unpacks the ZIP archive @p zipPath into the folder @p destDir, made when missing, and writes the
/// marker into it. The whole member list is checked before anything is written: an absolute path,
/// a drive prefix, a ".." component, a link or other special file, an encrypted member, too many
/// members or a total beyond @p limits refuse the archive. While writing, no existing link on the way
/// is followed. Members keep their relative paths (a "." component is dropped, "\" counts as "/"),
/// existing files are overwritten, and a member marked executable by a Unix packer becomes
/// executable. A member whose data does not match its CRC-32 or its stored size is an error.
/// @throw UpdateError naming the archive's fault or the file that could not be written.
void unpack(const QString& zipPath, const QString& destDir, const Limits& limits = {});

/// Deletes the leftover update folder @p dir with everything in it, when it is a real folder (not a
/// link) holding the marker; links inside are removed themselves, never followed. Anything else
/// (no such folder, a plain file, a link, a folder without the marker) is left alone.
/// @return true when the folder was deleted.
/// @throw std::filesystem::filesystem_error when something in it cannot be deleted.
bool removeLeftover(const QString& dir);

} // namespace updatearchive
