// The client object: debug log, errors queue, access ticket, parameters and the XML helpers.
#include "korvent/soap/soapclient.h"
#include "korvent/utils/basews.h"
#include "korvent/utils/errores.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using korvent::BaseWS;
using korvent::Valor;

// The token and sign lie under credentials, which is where SetTicketAcceso looks for them. The
// same text also serves as an ordinary document for AnalizarXml further down.
const char* const kTicket = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<loginTicketResponse version="1.0">
  <header>
    <source>CN=wsaahomo, O=AFIP, C=AR, SERIALNUMBER=CUIT 33693450239</source>
    <destination>SERIALNUMBER=CUIT 20267565393, CN=tomsel</destination>
    <uniqueId>1234567890</uniqueId>
    <generationTime>2026-12-17T07:53:06.123-03:00</generationTime>
    <expirationTime>2026-12-17T19:53:06.123-03:00</expirationTime>
  </header>
  <credentials>
    <token>PD94bWwgdmVyc2lvbj0iMS4wIj8+</token>
    <sign>aGVsbG8gc2lnbg==</sign>
  </credentials>
</loginTicketResponse>)";

// The defaults that callers depend on: failures are thrown until LanzarExcepciones is turned off,
// and reintentos at 1 means one more attempt after the first.
TEST(BaseWS, StartsClean)
{
    BaseWS ws;
    EXPECT_TRUE(ws.LanzarExcepciones);
    EXPECT_EQ(ws.reintentos, 1);
    // Joining the six texts checks in one line that all of them are empty.
    EXPECT_EQ(ws.Token + ws.Sign + ws.Excepcion + ws.Traceback + ws.XmlRequest + ws.XmlResponse, "");
    EXPECT_FALSE(ws.client);
    EXPECT_FALSE(ws.xml);
    EXPECT_TRUE(ws.Cuit.is_null());
    EXPECT_EQ(ws.LeerError(), "");
    EXPECT_EQ(ws.DebugLog(), "");
}

TEST(BaseWS, DebugLogEndsEachLineWithLineFeedThenCarriageReturnAndIsHandedOutOnce)
{
    BaseWS ws;
    ws.log("a");
    // The byte 0xff cannot occur in UTF-8 and is dropped from the log, leaving "bc". The literal
    // is split because a hexadecimal escape takes every hex digit after it, so "\xffc" would be
    // read as a single number.
    ws.log(std::string("b\xff") + "c");
    EXPECT_EQ(ws.DebugLog(), "a\n\rbc\n\r");
    EXPECT_EQ(ws.DebugLog(), "");
    ws.log("nuevo");
    EXPECT_EQ(ws.DebugLog(), "nuevo\n\r");
}

// Each call removes the message it returns; an empty text tells the caller that the queue is
// exhausted.
TEST(BaseWS, LeerErrorHandsOutTheOldestFirst)
{
    BaseWS ws;
    ws.Errores = {"600: token inválido", "601: cuit", "602: otro"};
    EXPECT_EQ(ws.LeerError(), "600: token inválido");
    EXPECT_EQ(ws.LeerError(), "601: cuit");
    EXPECT_EQ(ws.LeerError(), "602: otro");
    EXPECT_EQ(ws.LeerError(), "");
}

TEST(AccessTicket, SetsTokenAndSign)
{
    BaseWS ws;
    ws.client = std::make_shared<korvent::soap::SoapClient>();
    // The client's last request is filled in by hand to show that SetTicketAcceso, like the other
    // wrapped methods, copies it to XmlRequest.
    ws.client->xml_request = "<r/>";
    EXPECT_EQ(ws.SetTicketAcceso(kTicket), true);
    EXPECT_EQ(ws.Token, "PD94bWwgdmVyc2lvbj0iMS4wIj8+");
    EXPECT_EQ(ws.Sign, "aGVsbG8gc2lnbg==");
    EXPECT_EQ(ws.Excepcion, "");
    EXPECT_EQ(ws.XmlRequest, "<r/>");
    EXPECT_FALSE(ws.xml) << "the ticket is not kept as the parsed document";
}

// One rejected ticket: nombre becomes part of the test's name, and excepcion is the full expected
// text, including its final line feed.
struct TicketMalo
{
    const char* nombre;
    std::string ticket;
    std::string excepcion;
};

// Found by GoogleTest through the argument's type. Without it, a failing case would be printed as
// the raw bytes of the struct.
void PrintTo(const TicketMalo& c, std::ostream* os)
{
    *os << c.nombre;
}

class AccessTicketFailure : public testing::TestWithParam<TicketMalo>
{};

// Both credentials change or neither does. SinSign is the telling case: its token is present and
// readable, yet the old token must stay, or the object would pair a new token with an old sign.
TEST_P(AccessTicketFailure, ChangesNeitherCredential)
{
    const auto& caso = GetParam();
    BaseWS ws;
    ws.SetParametros(20267565393LL, "token viejo", "sign viejo");
    ws.LanzarExcepciones = false;
    EXPECT_FALSE(ws.SetTicketAcceso(caso.ticket));
    EXPECT_EQ(ws.Excepcion, caso.excepcion);
    EXPECT_EQ(ws.ErrMsg, caso.excepcion);
    EXPECT_NE(ws.Traceback, "");
    EXPECT_EQ(ws.Token, "token viejo");
    EXPECT_EQ(ws.Sign, "sign viejo");

    ws.LanzarExcepciones = true;
    // When the exception is thrown, Excepcion is filled just as before, but ErrMsg is left empty:
    // it is set only when the failure is recorded and not raised.
    EXPECT_ANY_THROW(ws.SetTicketAcceso(caso.ticket));
    EXPECT_EQ(ws.Excepcion, caso.excepcion);
    EXPECT_EQ(ws.ErrMsg, "");
}

// SinCredentials has both values, but directly under the root, and is refused because the search
// starts from credentials. The last argument turns nombre into the suffix of each test name, so
// the names must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Casos, AccessTicketFailure,
                         testing::Values(TicketMalo{"Vacio", "", "RuntimeError: Ticket de Acceso vacio!\n"},
                                         TicketMalo{"SinSign", "<t><credentials><token>nuevo</token></credentials></t>",
                                                    "KeyError: Tag not found: sign (No elements found)\n"},
                                         TicketMalo{"SinToken", "<t><credentials><sign>nueva</sign></credentials></t>",
                                                    "KeyError: Tag not found: token (No elements found)\n"},
                                         TicketMalo{"SinCredentials", "<t><token>x</token><sign>y</sign></t>",
                                                    "KeyError: Tag not found: credentials (No elements found)\n"}),
                         [](const auto& p) { return std::string(p.param.nombre); });

TEST(AccessTicket, BadXmlIsAFailure)
{
    BaseWS ws;
    ws.LanzarExcepciones = false;
    EXPECT_FALSE(ws.SetTicketAcceso("<t><credentials>"));
    // rfind with position 0 tests for a prefix. The rest of the message depends on the XML parser,
    // so it is not compared.
    EXPECT_EQ(ws.Excepcion.rfind("ValueError: ", 0), 0u) << ws.Excepcion;
}

// Cuit accepts text as well as a number and keeps the kind it was given: the text "20267565393" is
// not turned into an integer.
TEST(Parameters, SetParametrosStoresTheValuesUnchanged)
{
    BaseWS ws;
    EXPECT_TRUE(ws.SetParametros(Valor("20267565393"), "T", "S"));
    EXPECT_EQ(ws.Cuit, Valor("20267565393"));
    EXPECT_EQ(ws.Token, "T");
    EXPECT_EQ(ws.Sign, "S");
}

// Each argument goes one level down, by key in a record and by position in a list. The result is
// text whatever the value is: the number 10 gives "10", and a whole record gives its repr.
TEST(Parameters, GetParametroWalksNestedRecordsAndLists)
{
    BaseWS ws;
    ws.params_out.set(
        "r",
        Valor::registro({{"items", Valor::lista({Valor::registro({{"code", 10}}), Valor::registro({{"code", "B2"}})})},
                         {"vacio", ""}}));
    EXPECT_EQ(ws.GetParametro("r", "items", 1, "code"), "B2");
    // A position may also come as text. Negative ones count from the end, so -1 is the last of the
    // two items.
    EXPECT_EQ(ws.GetParametro("r", "items", "1", "code"), "B2");
    EXPECT_EQ(ws.GetParametro("r", "items", 0, "code"), "10");
    EXPECT_EQ(ws.GetParametro("r", "items", -1, "code"), "B2");
    // A position or key that does not exist ends in an empty text, the same as a value that is
    // present but empty, so the two cannot be told apart here.
    EXPECT_EQ(ws.GetParametro("r", "items", 2, "code"), "");
    EXPECT_EQ(ws.GetParametro("r", "items", 0, "falta"), "");
    EXPECT_EQ(ws.GetParametro("r", "falta", 0, "code"), "");
    EXPECT_EQ(ws.GetParametro("r", "vacio"), "");
    EXPECT_EQ(ws.GetParametro("r", "items", 0), "{'code': 10}");
    EXPECT_EQ(ws.GetParametro("nada"), "");
    // Text that is not a number cannot be a position, so using a key on a list is an error and not
    // a missing value.
    EXPECT_THROW(static_cast<void>(ws.GetParametro("r", "items", "code")), korvent::TypeError);
}

// Holds one of each case the readers must tell apart: a repeated element, text interrupted by a
// child element, and text inside a CDATA section.
const char* const kRespuesta =
    R"(<soap:Envelope xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/"><soap:Body>)"
    R"(<Res><Obs><Code>10</Code><Msg>Primera</Msg></Obs><Obs><Code>20</Code><Msg>Segunda</Msg></Obs>)"
    R"(<CAE>75123456789012</CAE><Mixto>uno<b>dos</b>tres</Mixto><Cdata><![CDATA[oculto]]></Cdata></Res>)"
    R"(</soap:Body></soap:Envelope>)";

// A name picks the elements with that tag and a number picks one among them; without a number the
// first is taken. LanzarExcepciones keeps its default of true here, yet the failing lookups return
// an empty optional and only fill Excepcion.
TEST(XmlHelpers, ReadValuesByNamesAndPositions)
{
    BaseWS ws;
    ws.XmlResponse = kRespuesta;
    ASSERT_TRUE(ws.AnalizarXml());
    EXPECT_EQ(ws.ObtenerTagXml("CAE"), "75123456789012");
    EXPECT_EQ(ws.ObtenerTagXml("Obs", 0, "Code"), "10");
    EXPECT_EQ(ws.ObtenerTagXml("Obs", 1, "Msg"), "Segunda");
    EXPECT_EQ(ws.ObtenerTagXml("Obs", -1, "Code"), "20");
    // Only the text directly inside the element is joined: "uno" and "tres" are, while "dos"
    // belongs to the child b.
    EXPECT_EQ(ws.ObtenerTagXml("soap:Body", "Mixto"), "unotres");
    EXPECT_EQ(ws.ObtenerTagXml("Cdata"), "");
    EXPECT_EQ(ws.ObtenerTagXml(), "");
    EXPECT_EQ(ws.Excepcion, "");

    // Names are compared as written, prefix included: "soap:Body" is found, "Body" is not.
    EXPECT_FALSE(ws.ObtenerTagXml("Body"));
    EXPECT_EQ(ws.Excepcion, "KeyError: Tag not found: Body (No elements found)\n");
    EXPECT_FALSE(ws.ObtenerTagXml("Obs", 5, "Code"));
    EXPECT_EQ(ws.Excepcion, "IndexError: list index out of range\n");
    // A later success leaves the last failure's description in place.
    EXPECT_TRUE(ws.ObtenerTagXml("CAE"));
    EXPECT_EQ(ws.Excepcion, "IndexError: list index out of range\n");
}

// The exact words "XmlRequest" and "XmlResponse" select the stored texts, with the answer as the
// default; anything else is parsed as XML itself.
TEST(XmlHelpers, AnalizarXmlChoosesTheTextByExactWords)
{
    BaseWS ws;
    EXPECT_FALSE(ws.ObtenerTagXml("token"));
    EXPECT_EQ(ws.Excepcion, "") << "nothing parsed yet: no description either";

    // There is no answer stored yet, so the default choice has nothing to parse: the failure is
    // described and xml stays unset.
    EXPECT_FALSE(ws.AnalizarXml());
    EXPECT_EQ(ws.Excepcion.rfind("ValueError: ", 0), 0u) << ws.Excepcion;
    EXPECT_FALSE(ws.xml);

    ws.XmlRequest = "<req><a>pedido</a></req>";
    ws.XmlResponse = "<resp><a>respuesta</a></resp>";
    ASSERT_TRUE(ws.AnalizarXml("XmlRequest"));
    EXPECT_EQ(ws.ObtenerTagXml("a"), "pedido");
    ASSERT_TRUE(ws.AnalizarXml("XmlResponse"));
    EXPECT_EQ(ws.ObtenerTagXml("a"), "respuesta");
    ASSERT_TRUE(ws.AnalizarXml(kTicket));
    EXPECT_EQ(ws.ObtenerTagXml("expirationTime"), "2026-12-17T19:53:06.123-03:00");

    // Another case is XML text, which fails; the earlier document stays readable.
    EXPECT_FALSE(ws.AnalizarXml("xmlresponse"));
    EXPECT_EQ(ws.ObtenerTagXml("token"), "PD94bWwgdmVyc2lvbj0iMS4wIj8+");
}

TEST(XmlHelpers, EntitiesOfADoctypeAreNeverExpanded)
{
    BaseWS ws;
    const std::string bomba = R"(<?xml version="1.0"?><!DOCTYPE r [<!ENTITY a "aaaaaaaaaa">]><r><v>&a;</v></r>)";
    // Both outcomes are accepted: the document may be refused, or read with the entity left
    // unexpanded. Only the entity's text appearing in v is a failure.
    if (ws.AnalizarXml(bomba)) {
        EXPECT_EQ(ws.ObtenerTagXml("v")->find("aaaaaaaaaa"), std::string::npos);
    }
}

// The limit is inclusive: 100 nested elements are read, and one more is refused with a message
// that names the limit.
TEST(XmlHelpers, ElementsNestedBeyondAHundredLevelsAreRefused)
{
    const auto anidado = [](int niveles) {
        std::string out;
        for (int i = 0; i < niveles; ++i)
            out += "<a>";
        out += "x";
        for (int i = 0; i < niveles; ++i)
            out += "</a>";
        return out;
    };
    BaseWS ws;
    ASSERT_TRUE(ws.AnalizarXml(anidado(100)));
    // All the elements are called a, so -1 picks the last one opened, the innermost, which is the
    // one that holds "x".
    EXPECT_EQ(ws.ObtenerTagXml("a", -1), "x");
    EXPECT_FALSE(ws.AnalizarXml(anidado(101)));
    EXPECT_NE(ws.Excepcion.find("ValueError: el XML anida elementos a más de 100 niveles"), std::string::npos)
        << ws.Excepcion;
}

} // namespace
