#pragma once

#include <filesystem>
#include <string>
#include <vector>

/// Reading back the PDFs that tests make, through poppler-utils and zbar-tools.
namespace testkit {

/// The document's text (pdftotext, UTF-8, reading order); fails the test when it cannot be read.
std::string pdfText(const std::filesystem::path& pdf);
/// The document's text laid out as printed (pdftotext -layout): what stands on one printed line
/// stays on one line of text.
std::string pdfLayoutText(const std::filesystem::path& pdf);
/// A word of a page and its box, in points from the page's top left corner.
struct PalabraPdf
{
    std::string texto;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};
/// The words of the document's first page with their boxes (pdftotext -bbox), in reading order.
std::vector<PalabraPdf> pdfWords(const std::filesystem::path& pdf);
/// One entry of pdfinfo ("Pages", "Title", ...), its value trimmed; "" when absent.
std::string pdfInfo(const std::filesystem::path& pdf, const std::string& clave);
/// The barcodes that zbarimg finds on page @p pagina rendered at 300 dpi, one "TYPE:data" a line.
std::string pdfBarcodes(const std::filesystem::path& pdf, int pagina = 1);
/// The data of every barcode that zbarimg finds in the picture @p imagen, one a line (no type, no
/// line end after the last); "" when it finds none.
std::string imageBarcodes(const std::filesystem::path& imagen);

} // namespace testkit
