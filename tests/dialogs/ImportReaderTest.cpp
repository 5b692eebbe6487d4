// The pure readers of the import: fields of a line, text fields, dates with two-digit years,
// times of day, the hours field and the number fields, under de_CH and de_DE.
#include "dialogs/ImportReader.h"

#include "tests/support/TestSupport.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace ImportReader;

namespace {

// Sets the default locale for one test and puts de_CH back.
struct LocaleScope {
    // The destructor sets de_CH and not the locale it found, so scopes must not be nested: the end
    // of an inner one would also undo the outer one.
    explicit LocaleScope(const char *name) { QLocale::setDefault(QLocale(QString::fromLatin1(name))); }
    ~LocaleScope() { QLocale::setDefault(QLocale(QStringLiteral("de_CH"))); }
};

} // namespace

// Separators outside quotes decide the count, so ",," gives three empty fields, while a quote left
// open takes in the separators up to the end of the line. Blanks are kept, as in "  12.50"; the
// number readers accept them.
TEST(ImportReader, FieldsSplitAtSeparatorsOutsideQuotes)
{
    struct {
        QString line;
        QChar sep;
        QStringList fields;
    } cases[] = {
        {QStringLiteral("a,b,c"), ',', {"a", "b", "c"}},
        {QStringLiteral("\"a,b\",c"), ',', {"a,b", "c"}},
        // Two quotes inside quotes are one quote of the value.
        {QStringLiteral("\"sagt \"\"Ja\"\"\",x"), ',', {"sagt \"Ja\"", "x"}},
        {QStringLiteral("\"\"\"\",\"\"\"a\",\"b\"\"\""), ',', {"\"", "\"a", "b\""}},
        // A lone quote switches and is dropped.
        {QStringLiteral("a\"b\"c,d"), ',', {"abc", "d"}},
        {QStringLiteral("\"offen,bis zum Ende"), ',', {"offen,bis zum Ende"}},
        {QStringLiteral(",,"), ',', {"", "", ""}},
        {QStringLiteral("\"\",\"\""), ',', {"", ""}},
        {QStringLiteral("  12.50,x"), ',', {"  12.50", "x"}},
        {QStringLiteral("a\t\"b\tc\"\td,e"), '\t', {"a", "b\tc", "d,e"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SplitFields(c.line, c.sep), c.fields) << c.line.toStdString();
}

TEST(ImportReader, LongFieldsKeepTheFieldsAfterThem)
{
    // A field of 5000 characters must neither be cut nor disturb the two fields behind it.
    const QString text(5000, QLatin1Char('x'));
    const QStringList fields = SplitFields(QStringLiteral("\"%1\",\"Anna Meier\",Ende").arg(text), QLatin1Char(','));
    ASSERT_EQ(fields.size(), 3);
    EXPECT_EQ(fields[0], text);
    EXPECT_EQ(fields[1], QStringLiteral("Anna Meier"));
    EXPECT_EQ(fields[2], QStringLiteral("Ende"));
}

TEST(ImportReader, TextFieldsTurnBarsIntoLineBreaksAndControlsIntoBlanks)
{
    EXPECT_EQ(ConvertText(u"Zeile 1|Zeile 2"), QStringLiteral("Zeile 1\r\nZeile 2"));
    // The literal is split after \x01 because a hex escape takes in every hex digit that follows:
    // "\x01c" would be the one character 0x1C.
    EXPECT_EQ(ConvertText(u"a\tb\x01" "c"), QStringLiteral("a b c"));
    EXPECT_EQ(ConvertText(u"äöüß é €"), QStringLiteral("äöüß é €"));
    // Bars in a row are not merged, so empty lines within a text survive.
    EXPECT_EQ(ConvertText(u"||"), QStringLiteral("\r\n\r\n"));
    EXPECT_EQ(ConvertText(u""), QString());
}

// Two-digit years go to the nearest century, and a tie of 50 years goes to the past. Seen from
// 2026, 75 is 2075 (49 years ahead), but 76 is 1976, as 2076 would be 50 years ahead. From 2099,
// 00 is 2100 and 49 is 2049. Years with four digits are taken as they stand, so 1924 stays 1924.
TEST(ImportReader, DatesTakeTheYearNearestToday)
{
    struct {
        QString text;
        QDate today;
        QDate date; // invalid: not a date
    } cases[] = {
        {"01.03.24", {2026, 12, 18}, {2024, 3, 1}},
        {"1.3.24", {2026, 12, 18}, {2024, 3, 1}},
        {"01.03.2024", {2026, 12, 18}, {2024, 3, 1}},
        {"01.03.1924", {2026, 12, 18}, {1924, 3, 1}},
        {"31.12.75", {2026, 12, 18}, {2075, 12, 31}},
        {"01.01.76", {2026, 12, 18}, {1976, 1, 1}},
        {"01.01.00", {2099, 6, 1}, {2100, 1, 1}},
        {"01.01.49", {2099, 6, 1}, {2049, 1, 1}},
        {"29.02.24", {2026, 12, 18}, {2024, 2, 29}},
        {"31.02.24", {2026, 12, 18}, {}},
        {"32.01.24", {2026, 12, 18}, {}},
        {"2024-03-01", {2026, 12, 18}, {}},
        {"", {2026, 12, 18}, {}},
    };
    for (const auto &c : cases) {
        QDate date;
        EXPECT_EQ(ReadDate(c.text, c.today, date), c.date.isValid()) << c.text.toStdString();
        // The date is compared just for readable texts; what a failed call leaves in it is not
        // laid down here.
        if (c.date.isValid()) {
            EXPECT_EQ(date, c.date) << c.text.toStdString();
        }
    }
}

// An hour has 10000 ticks, rounded to whole ones: 8:10 is 80000 + 1666.67, so 81667, and 23:59:59
// gives 239997. 24:00 is accepted as the end of a day, 25:00 is refused.
TEST(ImportReader, TimesOfDayInTheExportsFormAndShort)
{
    struct {
        QString text;
        qint64 ticks; // -1: not a time
    } cases[] = {
        {"08:00:00", 80000}, {"8:30", 85000}, {"8:30:00", 85000}, {"08:10:00", 81667}, {"00:00:00", 0},
        {"23:59:59", 239997}, {"24:00", 240000}, {"24:00:00", 240000}, {" 12:00 ", 120000}, {"25:00", -1},
        {"8.30", -1}, {"", -1}, {"acht", -1},
    };
    for (const auto &c : cases) {
        qint64 ticks = -1;
        EXPECT_EQ(ReadTimeOfDay(c.text, ticks), c.ticks >= 0) << c.text.toStdString();
        if (c.ticks >= 0) {
            EXPECT_EQ(ticks, c.ticks) << c.text.toStdString();
        }
    }
}

// Unlike a time of day, a duration may exceed 24 hours, and an empty field counts as 0. Results
// are rounded to thousandths: 8:20 is 8333, 8:30:36 is 8500 + 10, and 8.5045 goes up to 8505.
// Minutes need two digits below 60, so 8:5 and 8:60 are refused.
TEST(ImportReader, HoursAreADurationOrDecimalHoursInAnyLocale)
{
    struct {
        QString text;
        qint64 thousandths; // -1: unreadable
    } cases[] = {
        {"", 0},          {"0", 0},         {"8:30", 8500},   {"24:00", 24000}, {"25:30", 25500},
        {"100:00", 100000}, {"8:20", 8333}, {"8:30:36", 8510}, {"8.5", 8500},   {"8,5", 8500},
        {"8.504", 8504},  {"8.505", 8505},  {"8.5045", 8505}, {".5", 500},      {"8.", 8000},
        {" 8.50 ", 8500}, {"-1", -1},       {"8:5", -1},      {"8:60", -1},     {"abc", -1},
        {"8.5.1", -1},    {"8,5.1", -1},    {"1:02:03:04", -1}, {":30", -1},     {".", -1},
    };
    // Point and comma are both decimal signs here under either locale, unlike in the number
    // fields, so the same table must hold for both.
    for (const char *locale : {"de_CH", "de_DE"}) {
        LocaleScope scope(locale);
        for (const auto &c : cases) {
            qint64 value = -1;
            EXPECT_EQ(ReadHours(c.text, value), c.thousandths >= 0) << locale << " " << c.text.toStdString();
            if (c.thousandths >= 0) {
                EXPECT_EQ(value, c.thousandths) << locale << " " << c.text.toStdString();
            }
        }
    }
}

// Amounts are in hundredths, so 12.50 becomes 1250, and an empty field is 0 for all three readers.
// Group separators are refused: under de_DE "1.050" is neither 1050 nor 1.05. 1e20 is a valid
// float but no amount, since its hundredths exceed 64 bits.
TEST(ImportReader, NumbersFollowTheLocaleAndTextIsNoNumber)
{
    struct {
        const char *locale;
        QString text;
        bool isInteger;
        qint64 integer;
        bool isFloat;
        double value;
        bool isAmount;
        qint64 amount;
    } cases[] = {
        {"de_CH", "544", true, 544, true, 544, true, 54400},
        {"de_CH", "-1", true, -1, true, -1, true, -100},
        {"de_CH", "", true, 0, true, 0, true, 0},
        {"de_CH", "  12.50", false, 0, true, 12.5, true, 1250},
        {"de_CH", "71.43", false, 0, true, 71.43, true, 7143},
        {"de_CH", "1.05", false, 0, true, 1.05, true, 105},
        {"de_CH", "12,50", false, 0, false, 0, false, 0},
        {"de_CH", "1’050", false, 0, false, 0, false, 0},
        {"de_CH", "zwölf", false, 0, false, 0, false, 0},
        {"de_CH", "1e20", false, 0, true, 1e20, false, 0},
        {"de_DE", "  12,50", false, 0, true, 12.5, true, 1250},
        {"de_DE", "71,43", false, 0, true, 71.43, true, 7143},
        {"de_DE", "12.50", false, 0, false, 0, false, 0},
        {"de_DE", "1.050", false, 0, false, 0, false, 0},
    };
    for (const auto &c : cases) {
        LocaleScope scope(c.locale);
        // No case expects 99, so a reader that reports success without setting its result is
        // caught.
        qint64 integer = 99, amount = 99;
        double value = 99;
        const std::string what = std::string(c.locale) + " " + c.text.toStdString();
        EXPECT_EQ(ReadInteger(c.text, integer), c.isInteger) << what;
        if (c.isInteger) {
            EXPECT_EQ(integer, c.integer) << what;
        }
        EXPECT_EQ(ReadFloat(c.text, value), c.isFloat) << what;
        if (c.isFloat) {
            EXPECT_DOUBLE_EQ(value, c.value) << what;
        }
        EXPECT_EQ(ReadAmount(c.text, amount), c.isAmount) << what;
        if (c.isAmount) {
            EXPECT_EQ(amount, c.amount) << what;
        }
    }
}

TEST(ImportReader, TimeOfDayFormatIsTheLongFormatWithoutTimeZone)
{
    for (const char *locale : {"de_CH", "de_DE", "de_AT"}) {
        LocaleScope scope(locale);
        EXPECT_EQ(TimeOfDayFormat(), QStringLiteral("HH:mm:ss")) << locale;
    }
    // The scopes of the loop have ended by now, so this one stands alone. The exact en_US pattern
    // depends on Qt's locale data; therefore the checks cover just the absence of the time zone
    // letter t and the presence of seconds.
    LocaleScope scope("en_US");
    EXPECT_FALSE(TimeOfDayFormat().contains(QLatin1Char('t')));
    EXPECT_TRUE(TimeOfDayFormat().contains(QLatin1String("ss")));
}
