/*
 * Runs a child program to its end with its three standard streams on pipes. ejecutar() makes the
 * pipes, blocks SIGPIPE, starts the child through lanzar(), closes the child's ends in this
 * process, then lets intercambiar() move the data and esperar() collect the exit status. The order
 * matters: the outputs are drained before the wait, since a child blocked on a full pipe would
 * never exit.
 */
#include "korvent/utils/proceso.h"

#include "korvent/utils/descriptor.h"
#include "korvent/utils/errores.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ; // NOLINT: the POSIX process environment

namespace korvent::proceso {

namespace {

// The error number is a parameter because posix_spawn() returns it instead of setting errno.
[[noreturn]] void fallaSistema(int errnum, const std::string& que)
{
    throw OSError(errnum, que + ": " + std::strerror(errnum));
}

using Fd = Descriptor;

struct Tubo
{
    Fd lectura;
    Fd escritura;
};

Tubo nuevoTubo()
{
    std::array<int, 2> fds{};
    // O_CLOEXEC keeps these descriptors out of the child, which gets only the dup2 copies.
    // Otherwise the child would hold the write end of its own input and never see that input end.
    if (::pipe2(fds.data(), O_CLOEXEC) != 0)
        fallaSistema(errno, "pipe");
    return Tubo{Fd(fds[0]), Fd(fds[1])};
}

/// Blocks SIGPIPE in this thread while the child's input is written (a child that stops reading
/// must not end the whole program), and discards a SIGPIPE left pending on the way out.
class SinSigpipe
{
public:
    SinSigpipe()
    {
        sigemptyset(&mPipe);
        sigaddset(&mPipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &mPipe, &mAnterior);
    }
    ~SinSigpipe()
    {
        const timespec cero{0, 0};
        // The zero timeout makes this return at once when nothing is pending. It must run before
        // the old mask comes back, or unblocking would deliver the signal.
        while (sigtimedwait(&mPipe, nullptr, &cero) > 0) {
        }
        pthread_sigmask(SIG_SETMASK, &mAnterior, nullptr);
    }
    SinSigpipe(const SinSigpipe&) = delete;
    SinSigpipe& operator=(const SinSigpipe&) = delete;

private:
    sigset_t mPipe{};
    sigset_t mAnterior{};
};

// Holds the settings and descriptor moves of one posix_spawn() call and destroys them afterwards;
// conectar() must be called before the spawn. Not copyable, since two copies would destroy the
// same objects.
class Atributos
{
public:
    Atributos()
    {
        posix_spawnattr_init(&mAttr);
        posix_spawn_file_actions_init(&mAcciones);
        // The child starts with no signal blocked and SIGPIPE at its default action.
        sigset_t vacio;
        sigemptyset(&vacio);
        // Without this the child would inherit the mask SinSigpipe set in the calling thread. The
        // default action is set as well because an ignored signal stays ignored across exec.
        posix_spawnattr_setsigmask(&mAttr, &vacio);
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        posix_spawnattr_setsigdefault(&mAttr, &pipe);
        posix_spawnattr_setflags(&mAttr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~Atributos()
    {
        posix_spawn_file_actions_destroy(&mAcciones);
        posix_spawnattr_destroy(&mAttr);
    }
    Atributos(const Atributos&) = delete;
    Atributos& operator=(const Atributos&) = delete;

    void conectar(int fd, int destino) { posix_spawn_file_actions_adddup2(&mAcciones, fd, destino); }
    posix_spawnattr_t* attr() { return &mAttr; }
    posix_spawn_file_actions_t* acciones() { return &mAcciones; }

private:
    posix_spawnattr_t mAttr{};
    posix_spawn_file_actions_t mAcciones{};
};

pid_t lanzar(const std::string& programa, const std::vector<std::string>& argumentos, Tubo& in, Tubo& out, Tubo& err)
{
    Atributos atributos;
    atributos.conectar(in.lectura.get(), STDIN_FILENO);
    atributos.conectar(out.escritura.get(), STDOUT_FILENO);
    atributos.conectar(err.escritura.get(), STDERR_FILENO);
    std::vector<char*> argv;
    // By convention the first argument is the program itself. The const_casts suit the C
    // signature, and the pointers stay valid because the strings outlive the call.
    argv.push_back(const_cast<char*>(programa.c_str()));
    for (const auto& a : argumentos)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, programa.c_str(), atributos.acciones(), atributos.attr(), argv.data(), environ);
    if (rc != 0)
        fallaSistema(rc, "No se pudo ejecutar " + programa);
    return pid;
}

// Feeds the child's input and drains its two outputs until all three pipes are done.
void intercambiar(const std::string& entrada, Fd& in, Fd& out, Fd& err, Resultado& r)
{
    // poll() promises room for some bytes only. A blocking write of a large input could stall here
    // while the child, in turn, waits for its output to be read.
    if (::fcntl(in.get(), F_SETFL, O_NONBLOCK) != 0)
        fallaSistema(errno, "fcntl");
    std::size_t escrito = 0;
    if (entrada.empty())
        in.cerrar();
    std::array<char, 65536> buf{};
    while (in.get() >= 0 || out.get() >= 0 || err.get() >= 0) {
        // poll() ignores negative descriptors, so a closed pipe keeps its slot and the indexes
        // stay fixed.
        std::array<pollfd, 3> fds{{{in.get(), POLLOUT, 0}, {out.get(), POLLIN, 0}, {err.get(), POLLIN, 0}}};
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            fallaSistema(errno, "poll");
        }
        // Hang-ups and errors count too, not just POLLOUT: the write then fails and the pipe gets
        // closed.
        if (in.get() >= 0 && fds[0].revents != 0) {
            const auto n = ::write(in.get(), entrada.data() + escrito, entrada.size() - escrito);
            if (n > 0)
                escrito += static_cast<std::size_t>(n);
            // A child that closed its input (EPIPE) gets no more of it; its output still counts.
            if ((n < 0 && errno != EAGAIN && errno != EINTR) || escrito == entrada.size())
                in.cerrar();
        }
        for (std::size_t i = 1; i < fds.size(); ++i) {
            Fd& fd = i == 1 ? out : err;
            if (fd.get() < 0 || fds[i].revents == 0)
                continue;
            // A result of 0 is end-of-file, which comes once no process holds the write end any
            // more.
            const auto n = ::read(fd.get(), buf.data(), buf.size());
            if (n > 0)
                (i == 1 ? r.salida : r.errores).append(buf.data(), static_cast<std::size_t>(n));
            else if (n == 0 || (errno != EAGAIN && errno != EINTR))
                fd.cerrar();
        }
    }
}

int esperar(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            fallaSistema(errno, "waitpid");
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    // A child ended by SIGKILL (9) gives 137.
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return status;
}

} // namespace

Resultado ejecutar(const std::string& programa, const std::vector<std::string>& argumentos, const std::string& entrada)
{
    if (!std::filesystem::path(programa).is_absolute())
        throw ValueError("El programa debe indicarse con su ruta completa: " + programa);
    Tubo in = nuevoTubo();
    Tubo out = nuevoTubo();
    Tubo err = nuevoTubo();
    const SinSigpipe sinSigpipe;
    const pid_t pid = lanzar(programa, argumentos, in, out, err);
    // While this process held the write ends, the reads would never reach end-of-file; with the
    // read end still open, writing to a child that stopped reading would not fail with EPIPE.
    in.lectura.cerrar();
    out.escritura.cerrar();
    err.escritura.cerrar();
    Resultado r;
    try {
        intercambiar(entrada, in.escritura, out.lectura, err.lectura, r);
    } catch (...) {
        // The child is not left behind as a zombie when the exchange fails.
        in.escritura.cerrar();
        out.lectura.cerrar();
        err.lectura.cerrar();
        esperar(pid);
        throw;
    }
    r.estado = esperar(pid);
    return r;
}

} // namespace korvent::proceso
