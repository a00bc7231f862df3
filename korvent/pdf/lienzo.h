#pragma once

#include <memory>
#include <string>

/// The drawing operations that a Documento hands to its back end, already laid out: every position
/// and size in millimetres from the page's top-left corner, y growing downward, texts in UTF-8 as
/// they print (characters that the core fonts cannot show already replaced by "?").
namespace korvent::pdf {

/// A colour, each channel 0 to 255.
struct Color
{
    int r = 0;
    int g = 0;
    int b = 0;
    friend bool operator==(const Color&, const Color&) = default;
};

/// The three families of the standard core fonts ("Arial" is drawn as Helvetica).
enum class Familia { Helvetica, Times, Courier };

/// A core font in one style and size.
struct Fuente
{
    Familia familia = Familia::Helvetica;
    bool negrita = false;
    bool cursiva = false;
    bool subrayado = false; ///< drawn as a rule under the text, not a font of its own
    double tamano = 12;     ///< points

    /// The core font's PDF name: "Helvetica", "Helvetica-BoldOblique", "Times-Italic", "Courier-Bold".
    [[nodiscard]] std::string nombrePdf() const;
    /// The style letters in the order "B", "I", "U" ("" for regular).
    [[nodiscard]] std::string estilo() const;
    friend bool operator==(const Fuente&, const Fuente&) = default;
};

/// A rotation that applies to an operation: counter-clockwise by @c angulo degrees about the
/// point (@c x, @c y), in page millimetres. An angle of 0 means none.
struct Rotacion
{
    double angulo = 0;
    double x = 0;
    double y = 0;
    friend bool operator==(const Rotacion&, const Rotacion&) = default;
};

/// An image file as read once by the document: its kind, its size in pixels and its bytes.
struct Imagen
{
    enum class Tipo { Png, Jpeg };
    Tipo tipo = Tipo::Png;
    std::string ruta;
    int anchoPx = 0;
    int altoPx = 0;
    std::string datos;
};

enum class TipoOperacion {
    Pagina,     ///< a new page; w × h is its size
    Celda,      ///< a one-line text box (x, y, w, h) with its text, border, alignment and fill
    Texto,      ///< a text whose baseline starts at (x, y)
    Linea,      ///< a straight line from (x, y) to (x2, y2)
    Rectangulo, ///< a rectangle (x, y, w, h), outlined, filled or both
    Imagen,     ///< an image scaled into (x, y, w, h)
};

/// One laid-out operation. Only the members that its kind uses are meaningful.
struct Operacion
{
    TipoOperacion tipo = TipoOperacion::Celda;
    int pagina = 0; ///< 1 for the first page
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
    double x2 = 0; ///< Linea: end point
    double y2 = 0;
    /// Celda and Texto: the text as it prints (UTF-8); Imagen: the file's path.
    std::string texto;
    Fuente fuente;
    /// Celda: 'L', 'C', 'R' or 'J' (justified lines of a multi-line cell: see espacioPalabras).
    char alineacion = 'L';
    /// Celda: the sides framed, as letters of "LTRB" ("" for none).
    std::string borde;
    /// Celda: whether the box is filled; Rectangulo: with trazo, its style.
    bool relleno = false;
    bool trazo = true; ///< Rectangulo: whether it is outlined
    Color colorTexto;
    Color colorTrazo;
    Color colorRelleno;
    double grosor = 0.2;        ///< line width of lines, outlines and borders
    double margenCelda = 1;     ///< Celda: the inner margin before a left-aligned or after a right-aligned text
    double espacioPalabras = 0; ///< Celda and Texto: extra space added to every blank (justified text)
    Rotacion rotacion;
    std::shared_ptr<const pdf::Imagen> imagen; ///< Imagen: the image read
};

/// Document information.
struct Informacion
{
    std::string titulo;
    std::string autor;
    std::string asunto;
    std::string palabrasClave;
    std::string creador;
};

/// @brief The back end of a Documento: draws laid-out operations and makes the document's bytes.
/// Two exist: LienzoHaru (a real PDF through libharu) and Grabadora (records the operations).
/// The document calls dibujar() in drawing order, the first call being a Pagina; terminar() once.
class Lienzo
{
public:
    virtual ~Lienzo() = default;
    /// @throw korvent::Error when the operation cannot be drawn (e.g. an image the back end cannot read).
    virtual void dibujar(const Operacion& operacion) = 0;
    virtual void informacion(const Informacion& info) = 0;
    /// The finished document's bytes.
    virtual std::string terminar() = 0;
};

} // namespace korvent::pdf
