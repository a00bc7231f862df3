// The page layer's layout, read from the recording back end: cell tables, wrapped multi-line
// cells, flowing text, page breaks with their hooks, barcodes and images.
#include "korvent/pdf/documento.h"
#include "korvent/pdf/grabadora.h"
#include "korvent/pdf/winansi.h"
#include "korvent/utils/errores.h"
#include "testkit/workdir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace korvent::pdf;
using ::testing::ElementsAre;

// A Documento turns drawing calls into positioned operations, and here its back end is a Grabadora
// that keeps them in a list instead of making a PDF. Tests draw, then read the list through
// celdas, de, buscar or operaciones and compare positions, fonts, borders and colours. Lengths are
// in millimetres on a 210 x 297 page, with default margins of 10 at the left, top and right and 20
// at the bottom. The document keeps a current position and style that each call uses and may move,
// so the order of calls matters. The last test covers the text encoding and character widths that
// the layout relies on.
struct Grabado
{
    std::shared_ptr<Grabadora> grabadora = std::make_shared<Grabadora>();
    // Members are initialised in declaration order, so the recorder has to stay above the document
    // that receives it.
    Documento doc{grabadora};
};

std::string fixture(const char* nombre)
{
    return (testkit::sourceDir() / "tests/korvent_pdf/data" / nombre).string();
}

TEST(Disposicion, TablaDeCeldas)
{
    Grabado g;
    g.doc.add_page();
    g.doc.set_font("Arial", "B", 14);
    g.doc.cell(0, 10, "Comprobante de venta", 0, 1, 'C');
    g.doc.set_xy(10, 75);
    g.doc.set_font("Arial", "B", 9);
    for (const auto& [w, t] : {std::pair{20.0, "Cant."}, {100.0, "Descripción"}, {35.0, "Precio Unit."}})
        g.doc.cell(w, 7, t, 1, 0, 'C');
    g.doc.cell(35, 7, "Subtotal", 1, 0, 'C');
    // With no argument the line break takes the height of the last cell: 75 + 7 puts the next row
    // at 82.
    g.doc.ln();
    g.doc.set_font("Arial", "", 8);
    g.doc.cell(20, 6, "2.0", 1);
    g.doc.cell(35, 6, "$21.00", "LR", 2, 'R');
    EXPECT_DOUBLE_EQ(g.doc.get_x(), 30); // below the cell, same x
    // The row starts at 82 and the cell is 6 high.
    EXPECT_DOUBLE_EQ(g.doc.get_y(), 88);
    g.doc.output();

    const auto celdas = g.grabadora->celdas();
    // One title, four headings and two cells of the data row.
    ASSERT_EQ(celdas.size(), 7u);
    // Width 0 reaches the right margin; a line break returns to the left margin.
    EXPECT_EQ(describir(celdas[0]), "p1 celda (10, 10) 190x10 Helvetica-Bold 14 C 'Comprobante de venta'");
    // Each heading starts where the one before ends: 10 + 20 = 30, + 100 = 130, + 35 = 165. The
    // last is 35 wide and ends at 200, the right margin.
    const double xs[] = {10, 30, 130, 165};
    for (int i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(celdas[i + 1].x, xs[i]) << i;
        EXPECT_DOUBLE_EQ(celdas[i + 1].y, 75) << i;
        EXPECT_EQ(celdas[i + 1].borde, "LTRB");
    }
    EXPECT_EQ(celdas[2].texto, "Descripción");
    EXPECT_EQ(describir(celdas[5]), "p1 celda (10, 82) 20x6 Helvetica 8 L borde=LTRB '2.0'");
    EXPECT_EQ(describir(celdas[6]), "p1 celda (30, 82) 35x6 Helvetica 8 R borde=LR '$21.00'");
}

TEST(Disposicion, MultiCeldaParte)
{
    Grabado g;
    g.doc.set_font("Helvetica", "", 10);
    // A cell 32 mm wide holds 30 mm of text between its inner margins.
    const double w = 32;
    const std::string texto = "uno dos tres cuatro cinco seis siete ocho nueve diez";
    const auto lineas = g.doc.split_lines(w, texto);
    ASSERT_GE(lineas.size(), 2u);
    std::string unidas;
    for (const auto& linea : lineas) {
        EXPECT_LE(g.doc.get_string_width(linea), w - 2) << linea;
        // The blank at each break is dropped from the lines, so joining them with one blank must
        // give back the whole text.
        unidas += (unidas.empty() ? "" : " ") + linea;
    }
    EXPECT_EQ(unidas, texto);

    g.doc.set_xy(50, 30);
    g.doc.multi_cell(w, 5, texto, 1, 'L');
    // Only the rows of the block start at 50; afterwards the position returns to the left margin,
    // below the last row.
    EXPECT_DOUBLE_EQ(g.doc.get_x(), 10);
    EXPECT_DOUBLE_EQ(g.doc.get_y(), 30 + 5.0 * static_cast<double>(lineas.size()));
    const auto celdas = g.grabadora->celdas();
    ASSERT_EQ(celdas.size(), lineas.size());
    for (std::size_t k = 0; k < celdas.size(); ++k) {
        EXPECT_DOUBLE_EQ(celdas[k].x, 50);
        EXPECT_DOUBLE_EQ(celdas[k].y, 30 + 5.0 * static_cast<double>(k));
        EXPECT_EQ(celdas[k].texto, lineas[k]);
    }
    // The frame surrounds the block.
    EXPECT_EQ(celdas.front().borde, "LTR");
    // Only the first row has a top and only the last a bottom, so no line crosses the block. With
    // just two rows, the second is also the last and needs its bottom.
    EXPECT_EQ(celdas[1].borde, celdas.size() > 2 ? "LR" : "LRB");
    EXPECT_EQ(celdas.back().borde, "LRB");
}

TEST(Disposicion, MultiCeldaCasos)
{
    struct Caso
    {
        double ancho;
        // Text that is empty still gives one empty line, and a character outside the encoding
        // takes the width of the ? that replaces it.
        std::string texto;
        std::vector<std::string> lineas;
    };
    // Courier 10: 2.1167 mm a character; 24 mm hold ten between the inner margins, 14 mm five.
    const Caso casos[] = {
        {24, "", {""}},
        {24, "a\nb", {"a", "b"}},
        {24, "a\n", {"a"}}, // a closing line end adds no line
        {24, "a\r\nb\r\n", {"a", "b"}},
        {24, "a\n\nb", {"a", "", "b"}},
        {14, "MMMMMMMMMMMM", {"MMMMM", "MMMMM", "MM"}}, // a word longer than the width is split
        {14, "ab cdefg hi", {"ab", "cdefg", "hi"}},
        {24, "Señor 😀", {"Señor ?"}},
    };
    Grabado g;
    g.doc.set_font("Courier", "", 10);
    for (const auto& caso : casos)
        EXPECT_EQ(g.doc.split_lines(caso.ancho, caso.texto), caso.lineas) << caso.texto;
}

TEST(Disposicion, JustificadaSalvoLaUltima)
{
    Grabado g;
    g.doc.set_font("Courier", "", 10);
    // With no alignment given, the text is justified.
    g.doc.multi_cell(40, 5, "aa bb cc dd ee ff gg");
    const auto celdas = g.grabadora->celdas();
    ASSERT_EQ(celdas.size(), 2u);
    // Spare width of the first line spread over its blanks; the last line is left as it is.
    const double caracter = 0.6 * 10 / kPuntosPorMm;
    const int caracteres = static_cast<int>(celdas[0].texto.size());
    const auto blancos = std::count(celdas[0].texto.begin(), celdas[0].texto.end(), ' ');
    // The 38 mm inside hold 17 characters of 2.1167 mm, "aa bb cc dd ee ff", which fill 35.98. The
    // remaining 2.02 is shared by 5 blanks, about 0.403 each.
    EXPECT_NEAR(celdas[0].espacioPalabras, (38 - caracteres * caracter) / static_cast<double>(blancos), 1e-9);
    EXPECT_EQ(celdas[1].espacioPalabras, 0);
}

TEST(Disposicion, SaltoDePaginaEnLaFilaExacta)
{
    Grabado g;
    int cabeceras = 0;
    std::vector<int> pies;
    // The hooks are set before add_page so that page 1 gets its header too.
    g.doc.set_header([&](Documento& d) {
        ++cabeceras;
        d.set_font("Times", "I", 20); // hooks do not change the page's font
    });
    g.doc.set_footer([&](Documento& d) { pies.push_back(d.page_no()); });
    g.doc.set_font("Arial", "", 8);
    g.doc.add_page();
    g.doc.set_xy(10, 82);
    for (int fila = 1; fila <= 33; ++fila) {
        // Each cell ends with a move to the next line, which resets x to the left margin, so x is
        // set again for every row.
        g.doc.set_x(30);
        g.doc.cell(100, 6, std::to_string(fila), 1, 1);
    }
    g.doc.output();

    // Rows end at 82 + 6n; the bottom margin leaves 277: 32 rows fit, the 33rd opens page 2 at the top.
    const Operacion* fila32 = g.grabadora->buscar("32");
    const Operacion* fila33 = g.grabadora->buscar("33");
    ASSERT_TRUE(fila32 && fila33);
    EXPECT_EQ(fila32->pagina, 1);
    // Row 32 starts at 82 + 31 * 6 = 268 and ends at 274. Another 6 would reach 280, past 277.
    EXPECT_DOUBLE_EQ(fila32->y, 268);
    EXPECT_EQ(fila33->pagina, 2);
    EXPECT_DOUBLE_EQ(fila33->y, 10);
    EXPECT_DOUBLE_EQ(fila33->x, 30); // keeps its x
    // The header switched to Times, so this shows that the font in use before the break was put
    // back.
    EXPECT_EQ(fila33->fuente.familia, Familia::Helvetica);
    EXPECT_EQ(g.grabadora->paginas(), 2);
    EXPECT_EQ(cabeceras, 2);
    // The list includes the footer of page 2, the last page, which no page break follows.
    EXPECT_THAT(pies, ElementsAre(1, 2));
}

TEST(Disposicion, SinSaltoAutomatico)
{
    Grabado g;
    g.doc.set_auto_page_break(false);
    g.doc.set_y(290);
    // The cell would end at 300, beyond the sheet's 297, yet stays on page 1 because breaks are
    // off.
    g.doc.cell(10, 10, "fuera");
    g.doc.set_auto_page_break(true, 5);
    g.doc.set_y(280);
    // The cell ends at 290, within 297 - 5 = 292; the default limit of 277 would have moved it to
    // page 2.
    g.doc.cell(10, 10, "dentro");
    EXPECT_EQ(g.grabadora->buscar("fuera")->pagina, 1);
    EXPECT_EQ(g.grabadora->buscar("dentro")->pagina, 1);
    EXPECT_DOUBLE_EQ(g.doc.page_break_trigger(), 292);
}

TEST(Disposicion, EscrituraFluida)
{
    Grabado g;
    g.doc.set_font("Courier", "", 10);
    g.doc.set_margins(10, 10, 170); // 30 mm between the margins: 13 characters a line
    g.doc.set_x(20);
    g.doc.write(5, "uno dos tres cuatro cinco");
    const auto celdas = g.grabadora->celdas();
    ASSERT_EQ(celdas.size(), 3u);
    // The first line starts at x 20, leaving 18 mm inside the inner margins, room for 8
    // characters. "uno dos" takes 7 and "tres" no longer fits.
    EXPECT_EQ(celdas[0].texto, "uno dos");
    EXPECT_DOUBLE_EQ(celdas[0].x, 20);
    EXPECT_EQ(celdas[1].texto, "tres cuatro");
    // Lines after the first start at the left margin and have the full width, so "tres cuatro", 11
    // characters, fits within 13.
    EXPECT_DOUBLE_EQ(celdas[1].x, 10);
    EXPECT_DOUBLE_EQ(celdas[1].y, 15);
    EXPECT_EQ(celdas[2].texto, "cinco");
    EXPECT_DOUBLE_EQ(celdas[2].y, 20);
    // The position stays right after the last character, without an inner margin, so more text
    // could continue there: 10 + 5 * 2.1167 = 20.58.
    EXPECT_NEAR(g.doc.get_x(), 10 + 5 * 0.6 * 10 / kPuntosPorMm, 1e-9);
}

TEST(Disposicion, CodigoDeBarrasI2de5)
{
    Grabado g;
    // The 0.75 is the width of a wide bar; a narrow one is a third of it, 0.25. In each pair the
    // first digit sets the five bars and the second the five spaces between them.
    g.doc.interleaved2of5("012345678905", 20, 243.5, 0.75, 10);
    const auto barras = g.grabadora->de(TipoOperacion::Rectangulo);
    // Start: two narrow bars; six pairs of five bars; stop: wide bar, narrow bar.
    ASSERT_EQ(barras.size(), 2u + 6 * 5 + 2);
    EXPECT_DOUBLE_EQ(barras.front().x, 20);
    EXPECT_DOUBLE_EQ(barras.front().w, 0.25);
    // The start takes 4 * 0.25 = 1, each of the six pairs 4.5, and the stop 0.75 + 0.25 + 0.25 =
    // 1.25. That is 29.25 in all, added to x 20.
    EXPECT_DOUBLE_EQ(barras.back().x + barras.back().w, 49.25);
    EXPECT_DOUBLE_EQ(barras.back().w, 0.25);
    EXPECT_DOUBLE_EQ(barras[barras.size() - 2].w, 0.75);
    for (const auto& barra : barras) {
        // An outline would widen the bars and narrow the spaces, changing the proportions that a
        // reader measures.
        EXPECT_TRUE(barra.relleno && !barra.trazo);
        EXPECT_DOUBLE_EQ(barra.h, 10);
        EXPECT_DOUBLE_EQ(barra.y, 243.5);
    }
    // An odd count gets a leading zero; anything but digits is refused.
    g.doc.interleaved2of5("5", 0, 0);
    // "5" is drawn as "05", one pair, so 9 bars join the 34 already recorded.
    EXPECT_EQ(g.grabadora->de(TipoOperacion::Rectangulo).size(), barras.size() + 2 + 5 + 2);
    EXPECT_THROW(g.doc.interleaved2of5("12a4", 0, 0), korvent::ValueError);
    EXPECT_THROW(g.doc.interleaved2of5("", 0, 0), korvent::ValueError);
}

TEST(Disposicion, SimboloDeModulos)
{
    // X X .
    // X X .
    // . X X   with one module of quiet zone in a 50 mm box: 10 mm modules.
    Grabado g;
    // The modules are listed row by row, and a size of 3 needs exactly 9 of them.
    const Modulos m{3, {true, true, false, true, true, false, false, true, true}};
    g.doc.simbolo(m, 1, 10, 20, 50, 50);
    const auto r = g.grabadora->de(TipoOperacion::Rectangulo);
    // Equal neighbouring rows are merged, so five dark modules in the first two rows and six in
    // all need only two dark rectangles besides the white one.
    ASSERT_EQ(r.size(), 3u);
    const auto caja = [](const Operacion& op) { return std::vector<double>{op.x, op.y, op.w, op.h}; };
    EXPECT_EQ(caja(r[0]), (std::vector<double>{10, 20, 50, 50})) << "the quiet zone's white";
    EXPECT_EQ(r[0].colorRelleno, (Color{255, 255, 255}));
    EXPECT_EQ(caja(r[1]), (std::vector<double>{20, 30, 20, 20})) << "one run repeated in two rows";
    // The run starts at column 1 of row 2, counting from 0. One quiet module comes before, so x =
    // 10 + 2 * 10 = 30 and y = 20 + 3 * 10 = 50.
    EXPECT_EQ(caja(r[2]), (std::vector<double>{30, 50, 20, 10}));
    for (const auto& op : r)
        EXPECT_TRUE(op.relleno && !op.trazo);
    EXPECT_EQ(r[1].colorRelleno, Color{});
    EXPECT_THROW(g.doc.simbolo(Modulos{3, {true}}, 1, 0, 0, 10, 10), korvent::ValueError);
    EXPECT_THROW(g.doc.simbolo(m, -1, 0, 0, 10, 10), korvent::ValueError);
}

TEST(Disposicion, ImagenConTamanoDeLaImagen)
{
    Grabado g;
    const std::string png = fixture("logo.png"); // 30 × 60 px
    const std::string jpg = fixture("logo.jpg"); // 40 × 20 px
    // With both sizes given the image is stretched to the box, whatever its proportions.
    g.doc.image(png, 12, 22, 20, 20);
    g.doc.image(png, 0, 0, 10, 0);
    g.doc.image(jpg, 0, 0, 0, 5);
    g.doc.image(jpg, 0, 0);
    const auto imagenes = g.grabadora->de(TipoOperacion::Imagen);
    ASSERT_EQ(imagenes.size(), 4u);
    EXPECT_EQ(describir(imagenes[0]), "p1 imagen (12, 22) 20x20 " + png);
    // A height of 0 follows from the width: 10 * 60 / 30 = 20.
    EXPECT_DOUBLE_EQ(imagenes[1].h, 20);
    // A width of 0 follows from the height: 5 * 40 / 20 = 10.
    EXPECT_DOUBLE_EQ(imagenes[2].w, 10);
    EXPECT_NEAR(imagenes[3].w, 40 / kPuntosPorMm, 1e-9); // 72 pixels an inch
    EXPECT_EQ(imagenes[0].imagen, imagenes[1].imagen);   // read once

    testkit::writeFile(testkit::workDir() / "no.png", "no es una imagen");
    EXPECT_THROW(g.doc.image((testkit::workDir() / "no.png").string(), 0, 0, 1, 1), korvent::ValueError);
    // A file that cannot be read is an OSError, while one that is read but holds no image is a
    // ValueError.
    EXPECT_THROW(g.doc.image((testkit::workDir() / "falta.png").string(), 0, 0, 1, 1), korvent::OSError);
}

TEST(Disposicion, EstadoEnCadaOperacion)
{
    Grabado g;
    g.doc.set_draw_color(255, 0, 0);
    // A single value is a grey, used for all three components.
    g.doc.set_fill_color(200);
    g.doc.set_text_color(0, 0, 255);
    g.doc.set_line_width(0);
    g.doc.set_font("times", "biu", 11);
    g.doc.rotate(45, 100, 250);
    g.doc.text(100, 250, "homo");
    // Rotation stays in force until set back to 0, so without this the line and the rectangle
    // would be turned too.
    g.doc.rotate(0);
    g.doc.line(15, 57, 185, 57);
    g.doc.rect(151, 252, 30, 7, "DF");
    const auto& ops = g.grabadora->operaciones();
    // The setters record nothing themselves; each drawing operation carries a copy of the state at
    // that moment. The page opens by itself at the first drawing call.
    ASSERT_EQ(ops.size(), 4u); // page, text, line, rectangle
    EXPECT_EQ(ops[1].fuente.nombrePdf(), "Times-BoldItalic");
    EXPECT_EQ(ops[1].fuente.estilo(), "BIU");
    EXPECT_EQ(ops[1].colorTexto, (Color{0, 0, 255}));
    EXPECT_EQ(ops[1].rotacion, (Rotacion{45, 100, 250}));
    EXPECT_EQ(ops[2].rotacion.angulo, 0);
    EXPECT_EQ(ops[2].colorTrazo, (Color{255, 0, 0}));
    EXPECT_EQ(ops[2].grosor, 0);
    EXPECT_TRUE(ops[3].relleno && ops[3].trazo);
    EXPECT_EQ(ops[3].colorRelleno, (Color{200, 200, 200}));

    EXPECT_THROW(g.doc.set_font("Comic Sans"), korvent::ValueError);
    EXPECT_THROW(g.doc.set_font("Arial", "X"), korvent::ValueError);
    EXPECT_THROW(g.doc.cell(10, 5, "x", "Q"), korvent::ValueError);
    // Justifying belongs to multi_cell; a single cell refuses J.
    EXPECT_THROW(g.doc.cell(10, 5, "x", 0, 0, 'J'), korvent::ValueError);
    EXPECT_THROW(g.doc.rect(0, 0, 1, 1, "Z"), korvent::ValueError);
}

TEST(Disposicion, TerminadoNoSeDibuja)
{
    Grabado g;
    g.doc.cell(10, 5, "uno");
    const std::string bytes = g.doc.output();
    EXPECT_EQ(bytes, "p1 pagina 210x297\np1 celda (10, 10) 10x5 Helvetica 12 L 'uno'\n");
    // A second output returns the same bytes and does not add to the finished document.
    EXPECT_EQ(g.doc.output(), bytes);
    EXPECT_THROW(g.doc.cell(10, 5, "dos"), korvent::RuntimeError);
}

TEST(WinAnsi, Codificacion)
{
    EXPECT_EQ(aWinAnsi("Señor Dirección N° €"), "Se\xF1or Direcci\xF3n N\xB0 \x80");
    // The emoji, the control character and the stray byte each become one ?. The literal is split
    // because the c would otherwise be read as part of the hexadecimal escape.
    EXPECT_EQ(aWinAnsi("a😀b\x01"
                       "c\xFF"),
              "a?b?c?");
    // Tabs and line ends become blanks unless the second argument asks to keep line ends, which
    // text still to be split into lines needs.
    EXPECT_EQ(aWinAnsi("a\tb\nc"), "a b c");
    EXPECT_EQ(aWinAnsi("a\nb", true), "a\nb");
    EXPECT_EQ(aWinAnsi("\xE2\x82"), "?"); // cut sequence
    // Byte 0x81 has no character in this encoding, so it also reads back as ?.
    EXPECT_EQ(desdeWinAnsi("Se\xF1or \x80\x81"), "Señor €?");
    // Helvetica's metrics: "M" is 833 thousandths, a blank 278.
    EXPECT_EQ(anchoCaracter(Fuente{}, 'M'), 833);
    EXPECT_EQ(anchoCaracter(Fuente{}, ' '), 278);
    // Widths are thousandths of the font size: 833 at size 10 is 8.33 points, and two of them make
    // 16.66 points, about 5.88 mm.
    EXPECT_NEAR(anchoTexto(Fuente{.tamano = 10}, "MM"), 2 * 8.33 / kPuntosPorMm, 1e-9);
}

} // namespace
