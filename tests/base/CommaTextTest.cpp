// The comma text of the street lines of an address.
#include "base/CommaText.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

TEST(CommaText, SplitsAsTheStoredTextsWereWritten)
{
    struct Case {
        QString text;
        QStringList items;
    };
    // A comma at the very end adds an empty item ("a," gives two), while a comma followed only by
    // a blank does not ("a, " gives one). A closing quote ends its item even without a comma, so
    // "a"b,c gives three items, and a quote left open runs to the end of the text. A zero
    // character ends the text; what follows it is dropped.
    const std::vector<Case> cases = {
        {QString(), {}},
        {QStringLiteral("Postfach"), {QStringLiteral("Postfach")}},
        {QStringLiteral("\"Bahnweg 5\",Postfach"), {QStringLiteral("Bahnweg 5"), QStringLiteral("Postfach")}},
        {QStringLiteral("\"c/o \"\"Keller\"\"\",\"a,b\""), {QStringLiteral("c/o \"Keller\""), QStringLiteral("a,b")}},
        // Unquoted blanks end an item, as the writer would have quoted such a line.
        {QStringLiteral("Bahnweg 5"), {QStringLiteral("Bahnweg"), QStringLiteral("5")}},
        {QStringLiteral("  a , b  "), {QStringLiteral("a"), QStringLiteral("b")}},
        {QStringLiteral("a,,b"), {QStringLiteral("a"), QString(), QStringLiteral("b")}},
        {QStringLiteral("a,"), {QStringLiteral("a"), QString()}},
        {QStringLiteral("a, "), {QStringLiteral("a")}},
        {QStringLiteral("\"\",x"), {QString(), QStringLiteral("x")}},
        {QStringLiteral("\"offen"), {QStringLiteral("offen")}},
        {QStringLiteral("\"a\"b,c"), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
        {QStringLiteral("a") + QChar(0) + QStringLiteral(",b"), {QStringLiteral("a")}},
    };
    for (const Case &c : cases) {
        // Names the row's text in a failure, since all rows share one expectation.
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(CommaTextToList(c.text), c.items);
    }
}
