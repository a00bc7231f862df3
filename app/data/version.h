#pragma once

#include <QString>

/// The program version and the comparison of version numbers. The database stamps the version it
/// was last migrated to; the update check compares it with the version the update service offers.
namespace version {

/// The program version string, "1.1.10".
QString actual();

/// Compares two dotted version numbers part by part, as numbers: "1.1.10" is newer than "1.1.9".
/// Missing parts count as 0 ("1.2" equals "1.2.0"). A part that does not start with digits counts as
/// 0. Text after a part's digits marks a pre-release: "1.0.0-beta" is older than "1.0.0"; two such
/// texts break a tie by plain text comparison.
/// @return a negative number when @p a is older than @p b, 0 when they are equal, positive when newer.
int compare(const QString& a, const QString& b);

} // namespace version
