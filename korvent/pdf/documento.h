#pragma once

#include "korvent/pdf/lienzo.h"
#include "korvent/pdf/modulos.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// The page layer of the shop's receipts, quotes and vouchers and of the invoice PDF: a document of
/// pages measured in millimetres from the top-left corner, drawn with cells, multi-line cells,
/// lines, rectangles, images and barcodes, in the standard core fonts.
///
/// Link the CMake target korvent_pdf (it brings libharu; the korvent library itself does not).
namespace korvent::pdf {

/// Paper sizes in millimetres, portrait.
struct Formato
{
    double ancho = 210;
    double alto = 297;
};
inline constexpr Formato kA3{297, 420};
inline constexpr Formato kA4{210, 297};
inline constexpr Formato kA5{148, 210};
inline constexpr Formato kCarta{215.9, 279.4};
inline constexpr Formato kOficio{215.9, 355.6};

/// @brief The paper named @p nombre: "A3", "A4", "A5", "Letter" or "Legal", case ignored.
/// @throw ValueError for any other name.
Formato formato(std::string_view nombre);

enum class Orientacion { Vertical, Horizontal };

/// @brief "P"/"portrait" → Vertical, "L"/"landscape" → Horizontal, case ignored.
/// @throw ValueError for any other text.
Orientacion orientacion(std::string_view texto);

/// The sides of a cell's frame: 0 for none, 1 for all four, or any letters of "LTRB".
/// Converts implicitly so calls read like cell(20, 6, "Cant.", 1).
class Borde
{
public:
    constexpr Borde(int todos = 0) : mLados(todos != 0 ? "LTRB" : "") {} // NOLINT(google-explicit-constructor)
    /// @throw ValueError (from the document, when drawn) for a letter other than L, T, R, B.
    Borde(const char* lados) : mLados(lados) {} // NOLINT(google-explicit-constructor)
    [[nodiscard]] const std::string& lados() const noexcept { return mLados; }

private:
    std::string mLados;
};

/// @brief An FPDF-style document. Not thread-safe; one document per thread.
///
/// Conventions (shared by every operation):
/// - Positions and sizes are millimetres; the origin is the page's top-left corner, y grows
///   downward. Font sizes are points.
/// - Margins are 10 mm left, top and right; a page starts with the cursor at (10, 10). The inner
///   cell margin is 1 mm. Lines are 0.2 mm wide; text, line and fill colours start black.
/// - Automatic page break is on, 20 mm above the bottom edge: a cell (also each line of a
///   multi-line cell and of write()) whose bottom would pass that line goes onto a new page at the
///   top margin, keeping its x. Absolute drawing (text, line, rect, image, barcode) never breaks.
/// - Texts are UTF-8. The core fonts print WinAnsiEncoding (Windows-1252), which covers Spanish;
///   any other character prints as "?" (never an error, never a cut text).
/// - The font is Helvetica ("Arial") regular 12 until set_font() is called.
/// - Drawing before add_page() opens the first page (a cursor placed before keeps its place).
/// - Failures throw korvent errors: ValueError for bad arguments, RuntimeError for a back end that
///   refuses (an image libharu cannot decode), OSError for a file that cannot be read or written.
class Documento
{
public:
    /// @param lienzo the back end; nullptr makes a real PDF through libharu (LienzoHaru).
    explicit Documento(std::shared_ptr<Lienzo> lienzo = nullptr, Orientacion orientacion = Orientacion::Vertical,
                       Formato formato = kA4);
    ~Documento();
    Documento(const Documento&) = delete;
    Documento& operator=(const Documento&) = delete;

    // ---- Pages -------------------------------------------------------------------------------

    /// @brief Ends the current page (running the footer hook), starts a new one in @p orientacion
    /// (the document's by default) with the cursor at the top-left margin corner, and runs the
    /// header hook. Font, colours and line width carry over; what the hooks change does not.
    /// A rotation set with rotate() ends with its page.
    void add_page(std::optional<Orientacion> orientacion = std::nullopt);
    /// The current page number (1 for the first); 0 before add_page().
    [[nodiscard]] int page_no() const noexcept { return mPagina; }

    /// @brief Hooks run at the start (header) and end (footer) of every page; the footer of the
    /// last page runs in output(). Neither breaks pages automatically while it runs.
    void set_header(std::function<void(Documento&)> hook) { mCabecera = std::move(hook); }
    void set_footer(std::function<void(Documento&)> hook) { mPie = std::move(hook); }

    /// @brief Automatic page break on or off, and the bottom margin that triggers it.
    void set_auto_page_break(bool automatico, double margen = 20);
    void set_margins(double izquierdo, double superior, double derecho = -1);
    void set_left_margin(double margen);
    void set_top_margin(double margen);
    void set_right_margin(double margen);

    /// The current page's width and height.
    [[nodiscard]] double w() const noexcept { return mAncho; }
    [[nodiscard]] double h() const noexcept { return mAlto; }
    [[nodiscard]] double l_margin() const noexcept { return mIzq; }
    [[nodiscard]] double r_margin() const noexcept { return mDer; }
    [[nodiscard]] double t_margin() const noexcept { return mSup; }
    [[nodiscard]] double b_margin() const noexcept { return mInf; }
    [[nodiscard]] double c_margin() const noexcept { return mMargenCelda; }
    /// The y beyond which a cell breaks the page (page height − bottom margin).
    [[nodiscard]] double page_break_trigger() const noexcept { return mAlto - mInf; }

    // ---- State ----------------------------------------------------------------------------

    /// @brief The core font: family "Arial"/"Helvetica", "Times" or "Courier" (case ignored);
    /// style letters "B", "I", "U" in any order and case ("" regular); size in points, 0 keeps
    /// the current size.
    /// @throw ValueError for another family or style letter, or a negative size.
    void set_font(std::string_view familia, std::string_view estilo = "", double tamano = 0);
    void set_font_size(double puntos);
    [[nodiscard]] const Fuente& font() const noexcept { return mEstado.fuente; }
    /// The font size in millimetres.
    [[nodiscard]] double font_size_mm() const noexcept;

    /// Colours as 0–255 channels; one argument sets a grey.
    void set_text_color(int r, int g = -1, int b = -1);
    void set_draw_color(int r, int g = -1, int b = -1);
    void set_fill_color(int r, int g = -1, int b = -1);
    void set_line_width(double ancho);

    /// @brief Everything drawn afterwards on this page turns counter-clockwise by @p angulo degrees
    /// about (@p x, @p y) (a negative coordinate means the cursor's); rotate(0) ends it.
    void rotate(double angulo, double x = -1, double y = -1);

    // ---- Cursor -----------------------------------------------------------------------------

    [[nodiscard]] double get_x() const noexcept { return mX; }
    [[nodiscard]] double get_y() const noexcept { return mY; }
    /// A negative value counts from the right edge.
    void set_x(double x);
    /// Moves to @p y (negative: from the bottom edge) and back to the left margin.
    void set_y(double y);
    void set_xy(double x, double y);
    /// @brief To the left margin and down by @p alto, or by the last cell's height when negative.
    void ln(double alto = -1);

    // ---- Text ------------------------------------------------------------------------------

    /// @brief A one-line cell at the cursor.
    /// @param ancho 0 reaches the right margin.
    /// @param alto also what a following ln() advances.
    /// @param borde 0, 1 or letters of "LTRB".
    /// @param salto 0: the cursor moves right by the width; 1: to the left margin of the next
    ///        line; 2: below the cell, same x.
    /// @param alineacion 'L' (1 mm from the left edge), 'C' or 'R' (1 mm from the right edge).
    ///        The text is vertically centred (baseline at top + h/2 + 0.3 × size) and is neither
    ///        wrapped nor clipped.
    /// @param relleno fills the box with the fill colour.
    void cell(double ancho, double alto = 0, std::string_view texto = {}, const Borde& borde = 0, int salto = 0,
              char alineacion = 'L', bool relleno = false);

    /// @brief Text wrapped into lines of width @p ancho (0: to the right margin), each a cell of
    /// height @p alto: broken at blanks where possible, a word longer than the width is split,
    /// "\n" forces a break, "\r" is dropped. Alignment 'L', 'C', 'R' or 'J' (justified, the last
    /// line left). A frame of 1 surrounds the whole block. Afterwards the cursor stands at the
    /// left margin below the last line.
    void multi_cell(double ancho, double alto, std::string_view texto, const Borde& borde = 0, char alineacion = 'J',
                    bool relleno = false);

    /// @brief The lines into which multi_cell() would break @p texto in a cell @p ancho wide
    /// (0: from the cursor to the right margin) with the current font; at least one line.
    [[nodiscard]] std::vector<std::string> split_lines(double ancho, std::string_view texto) const;

    /// @brief Flowing text from the cursor: lines of height @p alto, the first from the cursor,
    /// the following from the left margin, wrapped at the right margin. The cursor ends after
    /// the last piece written.
    void write(double alto, std::string_view texto);

    /// @brief A text whose baseline starts at (@p x, @p y); the cursor does not move.
    void text(double x, double y, std::string_view texto);

    /// The width of @p texto in the current font, in millimetres.
    [[nodiscard]] double get_string_width(std::string_view texto) const;

    // ---- Drawing (the cursor does not move) -----------------------------------------------------

    void line(double x1, double y1, double x2, double y2);
    /// @param estilo "" or "D" outline, "F" filled, "DF"/"FD" both.
    void rect(double x, double y, double ancho, double alto, std::string_view estilo = "");

    /// @brief A PNG or JPEG file (told by its content) drawn at (@p x, @p y). With both sizes 0 it is
    /// drawn at 72 pixels per inch; with one size 0 that side follows the image's proportions.
    /// A file drawn more than once is read and embedded once.
    /// @throw OSError when the file cannot be read; ValueError when it is neither PNG nor JPEG;
    ///        RuntimeError when libharu cannot decode it.
    void image(const std::string& ruta, double x, double y, double ancho = 0, double alto = 0);

    /// @brief The Interleaved 2 of 5 barcode of the digits @p texto (an odd count gets a leading
    /// "0"; no check digit is added): start pattern, digit pairs (the first digit in the bars, the
    /// second in the spaces), stop pattern; wide elements @p ancho, narrow a third of it; black
    /// bars @p alto high, the first bar starting at (@p x, @p y).
    /// @throw ValueError when @p texto is empty or holds anything but digits.
    void interleaved2of5(std::string_view texto, double x, double y, double ancho = 1, double alto = 10);

    /// @brief The symbol @p simbolo (a QR code) drawn straight onto the page in the box (@p x, @p y,
    /// @p ancho, @p alto), with a quiet zone of @p borde modules on every side: the box filled
    /// white, then the dark modules in black, as filled rectangles (runs of a row, and equal runs
    /// of consecutive rows, are one rectangle each). Crisp at any scale; no image is made.
    /// @throw ValueError for a symbol whose modules do not fill its lado × lado cells, or a
    ///        negative @p borde.
    void simbolo(const Modulos& simbolo, int borde, double x, double y, double ancho, double alto);

    // ---- Document --------------------------------------------------------------------------

    void set_title(std::string_view texto) { mInfo.titulo = texto; }
    void set_author(std::string_view texto) { mInfo.autor = texto; }
    void set_subject(std::string_view texto) { mInfo.asunto = texto; }
    void set_keywords(std::string_view texto) { mInfo.palabrasClave = texto; }
    void set_creator(std::string_view texto) { mInfo.creador = texto; }

    /// @brief Finishes the document (adding a page when none was added, running the last footer)
    /// and returns its bytes. The document is closed afterwards: a second call returns the same
    /// bytes, any drawing throws RuntimeError.
    std::string output();
    /// @brief output(), written whole to @p ruta through archivos::escribir(): a new file with a
    /// random name in the same folder (never through a link), flushed to disk, then renamed over
    /// @p ruta and the folder flushed; on any failure @p ruta is left as it was. The file gets mode
    /// 0666 less the umask.
    /// @throw OSError with errno when the folder cannot be written.
    void output(const std::string& ruta);

private:
    struct Estado
    {
        Fuente fuente;
        Color texto;
        Color trazo;
        Color relleno;
        double grosor = 0.2;
    };

    [[nodiscard]] Operacion operacion(TipoOperacion tipo) const;
    void asegurarPagina();
    void emitir(Operacion op);
    void abierto() const;
    /// A cell whose text is already in WinAnsiEncoding.
    void celda(double ancho, double alto, const std::string& winansi, const std::string& borde, int salto,
               char alineacion, bool relleno, double espacio = 0);
    [[nodiscard]] double ancho(std::string_view winansi) const;
    /// The lines of @p winansi in @p ancho, as multi_cell() breaks them, with the number of blanks
    /// and the width of each (for justified text).
    struct Linea
    {
        std::string texto;
        double anchoTexto = 0;
        int blancos = 0;
        bool forzada = false; ///< ended by "\n" or the text's end: never justified
    };
    [[nodiscard]] std::vector<Linea> partir(double anchoMaximo, std::string_view winansi) const;
    std::shared_ptr<const Imagen> leer(const std::string& ruta);

    std::shared_ptr<Lienzo> mLienzo;
    Orientacion mOrientacion;
    Formato mFormato;
    double mAncho = 0;
    double mAlto = 0;
    double mIzq = 10;
    double mSup = 10;
    double mDer = 10;
    double mInf = 20;
    double mMargenCelda = 1;
    bool mSaltoAutomatico = true;
    int mPagina = 0;
    double mX = 10;
    double mY = 10;
    double mUltimoAlto = 0;
    Estado mEstado;
    Rotacion mRotacion;
    bool mEnGancho = false;
    std::function<void(Documento&)> mCabecera;
    std::function<void(Documento&)> mPie;
    Informacion mInfo;
    std::map<std::string, std::shared_ptr<const Imagen>> mImagenes;
    bool mCerrado = false;
    std::string mBytes;
};

} // namespace korvent::pdf
