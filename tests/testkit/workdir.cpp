/*
 * Gives each googletest test a temporary folder tree and points the process's environment and
 * working folder into it. The listener builds the tree when a test starts and takes it down when
 * it ends. In between, the folder functions derive their paths from the root kept in state();
 * outside a test that root is empty and they throw. As environment and working folder belong to
 * the whole process, tests in one process cannot run side by side.
 */
#include "testkit/workdir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace testkit {

namespace {

struct State
{
    fs::path root;
    fs::path originalCwd;
    std::vector<std::function<void()>> hooks;
};

// Built on first use, so a hook can be registered even while other static objects are being
// initialised.
State& state()
{
    static State s;
    return s;
}

void setEnv(const char* name, const fs::path& value)
{
    ::setenv(name, value.c_str(), 1);
}

class WorkdirListener final : public ::testing::EmptyTestEventListener
{
public:
    explicit WorkdirListener(bool copyProgramFiles) : mCopy(copyProgramFiles) {}

    void OnTestStart(const ::testing::TestInfo& /*info*/) override
    {
        auto& s = state();
        std::string pattern = (fs::temp_directory_path() / "brantel-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        // Must be set before the calls below, which all reach the root through testRoot().
        s.root = pattern;
        s.originalCwd = fs::current_path();
        fs::create_directories(workDir());
        fs::create_directories(dataHome());
        fs::create_directories(configHome());
        fs::create_directories(homeDir() / ".cache");
        setEnv("HOME", homeDir());
        setEnv("XDG_DATA_HOME", dataHome());
        setEnv("XDG_CONFIG_HOME", configHome());
        setEnv("XDG_CACHE_HOME", homeDir() / ".cache");
        ::unsetenv("LOCALAPPDATA");
        if (mCopy)
            copyProgramFiles();
        fs::current_path(workDir());
        // Hooks run last, in the order registered, so they can rely on the folders, the variables
        // and the working folder.
        for (const auto& hook : s.hooks)
            hook();
    }

    void OnTestEnd(const ::testing::TestInfo& /*info*/) override
    {
        auto& s = state();
        std::error_code ec;
        // Leaves the folder before it is removed. The error_code forms keep a failed clean-up from
        // throwing out of the listener.
        fs::current_path(s.originalCwd, ec);
        // Being set is enough, even to an empty value.
        if (std::getenv("BRANTEL_KEEP_TEST_DIRS") == nullptr)
            fs::remove_all(s.root, ec);
        s.root.clear();
    }

private:
    static void copyProgramFiles()
    {
        for (const char* name : {"assets", "translations", "facturacion"}) {
            const auto from = programDir() / name;
            if (fs::exists(from))
                fs::copy(from, workDir() / name, fs::copy_options::recursive);
        }
    }

    bool mCopy;
};

} // namespace

fs::path programDir()
{
    return BRANTEL_PROGRAM_DIR;
}
fs::path sourceDir()
{
    return BRANTEL_SOURCE_DIR;
}

fs::path testRoot()
{
    if (state().root.empty())
        throw std::logic_error("testkit: no test is running");
    return state().root;
}

fs::path workDir()
{
    return testRoot() / "work";
}
fs::path homeDir()
{
    return testRoot() / "home";
}
fs::path dataHome()
{
    return homeDir() / ".local" / "share";
}
fs::path configHome()
{
    return homeDir() / ".config";
}

// Googletest takes ownership of the listener. Call this once, before the tests run: a second call
// would add another listener, and both would share the same state.
void installWorkdirListener(bool copyProgramFiles)
{
    ::testing::UnitTest::GetInstance()->listeners().Append(new WorkdirListener(copyProgramFiles));
}

// A hook stays for the rest of the process; one added inside a test body first runs at the next
// test.
void onEachTestStart(std::function<void()> hook)
{
    state().hooks.push_back(std::move(hook));
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("testkit: cannot read " + path.string());
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeFile(const fs::path& path, const std::string& content)
{
    // A bare file name has no parent folder to create. Existing content is replaced, and binary
    // mode leaves line ends as given.
    if (path.has_parent_path())
        fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out)
        throw std::runtime_error("testkit: cannot write " + path.string());
}

} // namespace testkit
