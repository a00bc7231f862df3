/*
 * Draws laid-out operations on libharu pages, turning millimetres measured down from the top edge
 * into points measured up from the bottom. LienzoHaru::dibujar requires a page, encloses a rotated
 * operation between a saved and a restored graphics state, and hands it to Datos::dibujar, which
 * picks the routine for its kind. Datos holds what these routines share: the page, its height, the
 * fill colour last set and the images already loaded. libharu leaves its errors pending in the
 * document, so DocumentoHaru::check is called after a group of calls and turns a failure into an
 * exception.
 */
#include "korvent/pdf/lienzo_haru.h"

#include "korvent/pdf/haru.h"
#include "korvent/pdf/winansi.h"
#include "korvent/utils/errores.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <optional>
#include <unordered_map>

namespace korvent::pdf {

// ---- DocumentoHaru ------------------------------------------------------------------------------

DocumentoHaru::DocumentoHaru() : mDoc(HPDF_New(nullptr, nullptr))
{
    // HPDF_New gets no error handler, so later failures wait in the document for check(). Without
    // a document there is nowhere to look, hence this direct test.
    if (!mDoc)
        throw RuntimeError("libharu no pudo crear el documento PDF");
}

HPDF_Font DocumentoHaru::fuente(const Fuente& fuente)
{
    // Four slots per family, bold adding 2 and italic 1: Times bold italic is 1 * 4 + 2 + 1 = 7,
    // and the highest index is 11. Underline and size take no part, since they do not change the
    // font object.
    const int indice = static_cast<int>(fuente.familia) * 4 + (fuente.negrita ? 2 : 0) + (fuente.cursiva ? 1 : 0);
    if (!mFuentes[indice]) {
        const std::string nombre = fuente.nombrePdf();
        mFuentes[indice] = HPDF_GetFont(get(), nombre.c_str(), "WinAnsiEncoding");
        check("cargar la fuente");
    }
    return mFuentes[indice];
}

void DocumentoHaru::check(const char* operacion, std::source_location where)
{
    const HPDF_STATUS codigo = HPDF_GetError(get());
    if (codigo == HPDF_OK)
        return;
    const HPDF_STATUS detalle = HPDF_GetErrorDetail(get());
    // Both codes are read before the reset wipes them. Without the reset, the next check() would
    // report this same error again for an unrelated operation.
    HPDF_ResetError(get());
    char texto[160];
    // snprintf cuts the message at 159 characters, which a long image path in operacion can reach.
    std::snprintf(texto, sizeof texto, "libharu no pudo %s (error 0x%04X, detalle %u)", operacion,
                  static_cast<unsigned>(codigo), static_cast<unsigned>(detalle));
    throw RuntimeError(texto, where);
}

// ---- LienzoHaru ---------------------------------------------------------------------------------

namespace {

/// The underline of the core fonts: its top below the baseline and its thickness, in thousandths of the size.
constexpr double kSubrayadoPosicion = 100;
constexpr double kSubrayadoGrosor = 50;

HPDF_REAL pt(double mm)
{
    return static_cast<HPDF_REAL>(mm * kPuntosPorMm);
}

// Maps 0..255 to the 0..1 that libharu expects: 51 gives 0.2, and out-of-range values are clamped,
// so 300 gives 1 and -5 gives 0.
HPDF_REAL canal(int valor)
{
    return static_cast<HPDF_REAL>(std::clamp(valor, 0, 255) / 255.0);
}

} // namespace

struct LienzoHaru::Datos
{
    DocumentoHaru doc;
    // Belongs to the libharu document and is not freed here; null until the first Pagina.
    HPDF_Page pagina = nullptr;
    double altoPagina = 0; ///< mm
    // Keyed by address, so the same file read into two Imagen objects is embedded twice.
    std::unordered_map<const Imagen*, HPDF_Image> imagenes;
    /// Keeps every drawn image alive while its pointer keys the cache.
    std::vector<std::shared_ptr<const Imagen>> retenidas;
    /// The page's fill colour as last set: a run of rectangles of one colour (a QR code's modules)
    /// sets it once. None at the start of a page.
    std::optional<Color> rellenoActual;

    /// A page's y in points (PDF y grows upward from the bottom edge).
    [[nodiscard]] HPDF_REAL py(double mm) const { return pt(altoPagina - mm); }

    void nuevaPagina(const Operacion& op)
    {
        pagina = HPDF_AddPage(doc.get());
        doc.check("añadir una página");
        HPDF_Page_SetWidth(pagina, pt(op.w));
        HPDF_Page_SetHeight(pagina, pt(op.h));
        // py() measures from this height, so it has to be set before anything is drawn on the
        // page.
        altoPagina = op.h;
        rellenoActual.reset();
        doc.check("fijar el tamaño de la página");
    }

    // Multiplies the page's matrix by a rotation about (cx, cy), the pivot in PDF coordinates. At
    // 90 degrees c = 0 and s = 1, so the offsets are cx + cy and cy - cx: the pivot maps to
    // itself, and a point 10 to its right lands 10 above it, which is counter-clockwise. The
    // effect lasts until the caller restores the graphics state.
    void rotar(const Rotacion& r)
    {
        const double a = r.angulo * std::numbers::pi / 180.0;
        const double c = std::cos(a);
        const double s = std::sin(a);
        const double cx = r.x * kPuntosPorMm;
        const double cy = (altoPagina - r.y) * kPuntosPorMm;
        HPDF_Page_Concat(pagina, static_cast<HPDF_REAL>(c), static_cast<HPDF_REAL>(s), static_cast<HPDF_REAL>(-s),
                         static_cast<HPDF_REAL>(c), static_cast<HPDF_REAL>(cx - c * cx + s * cy),
                         static_cast<HPDF_REAL>(cy - s * cx - c * cy));
    }

    void trazo(const Operacion& op)
    {
        HPDF_Page_SetLineWidth(pagina, pt(op.grosor));
        HPDF_Page_SetRGBStroke(pagina, canal(op.colorTrazo.r), canal(op.colorTrazo.g), canal(op.colorTrazo.b));
    }

    // PDF uses one fill colour for both shapes and glyphs, so text goes through here too; a colour
    // set elsewhere would make rellenoActual wrong. An empty rellenoActual equals no colour, so
    // the first call on a page does set it.
    void relleno(const Color& color)
    {
        if (rellenoActual == color)
            return;
        HPDF_Page_SetRGBFill(pagina, canal(color.r), canal(color.g), canal(color.b));
        rellenoActual = color;
    }

    void linea(double x1, double y1, double x2, double y2)
    {
        HPDF_Page_MoveTo(pagina, pt(x1), py(y1));
        HPDF_Page_LineTo(pagina, pt(x2), py(y2));
        HPDF_Page_Stroke(pagina);
    }

    void rectangulo(double x, double y, double w, double h, bool conTrazo, bool conRelleno)
    {
        // PDF anchors a rectangle at its lower left corner, hence y + h: on a 297 mm page, a box
        // at y = 20 with h = 10 starts 267 mm above the bottom edge.
        HPDF_Page_Rectangle(pagina, pt(x), py(y + h), pt(w), pt(h));
        if (conTrazo && conRelleno)
            HPDF_Page_FillStroke(pagina);
        else if (conRelleno)
            HPDF_Page_Fill(pagina);
        else
            HPDF_Page_Stroke(pagina);
    }

    /// The text @p winansi with its baseline starting at (x, y), with its underline when the font has one.
    void texto(const Operacion& op, double x, double y, const std::string& winansi)
    {
        relleno(op.colorTexto);
        HPDF_Page_BeginText(pagina);
        HPDF_Page_SetFontAndSize(pagina, doc.fuente(op.fuente), static_cast<HPDF_REAL>(op.fuente.tamano));
        // Word spacing persists in the page's graphics state, so it is sent even when 0, to cancel
        // that of an earlier justified text.
        HPDF_Page_SetWordSpace(pagina, pt(op.espacioPalabras));
        HPDF_Page_TextOut(pagina, pt(x), py(y), winansi.c_str());
        HPDF_Page_EndText(pagina);
        // The underline is a filled rectangle in the text's colour, drawn after EndText because a
        // path cannot be built inside a text object. The size is turned from points into
        // millimetres for rectangulo(). At 12 points the rule starts 1.2 points below the baseline
        // and is 0.6 points thick.
        if (op.fuente.subrayado) {
            const double tamano = op.fuente.tamano / kPuntosPorMm;
            const double ancho = anchoConEspacios(op, winansi);
            rectangulo(x, y + kSubrayadoPosicion / 1000 * tamano, ancho, kSubrayadoGrosor / 1000 * tamano, false, true);
        }
    }

    static double anchoConEspacios(const Operacion& op, const std::string& winansi)
    {
        // Counts the single-byte blank, the one character that PDF word spacing widens: "a b c"
        // with 0.5 mm of extra space is 1 mm wider.
        const auto blancos = std::count(winansi.begin(), winansi.end(), ' ');
        return anchoTexto(op.fuente, winansi) + op.espacioPalabras * static_cast<double>(blancos);
    }

    void celda(const Operacion& op)
    {
        trazo(op);
        relleno(op.colorRelleno);
        // A full frame is drawn as one rectangle together with the fill. The comparison is exact:
        // the same letters in another order draw four separate lines instead, over the fill.
        const bool marco = op.borde == "LTRB";
        if (op.relleno || marco)
            rectangulo(op.x, op.y, op.w, op.h, marco, op.relleno);
        if (!marco) {
            const double x2 = op.x + op.w;
            const double y2 = op.y + op.h;
            for (const char lado : op.borde) {
                if (lado == 'L')
                    linea(op.x, op.y, op.x, y2);
                else if (lado == 'T')
                    linea(op.x, op.y, x2, op.y);
                else if (lado == 'R')
                    linea(x2, op.y, x2, y2);
                else if (lado == 'B')
                    linea(op.x, y2, x2, y2);
            }
        }
        if (op.texto.empty())
            return;
        const std::string winansi = aWinAnsi(op.texto);
        // 'L' and 'J' keep this margin. With w = 50, a margin of 1 and a text 20 wide, 'R' gives
        // 29 and 'C' gives 15; a centred text wider than the box gets a negative dx and overhangs
        // both sides equally.
        double dx = op.margenCelda;
        if (op.alineacion == 'R')
            dx = op.w - op.margenCelda - anchoConEspacios(op, winansi);
        else if (op.alineacion == 'C')
            dx = (op.w - anchoConEspacios(op, winansi)) / 2;
        // The baseline lies 0.3 of the font size below the box's middle, which looks vertically
        // centred: with h = 10 and a size equal to 4 mm, it is 5 + 1.2 = 6.2 mm below the top.
        texto(op, op.x + dx, op.y + 0.5 * op.h + 0.3 * op.fuente.tamano / kPuntosPorMm, winansi);
    }

    HPDF_Image imagen(const std::shared_ptr<const Imagen>& img)
    {
        if (const auto it = imagenes.find(img.get()); it != imagenes.end())
            return it->second;
        const auto* bytes = reinterpret_cast<const HPDF_BYTE*>(img->datos.data());
        const auto tamano = static_cast<HPDF_UINT>(img->datos.size());
        HPDF_Image cargada = img->tipo == Imagen::Tipo::Png ? HPDF_LoadPngImageFromMem(doc.get(), bytes, tamano)
                                                            : HPDF_LoadJpegImageFromMem(doc.get(), bytes, tamano);
        doc.check(("leer la imagen " + img->ruta).c_str());
        if (!cargada)
            throw RuntimeError("libharu no pudo leer la imagen " + img->ruta);
        // If the image were freed, a new one could get the same address and be drawn with the
        // cached picture of the old one.
        retenidas.push_back(img);
        imagenes.emplace(img.get(), cargada);
        return cargada;
    }

    void dibujar(const Operacion& op)
    {
        switch (op.tipo) {
        case TipoOperacion::Pagina:
            nuevaPagina(op);
            return;
        case TipoOperacion::Celda:
            celda(op);
            break;
        case TipoOperacion::Texto:
            texto(op, op.x, op.y, aWinAnsi(op.texto));
            break;
        case TipoOperacion::Linea:
            trazo(op);
            linea(op.x, op.y, op.x2, op.y2);
            break;
        case TipoOperacion::Rectangulo:
            // Each operation sets what it uses: a filled rectangle (a bar, a QR module) needs no pen.
            if (op.trazo)
                trazo(op);
            if (op.relleno)
                relleno(op.colorRelleno);
            rectangulo(op.x, op.y, op.w, op.h, op.trazo, op.relleno);
            break;
        case TipoOperacion::Imagen:
            HPDF_Page_DrawImage(pagina, imagen(op.imagen), pt(op.x), py(op.y + op.h), pt(op.w), pt(op.h));
            break;
        }
    }
};

LienzoHaru::LienzoHaru() : d(std::make_unique<Datos>())
{
    HPDF_SetCompressionMode(d->doc.get(), HPDF_COMP_ALL);
    d->doc.check("activar la compresión");
}

LienzoHaru::~LienzoHaru() = default;

void LienzoHaru::dibujar(const Operacion& operacion)
{
    if (operacion.tipo != TipoOperacion::Pagina && !d->pagina)
        throw RuntimeError("el documento PDF no tiene página donde dibujar");
    // A rotation on a Pagina is ignored: saving the state would act on the previous page, or on
    // none.
    const bool rotada = operacion.rotacion.angulo != 0 && operacion.tipo != TipoOperacion::Pagina;
    // Copied before drawing because the restore below also undoes colour changes. Keeping the
    // newer value would let relleno() skip a colour that the page no longer has.
    const std::optional<Color> relleno = d->rellenoActual;
    if (rotada) {
        HPDF_Page_GSave(d->pagina);
        d->rotar(operacion.rotacion);
    }
    d->dibujar(operacion);
    if (rotada) {
        HPDF_Page_GRestore(d->pagina);
        d->rellenoActual = relleno; // the fill colour of before the saved state is back
    }
    // An error stays pending through the calls that follow it, so one check covers the whole
    // operation.
    d->doc.check("dibujar en la página");
}

void LienzoHaru::informacion(const Informacion& info)
{
    const auto poner = [&](HPDF_InfoType tipo, const std::string& valor) {
        if (!valor.empty())
            HPDF_SetInfoAttr(d->doc.get(), tipo, aWinAnsi(valor).c_str());
    };
    poner(HPDF_INFO_TITLE, info.titulo);
    poner(HPDF_INFO_AUTHOR, info.autor);
    poner(HPDF_INFO_SUBJECT, info.asunto);
    poner(HPDF_INFO_KEYWORDS, info.palabrasClave);
    poner(HPDF_INFO_CREATOR, info.creador);
    d->doc.check("guardar la información del documento");
}

std::string LienzoHaru::terminar()
{
    HPDF_SaveToStream(d->doc.get());
    d->doc.check("escribir el documento");
    std::string bytes(HPDF_GetStreamSize(d->doc.get()), '\0');
    std::size_t leidos = 0;
    while (leidos < bytes.size()) {
        // tamano goes in as the room left and comes back as the bytes read: of 100 bytes, a first
        // read of 60 leaves 40 to ask for.
        auto tamano = static_cast<HPDF_UINT32>(bytes.size() - leidos);
        const HPDF_STATUS estado =
            HPDF_ReadFromStream(d->doc.get(), reinterpret_cast<HPDF_BYTE*>(bytes.data() + leidos), &tamano);
        leidos += tamano;
        // Tested before check(), so that reaching the end is not thrown as an error; a read of
        // zero bytes also stops, or the loop would never finish.
        if (estado == HPDF_STREAM_EOF || tamano == 0)
            break;
        d->doc.check("leer el documento escrito");
    }
    // Clears the end-of-stream status that reading may have left pending.
    HPDF_ResetError(d->doc.get());
    bytes.resize(leidos);
    return bytes;
}

} // namespace korvent::pdf
