/*
 * Fills a fixed layout of named elements with values page by page and draws it through a
 * Documento. The constructor indexes the element names in lower case; add_page() opens a page, and
 * set() and set_simbolo() store values for the latest one. Nothing is drawn until render(), which
 * sorts the elements by priority and goes through them once per page, taking the page's own text
 * or else the element's default. A second document, backed by a Grabadora, serves to measure text
 * for split_multicell() without touching the real output.
 */
#include "korvent/pdf/plantilla.h"

#include "korvent/pdf/documento.h"
#include "korvent/pdf/grabadora.h"
#include "korvent/utils/conversion.h"
#include "korvent/utils/errores.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <numeric>
#include <utility>

namespace korvent::pdf {

namespace {

// Changes ASCII letters alone, so the bytes of UTF-8 characters pass intact: "AÑO" becomes "aÑo",
// and names that differ in the case of an accented letter stay distinct.
std::string minusculas(std::string_view s)
{
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return out;
}

// The element's value under @p clave; no value when absent.
const Valor& campo(const Registro& e, std::string_view clave)
{
    // Static, so that the reference returned for an absent key stays valid after the call.
    static const Valor nulo;
    const Valor* v = e.find(clave);
    return v != nullptr ? *v : nulo;
}

double numero(const Registro& e, std::string_view clave, double defecto = 0)
{
    const Valor& v = campo(e, clave);
    // The default replaces an absent or null value, not a zero: a "size" of 0 stays 0.
    return v.is_null() ? defecto : realDe(v);
}

const std::string& nombreDe(const Registro& e)
{
    const Valor& v = campo(e, "name");
    if (!v.is_text())
        throw TypeError("el nombre de un elemento debe ser un texto, no " + v.repr());
    return v.as_text();
}

Color color(const Valor& v)
{
    // Colours are packed as 0xRRGGBB: 0xFF8000 gives 255, 128, 0. No value means black, and bits
    // above the lowest 24 are dropped.
    const std::int64_t rgb = v.is_null() ? 0 : enteroDe(v);
    return Color{static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                 static_cast<int>(rgb & 0xFF)};
}

// The text an element shows by default: nothing for no value, false or zero, else its plain form.
std::string textoPorDefecto(const Registro& e)
{
    const Valor& v = campo(e, "text");
    return verdad(v) ? textoPlano(v) : std::string();
}

// The font family a layout names: "Arial", "Arial Black" and "Helvetica" are the same core font.
std::string familia(const Registro& e)
{
    const Valor& v = campo(e, "font");
    if (!v.is_text())
        throw TypeError("la fuente de un elemento debe ser un texto, no " + v.repr());
    const std::string f = minusculas(recortado(v.as_text()));
    return f == "arial black" ? std::string("arial") : f;
}

// Upper case counts here: "R" and "D" both align right, while "r", "J" or a value that is not text
// falls back to left.
char alineacion(const Registro& e)
{
    const Valor& v = campo(e, "align");
    const std::string a = v.is_text() ? v.as_text() : std::string();
    if (a == "R" || a == "D")
        return 'R';
    if (a == "C")
        return 'C';
    return 'L';
}

// A text wrapped whole in <B>, <I> or <U> (checked in that order) gives that style without the tags.
std::string quitarEtiquetas(std::string texto, std::string& estilo)
{
    for (const char etiqueta : {'B', 'I', 'U'}) {
        const std::string abre = std::string("<") + etiqueta + ">";
        const std::string cierra = std::string("</") + etiqueta + ">";
        if (texto.size() >= abre.size() + cierra.size() && texto.starts_with(abre) && texto.ends_with(cierra)) {
            texto = texto.substr(abre.size(), texto.size() - abre.size() - cierra.size());
            estilo += etiqueta;
        }
    }
    return texto;
}

// Adds the element's own flags to the style found in the tags. A letter can come twice, as "BB"
// for a bold element whose text is also in <B>.
void ponerFuente(Documento& doc, const Registro& e, std::string estilo)
{
    if (verdad(campo(e, "bold")))
        estilo += 'B';
    if (verdad(campo(e, "italic")))
        estilo += 'I';
    if (verdad(campo(e, "underline")))
        estilo += 'U';
    doc.set_font(familia(e), estilo, numero(e, "size", 12));
}

void ponerColorTexto(Documento& doc, const Registro& e)
{
    const Color c = color(campo(e, "foreground"));
    doc.set_text_color(c.r, c.g, c.b);
}

void ponerTrazo(Documento& doc, const Registro& e)
{
    const Color c = color(campo(e, "foreground"));
    doc.set_draw_color(c.r, c.g, c.b);
    // "size" depends on the element's type: here it is the line width, for texts the font size (12
    // by default), and dibujarCodigo() passes it on with a default of 1.
    doc.set_line_width(numero(e, "size", 0.2));
}

void dibujarTexto(Documento& doc, const Registro& e, const std::string& texto)
{
    if (texto.empty())
        return;
    std::string estilo;
    // The tags come off before measuring, so they take no room in the width, and their style has
    // to be known when the font is set.
    const std::string limpio = quitarEtiquetas(texto, estilo);
    ponerColorTexto(doc, e);
    ponerFuente(doc, e, estilo);
    const double x1 = numero(e, "x1");
    const double y1 = numero(e, "y1");
    const double ancho = numero(e, "x2") - x1;
    // One line of text stays in its box: a text wider than the box (a long product code, a large
    // amount) is drawn smaller rather than over the next column.
    const double util = ancho - 2 * doc.c_margin();
    // A box narrower than its two margins, or drawn right to left, is not fitted, since the ratio
    // would be zero or negative.
    if (util > 0) {
        const double medido = doc.get_string_width(limpio);
        // Width grows in proportion to size: with 48 usable and a text measured at 60, a 12 point
        // font becomes 12 * 48 / 60 = 9.6. The next text sets its own font, so the reduction does
        // not carry over.
        if (medido > util)
            doc.set_font_size(doc.font().tamano * util / medido);
    }
    doc.set_xy(x1, y1);
    // As in FPDF, a box drawn right to left (x2 before x1) starts its text at x1, and a zero width
    // reaches the right margin.
    doc.cell(ancho, numero(e, "y2") - y1, limpio, 0, 0, alineacion(e));
}

void dibujarEscritura(Documento& doc, const Registro& e, const std::string& texto)
{
    if (texto.empty())
        return;
    ponerColorTexto(doc, e);
    ponerFuente(doc, e, "");
    doc.set_xy(numero(e, "x1"), numero(e, "y1"));
    // Serves as the line height, 5 when the box has no positive height. x2 is not read, so the
    // element's box does not limit the width, and style tags are not removed.
    const double alto = numero(e, "y2") - numero(e, "y1");
    doc.write(alto > 0 ? alto : 5, texto);
}

bool legible(const std::string& ruta)
{
    std::error_code ec;
    // With the error code a failing lookup returns false instead of throwing; directories are
    // refused too. Opening the file then tells whether it can be read.
    if (!std::filesystem::is_regular_file(ruta, ec))
        return false;
    const std::ifstream in(ruta, std::ios::binary);
    return in.good();
}

void dibujarImagen(Documento& doc, const Registro& e, const std::string& ruta)
{
    if (ruta.empty())
        return;
    // A lost logo must never cost an authorised invoice its PDF: the element is left out, and said so.
    if (!legible(ruta)) {
        std::cerr << "korvent.pdf: no se encuentra la imagen '" << ruta << "' del elemento '" << nombreDe(e)
                  << "'; no se dibuja" << std::endl;
        return;
    }
    const double x1 = numero(e, "x1");
    const double y1 = numero(e, "y1");
    doc.image(ruta, x1, y1, numero(e, "x2") - x1, numero(e, "y2") - y1);
}

bool esImagen(const Registro& e)
{
    const Valor& tipo = campo(e, "type");
    return tipo.is_text() && minusculas(tipo.as_text()) == "i";
}

void dibujarSimbolo(Documento& doc, const Registro& e, const std::shared_ptr<const Modulos>& simbolo, int borde)
{
    // A null symbol draws nothing, and render() has by then passed over the element's image, so
    // assigning one leaves the place blank.
    if (!simbolo)
        return;
    const double x1 = numero(e, "x1");
    const double y1 = numero(e, "y1");
    doc.simbolo(*simbolo, borde, x1, y1, numero(e, "x2") - x1, numero(e, "y2") - y1);
}

void dibujarCodigo(Documento& doc, const Registro& e, const std::string& texto)
{
    // The font decides the kind of bar code, and any other one draws nothing. An empty text
    // returns before the font is looked at, so a missing font throws just when there is a text.
    if (texto.empty() || familia(e) != "interleaved 2of5 nt")
        return;
    const double y1 = numero(e, "y1");
    doc.interleaved2of5(texto, numero(e, "x1"), y1, numero(e, "size", 1), numero(e, "y2") - y1);
}

// The text means something different for each type: words to print for "t" and "w", a file path
// for "i", the code for "bc"; "l" and "b" ignore it. The type is matched without regard to case,
// and an unknown one throws.
void dibujar(Documento& doc, const Registro& e, const std::string& texto)
{
    const Valor& tipo = campo(e, "type");
    if (!tipo.is_text())
        throw TypeError("el tipo de un elemento debe ser un texto, no " + tipo.repr());
    const std::string t = minusculas(tipo.as_text());
    if (t == "t") {
        dibujarTexto(doc, e, texto);
    } else if (t == "l") {
        ponerTrazo(doc, e);
        doc.line(numero(e, "x1"), numero(e, "y1"), numero(e, "x2"), numero(e, "y2"));
    } else if (t == "b") {
        ponerTrazo(doc, e);
        const double x1 = numero(e, "x1");
        const double y1 = numero(e, "y1");
        doc.rect(x1, y1, numero(e, "x2") - x1, numero(e, "y2") - y1);
    } else if (t == "i") {
        dibujarImagen(doc, e, texto);
    } else if (t == "bc") {
        dibujarCodigo(doc, e, texto);
    } else if (t == "w") {
        dibujarEscritura(doc, e, texto);
    } else {
        throw KeyError(reprTexto(tipo.as_text()));
    }
}

// The drawing order: ascending priority, equal priorities in list order. Priorities must be
// numbers to be ordered (a lone element needs none).
std::vector<std::size_t> ordenDeDibujo(const Plantilla::Elementos& elementos)
{
    // Indices are sorted rather than the elements, which are shared and const. Priorities 2, 0, 2
    // give the order 1, 0, 2.
    std::vector<std::size_t> orden(elementos.size());
    std::iota(orden.begin(), orden.end(), 0);
    if (elementos.size() < 2)
        return orden;
    // Priorities are read before sorting, so a bad one is reported with its element's name and
    // even when no comparison would have reached it.
    std::vector<double> prioridad(elementos.size());
    for (std::size_t i = 0; i < elementos.size(); ++i) {
        const Valor& p = campo(elementos[i], "priority");
        if (!p.is_number())
            throw TypeError("la prioridad del elemento '" + textoPlano(campo(elementos[i], "name"))
                            + "' no se puede ordenar: " + p.repr());
        prioridad[i] = p.to_double();
    }
    std::stable_sort(orden.begin(), orden.end(),
                     [&](std::size_t a, std::size_t b) { return prioridad[a] < prioridad[b]; });
    return orden;
}

} // namespace

Plantilla::Plantilla(std::shared_ptr<const Elementos> elementos, std::string_view papel, std::string_view orient,
                     Informacion info, std::shared_ptr<Lienzo> lienzo)
    : mElementos(std::move(elementos)), mPapel(papel), mOrientacion(orient), mInfo(std::move(info)),
      mLienzo(std::move(lienzo)), mMedidor(std::make_unique<Documento>(std::make_shared<Grabadora>()))
{
    // The results are dropped, as render() converts both values again; if either is rejected, the
    // exception comes at construction.
    formato(mPapel);
    orientacion(mOrientacion);
    // Elements may share a name: they give one key here, and a value set for it reaches each of
    // them.
    for (const Registro& e : *mElementos)
        mClaves.insert(minusculas(nombreDe(e)));
}

Plantilla::~Plantilla() = default;

void Plantilla::add_page()
{
    // Both vectors grow together, because render() uses one page index for the two.
    mPaginas.emplace_back();
    mSimbolos.emplace_back();
}

bool Plantilla::has_key(std::string_view nombre) const
{
    return mClaves.contains(minusculas(nombre));
}

void Plantilla::set(std::string_view nombre, const Valor& valor)
{
    if (mPaginas.empty())
        throw RuntimeError("Plantilla sin página: llamar a add_page antes de asignar '" + std::string(nombre) + "'");
    std::string clave = minusculas(nombre);
    // A name that the layout lacks is ignored without an error. An empty text is stored as well
    // and hides the element's default, since render() looks at whether an entry exists, not at its
    // content.
    if (mClaves.contains(clave))
        mPaginas.back()[std::move(clave)] = textoPlano(valor);
}

void Plantilla::set_simbolo(std::string_view nombre, std::shared_ptr<const Modulos> simbolo, int borde)
{
    if (mSimbolos.empty())
        throw RuntimeError("Plantilla sin página: llamar a add_page antes de asignar '" + std::string(nombre) + "'");
    std::string clave = minusculas(nombre);
    // Any element name is accepted, but render() draws the symbol just for those of type "i".
    if (mClaves.contains(clave))
        mSimbolos.back()[std::move(clave)] = Simbolo{std::move(simbolo), borde};
}

const Registro* Plantilla::primero(std::string_view nombre) const
{
    const std::string clave = minusculas(nombre);
    // With repeated names the first in list order wins, whatever its priority. The pointer leads
    // into the shared list and is valid while that list lives.
    for (const Registro& e : *mElementos) {
        const Valor& n = campo(e, "name");
        if (n.is_text() && minusculas(n.as_text()) == clave)
            return &e;
    }
    return nullptr;
}

std::vector<std::string> Plantilla::split_multicell(std::string_view texto, std::string_view nombre) const
{
    const Registro* e = primero(nombre);
    if (e == nullptr)
        throw KeyError(reprTexto(nombre));
    // The font must be set first, as line breaks depend on its widths. This changes mMedidor
    // although the method is const, so simultaneous calls on one Plantilla would interfere.
    ponerFuente(*mMedidor, *e, "");
    return mMedidor->split_lines(numero(*e, "x2") - numero(*e, "x1"), texto);
}

std::optional<std::string> Plantilla::texto(int pagina, std::string_view nombre) const
{
    if (pagina < 1 || pagina > paginas())
        return std::nullopt;
    // Pages count from 1. Texts given by set() are found here, not an element's default.
    const auto& textos = mPaginas[static_cast<std::size_t>(pagina - 1)];
    const auto it = textos.find(minusculas(nombre));
    if (it == textos.end())
        return std::nullopt;
    return it->second;
}

std::optional<std::string> Plantilla::render(const std::string& ruta, std::string_view dest)
{
    const Elementos& elementos = *mElementos;
    // Sorted before the document is made, so an invalid priority throws with nothing drawn.
    const std::vector<std::size_t> orden = ordenDeDibujo(elementos);
    Documento doc(mLienzo, orientacion(mOrientacion), formato(mPapel));
    doc.set_title(mInfo.titulo);
    doc.set_author(mInfo.autor);
    doc.set_subject(mInfo.asunto);
    doc.set_keywords(mInfo.palabrasClave);
    doc.set_creator(mInfo.creador);
    // Elements have fixed positions; with automatic breaks, one near the bottom edge could start a
    // page of its own.
    doc.set_auto_page_break(false, 0);
    for (std::size_t pagina = 0; pagina < mPaginas.size(); ++pagina) {
        const auto& textos = mPaginas[pagina];
        const auto& simbolos = mSimbolos[pagina];
        doc.add_page();
        for (const std::size_t i : orden) {
            const Registro& e = elementos[i];
            const std::string nombre = minusculas(nombreDe(e));
            const auto propio = textos.find(nombre);
            const std::string texto = propio != textos.end() ? propio->second : textoPorDefecto(e);
            const auto simbolo = simbolos.find(nombre);
            const Valor& giro = campo(e, "rotate");
            const bool girado = verdad(giro);
            // The pivot is the element's (x1, y1) corner. The rotation stays in force in the
            // document, so rotate(0) below ends it before the next element.
            if (girado)
                doc.rotate(realDe(giro), numero(e, "x1"), numero(e, "y1"));
            // A symbol set for this page takes the place of the image, whose path is then not even
            // looked up.
            if (simbolo != simbolos.end() && esImagen(e))
                dibujarSimbolo(doc, e, simbolo->second.modulos, simbolo->second.borde);
            else
                dibujar(doc, e, texto);
            if (girado)
                doc.rotate(0);
        }
    }
    // "s" in either case returns the bytes and ignores ruta; any other value passes ruta to
    // output() and returns no value.
    if (minusculas(dest) == "s")
        return doc.output();
    doc.output(ruta);
    return std::nullopt;
}

} // namespace korvent::pdf
