// The template engine drawn on the recording back end: what each element draws, in which order,
// with which text, and how texts break into lines.
#include "korvent/pdf/grabadora.h"
#include "korvent/pdf/plantilla.h"
#include "korvent/pdf/winansi.h"
#include "korvent/utils/errores.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using korvent::Registro;
using korvent::Valor;
using korvent::pdf::Grabadora;
using korvent::pdf::Operacion;
using korvent::pdf::Plantilla;
using korvent::pdf::TipoOperacion;

// Builds a complete element record, so that a test names only what matters to it. Entries in otros
// are set last and replace the defaults, as a size of 14 replaces 10.
Registro elemento(const char* nombre, const char* tipo, double x1, double y1, double x2, double y2,
                  std::initializer_list<Registro::Entrada> otros = {})
{
    Registro e{{"name", nombre},
               {"type", tipo},
               {"x1", x1},
               {"y1", y1},
               {"x2", x2},
               {"y2", y2},
               {"font", "Arial"},
               {"size", 10},
               {"bold", false},
               {"italic", false},
               {"underline", false},
               {"foreground", 0},
               {"background", 0xFFFFFF},
               {"align", "L"},
               {"text", ""},
               {"priority", 0}};
    for (const auto& [k, v] : otros)
        e.set(k, v);
    return e;
}

// The bench keeps shared ownership of the element list and the recorder that the template also
// receives. A test can therefore change elements after the template exists and read the drawing
// operations once render is done.
struct Banco
{
    std::shared_ptr<std::vector<Registro>> elementos = std::make_shared<std::vector<Registro>>();
    std::shared_ptr<Grabadora> grabadora = std::make_shared<Grabadora>();

    std::unique_ptr<Plantilla> plantilla()
    {
        return std::make_unique<Plantilla>(elementos, "A4", "portrait", korvent::pdf::Informacion{}, grabadora);
    }
    // The drawing operations, without the page starts.
    [[nodiscard]] std::vector<Operacion> dibujos() const
    {
        std::vector<Operacion> out;
        for (const Operacion& op : grabadora->operaciones())
            if (op.tipo != TipoOperacion::Pagina)
                out.push_back(op);
        return out;
    }
};

// Priority 2 puts tercero after the three elements with priority 0, which keep their list order
// even though tarde joined late. A text set on page 1 stays there: primero prints uno on page 1
// and falls back to its default A on page 2.
TEST(Plantilla, DrawsByPriorityThenListOrderWithPageTextsOverDefaults)
{
    Banco b;
    *b.elementos = {elemento("tercero", "T", 10, 10, 50, 15, {{"text", "C"}, {"priority", 2}}),
                    elemento("primero", "T", 10, 20, 50, 25, {{"text", "A"}}),
                    elemento("segundo", "T", 10, 30, 50, 35, {{"text", "B"}})};
    auto p = b.plantilla();
    p->add_page();
    p->set("PRIMERO", "uno"); // names ignore case
    p->set("nadie", "x");     // unknown names are ignored
    p->add_page();
    p->set("segundo", Valor(121.0));
    p->set("tercero", Valor()); // no value prints nothing
    b.elementos->push_back(elemento("tarde", "T", 10, 40, 50, 45, {{"text", "propio"}}));
    EXPECT_FALSE(p->has_key("tarde")); // added after creation: drawn, but not addressable
    p->set("tarde", "otro");
    EXPECT_TRUE(p->has_key("Primero"));
    ASSERT_EQ(p->texto(1, "primero"), "uno");
    // texto reports only what was set for that page: segundo prints its default B on page 1, yet
    // the answer here is empty.
    EXPECT_FALSE(p->texto(1, "segundo"));

    p->render("", "S");
    std::vector<std::string> textos;
    for (const Operacion& op : b.dibujos())
        textos.push_back(std::to_string(op.pagina) + ":" + op.texto);
    EXPECT_EQ(textos, (std::vector<std::string>{"1:uno", "1:B", "1:propio", "1:C", "2:A", "2:121.0", "2:propio"}));
}

TEST(Plantilla, TextElementsTakeTagsStylesAlignmentColourAndRotation)
{
    // All priorities are equal, so the recorded operations follow the list and index n is element
    // n; the empty text stands last and shifts no index.
    Banco b;
    *b.elementos = {
        elemento("negrita", "T", 10, 10, 60, 16, {{"text", "<B>Total</B>"}}),
        elemento("subrayado", "t", 10, 20, 60, 26, {{"text", "<U>Observaciones:</U>"}, {"italic", 1}}),
        elemento("derecha", "T", 10, 30, 60, 36, {{"text", "12,50"}, {"align", "D"}, {"foreground", 0xFF0000}}),
        elemento("centro", "T", 10, 40, 60, 46, {{"text", "c"}, {"align", "C"}, {"font", " Times "}, {"size", 14}}),
        elemento("izquierda", "T", 10, 50, 60, 56, {{"text", "i"}, {"align", "I"}, {"rotate", 45}}),
        elemento("mitad", "T", 10, 60, 60, 66, {{"text", "<B>sin cierre"}}),
        elemento("vacio", "T", 10, 70, 60, 76),
    };
    auto p = b.plantilla();
    p->add_page();
    p->render("", "S");
    const auto ops = b.dibujos();
    ASSERT_EQ(ops.size(), 6U); // the empty text draws nothing
    // A tag pair around the text is removed and turned into a style. An opening tag without its
    // closing one, as in ops[5], is printed as it stands.
    EXPECT_EQ(ops[0].texto, "Total");
    EXPECT_TRUE(ops[0].fuente.negrita);
    EXPECT_EQ(ops[0].x, 10);
    EXPECT_EQ(ops[0].y, 10);
    // The box is given by its corners and drawn by its size: 60 - 10 = 50 wide and 16 - 10 = 6
    // high.
    EXPECT_EQ(ops[0].w, 50);
    EXPECT_EQ(ops[0].h, 6);
    EXPECT_EQ(ops[1].texto, "Observaciones:");
    EXPECT_TRUE(ops[1].fuente.subrayado);
    EXPECT_TRUE(ops[1].fuente.cursiva);
    EXPECT_FALSE(ops[1].fuente.negrita);
    EXPECT_EQ(ops[2].alineacion, 'R');
    EXPECT_EQ(ops[2].colorTexto, (korvent::pdf::Color{255, 0, 0}));
    EXPECT_EQ(ops[3].alineacion, 'C');
    EXPECT_EQ(ops[3].fuente.familia, korvent::pdf::Familia::Times);
    EXPECT_EQ(ops[3].fuente.tamano, 14);
    EXPECT_EQ(ops[4].alineacion, 'L');
    // The turn is about the element's own corner (x1, y1), here (10, 50).
    EXPECT_EQ(ops[4].rotacion, (korvent::pdf::Rotacion{45, 10, 50}));
    EXPECT_EQ(ops[3].rotacion.angulo, 0);
    EXPECT_EQ(ops[5].texto, "<B>sin cierre");
    EXPECT_EQ(ops[5].rotacion.angulo, 0); // the rotation ends with its element
}

// The first box is 37 - 11 = 26 wide. Its row of W does not fit at size 7, so the size drops until
// the text fills exactly the box less the cell margin on both sides. A text that fits keeps its
// size, and a box whose x2 is left of x1, as 0 against 150, has no positive width to fit into.
TEST(Plantilla, AOneLineTextWiderThanItsBoxIsDrawnSmallerToStayInIt)
{
    Banco b;
    *b.elementos = {elemento("codigo", "T", 11, 10, 37, 15, {{"text", "WWWWWWWWWWWWWWW"}, {"size", 7}}),
                    elemento("corto", "T", 11, 20, 37, 25, {{"text", "P1"}, {"size", 7}}),
                    elemento("margen", "T", 150, 30, 0, 35, {{"text", "WWWWWWWWWWWWWWW"}, {"size", 7}})};
    auto p = b.plantilla();
    p->add_page();
    p->render("", "S");
    const auto ops = b.dibujos();
    ASSERT_EQ(ops.size(), 3U);
    EXPECT_LT(ops[0].fuente.tamano, 7);
    EXPECT_NEAR(korvent::pdf::anchoTexto(ops[0].fuente, ops[0].texto), 26 - 2 * ops[0].margenCelda, 1e-6);
    EXPECT_EQ(ops[0].w, 26) << "the box itself is unchanged";
    EXPECT_EQ(ops[1].fuente.tamano, 7);
    EXPECT_EQ(ops[2].fuente.tamano, 7) << "a box drawn right to left is not measured";
}

TEST(Plantilla, LinesBoxesImagesAndBarcodes)
{
    Banco b;
    *b.elementos = {
        elemento("linea", "L", 10, 50, 200, 50, {{"size", 0.5}, {"foreground", 0x808080}}),
        elemento("caja", "B", 10, 10, 200, 40, {{"size", 0.3}}),
        elemento("logo", "I", 10, 10, 40, 30, {{"text", "no-existe.png"}}),
        elemento("barras", "BC", 10, 260, 150, 270,
                 {{"font", "Interleaved 2of5 NT "}, {"size", 0.9}, {"text", "1234"}}),
        elemento("otro", "BC", 10, 280, 150, 290, {{"font", "code128"}, {"text", "1234"}}),
    };
    auto p = b.plantilla();
    p->add_page();
    p->render("", "S");
    const auto lineas = b.grabadora->de(TipoOperacion::Linea);
    ASSERT_EQ(lineas.size(), 1U);
    EXPECT_EQ(lineas[0].x2, 200);
    EXPECT_EQ(lineas[0].grosor, 0.5);
    EXPECT_EQ(lineas[0].colorTrazo, (korvent::pdf::Color{128, 128, 128}));
    // Bars are recorded as rectangles too. The priorities are equal, so index 0 is the box, 200 -
    // 10 = 190 by 40 - 10 = 30, and the rest are bars.
    const auto cajas = b.grabadora->de(TipoOperacion::Rectangulo);
    ASSERT_FALSE(cajas.empty());
    EXPECT_EQ(cajas[0].w, 190);
    EXPECT_EQ(cajas[0].h, 30);
    EXPECT_TRUE(b.grabadora->de(TipoOperacion::Imagen).empty()); // a lost image is left out
    // The barcode's bars start at (x1, y1) and are y2 - y1 high; no other kind is drawn.
    ASSERT_GT(cajas.size(), 1U);
    // A bar of the code128 element would start at y 280, so the check on 260 also shows that this
    // element drew nothing.
    for (std::size_t i = 1; i < cajas.size(); ++i) {
        EXPECT_GE(cajas[i].x, 10);
        EXPECT_EQ(cajas[i].y, 260);
        EXPECT_EQ(cajas[i].h, 10);
    }
    EXPECT_EQ(cajas[1].x, 10);
}

// split_multicell needs no page, only the element's font and its width: 60 - 20 = 40 for the
// narrow one and 200 - 20 = 180 for the wide one. An empty text still gives one line, but a
// newline at the end adds none.
TEST(Plantilla, SplitsTextsInTheWidthAndFontOfTheNamedElement)
{
    Banco b;
    *b.elementos = {elemento("Item.Descripcion01", "T", 20, 100, 60, 104, {{"size", 10}}),
                    elemento("ancho", "T", 20, 100, 200, 104, {{"size", 10}})};
    auto p = b.plantilla();
    EXPECT_EQ(p->split_multicell("", "item.descripcion01"), (std::vector<std::string>{""}));
    EXPECT_EQ(p->split_multicell("uno\ndos\n", "Item.Descripcion01"), (std::vector<std::string>{"uno", "dos"}));
    EXPECT_EQ(p->split_multicell("uno\r\ndos", "Item.Descripcion01"), (std::vector<std::string>{"uno", "dos"}));
    const std::string largo = "Yerba mate con palo de primera calidad en paquete de un kilogramo";
    const auto angosto = p->split_multicell(largo, "Item.Descripcion01");
    ASSERT_GT(angosto.size(), 1U);
    std::string junto;
    // Joining with one blank must give the original back, so a break takes away exactly the blank
    // it falls on.
    for (const auto& l : angosto)
        junto += (junto.empty() ? "" : " ") + l;
    EXPECT_EQ(junto, largo); // broken at blanks, nothing lost
    EXPECT_EQ(p->split_multicell(largo, "ancho"), (std::vector<std::string>{largo}));
    EXPECT_THROW(static_cast<void>(p->split_multicell("x", "nadie")), korvent::KeyError);
}

// The templates built in turn share one list, so each step puts one value right before spoiling
// the next. Names are checked when the template is built, priorities and types only when it
// renders, which is why those templates can still be created and given a page.
TEST(Plantilla, RefusesWhatItCannotDraw)
{
    Banco b;
    b.elementos->push_back(elemento("a", "T", 1, 1, 2, 2));
    b.elementos->push_back(elemento("b", "T", 1, 1, 2, 2, {{"priority", Valor()}}));
    {
        auto p = b.plantilla();
        p->add_page();
        EXPECT_THROW(p->render("", "S"), korvent::TypeError); // no value cannot be ordered with 0
    }
    b.elementos->back().set("priority", 0);
    b.elementos->back().set("type", 5);
    {
        auto p = b.plantilla();
        p->add_page();
        EXPECT_THROW(p->render("", "S"), korvent::TypeError);
    }
    b.elementos->back().set("name", 5);
    EXPECT_THROW(b.plantilla(), korvent::TypeError);
    b.elementos->back().set("name", "b");
    b.elementos->back().set("type", "Z");
    auto p = b.plantilla();
    p->add_page();
    EXPECT_THROW(p->render("", "S"), korvent::KeyError);
    EXPECT_THROW(Plantilla(b.elementos, "A9"), korvent::ValueError);
    // Texts belong to a page, so set before the first add_page has nowhere to store one.
    Plantilla sinPagina(b.elementos);
    EXPECT_THROW(sinPagina.set("a", "x"), korvent::RuntimeError);
}

} // namespace
