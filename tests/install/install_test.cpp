// The install step of `make run`: the built program is copied into a program folder outside the
// build tree and runs there, so the shop's data it writes survives a reinstall and `make clean`.
#include "startup/startuptest.h"

#include <QDir>
#include <QFileInfo>

#include <utility>

using namespace Qt::StringLiterals;
using namespace startuptest;

namespace {

namespace fs = std::filesystem;

/// Runs make in the source tree with @p arguments; its exit status.
int make(const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(u"make"_s, QStringList{u"--no-print-directory"_s, u"-C"_s, qpath(testkit::sourceDir())} + arguments);
    if (!process.waitForFinished(300000))
        return -1;
    if (process.exitCode() != 0)
        ADD_FAILURE() << process.readAll().toStdString();
    return process.exitCode();
}

TEST(Install, TheShopsDataLivesOutsideTheBuildTreeAndSurvivesReinstallAndClean)
{
    const fs::path programa = testkit::testRoot() / "programa";
    const QString build = qpath(testkit::programDir().parent_path());
    const QStringList install{u"install-program"_s, u"BUILD="_s + build, u"PROGRAM_DIR="_s + qpath(programa)};
    ASSERT_EQ(make(install), 0);
    EXPECT_TRUE(QFileInfo(qpath(programa / "brantel")).isExecutable());
    EXPECT_TRUE(QFileInfo(qpath(programa / "brantel-provision")).isExecutable());
    EXPECT_TRUE(fs::exists(programa / "assets" / "ui" / "main_2.ui"));
    EXPECT_TRUE(fs::exists(programa / "translations" / "qt_es.qm"));
    EXPECT_FALSE(fs::exists(programa / "data"));

    // The installed program, started in its folder as `make run` does, writes the shop there.
    QDir::setCurrent(qpath(programa));
    ASSERT_EQ(runToEnd(qpath(programa / "brantel-provision")), 0);
    {
        Program running(qpath(programa / "brantel"));
        EXPECT_TRUE(waitUntil([] { return QFile::exists(u"data/db/data.db"_s); }));
    }
    const fs::path base = programa / "data" / "db" / "data.db";
    const std::string contenido = testkit::readFile(base);
    testkit::writeFile(programa / "data" / "backup" / "db_backup_2026-01-01.db", "respaldo");

    // A second install and a clean of build folders leave it all in place.
    ASSERT_EQ(make(install), 0);
    const fs::path obra = testkit::testRoot() / "obra";
    testkit::writeFile(obra / "bin" / "brantel", "viejo");
    testkit::writeFile(obra / "pruebas" / "x", "x");
    ASSERT_EQ(make({u"clean"_s, u"BUILD="_s + qpath(obra / "bin"), u"TEST_BUILD="_s + qpath(obra / "pruebas")}), 0);
    EXPECT_FALSE(fs::exists(obra / "bin"));
    EXPECT_FALSE(fs::exists(obra / "pruebas"));
    EXPECT_EQ(testkit::readFile(base), contenido);
    EXPECT_EQ(testkit::readFile(programa / "data" / "backup" / "db_backup_2026-01-01.db"), "respaldo");
}

/// Runs the font check @p program from another working folder; its exit status and output.
std::pair<int, QString> fontCheck(const QString& program)
{
    QProcess process;
    process.setWorkingDirectory(QDir::tempPath());
    process.start(program, {});
    if (!process.waitForFinished(60000))
        return {-1, {}};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput())};
}

TEST(Install, TheFontCheckReportsTheFontBesideTheInstalledProgram)
{
    const fs::path programa = testkit::testRoot() / "programa";
    ASSERT_EQ(make({u"install-program"_s, u"BUILD="_s + qpath(testkit::programDir().parent_path()),
                    u"PROGRAM_DIR="_s + qpath(programa)}),
              0);
    const QString check = qpath(programa / "brantel-fuente");
    ASSERT_TRUE(QFileInfo(check).isExecutable());
    const QString fuente = qpath(fs::canonical(programa) / "data" / "fonts" / "arial.ttf");

    EXPECT_EQ(fontCheck(check), std::make_pair(0, u"Fuente no encontrada en: "_s + fuente + u"\n"_s));
    EXPECT_FALSE(fs::exists(programa / "data")); // it only reports

    testkit::writeFile(programa / "data" / "fonts" / "arial.ttf", "fuente");
    EXPECT_EQ(fontCheck(check), std::make_pair(0, u"Fuente encontrada en: "_s + fuente + u"\n"_s));
    EXPECT_EQ(testkit::readFile(programa / "data" / "fonts" / "arial.ttf"), "fuente");
}

TEST(Install, TheDefaultProgramFolderIsNotInTheBuildTree)
{
    QProcess process;
    process.start(u"make"_s,
                  {u"--no-print-directory"_s, u"-n"_s, u"-C"_s, qpath(testkit::sourceDir()), u"install-program"_s});
    ASSERT_TRUE(process.waitForFinished(60000));
    const QString plan = QString::fromUtf8(process.readAllStandardOutput());
    const QString home = qEnvironmentVariable("XDG_DATA_HOME");
    EXPECT_TRUE(plan.contains(u"--prefix \""_s + home + u"/Brantel-programa\""_s)) << plan.toStdString();
}

} // namespace
