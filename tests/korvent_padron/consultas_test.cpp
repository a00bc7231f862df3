// Lookups and updates of the local registry.
#include "apoyo.h"

#include "testkit/workdir.h"

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <memory>

#include <string>

namespace {

using fakes::Contribuyente;
using korvent::Valor;
using korvent::padron::PadronAFIP;

// Each test starts from five loaded taxpayers whose imp_iva and monotributo differ, so that the
// derived categories can be compared.
class Consultas : public apoyo::Padron
{
protected:
    void SetUp() override
    {
        // The base goes first because it sets InstallDir, which must name the test folder before
        // the object is built.
        apoyo::Padron::SetUp();
        apoyo::escribirPadron(
            "padron.txt",
            {
                {.nro_doc = "20111111112",
                 .denominacion = "FERRETERIA DEL SUR SA",
                 .imp_iva = "AC",
                 .monotributo = "NI"},
                {.nro_doc = "20222222223", .denominacion = "JOSÉ PEÑA", .imp_iva = "NI", .monotributo = "NI"},
                {.nro_doc = "20333333334", .denominacion = "DEL VALLE ANA", .imp_iva = "EX", .monotributo = "A"},
                {.nro_doc = "20444444445", .denominacion = "SUR DEL PLATA", .imp_iva = "N", .monotributo = ""},
                {.nro_doc = "20555555556", .denominacion = "DELTA SERVICIOS", .imp_iva = "S", .monotributo = "NI"},
            });
        padron = std::make_unique<PadronAFIP>();
        // Procesar prints its progress; capturing it keeps the test output readable.
        testing::internal::CaptureStdout();
        EXPECT_TRUE(padron->Procesar());
        testing::internal::GetCapturedStdout();
    }

    // Held by pointer so that it is built inside SetUp, after the settings, and not together with
    // the fixture.
    std::unique_ptr<PadronAFIP> padron;
};

TEST_F(Consultas, FindsByNumberAndDerivesTheCategory)
{
    // Categories follow from the rows above: imp_iva AC or S gives 1, and EX gives 4 even with
    // monotributo A. Otherwise monotributo decides: NI gives 6 and an empty one gives 5. One
    // number is passed as an integer to show that both forms are accepted.
    const struct
    {
        Valor nro;
        Valor categoria;
    } casos[] = {
        {"20111111112", 1}, {20222222223LL, 6}, {"20333333334", 4}, {"20444444445", 5}, {"20555555556", 1},
    };
    for (const auto& c : casos) {
        EXPECT_TRUE(padron->Buscar(c.nro)) << c.nro.repr();
        EXPECT_EQ(padron->cat_iva, c.categoria) << c.nro.repr();
        // For document type 80 the number is repeated in cuit and dni stays 0; type 96 does the
        // reverse in the next test.
        EXPECT_EQ(padron->cuit, padron->nro_doc.value()) << c.nro.repr();
        EXPECT_EQ(padron->tipo_doc, Valor("80"));
        EXPECT_EQ(padron->dni, Valor(0));
    }
    EXPECT_EQ(padron->imp_ganancias, Valor("NI"));

    // An unknown number is an answer, not an error: Excepcion stays empty. The fields must also be
    // reset, or the caller would read the previous taxpayer's name and category 1 here.
    EXPECT_FALSE(padron->Buscar("20999999999"));
    EXPECT_EQ(padron->Excepcion, "");
    EXPECT_EQ(padron->denominacion, Valor(""));
    EXPECT_EQ(padron->cat_iva, Valor(5));
    EXPECT_EQ(padron->cuit, Valor(0));

    // Malformed numbers (a letter, twelve digits, a negative, an empty text) also return false,
    // and only Excepcion tells them apart from an unknown number.
    for (const Valor& malo : {Valor("12a"), Valor("123456789012"), Valor(-5), Valor("")}) {
        EXPECT_FALSE(padron->Buscar(malo)) << malo.repr();
        EXPECT_EQ(padron->Excepcion, "ValueError") << malo.repr();
    }
}

TEST_F(Consultas, SavesTaxpayersWithTheirAddresses)
{
    // Four saves of one document: the first inserts it, the second renames it with the same
    // address, the third adds an address and the fourth has none to add. That leaves one taxpayer
    // and two addresses.
    EXPECT_TRUE(padron->Guardar(96, "30111222", "CLIENTE NUEVO", 1, "Calle 1 - Rosario", "a@b.com"));
    EXPECT_TRUE(padron->Guardar(96, "30111222", "CLIENTE RENOMBRADO", 1, "Calle 1 - Rosario", "a@b.com"));
    EXPECT_TRUE(padron->Guardar(96, "30111222", "CLIENTE RENOMBRADO", 1, "Calle 2", "a@b.com"));
    EXPECT_TRUE(padron->Guardar(96, "30111222", "CLIENTE RENOMBRADO", 1, "", "a@b.com"));
    EXPECT_EQ(apoyo::consultar("SELECT count(*) FROM padron WHERE tipo_doc = 96"), "1");
    EXPECT_EQ(apoyo::consultar("SELECT count(*) FROM domicilio"), "2");

    EXPECT_TRUE(padron->Buscar("30111222", 96));
    EXPECT_EQ(padron->denominacion, Valor("CLIENTE RENOMBRADO"));
    EXPECT_EQ(padron->cat_iva, Valor("1")) << "a stored category stays as read";
    EXPECT_EQ(padron->dni, Valor("30111222"));
    EXPECT_EQ(padron->cuit, Valor(0));
    EXPECT_EQ(padron->ConsultarDomicilios("30111222", 96), 2);
    EXPECT_EQ(padron->domicilios, (std::vector<std::string>{"Calle 1 - Rosario", "Calle 2"}));
    // A taxpayer without addresses must also empty the list left by the previous call.
    EXPECT_EQ(padron->ConsultarDomicilios("20111111112"), 0);
    EXPECT_TRUE(padron->domicilios.empty());

    // This updates a loaded row, so the total is the five loaded plus the one saved above. The 1
    // is derived from the imp_iva AC of the file, which the save must therefore leave in place.
    EXPECT_TRUE(padron->Guardar(80, "20111111112", "FERRETERIA DEL SUR SA", 0, "", ""));
    EXPECT_TRUE(padron->Buscar("20111111112"));
    EXPECT_EQ(padron->cat_iva, Valor(1)) << "category 0 is derived";
    EXPECT_EQ(apoyo::consultar("SELECT count(*) FROM padron"), "6");
}

TEST_F(Consultas, AFailedSaveWritesNothing)
{
    korvent::padron::PadronAFIP otro;
    apoyo::consultar("SELECT 1"); // the file is there
    {
        // The read-write flag is needed because SQLiteCpp opens read-only by default. The block
        // closes this connection before the save is tried.
        SQLite::Database db((testkit::workDir() / "padron.db").string(), SQLite::OPEN_READWRITE);
        // The padron table could still take the taxpayer, but the address has nowhere to go; a
        // count of zero shows that both are written together or not at all.
        db.exec("DROP TABLE domicilio");
    }
    EXPECT_FALSE(otro.Guardar(96, "30111222", "NO QUEDA", 1, "Calle 1", ""));
    EXPECT_EQ(otro.Excepcion, "OperationalError");
    EXPECT_EQ(apoyo::consultar("SELECT count(*) FROM padron WHERE tipo_doc = 96"), "0");
}

TEST_F(Consultas, SearchesNamesByWordPrefixes)
{
    // Joins the names found with a bar after each. A failed search gives a text starting with
    // "falla", so it cannot pass for an empty result.
    const auto nombres = [this](const std::string& buscado, int limite = 10) {
        std::string out;
        const auto filas = padron->BuscarCUIT(buscado, limite);
        if (!filas)
            return "falla: " + padron->Traceback;
        for (const auto& fila : *filas)
            out += fila.at("denominacion").str() + "|";
        return out;
    };
    // Every word must match the start of some word of the name, in any order and with gaps: DEL is
    // skipped here, and "pena jose" below is reversed.
    EXPECT_EQ(nombres("ferreteria sur"), "FERRETERIA DEL SUR SA|");
    EXPECT_EQ(nombres("DEL"), "FERRETERIA DEL SUR SA|DEL VALLE ANA|SUR DEL PLATA|DELTA SERVICIOS|");
    EXPECT_EQ(nombres("DEL", 3), "FERRETERIA DEL SUR SA|DEL VALLE ANA|SUR DEL PLATA|");
    EXPECT_EQ(nombres("pena jose"), "JOSÉ PEÑA|") << "accents and case do not matter";
    // Query operators must be taken as plain text and raise no error. In "a OR b" a working
    // operator would find DEL VALLE ANA through the prefix "a".
    for (const char* consulta : {"a OR b", "x\"", "-y", "den:z", "*", "NEAR(a b)"})
        EXPECT_EQ(nombres(consulta), "") << consulta << ": " << padron->Traceback;
    EXPECT_EQ(nombres("sur OR"), "") << "OR is a plain word";
    // The colon only separates two words, so both names holding DEL and SUR are found.
    EXPECT_EQ(nombres("del:sur"), "FERRETERIA DEL SUR SA|SUR DEL PLATA|");
    const auto fila = padron->BuscarCUIT("VALLE").value().at(0);
    EXPECT_EQ(fila.at("tipo_doc"), Valor(80));
    EXPECT_EQ(fila.at("nro_doc"), Valor(20333333334LL));
}

} // namespace

namespace {

TEST(PadronCom, DeclaresItsAutomationSurface)
{
    const auto& com = korvent::padron::PadronAFIP::com;
    EXPECT_EQ(com.progid, "PadronAFIP");
    EXPECT_EQ(com.public_methods.size(), 11U);
    EXPECT_EQ(com.public_attrs.front(), "InstallDir");
    EXPECT_EQ(com.readonly_attrs.front(), "Version");
    EXPECT_EQ(com.readonly_attrs.back(), "data");
    // Ties the two lists together: a property added to just one of them fails here.
    EXPECT_EQ(com.readonly_attrs.size(), com.public_attrs.size() - 4);
}

} // namespace
