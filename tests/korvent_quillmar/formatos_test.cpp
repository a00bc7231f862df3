// The value formats: one table of cases, run as the program starts and again under a process
// locale that writes decimal commas, which the formats must not follow.
#include "korvent/quillmar/quillmar.h"
#include "korvent/utils/errores.h"
#include "korvent/utils/proceso.h"
#include "testkit/workdir.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using korvent::Valor;
using korvent::quillmar::FEPDF;

struct Caso
{
    Valor valor;
    std::string espanol;   ///< with Locale "Spanish_Argentina.1252"
    std::string sinLocale; ///< with Locale ""
};

void comprobarTabla()
{
    const Caso casos[] = {
        {Valor(), "", ""},
        {Valor(true), "", ""},
        {Valor(false), "", ""},
        {Valor(""), "", ""},
        {Valor(0), "0,00", "0,00"},
        {Valor(1234567.891), "1.234.567,89", "1234567,89"},
        {Valor(-12.1), "-12,10", "-12,10"},
        {Valor("1234,5"), "1.234,50", "1234,50"},
        {Valor(1234.5), "1.234,50", "1234,50"},
        {Valor(2.675), "2,67", "2,67"}, // the double lies below 2.675
        {Valor(0.125), "0,12", "0,12"}, // an exact tie goes to the even neighbour
        {Valor(korvent::Decimal("999.999")), "1.000,00", "1000,00"},
        {Valor("-1234567"), "-1.234.567,00", "-1234567,00"},
    };
    FEPDF f;
    for (const Caso& c : casos) {
        f.Locale = "Spanish_Argentina.1252";
        EXPECT_EQ(f.fmt_num(c.valor), c.espanol) << c.valor.repr();
        EXPECT_EQ(f.fmt_imp(c.valor), c.espanol) << c.valor.repr();
        f.Locale = "";
        EXPECT_EQ(f.fmt_num(c.valor), c.sinLocale) << c.valor.repr();
    }
    f.Locale = "Spanish_Argentina.1252";
    EXPECT_EQ(f.fmt_num(10.5, "%.1f"), "10,5");
    EXPECT_EQ(f.fmt_num(1234.9, "%d"), "1.234");
    EXPECT_EQ(f.fmt_num(3.5, "%8.2f"), "    3,50");
    EXPECT_EQ(f.fmt_num(1234.5, "%10.2f"), "  1.234,50"); // the separator takes a padding blank
    EXPECT_EQ(f.fmt_pre(2.675), "2,67");
    f.FmtCantidad = "0.3";
    EXPECT_EQ(f.fmt_qty(3), "3,000");
    f.FmtCantidad = "0.0";
    EXPECT_EQ(f.fmt_qty(2.5), "2");

    const std::pair<int, std::string> ivas[] = {{3, "0%"}, {4, "10,5%"}, {5, "21%"}, {6, "27%"},
                                                {7, ""},   {8, "5%"},    {9, "2,5%"}};
    for (const auto& [codigo, texto] : ivas)
        EXPECT_EQ(f.fmt_iva(codigo), texto) << codigo;
    EXPECT_EQ(f.fmt_iva("5"), "21%");
    EXPECT_EQ(f.fmt_iva(5.9), "21%");
}

TEST(Formatos, NumbersFollowTheRendererNotTheProcessLocale)
{
    comprobarTabla();
    EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C"); // never set by the formats

    // A Spanish locale of our own making, so the check does not depend on what the machine has.
    const std::string carpeta = (testkit::testRoot() / "locales").string();
    std::filesystem::create_directories(carpeta);
    const auto r =
        korvent::proceso::ejecutar("/usr/bin/localedef", {"-i", "es_AR", "-f", "UTF-8", carpeta + "/es_AR.UTF-8"});
    ASSERT_EQ(r.estado, 0) << r.errores;
    ::setenv("LOCPATH", carpeta.c_str(), 1);
    ASSERT_NE(std::setlocale(LC_ALL, "es_AR.UTF-8"), nullptr);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.1f", 1.5);
    ASSERT_STREQ(buf, "1,5"); // the locale really writes decimal commas
    comprobarTabla();
    std::setlocale(LC_ALL, "C");
    ::unsetenv("LOCPATH");
}

TEST(Formatos, BadNumbersAndUnknownLocalesFail)
{
    FEPDF f;
    for (const char* malo : {"1.234,5", "12a", " ", "inf", "0x10"})
        EXPECT_THROW(static_cast<void>(f.fmt_num(malo)), korvent::ValueError) << malo;
    EXPECT_THROW(static_cast<void>(f.fmt_num(1, "%s")), korvent::ValueError);
    EXPECT_THROW(static_cast<void>(f.fmt_iva("cinco")), korvent::ValueError);
    f.Locale = "Klingon_Qonos.1252";
    try {
        static_cast<void>(f.fmt_num(1));
        ADD_FAILURE() << "an unknown locale must fail";
    } catch (const korvent::Error& e) {
        EXPECT_EQ(e.kind(), "Error");
        EXPECT_EQ(e.message(), "unsupported locale setting");
    }
    f.Locale = "C"; // a platform locale: no grouping, decimal point
    EXPECT_EQ(f.fmt_num(1234.5), "1234.50");
}

TEST(Formatos, DatesTaxNumbersVouchersAndCheckDigits)
{
    const FEPDF f;
    EXPECT_EQ(f.fmt_date("20210805"), "05/08/2021");
    EXPECT_EQ(f.fmt_date("2021-08-05"), "2021-08-05");
    EXPECT_EQ(f.fmt_date(Valor()), "");
    EXPECT_EQ(f.fmt_date(""), "");
    EXPECT_THROW(static_cast<void>(f.fmt_date(20210805)), korvent::TypeError);

    EXPECT_EQ(f.fmt_cuit(12345678901LL), "12-34567890-1");
    EXPECT_EQ(f.fmt_cuit("20123456786"), "20-12345678-6");
    EXPECT_EQ(f.fmt_cuit("2012345678"), "2012345678");
    EXPECT_EQ(f.fmt_cuit(Valor()), "");

    struct Fact
    {
        Valor tipo, pto, nro;
        Valor nombre;
        std::string letra, numero;
    };
    const Fact facts[] = {
        {11, 1, 25, "Factura", "C", "00001-00000025"},
        {99, 1, 1, 99, "", "00001-00000001"},
        {19, 2, 7, "Factura", "E", "00002-00000007"},
        {"3", 4000, 123, "Nota de Crédito", "A", "04000-00000123"},
        {206, 123456, 1, "Factura de Crédito electrónica MiPyMEs (FCE)", "B", "123456-00000001"},
    };
    for (const Fact& c : facts) {
        const auto r = f.fmt_fact(c.tipo, c.pto, c.nro);
        EXPECT_EQ(r.tipo, c.nombre) << c.tipo.repr();
        EXPECT_EQ(r.letra, c.letra) << c.tipo.repr();
        EXPECT_EQ(r.numero, c.numero) << c.tipo.repr();
    }
    EXPECT_THROW(static_cast<void>(f.fmt_fact(1, "uno", 1)), korvent::ValueError);

    const std::pair<const char*, const char*> digitos[] = {
        {"123", "6"}, {" 123 ", "6"}, {"01234567890", "5"}, {"19", "8"}, {"0", "0"}, {"12a", ""}, {"", ""}, {"  ", ""}};
    for (const auto& [codigo, digito] : digitos)
        EXPECT_EQ(f.digito_verificador_modulo10(codigo), digito) << codigo;
}

} // namespace
