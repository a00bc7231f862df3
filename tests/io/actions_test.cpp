// Removal of a table widget's current row after the yes/no question.
#include "testkit_qt/scripted.h"
#include "tools/tools.h"

#include <QTableWidget>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Column 0 gets the row number as text and column 1 the name, so the name quoted in the expected
// questions comes from column 1. The table takes ownership of the items.
void fill(QTableWidget& table, const QStringList& names)
{
    table.setColumnCount(2);
    table.setRowCount(static_cast<int>(names.size()));
    for (int r = 0; r < names.size(); ++r) {
        table.setItem(r, 0, new QTableWidgetItem(QString::number(r)));
        table.setItem(r, 1, new QTableWidgetItem(names[r]));
    }
}

TEST(Actions, RemovesTheCurrentRowOnlyOnYes)
{
    Tools tools;
    QTableWidget table;
    fill(table, {u"Agua"_s, u"Pan"_s, QString()});
    table.setCurrentCell(1, 0);

    // The answer is the index of the button pressed: 1 is No, 0 is Yes.
    testkit::prompter().answerChoice(1);
    EXPECT_FALSE(tools.actions(&table));
    EXPECT_EQ(table.rowCount(), 3);
    EXPECT_EQ(testkit::prompter().last().title, u"¡Atención!"_s);
    EXPECT_EQ(testkit::prompter().last().text, u"¿Estás seguro de eliminar Pan?"_s);

    testkit::prompter().answerChoice(0);
    EXPECT_TRUE(tools.actions(&table));
    // An ASSERT, because item(1, 1) is null when the row is gone. With "Pan" removed, the nameless
    // third row has moved up to index 1.
    ASSERT_EQ(table.rowCount(), 2);
    EXPECT_EQ(table.item(1, 1)->text(), QString());

    table.setCurrentCell(1, 0);
    testkit::prompter().answerChoice(-1); // the box closed without an answer
    EXPECT_FALSE(tools.actions(&table));
    // An empty name leaves a blank before the question mark; the question is still asked.
    EXPECT_EQ(testkit::prompter().last().text, u"¿Estás seguro de eliminar ?"_s);
    EXPECT_EQ(table.rowCount(), 2);
}

TEST(Actions, WithoutACurrentRowNothingIsAsked)
{
    Tools tools;
    QTableWidget table;
    EXPECT_FALSE(tools.actions(&table));
    EXPECT_TRUE(testkit::prompter().shown().isEmpty());
}

} // namespace
