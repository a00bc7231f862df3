// The HTML form parser over libxml2's tokenizer: keys, positions, attributes, malformed pages.
#include "korvent/utils/htmlformparser.h"

#include "korvent/utils/errores.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using korvent::HTMLFormParser;

// One line per form: key {attributes} [items], values in their printed form.
std::string volcar(const HTMLFormParser& p)
{
    std::string out;
    for (const auto& [clave, form] : p.forms) {
        // Text keys print in quotes and positions as bare numbers, so the key 0 and the key '0'
        // look different in the expected text.
        out += korvent::reprClave(clave) + " {";
        // The last character written tells whether a comma is due: right after the opening brace
        // it is not. The items below use the bracket in the same way.
        for (const auto& [nombre, valor] : form.atributos())
            out += (out.back() == '{' ? "" : ", ") + nombre + ": " + valor.repr();
        out += "} [";
        for (const auto& [item, valor] : form)
            out += (out.back() == '[' ? "" : ", ") + korvent::reprClave(item) + ": " + valor.repr();
        out += "]\n";
    }
    return out;
}

// The forms are read after close(), because the tokenizer may still hold the end of the text until
// then.
std::string leer(const std::string& html)
{
    HTMLFormParser p;
    p.feed(html);
    p.close();
    return volcar(p);
}

TEST(HTMLFormParser, CollectsFormsByTheirKeys)
{
    // An input's position counts the inputs before it, named or not: after "a" and "b" the third
    // one gets 2. A name that is present but empty keeps the id from being used, and the key falls
    // back to the position. Inputs found after the end tag still join the last form opened, which
    // is how the checkbox and the radio button below meet under "c".
    const struct
    {
        const char* que;
        const char* html;
        const char* forms;
    } casos[] = {
        {"name, id, then the position",
         R"(<html><body><form action="/x" name="f1"><input name="a" value="1"><input id="b" value="2">)"
         R"(<input value="3"></form></body></html>)",
         "'f1' {_action: '/x', _name: 'f1'} ['a': '1', 'b': '2', 2: '3']\n"},
        {"forms without name or id", "<form><input name=a value=1></form><form></form>", "0 {} ['a': '1']\n1 {} []\n"},
        {"an empty name wins over the id", R"(<form name="" id="q"><input name="" id="i" value="v"></form>)",
         "0 {_name: '', _id: 'q'} [0: 'v']\n"},
        {"no value attribute", "<form><input name=a><input name=b value></form>", "0 {} ['a': None, 'b': None]\n"},
        {"upper case", "<FORM ACTION=\"/y\" METHOD=post><INPUT NAME=A VALUE=1></FORM>",
         "0 {_action: '/y', _method: 'post'} ['A': '1']\n"},
        {"empty-element tags", R"(<form><input name="a" value="1"/><input value="2" /></form>)",
         "0 {} ['a': '1', 1: '2']\n"},
        {"character references",
         R"(<form action="/x?a=1&amp;b=2"><input name="n" value="&lt;x&gt; &amp; &#241;"></form>)",
         "0 {_action: '/x?a=1&b=2'} ['n': '<x> & ñ']\n"},
        {"attribute without value", "<form novalidate name=f></form>", "'f' {_novalidate: None, _name: 'f'} []\n"},
        {"other tags ignored, inputs after the end tag kept, the last of a name wins",
         R"(<form><select name=s><option value=1></select><textarea name=t></textarea><button name=b>)"
         R"(</button></form><p><input type=checkbox name=c value=x><input type=radio name=c value=y checked>)",
         "0 {} ['c': 'y']\n"},
        {"a form under a used key replaces it", "<form name=f><input name=a value=1></form><form name=f></form>",
         "'f' {_name: 'f'} []\n"},
        {"a page that declares another encoding is still read as UTF-8",
         R"(<meta charset="iso-8859-1"><form><input name="ñ" value="€"></form>)", "0 {} ['ñ': '€']\n"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(leer(c.html), c.forms) << c.que;
}

TEST(HTMLFormParser, ReadsAPageFedInPieces)
{
    HTMLFormParser p;
    // The cuts fall inside an attribute name and a tag name, so the unfinished tag has to be kept
    // from one feed to the next.
    for (const char* trozo : {"<form na", "me=f><inp", "ut name=a val", "ue=\"1\"><input value=2>"})
        p.feed(trozo);
    p.close();
    EXPECT_EQ(volcar(p), "'f' {_name: 'f'} ['a': '1', 1: '2']\n");
    // Stops the test on null, since the next line dereferences the pointer.
    ASSERT_NE(p.form(), nullptr);
    EXPECT_EQ(p.form()->size(), 2U);
}

TEST(HTMLFormParser, AnInputBeforeAnyFormStopsTheParse)
{
    HTMLFormParser p;
    // There is no current form yet, and this is the state in which an input has nowhere to go.
    EXPECT_EQ(p.form(), nullptr);
    // The exception passes out through feed(), and the form later in the same text is not
    // collected.
    EXPECT_THROW(p.feed("<p>texto <input name=a value=1><form name=tarde></form>"), korvent::RuntimeError);
    // Feeding and closing after the failure are accepted without another exception, but they add
    // nothing.
    p.feed("<form name=otra>");
    p.close();
    EXPECT_TRUE(p.forms.empty()) << "nothing after the failure is read";
}

TEST(HTMLFormParser, ARepeatedAttributeTakesItsLaterValue)
{
    HTMLFormParser p;
    // Calling the handler directly gives it the repeated attribute as it stands, without the
    // tokenizer in between. The later name "b" becomes the key as well, while the attribute keeps
    // its first place, ahead of the action.
    p.handle_starttag("form", {{"name", "a"}, {"action", "/1"}, {"name", "b"}});
    p.handle_starttag("input", {{"id", "x"}, {"value", "1"}, {"value", "2"}});
    EXPECT_EQ(volcar(p), "'b' {_name: 'b', _action: '/1'} ['x': '2']\n");
}

} // namespace
