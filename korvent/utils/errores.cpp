/*
 * Gives errors a kind, a message and a list of frames, and describes the exception being handled
 * as text. An Error starts with the frame where it was built, and addOuterFrame() puts callers
 * ahead of it. exception_info() rethrows the current exception through describir(), picks the
 * frame that belongs to the wanted file and composes a traceback that quotes source lines when
 * they can be read.
 */
#include "korvent/utils/errores.h"

#include <cerrno>
#include <cxxabi.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <typeinfo>

namespace fs = std::filesystem;

namespace korvent {

namespace {

// The work is on the text of the path, so the file need not exist and symbolic links are not
// followed. If fs::absolute() reports an error, the path as given is used.
std::string normalizado(const std::string& path)
{
    std::error_code ec;
    const auto abs = fs::absolute(path, ec);
    return (ec ? fs::path(path) : abs).lexically_normal().string();
}

std::string recortado(const std::string& s)
{
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

// The text of one line of a source file, trimmed; "" when the file cannot be read.
std::string lineaFuente(const std::string& file, int lineno)
{
    std::ifstream in(file);
    std::string line;
    // Lines count from 1; zero, a negative number or one past the end gives the empty string.
    for (int i = 1; i <= lineno && std::getline(in, line); ++i) {
        if (i == lineno)
            return recortado(line);
    }
    return {};
}

std::string demangled(const char* mangled)
{
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                           &std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(mangled);
}

std::string sinCalificar(const std::string& name)
{
    const auto pos = name.rfind("::");
    return pos == std::string::npos ? name : name.substr(pos + 2);
}

struct Descripcion
{
    std::vector<Marco> frames;
    std::string name;
    std::string qualified;
    std::string message;
};

// What the exception being handled says of itself; false when it is no std::exception.
bool describir(std::exception_ptr ep, Descripcion& out)
{
    if (!ep)
        return false;
    // Rethrowing gives access to the type behind an exception_ptr. Error is caught before
    // std::exception, its base, because it carries frames; for other exceptions the list stays
    // empty.
    try {
        std::rethrow_exception(ep);
    } catch (const Error& e) {
        out.frames = e.frames();
        out.name = e.kind();
        out.qualified = e.module().empty() ? e.kind() : e.module() + "." + e.kind();
        out.message = e.message();
    } catch (const std::exception& e) {
        out.qualified = demangled(typeid(e).name());
        out.name = sinCalificar(out.qualified);
        out.message = e.what();
    } catch (...) {
        return false;
    }
    return true;
}

std::string trazaCompleta(const Descripcion& d, const std::string& msg)
{
    std::string tb = "Traceback (most recent call last):\n";
    for (const auto& f : d.frames) {
        tb += "  File \"" + f.filename + "\", line " + std::to_string(f.lineno) + ", in " + f.function_name + "\n";
        const auto code = lineaFuente(f.filename, f.lineno);
        if (!code.empty())
            tb += "    " + code + "\n";
    }
    return tb + msg;
}

} // namespace

// The base copies message before the member moves from it, since bases are initialised first.
Error::Error(std::string kind, std::string message, std::source_location where)
    : std::runtime_error(message), mKind(std::move(kind)), mMessage(std::move(message))
{
    mFrames.push_back(marcoDe(where));
}

void Error::addOuterFrame(Marco marco)
{
    // Frames run from the outermost to the innermost, the order in which the traceback prints
    // them.
    mFrames.insert(mFrames.begin(), std::move(marco));
}

Marco marcoDe(const std::source_location& where)
{
    std::string fn = where.function_name();
    const auto paren = fn.find('(');
    if (paren != std::string::npos)
        fn.resize(paren);
    // find_last_of() looks for either character, not the pair: "int korvent::leer(int)" is cut to
    // "int korvent::leer" and then to "leer".
    const auto sep = fn.find_last_of(": ");
    if (sep != std::string::npos)
        fn = fn.substr(sep + 1);
    return Marco{where.file_name(), static_cast<int>(where.line()), fn};
}

OSError::OSError(int errnum, std::string message, std::source_location where)
    : Error("OSError", std::move(message), where), mErrno(errnum)
{}

bool OSError::conexionPerdida() const
{
    return mErrno == 10054 || mErrno == 10053 || mErrno == ECONNRESET || mErrno == ECONNABORTED;
}

SoapFault::SoapFault(std::string faultcode, std::string faultstring, std::source_location where)
    : Error("SoapFault", faultcode + ": " + faultstring, where), mFaultcode(std::move(faultcode)),
      mFaultstring(std::move(faultstring))
{}

ExceptionInfo exception_info(const std::string& current_filename, int /*index*/, std::source_location caller)
{
    ExceptionInfo info;
    // ejecutar() compares msg with this exact text to tell that no description was made, so both
    // must change together.
    info.msg = "<no disponible>";
    info.name = "Exception";
    try {
        Descripcion d;
        if (!describir(std::current_exception(), d))
            return info;
        info.name = d.name;
        info.msg = d.qualified + (d.message.empty() ? "" : ": " + d.message) + "\n";
        // A file name passed in is compared as it stands, so it must already be absolute and
        // normalised to match a frame.
        const std::string wanted = current_filename.empty() ? normalizado(caller.file_name()) : current_filename;
        // There is no early exit, so the last match wins: the innermost frame in that file.
        for (const auto& f : d.frames) {
            if (normalizado(f.filename) == wanted) {
                info.filename = f.filename;
                info.lineno = f.lineno;
                info.function_name = f.function_name;
                info.code = lineaFuente(f.filename, f.lineno);
            }
        }
        info.tb = trazaCompleta(d, info.msg);
    } catch (...) { // NOLINT: the description must never fail; what was filled in stays
    }
    return info;
}

bool conexionPerdida(const std::exception& error)
{
    // An exception outside the Error family gives a null pointer here and so counts as false.
    const auto* e = dynamic_cast<const Error*>(&error);
    return e != nullptr && e->conexionPerdida();
}

} // namespace korvent
