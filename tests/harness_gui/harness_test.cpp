/*
 * Checks the pieces that let window code run under test: prompts answered from a script, the real
 * Qt boxes behind the same interface, recorded links, forms loaded at run time and the numeric
 * locale. Modal calls block, so tests with real boxes register a whenModal() callback first and
 * then open the box; the callback acts on it from inside the blocked call. Tests that need the
 * real boxes install them with prompts::install(nullptr).
 */
#include "platform/desktop.h"
#include "platform/prompts.h"
#include "platform/trabajo.h"
#include "testkit/workdir.h"
#include "testkit_qt/scripted.h"
#include "ui/formloader.h"

#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <future>

using namespace Qt::StringLiterals;

namespace {

TEST(Prompts, ScriptedPrompterRecordsAndAnswers)
{
    auto& p = testkit::prompter();
    // Answers are queued before the prompts appear. One choice and one path are queued for four
    // prompts: the warning needs none, and the second file dialog finds no path left and so counts
    // as cancelled.
    p.answerChoice(1);
    p.answerPath(u"/tmp/x.csv"_s);

    prompts::warning(nullptr, u"¡Atención!"_s, u"Debes seleccionar un producto primero"_s);
    const int choice =
        prompts::current().choose(nullptr, prompts::Kind::Question, u"¡Atención!"_s, u"¿Seguro?"_s, {u"Sí"_s, u"No"_s});
    const auto path =
        prompts::current().saveFileName(nullptr, u"Guardar archivo CSV"_s, u"/home"_s, u"CSV files (*.csv)"_s);
    const auto cancelled = prompts::current().openFileName(nullptr, u"Abrir"_s, {}, {});

    EXPECT_EQ(choice, 1);
    EXPECT_EQ(path, u"/tmp/x.csv"_s);
    EXPECT_TRUE(cancelled.isEmpty());
    ASSERT_EQ(p.shown().size(), 4);
    EXPECT_EQ(p.shown()[0].op, u"message"_s);
    EXPECT_EQ(p.shown()[0].kind, prompts::Kind::Warning);
    EXPECT_EQ(p.shown()[0].title, u"¡Atención!"_s);
    EXPECT_EQ(p.shown()[0].text, u"Debes seleccionar un producto primero"_s);
    // Entries follow the order of the calls: 0 is the warning, 1 the question, 2 the save dialog,
    // 3 the open dialog.
    EXPECT_EQ(p.shown()[1].buttons, (QStringList{u"Sí"_s, u"No"_s}));
    EXPECT_EQ(p.shown()[2].title, u"Guardar archivo CSV"_s);
}

TEST(Prompts, ProgressCancelsWhereScripted)
{
    auto& p = testkit::prompter();
    // Set before the dialog exists. The value 10 passes, and reaching 50 makes wasCanceled() true.
    p.cancelProgressAt(50);
    auto progress = prompts::current().progress(nullptr, u"Descargando"_s, u"..."_s, u"Cancelar"_s, 0, 100);
    progress->setValue(10);
    EXPECT_FALSE(progress->wasCanceled());
    progress->setValue(50);
    EXPECT_TRUE(progress->wasCanceled());
    EXPECT_EQ(p.progressValues(), (QList<int>{10, 50}));
}

TEST(Prompts, RealMessageBoxMapsTheClickedButton)
{
    prompts::install(nullptr); // the real Qt boxes
    testkit::whenModal([](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        // Inside the callback, ASSERT leaves just the lambda; the box would then stay open and
        // choose() would go on waiting.
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle(), u"¡Atención!"_s);
        for (auto* b : box->buttons())
            if (b->text() == u"No"_s)
                b->click();
    });
    EXPECT_EQ(prompts::current().choose(nullptr, prompts::Kind::Question, u"¡Atención!"_s, u"¿Seguro?"_s,
                                        {u"Sí"_s, u"No"_s}, 0, 1),
              1);
    // Closing the box without a click must also give an index, here 1, that of "No".
    testkit::whenModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    EXPECT_EQ(prompts::current().choose(nullptr, prompts::Kind::Question, u"t"_s, u"x"_s, {u"Sí"_s, u"No"_s}, 0, 1), 1);
}

// The busy box of work off the window's thread (a backup, a restore) stays up, modal over every
// window, until the work ends: Escape and the window's close button do nothing, and it has no close
// button to offer. A box with a cancel button still cancels on Escape.
TEST(Prompts, ABusyBoxWithoutCancelStaysUpUntilItsWorkEnds)
{
    prompts::install(nullptr); // the real Qt boxes
    QMainWindow ventana;
    ventana.show();
    // The promise holds the background work back until the callback has finished its checks;
    // without it the box could vanish while they run.
    std::promise<void> soltar;
    const std::shared_future<void> soltada = soltar.get_future().share();
    // A QPointer turns null when its widget is destroyed, which is how the test later sees that
    // the box is gone.
    QPointer<QWidget> caja;
    testkit::whenModal([&](QWidget* w) {
        caja = w;
        QTest::keyClick(w, Qt::Key_Escape);
        EXPECT_FALSE(w->close());
        // Handles pending events first, so that a close still waiting in the queue would show in
        // the next check.
        QCoreApplication::processEvents();
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(QApplication::activeModalWidget(), w);
        EXPECT_EQ(w->windowModality(), Qt::ApplicationModal);
        EXPECT_FALSE(w->windowFlags().testFlag(Qt::WindowCloseButtonHint));
        soltar.set_value();
    });
    // Blocks until the work ends. The 30 seconds are a limit for the case where the callback never
    // releases the promise, so that the test fails instead of hanging.
    trabajo::enSegundoPlano(&ventana, u"Restaurar respaldo"_s, u"Restaurando la base de datos…"_s,
                            [soltada] { soltada.wait_for(std::chrono::seconds(30)); });
    // Ready without waiting means that the callback ran and released the work, and not that the
    // time limit did.
    EXPECT_TRUE(soltada.valid() && soltada.wait_for(std::chrono::seconds(0)) == std::future_status::ready);
    EXPECT_TRUE(caja.isNull()); // gone with the work
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    const auto cancelable =
        prompts::current().progress(&ventana, u"Actualizando"_s, u"Descargando…"_s, u"Cancelar"_s, 0, 100);
    // ASSERT because the next line sends a key to this widget and needs it to exist.
    ASSERT_NE(QApplication::activeModalWidget(), nullptr);
    QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Escape);
    EXPECT_TRUE(cancelable->wasCanceled());
}

TEST(Desktop, OpenerSeamRecordsLinks)
{
    // The link is recorded by the test's opener, where the test reads it back.
    EXPECT_TRUE(desktop::openUrl(QUrl(u"https://wa.me/541155551234"_s)));
    ASSERT_EQ(testkit::opener().urls.size(), 1);
    EXPECT_EQ(testkit::opener().urls[0].host(), u"wa.me"_s);
}

TEST(FormLoader, LoadsAFormIntoItsHostAndFindsWidgets)
{
    // Written below the test's own folder, where the loader looks for "prueba.ui" by its bare
    // name.
    testkit::writeFile("assets/ui/prueba.ui", R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0"><class>Dialog</class>
 <widget class="QDialog" name="Dialog">
  <property name="windowTitle"><string>Prueba ñandú</string></property>
  <layout class="QVBoxLayout" name="l">
   <item><widget class="QLabel" name="etiqueta"><property name="text"><string>Hola</string></property></widget></item>
   <item><widget class="QPushButton" name="pushButton"><property name="text"><string>Guardar</string></property></widget></item>
  </layout>
 </widget>
</ui>)");
    QDialog host;
    forms::loadInto(&host, u"prueba.ui"_s);
    EXPECT_EQ(host.windowTitle(), u"Prueba ñandú"_s);
    EXPECT_EQ(forms::find<QLabel>(&host, u"etiqueta"_s)->text(), u"Hola"_s);
    // The host itself takes the place of the form's root widget: title, layout and children end up
    // on it, with no extra dialog in between.
    EXPECT_EQ(forms::find<QPushButton>(&host, u"pushButton"_s)->parentWidget(), &host);
    ASSERT_NE(host.layout(), nullptr);

    try {
        forms::find<QLabel>(&host, u"noExiste"_s);
        FAIL() << "a missing widget must throw";
    } catch (const FormError& e) {
        // The error must name both the widget and the form, so that a mismatch between code and
        // form can be traced from the message alone.
        EXPECT_NE(std::string(e.what()).find("noExiste"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("prueba.ui"), std::string::npos);
    }
}

TEST(FormLoader, MainWindowFormAndErrors)
{
    QMainWindow window;
    forms::loadInto(&window, u"main_2.ui"_s);
    EXPECT_NE(forms::find<QStackedWidget>(&window, u"stackedWidget"_s), nullptr);
    EXPECT_NE(window.centralWidget(), nullptr);

    QDialog wrongHost;
    // The form needs a main window as host, so a QDialog must be refused, not filled in part.
    EXPECT_THROW(forms::loadInto(&wrongHost, u"main_2.ui"_s), FormError);
    QDialog missing;
    try {
        forms::loadInto(&missing, u"no_existe.ui"_s);
        FAIL() << "a missing form must throw";
    } catch (const FormError& e) {
        EXPECT_NE(std::string(e.what()).find("no_existe.ui"), std::string::npos);
    }
}

TEST(GuiMain, NumericLocaleIsC)
{
    // A null locale only queries. On Unix, QApplication adopts the user's locale at start, so "C"
    // here means that the numeric part was set back; otherwise a Spanish system would read and
    // print decimals with a comma.
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
}

} // namespace
