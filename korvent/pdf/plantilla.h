#pragma once

#include "korvent/pdf/lienzo.h"
#include "korvent/pdf/modulos.h"
#include "korvent/utils/valor.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace korvent::pdf {

class Documento;

/// @brief The template mode of the page layer: named elements placed in millimetres, whose texts
/// are set page by page, then drawn.
///
/// An element is a record with the keys name, type, x1, y1, x2, y2, font, size, bold, italic,
/// underline, foreground, background, align, text, priority and, optionally, rotate (degrees).
/// Types (case ignored):
/// - "T": one line of text in the box, in its font, size, style and foreground colour, aligned
///   "L"/"I" (left), "R"/"D" (right) or "C"; a text wrapped whole in "<B>", "<I>" or "<U>" tags is
///   drawn bold, italic or underlined without them. An empty text draws nothing.
/// - "L": a line from (x1, y1) to (x2, y2); "B": a box with those corners; line width size,
///   colour foreground.
/// - "I": the PNG or JPEG file named by the text, scaled into the box. A file that is missing or
///   cannot be read draws nothing (a warning goes to the standard error). On a page given a symbol
///   for it (set_simbolo()), the symbol is drawn in the box instead.
/// - "BC": with font "interleaved 2of5 nt", the Interleaved 2 of 5 barcode of the text at
///   (x1, y1), wide bars size mm (narrow a third), y2 − y1 high; other kinds draw nothing.
/// - "W": flowing text written from (x1, y1).
/// background is never drawn. Elements are drawn in ascending priority (equal priorities in list
/// order), each turned counter-clockwise about (x1, y1) when it has rotate.
///
/// The template shares the caller's element list: elements appended after it was made are drawn
/// too, with their own text, but only names present at creation can be set or tested.
class Plantilla
{
public:
    using Elementos = std::vector<Registro>;

    /// @param papel "A3", "A4", "A5", "Letter" or "Legal"; @param orientacion "portrait"/"P" or
    /// "landscape"/"L"; @param lienzo the back end (nullptr: a real PDF through libharu).
    /// @throw TypeError when an element's name is not a text; ValueError for an unknown paper or
    /// orientation.
    Plantilla(std::shared_ptr<const Elementos> elementos, std::string_view papel = "A4",
              std::string_view orientacion = "portrait", Informacion info = {},
              std::shared_ptr<Lienzo> lienzo = nullptr);
    ~Plantilla();
    Plantilla(const Plantilla&) = delete;
    Plantilla& operator=(const Plantilla&) = delete;

    /// Starts the next page; the following set() calls fill it.
    void add_page();
    /// Whether an element present at creation has the name @p nombre (case ignored).
    [[nodiscard]] bool has_key(std::string_view nombre) const;
    /// @brief The current page's text of every element named @p nombre: no value gives "", any
    /// other value its plain text form (121.0, "texto"). A name no element had at creation is ignored.
    /// @throw RuntimeError before the first add_page().
    void set(std::string_view nombre, const Valor& valor);
    /// @brief On the current page, the image elements named @p nombre draw @p simbolo (a QR code
    /// with @p borde modules of quiet zone) straight onto the page, in place of a file: see
    /// Documento::simbolo(). A name no element had at creation is ignored.
    /// @throw RuntimeError before the first add_page().
    void set_simbolo(std::string_view nombre, std::shared_ptr<const Modulos> simbolo, int borde);
    /// @brief The lines into which @p texto breaks in the width x2 − x1 of the first element named
    /// @p nombre, in its font, size and style: at blanks where possible and at line ends, carriage
    /// returns dropped, a closing line end adding no line; an empty text gives one empty line.
    /// @throw KeyError when no element has that name.
    [[nodiscard]] std::vector<std::string> split_multicell(std::string_view texto, std::string_view nombre) const;

    /// @brief Draws every page. @p dest "F" writes the file @p ruta whole (temporary file, then
    /// rename) and gives no value; "S" gives the document's bytes.
    /// @throw TypeError for an element whose type is not a text or whose priority cannot be
    /// ordered with the others; KeyError for an unknown type; OSError when the file cannot be written.
    std::optional<std::string> render(const std::string& ruta = "", std::string_view dest = "F");

    /// The number of pages added.
    [[nodiscard]] int paginas() const noexcept { return static_cast<int>(mPaginas.size()); }
    /// The text set for @p nombre on page @p pagina (from 1); no value when none was set there.
    [[nodiscard]] std::optional<std::string> texto(int pagina, std::string_view nombre) const;
    [[nodiscard]] const Informacion& info() const noexcept { return mInfo; }

private:
    [[nodiscard]] const Registro* primero(std::string_view nombre) const;

    std::shared_ptr<const Elementos> mElementos;
    std::string mPapel;
    std::string mOrientacion;
    Informacion mInfo;
    std::shared_ptr<Lienzo> mLienzo;
    std::set<std::string> mClaves; ///< names at creation, in lower case
    std::vector<std::map<std::string, std::string>> mPaginas;
    /// A symbol with its quiet zone, drawn in an image element's box.
    struct Simbolo
    {
        std::shared_ptr<const Modulos> modulos;
        int borde = 0;
    };
    /// The symbols of each page, by element name in lower case.
    std::vector<std::map<std::string, Simbolo>> mSimbolos;
    /// Measures texts for split_multicell (never drawn).
    std::unique_ptr<Documento> mMedidor;
};

} // namespace korvent::pdf
