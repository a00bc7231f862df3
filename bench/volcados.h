// Counting the flushes to disk of a benchmark, and keeping the program's own lines out of its figures.
// Include it in one source of a benchmark: it replaces fsync and fdatasync for that program.
#pragma once

#include <atomic>
#include <cstdio>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace volcados {

/// Flushes (fsync and fdatasync calls) since the program started.
inline std::atomic<long> gSyncs{0};

template <typename F>
F realFunction(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

/// Sends standard output to /dev/null while it lives.
class QuietStdout
{
public:
    QuietStdout() : mSaved(::dup(STDOUT_FILENO))
    {
        std::fflush(stdout);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::close(null);
    }
    ~QuietStdout()
    {
        std::fflush(stdout);
        ::dup2(mSaved, STDOUT_FILENO);
        ::close(mSaved);
    }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

private:
    int mSaved;
};

} // namespace volcados

// SQLite flushes through these; the benchmark counts the calls on their way to the C library.
extern "C" int fsync(int fd)
{
    ++volcados::gSyncs;
    static const auto real = volcados::realFunction<int (*)(int)>("fsync");
    return real(fd);
}

extern "C" int fdatasync(int fd)
{
    ++volcados::gSyncs;
    static const auto real = volcados::realFunction<int (*)(int)>("fdatasync");
    return real(fd);
}
