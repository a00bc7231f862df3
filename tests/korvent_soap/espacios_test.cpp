// Element namespaces of a request: each element in the namespace its schema declares for it, which
// need not be the definitions' namespace, across schemas that import each other.
#include "korvent/soap/soapclient.h"

#include "testkit/workdir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using korvent::Registro;
using korvent::Valor;
using korvent::soap::SoapClient;

// Definitions in "urn:definiciones"; the message elements in schema "urn:a" (qualified), which
// uses a type of schema "urn:b" (unqualified, one member qualified by its own form).
const char* const kDescripcion = R"(<?xml version="1.0" encoding="UTF-8"?>
<wsdl:definitions targetNamespace="urn:definiciones" xmlns:tns="urn:definiciones" xmlns:a="urn:a"
    xmlns:wsdl="http://schemas.xmlsoap.org/wsdl/" xmlns:soap="http://schemas.xmlsoap.org/wsdl/soap/"
    xmlns:xsd="http://www.w3.org/2001/XMLSchema">
  <wsdl:types>
    <xsd:schema targetNamespace="urn:b" elementFormDefault="unqualified" xmlns:b="urn:b">
      <xsd:complexType name="Persona">
        <xsd:sequence>
          <xsd:element name="Nombre" type="xsd:string"/>
          <xsd:element name="Alias" type="xsd:string" form="qualified"/>
        </xsd:sequence>
      </xsd:complexType>
    </xsd:schema>
    <xsd:schema targetNamespace="urn:a" elementFormDefault="qualified" xmlns:b="urn:b">
      <xsd:import namespace="urn:b"/>
      <xsd:element name="Alta">
        <xsd:complexType>
          <xsd:sequence>
            <xsd:element name="Clave" type="xsd:int"/>
            <xsd:element name="Persona" type="b:Persona"/>
          </xsd:sequence>
        </xsd:complexType>
      </xsd:element>
      <xsd:element name="AltaResponse">
        <xsd:complexType>
          <xsd:sequence><xsd:element name="AltaResult" type="xsd:int"/></xsd:sequence>
        </xsd:complexType>
      </xsd:element>
    </xsd:schema>
  </wsdl:types>
  <wsdl:message name="AltaIn"><wsdl:part name="parameters" element="a:Alta"/></wsdl:message>
  <wsdl:message name="AltaOut"><wsdl:part name="parameters" element="a:AltaResponse"/></wsdl:message>
  <wsdl:portType name="Altas">
    <wsdl:operation name="Alta">
      <wsdl:input message="tns:AltaIn"/>
      <wsdl:output message="tns:AltaOut"/>
    </wsdl:operation>
  </wsdl:portType>
  <wsdl:binding name="AltasSoap" type="tns:Altas">
    <soap:binding transport="http://schemas.xmlsoap.org/soap/http"/>
    <wsdl:operation name="Alta">
      <soap:operation soapAction="urn:a/Alta" style="document"/>
      <wsdl:input><soap:body use="literal"/></wsdl:input>
      <wsdl:output><soap:body use="literal"/></wsdl:output>
    </wsdl:operation>
  </wsdl:binding>
  <wsdl:service name="Servicio">
    <wsdl:port name="AltasSoap" binding="tns:AltasSoap"><soap:address location="http://127.0.0.1:9/altas"/></wsdl:port>
  </wsdl:service>
</wsdl:definitions>)";

// Keeps the request and answers with the operation's answer element.
struct Grabadora : korvent::soap::Transporte
{
    // Each call overwrites pedido, so it holds the body of the last request only. The address and
    // the other arguments are ignored: the canned answer comes back with status 200 whatever was
    // asked, and nothing goes over a network.
    korvent::soap::RespuestaHttp request(const std::string&, const std::string&, const std::string& body,
                                         const korvent::http::Headers&) override
    {
        pedido = body;
        return {{},
                R"(<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/"><s:Body>)"
                R"(<AltaResponse xmlns="urn:a"><AltaResult>5</AltaResult></AltaResponse></s:Body></s:Envelope>)",
                200};
    }
    std::string pedido;
};

// Cuts out the text between the body tags, leaving the envelope's declarations to be checked
// apart. The 11 is the length of "<soap:Body>", so the opening tag must be written exactly so,
// with that prefix and no attributes.
std::string cuerpo(const std::string& sobre)
{
    const auto inicio = sobre.find("<soap:Body>") + 11;
    return sobre.substr(inicio, sobre.find("</soap:Body>") - inicio);
}

// Persona is declared inside schema "urn:a", so its own element is in "urn:a" even though its type
// comes from "urn:b". Inside it, Nombre follows the unqualified default of "urn:b" and has no
// namespace, while Alias is qualified by its form and is in "urn:b".
TEST(Espacios, EachElementInItsSchemasNamespace)
{
    testkit::writeFile(testkit::workDir() / "altas.wsdl", kDescripcion);
    const Registro args{{"Clave", 7}, {"Persona", Valor::registro({{"Nombre", "Ana"}, {"Alias", "A"}})}};
    // The same record is written in both styles. Without a prefix, Alta sets "urn:a" as the
    // default namespace, which children inherit: Nombre must cancel it with xmlns="" and Alias
    // must replace it. With the prefix "ser" no default is in scope, so Nombre is written bare,
    // and Alias needs a second prefix, ns1, declared on the envelope.
    struct Caso
    {
        std::string prefijo;
        std::string envelope; ///< declarations expected on the envelope
        std::string body;
    } casos[] = {
        {"", "",
         R"(<Alta xmlns="urn:a"><Clave>7</Clave><Persona><Nombre xmlns="">Ana</Nombre>)"
         R"(<Alias xmlns="urn:b">A</Alias></Persona></Alta>)"},
        {"ser", R"( xmlns:ser="urn:a" xmlns:ns1="urn:b")",
         "<ser:Alta><ser:Clave>7</ser:Clave><ser:Persona><Nombre>Ana</Nombre><ns1:Alias>A</ns1:Alias>"
         "</ser:Persona></ser:Alta>"},
    };
    for (const auto& c : casos) {
        // A fresh client for each case reads the description again, so no prefix or declaration
        // carries over from the case before.
        SoapClient cliente({.wsdl = (testkit::workDir() / "altas.wsdl").string(), .ns = c.prefijo});
        const auto* op = cliente.wsdl().operacion("Alta");
        ASSERT_NE(op, nullptr);
        EXPECT_EQ(op->espacioEntrada, "urn:a");
        EXPECT_EQ(op->espacioSalida, "urn:a");
        auto grabadora = std::make_shared<Grabadora>();
        // The recorder must be in place before the call; otherwise the client would use its own
        // transport towards the address in the description.
        cliente.http = grabadora;
        // The answer goes through the schema as well: AltaResult is declared xsd:int, so it is
        // shown as 5 and not as the quoted text '5'.
        EXPECT_EQ(cliente.call("Alta", args).repr(), "{'AltaResult': 5}");
        EXPECT_EQ(cuerpo(grabadora->pedido), c.body) << c.prefijo;
        // Matching up to "><soap:Header" pins the end of the tag, so a declaration beyond the
        // expected ones fails the check. In the first case c.envelope adds nothing, and the soap
        // declaration must be the only one.
        EXPECT_NE(grabadora->pedido.find(R"(<soap:Envelope xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/")"
                                         + c.envelope + "><soap:Header"),
                  std::string::npos)
            << grabadora->pedido;
        // The definitions' namespace must not leak into the request at all, since no element of
        // this message is declared in it.
        EXPECT_EQ(grabadora->pedido.find("urn:definiciones"), std::string::npos) << grabadora->pedido;
    }
}

// The counterpart of the test above: here the definitions' namespace is the right one, because the
// schema names none of its own.
TEST(Espacios, ASchemaWithoutTargetNamespaceTakesTheDefinitions)
{
    std::string texto = kDescripcion;
    // Replaces the first occurrence only. If the text sought is not there, find gives npos and
    // replace throws std::out_of_range, so an edit of kDescripcion that breaks a substitution
    // shows up as a failed test.
    const auto cambiar = [&](const std::string& de, const std::string& a) {
        texto.replace(texto.find(de), de.size(), a);
    };
    cambiar(R"(targetNamespace="urn:a" )", "");
    // The reference has to move together with the schema: once that schema has no target
    // namespace, its Alta is found under tns, the definitions' prefix, and no longer under a.
    cambiar(R"(element="a:Alta")", R"(element="tns:Alta")");
    testkit::writeFile(testkit::workDir() / "altas.wsdl", texto);
    SoapClient cliente({.wsdl = (testkit::workDir() / "altas.wsdl").string()});
    auto grabadora = std::make_shared<Grabadora>();
    cliente.http = grabadora;
    // Persona is not in the record, so no element is written for it. Clave carries no declaration
    // of its own because it inherits the default set on Alta.
    cliente.call("Alta", {{"Clave", 7}});
    EXPECT_EQ(cuerpo(grabadora->pedido), R"(<Alta xmlns="urn:definiciones"><Clave>7</Clave></Alta>)");
}

} // namespace
