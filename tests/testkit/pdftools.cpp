/*
 * Runs command-line tools as child processes and turns what they print into values a test can
 * compare. The PDF tools go through correr(), which records a test failure on an exit status other
 * than 0 but still returns the output, so parsing carries on with whatever came. The calls to
 * zbarimg skip that check and look only at its output.
 */
#include "testkit/pdftools.h"

#include "korvent/utils/proceso.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

namespace testkit {

namespace {

// EXPECT_EQ rather than ASSERT_EQ, which needs a function returning void: after a failure the
// caller goes on, perhaps with an empty string.
std::string correr(const std::string& programa, const std::vector<std::string>& argumentos)
{
    const auto resultado = korvent::proceso::ejecutar(programa, argumentos);
    EXPECT_EQ(resultado.estado, 0) << programa << ": " << resultado.errores;
    return resultado.salida;
}

} // namespace

std::string pdfText(const std::filesystem::path& pdf)
{
    return correr("/usr/bin/pdftotext", {"-enc", "UTF-8", pdf.string(), "-"});
}

std::string pdfLayoutText(const std::filesystem::path& pdf)
{
    return correr("/usr/bin/pdftotext", {"-layout", "-enc", "UTF-8", pdf.string(), "-"});
}

std::vector<PalabraPdf> pdfWords(const std::filesystem::path& pdf)
{
    const std::string html = correr("/usr/bin/pdftotext", {"-bbox", "-f", "1", "-l", "1", pdf.string(), "-"});
    // Static, so the pattern is compiled once. The word is taken as it stands in the tool's XHTML,
    // entities included.
    static const std::regex palabra(
        R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
    std::vector<PalabraPdf> palabras;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), palabra); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        palabras.push_back(
            {m[5].str(), std::stod(m[1].str()), std::stod(m[2].str()), std::stod(m[3].str()), std::stod(m[4].str())});
    }
    return palabras;
}

std::string pdfInfo(const std::filesystem::path& pdf, const std::string& clave)
{
    std::istringstream lineas(correr("/usr/bin/pdfinfo", {"-enc", "UTF-8", pdf.string()}));
    for (std::string linea; std::getline(lineas, linea);) {
        // The search is tied to position 0 and the colon is part of it, so "Pages" does not match
        // a line "Page size: ...". For "Pages:   3" the value is then looked for from index 6,
        // giving "3".
        if (linea.rfind(clave + ":", 0) != 0)
            continue;
        const auto inicio = linea.find_first_not_of(' ', clave.size() + 1);
        return inicio == std::string::npos ? std::string() : linea.substr(inicio);
    }
    return {};
}

std::string pdfBarcodes(const std::filesystem::path& pdf, int pagina)
{
    // For "x/doc.pdf" the prefix is "x/doc-pagina"; with -singlefile pdftoppm adds ".png" but no
    // page number, so the picture's name is known beforehand. Another call for the same PDF
    // overwrites it.
    const std::filesystem::path prefijo = pdf.parent_path() / (pdf.stem().string() + "-pagina");
    const std::string numero = std::to_string(pagina);
    correr("/usr/bin/pdftoppm",
           {"-r", "300", "-gray", "-png", "-f", numero, "-l", numero, "-singlefile", pdf.string(), prefijo.string()});
    // zbarimg answers 4 when it finds nothing: the caller's expectation tells that apart.
    return korvent::proceso::ejecutar("/usr/bin/zbarimg", {"-q", prefijo.string() + ".png"}).salida;
}

std::string imageBarcodes(const std::filesystem::path& imagen)
{
    std::string datos = korvent::proceso::ejecutar("/usr/bin/zbarimg", {"--quiet", "--raw", imagen.string()}).salida;
    while (!datos.empty() && (datos.back() == '\n' || datos.back() == '\r'))
        datos.pop_back();
    return datos;
}

} // namespace testkit
