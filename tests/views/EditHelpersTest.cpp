// The pure pieces of the journal entry dialog: time fields, duration texts and the text history
// with its stored form.
#include "views/EditHelpers.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <vector>

// ParseEditTime returns an optional fraction of a day, and a text it cannot read gives an empty
// optional rather than zero, since "00:00" is a valid time of 0.
TEST(EditHelpers, TimeFieldTexts)
{
    struct Case {
        const char *text;
        int minutes; // -1: no time
    };
    // The hour may have one or two digits, the minutes need exactly two. 24:00 passes as the end
    // of the day (1440 / 1440.0 = 1.0), while one minute more is refused.
    const std::vector<Case> cases = {
        {"08:00", 480}, {"8:30", 510}, {"00:00", 0}, {"23:59", 1439}, {"24:00", 1440},
        {"24:01", -1}, {"25:00", -1}, {"12:60", -1}, {"", -1}, {":", -1}, {"1:5", -1}, {"ab:cd", -1},
        {"12:3", -1}, {"123:00", -1},
    };
    for (const Case &c : cases) {
        const auto t = ParseEditTime(QString::fromLatin1(c.text));
        if (c.minutes < 0) {
            EXPECT_FALSE(t.has_value()) << c.text;
        } else {
            // ASSERT leaves the test here, because the next line reads *t, which is undefined for
            // an empty optional.
            ASSERT_TRUE(t.has_value()) << c.text;
            EXPECT_DOUBLE_EQ(*t, c.minutes / 1440.0) << c.text;
        }
    }
}

TEST(EditHelpers, DurationAsClockOrDecimalHours)
{
    struct Case {
        int minutes;
        bool industrie;
        const char *text;
    };
    // de_CH writes decimals with a full stop.
    const std::vector<Case> cases = {
        {600, false, "10:00"}, {30, false, "00:30"}, {1440, false, "24:00"}, {605, false, "10:05"},
        {510, true, "08.50"},  {600, true, "10.00"}, {1440, true, "24.00"}, {15, true, "00.25"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(EditDurationText(c.industrie, c.minutes / 1440.0), QString::fromLatin1(c.text)) << c.minutes;
    // The default locale is process-wide. The check after it is an EXPECT, so even when it fails
    // the last line still runs and sets de_CH for the tests that follow.
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    EXPECT_EQ(EditDurationText(true, 510 / 1440.0), QStringLiteral("08,50"));
    QLocale::setDefault(QLocale(QStringLiteral("de_CH")));
}

TEST(EditHelpers, HistoryCaptionCutsLongTextsAndBlanksLineBreaks)
{
    // Up to 25 characters stay whole. From 26 on, the first 23 are kept and ".." is added, so a
    // cut caption is 25 characters long too.
    EXPECT_EQ(HistoryCaption(QStringLiteral("123456789012345678901234567890")), QStringLiteral("12345678901234567890123.."));
    EXPECT_EQ(HistoryCaption(QStringLiteral("1234567890123456789012345")), QStringLiteral("1234567890123456789012345"));
    EXPECT_EQ(HistoryCaption(QStringLiteral("12345678901234567890123456")), QStringLiteral("12345678901234567890123.."));
    EXPECT_EQ(HistoryCaption(QStringLiteral("Zeile 1\nZeile 2\t!")), QStringLiteral("Zeile 1 Zeile 2 !"));
}

TEST(EditHelpers, HistoryIsMostRecentlyUsedFirst)
{
    // An empty string marks a free place. AddToHistory returns whether the list changed, so blank
    // texts and a text already on top give false.
    TEditHistory h;
    EXPECT_FALSE(AddToHistory(h, QString()));
    EXPECT_FALSE(AddToHistory(h, QStringLiteral("   ")));
    EXPECT_TRUE(h[0].isEmpty());
    EXPECT_TRUE(AddToHistory(h, QStringLiteral("A")));
    EXPECT_TRUE(AddToHistory(h, QStringLiteral("B")));
    EXPECT_TRUE(AddToHistory(h, QStringLiteral("C")));
    EXPECT_EQ((TEditHistory{"C", "B", "A"}), h);
    // The same text again: at the top nothing changes, further down it moves up.
    EXPECT_FALSE(AddToHistory(h, QStringLiteral("C")));
    EXPECT_TRUE(AddToHistory(h, QStringLiteral("A")));
    EXPECT_EQ((TEditHistory{"A", "C", "B"}), h);
    // A gap is filled by the texts moving down; what lies after it stays.
    h = TEditHistory{"A", "", "X"};
    EXPECT_TRUE(AddToHistory(h, QStringLiteral("N")));
    EXPECT_EQ((TEditHistory{"N", "A", "X"}), h);
    // Full: the ninth is dropped.
    h = TEditHistory{"1", "2", "3", "4", "5", "6", "7", "8", "9"};
    EXPECT_TRUE(AddToHistory(h, QStringLiteral("0")));
    EXPECT_EQ((TEditHistory{"0", "1", "2", "3", "4", "5", "6", "7", "8"}), h);
}

TEST(EditHelpers, StoredHistoryRowsReadBack)
{
    struct Case {
        const char *text;
        const char *row;
    };
    // A row joins the lines of a text with "|". A line holding "|" or a quote is put in quotes
    // with inner quotes doubled, so a|b stays one line when read back.
    const std::vector<Case> cases = {
        {"Besprechung", "Besprechung"},
        {"Zeile 1\nZeile 2", "Zeile 1|Zeile 2"},
        {"a|b\nc", "\"a|b\"|c"},
        {"Er sagte \"ja\"", "\"Er sagte \"\"ja\"\"\""},
        {"\n\nx", "||x"},
        {"", ""},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(HistoryToRow(text), QString::fromUtf8(c.row)) << c.text;
        EXPECT_EQ(HistoryFromRow(QString::fromUtf8(c.row)), text) << c.row;
    }
    // CR LF counts as one break. This is checked in one direction, because "a|b" reads back with a
    // plain line feed.
    EXPECT_EQ(HistoryToRow(QStringLiteral("a\r\nb")), QStringLiteral("a|b"));
}
