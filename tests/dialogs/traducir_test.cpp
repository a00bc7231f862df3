/*
 * Checks the yes/no questions that Traducir builds as Pregunta objects, whose exec() gives 0 for
 * "Sí" and 1 for the other answers tried here. Some tests script the answer through the testkit
 * prompter and inspect what it recorded. Others call prompts::install(nullptr) to get a real
 * QMessageBox; those must register a whenModal handler before exec(), which blocks until the box
 * closes.
 */
#include "platform/prompts.h"
#include "testkit_qt/scripted.h"
#include "tools/dialogs/traducir.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(Traducir, SiIsZeroAndEveryOtherAnswerIsOne)
{
    auto& prompter = testkit::prompter();
    Traducir traducir;
    struct Case
    {
        int clicked; // what the prompter reports: a button index, or -1 for Escape / close
        int expected;
    };
    // Dismissing the question (-1) counts as a refusal, so a deletion is not confirmed by closing
    // the box.
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{-1, 1}}) {
        prompter.answerChoice(c.clicked);
        EXPECT_EQ(traducir.traducir(u"si_no"_s, u"¡Atención!"_s, u"¿Querés eliminar el producto?"_s).exec(), c.expected)
            << "clicked " << c.clicked;
    }
    const auto shown = prompter.last();
    EXPECT_EQ(shown.op, u"choose"_s);
    EXPECT_EQ(shown.title, u"¡Atención!"_s);
    EXPECT_EQ(shown.text, u"¿Querés eliminar el producto?"_s);
    // The order matters: the prompter reports an index into this list, so 0 means "Sí" and 1 means
    // "No".
    EXPECT_EQ(shown.buttons, (QStringList{u"Sí"_s, u"No"_s}));
}

TEST(Traducir, EachCallMakesANewBoxAndOtherKindsAreEmpty)
{
    Traducir traducir;
    EXPECT_FALSE(traducir.ventana().has_value());

    const Pregunta bare = traducir.traducir(u"si_no"_s);
    EXPECT_TRUE(bare.titulo().isEmpty());
    EXPECT_TRUE(bare.mensaje().isEmpty());
    EXPECT_EQ(bare.botones(), (QStringList{u"Sí"_s, u"No"_s}));

    // For a kind other than si_no, the title and text passed in are dropped along with the
    // buttons.
    const Pregunta otra = traducir.traducir(QString(), u"Título"_s, u"Texto"_s);
    EXPECT_TRUE(otra.titulo().isEmpty());
    EXPECT_TRUE(otra.mensaje().isEmpty());
    EXPECT_TRUE(otra.botones().isEmpty());
    ASSERT_TRUE(traducir.ventana().has_value());
    EXPECT_TRUE(traducir.ventana()->botones().isEmpty()); // the second box
    // Index 0 would mean "Sí" in a si_no box; here there is no such button, so exec must still
    // give 1.
    testkit::prompter().answerChoice(0);
    EXPECT_EQ(otra.exec(), 1); // a box without "Sí" never answers yes
}

// The real message box, once: the answer stays tied to the clicked button.
TEST(Traducir, RealBoxAnswersByButton)
{
    prompts::install(nullptr);
    Traducir traducir;
    // The inner lambda copies the text because it runs later, once the box is open, when the outer
    // parameter no longer exists.
    const auto clickButton = [](const QString& text) {
        return [text](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->windowTitle(), u"Confirmar pago"_s);
            EXPECT_EQ(box->text(), u"¿El pago fue completado exitosamente?"_s);
            // Found by label rather than position, since the platform decides the order of a
            // message box's buttons.
            for (QAbstractButton* b : box->buttons())
                if (b->text() == text)
                    b->click();
        };
    };
    const auto ask = [&] {
        return traducir.traducir(u"si_no"_s, u"Confirmar pago"_s, u"¿El pago fue completado exitosamente?"_s).exec();
    };

    testkit::whenModal(clickButton(u"Sí"_s));
    EXPECT_EQ(ask(), 0);
    testkit::whenModal(clickButton(u"No"_s));
    EXPECT_EQ(ask(), 1);
    // QMessageBox ignores Escape and close requests when it finds no escape button, so this step
    // and the next also show that the box has one.
    testkit::whenModal([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
    EXPECT_EQ(ask(), 1);
    testkit::whenModal([](QWidget* w) { w->close(); });
    EXPECT_EQ(ask(), 1);
}

// A question whose "Sí" must not be given by habit: Enter on the real box answers "No".
TEST(Traducir, EnterAnswersNoWhenNoIsTheDefault)
{
    prompts::install(nullptr);
    Traducir traducir;
    testkit::whenModal([](QWidget* w) { QTest::keyClick(w, Qt::Key_Return); });
    EXPECT_EQ(traducir.traducir(u"si_no"_s, u"Sumar entradas"_s, u"¿Sumar?"_s).no_por_defecto().exec(), 1);

    prompts::install(&testkit::prompter());
    // The default affects Enter alone: an explicit "Sí" (index 0) still gives 0, and the prompter
    // is told that button 1, "No", is the default.
    testkit::prompter().answerChoice(0);
    EXPECT_EQ(traducir.traducir(u"si_no"_s, u"Sumar entradas"_s, u"¿Sumar?"_s).no_por_defecto().exec(), 0);
    EXPECT_EQ(testkit::prompter().last().defaultButton, 1);
}

// The real box carries the program's logo as its window icon and no symbol of its kind (no question
// mark); without the file it keeps the platform's window icon, and nothing is said.
TEST(Traducir, TheRealBoxWearsTheProgramsLogoAndNoSymbol)
{
    prompts::install(nullptr);
    // A solid colour makes the icon recognisable from a single pixel, read below at its centre
    // (16, 16).
    QImage rojo(32, 32, QImage::Format_ARGB32);
    rojo.fill(Qt::red);
    ASSERT_TRUE(QDir().mkpath(u"assets/logo"_s));
    ASSERT_TRUE(rojo.save(u"assets/logo/logo.ico"_s, "ICO"));
    Traducir conLogo;
    QIcon visto;
    // Uses EXPECT and a null check instead of ASSERT so that close() is reached even if the cast
    // fails; otherwise the box would stay open and exec() would not return.
    const auto leerIcono = [&visto](QWidget* w) {
        visto = w->windowIcon();
        const auto* box = qobject_cast<QMessageBox*>(w);
        EXPECT_NE(box, nullptr);
        if (box != nullptr) {
            EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
            EXPECT_TRUE(box->iconPixmap().isNull());
        }
        w->close();
    };
    testkit::whenModal(leerIcono);
    EXPECT_EQ(conLogo.traducir(u"si_no"_s, u"¡Atención!"_s, u"¿Seguro?"_s).exec(), 1);
    ASSERT_FALSE(visto.isNull());
    EXPECT_EQ(visto.pixmap(32).toImage().pixelColor(16, 16), QColor(Qt::red));

    ASSERT_TRUE(QFile::remove(u"assets/logo/logo.ico"_s));
    // A new object after the file is removed, so a logo already loaded by conLogo cannot affect
    // the result.
    Traducir sinLogo;
    EXPECT_TRUE(sinLogo.logo().isNull());
    testkit::whenModal(leerIcono);
    EXPECT_EQ(sinLogo.traducir(u"si_no"_s, u"¡Atención!"_s, u"¿Seguro?"_s).exec(), 1);
    // A window without an icon of its own reports the application's; equal cache keys show it is
    // that same icon, not merely one that looks like it.
    EXPECT_EQ(visto.cacheKey(), QApplication::windowIcon().cacheKey());
    EXPECT_TRUE(testkit::prompter().shown().isEmpty());
}

} // namespace
