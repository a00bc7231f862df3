// The quote and payment-voucher documents of Tools: layout on the recording back end (rows, pages,
// totals), the record's checks, the files and real PDFs read back.
#include "core/formato.h"
#include "data/datatest.h"
#include "testkit/pdftools.h"
#include "testkit/workdir.h"
#include "testkit_qt/scripted.h"
#include "tools/documentos/documentos.h"
#include "tools/module.h"
#include "tools/tools.h"

#include <QDir>
#include <QWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using korvent::pdf::Grabadora;
using korvent::pdf::Operacion;
using korvent::pdf::TipoOperacion;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// The four cells of a document row in the order the writer reads them: code, description, price,
// quantity. They are QVariant so that a test can pass a number, a numeric text or something
// unusable.
QVariantList fila(const QVariant& descripcion, const QVariant& precio, const QVariant& cantidad)
{
    return {u"COD"_s, descripcion, precio, cantidad};
}

/// A list of one row (a braced list of one QVariantList would copy the row itself).
QVariantList unaFila(const QVariant& descripcion, const QVariant& precio, const QVariant& cantidad)
{
    return {QVariant(fila(descripcion, precio, cantidad))};
}

// Rows are numbered from 1, so "Producto n" is the last one, and each is worth 10 x 1, which makes
// the total of n rows 10 * n.
QVariantList filas(int n)
{
    QVariantList items;
    for (int i = 1; i <= n; ++i)
        items << QVariant(fila(u"Producto %1"_s.arg(i), 10, 1));
    return items;
}

// The date is printed and also becomes part of the file name: 20240503 gives
// presupuesto_20240503.pdf.
QVariantMap presupuesto(const QVariantList& items, const QVariant& fecha = u"20240503"_s)
{
    return {{u"fecha"_s, fecha}, {u"items"_s, items}};
}

// A complete voucher record. The customer's texts are in capitals or lower case on purpose, since
// the document rewrites their case; the number is a QVariant because both 15 and a text such as
// "0001-00000015" are valid.
QVariantMap comprobante(const QVariantList& items, const QVariant& numero = 15)
{
    return {{u"items"_s, items},
            {u"tipo"_s, u"B"_s},
            {u"numero"_s, numero},
            {u"fecha"_s, u"03/05/2024"_s},
            {u"cliente"_s, u"LA ESQUINA SRL"_s},
            {u"domicilio"_s, u"calle 9 de julio 45, 2do piso"_s},
            {u"telefono"_s, u"011-4444"_s},
            {u"localidad"_s, u"san josé"_s},
            {u"iva"_s, u"Responsable Inscripto"_s}};
}

// Each test starts on a fresh database, so edits to the settings row do not reach the next one.
// The window is declared before the Tools object that receives its address, and is therefore
// destroyed after it.
class Documentos : public ::testing::Test
{
protected:
    void SetUp() override { datatest::freshDatabase(); }

    /// Runs @p escribir on the recording back end and returns its recording.
    Grabadora& grabar(const std::function<void()>& escribir)
    {
        // Recording has to be switched on before the document is written. The result refers to the
        // recording held by the list, not to a copy of it.
        auto& grabaciones = testkit::recordPdfs();
        escribir();
        EXPECT_EQ(grabaciones.size(), 1u);
        return *grabaciones.back();
    }

    static QString carpetaPresupuestos() { return ruta_predeterminada() + u"/Brantel/presupuesto"_s; }

    QWidget ventana;
    Tools tools{&ventana};
};

/// The item cells of the recording: every cell of the given column x below the table's heading.
std::vector<Operacion> columna(const Grabadora& g, double x, double desde)
{
    std::vector<Operacion> out;
    for (const Operacion& op : g.celdas())
        if (op.x == x && op.y >= desde && op.y < 230)
            out.push_back(op);
    return out;
}

TEST_F(Documentos, PresupuestoDeUnaFila)
{
    // Amounts by row: 3 x 10 = 30, 2 x 1.5 = 3 and 3 x 1.1 = 3.3. The second row passes price and
    // quantity as text with a decimal point, which a quote accepts.
    Grabadora& g = grabar([&] {
        tools.presupuesto(
            presupuesto({fila(u"Yerba"_s, 10, 3), fila(u"Azúcar"_s, u"1.5"_s, u"2"_s), fila(u"Té"_s, 1.1, 3.0)}));
    });
    EXPECT_EQ(g.paginas(), 1);
    EXPECT_EQ(describir(*g.buscar("Presupuesto")), "p1 celda (105, 8) 75x22 Helvetica 13 C 'Presupuesto'");
    EXPECT_EQ(describir(*g.buscar("X")), "p1 celda (95, 18) 10x2 Helvetica-Bold 16 C 'X'");
    // A fresh database has no business data: each value is one blank.
    EXPECT_TRUE(g.buscar(" ") && g.buscar("CUIT:  ") && g.buscar("Razón Social:  "));
    EXPECT_EQ(g.buscar("Fecha: 20240503")->x, 102);
    // Quantities are the cells at x 15. Rows are 7 high and start at y 70, so the three lie at 70,
    // 77 and 84.
    const auto cantidades = columna(g, 15, 70);
    ASSERT_EQ(cantidades.size(), 3u);
    EXPECT_EQ(cantidades[0].y, 70);
    EXPECT_EQ(cantidades[2].y, 84);
    for (const char* texto : {"3", "Yerba", "$ 10,00", "$ 30,00", "2", "$ 1,50", "$ 3,00", "$ 3,30"})
        EXPECT_TRUE(g.buscar(texto)) << texto;
    // Totals with the configured symbol and two decimals: 30 + 3 + 3.3.
    EXPECT_EQ(g.todas("$ 36,30").size(), 2u);
    EXPECT_EQ(g.buscar("$ 36,30")->y, 234);

    const QString ruta = carpetaPresupuestos() + u"/presupuesto_20240503.pdf"_s;
    EXPECT_TRUE(QFile::exists(ruta));
    ASSERT_EQ(testkit::opener().urls.size(), 1);
    EXPECT_EQ(testkit::opener().urls.first().toLocalFile(), ruta);
}

TEST_F(Documentos, LasFilasQueNoCabenSiguenEnOtraHoja)
{
    struct Caso
    {
        int filas;
        int paginas;
    };
    // The table runs from y 70 to 230. Row 22 ends at 70 + 7 * 22 = 224, while a row 23 would end
    // at 231 and so opens a second page. Two pages hold 44 rows, hence three pages for 45.
    for (const Caso caso : {Caso{1, 1}, Caso{22, 1}, Caso{23, 2}, Caso{40, 2}, Caso{45, 3}}) {
        testkit::opener().urls.clear();
        // The lambda is called on the spot so that its result can initialise a reference; the
        // newest recording is the one of this round.
        Grabadora& g = [&]() -> Grabadora& {
            auto& grabaciones = testkit::recordPdfs();
            tools.presupuesto(presupuesto(filas(caso.filas)));
            return *grabaciones.back();
        }();
        EXPECT_EQ(g.paginas(), caso.paginas) << caso.filas;
        // Every page has its frame; every row lies inside the table; the totals follow the last row.
        EXPECT_EQ(static_cast<int>(g.todas("Presupuesto").size()), caso.paginas);
        EXPECT_EQ(static_cast<int>(g.todas("Detalle").size()), caso.paginas);
        int vistas = 0;
        for (const Operacion& op : g.celdas()) {
            if (!QString::fromStdString(op.texto).startsWith(u"Producto "_s))
                continue;
            ++vistas;
            EXPECT_GE(op.y, 70);
            EXPECT_LE(op.y + op.h, 230) << op.texto;
        }
        // The count shows that no row is lost or drawn twice where the page changes.
        EXPECT_EQ(vistas, caso.filas);
        const Operacion* ultima = g.buscar("Producto " + std::to_string(caso.filas));
        EXPECT_EQ(ultima->pagina, caso.paginas);
        // Positions restart on each page: row 23 has index 22, 22 % 22 = 0, so y is 70; row 40 has
        // 39 % 22 = 17, so y is 189.
        EXPECT_EQ(ultima->y, 70 + 7 * ((caso.filas - 1) % 22));
        // The totals under the table (a single line's price and amount read the same).
        std::vector<Operacion> totales;
        for (const Operacion& op : g.todas(formato::dinero(10 * caso.filas, u"$"_s).toStdString()))
            if (op.y >= 230)
                totales.push_back(op);
        ASSERT_EQ(totales.size(), 2u);
        EXPECT_EQ(totales[0].pagina, caso.paginas);
    }
}

TEST_F(Documentos, RegistrosQueNoSirvenNoEscribenNada)
{
    struct Caso
    {
        const char* que;
        QVariantMap registro;
        const char* motivo;
    };
    // A missing list is a different case from an empty one, so the key itself is removed.
    QVariantMap sinItems = presupuesto({});
    sinItems.remove(u"items"_s);
    // Each record breaks one rule, and the error text must contain the given fragment. A decimal
    // comma is refused although "1.5" passes. The last three dates are refused because the date
    // goes into the file name, where a slash or ".." would change the folder.
    const Caso casos[] = {
        {"sin items", sinItems, "items"},
        {"sin fecha", {{u"items"_s, QVariantList()}}, "fecha"},
        {"fila corta", presupuesto({QVariant(QVariantList{u"A"_s, u"B"_s, 1})}), "menos de cuatro"},
        {"precio", presupuesto(unaFila(u"A"_s, u"diez"_s, 1)), "diez"},
        {"coma", presupuesto(unaFila(u"A"_s, 1, u"1,5"_s)), "1,5"},
        {"barra", presupuesto({}, u"03/05/2024"_s), "no es válido"},
        {"puntos", presupuesto({}, u"../x"_s), "no es válido"},
        {"control", presupuesto({}, u"a\tb"_s), "no es válido"},
    };
    // What the quotes folder holds before (earlier tests of this process may have written there):
    // a refused record adds nothing to it, not even the folder.
    const auto contenido = [] {
        return QDir(carpetaPresupuestos()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    };
    const bool existia = QDir(carpetaPresupuestos()).exists();
    const QStringList antes = contenido();
    testkit::opener().urls.clear();
    for (const Caso& caso : casos) {
        try {
            tools.presupuesto(caso.registro);
            // Reached only when the record was accepted. An exception of another type is not
            // caught here and fails the test as well.
            ADD_FAILURE() << caso.que;
        } catch (const documentos::ErrorDocumento& e) {
            EXPECT_THAT(e.what(), HasSubstr(caso.motivo)) << caso.que;
        }
    }
    EXPECT_EQ(QDir(carpetaPresupuestos()).exists(), existia);
    EXPECT_EQ(contenido(), antes);
    EXPECT_TRUE(testkit::opener().urls.isEmpty());

    // Without a settings row nothing can be drawn.
    ASSERT_FALSE(Database().ejecutar_cons(u"DELETE FROM configuracion"_s));
    EXPECT_THROW(tools.presupuesto(presupuesto({})), documentos::ErrorDocumento);
}

TEST_F(Documentos, ComprobanteDePago)
{
    // ejecutar_cons() returns true on failure, so false means the row was changed. The tax number
    // is emptied and the legal name left unset to see both printed as "-", where the quote prints
    // a blank.
    ASSERT_FALSE(Database().ejecutar_cons(u"UPDATE configuracion SET empresa = 'Kiosco', cuit = '', moneda = 'CHF'"_s));
    Grabadora& g = grabar([&] { tools.facturas(comprobante(unaFila(u"Yerba"_s, 10, 3))); });
    EXPECT_TRUE(g.buscar("Comprobante de Pago") && g.buscar("Original") && g.buscar("B"));
    EXPECT_EQ(describir(*g.buscar("Nº: 15 ")), "p1 celda (102, 25.5) 82x5.5 Helvetica-Bold 14 R 'Nº: 15 '");
    EXPECT_TRUE(g.buscar("Kiosco") && g.buscar("CUIT: -") && g.buscar("Razón Social: -"));
    // Every word gets a capital and the rest goes to lower case. A letter after a digit counts as
    // a word's start, so "2do" becomes "2Do".
    EXPECT_TRUE(g.buscar("La Esquina Srl") && g.buscar("Calle 9 De Julio 45, 2Do Piso") && g.buscar("San José"));
    EXPECT_TRUE(g.buscar("011-4444") && g.buscar("Responsable Inscripto"));
    EXPECT_EQ(g.buscar("Yerba")->y, 96);
    EXPECT_TRUE(g.buscar("CHF 10,00") && g.buscar("CHF 30,00"));
    // Net, VAT and total computed from the rows, two decimals; no sample authorisation data.
    EXPECT_EQ(g.buscar("CHF 6,30")->y, 241);
    EXPECT_EQ(g.buscar("CHF 36,30")->y, 251);
    // Once as the row's amount and once as the net: 3 x 10 = 30, with 21% VAT of 6.30 and a total
    // of 36.30.
    EXPECT_EQ(g.todas("CHF 30,00").size(), 2u);
    for (const char* muestra : {"01234567890", "19/02/2009", "21,00", "012345678905"})
        EXPECT_FALSE(g.buscar(muestra)) << muestra;
    EXPECT_TRUE(g.de(TipoOperacion::Rectangulo).size() == 3u); // page frame, letter box, total frame: no bars
    // Vouchers go to a folder under the working folder, unlike quotes, but the opener must still
    // get an absolute path.
    EXPECT_TRUE(QFile::exists(u"factura/factura_15.pdf"_s));
    EXPECT_EQ(testkit::opener().urls.first().toLocalFile(),
              QDir::current().absoluteFilePath(u"factura/factura_15.pdf"_s));
}

TEST_F(Documentos, ComprobanteEnVariasHojas)
{
    // The voucher's table starts lower, at y 96, so a page takes 19 rows: 96 + 7 * 19 = 229 still
    // fits above 230, and row 20 would end at 236. Two pages hold 38 rows, which leaves two of the
    // 40 for a third.
    for (const auto& [n, paginas] : {std::pair{1, 1}, {19, 1}, {20, 2}, {22, 2}, {40, 3}}) {
        auto& grabaciones = testkit::recordPdfs();
        tools.facturas(comprobante(filas(n)));
        const Grabadora& g = *grabaciones.back();
        EXPECT_EQ(g.paginas(), paginas) << n;
        EXPECT_EQ(static_cast<int>(g.todas("La Esquina Srl").size()), paginas);
        for (const Operacion& op : g.celdas()) {
            if (QString::fromStdString(op.texto).startsWith(u"Producto "_s)) {
                EXPECT_LE(op.y + op.h, 230) << op.texto;
            }
        }
        const Operacion* ultima = g.buscar("Producto " + std::to_string(n));
        EXPECT_EQ(ultima->y, 96 + 7 * ((n - 1) % 19));
        EXPECT_EQ(g.buscar("Total:")->pagina, paginas);
    }
    // The Part's checks of the record.
    QVariantMap textoEnPrecio = comprobante(unaFila(u"A"_s, u"10"_s, 1));
    // The voucher is stricter than the quote here: a price given as text is refused even when it
    // reads as a number.
    EXPECT_THROW(tools.facturas(textoEnPrecio), documentos::ErrorDocumento);
    QVariantMap clienteNumero = comprobante({});
    clienteNumero[u"cliente"_s] = 5;
    EXPECT_THROW(tools.facturas(clienteNumero), documentos::ErrorDocumento);
    // The number is part of the voucher's file name, so a slash in it is refused.
    EXPECT_THROW(tools.facturas(comprobante({}, u"1/2"_s)), documentos::ErrorDocumento);
}

TEST_F(Documentos, PdfsReales)
{
    ASSERT_FALSE(Database().ejecutar_cons(u"UPDATE configuracion SET empresa = 'Almacén Peña', direccion = 'Av. "
                                          u"Siempre Viva 1', inicio_actividades = '2015-03-01'"_s));
    // Forty rows of 10 and one of 2 x 1500 add up to 3400. The 41 rows need two pages in the quote
    // (22 + 19) and three in the voucher (19 + 19 + 3).
    QVariantList items = filas(40);
    items.prepend(QVariant(fila(u"Café molido"_s, 1500, 2)));
    tools.presupuesto(presupuesto(items));
    const auto quote = std::filesystem::path(carpetaPresupuestos().toStdString()) / "presupuesto_20240503.pdf";
    const std::string texto = testkit::pdfText(quote);
    for (const char* esperado :
         {"Presupuesto", "Almacén Peña", "Dirección: Av. Siempre Viva 1", "Café molido", "$ 1.500,00", "$ 3.000,00",
          "Producto 40", "Total:", "$ 3.400,00", "Inicio de actividades: 01/03/2015"})
        EXPECT_THAT(texto, HasSubstr(esperado));
    EXPECT_THAT(texto, Not(HasSubstr("2015-03-01")));
    EXPECT_EQ(testkit::pdfInfo(quote, "Pages"), "2");
    // Both pages of the quote say it is no invoice.
    const auto salto = texto.find('\f');
    // The extracted text has a form feed between pages, so one match must come before the first
    // feed and another after it.
    ASSERT_NE(salto, std::string::npos);
    EXPECT_LT(texto.find("DOCUMENTO NO VÁLIDO COMO FACTURA"), salto);
    EXPECT_NE(texto.find("DOCUMENTO NO VÁLIDO COMO FACTURA", salto), std::string::npos);

    tools.facturas(comprobante(items, u"0001-00000015"_s));
    const auto voucher = testkit::workDir() / "factura" / "factura_0001-00000015.pdf";
    const std::string comprobanteTexto = testkit::pdfText(voucher);
    // VAT is 21% of 3400 = 714, and the total 4114. The number keeps its leading zeros because it
    // was passed as text.
    for (const char* esperado : {"Comprobante de Pago", "Nº: 0001-00000015", "La Esquina Srl", "Café molido",
                                 "$ 1.500,00", "$ 3.000,00", "IVA 21%:", "$ 714,00", "$ 4.114,00"})
        EXPECT_THAT(comprobanteTexto, HasSubstr(esperado));
    EXPECT_THAT(comprobanteTexto, Not(HasSubstr("01234567890")));
    EXPECT_EQ(testkit::pdfInfo(voucher, "Pages"), "3");
    EXPECT_EQ(testkit::pdfBarcodes(voucher), "");
}

} // namespace
