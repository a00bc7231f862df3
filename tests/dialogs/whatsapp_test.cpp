/*
 * Drives the payment-link dialog through its own widgets and checks what leaves it: the addresses
 * handed to the recording opener, the messages kept by the recording prompter, and the dialog's
 * result. A press of the send button joins the chosen prefix and the typed number into a wa.me
 * address, or shows an error and opens nothing. Sending does not end the dialog; confirm, cancel,
 * close and Escape do. Expected addresses contain the shared link constant, so a change to it must
 * be carried into them.
 */
#include "testkit_qt/scripted.h"
#include "tools/dialogs/whatsappwindow.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString kLink = u"https://pago.test/checkout?pref=1:2&x=y/ñ"_s;

TEST(WhatsappWindow, StartsWithThePrefixesAndNoNumber)
{
    WhatsappWindow dialog(kLink);
    ASSERT_EQ(dialog.combointernacional()->count(), 25);
    EXPECT_EQ(dialog.combointernacional()->currentText(), u"+54"_s);
    EXPECT_EQ(dialog.combointernacional()->itemText(24), u"+359"_s);
    EXPECT_TRUE(dialog.telefono()->text().isEmpty());
    EXPECT_FALSE(dialog.payment_confirmed());
}

TEST(WhatsappWindow, SendOpensTheExactClickToChatLink)
{
    // The prefix +54 and the number "11 5555-1234" become 541155551234: plus sign, space and dash
    // are dropped. Inside the text parameter the link's "?", "=" and "&" must be escaped, or they
    // would be read as parts of the wa.me address itself; its ":" and "/" may stay as they are.
    WhatsappWindow dialog(kLink);
    dialog.telefono()->setText(u"11 5555-1234"_s);
    dialog.boton_enviar()->click();
    dialog.boton_enviar()->click(); // every press opens the link again
    ASSERT_EQ(testkit::opener().urls.size(), 2);
    EXPECT_EQ(testkit::opener().urls[0].toString(QUrl::FullyEncoded),
              u"https://wa.me/541155551234?text=%C2%A1Hola%21%20Ac%C3%A1%20est%C3%A1%20tu%20link%20de%20pago%3A%20"
              u"https%3A//pago.test/checkout%3Fpref%3D1%3A2%26x%3Dy/%C3%B1"_s);

    dialog.combointernacional()->setCurrentText(u"+34"_s);
    dialog.telefono()->setText(u"612345678"_s);
    dialog.boton_enviar()->click();
    // Without FullyEncoded, toString() gives the readable form, so the greeting is compared with
    // its "¡" undecorated by percent codes.
    EXPECT_TRUE(testkit::opener().urls.last().toString().startsWith(u"https://wa.me/34612345678?text=¡Hola"_s));
    EXPECT_TRUE(testkit::prompter().shown().isEmpty());
}

TEST(WhatsappWindow, NoNumberOpensNothingAndSaysSo)
{
    WhatsappWindow dialog(kLink);
    // Neither value holds a digit: separators alone count as no number, and each press gives its
    // own message.
    for (const auto& numero : {u""_s, u" - "_s}) {
        dialog.telefono()->setText(numero);
        dialog.boton_enviar()->click();
    }
    EXPECT_TRUE(testkit::opener().urls.isEmpty());
    ASSERT_EQ(testkit::prompter().shown().size(), 2);
    EXPECT_EQ(testkit::prompter().last().title, u"Error"_s);
    EXPECT_EQ(testkit::prompter().last().text, u"Ingresá un número de teléfono"_s);

    // A number the telephone check refuses is not sent with its letters dropped.
    for (const auto& numero : {u"11 CASA 1234"_s, u"4555"_s}) {
        dialog.telefono()->setText(numero);
        dialog.boton_enviar()->click();
        EXPECT_EQ(testkit::prompter().last().text, u"El teléfono no es válido"_s);
    }
    EXPECT_TRUE(testkit::opener().urls.isEmpty());
}

TEST(WhatsappWindow, OnlyConfirmAccepts)
{
    struct Case
    {
        const char* name;
        std::function<void(WhatsappWindow&)> end;
        int result;
        bool emptied; // the number field is emptied
    };
    const Case cases[] = {
        {"confirm", [](WhatsappWindow& d) { d.boton_confirmar()->click(); }, QDialog::Accepted, true},
        {"cancel", [](WhatsappWindow& d) { d.boton_cancelar()->click(); }, QDialog::Rejected, true},
        {"close", [](WhatsappWindow& d) { d.close(); }, QDialog::Rejected, true},
        {"escape", [](WhatsappWindow& d) { QTest::keyClick(&d, Qt::Key_Escape); }, QDialog::Rejected, false},
    };
    for (const auto& c : cases) {
        WhatsappWindow dialog(kLink);
        dialog.telefono()->setText(u"1155551234"_s);
        // exec() blocks until the dialog ends, so the presses are handed over beforehand and run
        // while it is modal.
        testkit::whenModal([&](QWidget*) {
            dialog.boton_enviar()->click();
            c.end(dialog);
        });
        EXPECT_EQ(dialog.exec(), c.result) << c.name;
        EXPECT_EQ(dialog.payment_confirmed(), c.result == QDialog::Accepted) << c.name;
        EXPECT_EQ(dialog.telefono()->text().isEmpty(), c.emptied) << c.name;
    }
    // One send in each of the four cases.
    EXPECT_EQ(testkit::opener().urls.size(), 4);
}

} // namespace
