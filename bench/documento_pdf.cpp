// A three-page document of 100 table rows rendered to bytes through the page layer (target: under
// 30 ms), and the sale voucher of 100 lines (target: under 30 ms), beside the same table pages drawn
// with libharu's own calls in the same run: the ratio is what the layer adds (layout, page breaks,
// text encoding) over the bare library.
#include "invoice/comprobante_pdf.h"
#include "korvent/pdf/documento.h"

#include <hpdf.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// The report's fixed text speaks of three pages. With the geometry used in sinCapa that holds for
// 77 to 120 rows: 32 fit on the first page and 44 on each later one, so 100 rows fall as 32, 44
// and 24.
constexpr int kFilas = 100;
constexpr int kVueltas = 30;

// Draws the table through the page layer and leaves page breaks to it: after the one add_page, no
// row checks the height left. Positions and widths are in millimetres and must match sinCapa's, or
// the ratio would compare different work.
std::string conCapa()
{
    korvent::pdf::Documento doc;
    doc.add_page();
    doc.set_font("Arial", "B", 14);
    doc.cell(0, 10, "Comprobante de venta", 0, 1, 'C');
    doc.set_xy(10, 75);
    doc.set_font("Arial", "B", 9);
    doc.cell(20, 7, "Cant.", 1, 0, 'C');
    doc.cell(100, 7, "Descripción", 1, 0, 'C');
    doc.cell(35, 7, "Precio Unit.", 1, 0, 'C');
    // The 1 before the alignment, given on the last cell of a row, ends the line, so the next cell
    // starts a new row.
    doc.cell(35, 7, "Subtotal", 1, 1, 'C');
    doc.set_font("Arial", "", 8);
    for (int i = 1; i <= kFilas; ++i) {
        // The quantity cycles through 1 to 7 (row 6 gives 7.0, row 7 gives 1.0), while price and
        // subtotal are fixed text.
        doc.cell(20, 6, std::to_string(i % 7 + 1) + ".0", 1);
        doc.cell(100, 6, "Artículo número " + std::to_string(i) + " — Almacén Peña", 1);
        doc.cell(35, 6, "$1234.50", 1, 0, 'R');
        doc.cell(35, 6, "$8641.50", 1, 1, 'R');
    }
    return doc.output();
}

/// The voucher of a sale of 100 lines, as the voucher dialog draws it.
std::string comprobante100()
{
    comprobante::Datos datos;
    datos.empresa.empresa = QStringLiteral("Almacén Peña");
    datos.empresa.direccion = QStringLiteral("Av. de Mayo 1234, Ciudad Autónoma de Buenos Aires");
    datos.ivaCliente = QStringLiteral("Consumidor final");
    for (int i = 1; i <= kFilas; ++i)
        datos.lineas.append({QStringLiteral("Artículo número %1").arg(i), 1234.5, static_cast<double>(i % 7 + 1)});
    datos.descuento = 10;
    // The document is handed over without a page or a font set.
    korvent::pdf::Documento doc;
    comprobante::dibujar(doc, datos);
    return doc.output();
}

/// The same pages with libharu's calls: text, frames and page breaks placed by hand.
std::string sinCapa()
{
    HPDF_Doc pdf = HPDF_New(nullptr, nullptr);
    HPDF_SetCompressionMode(pdf, HPDF_COMP_ALL);
    HPDF_Font regular = HPDF_GetFont(pdf, "Helvetica", "WinAnsiEncoding");
    HPDF_Font negrita = HPDF_GetFont(pdf, "Helvetica-Bold", "WinAnsiEncoding");
    // Points per millimetre, about 2.835: libharu measures in points, the table in millimetres.
    const float k = 72.0F / 25.4F;
    HPDF_Page page = nullptr;
    // Line width belongs to a page's own graphics state, so each new page sets it again. The
    // lambda replaces the captured page, and celda then draws on the new one.
    const auto nueva = [&] {
        page = HPDF_AddPage(pdf);
        HPDF_Page_SetSize(page, HPDF_PAGE_SIZE_A4, HPDF_PAGE_PORTRAIT);
        HPDF_Page_SetLineWidth(page, 0.2F * k);
    };
    const auto celda = [&](float x, float y, float w, float h, HPDF_Font f, float size, const std::string& texto) {
        // PDF heights grow upwards from the bottom edge, so y is flipped on the 297 mm sheet: a
        // header cell at y 75, 7 high, has its lower edge at 215 mm. The frame must be stroked
        // before the text begins, as a path cannot stay open inside a text object.
        HPDF_Page_Rectangle(page, x * k, (297 - y - h) * k, w * k, h * k);
        HPDF_Page_Stroke(page);
        HPDF_Page_BeginText(page);
        HPDF_Page_SetFontAndSize(page, f, size);
        // The baseline lies 0.3 of the font size below the cell's middle; dividing by k turns that
        // size into millimetres, about 0.85 for 8 points.
        HPDF_Page_TextOut(page, (x + 1) * k, (297 - y - h / 2 - 0.3F * size / k) * k, texto.c_str());
        HPDF_Page_EndText(page);
    };
    nueva();
    HPDF_Page_BeginText(page);
    HPDF_Page_SetFontAndSize(page, negrita, 14);
    HPDF_Page_TextOut(page, 80 * k, 280 * k, "Comprobante de venta");
    HPDF_Page_EndText(page);
    float y = 75;
    const char* cabecera[] = {"Cant.",
                              "Descripci\xF3"
                              "n",
                              "Precio Unit.", "Subtotal"};
    const float anchos[] = {20, 100, 35, 35};
    float x = 10;
    for (int c = 0; c < 4; ++c) {
        celda(x, y, anchos[c], 7, negrita, 9, cabecera[c]);
        x += anchos[c];
    }
    y += 7;
    for (int i = 1; i <= kFilas; ++i) {
        // Rows must end by 277 mm. After the header the first row starts at 82, so the 32nd ends
        // at 274 and the 33rd opens a page, at y 10 without a repeated header.
        if (y + 6 > 277) {
            nueva();
            y = 10;
        }
        // One byte per character, as WinAnsiEncoding expects. The literals are split because a hex
        // escape takes in every hex digit after it: the c of "culo" would otherwise join \xED.
        const std::string textos[] = {std::to_string(i % 7 + 1) + ".0",
                                      "Art\xED"
                                      "culo n\xFA"
                                      "mero "
                                          + std::to_string(i)
                                          + " \x97 Almac\xE9"
                                            "n Pe\xF1"
                                            "a",
                                      "$1234.50", "$8641.50"};
        x = 10;
        for (int c = 0; c < 4; ++c) {
            celda(x, y, anchos[c], 6, regular, 8, textos[c]);
            x += anchos[c];
        }
        y += 6;
    }
    HPDF_SaveToStream(pdf);
    std::string bytes(HPDF_GetStreamSize(pdf), '\0');
    auto tamano = static_cast<HPDF_UINT32>(bytes.size());
    // The size goes in as the buffer's capacity and comes back as the bytes read, hence the
    // resize.
    HPDF_ReadFromStream(pdf, reinterpret_cast<HPDF_BYTE*>(bytes.data()), &tamano);
    bytes.resize(tamano);
    HPDF_Free(pdf);
    return bytes;
}

/// The median time of @p trabajo in milliseconds, and the size of what it made.
std::pair<double, std::size_t> medir(const std::function<std::string()>& trabajo)
{
    std::vector<double> tiempos;
    std::size_t tamano = 0;
    for (int i = 0; i < kVueltas; ++i) {
        const auto inicio = std::chrono::steady_clock::now();
        // The returned string is freed before the clock is read again, so its release counts too.
        tamano = trabajo().size();
        tiempos.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - inicio).count());
    }
    std::sort(tiempos.begin(), tiempos.end());
    // With 30 rounds this is the 16th smallest time, the upper of the two middle ones.
    return {tiempos[tiempos.size() / 2], tamano};
}

} // namespace

int main()
{
    conCapa(); // the core fonts' metrics are read once per process
    const auto [nuestro, bytesNuestro] = medir(conCapa);
    const auto [referencia, bytesReferencia] = medir(sinCapa);
    std::printf("documento de %d filas en 3 páginas, mediana de %d vueltas\n", kFilas, kVueltas);
    std::printf("  capa de páginas (korvent_pdf): %8.2f ms  (%zu bytes; objetivo < 30 ms)\n", nuestro, bytesNuestro);
    std::printf("  libharu directo (referencia):  %8.2f ms  (%zu bytes)\n", referencia, bytesReferencia);
    std::printf("  razón: %.2f\n", nuestro / referencia);
    const auto [vale, bytesVale] = medir(comprobante100);
    // The voucher is set against the plain table's time, since it has no libharu twin of its own.
    // The goals are only printed: the exit code is 0 whatever the times.
    std::printf("comprobante de venta de %d líneas: %8.2f ms  (%zu bytes; objetivo < 30 ms; razón con la "
                "referencia: %.2f)\n",
                kFilas, vale, bytesVale, vale / referencia);
    return 0;
}
