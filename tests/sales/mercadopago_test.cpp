// The MercadoPago payment step against a loopback HTTPS stand-in of the checkout API: the order as
// sent, every way the order can fail (no sale then), the link box, WhatsApp, the QR image read back
// with zbarimg, and the access token kept out of every output.
#include "ventatest.h"

#include "data/secure.h"
#include "fakes/fakemercadopago.h"
#include "korvent/utils/http.h"
#include "platform/utils.h"
#include "sales/mercadopagoapi.h"
#include "testkit/pdftools.h"
#include "testkit/workdir.h"
#include "tools/dialogs/whatsappwindow.h"

#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;

namespace {

// The same value is stored in the settings and handed to the fake service, so a charge is accepted
// when the two agree. Being long and distinctive, it can be searched for in outputs without chance
// matches.
const QString kToken = u"APP_USR-1234567890123456-token-secreto"_s;

// Reads through a Database object of its own, so the checks see what was stored rather than what
// the sale window holds in memory.
Rows filas(const QString& sql)
{
    return Database().search_all(sql);
}

/// Stores the settings with MercadoPago on and @p token.
void configurarMercadoPago(const QString& token)
{
    // The key has to exist before the settings are written, because the token is stored under it:
    // a token saved under one key cannot be opened with another, which a later test relies on.
    Encrypt::crear_clave_si_falta(); // what the provisioning step leaves
    // The arguments go by position; the 1 just before the token is what turns MercadoPago on. A
    // true result means the write failed, hence ASSERT_FALSE. A failed assertion leaves this
    // helper but not a test body that called it.
    ASSERT_FALSE(Database().update_config({u""_s, u""_s, u""_s, u""_s, u""_s, u""_s, u""_s, u""_s, 0, 1, token,
                                           u"Kiosco"_s, u"$"_s, u"Español"_s, u""_s}));
}

// Holds a sale window wired to a fake payment service. Members are destroyed in reverse order of
// declaration, so the window goes before the service it talks to.
class MercadoPago : public ::testing::Test
{
protected:
    // The order matters: settings and products need the database, and the window is made last,
    // once the settings and the service address it works with are in place.
    void SetUp() override
    {
        mw::baseDeDatos();
        configurarMercadoPago(kToken);
        venta::producto(u"A1"_s, u"YERBA MATE"_s, 150, 10);
        venta::producto(u"C3"_s, u"PIÑA"_s, 12.5, 12);
        mp.configurar();
        // Shortens the deadline for an answer. It must stay below the 4 seconds the stalled answer
        // waits in the failure table, or that case would end in a late success instead of a
        // timeout.
        qputenv("BRANTEL_MERCADOPAGO_PLAZO", "2");
        w = std::make_unique<sells>();
        // Fills the payment methods; "Link MP" and "QR" have to be listed before cobrar() can
        // select them by text.
        w->update_combos();
    }

    /// Charges the cart with @p metodo, capturing standard output and error.
    void cobrar(const QString& metodo)
    {
        // Chosen before the capture starts, so the captured text belongs to the charge alone.
        w->metodo_pago()->setCurrentText(metodo);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        // Runs the whole charge, boxes included, before returning. Answers to its questions and
        // handlers for its dialogs therefore have to be queued before cobrar() is called.
        w->cobrar_boton();
        // Fetching the text also ends both captures, which must happen before another charge can
        // start new ones. The previous charge's text is overwritten.
        salida = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    }

    /// Every text the cashier or a log could see: the boxes, the outputs and the clipboard.
    [[nodiscard]] QString todoLoVisible() const
    {
        // The clipboard is included because the link box can copy to it. The captured output
        // covers just the latest charge, so this is to be checked after each one.
        return venta::avisos().join(u"\n"_s) + QString::fromStdString(salida) + QGuiApplication::clipboard()->text();
    }

    // Built with the expected token: an order carrying a different one is answered with status
    // 401.
    fakes::FakeMercadoPago mp{kToken.toStdString()};
    // Made in SetUp rather than here, since the window needs the database and settings to exist
    // first.
    std::unique_ptr<sells> w;
    std::string salida;
};

TEST_F(MercadoPago, TheOrderGoesOutAsTheApiWantsIt)
{
    // Two different products make a cart of two rows, 150 + 12.5 = 162.5. Such a cart is sent as
    // one generic item with quantity 1 and the whole total as its unit price.
    venta::agregar(*w, u"A1"_s, 1);
    venta::agregar(*w, u"C3"_s, 1);      // 162.5
    // Answers are used up in the order they are queued: first the box that offers the link, then
    // the question about the payment.
    testkit::prompter().answerChoice(1); // "Copiar link"
    testkit::prompter().answerChoice(0); // the payment was made
    // Taken before the charge, so the expiry can be measured from a moment no later than the
    // creation of the order.
    const QDateTime antes = QDateTime::currentDateTime();
    cobrar(u"Link MP"_s);

    // Kept as a copy, so the first order is still at hand when it is compared with the second one
    // further down.
    const auto pedidos = mp.requests();
    ASSERT_EQ(pedidos.size(), 1u);
    EXPECT_EQ(pedidos[0].path, "/checkout/preferences");
    EXPECT_EQ(pedidos[0].header("Authorization"), "Bearer " + kToken.toStdString());
    EXPECT_EQ(pedidos[0].header("Content-Type"), "application/json");
    // Anchored at both ends, so a missing, extra or reordered field fails the match. The price
    // must carry two decimals (162.50, not 162.5), the reference starts with the number of the
    // sale about to be stored, and the one capture group takes the expiry.
    static const QRegularExpression forma(
        uR"x(^\{"items":\[\{"title":"Productos Variados","quantity":1,"unit_price":162\.50\}\],)x"
        uR"x("payment_methods":\{"excluded_payment_types":\[\{"id":"ticket"\}\]\},)x"
        uR"x("external_reference":"venta-1-\d{17}","expiration_date":"([^"]+)"\}$)x"_s);
    const QRegularExpressionMatch cuerpo = forma.match(QString::fromStdString(pedidos[0].body));
    ASSERT_TRUE(cuerpo.hasMatch()) << pedidos[0].body;
    const QDateTime vence = QDateTime::fromString(cuerpo.captured(1), Qt::ISODateWithMs);
    ASSERT_TRUE(vence.isValid()) << cuerpo.captured(1).toStdString();
    // The window is one hour with a minute of slack on either side: the expiry has to fall between
    // 3540 and 3660 seconds after the time noted before the charge.
    EXPECT_GE(antes.secsTo(vence), 59 * 60) << "a link valid for the configured window, not already expired";
    EXPECT_LE(antes.secsTo(vence), 61 * 60);

    EXPECT_TRUE(testkit::prompter().progressLabels().value(0).startsWith(u"Creando el pago en Mercado Pago…"_s))
        << "the window stays alive while the service answers";
    // Each notice reads as title, bar, text. value() gives an empty string when there is no such
    // entry, so a missing box fails the comparison instead of reading past the list.
    EXPECT_EQ(venta::avisos().value(0),
              u"Link de pago generado|Link de pago generado: "_s + QString::fromStdString(mp.link(1)));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromStdString(mp.link(1)));
    EXPECT_EQ(venta::avisos().value(1), u"Confirmar pago|¿El pago fue completado exitosamente?"_s);
    EXPECT_EQ(filas(u"SELECT n_venta, met_pago, total FROM ventas"_s), (Rows{{1LL, u"Link MP"_s, 162.5}}));
    EXPECT_EQ(w->tableSubtotal()->rowCount(), 0);
    EXPECT_FALSE(todoLoVisible().contains(kToken)) << todoLoVisible().toStdString();
    // The answer is not printed: neither the payment link nor the seller's ids reach an output; the
    // test-only overrides in force are said in the log.
    for (const char* respuesta : {"pref_id", "pref-1", "collector_id", "init_point"})
        EXPECT_EQ(salida.find(respuesta), std::string::npos) << respuesta << "\n" << salida;
    for (const char* ajuste : {"BRANTEL_MERCADOPAGO_URL", "BRANTEL_MERCADOPAGO_CA_FILE"})
        EXPECT_NE(salida.find(std::string("MercadoPago: ") + ajuste + " en uso (solo para pruebas): "),
                  std::string::npos)
            << salida;

    // Another charge sends its own reference; a single row sends its product's name.
    venta::agregar(*w, u"C3"_s, 2);
    testkit::prompter().answerChoice(1);
    testkit::prompter().answerChoice(0);
    cobrar(u"Link MP"_s);
    ASSERT_EQ(mp.requests().size(), 2u);
    // The fake keeps earlier orders, so index 1 is the second. Two units at 12.5 go out as a unit
    // price of 25.0: even with a single row, the price sent is the row's total.
    const auto orden = nlohmann::json::parse(mp.requests()[1].body);
    EXPECT_EQ(orden["items"][0]["title"], "PIÑA");
    EXPECT_EQ(orden["items"][0]["unit_price"], 25.0);
    EXPECT_NE(orden["external_reference"], nlohmann::json::parse(pedidos[0].body)["external_reference"]);
    EXPECT_TRUE(orden["external_reference"].get<std::string>().starts_with("venta-2-"));
}

// One way for an order to fail, and what the cashier is then told.
struct Fallo
{
    const char* caso;
    // Runs after the service, its address and the right token have been set up, so it can override
    // any of them for its case.
    std::function<void(fakes::FakeMercadoPago&)> preparar;
    // Without the box's title, which the loop adds. The generic link message is also swapped there
    // for its QR counterpart.
    QString aviso; ///< the text of the error box
};

TEST_F(MercadoPago, AnOrderThatFailsShowsWhyAndStoresNothing)
{
    // Builds a preparation step that makes the service give a fixed JSON answer. Status and body
    // are captured by value because the returned function runs long after this call has ended.
    const auto responder = [](int status, std::string body) {
        return [status, body](fakes::FakeMercadoPago& f) {
            testkit::Reply r;
            r.status = status;
            r.body = body;
            r.contentType = "application/json";
            f.answer(r);
        };
    };
    // The first two cases give the generic message, as nothing in them explains the failure: a
    // link counts only with status 201, and a 201 counts only with a link. The remaining cases
    // each expect a text naming the cause.
    const QList<Fallo> casos{
        {"200 instead of 201", responder(200, R"({"id":"1","init_point":"https://x"})"),
         u"Error al crear el link de pago"_s},
        {"201 without init_point", responder(201, R"({"id":"1"})"), u"Error al crear el link de pago"_s},
        {"refused token", [](fakes::FakeMercadoPago&) { configurarMercadoPago(u"APP_USR-otro"_s); },
         u"Error al procesar pago: Mercado Pago rechazó el pedido (estado 401): invalid access token"_s},
        {"refused order", responder(400, R"({"message":"unit_price invalid","error":"bad_request","status":400})"),
         u"Error al procesar pago: Mercado Pago rechazó el pedido (estado 400): unit_price invalid"_s},
        {"not JSON", responder(201, "<html>Bad Gateway</html>"),
         u"Error al procesar pago: Mercado Pago respondió algo que no es JSON (estado 201)"_s},
        {"dropped connection",
         [](fakes::FakeMercadoPago& f) {
             testkit::Reply r;
             r.reset = true;
             f.answer(r);
         },
         u"Error al procesar pago: no se pudo comunicar con Mercado Pago: se cortó la conexión con el servidor"_s},
        {"stalled answer",
         [](fakes::FakeMercadoPago& f) {
             testkit::Reply r;
             r.status = 201;
             r.body = R"({"init_point":"https://x"})";
             // Twice the 2-second deadline set in SetUp, so the client gives up well before this
             // otherwise valid answer arrives.
             r.delay = std::chrono::seconds(4);
             f.answer(r);
         },
         u"Error al procesar pago: no se pudo comunicar con Mercado Pago: el servidor no respondió a tiempo"_s},
        {"endless answer", // cut at a lower answer limit, within the time the test allows
         [](fakes::FakeMercadoPago& f) {
             // 1 << 20 is 1,048,576 bytes, the 1 MiB named in the expected message. Without the
             // lower limit the case would have to receive far more data before being cut off.
             korvent::http::set_limite_respuesta(std::uint64_t{1} << 20);
             testkit::Reply r;
             r.status = 201;
             r.endless = true;
             f.answer(r);
         },
         u"Error al procesar pago: no se pudo comunicar con Mercado Pago: su respuesta supera el límite de 1 MiB"_s},
        {"trickling answer",
         [](fakes::FakeMercadoPago& f) {
             testkit::Reply r;
             r.status = 201;
             // Data keeps coming here, so a deadline that restarted with every piece received
             // would not end the wait. The expected timeout shows that the limit covers the answer
             // as a whole.
             r.trickle = std::chrono::milliseconds(100);
             f.answer(r);
         },
         u"Error al procesar pago: no se pudo comunicar con Mercado Pago: el servidor no respondió a tiempo"_s},
        {"untrusted certificate", [](fakes::FakeMercadoPago&) { qunsetenv("BRANTEL_MERCADOPAGO_CA_FILE"); },
         u"Error al procesar pago: no se pudo comunicar con Mercado Pago: no se pudo establecer una conexión segura "
         u"con "
         u"el "
         u"servidor"_s},
        {"plain HTTP", [](fakes::FakeMercadoPago&) { qputenv("BRANTEL_MERCADOPAGO_URL", "http://127.0.0.1:9"); },
         u"Error al procesar pago: la dirección de Mercado Pago debe ser HTTPS: http://127.0.0.1:9"_s},
    };
    for (const Fallo& caso : casos) {
        SCOPED_TRACE(caso.caso);
        // A new service for each case, so an answer prepared for one does not reach the next.
        // Address and token are set again before preparar, because earlier cases may have changed
        // them.
        fakes::FakeMercadoPago servicio(kToken.toStdString());
        servicio.configurar();
        configurarMercadoPago(kToken);
        caso.preparar(servicio);
        // A failed charge keeps its cart, so the rows left by the previous case have to be removed
        // before adding this one's.
        w->limpiar(u"cobro"_s);
        testkit::prompter().reset();
        venta::agregar(*w, u"A1"_s, 2);
        // Both methods are charged with the same cart and the same prepared failure, which also
        // shows that a failed first try does not spoil a second.
        for (const QString& metodo : {u"Link MP"_s, u"QR"_s}) {
            // Clears the notices of the previous charge; the check for exactly one box would
            // otherwise count them too.
            testkit::prompter().reset();
            cobrar(metodo);
            QString esperado = caso.aviso;
            // Only the generic message depends on the method. The texts that name a cause are the
            // same for the link and the QR.
            if (metodo == u"QR"_s && esperado == u"Error al crear el link de pago"_s)
                esperado = u"Error al generar el código QR"_s;
            // Fatal on purpose: first() on the next line needs a list that is not empty.
            ASSERT_EQ(venta::avisos().size(), 1) << venta::avisos().join(u"\n"_s).toStdString();
            EXPECT_EQ(venta::avisos().first(), u"¡Error!|"_s + esperado);
            EXPECT_EQ(filas(u"SELECT count(*) FROM ventas"_s), (Rows{{0LL}}));
            EXPECT_EQ(venta::carrito(*w).size(), 1) << "the cart stays for another try";
            EXPECT_FALSE(todoLoVisible().contains(kToken)) << todoLoVisible().toStdString();
            // The log says why, never what the service's body held beyond its error.
            EXPECT_EQ(salida.find("init_point"), std::string::npos) << salida;
            EXPECT_EQ(salida.find("https://x"), std::string::npos) << salida;
        }
        // The limit belongs to the process, not to the window or the service, so the lowered value
        // must not carry over into the cases that follow.
        korvent::http::set_limite_respuesta(0);
    }
}

TEST_F(MercadoPago, TheQrImageCarriesTheLinkAndTheCashierConfirms)
{
    venta::agregar(*w, u"A1"_s, 1);
    testkit::prompter().answerChoice(0); // paid
    cobrar(u"QR"_s);
    // Both charges in this test write to this same path, so the image has to be read again after
    // the second one.
    const auto qr = testkit::workDir() / "qr_code.png";
    // Decodes the picture itself, which proves that a scanner would get the link of the first
    // order and not merely that a file was written.
    EXPECT_EQ(testkit::imageBarcodes(qr), mp.link(1));
    ASSERT_EQ(testkit::opener().urls.size(), 1);
    EXPECT_EQ(testkit::opener().urls.first(), QUrl::fromLocalFile(QString::fromStdString(qr.string())));
    EXPECT_EQ(filas(u"SELECT met_pago FROM ventas"_s), (Rows{{u"QR"_s}}));

    // Not paid: nothing stored, the sale is emptied, and the image is the new order's.
    venta::agregar(*w, u"C3"_s, 1);
    // Answers "No" to the payment question. Unlike a failed order, which keeps the cart, an unpaid
    // one empties it.
    testkit::prompter().answerChoice(1);
    cobrar(u"QR"_s);
    // link(2) belongs to the second order; finding link(1) here would mean that the old image had
    // been left in place.
    EXPECT_EQ(testkit::imageBarcodes(qr), mp.link(2));
    EXPECT_EQ(filas(u"SELECT count(*) FROM ventas"_s), (Rows{{1LL}}));
    EXPECT_EQ(w->tableSubtotal()->rowCount(), 0);
}

TEST_F(MercadoPago, TheLinkGoesByWhatsAppAndTheDialogConfirms)
{
    venta::agregar(*w, u"A1"_s, 1);
    testkit::prompter().answerChoice(0); // "Abrir WhatsApp"
    // Registered before the charge because the dialog opens inside it and blocks until closed. The
    // link is sent first and the payment confirmed afterwards, as confirming ends the dialog.
    testkit::whenModal([](QWidget* modal) {
        auto* dialogo = qobject_cast<WhatsappWindow*>(modal);
        ASSERT_NE(dialogo, nullptr);
        dialogo->telefono()->setText(u"3875551234"_s);
        dialogo->boton_enviar()->click();
        dialogo->boton_confirmar()->click();
    });
    cobrar(u"Link MP"_s);
    ASSERT_EQ(testkit::opener().urls.size(), 1);
    // Fully encoded, so the comparison sees the address as it is handed to the system, with
    // percent escapes kept.
    const QString enlace = testkit::opener().urls.first().toString(QUrl::FullyEncoded);
    // The number typed has ten digits; the address puts 54, the country code of Argentina, in
    // front: 3875551234 becomes 543875551234.
    EXPECT_TRUE(enlace.startsWith(u"https://wa.me/543875551234?text="_s)) << enlace.toStdString();
    // The link has to close the message. Slashes are exempt from the encoding here because they
    // stay literal in the address, while the colon after the scheme becomes %3A.
    EXPECT_TRUE(enlace.endsWith(QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(mp.link(1)), "/"))))
        << enlace.toStdString();
    EXPECT_FALSE(venta::avisos().join(u"\n"_s).contains(u"Confirmar pago"_s)) << "confirmed in the dialog: no question";
    EXPECT_EQ(filas(u"SELECT met_pago FROM ventas"_s), (Rows{{u"Link MP"_s}}));

    // Cancelled in the dialog: the question decides; "No" stores nothing.
    venta::agregar(*w, u"C3"_s, 1);
    // The first answer opens the WhatsApp dialog; the second says "No" to the question that
    // follows once the dialog is cancelled.
    testkit::prompter().answerChoice(0);
    testkit::prompter().answerChoice(1);
    testkit::whenModal([](QWidget* modal) { qobject_cast<WhatsappWindow*>(modal)->boton_cancelar()->click(); });
    cobrar(u"Link MP"_s);
    EXPECT_EQ(venta::avisos().last(), u"Confirmar pago|¿El pago fue completado exitosamente?"_s);
    EXPECT_EQ(filas(u"SELECT count(*) FROM ventas"_s), (Rows{{1LL}}));
    EXPECT_EQ(w->tableSubtotal()->rowCount(), 0);
}

TEST_F(MercadoPago, WithoutATokenTheSaleIsStoredWithItsMethod)
{
    // The setting stays on and only the token is empty. The sale then goes through like one with
    // any other method, without contacting the service.
    configurarMercadoPago({});
    venta::agregar(*w, u"A1"_s, 1);
    cobrar(u"Link MP"_s);
    EXPECT_TRUE(mp.requests().empty());
    EXPECT_EQ(filas(u"SELECT met_pago FROM ventas"_s), (Rows{{u"Link MP"_s}}));
}

// A data folder brought to a machine with other keys: the stored token cannot be opened. The charge
// is refused, nothing is stored, and the cart stays for a charge once the token is entered again.
TEST_F(MercadoPago, ATokenTheKeyCannotOpenRefusesTheCharge)
{
    // SetUp stored the token under this key. Removing the file and creating another key leaves a
    // token in the database that can no longer be opened. The assertions make sure that both steps
    // took place.
    ASSERT_TRUE(QFile::remove(resource_path(u"clave.key"_s)));
    ASSERT_TRUE(Encrypt::crear_clave_si_falta());
    venta::agregar(*w, u"A1"_s, 2);
    for (const QString& metodo : {u"Link MP"_s, u"QR"_s}) {
        SCOPED_TRACE(metodo.toStdString());
        testkit::prompter().reset();
        cobrar(metodo);
        ASSERT_EQ(venta::avisos().size(), 1) << venta::avisos().join(u"\n"_s).toStdString();
        EXPECT_TRUE(venta::avisos().first().startsWith(u"¡Error!|"_s));
        EXPECT_TRUE(venta::avisos().first().contains(u"Ingresalo de nuevo en Configuración"_s));
        EXPECT_EQ(filas(u"SELECT count(*) FROM ventas"_s), (Rows{{0LL}}));
        EXPECT_EQ(venta::carrito(*w).size(), 1) << "the cart stays for another try";
        // The refusal comes before any order is sent, so a token that cannot be read does not lead
        // to a request without one.
        EXPECT_TRUE(mp.requests().empty());
    }

    // Entered again, the same cart is charged.
    configurarMercadoPago(kToken);
    // One answer is enough, since the QR path asks just whether the payment was made. The
    // untouched cart of two units then gives one sale of 2 × 150 = 300.
    testkit::prompter().answerChoice(0); // paid
    cobrar(u"QR"_s);
    EXPECT_EQ(filas(u"SELECT met_pago, total FROM ventas"_s), (Rows{{u"QR"_s, 300.0}}));
}

// Calls the reading of the answer directly, with no window or service, to pin its three outcomes:
// a link, no link, or an exception with the text to show.
TEST(MercadoPagoRespuesta, TheAnswerIsReadAsTheServiceMeansIt)
{
    struct Caso
    {
        long status;
        std::string body;
        // Empty when the answer was readable but gave no usable link, which the sale window
        // reports with its generic message.
        std::optional<QString> link;
        const char* error; ///< nullptr: no error
    };
    // An error status raises an exception when the body has a "message" (the 401) and just yields
    // no link when it has none (the 500). A JSON array is valid but has no fields to read. The
    // last body holds the byte 0xFF, which is not valid UTF-8, so it counts as not being JSON.
    const QList<Caso> casos{
        {201, R"({"id":"1","init_point":"https://mp/1","sandbox_init_point":"https://sb/1"})", u"https://mp/1"_s,
         nullptr},
        {201, R"({"init_point":null})", std::nullopt, nullptr},
        {201, R"(["init_point"])", std::nullopt, nullptr},
        {200, R"({"init_point":"https://mp/1"})", std::nullopt, nullptr},
        {500, R"({"error":"internal_error"})", std::nullopt, nullptr},
        {401, R"({"message":"invalid access token","error":"unauthorized","status":401})", std::nullopt,
         "Mercado Pago rechazó el pedido (estado 401): invalid access token"},
        {201, "", std::nullopt, "Mercado Pago respondió algo que no es JSON (estado 201)"},
        {201, "{\"init_point\":\"\xff\"}", std::nullopt, "Mercado Pago respondió algo que no es JSON (estado 201)"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.body);
        try {
            EXPECT_EQ(MercadoPagoAPI::leer_respuesta(caso.status, caso.body), caso.link);
            // Reached only when nothing was thrown, so a case that expects an error fails here if
            // the call returns normally.
            EXPECT_EQ(caso.error, nullptr);
        } catch (const ErrorMercadoPago& e) {
            // Has to stop the test when no error was expected, before the null pointer is compared
            // as text.
            ASSERT_NE(caso.error, nullptr) << e.what();
            EXPECT_STREQ(e.what(), caso.error);
        }
    }
}

} // namespace
