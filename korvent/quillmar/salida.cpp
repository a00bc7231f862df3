// The PDF template of an invoice and its output: CrearPlantilla, GenerarPDF, MostrarPDF.
#include "korvent/pdf/plantilla.h"
#include "korvent/quillmar/quillmar.h"
#include "korvent/utils/abridor.h"
#include "korvent/utils/capturar.h"
#include "korvent/utils/conversion.h"
#include "korvent/utils/errores.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace korvent::quillmar {

namespace {

// @p utf8 without the characters outside Latin-1 (the document title must stay in it).
std::string soloLatin1(const std::string& utf8)
{
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        // The lead byte gives the length of the whole sequence, so a character is kept or skipped
        // as a unit: "ñ" (C3 B1) gives 2 and is copied, "€" (E2 82 AC) gives 3 and is dropped.
        const std::size_t largo = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        // Two-byte sequences starting C2 or C3 are U+0080 to U+00FF.
        if (largo == 1 || (largo == 2 && (c == 0xC2 || c == 0xC3)))
            out.append(utf8, i, largo);
        i += largo;
    }
    return out;
}

bool existe(const fs::path& ruta)
{
    // With the error_code overload, a path that cannot be examined counts as absent instead of
    // throwing.
    std::error_code ec;
    return fs::exists(ruta, ec);
}

} // namespace

bool FEPDF::CrearPlantilla(const std::string& papel, const std::string& orientacion)
{
    return inicializar_y_capturar_excepciones_simple(*this, [&] {
        // The invoice fields are read before the elements are touched, so a lookup that throws
        // here leaves them as they were.
        const Comprobante c = fmt_fact(factura.at("tipo_cbte"), factura.at("punto_vta"), factura.at("cbte_nro"));
        const Valor cae = factura.at("cae");
        // The red lines of a failed filling belonged to that document only.
        for (auto i = mElementosDeError.rbegin(); i != mElementosDeError.rend(); ++i)
            if (*i < elements().size())
                elements().erase(elements().begin() + static_cast<std::ptrdiff_t>(*i));
        // The loop erases from the last index back: with 3 and 5 recorded in that order, erasing 5
        // leaves 3 pointing at its own line. Clearing the list stops a second call from erasing
        // whatever has moved into those positions.
        mElementosDeError.clear();
        if (HOMO)
            AgregarCampo({"homo", "T", 100, 250, 0, 0},
                         Registro{{"size", 70}, {"rotate", 45}, {"foreground", 0x808080}, {"priority", -1}});
        // Image paths: as written when they exist, else under InstallDir, else none (nothing drawn).
        for (Registro& e : elements()) {
            const Valor* tipo = e.find("type");
            Valor* texto = e.find("text");
            if (tipo == nullptr || !tipo->is_text() || tipo->as_text() != "I" || texto == nullptr || !texto->is_text()
                || texto->as_text().empty())
                continue;
            const fs::path ruta = texto->as_text();
            if (existe(ruta))
                continue;
            // An absolute path replaces InstallDir when joined, so a missing absolute image is
            // tested again as itself and its text ends up empty. The result is stored in the
            // element, where a later call starts from it.
            const fs::path instalada = fs::path(InstallDir) / ruta;
            *texto = existe(instalada) ? instalada.string() : std::string();
        }
        pdf::Informacion info{
            .titulo = soloLatin1(textoDe(c.tipo)) + " " + c.letra + " " + c.numero,
            .autor = "CUIT " + textoDe(CUIT),
            .asunto = "CAE " + textoDe(cae),
            .palabrasClave = "AFIP Factura Electrónica",
            .creador = "Quillmar " + VERSION + " (" + direccion_web() + ")",
        };
        // Built last, so an exception in an earlier step leaves the previous template in place.
        mPlantilla = std::make_unique<pdf::Plantilla>(mElementos, papel, orientacion, std::move(info));
        return true;
    });
}

// The object stays owned by mPlantilla; the reference is valid until CrearPlantilla replaces it.
pdf::Plantilla& FEPDF::plantillaActual() const
{
    if (!mPlantilla)
        throw Error("AttributeError", "'FEPDF' object has no attribute 'template': llamar a CrearPlantilla");
    return *mPlantilla;
}

// An empty name returns the rendered document itself; otherwise it goes to that file and the
// result is an empty string. The lambda yields a string in both cases, so a missing value can come
// only from the wrapper.
std::optional<std::string> FEPDF::GenerarPDF(const std::string& archivo)
{
    return inicializar_y_capturar_excepciones_simple(*this, [&]() -> std::string {
        pdf::Plantilla& plantilla = plantillaActual();
        if (archivo.empty())
            return *plantilla.render({}, "S");
        plantilla.render(archivo, "F");
        return {};
    });
}

// Works from the file name alone and renders nothing, so it needs no template.
bool FEPDF::MostrarPDF(const std::string& archivo, bool imprimir)
{
    return inicializar_y_capturar_excepciones_simple(*this, [&] {
        abridor::abrir(archivo, imprimir);
        return true;
    });
}

} // namespace korvent::quillmar
