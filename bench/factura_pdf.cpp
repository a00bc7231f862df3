// One invoice PDF as the shop's invoice run makes it: the shipped layout, 23 item lines on one
// sheet, the QR code made and drawn, the document rendered to bytes. Beside it, as reference, the
// page layer drawing one page of the same amount of text, a barcode and an image, measured in the
// same run. Target: under 4 ms an invoice in a Release build.
#include "korvent/pdf/documento.h"
#include "korvent/pdf/plantilla.h"
#include "korvent/quillmar/quillmar.h"
#include "tests/testkit/factura_muestra.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using korvent::quillmar::FEPDF;
using Reloj = std::chrono::steady_clock;

double medianaMs(int veces, const std::function<std::size_t()>& trabajo)
{
    std::vector<double> ms;
    std::size_t bytes = 0;
    for (int i = 0; i < veces; ++i) {
        const auto inicio = Reloj::now();
        bytes += trabajo();
        ms.push_back(std::chrono::duration<double, std::milli>(Reloj::now() - inicio).count());
    }
    std::sort(ms.begin(), ms.end());
    if (bytes == 0)
        std::printf("(sin bytes)\n");
    return ms[ms.size() / 2];
}

std::size_t factura(FEPDF& f)
{
    testkit::cargarFacturaMuestra(f);
    f.CrearPlantilla("A4", "portrait");
    f.ProcesarPlantilla(1, 24, "izq");
    return f.GenerarPDF()->size();
}

std::size_t referencia(const std::string& imagen)
{
    korvent::pdf::Documento doc;
    doc.add_page();
    doc.set_font("Arial", "", 8);
    for (int fila = 0; fila < 60; ++fila) {
        doc.set_xy(10, 10 + fila * 4.5);
        for (int celda = 0; celda < 5; ++celda)
            doc.cell(38, 4.5, "Yerba mate " + std::to_string(fila * 5 + celda), 0, 0, celda % 2 == 0 ? 'L' : 'R');
    }
    doc.interleaved2of5("201234567860060000274123456789012202405134", 14, 269, 0.75, 13);
    doc.image(imagen, 12, 236, 30, 30);
    return doc.output().size();
}

} // namespace

int main(int argc, char** argv)
{
    const std::string layout = argc > 1 ? argv[1] : "bin/facturacion/plantillas/factura.csv";
    FEPDF f;
    f.CUIT = "20123456786";
    if (!f.CargarFormato(layout)) {
        std::printf("no se pudo cargar %s\n", layout.c_str());
        return 1;
    }
    factura(f); // warm-up
    // The reference's image: the invoice's QR code as a PNG file.
    const std::string qr = f.GenerarQR() ? f.archivo_qr.value_or("") : "";
    const int veces = 30;
    const double ref = medianaMs(veces, [&] { return referencia(qr); });
    const double nuestra = medianaMs(veces, [&] { return factura(f); });
    std::printf("factura de 23 líneas con su QR, a bytes: mediana %.2f ms (objetivo < 4 ms)\n", nuestra);
    std::printf("referencia, la capa de páginas dibujando 300 celdas, un código de barras y una imagen: %.2f ms\n",
                ref);
    std::printf("razón: %.2f\n", nuestra / ref);
    return 0;
}
