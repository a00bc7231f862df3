// The launcher hand-off on the test's application object: how the launcher is started, and the
// failures that end in the "¡Atención!" box and a normal start.
#include "startuptest.h"

#include "core/errorlog.h"
#include "startup/launcher.h"
#include "testkit_qt/scripted.h"

using namespace Qt::StringLiterals;
using namespace startuptest;

namespace {

/// The program's own folder in these tests: a folder of the working folder.
const QString kPrograma = u"programa"_s;

// Resolves against the current working folder at the time of the call, and the file need not
// exist: with /t as working folder, "a" gives /t/programa/a.
QString enPrograma(const QString& name)
{
    return QDir(kPrograma).absoluteFilePath(name);
}

// Builds arguments like those of main: a writable name and a closing null pointer. True means the
// launcher was started, false that the normal start goes on.
bool handOff()
{
    int argc = 1;
    char name[] = "brantel";
    char* argv[] = {name, nullptr};
    return handOffToLauncher(argc, argv, QDir(kPrograma).absolutePath());
}

TEST(LauncherHandOff, TheLauncherIsStartedByItsAbsolutePathWithoutArguments)
{
    testkit::RecordingRunner runner;
    runner.exitCode = 7; // not looked at
    // The runner is a local object, so it is taken out again right after the call, ahead of the
    // first ASSERT, which could leave the test early with the pointer still installed.
    process::install(&runner);
    QDir().mkpath(kPrograma);
    writeScript(enPrograma(u"Brantel_Init.exe"_s), "exit 0\n");
    // The hand-off needs this file beside the launcher; with the launcher alone it tries to delete
    // it instead, as the second case of the next test does.
    testkit::writeFile(enPrograma(u".env.encrypted"_s).toStdString(), "x");

    EXPECT_TRUE(handOff());
    process::install(nullptr);
    ASSERT_EQ(runner.calls.size(), 1);
    EXPECT_EQ(runner.calls[0].program, enPrograma(u"Brantel_Init.exe"_s));
    EXPECT_TRUE(runner.calls[0].arguments.isEmpty());
    EXPECT_EQ(runner.calls[0].workingDirectory, QDir::currentPath());
    EXPECT_FALSE(runner.calls[0].detached);
    EXPECT_TRUE(testkit::prompter().shown().isEmpty());
}

TEST(LauncherHandOff, AFailureIsShownAndTheStartGoesOn)
{
    struct Case
    {
        const char* what;
        std::function<void()> setUp;
        QString message;
    };
    // The first case has both files, but the launcher is plain text that cannot be run. In the
    // second, writing "dentro" beneath it makes the launcher's name a folder with content, which
    // cannot be deleted as a file.
    const Case cases[] = {
        {"a launcher that cannot run",
         [] {
             testkit::writeFile(enPrograma(u"Brantel_Init.exe"_s).toStdString(), "no ejecutable");
             testkit::writeFile(enPrograma(u".env.encrypted"_s).toStdString(), "x");
         },
         u"No se pudo ejecutar el lanzador "_s},
        {"a leftover launcher that cannot be deleted",
         [] { testkit::writeFile(enPrograma(u"Brantel_Init.exe/dentro"_s).toStdString(), "x"); },
         u"No se pudo borrar el lanzador "_s},
    };
    errorlog::configure();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, the protected file of the first case would remain and send the second one
        // down the path that runs the launcher.
        QDir(kPrograma).removeRecursively();
        QDir().mkpath(kPrograma);
        testkit::prompter().reset();
        c.setUp();

        EXPECT_FALSE(handOff());
        // Stops here if no box was shown, since the lines below read the last one.
        ASSERT_EQ(testkit::prompter().shown().size(), 1);
        const testkit::Shown box = testkit::prompter().last();
        EXPECT_EQ(box.kind, prompts::Kind::Warning);
        EXPECT_EQ(box.title, u"¡Atención!"_s);
        EXPECT_TRUE(box.text.startsWith(u"Error inesperado: "_s + c.message)) << box.text.toStdString();
        EXPECT_FALSE(box.text.contains(u"Traceback"_s));
        // The log grows over the cases, so only its end is compared. The box's text begins with
        // "Error inesperado: ", 18 characters, and mid(18) leaves the bare exception message that
        // closes the record.
        EXPECT_TRUE(errorLog().endsWith(u"ERROR:root:"_s + box.text + u"\n\nTraceback:\n  en handOffToLauncher: "_s
                                        + (c.message.contains(u"borrar"_s) ? u"borrar "_s : u"ejecutar "_s)
                                        + enPrograma(u"Brantel_Init.exe"_s) + u"\nstd::runtime_error: "_s
                                        + box.text.mid(18) + u"\n"_s))
            << errorLog().toStdString();
        // The launcher stays where it is, to be tried again at the next start.
        EXPECT_TRUE(QFileInfo::exists(enPrograma(u"Brantel_Init.exe"_s)));
    }
}

} // namespace
