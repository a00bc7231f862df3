/*
 * Lays out a PDF with a cursor: text is converted to WinAnsi, measured and broken into lines, and
 * turned, like shapes and images, into Operacion records that a Lienzo draws. Each record carries
 * its own copy of the font, colours, line width and rotation, so later changes of state do not
 * alter what was already sent. Drawing opens the first page when none exists, and a cell that
 * would cross the bottom limit starts a new one. The header and footer hooks draw through the same
 * methods, with a flag that keeps them from starting pages or hooks of their own. output() draws
 * the last footer, closes the document and keeps the bytes; drawing after that throws.
 */
#include "korvent/pdf/documento.h"

#include "korvent/pdf/lienzo_haru.h"
#include "korvent/pdf/png.h"
#include "korvent/pdf/winansi.h"
#include "korvent/utils/archivos.h"
#include "korvent/utils/errores.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace korvent::pdf {

namespace {

std::string minusculas(std::string_view texto)
{
    std::string out(texto);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

/// The sides of @p borde in the order L, T, R, B.
std::string lados(const Borde& borde)
{
    if (borde.lados().find_first_not_of("LTRB") != std::string::npos)
        throw ValueError("borde de celda no válido: \"" + borde.lados() + "\" (se esperan letras de LTRB)");
    std::string out;
    for (const char lado : std::string_view("LTRB")) {
        if (borde.lados().find(lado) != std::string::npos)
            out += lado;
    }
    return out;
}

bool tiene(const std::string& lados, char lado)
{
    return lados.find(lado) != std::string::npos;
}

// A negative second or third component asks for grey, with the first one used for all three: (128,
// -1, -1) gives {128, 128, 128}.
Color color(int r, int g, int b)
{
    return g < 0 || b < 0 ? Color{r, r, r} : Color{r, g, b};
}

void comprobarAlineacion(char alineacion, std::string_view validas)
{
    if (validas.find(alineacion) == std::string_view::npos)
        throw ValueError(std::string("alineación no válida: '") + alineacion + "'");
}

// Reads four bytes, most significant first; the caller must make sure that i + 3 lies inside the
// data. The cast through unsigned char matters where char is signed, since a byte such as 0xFF
// would otherwise spread its sign over the higher bits.
std::uint32_t grande32(const std::string& d, std::size_t i)
{
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(d[i])) << 24)
           | (static_cast<std::uint32_t>(static_cast<unsigned char>(d[i + 1])) << 16)
           | (static_cast<std::uint32_t>(static_cast<unsigned char>(d[i + 2])) << 8)
           | static_cast<unsigned char>(d[i + 3]);
}

int grande16(const std::string& d, std::size_t i)
{
    return (static_cast<unsigned char>(d[i]) << 8) | static_cast<unsigned char>(d[i + 1]);
}

/// Fills the kind and pixel size of @p img from its bytes: the PNG header, or a JPEG frame header.
void medir(Imagen& img)
{
    const std::string& d = img.datos;
    // The 24 bytes are the 8 of the signature, 8 for the length and name of the first chunk, and
    // the width and height, which sit at offsets 16 and 20.
    if (d.size() >= 24 && d.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0 && d.compare(12, 4, "IHDR") == 0) {
        img.tipo = Imagen::Tipo::Png;
        img.anchoPx = static_cast<int>(grande32(d, 16));
        img.altoPx = static_cast<int>(grande32(d, 20));
        if (const std::string problema = problemaPng(d); !problema.empty())
            throw ValueError("la imagen " + img.ruta + " está dañada: " + problema);
    } else if (d.size() >= 4 && static_cast<unsigned char>(d[0]) == 0xFF && static_cast<unsigned char>(d[1]) == 0xD8) {
        img.tipo = Imagen::Tipo::Jpeg;
        // Walks the JPEG segments from just after the two opening bytes. The bound leaves room for
        // the farthest byte read, i + 8. A byte other than 0xFF where a marker should be ends the
        // search, and the size test at the end then decides.
        for (std::size_t i = 2; i + 9 < d.size();) {
            if (static_cast<unsigned char>(d[i]) != 0xFF)
                break;
            const auto marca = static_cast<unsigned char>(d[i + 1]);
            // Markers C0 to CF open a frame and hold its size, except C4, C8 and CC, which lie in
            // the same range but serve other purposes.
            const bool sof = marca >= 0xC0 && marca <= 0xCF && marca != 0xC4 && marca != 0xC8 && marca != 0xCC;
            if (sof) {
                img.altoPx = grande16(d, i + 5);
                img.anchoPx = grande16(d, i + 7);
                break;
            }
            // The stored length counts its own two bytes but not the two of the marker. A segment
            // at 2 with length 16 therefore leads to 2 + 2 + 16 = 20.
            i += 2 + static_cast<std::size_t>(grande16(d, i + 2));
        }
    } else {
        throw ValueError("la imagen " + img.ruta + " no es PNG ni JPEG");
    }
    // Also catches a JPEG without a frame header. The positive size is needed later, when image()
    // divides by these numbers.
    if (img.anchoPx <= 0 || img.altoPx <= 0)
        throw ValueError("la imagen " + img.ruta + " no tiene un tamaño legible");
}

/// The bars and spaces of each digit: 'w' wide, 'n' narrow.
constexpr std::array<std::string_view, 10> kI25 = {"nnwwn", "wnnnw", "nwnnw", "wwnnn", "nnwnw",
                                                   "wnwnn", "nwwnn", "nnnww", "wnnwn", "nwnwn"};

} // namespace

// Composes the names of the standard PDF fonts, which are not regular: Times uses Italic where the
// others use Oblique, and its plain face is called Times-Roman. Underlining has no part in the
// name.
std::string Fuente::nombrePdf() const
{
    const bool oblicua = familia != Familia::Times;
    std::string nombre = familia == Familia::Helvetica ? "Helvetica" : familia == Familia::Times ? "Times" : "Courier";
    if (negrita && cursiva)
        return nombre + (oblicua ? "-BoldOblique" : "-BoldItalic");
    if (negrita)
        return nombre + "-Bold";
    if (cursiva)
        return nombre + (oblicua ? "-Oblique" : "-Italic");
    return familia == Familia::Times ? "Times-Roman" : nombre;
}

std::string Fuente::estilo() const
{
    return std::string(negrita ? "B" : "") + (cursiva ? "I" : "") + (subrayado ? "U" : "");
}

Formato formato(std::string_view nombre)
{
    const std::string n = minusculas(nombre);
    if (n == "a3")
        return kA3;
    if (n == "a4")
        return kA4;
    if (n == "a5")
        return kA5;
    if (n == "letter")
        return kCarta;
    if (n == "legal")
        return kOficio;
    throw ValueError("formato de página desconocido: " + std::string(nombre));
}

Orientacion orientacion(std::string_view texto)
{
    const std::string t = minusculas(texto);
    if (t == "p" || t == "portrait")
        return Orientacion::Vertical;
    if (t == "l" || t == "landscape")
        return Orientacion::Horizontal;
    throw ValueError("orientación de página desconocida: " + std::string(texto));
}

// Without a canvas the document draws on a new LienzoHaru. The page size is set here as well as in
// add_page, so widths and positions measured from the far edges work before the first page exists.
Documento::Documento(std::shared_ptr<Lienzo> lienzo, Orientacion orientacion, Formato formato)
    : mLienzo(lienzo ? std::move(lienzo) : std::make_shared<LienzoHaru>()), mOrientacion(orientacion), mFormato(formato)
{
    const bool vertical = orientacion == Orientacion::Vertical;
    mAncho = vertical ? formato.ancho : formato.alto;
    mAlto = vertical ? formato.alto : formato.ancho;
}

Documento::~Documento() = default;

void Documento::abierto() const
{
    if (mCerrado)
        throw RuntimeError("el documento PDF ya fue terminado");
}

// Takes the snapshot of the drawing state; the caller fills in position, size and content.
Operacion Documento::operacion(TipoOperacion tipo) const
{
    Operacion op;
    op.tipo = tipo;
    op.pagina = mPagina;
    op.fuente = mEstado.fuente;
    op.colorTexto = mEstado.texto;
    op.colorTrazo = mEstado.trazo;
    op.colorRelleno = mEstado.relleno;
    op.grosor = mEstado.grosor;
    op.margenCelda = mMargenCelda;
    op.rotacion = mRotacion;
    return op;
}

void Documento::asegurarPagina()
{
    abierto();
    if (mPagina > 0)
        return;
    // Drawing before add_page() opens the first page; a cursor placed before it stays where it was put.
    const bool movido = mX != mIzq || mY != mSup;
    const double x = mX;
    const double y = mY;
    add_page();
    if (movido) {
        mX = x;
        mY = y;
    }
}

void Documento::emitir(Operacion op)
{
    asegurarPagina();
    // The record may have been built before any page was open, with page number 0, so the number
    // is set again once the page is certain to exist.
    op.pagina = mPagina;
    mLienzo->dibujar(op);
}

// ---- Pages ----------------------------------------------------------------------------------

void Documento::add_page(std::optional<Orientacion> orientacionPagina)
{
    abierto();
    // Both hooks may change fonts and colours. The state is restored after each, so the caller's
    // text goes on as it was before the page change.
    const Estado guardado = mEstado;
    // The footer belongs to the page being left, so it runs before the number, the size and the
    // cursor change.
    if (mPagina > 0 && mPie && !mEnGancho) {
        mEnGancho = true;
        mPie(*this);
        mEnGancho = false;
        mEstado = guardado;
    }
    const bool vertical = orientacionPagina.value_or(mOrientacion) == Orientacion::Vertical;
    mAncho = vertical ? mFormato.ancho : mFormato.alto;
    mAlto = vertical ? mFormato.alto : mFormato.ancho;
    // The number rises before the header runs; its first drawing then finds an open page and does
    // not try to open another. A rotation does not carry over to the new page.
    ++mPagina;
    mRotacion = {};
    Operacion pagina = operacion(TipoOperacion::Pagina);
    pagina.w = mAncho;
    pagina.h = mAlto;
    mLienzo->dibujar(pagina);
    mX = mIzq;
    mY = mSup;
    if (mCabecera && !mEnGancho) {
        mEnGancho = true;
        mCabecera(*this);
        mEnGancho = false;
        mEstado = guardado;
    }
}

void Documento::set_auto_page_break(bool automatico, double margen)
{
    mSaltoAutomatico = automatico;
    // The bottom margin is stored even when automatic breaks are switched off.
    mInf = margen;
}

void Documento::set_margins(double izquierdo, double superior, double derecho)
{
    mIzq = izquierdo;
    mSup = superior;
    // A negative right margin means the same as the left one.
    mDer = derecho < 0 ? izquierdo : derecho;
}

void Documento::set_left_margin(double margen)
{
    mIzq = margen;
    // The cursor is moved only if it would be left outside the new margin on an open page.
    if (mPagina > 0 && mX < margen)
        mX = margen;
}

void Documento::set_top_margin(double margen)
{
    mSup = margen;
}

void Documento::set_right_margin(double margen)
{
    mDer = margen;
}

// ---- State ------------------------------------------------------------------------------------

void Documento::set_font(std::string_view familia, std::string_view estilo, double tamano)
{
    Fuente fuente = mEstado.fuente;
    const std::string f = minusculas(familia);
    if (f == "arial" || f == "helvetica")
        fuente.familia = Familia::Helvetica;
    else if (f == "times")
        fuente.familia = Familia::Times;
    else if (f == "courier")
        fuente.familia = Familia::Courier;
    else if (!f.empty())
        throw ValueError("fuente desconocida: " + std::string(familia));
    fuente.negrita = fuente.cursiva = fuente.subrayado = false;
    for (const char c : minusculas(estilo)) {
        if (c == 'b')
            fuente.negrita = true;
        else if (c == 'i')
            fuente.cursiva = true;
        else if (c == 'u')
            fuente.subrayado = true;
        else
            throw ValueError("estilo de fuente desconocido: " + std::string(estilo));
    }
    if (tamano < 0)
        throw ValueError("tamaño de fuente negativo");
    if (tamano > 0)
        fuente.tamano = tamano;
    mEstado.fuente = fuente;
}

void Documento::set_font_size(double puntos)
{
    if (puntos <= 0)
        throw ValueError("tamaño de fuente no válido");
    mEstado.fuente.tamano = puntos;
}

double Documento::font_size_mm() const noexcept
{
    return mEstado.fuente.tamano / kPuntosPorMm;
}

void Documento::set_text_color(int r, int g, int b)
{
    mEstado.texto = color(r, g, b);
}

void Documento::set_draw_color(int r, int g, int b)
{
    mEstado.trazo = color(r, g, b);
}

void Documento::set_fill_color(int r, int g, int b)
{
    mEstado.relleno = color(r, g, b);
}

void Documento::set_line_width(double ancho)
{
    if (ancho < 0)
        throw ValueError("grosor de línea negativo");
    mEstado.grosor = ancho;
}

// The rotation stays in force for what is drawn afterwards, until an angle of 0 or a new page
// clears it. A negative x or y takes that coordinate of the centre from the cursor.
void Documento::rotate(double angulo, double x, double y)
{
    if (angulo == 0) {
        mRotacion = {};
        return;
    }
    mRotacion = {angulo, x < 0 ? mX : x, y < 0 ? mY : y};
}

// ---- Cursor -----------------------------------------------------------------------------------

void Documento::set_x(double x)
{
    // A negative value counts from the right edge: on a page 210 wide, -10 gives 200.
    mX = x >= 0 ? x : mAncho + x;
}

void Documento::set_y(double y)
{
    // Setting the height also returns the cursor to the left margin, and negative values count
    // from the bottom edge.
    mX = mIzq;
    mY = y >= 0 ? y : mAlto + y;
}

void Documento::set_xy(double x, double y)
{
    // The vertical position goes first because set_y resets the horizontal one; in the other order
    // x would be lost.
    set_y(y);
    set_x(x);
}

void Documento::ln(double alto)
{
    mX = mIzq;
    // A negative height repeats that of the last cell drawn.
    mY += alto < 0 ? mUltimoAlto : alto;
}

// ---- Text -------------------------------------------------------------------------------------

double Documento::ancho(std::string_view winansi) const
{
    return anchoTexto(mEstado.fuente, winansi);
}

double Documento::get_string_width(std::string_view texto) const
{
    return ancho(aWinAnsi(texto));
}

void Documento::cell(double ancho, double alto, std::string_view texto, const Borde& borde, int salto, char alineacion,
                     bool relleno)
{
    comprobarAlineacion(alineacion, "LCR");
    celda(ancho, alto, aWinAnsi(texto), lados(borde), salto, alineacion, relleno);
}

// The common path of cell, multi_cell and write, which pass text already in WinAnsi and borders
// already checked. espacio is extra room added at each blank, used for justified lines.
void Documento::celda(double anchoCelda, double alto, const std::string& winansi, const std::string& borde, int salto,
                      char alineacion, bool relleno, double espacio)
{
    asegurarPagina();
    // Inside a hook no break takes place, so a footer can draw below the limit. Otherwise the cell
    // moves whole to the next page and keeps its column. The test is made once: a cell taller than
    // the page is still drawn on the new one.
    if (mSaltoAutomatico && !mEnGancho && mY + alto > page_break_trigger()) {
        const double x = mX;
        add_page();
        mX = x;
    }
    // Width 0 means up to the right margin. It is worked out after a possible break, because the
    // new page may have a different width.
    if (anchoCelda == 0)
        anchoCelda = mAncho - mDer - mX;
    Operacion op = operacion(TipoOperacion::Celda);
    op.x = mX;
    op.y = mY;
    op.w = anchoCelda;
    op.h = alto;
    op.texto = desdeWinAnsi(winansi);
    op.borde = borde;
    op.alineacion = alineacion;
    op.relleno = relleno;
    op.espacioPalabras = espacio;
    emitir(std::move(op));
    mUltimoAlto = alto;
    // With 0 the cursor ends to the right of the cell, with 1 at the left margin below it, and
    // with a higher value below it in the same column.
    if (salto > 0) {
        mY += alto;
        if (salto == 1)
            mX = mIzq;
    } else {
        mX += anchoCelda;
    }
}

// Breaks text greedily, at the last blank that fits, and returns each line with its width and
// blanks for justification. With characters 1 wide and room for 5, "ab cd ef" gives "ab cd" (width
// 5, one blank) and then "ef". Empty text gives one empty line, so a cell is still drawn for it.
std::vector<Documento::Linea> Documento::partir(double anchoCelda, std::string_view winansi) const
{
    const double maximo = anchoCelda - 2 * mMargenCelda;
    std::string s;
    s.reserve(winansi.size());
    std::copy_if(winansi.begin(), winansi.end(), std::back_inserter(s), [](char c) { return c != '\r'; });
    // One final line break is ignored: "a\n" is a single line, while "a\n\n" has an empty second
    // one.
    std::size_t fin = s.size();
    if (fin > 0 && s[fin - 1] == '\n')
        --fin;

    std::vector<Linea> lineas;
    constexpr std::size_t kNinguno = std::string::npos;
    std::size_t separador = kNinguno;
    std::size_t i = 0;
    std::size_t j = 0;
    double largo = 0;
    double largoHastaSeparador = 0;
    int blancos = 0;
    const auto cortar = [&](std::size_t hasta, double anchoLinea, int blancosLinea, bool forzada) {
        lineas.push_back({s.substr(j, hasta - j), anchoLinea, blancosLinea, forzada});
    };
    while (i < fin) {
        const char c = s[i];
        if (c == '\n') {
            cortar(i, largo, blancos, true);
            ++i;
            separador = kNinguno, j = i, largo = 0, blancos = 0;
            continue;
        }
        if (c == ' ') {
            separador = i;
            // The width is noted before the blank is added, since a line cut there does not
            // include it.
            largoHastaSeparador = largo;
            ++blancos;
        }
        largo += anchoTexto(mEstado.fuente, std::string_view(&s[i], 1));
        if (largo <= maximo) {
            ++i;
            continue;
        }
        // With no blank to break at, the word itself is cut. If not even one character fits, it is
        // taken all the same; otherwise i would never advance and the loop would not end.
        if (separador == kNinguno) {
            if (i == j)
                ++i;
            cortar(i, largo, blancos, true);
        } else {
            // The blank at the cut is dropped, hence one less in the count. The scan goes back to
            // the character after it, so the carried-over word is measured again on its new line.
            cortar(separador, largoHastaSeparador, blancos - 1, false);
            i = separador + 1;
        }
        separador = kNinguno, j = i, largo = 0, blancos = 0;
    }
    // The last line is marked as forced, which keeps multi_cell from stretching it.
    cortar(i, largo, blancos, true);
    return lineas;
}

// Uses the same breaking as multi_cell without drawing, so a caller can learn beforehand how many
// lines a text will take. Width 0 depends on the current cursor position.
std::vector<std::string> Documento::split_lines(double anchoCelda, std::string_view texto) const
{
    if (anchoCelda == 0)
        anchoCelda = mAncho - mDer - mX;
    std::vector<std::string> lineas;
    for (Linea& linea : partir(anchoCelda, aWinAnsi(texto, true)))
        lineas.push_back(desdeWinAnsi(linea.texto));
    return lineas;
}

void Documento::multi_cell(double anchoCelda, double alto, std::string_view texto, const Borde& borde, char alineacion,
                           bool relleno)
{
    comprobarAlineacion(alineacion, "LCRJ");
    const std::string todos = lados(borde);
    // The page has to be open before the width is computed, because opening it can change the
    // cursor.
    asegurarPagina();
    if (anchoCelda == 0)
        anchoCelda = mAncho - mDer - mX;
    // The frame surrounds the block: top on the first line, bottom on the last, sides on all.
    std::string medio;
    for (const char lado : todos)
        if (lado == 'L' || lado == 'R')
            medio += lado;
    // With all four sides and three lines, the first gets left, top and right, the second left and
    // right, and the third also the bottom. A single line gets all four.
    const std::string primero = tiene(todos, 'T') ? medio + 'T' : medio;
    const std::vector<Linea> lineas = partir(anchoCelda, aWinAnsi(texto, true));
    const double maximo = anchoCelda - 2 * mMargenCelda;
    for (std::size_t k = 0; k < lineas.size(); ++k) {
        const Linea& linea = lineas[k];
        std::string b = k == 0 ? primero : medio;
        if (k + 1 == lineas.size() && tiene(todos, 'B'))
            b += 'B';
        double espacio = 0;
        // The free room is shared among the blanks: with 50 available, a text of 44 and 3 blanks,
        // each one grows by 2. Forced lines and lines without blanks keep their natural width,
        // which also avoids a division by zero.
        if (alineacion == 'J' && !linea.forzada && linea.blancos > 0)
            espacio = (maximo - linea.anchoTexto) / linea.blancos;
        // The value 2 keeps the column, so the next line falls right under this one. Justified
        // lines go out as left-aligned, since the spacing already does the work.
        celda(anchoCelda, alto, linea.texto, lados(Borde(b.c_str())), 2, alineacion == 'J' ? 'L' : alineacion, relleno,
              espacio);
    }
    mX = mIzq;
}

// Writes running text from the cursor up to the right margin and continues at the left margin.
// Unlike multi_cell, it leaves the cursor right after the last piece, so a following call, perhaps
// in another font, carries on along the same line.
void Documento::write(double alto, std::string_view texto)
{
    std::string s;
    for (const char c : aWinAnsi(texto, true))
        if (c != '\r')
            s += c;
    asegurarPagina();
    double anchoLinea = mAncho - mDer - mX;
    bool primera = true;
    // Only the first line can start away from the left margin. After it, the column and the full
    // width are set once and remain valid, because the cells below do not change the column.
    const auto siguienteLinea = [&] {
        if (primera) {
            mX = mIzq;
            anchoLinea = mAncho - mDer - mX;
            primera = false;
        }
    };
    constexpr std::size_t kNinguno = std::string::npos;
    std::size_t separador = kNinguno;
    std::size_t i = 0;
    std::size_t j = 0;
    double largo = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (c == '\n') {
            celda(anchoLinea, alto, s.substr(j, i - j), "", 2, 'L', false);
            ++i;
            separador = kNinguno, j = i, largo = 0;
            siguienteLinea();
            continue;
        }
        if (c == ' ')
            separador = i;
        largo += anchoTexto(mEstado.fuente, std::string_view(&s[i], 1));
        if (largo <= anchoLinea - 2 * mMargenCelda) {
            ++i;
            continue;
        }
        if (separador == kNinguno) {
            if (mX > mIzq) {
                // A word that does not fit after earlier text starts the next line instead.
                mX = mIzq;
                mY += alto;
                anchoLinea = mAncho - mDer - mX;
                primera = false;
                // Nothing has been drawn for this word yet, so it is measured again from its first
                // character against the full width. With the cursor now at the margin this branch
                // cannot repeat for the same word, and a word still too long is cut below.
                i = j, largo = 0;
                continue;
            }
            if (i == j)
                ++i;
            celda(anchoLinea, alto, s.substr(j, i - j), "", 2, 'L', false);
        } else {
            celda(anchoLinea, alto, s.substr(j, separador - j), "", 2, 'L', false);
            i = separador + 1;
        }
        separador = kNinguno, j = i, largo = 0;
        siguienteLinea();
    }
    // The remainder takes a cell as wide as its text and no line jump, which places the cursor at
    // its end. Text that ended in a line break leaves nothing to draw.
    if (i != j)
        celda(largo, alto, s.substr(j), "", 0, 'L', false);
}

// Places text at a fixed point, without a page break and without advancing the cursor.
void Documento::text(double x, double y, std::string_view texto)
{
    Operacion op = operacion(TipoOperacion::Texto);
    op.x = x;
    op.y = y;
    op.texto = desdeWinAnsi(aWinAnsi(texto));
    emitir(std::move(op));
}

// ---- Drawing ----------------------------------------------------------------------------------

void Documento::line(double x1, double y1, double x2, double y2)
{
    Operacion op = operacion(TipoOperacion::Linea);
    op.x = x1;
    op.y = y1;
    op.x2 = x2;
    op.y2 = y2;
    emitir(std::move(op));
}

void Documento::rect(double x, double y, double anchoRect, double alto, std::string_view estilo)
{
    // Letter case does not matter. An empty style or "d" draws the outline, "f" only fills, and
    // both letters in either order do both.
    const std::string e = minusculas(estilo);
    if (e != "" && e != "d" && e != "f" && e != "df" && e != "fd")
        throw ValueError("estilo de rectángulo no válido: " + std::string(estilo));
    Operacion op = operacion(TipoOperacion::Rectangulo);
    op.x = x;
    op.y = y;
    op.w = anchoRect;
    op.h = alto;
    op.relleno = e.find('f') != std::string::npos;
    op.trazo = e.empty() || e.find('d') != std::string::npos;
    emitir(std::move(op));
}

// Images are kept by path, so repeated use reads and measures the file once; a file changed in the
// meantime is not read again. An entry is stored only after medir accepts it, so a failed image is
// tried anew next time.
std::shared_ptr<const Imagen> Documento::leer(const std::string& ruta)
{
    if (const auto it = mImagenes.find(ruta); it != mImagenes.end())
        return it->second;
    std::ifstream archivo(ruta, std::ios::binary);
    if (!archivo)
        throw OSError(errno, "no se pudo leer la imagen " + ruta + ": " + std::strerror(errno));
    auto img = std::make_shared<Imagen>();
    img->ruta = ruta;
    std::ostringstream bytes;
    bytes << archivo.rdbuf();
    if (archivo.bad())
        throw OSError(errno, "no se pudo leer la imagen " + ruta);
    img->datos = std::move(bytes).str();
    medir(*img);
    mImagenes.emplace(ruta, img);
    return img;
}

void Documento::image(const std::string& ruta, double x, double y, double anchoImagen, double alto)
{
    abierto();
    std::shared_ptr<const Imagen> img = leer(ruta);
    // With no size given, one pixel takes one point. With one side given, the other follows the
    // proportions: an image of 100 by 50 pixels and width 20 gets height 10.
    if (anchoImagen == 0 && alto == 0) {
        anchoImagen = img->anchoPx / kPuntosPorMm;
        alto = img->altoPx / kPuntosPorMm;
    } else if (anchoImagen == 0) {
        anchoImagen = alto * img->anchoPx / img->altoPx;
    } else if (alto == 0) {
        alto = anchoImagen * img->altoPx / img->anchoPx;
    }
    Operacion op = operacion(TipoOperacion::Imagen);
    op.x = x;
    op.y = y;
    op.w = anchoImagen;
    op.h = alto;
    op.texto = ruta;
    op.imagen = std::move(img);
    emitir(std::move(op));
}

// anchoAncho is the width of a wide element, and a narrow one takes a third of it. In narrow units
// the start takes 4, the stop 5 and each pair of digits 18, so "0123" with a wide element of 1
// measures 45 / 3 = 15.
void Documento::interleaved2of5(std::string_view texto, double x, double y, double anchoAncho, double alto)
{
    if (texto.empty() || texto.find_first_not_of("0123456789") != std::string_view::npos)
        throw ValueError("código Interleaved 2 of 5 no válido: \"" + std::string(texto) + "\" (solo dígitos)");
    std::string digitos(texto);
    // Digits are coded in pairs, so an odd count gets a leading zero: "123" is drawn as "0123".
    if (digitos.size() % 2 != 0)
        digitos.insert(digitos.begin(), '0');
    // Bars and spaces alternate, starting with a bar.
    std::string elementos = "nnnn";
    for (std::size_t i = 0; i < digitos.size(); i += 2) {
        const std::string_view barras = kI25[digitos[i] - '0'];
        const std::string_view espacios = kI25[digitos[i + 1] - '0'];
        // The first digit of the pair sets the bars and the second the spaces between them. For
        // "01", nnwwn and wnnnw interleave into nwnnwnwnnw. Start and pairs have an even number of
        // elements, so the next group begins with a bar again.
        for (std::size_t k = 0; k < 5; ++k) {
            elementos += barras[k];
            elementos += espacios[k];
        }
    }
    elementos += "wnn";
    const double angosto = anchoAncho / 3;
    bool barra = true;
    for (const char e : elementos) {
        const double anchoElemento = e == 'w' ? anchoAncho : angosto;
        if (barra) {
            Operacion op = operacion(TipoOperacion::Rectangulo);
            op.x = x;
            op.y = y;
            op.w = anchoElemento;
            op.h = alto;
            op.relleno = true;
            op.trazo = false;
            // The bars take the default colour instead of the current fill colour, so
            // set_fill_color does not affect the code.
            op.colorRelleno = {};
            emitir(std::move(op));
        }
        x += anchoElemento;
        barra = !barra;
    }
}

namespace {

/// Dark modules side by side in one row: [inicio, inicio + largo), first seen in row fila and
/// repeated in the alto rows from there.
struct Tramo
{
    int inicio = 0;
    int largo = 0;
    int fila = 0;
    int alto = 1;
};

// The runs come out from left to right and never touch, an order the merge in simbolo depends on.
// A row dark, dark, light, dark gives a run of 2 at column 0 and one of 1 at column 3.
std::vector<Tramo> tramosDeFila(const Modulos& m, int fila)
{
    std::vector<Tramo> out;
    for (int columna = 0; columna < m.lado;) {
        if (!m.oscuro(fila, columna)) {
            ++columna;
            continue;
        }
        const int inicio = columna;
        while (columna < m.lado && m.oscuro(fila, columna))
            ++columna;
        out.push_back({inicio, columna - inicio, fila, 1});
    }
    return out;
}

} // namespace

void Documento::simbolo(const Modulos& m, int borde, double x, double y, double anchoSimbolo, double alto)
{
    // Checks that there is one module for each cell of the square before anything is drawn, so a
    // bad symbol leaves no partial drawing.
    if (m.lado <= 0 || m.oscuros.size() != static_cast<std::size_t>(m.lado) * static_cast<std::size_t>(m.lado)
        || borde < 0)
        throw ValueError("símbolo no válido: " + std::to_string(m.oscuros.size()) + " módulos para un lado de "
                         + std::to_string(m.lado) + ", borde " + std::to_string(borde));
    // The border is counted in modules on both sides: 21 modules with a border of 4 make 29, so a
    // width of 29 gives modules 1 wide.
    const double celdas = m.lado + 2.0 * borde;
    const double mx = anchoSimbolo / celdas;
    const double my = alto / celdas;
    const auto rectangulo = [&](double rx, double ry, double rw, double rh, Color color) {
        Operacion op = operacion(TipoOperacion::Rectangulo);
        op.x = rx;
        op.y = ry;
        op.w = rw;
        op.h = rh;
        op.relleno = true;
        op.trazo = false;
        op.colorRelleno = color;
        emitir(std::move(op));
    };
    const auto tramo = [&](const Tramo& t) {
        rectangulo(x + (borde + t.inicio) * mx, y + (borde + t.fila) * my, t.largo * mx, t.alto * my, {});
    };
    // The white ground covers the border too and has to go first, or it would hide the dark
    // modules.
    rectangulo(x, y, anchoSimbolo, alto, {255, 255, 255});
    // A run that repeats the one above it lengthens that rectangle instead of starting its own.
    std::vector<Tramo> abiertos;
    for (int fila = 0; fila < m.lado; ++fila) {
        std::vector<Tramo> actuales = tramosDeFila(m, fila);
        std::size_t i = 0;
        for (Tramo& t : actuales) {
            // Both lists are ordered by column, so one pass pairs them up. An open run to the left
            // of the current one has no continuation in this row and is drawn now.
            while (i < abiertos.size() && abiertos[i].inicio < t.inicio)
                tramo(abiertos[i++]);
            // Start and length must both agree. The run then inherits the first row and grows by
            // one: the same run in rows 4, 5 and 6 ends as a single rectangle from row 4 with
            // height 3.
            if (i < abiertos.size() && abiertos[i].inicio == t.inicio && abiertos[i].largo == t.largo) {
                t.fila = abiertos[i].fila;
                t.alto = abiertos[i].alto + 1;
                ++i;
            }
        }
        while (i < abiertos.size())
            tramo(abiertos[i++]);
        abiertos = std::move(actuales);
    }
    // Runs that reach the last row have no later row to close them, so they are drawn here.
    for (const Tramo& t : abiertos)
        tramo(t);
}

// ---- Document ---------------------------------------------------------------------------------

std::string Documento::output()
{
    // Later calls return the stored bytes without running the footer or finishing the canvas
    // again.
    if (mCerrado)
        return mBytes;
    // A document in which nothing was drawn still gets one page.
    if (mPagina == 0)
        add_page();
    // add_page draws a footer only on leaving a page, so that of the last page is drawn here. This
    // has to precede mCerrado, since drawing on a closed document throws.
    if (mPie) {
        mEnGancho = true;
        mPie(*this);
        mEnGancho = false;
    }
    mLienzo->informacion(mInfo);
    mBytes = mLienzo->terminar();
    mCerrado = true;
    return mBytes;
}

void Documento::output(const std::string& ruta)
{
    archivos::escribir(ruta, output(), {.modo = 0666});
}

} // namespace korvent::pdf
