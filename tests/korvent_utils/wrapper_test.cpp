// The web-service wrapper and the simple wrapper: what each kind of failure leaves in the result
// attributes, with LanzarExcepciones on and off.
#include "korvent/soap/soapclient.h"
#include "korvent/utils/basews.h"
#include "korvent/utils/capturar.h"
#include "korvent/utils/errores.h"
#include "korvent/utils/http.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <string>

namespace {

using korvent::BaseWS;
using korvent::Registro;
using korvent::Valor;

// The order is used as an index into the names below, so a new value needs its name at the same
// position.
enum class Falla { Fault, OtherError, ResetThenSuccess, ResetsUsedUp, HttpResetsUsedUp };

struct Caso
{
    Falla falla;
    // Copied to LanzarExcepciones: whether a failure is thrown to the caller or just recorded.
    bool lanzar;
};

void PrintTo(const Caso& c, std::ostream* os)
{
    *os << static_cast<int>(c.falla) << (c.lanzar ? "/lanzar" : "/no lanzar");
}

// Gives each case a readable test name, such as Fault_NoLanzar. The pair of failure and flag has
// to be unique in the table.
std::string nombre(const testing::TestParamInfo<Caso>& p)
{
    static const char* nombres[] = {"Fault", "OtherError", "ResetThenSuccess", "ResetsUsedUp", "HttpResetsUsedUp"};
    return std::string(nombres[static_cast<int>(p.param.falla)]) + (p.param.lanzar ? "_Lanzar" : "_NoLanzar");
}

// A client whose one operation fails as the case says; the SOAP client's texts change at every
// attempt so the copy after the operation can be checked.
class Cliente : public BaseWS
{
public:
    int intentos = 0;
    int inicializado = 0;

    // The wrapper copies the XML texts from this client; an object without one ends with empty
    // texts.
    Cliente() { client = std::make_shared<korvent::soap::SoapClient>(); }

    // Runs the base version first, so its reset still takes place before the call is counted.
    void inicializar() override
    {
        BaseWS::inicializar();
        ++inicializado;
    }

    // The result is empty when the operation failed and the error was only recorded. The wrapper
    // runs the lambda during this call, so capturing the parameters by reference is enough.
    std::optional<std::string> Operar(Falla falla, Registro opciones = {})
    {
        return korvent::inicializar_y_capturar_excepciones(*this, std::move(opciones), [&](const Registro&) {
            // Counted before anything can throw, so failed attempts are included.
            ++intentos;
            client->xml_request = "<req n='" + std::to_string(intentos) + "'/>";
            client->xml_response = "<resp n='" + std::to_string(intentos) + "'/>";
            switch (falla) {
            case Falla::Fault:
                throw korvent::SoapFault("ns1:cms.cert.untrusted", "Certificado no emitido por AC de confianza");
            case Falla::OtherError:
                throw korvent::RuntimeError("algo salió mal");
            case Falla::ResetThenSuccess:
                // Only the first attempt fails. The code is the Windows one for a reset connection
                // and has to be recognised like ECONNRESET.
                if (intentos == 1)
                    throw korvent::OSError(10054, "[WinError 10054] conexión reiniciada");
                return std::string("ok");
            case Falla::ResetsUsedUp:
                throw korvent::OSError(ECONNRESET, "[Errno 104] Connection reset by peer");
            case Falla::HttpResetsUsedUp:
                // A lost connection reported by the HTTP layer is a different type from OSError,
                // yet it has to be retried in the same way.
                throw korvent::http::HttpError(56, "Failure when receiving data from the peer");
            }
            // The listed failures all return or throw inside the switch; this covers a value
            // outside them.
            return std::string("inalcanzable");
        });
    }
};

class Wrapper : public testing::TestWithParam<Caso>
{};

TEST_P(Wrapper, RecordsTheFailureAndPassesItOnOnlyWhenAsked)
{
    const auto [falla, lanzar] = GetParam();
    Cliente ws;
    ws.LanzarExcepciones = lanzar;
    // Leftovers from an earlier operation, which must not survive into this one.
    ws.ErrCode = "viejo";
    ws.Errores = {"viejo"};

    // Stays empty when the call throws, so one check serves both ways of failing.
    std::optional<std::string> resultado;
    bool lanzada = false;
    try {
        resultado = ws.Operar(falla);
    } catch (const std::exception&) {
        lanzada = true;
    }

    const bool exito = falla == Falla::ResetThenSuccess;
    // A lost connection gets a second attempt with the default setting; a fault or any other error
    // ends the operation at the first.
    const int intentosEsperados = falla == Falla::Fault || falla == Falla::OtherError ? 1 : 2;
    EXPECT_EQ(ws.intentos, intentosEsperados);
    // The flag alone does not cause a throw: a retry that succeeds hides the first error from the
    // caller.
    EXPECT_EQ(lanzada, lanzar && !exito);
    EXPECT_EQ(resultado.has_value(), exito);
    if (exito) {
        EXPECT_EQ(*resultado, "ok");
    }
    EXPECT_TRUE(ws.Errores.empty());
    // The copy of the last exchange, whatever the outcome.
    EXPECT_EQ(ws.XmlRequest, "<req n='" + std::to_string(intentosEsperados) + "'/>");
    EXPECT_EQ(ws.XmlResponse, "<resp n='" + std::to_string(intentosEsperados) + "'/>");

    switch (falla) {
    case Falla::Fault:
        EXPECT_EQ(ws.ErrCode, "ns1:cms.cert.untrusted");
        EXPECT_EQ(ws.ErrMsg, "Certificado no emitido por AC de confianza");
        // A fault is recorded as code and text, with both parts also kept separately, and without
        // a traceback. This is the same with the flag on or off.
        EXPECT_EQ(ws.Excepcion, "ns1:cms.cert.untrusted: Certificado no emitido por AC de confianza");
        EXPECT_EQ(ws.Traceback, "");
        break;
    case Falla::OtherError:
        EXPECT_EQ(ws.ErrCode, "");
        EXPECT_EQ(ws.Excepcion, "RuntimeError: algo salió mal\n");
        // For errors other than faults, ErrMsg is filled only when the error is not passed on;
        // Excepcion is filled either way.
        EXPECT_EQ(ws.ErrMsg, lanzar ? "" : ws.Excepcion);
        // Searching backwards from position 0 tests whether the text starts with this line.
        EXPECT_EQ(ws.Traceback.rfind("Traceback (most recent call last):\n", 0), 0u) << ws.Traceback;
        // The traceback names the method that called the wrapper.
        EXPECT_NE(ws.Traceback.find("in Operar"), std::string::npos) << ws.Traceback;
        EXPECT_TRUE(ws.Traceback.ends_with("RuntimeError: algo salió mal\n")) << ws.Traceback;
        break;
    case Falla::ResetThenSuccess:
        EXPECT_EQ(ws.Excepcion, "");
        EXPECT_EQ(ws.ErrMsg, "");
        EXPECT_EQ(ws.Traceback, "");
        // The first error leaves no mark in the result attributes; the debug log is the place
        // where it can still be seen.
        EXPECT_EQ(ws.DebugLog(), "OSError: [WinError 10054] conexión reiniciada\n\n\r");
        break;
    case Falla::ResetsUsedUp:
    case Falla::HttpResetsUsedUp: {
        // Every attempt lost its connection: recorded like any other error, never an empty success.
        const std::string msg = falla == Falla::ResetsUsedUp
                                    ? "OSError: [Errno 104] Connection reset by peer\n"
                                    : "korvent.utils.http.HttpError: Failure when receiving data from the peer\n";
        EXPECT_EQ(ws.Excepcion, msg);
        EXPECT_EQ(ws.ErrMsg, lanzar ? "" : msg);
        EXPECT_TRUE(ws.Traceback.ends_with(msg));
        // One entry per attempt, so the message appears twice.
        EXPECT_EQ(ws.DebugLog(), msg + "\n\r" + msg + "\n\r");
        break;
    }
    }
}

INSTANTIATE_TEST_SUITE_P(Casos, Wrapper,
                         testing::Values(Caso{Falla::Fault, true}, Caso{Falla::Fault, false},
                                         Caso{Falla::OtherError, true}, Caso{Falla::OtherError, false},
                                         Caso{Falla::ResetThenSuccess, true}, Caso{Falla::ResetThenSuccess, false},
                                         Caso{Falla::ResetsUsedUp, true}, Caso{Falla::ResetsUsedUp, false},
                                         Caso{Falla::HttpResetsUsedUp, false}),
                         nombre);

TEST(Wrapper, AFaultIsNeverRetriedAndOtherOsErrorsAreNot)
{
    Cliente ws;
    ws.LanzarExcepciones = false;
    // Leaves room for several attempts, so the single one counted below is due to the kind of
    // error and not to the limit.
    ws.reintentos = 5;
    EXPECT_FALSE(ws.Operar(Falla::Fault));
    EXPECT_EQ(ws.intentos, 1);

    int intentos = 0;
    const auto r = korvent::inicializar_y_capturar_excepciones(ws, [&] {
        ++intentos;
        // Also an operating system error about the connection, but a timeout and not a reset, so
        // it is not tried again.
        throw korvent::OSError(ETIMEDOUT, "[Errno 110] Connection timed out");
        // Never reached; it gives the lambda a result type, here int.
        return 1;
    });
    EXPECT_FALSE(r);
    EXPECT_EQ(intentos, 1);
    EXPECT_EQ(ws.ErrMsg, "OSError: [Errno 110] Connection timed out\n");
}

TEST(Wrapper, NoRetriesMeansOneAttempt)
{
    Cliente ws;
    ws.LanzarExcepciones = false;
    // Zero does not skip the operation: it runs once, and its failure is recorded and logged as
    // usual.
    ws.reintentos = 0;
    EXPECT_FALSE(ws.Operar(Falla::ResetsUsedUp));
    EXPECT_EQ(ws.intentos, 1);
    EXPECT_EQ(ws.DebugLog(), "OSError: [Errno 104] Connection reset by peer\n\n\r");
}

TEST(Wrapper, ParamsInOverrideTheCallersOptionsAndAreEmptiedEvenOnFailure)
{
    BaseWS ws;
    ws.LanzarExcepciones = false;
    ws.SetParametro("a", 1);
    // A numeric key is stored as text, and setting it again replaces the value: the operation sees
    // one entry '5' with the second text.
    ws.SetParametro(5, "cinco");
    ws.SetParametro(5, "otra vez cinco");
    ws.params_out.set("viejo", 1);

    Registro recibido;
    const auto r =
        korvent::inicializar_y_capturar_excepciones(ws, Registro{{"a", 0}, {"b", 2}}, [&](const Registro& kw) {
            // Copied out so the options can be inspected after the call, when params_in has been
            // emptied.
            recibido = kw;
            return kw.at("a").as_int();
        });
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, 1);
    // For a, which both sides give, the parameter 1 wins over the option 0, while b passes through
    // unchanged.
    EXPECT_EQ(Valor(recibido).repr(), "{'a': 1, 'b': 2, '5': 'otra vez cinco'}");
    EXPECT_TRUE(ws.params_in.empty());
    EXPECT_TRUE(ws.params_out.empty());
    // Asking for a parameter that is no longer there gives an empty text, not an error.
    EXPECT_EQ(ws.GetParametro("viejo"), "");

    // An operation that takes no named options fails on them, and they are gone all the same.
    ws.SetParametro("a", 1);
    // The leftover parameter makes the call fail before it can take the ticket. With the flag off
    // this shows as an empty result and a recorded TypeError.
    EXPECT_FALSE(ws.SetTicketAcceso("<ticket/>"));
    EXPECT_EQ(ws.Excepcion, "TypeError: got an unexpected keyword argument 'a'\n");
    EXPECT_TRUE(ws.params_in.empty());
}

TEST(Wrapper, WithoutAClientTheXmlTextsStayEmpty)
{
    BaseWS ws;
    // Old texts that would look like this operation's exchange if they were kept.
    ws.XmlRequest = "<x/>";
    ws.XmlResponse = "<y/>";
    EXPECT_EQ(korvent::inicializar_y_capturar_excepciones(ws, [] { return 7; }), 7);
    EXPECT_EQ(ws.XmlRequest, "");
    EXPECT_EQ(ws.XmlResponse, "");
}

TEST(Wrapper, AnErrorPassedOnIsTheSameError)
{
    Cliente ws;
    try {
        // The flag is not set here, so this also shows that passing errors on is the default.
        ws.Operar(Falla::Fault);
        FAIL() << "the fault should reach the caller";
    } catch (const korvent::SoapFault& f) {
        EXPECT_EQ(f.faultcode(), "ns1:cms.cert.untrusted");
    }
    // The copy of the XML is made even when the error leaves the wrapper.
    EXPECT_EQ(ws.XmlRequest, "<req n='1'/>");
}

// An object of the simple wrapper: the PDF renderer and the registry client are such objects.
struct Simple
{
    int inicializado = 0;
    // Starts with old text, so a wrapper that recorded nothing would be noticed.
    std::string Excepcion = "previa";
    std::string Traceback = "previo";
    bool LanzarExcepciones = false;
    // Just counts. It clears nothing, which lets the test see what the wrapper itself does to the
    // attributes.
    void inicializar() { ++inicializado; }
};

TEST(SimpleWrapper, RecordsTheKindNameAndTheOneLineMessage)
{
    Simple obj;
    // The result type is written out because a body that only throws would give void. The check is
    // that the optional is empty.
    EXPECT_FALSE(korvent::inicializar_y_capturar_excepciones_simple(
        obj, []() -> bool { throw korvent::KeyError("'imp_total'"); }));
    EXPECT_EQ(obj.inicializado, 1);
    // Here Excepcion holds just the kind of error and Traceback the message line, unlike the
    // web-service wrapper, whose Excepcion has the full text.
    EXPECT_EQ(obj.Excepcion, "KeyError");
    EXPECT_EQ(obj.Traceback, "KeyError: 'imp_total'\n");

    const auto valor = korvent::inicializar_y_capturar_excepciones_simple(obj, [] { return std::string("pdf"); });
    EXPECT_EQ(valor, "pdf");
    EXPECT_EQ(obj.inicializado, 2);
    // Nothing but inicializar clears the attributes.
    EXPECT_EQ(obj.Excepcion, "KeyError");

    obj.LanzarExcepciones = true;
    // The error is recorded before it is passed on, and a standard exception is handled like the
    // package's own.
    EXPECT_THROW(korvent::inicializar_y_capturar_excepciones_simple(obj, [] { throw std::out_of_range("x"); }),
                 std::out_of_range);
    // The short name drops the namespace, while the message line keeps std:: in front.
    EXPECT_EQ(obj.Excepcion, "out_of_range");
    EXPECT_EQ(obj.Traceback, "std::out_of_range: x\n");
}

// A function of its own, so the place of the throw has a known name that differs from the test's.
void lanzarProfundo()
{
    // The source text of this line is compared word for word below, so a change here has to be
    // made there too.
    throw korvent::ValueError("");
}

TEST(ExceptionInfo, DescribesTheErrorBeingHandled)
{
    try {
        lanzarProfundo();
    } catch (...) {
        // Works on the exception being handled, so it has to be called inside the catch block.
        const auto info = korvent::exception_info();
        EXPECT_EQ(info.filename, __FILE__);
        EXPECT_EQ(info.function_name, "lanzarProfundo");
        EXPECT_EQ(info.code, "throw korvent::ValueError(\"\");");
        // With an empty message the colon is left out as well.
        EXPECT_EQ(info.msg, "ValueError\n");
        EXPECT_EQ(info.name, "ValueError");
        EXPECT_TRUE(info.tb.ends_with("    throw korvent::ValueError(\"\");\nValueError\n")) << info.tb;

        // The argument limits the search to one source file. No frame belongs to this one, so the
        // place is left empty and the line is 0.
        const auto otro = korvent::exception_info("/otro/archivo.cpp");
        EXPECT_EQ(otro.filename, "");
        EXPECT_EQ(otro.lineno, 0);
        EXPECT_EQ(otro.function_name, "");
    }
    // The catch block has ended and no error is being handled: the call does not fail but returns
    // placeholder texts.
    const auto sinError = korvent::exception_info();
    EXPECT_EQ(sinError.msg, "<no disponible>");
    EXPECT_EQ(sinError.name, "Exception");
    EXPECT_EQ(sinError.tb, "");
}

} // namespace
