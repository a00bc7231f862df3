#pragma once

#include <source_location>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvent {

/// One step of an error's trace: where the error was raised or passed through.
struct Marco
{
    std::string filename;
    int lineno = 0;
    std::string function_name;
};

/// @brief Base of the package's errors. Each carries its kind's name (what the result attributes
/// show, e.g. "RuntimeError"), its message and its trace: the frame where it was raised and the
/// frames of the error-capturing wrappers it passed through, outermost first.
class Error : public std::runtime_error
{
public:
    Error(std::string kind, std::string message, std::source_location where = std::source_location::current());

    /// The kind's own name ("RuntimeError", "SoapFault").
    [[nodiscard]] const std::string& kind() const noexcept { return mKind; }
    /// The module that defines the kind, "" for the core kinds; it prefixes the one-line description.
    [[nodiscard]] virtual std::string module() const { return {}; }
    [[nodiscard]] const std::string& message() const noexcept { return mMessage; }
    [[nodiscard]] const std::vector<Marco>& frames() const noexcept { return mFrames; }
    /// True when the error means the connection to the peer was lost (reset or aborted).
    [[nodiscard]] virtual bool conexionPerdida() const { return false; }
    /// Records a frame the error passed through on its way out (it becomes the outermost).
    void addOuterFrame(Marco marco);

private:
    std::string mKind;
    std::string mMessage;
    std::vector<Marco> mFrames;
};

/// The frame of a source location, with the bare function name ("SetTicketAcceso").
Marco marcoDe(const std::source_location& where);

#define KORVENT_ERROR_KIND(Name)                                                                                       \
    class Name : public Error                                                                                          \
    {                                                                                                                  \
    public:                                                                                                            \
        explicit Name(std::string message, std::source_location where = std::source_location::current())               \
            : Error(#Name, std::move(message), where)                                                                  \
        {}                                                                                                             \
    };

/// A failure of the program's logic or of a service exchange that fits no other kind.
KORVENT_ERROR_KIND(RuntimeError)
/// A value of the right kind with a wrong content (a text that is no number, bad XML).
KORVENT_ERROR_KIND(ValueError)
/// A value of the wrong kind.
KORVENT_ERROR_KIND(TypeError)
/// A missing key of a record.
KORVENT_ERROR_KIND(KeyError)
/// A position outside a list.
KORVENT_ERROR_KIND(IndexError)
/// An unknown name (a text encoding, a transport).
KORVENT_ERROR_KIND(LookupError)

#undef KORVENT_ERROR_KIND

/// @brief An operating-system error with its error number (errno, or a Windows Sockets code).
class OSError : public Error
{
public:
    OSError(int errnum, std::string message, std::source_location where = std::source_location::current());
    [[nodiscard]] int errnum() const noexcept { return mErrno; }
    /// 10054/10053 (the Windows Sockets codes) or ECONNRESET/ECONNABORTED.
    [[nodiscard]] bool conexionPerdida() const override;

private:
    int mErrno;
};

/// @brief A SOAP fault answered by a service: its fault code and fault text.
class SoapFault : public Error
{
public:
    SoapFault(std::string faultcode, std::string faultstring,
              std::source_location where = std::source_location::current());
    [[nodiscard]] std::string module() const override { return "korvent.soap"; }
    [[nodiscard]] const std::string& faultcode() const noexcept { return mFaultcode; }
    [[nodiscard]] const std::string& faultstring() const noexcept { return mFaultstring; }

private:
    std::string mFaultcode;
    std::string mFaultstring;
};

/// @brief The description of the error being handled, as the error-capturing wrappers record it.
struct ExceptionInfo
{
    std::string filename;      ///< file of the innermost frame in the wanted source file, or ""
    int lineno = 0;            ///< its line, or 0
    std::string function_name; ///< its function, or ""
    std::string code;          ///< the source text of that line, trimmed, when the file can be read
    std::string msg;           ///< "Kind: message\n" ("Kind\n" for an empty message), or "<no disponible>"
    std::string name;          ///< the kind's name, or "Exception"
    std::string tb;            ///< the full trace text ending with msg, or ""
};

/// @brief Describes the exception being handled (call it inside a catch block).
/// @param current_filename the source file whose innermost frame is wanted; empty for the caller's own.
/// @param index accepted for callers that pass it; not used.
/// Never throws: each field falls back on its own default.
ExceptionInfo exception_info(const std::string& current_filename = {}, int index = -1,
                             std::source_location caller = std::source_location::current());

/// True when @p error is a package error that says the connection was lost (see Error::conexionPerdida):
/// an OSError numbered 10054/10053 or ECONNRESET/ECONNABORTED, or an HTTP transport error of a failed
/// send, a failed receive or an empty reply.
bool conexionPerdida(const std::exception& error);

} // namespace korvent
