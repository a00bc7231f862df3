// Descriptions and answers that are well-formed but hostile: the readers end with their usual
// error instead of looping or exhausting the stack.
#include "korvent/soap/soapclient.h"
#include "korvent/soap/wsdl.h"
#include "korvent/utils/errores.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Builds the nested text with two loops, so the depth is not limited by recursion here:
// anidado("x", 2) gives "<x><x>1</x></x>".
std::string anidado(const std::string& nombre, int niveles, const std::string& centro = "1")
{
    std::string out;
    for (int i = 0; i < niveles; ++i)
        out += "<" + nombre + ">";
    out += centro;
    for (int i = 0; i < niveles; ++i)
        out += "</" + nombre + ">";
    return out;
}

// The schema has no targetNamespace, so its types are filed under the one of the definitions: a
// type "A" is looked up as "{urn:x}A".
std::string descripcion(const std::string& esquema)
{
    return R"(<wsdl:definitions xmlns:wsdl="http://schemas.xmlsoap.org/wsdl/" xmlns:s="http://www.w3.org/2001/XMLSchema" )"
           R"(xmlns:tns="urn:x" targetNamespace="urn:x"><wsdl:types><s:schema>)"
           + esquema + "</s:schema></wsdl:types></wsdl:definitions>";
}

// A extends B and B extends A, while C extends itself. Inherited members come before a type's own,
// and a base already being followed adds nothing more: A takes "b" from B, then its own "a",
// giving "ba"; B gives "ab" by the same path, and C just "c".
TEST(Lectura, ACycleOfBaseTypesEndsAndEachTypeKeepsItsMembers)
{
    const auto w = korvent::soap::Wsdl::parse(descripcion(
        R"(<s:complexType name="A"><s:complexContent><s:extension base="tns:B"><s:sequence><s:element name="a"/>)"
        R"(</s:sequence></s:extension></s:complexContent></s:complexType>)"
        R"(<s:complexType name="B"><s:complexContent><s:extension base="tns:A"><s:sequence><s:element name="b"/>)"
        R"(</s:sequence></s:extension></s:complexContent></s:complexType>)"
        R"(<s:complexType name="C"><s:complexContent><s:extension base="tns:C"><s:sequence><s:element name="c"/>)"
        R"(</s:sequence></s:extension></s:complexContent></s:complexType>)"));
    const auto nombres = [&](const std::string& tipo) {
        std::string out;
        const auto* t = w.tipo("{urn:x}" + tipo);
        // A missing type yields a text that matches no expected value, so the comparison fails
        // with a readable message instead of a null dereference.
        if (t == nullptr)
            return std::string("(no type)");
        for (const auto& e : t->elementos)
            out += e.nombre;
        return out;
    };
    EXPECT_EQ(nombres("A"), "ba");
    EXPECT_EQ(nombres("B"), "ab");
    EXPECT_EQ(nombres("C"), "c");
}

TEST(Lectura, DescriptionsAndAnswersNestedTooDeepAreRefused)
{
    // A description whose schema nests sequences without end.
    EXPECT_NO_THROW(korvent::soap::Wsdl::parse(descripcion(anidado("s:sequence", 90))));
    // The pair of depths brackets the limit: 90 nested sequences are an acceptable schema, 100000
    // must end in a ValueError.
    EXPECT_THROW(korvent::soap::Wsdl::parse(descripcion(anidado("s:sequence", 100000))), korvent::ValueError);

    // An answer whose undescribed elements nest without end.
    korvent::soap::SoapClient c(
        korvent::soap::OpcionesCliente{.wsdl = BRANTEL_SOURCE_DIR "/tests/fakes/wsdl/service.asmx.wsdl"});
    // The nesting is placed inside FEDummyResult, so the envelope and the answer element stay as
    // the client expects and only the depth of x differs between the two answers.
    const auto respuesta = [](int niveles) {
        return R"(<soap:Envelope xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/"><soap:Body>)"
               R"(<FEDummyResponse xmlns="http://ar.gov.afip.dif.FEV1/"><FEDummyResult>)"
               + anidado("x", niveles) + "</FEDummyResult></FEDummyResponse></soap:Body></soap:Envelope>";
    };
    c.http = std::make_shared<korvent::soap::DummyHTTP>(respuesta(50));
    // At 50 levels the undescribed elements are still read, and the result comes back as a record.
    EXPECT_TRUE(c.call("FEDummy").at("FEDummyResult").is_record());
    c.http = std::make_shared<korvent::soap::DummyHTTP>(respuesta(200000));
    // Caught by hand and not with EXPECT_THROW because the text matters too: "niveles" shows that
    // the depth was the reason, and not some other ValueError.
    try {
        c.call("FEDummy");
        FAIL() << "no error";
    } catch (const korvent::ValueError& e) {
        EXPECT_NE(std::string(e.what()).find("niveles"), std::string::npos) << e.what();
    }
}

} // namespace
