// The settings object without its window: the catalogue of rows with their defaults, the round
// trip through table Control (checked with the sqlite3 shell), the rows of older databases, the
// logo and the derived values.
#include "base/CommaText.h"
#include "tests/data/CoreFixtures.h"
#include "base/Feiertage.h"
#include "data/MainData.h"
#include "data/Settings.h"

#include <QBuffer>
#include <QImageReader>
#include <QLocale>
#include <QRandomGenerator>

#include <vector>

using namespace CoreFixtures;

namespace {

// Each test gets a fresh database file, a data module connected to it and a settings object
// attached to that module. The tests then compare two views of the same state: the fields of the
// settings object, and the raw rows that Sql and ControlValue read from the file.
class SettingsRows : public ::testing::Test {
protected:
    // The order matters: the file is checked before it is connected, and the settings get their
    // data module last. A failed ASSERT here makes GoogleTest skip the test body, so no test runs
    // on a half-opened database.
    void SetUp() override
    {
        file = MakeDatabase(TestSupport::NewTempDir());
        ASSERT_TRUE(dm.CheckDatabase(file)) << dm.LastCheckText().toStdString();
        ASSERT_TRUE(dm.ConnectDB(false));
        // Tests below count audit rows or compare the whole audit table, so whatever the set-up
        // left there has to go first.
        Sql(file, QStringLiteral("DELETE FROM AuditTrail"));
        // The two names differ in case on purpose. ANNA appears in the audit messages and owns the
        // view period row, while anna owns the row of the last login, so PerUserRowsAtExit can
        // tell which name went where.
        dm.CurrentUserName = QStringLiteral("ANNA");
        dm.CurrentWindowsUser = QStringLiteral("anna");
        settings.SetDataModule(&dm);
    }
    // "name|user|value" of the rows of the synchronised containers, by name.
    QString settingRows() const
    {
        // ifnull makes a missing user visible as text. The sort by name gives the order in which
        // DefaultRows is written, so a new setting must be inserted there alphabetically.
        return Sql(file, QStringLiteral("SELECT CtrlName, ifnull(UserName, '<null>'), CtrlVal FROM Control WHERE "
                                        "CtrlName LIKE 'Calendar.%' OR CtrlName LIKE 'Options.%' OR "
                                        "CtrlName LIKE 'Printer.%' OR CtrlName LIKE 'Expenses.%' ORDER BY CtrlName"));
    }
    // Puts a row into the table behind the settings object's back, as another program or an older
    // database would. Both arguments are pasted between SQL quotes, so neither may contain an
    // apostrophe.
    void setRow(const QString &name, const QString &value)
    {
        Sql(file, QStringLiteral("INSERT OR REPLACE INTO Control (CtrlName, CtrlVal) VALUES ('%1', '%2')").arg(name, value));
    }
    // Members are destroyed in reverse order, so settings goes before the data module it points
    // to. Keep settings declared after dm.
    QString file;
    TDataMain dm;
    TSettings settings;
};

// Encodes the image in memory. PNG is only the default format: the JPEG test passes its own.
QByteArray pngOf(const QImage &image, const char *format = "PNG")
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A picture that does not compress: every pixel random.
QImage noise(int w, int h)
{
    // The fixed seed gives the same pixels on every run, which keeps the encoded sizes, and so the
    // size checks on logos, repeatable. The OR sets the unused top byte of the 32-bit pixel to
    // 0xFF.
    QImage image(w, h, QImage::Format_RGB32);
    QRandomGenerator random(42);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, random.generate() | 0xFF000000);
    return image;
}

// What settingRows returns after saving untouched defaults. Booleans are stored as -1 and 0, and
// times as ticks of 10000 an hour, so 180000 is 18:00. The %1 takes the built-in holiday text. The
// last line has no line break, as the query result ends without one.
const char *DefaultRows =
    "Calendar.ColError|<null>|0\n"
    "Calendar.DisFuturCol|<null>|0\n"
    "Calendar.Evening|<null>|180000\n"
    "Calendar.Freedays|<null>|%1\n"
    "Calendar.Interval|<null>|2\n"
    "Calendar.Morning|<null>|80000\n"
    "Calendar.Saturday|<null>|-1\n"
    "Expenses.AutoExpRefNo|<null>|0\n"
    "Expenses.ExpTravelUnit|<null>|km\n"
    "Expenses.ForeignCurrency|<null>|CHF=1,USD=0.9,EUR=0.95\n"
    "Expenses.TravelCost|<null>|100\n"
    "Expenses.UseExpCalc|<null>|-1\n"
    "Expenses.UseExpRefNo|<null>|0\n"
    "Options.InhibtFreeDayPlaner|<null>|0\n"
    "Options.UseIndustrieMinutes|<null>|0\n"
    "Options.UseLongCName|<null>|0\n"
    "Options.UsePartTimePlaner|<null>|0\n"
    "Options.UseSaisonPlaner|<null>|0\n"
    "Options.UseWorkCat|<null>|0\n"
    "Printer.ColWidCost|<null>|1\n"
    "Printer.ColWidPers|<null>|1\n"
    "Printer.DateTime|<null>|-1\n"
    "Printer.ExpRegSummation|<null>|\n"
    "Printer.ExpRegTitle|<null>|\n"
    "Printer.FootText|<null>|\n"
    "Printer.HeaderCol|<null>|0\n"
    "Printer.HeaderFSize|<null>|0\n"
    "Printer.HeaderLayout|<null>|0\n"
    "Printer.HeaderTxt|<null>|\n"
    "Printer.Layout|<null>|1\n"
    "Printer.LogoOrgSize|<null>|0\n"
    "Printer.LogoPic|<null>|\n"
    "Printer.RepType|<null>|-1\n"
    "Printer.SumCat|<null>|0\n"
    "Printer.TextLines|<null>|1\n"
    "Printer.TimePrint|<null>|-1\n"
    "Printer.UseDefaultExpText|<null>|-1\n"
    "Printer.UseIndustrieMin|<null>|0";

} // namespace

TEST_F(SettingsRows, AnEmptyControlTableGivesTheDefaultsAndSavingWritesTheCatalogue)
{
    // The table holds none of these rows yet, so the values below come from the defaults in the
    // code.
    settings.LoadIni();
    TFeiertage builtIn;
    SetDefaultHolidays(builtIn);
    EXPECT_DOUBLE_EQ(settings.MorningTime, 8 / 24.0);
    EXPECT_DOUBLE_EQ(settings.EveningTime, 18 / 24.0);
    EXPECT_EQ(settings.GetHours(), 10);
    EXPECT_TRUE(settings.SatFlag);
    // IntervallDD2 is the stored choice and IntervallDD the steps per hour derived from it: choice
    // 2 is the third entry of 1, 2, 4, 6, 12, which gives 4 steps.
    EXPECT_EQ(settings.IntervallDD2, 2);
    EXPECT_EQ(settings.IntervallDD, 4); // 15-minute snapping
    EXPECT_FALSE(settings.ColError);
    EXPECT_FALSE(settings.DisableFuCol);
    EXPECT_TRUE(settings.Feiertag == builtIn);
    EXPECT_FALSE(settings.UseWorkCat);
    EXPECT_FALSE(dm.UseIndustrieMinutes);
    EXPECT_EQ(settings.LayoutType, 1);
    EXPECT_EQ(ListLayoutStyle(settings.LayoutType).Name, QStringLiteral("Horalog Classic"));
    EXPECT_EQ(settings.ListBgndCol, 0xC0C0C0u);
    EXPECT_EQ(settings.TextLines, 1);
    EXPECT_EQ(settings.ColWidPers, 1); // "schmall"
    EXPECT_EQ(settings.ColWidCost, 1);
    EXPECT_FALSE(settings.UseExpRefNo);
    EXPECT_TRUE(settings.UseExpCalc);
    EXPECT_EQ(settings.ExpTravelPrice, 100);
    EXPECT_EQ(settings.ExpTravelUnit, QStringLiteral("km"));
    // The rates are shown in the notation of the default locale, so this expectation needs one
    // with a decimal point. Under de_DE the same list reads USD=0,9.
    EXPECT_EQ(settings.ExpDefFCurr, (QStringList{QStringLiteral("CHF=1"), QStringLiteral("USD=0.9"), QStringLiteral("EUR=0.95")}));
    EXPECT_FALSE(settings.CustomLogo);
    EXPECT_FALSE(settings.Logo.isNull());
    EXPECT_TRUE(settings.DTPrint && settings.RepTypePrint && settings.TimePrint && settings.UseDefaultExpText);
    // Loading must not write the defaults back; the rows appear only with SaveIni.
    EXPECT_EQ(Sql(file, QStringLiteral("SELECT count(*) FROM Control WHERE CtrlName LIKE 'Printer.%'")), QStringLiteral("0"));

    settings.SaveIni();
    EXPECT_EQ(settingRows(), QString::fromLatin1(DefaultRows).arg(HolidaysToText(builtIn)));
    // Every row went through the synchronised write and left its audit row.
    EXPECT_EQ(Sql(file, QStringLiteral("SELECT count(*) FROM AuditTrail WHERE Message LIKE 'Einstellungen %durch ANNA'")),
              QStringLiteral("38"));
}

// The values are chosen to differ from the defaults, so a field that is not saved or not loaded
// shows up as its default in the second object. The raw rows are checked in between, because a
// mistake made the same way in writing and reading would otherwise cancel out.
TEST_F(SettingsRows, EveryFieldTravelsThroughItsRowAndBack)
{
    // A line break, a comma, double quotes and an umlaut in one text: it has to reach the row and
    // come back unchanged, without the quoting used for lists.
    const QString header = QStringLiteral("Muster AG\nBahnhofstrasse 1, \"Zürich\"");
    settings.MorningTime = 7 / 24.0;
    // The end of the day is the full day 1.0 and is stored as 240000. It must not wrap round to 0,
    // which would be midnight at the start.
    settings.EveningTime = 1.0; // 24:00
    settings.SatFlag = false;
    settings.IntervallDD2 = 4;
    settings.ColError = true;
    settings.DisableFuCol = true;
    ClearHolidays(settings.Feiertag);
    settings.Feiertag.FixedDays[FixedDayIndex(12, 24)] = true;
    // Dates of a single year are kept as day numbers beside the table of fixed days. In the row a
    // fixed day has the year 0 and a dated one its last two digits, so 30 May 2050 becomes
    // 30.5.50.
    settings.Feiertag.VariableDays = {DateToDayNumber(QDate(2026, 4, 3)), DateToDayNumber(QDate(2050, 5, 30))};
    settings.UseWorkCat = settings.UseLongCName = settings.InhibtFDPlan = settings.SollSPlaner = settings.SollPPlaner = true;
    dm.UseIndustrieMinutes = true;
    settings.LayoutType = 5;
    settings.HeaderLayout = 3;
    settings.LogoOrgSize = true;
    settings.HeaderCol = 0x3C14DC; // crimson as 0xBBGGRR
    settings.HeaderTxt = header;
    settings.TextLines = 20;
    settings.HeaderFSize = 12;
    settings.DTPrint = settings.RepTypePrint = settings.TimePrint = false;
    settings.RepTypeText = QStringLiteral("Intern");
    settings.SumCat = 3;
    settings.ColWidPers = 0;
    settings.ColWidCost = 4;
    settings.UseDefaultExpText = false;
    settings.ExpRepTitle = QStringLiteral("Auslagen");
    settings.ExpRepSummation = QStringLiteral("Summe Auslagen");
    settings.UseIndustrie4Prt = true;
    settings.UseExpRefNo = settings.AutoExpRefNo = true;
    settings.UseExpCalc = false;
    settings.ExpTravelPrice = 70;
    settings.ExpTravelUnit = QStringLiteral("miles");
    settings.ExpDefFCurr = {QStringLiteral("US Dollar=0.9"), QStringLiteral("GBP=1.1")};
    // Small enough to be stored without shrinking, so the size is still 40 x 20 after the round
    // trip.
    ASSERT_TRUE(settings.SetLogoData(pngOf(noise(40, 20))));
    settings.SaveIni();

    const auto row = [&](const QString &name) { return ControlValue(file, name); };
    EXPECT_EQ(row(QStringLiteral("Calendar.Morning")), QStringLiteral("70000"));
    EXPECT_EQ(row(QStringLiteral("Calendar.Evening")), QStringLiteral("240000"));
    EXPECT_EQ(row(QStringLiteral("Calendar.Saturday")), QStringLiteral("0"));
    EXPECT_EQ(row(QStringLiteral("Calendar.Interval")), QStringLiteral("4"));
    EXPECT_EQ(row(QStringLiteral("Calendar.DisFuturCol")), QStringLiteral("-1"));
    EXPECT_EQ(row(QStringLiteral("Calendar.Freedays")), QStringLiteral("24.12.0|3.4.26|30.5.50|"));
    EXPECT_EQ(row(QStringLiteral("Options.UseIndustrieMinutes")), QStringLiteral("-1"));
    EXPECT_EQ(row(QStringLiteral("Printer.Layout")), QStringLiteral("5"));
    // 0x3C14DC in decimal: 60 * 65536 + 20 * 256 + 220 = 3937500.
    EXPECT_EQ(row(QStringLiteral("Printer.HeaderCol")), QStringLiteral("3937500"));
    EXPECT_EQ(row(QStringLiteral("Printer.HeaderTxt")), header);
    EXPECT_EQ(row(QStringLiteral("Printer.LogoPic")), QString::fromLatin1(settings.LogoData.toBase64()));
    EXPECT_EQ(row(QStringLiteral("Expenses.TravelCost")), QStringLiteral("70"));
    // The blank in US Dollar forces quotes round that item. GBP=1.1 needs none.
    EXPECT_EQ(row(QStringLiteral("Expenses.ForeignCurrency")), QStringLiteral("\"US Dollar=0.9\",GBP=1.1"));

    TSettings again;
    again.SetDataModule(&dm);
    // This flag lives in the data module, which both settings objects share. Without the reset the
    // check after loading would pass even if the row were never read.
    dm.UseIndustrieMinutes = false;
    again.LoadIni();
    EXPECT_DOUBLE_EQ(again.MorningTime, 7 / 24.0);
    EXPECT_DOUBLE_EQ(again.EveningTime, 1.0);
    // From 7:00 to 24:00.
    EXPECT_EQ(again.GetHours(), 17);
    EXPECT_FALSE(again.SatFlag);
    EXPECT_EQ(again.IntervallDD2, 4);
    EXPECT_EQ(again.IntervallDD, 12);
    EXPECT_TRUE(again.ColError && again.DisableFuCol);
    EXPECT_TRUE(again.Feiertag == settings.Feiertag);
    EXPECT_TRUE(again.UseWorkCat && again.UseLongCName && again.InhibtFDPlan && again.SollSPlaner && again.SollPPlaner);
    EXPECT_TRUE(dm.UseIndustrieMinutes);
    EXPECT_EQ(again.LayoutType, 5);
    // The header colour and the two alignments below have no rows of their own. LoadIni must
    // derive them from layout 5 and header arrangement 3, so these checks fail if the derivation
    // is left out after loading.
    EXPECT_EQ(again.ColumHeadCol, 0xF0F000u);
    EXPECT_EQ(again.HeaderLayout, 3);
    EXPECT_EQ(again.LogoAlign, 2);
    EXPECT_EQ(again.HeaderAlign, 1);
    EXPECT_TRUE(again.LogoOrgSize);
    // The stored number has blue in the high byte, and reading it back must give red 220, green 20
    // and blue 60.
    EXPECT_EQ(ColorFromStored(again.HeaderCol), QColor(220, 20, 60));
    EXPECT_EQ(again.HeaderTxt, header);
    EXPECT_EQ(again.TextLines, 20);
    EXPECT_EQ(again.HeaderFSize, 12);
    EXPECT_FALSE(again.DTPrint || again.RepTypePrint || again.TimePrint);
    EXPECT_EQ(again.RepTypeText, QStringLiteral("Intern"));
    EXPECT_EQ(again.SumCat, 3);
    EXPECT_EQ(again.ColWidPers, 0);
    EXPECT_EQ(again.ColWidCost, 4);
    EXPECT_FALSE(again.UseDefaultExpText);
    EXPECT_EQ(again.ExpRepTitle, QStringLiteral("Auslagen"));
    EXPECT_EQ(again.ExpRepSummation, QStringLiteral("Summe Auslagen"));
    EXPECT_TRUE(again.UseIndustrie4Prt);
    EXPECT_TRUE(again.UseExpRefNo && again.AutoExpRefNo);
    EXPECT_FALSE(again.UseExpCalc);
    EXPECT_EQ(again.ExpTravelPrice, 70);
    EXPECT_EQ(again.ExpTravelUnit, QStringLiteral("miles"));
    EXPECT_EQ(again.ExpDefFCurr, settings.ExpDefFCurr);
    EXPECT_TRUE(again.CustomLogo);
    EXPECT_EQ(again.LogoData, settings.LogoData);
    EXPECT_EQ(again.Logo.size(), QSize(40, 20));
}

// SaveIni compares with what is stored and sends only the differences. Without this, a save with
// no changes would put a command for the whole catalogue into the synchronisation and fill the
// audit trail.
TEST_F(SettingsRows, SavingAgainSendsOnlyWhatChanged)
{
    RecordingSink sink;
    settings.LoadIni();
    settings.SaveIni();
    const QString audit = Sql(file, QStringLiteral("SELECT count(*) FROM AuditTrail"));
    // Attached only after the first save, which writes the full catalogue, so the sink sees just
    // the two later saves.
    dm.SetSyncCommandSink(&sink);
    settings.SaveIni();
    EXPECT_TRUE(sink.commands.empty());
    EXPECT_EQ(Sql(file, QStringLiteral("SELECT count(*) FROM AuditTrail")), audit);
    settings.SatFlag = false;
    settings.HeaderTxt = QStringLiteral("Kopf");
    settings.SaveIni();
    QStringList names;
    // The first parameter of a recorded command is the name of the row.
    for (const auto &c : sink.commands)
        names << c.PS[0];
    EXPECT_EQ(names, (QStringList{QStringLiteral("Calendar.Saturday"), QStringLiteral("Printer.HeaderTxt")}));
    // The sink is a local object and dies before the data module of the fixture, which must not
    // keep a pointer to it.
    dm.SetSyncCommandSink(nullptr);
}

// A value that cannot be used is replaced by the default and not moved to the nearest permitted
// one: interval choice 7 gives 2, not the highest choice 4.
TEST_F(SettingsRows, UnreadableOrImpossibleValuesGiveTheDefaults)
{
    struct Case {
        const char *row, *value;
        std::function<bool(const TSettings &)> isDefault;
    };
    // Two kinds of bad value: text that cannot be read as the type of the row, such as acht or 1.5
    // for a whole number, and numbers outside the range. The upper limits are tight: header
    // arrangements run from 0 to 5, and the round trip test stores a column width of 4, so 6 and 5
    // are the first values beyond them.
    const Case cases[] = {
        {"Calendar.Morning", "acht", [](const TSettings &s) { return s.MorningTime == 80000 / 240000.0; }},
        {"Calendar.Saturday", "ja", [](const TSettings &s) { return s.SatFlag; }},
        {"Calendar.Interval", "7", [](const TSettings &s) { return s.IntervallDD2 == 2 && s.IntervallDD == 4; }},
        {"Printer.Layout", "-1", [](const TSettings &s) { return s.LayoutType == 1 && s.ListBgndCol == 0xC0C0C0u; }},
        {"Printer.HeaderLayout", "6", [](const TSettings &s) { return s.HeaderLayout == 0 && s.HeaderAlign == 1; }},
        {"Printer.TextLines", "0", [](const TSettings &s) { return s.TextLines == 1; }},
        {"Printer.SumCat", "x", [](const TSettings &s) { return s.SumCat == 0; }},
        {"Printer.ColWidCost", "5", [](const TSettings &s) { return s.ColWidCost == 1; }},
        {"Expenses.TravelCost", "1.5", [](const TSettings &s) { return s.ExpTravelPrice == 100; }},
        {"Expenses.UseExpCalc", "vielleicht", [](const TSettings &s) { return s.UseExpCalc; }},
    };
    for (const Case &c : cases) {
        setRow(QLatin1String(c.row), QLatin1String(c.value));
        // A new object for each case, so that a value left over from an earlier load cannot pass
        // for the default.
        TSettings s;
        s.SetDataModule(&dm);
        s.LoadIni();
        EXPECT_TRUE(c.isDefault(s)) << c.row << "=" << c.value;
        // Removes the bad row again, so that the next case is judged alone.
        Sql(file, QStringLiteral("DELETE FROM Control WHERE CtrlName = '%1'").arg(QLatin1String(c.row)));
    }
    // An empty title or summation text means the standard texts.
    setRow(QStringLiteral("Printer.UseDefaultExpText"), QStringLiteral("0"));
    // The stored 0 asks for own texts, but the summation text is still missing, so the flag comes
    // back as true. Only when both texts are filled does the 0 take effect.
    setRow(QStringLiteral("Printer.ExpRegTitle"), QStringLiteral("Auslagen"));
    settings.LoadIni();
    EXPECT_TRUE(settings.UseDefaultExpText);
    setRow(QStringLiteral("Printer.ExpRegSummation"), QStringLiteral("Total"));
    settings.LoadIni();
    EXPECT_FALSE(settings.UseDefaultExpText);
}

// SatFlag reads the other way round from what one might expect: true, stored as -1, makes Saturday
// a free day. Sunday is free and Monday a working day with either setting, which shows that the
// flag touches nothing but Saturday.
TEST_F(SettingsRows, SaturdayTickedMeansWeekendForTheWorkingDayTest)
{
    const TDateTime saturday = DateToDayNumber(QDate(2025, 3, 15));
    const TDateTime sunday = DateToDayNumber(QDate(2025, 3, 16));
    const TDateTime monday = DateToDayNumber(QDate(2025, 3, 17));
    for (const char *stored : {"-1", "0"}) {
        setRow(QStringLiteral("Calendar.Saturday"), QLatin1String(stored));
        settings.LoadIni();
        const bool saturdayFree = QLatin1String(stored) == QLatin1String("-1");
        EXPECT_EQ(settings.SatFlag, saturdayFree);
        // With -1 saturdayFree is true and Saturday must not be a working day; with 0 it must be
        // one.
        EXPECT_EQ(IsWorkingDay(settings.Feiertag, true, saturday, settings.SatFlag), !saturdayFree) << stored;
        EXPECT_FALSE(IsWorkingDay(settings.Feiertag, true, sunday, settings.SatFlag));
        EXPECT_TRUE(IsWorkingDay(settings.Feiertag, true, monday, settings.SatFlag));
    }
}

// The two names differ in one letter, Calender and Calendar. The loading step renames the old row,
// and only when the new one does not exist; otherwise an outdated holiday list would overwrite the
// current one.
TEST_F(SettingsRows, TheOldHolidayRowMovesToTheNewName)
{
    setRow(QStringLiteral("Calender.Freedays"), QStringLiteral("24.12.0|31.12.0|"));
    settings.LoadIni();
    // The pattern matches both spellings, so a single line in the result proves that the row was
    // moved and not copied. The bars after the name belong to the holiday text itself.
    EXPECT_EQ(Sql(file, QStringLiteral("SELECT CtrlName, CtrlVal FROM Control WHERE CtrlName LIKE 'Calend%.Freedays'")),
              QStringLiteral("Calendar.Freedays|24.12.0|31.12.0|"));
    EXPECT_EQ(HolidaysToText(settings.Feiertag), QStringLiteral("24.12.0|31.12.0|"));
    // With both rows the new one counts and the old one stays untouched.
    setRow(QStringLiteral("Calender.Freedays"), QStringLiteral("1.1.0|"));
    settings.LoadIni();
    EXPECT_EQ(HolidaysToText(settings.Feiertag), QStringLiteral("24.12.0|31.12.0|"));
    EXPECT_EQ(ControlValue(file, QStringLiteral("Calender.Freedays")), QStringLiteral("1.1.0|"));
}

TEST_F(SettingsRows, AHolidayTextOfOlderDatabasesGetsTheLaterEasterFeastsStoredAtTheNextSave)
{
    // The built-in holidays as older programs stored them: Easter feasts up to 2025.
    TFeiertage defaults;
    SetDefaultHolidays(defaults);
    const QString current = HolidaysToText(defaults);
    // Cuts the current text just before Good Friday 2026. If that date were not found, left(-1)
    // would return the whole text, and the check on the last date, 9 June 2025, would stop the
    // test.
    const QString old = current.left(current.indexOf(QStringLiteral("3.4.26|")));
    ASSERT_TRUE(old.endsWith(QStringLiteral("|9.6.25|")));
    setRow(QStringLiteral("Calendar.Freedays"), old);

    // The missing feasts are added in memory while reading, so the holiday table is complete
    // before anything has been saved.
    settings.LoadIni();
    // Good Friday, Easter Monday, Ascension and Whit Monday of 2026 and 2050 are holidays.
    for (const QDate &feast : {QDate(2026, 4, 3), QDate(2026, 4, 6), QDate(2026, 5, 14), QDate(2026, 5, 25),
                               QDate(2050, 4, 8), QDate(2050, 5, 30)})
        EXPECT_FALSE(IsWorkingDay(settings.Feiertag, false, DateToDayNumber(feast), settings.SatFlag))
            << feast.toString(Qt::ISODate).toStdString();
    EXPECT_TRUE(settings.Feiertag == defaults);
    // The target sums see the same table: no target time on Good Friday 2026.
    setRow(QStringLiteral("Options.InhibtFreeDayPlaner"), QStringLiteral("-1"));
    // A weekly plan of 80000 ticks, or 8 hours, on five days. It gives the Thursday before Good
    // Friday its 80000, against which the 0 of the holiday stands out.
    Sql(file, QStringLiteral("INSERT INTO PTime (PersID, Day0, Day1, Day2, Day3, Day4, Day5, Day6) "
                             "VALUES (-1, 80000, 80000, 80000, 80000, 80000, 0, 0)"));
    // The second load takes the option row just written to the data module, which works out the
    // target time.
    settings.LoadIni();
    EXPECT_EQ(dm.GetSoll(DateToDayNumber(QDate(2026, 4, 3)), 1), 0);
    EXPECT_EQ(dm.GetSoll(DateToDayNumber(QDate(2026, 4, 2)), 1), 80000);
    // Loading alone writes nothing; the next save stores the whole table.
    EXPECT_EQ(ControlValue(file, QStringLiteral("Calendar.Freedays")), old);
    // The completed table must count as a change against the shorter text in the row. If the
    // loaded table were taken as already stored, this save would skip the row and the old text
    // would stay.
    settings.SaveIni();
    EXPECT_EQ(ControlValue(file, QStringLiteral("Calendar.Freedays")), current);
}

// Reading stops at the first piece that is no date. 24.12.0 comes before 30.2.24 and is kept;
// 1.1.0 comes after it and is lost although it is valid. Exactly one audit row reports the damage.
TEST_F(SettingsRows, ADamagedHolidayTextKeepsItsGoodPiecesAndIsAudited)
{
    setRow(QStringLiteral("Calendar.Freedays"), QStringLiteral("24.12.0|30.2.24|1.1.0|"));
    settings.LoadIni();
    EXPECT_TRUE(settings.Feiertag.FixedDays[FixedDayIndex(12, 24)]);
    EXPECT_FALSE(settings.Feiertag.FixedDays[FixedDayIndex(1, 1)]);
    EXPECT_EQ(Sql(file, QStringLiteral("SELECT Trigger, Importancy FROM AuditTrail")), QStringLiteral("1|1"));
}

TEST_F(SettingsRows, LogoRowsOfOlderAndCurrentDatabases)
{
    const QString folder = TestSupport::NewTempDir();
    const QString picture = folder + QStringLiteral("/logo.png");
    {
        // The inner block closes the file, so its contents are on disk before LoadIni reads it by
        // name.
        QFile f(picture);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pngOf(noise(320, 48)));
    }
    // The picture file an older database names moves into the database.
    setRow(QStringLiteral("Printer.Logo"), picture);
    settings.LoadIni();
    EXPECT_TRUE(settings.CustomLogo);
    EXPECT_EQ(settings.Logo.size(), QSize(320, 48));
    // The display box follows the rule tested in PicturesFittedIntoABox: 320 x 48 in a box of 160
    // x 48 takes the full width and half the height.
    EXPECT_EQ(settings.LogoBoxSize(), QSize(160, 24));
    // The path is gone as soon as the picture has been taken over, before SaveIni writes the
    // picture itself to its new row.
    EXPECT_EQ(ControlValue(file, QStringLiteral("Printer.Logo")), QString());
    settings.SaveIni();
    QFile f(picture);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The row holds the bytes of the file itself, not a newly encoded picture.
    EXPECT_EQ(ControlValue(file, QStringLiteral("Printer.LogoPic")), QString::fromLatin1(f.readAll().toBase64()));

    // A stored form that is no picture: audited as fatal, the picture so far stays.
    for (const char *bad : {"kein Base64 !!", "aGFsbG8gV2VsdA=="}) {
        // Emptied in each round, so that the comparison below sees only the message of this text.
        // The first text is no Base64 at all; the second can be decoded but gives no picture, and
        // each failure has its own message.
        Sql(file, QStringLiteral("DELETE FROM AuditTrail"));
        setRow(QStringLiteral("Printer.LogoPic"), QLatin1String(bad));
        settings.LoadIni();
        // The same object loads again, so a failed load must leave the earlier picture in place.
        // That differs from a missing row, which brings back the built-in one.
        EXPECT_TRUE(settings.CustomLogo) << bad;
        EXPECT_EQ(settings.Logo.size(), QSize(320, 48));
        EXPECT_EQ(Sql(file, QStringLiteral("SELECT Trigger, Importancy, Message FROM AuditTrail")),
                  QStringLiteral("1|0|Laden des Logo fehlgeschlagen: ") +
                      (bad[0] == 'k' ? QStringLiteral("kein gültiger Base64-Text") : QStringLiteral("kein lesbares Bild")))
            << bad;
    }
    // Without any logo row the built-in picture comes back.
    Sql(file, QStringLiteral("DELETE FROM Control WHERE CtrlName LIKE 'Printer.Logo%'"));
    settings.LoadIni();
    EXPECT_FALSE(settings.CustomLogo);
    EXPECT_EQ(settings.LogoPicText(), QString());
    // A file that is gone leaves the old row for a later start.
    setRow(QStringLiteral("Printer.Logo"), folder + QStringLiteral("/weg.png"));
    // The file may only be out of reach for the moment, for example on a drive that is not
    // connected. Dropping the row here would lose the path for good.
    settings.LoadIni();
    EXPECT_FALSE(settings.CustomLogo);
    EXPECT_EQ(ControlValue(file, QStringLiteral("Printer.Logo")), folder + QStringLiteral("/weg.png"));
}

// The original bytes are kept whatever the format, so a JPEG is not encoded a second time. Data
// that cannot be read returns false with an error text and changes nothing in the object.
TEST(SettingsLogo, APictureThatFitsIsStoredAsItIs)
{
    const QByteArray jpeg = pngOf(noise(200, 60), "JPEG");
    TSettings s;
    ASSERT_TRUE(s.SetLogoData(jpeg));
    EXPECT_EQ(s.LogoData, jpeg);
    EXPECT_EQ(s.LogoPicText(), QString::fromLatin1(jpeg.toBase64()));
    QString error;
    EXPECT_FALSE(s.SetLogoData("GIF89a kaputt", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(s.LogoData, jpeg); // the previous logo stays
}

TEST(SettingsLogo, ABigPictureShrinksByFifthsUntilItsTextFits)
{
    const QImage picture = noise(100, 50);
    const QByteArray png = pngOf(picture);
    // A limit below the picture's text: 80 % of 100 x 50 as a 24-bit bitmap is 80 x 40 (9654
    // bytes, 12872 characters); a text of exactly the limit is too long, so it goes on to
    // 64 x 32 (6198 bytes, 8264 characters) and 51 x 26.
    struct Case {
        int limit;
        QSize size;
    };
    const Case cases[] = {{20000, QSize(80, 40)}, {12873, QSize(80, 40)}, {12872, QSize(64, 32)}, {8264, QSize(51, 26)}};
    for (const Case &c : cases) {
        // The left side is the Base64 length of the PNG, 4 characters for every 3 bytes begun. The
        // picture has to be too long from the start, or there would be nothing to shrink.
        ASSERT_GE((png.size() + 2) / 3 * 4, c.limit);
        const QByteArray fitted = TSettings::FitLogoData(png, picture, c.limit);
        EXPECT_LT(fitted.toBase64().size(), c.limit);
        QBuffer buffer;
        buffer.setData(fitted);
        QImageReader reader(&buffer);
        // The format is asked before read(), since the reader reports none once the picture has
        // been read. A shrunk logo is a bitmap even though the source was a PNG.
        EXPECT_EQ(reader.format(), QByteArray("bmp"));
        EXPECT_EQ(reader.read().size(), c.size) << c.limit;
    }
}

TEST(SettingsLogo, AStoredLogoNeverOutgrowsACloudDocument)
{
    // A photograph-like picture whose own file is far beyond the limit.
    TSettings s;
    // 900 x 600 random pixels carry about 1.6 million bytes of colour, which PNG can hardly
    // reduce.
    ASSERT_TRUE(s.SetLogoData(pngOf(noise(900, 600))));
    const int text = s.LogoPicText().size();
    EXPECT_LT(text, TSettings::MaxLogoTextLength);
    EXPECT_GT(text, TSettings::MaxLogoTextLength / 2); // shrunk in steps, not to a stamp
    // The row as a sync document's text field: name, two separators, value; with a sync key
    // AES-padded to whole blocks and Base64-encoded again. A Firestore document holds 1 MiB.
    const int packed = QByteArray("Printer.LogoPic").size() + 2 + text;
    // The padding adds at least one byte, so a length that is already a multiple of 16 grows by a
    // whole block: 32 becomes 48.
    const int encrypted = ((packed / 16) + 1) * 16;
    const int blob = (encrypted + 2) / 3 * 4;
    // The 4096 bytes leave room for the rest of the document. Anyone raising MaxLogoTextLength has
    // to keep this sum below the limit.
    EXPECT_LT(blob + 4096, 1048576);
}

// The result is a whole number of at least 1, even if the evening lies before the morning. Half an
// hour more counts as a full one, so 10.5 gives 11, yet 8:00 to 18:00 must stay 10 although 8 / 24
// has no exact binary form.
TEST(SettingsValues, HoursOfTheWorkingDay)
{
    struct Case {
        int morning, evening; // ticks
        int hours;
    };
    const Case cases[] = {
        {80000, 180000, 10}, {80000, 80000, 1}, {0, 240000, 24}, {75000, 180000, 11}, // 7:30 to 18:00 = 10.5
        {80000, 70000, 1}, {0, 5000, 1},
    };
    for (const Case &c : cases) {
        TSettings s;
        s.MorningTime = c.morning / 240000.0;
        s.EveningTime = c.evening / 240000.0;
        EXPECT_EQ(s.GetHours(), c.hours) << c.morning << "-" << c.evening;
    }
}

// The first pair is the box and the second the picture; the result carries width and height in a
// QPoint. The wider of the two aspect ratios decides which side is filled. Small pictures are
// enlarged as well: 10 x 3 grows to 160 x 48. A height of 0 would mean a division by zero, so the
// box is returned.
TEST(SettingsValues, PicturesFittedIntoABox)
{
    struct Case {
        int w, h, wi, hi;
        QPoint fitted;
    };
    const Case cases[] = {
        {160, 48, 320, 48, QPoint(160, 24)},  // wider than the box: full width
        {160, 48, 100, 100, QPoint(48, 48)},  // higher: full height
        {160, 48, 10, 3, QPoint(160, 48)},    // same aspect ratio
        {160, 48, 333, 100, QPoint(159, 48)}, // 3.33 < 3.333...: full height, Trunc(333 * 48 / 100) = 159
        {160, 48, 50, 0, QPoint(160, 48)},    // no picture height: the box
        {160, 0, 50, 20, QPoint(160, 0)},     // no box height: the box
    };
    for (const Case &c : cases)
        EXPECT_EQ(TSettings::GetLogoDim(c.w, c.h, c.wi, c.hi), c.fitted) << c.wi << "x" << c.hi;
}

TEST(SettingsValues, DerivedLayoutTables)
{
    struct Style {
        const char *name;
        quint32 bg;
        int titleSize, titleAlign;
        quint32 head;
        int fontSize;
        quint32 font;
    };
    const Style styles[] = {
        {"Horalog Light", 0xFFFFFF, 20, 2, 0x000000, 14, 0x000000},
        {"Horalog Classic", 0xC0C0C0, 20, 2, 0x000000, 14, 0x000000},
        {"Standard", 0xE0E0E0, 16, 0, 0xC0C0C0, 12, 0x000000},
        {"Light", 0xFFFFFF, 16, 0, 0xC0C0C0, 12, 0x808080},
        {"Modern", 0xD0FFFF, 18, 0, 0x808080, 12, 0x808080},
        {"Blue", 0xF0F0E0, 20, 0, 0xF0F000, 14, 0xF0F020},
    };
    // One object runs through all the layouts, so a value that DeriveLayoutValues failed to set
    // would keep the number of the previous layout and be noticed where the two differ.
    TSettings s;
    for (int i = 0; i < 6; ++i) {
        s.LayoutType = i;
        s.DeriveLayoutValues();
        const Style &e = styles[i];
        EXPECT_EQ(ListLayoutStyle(i).Name, QLatin1String(e.name));
        EXPECT_EQ(s.ListBgndCol, e.bg) << i;
        EXPECT_EQ(s.TitelSize, e.titleSize) << i;
        EXPECT_EQ(s.TitelAlign, e.titleAlign) << i;
        EXPECT_EQ(s.ColumHeadCol, e.head) << i;
        EXPECT_EQ(s.ColumFontSiz, e.fontSize) << i;
        EXPECT_EQ(s.ColumFontCol, e.font) << i;
    }
    // Alignment 0 is left, 1 the middle and 2 right. The position in this list is the number
    // stored in Printer.HeaderLayout, so reordering the arrangements would change the look of
    // existing databases.
    const struct {
        const char *name;
        int logo, text;
    } arrangements[] = {{"Logo links, Text mitte", 0, 1},  {"Logo links, Text rechts", 0, 2},
                        {"Logo rechts, Text links", 2, 0}, {"Logo rechts, Text mitte", 2, 1},
                        {"Logo mitte, Text links", 1, 0},  {"Logo mitte, Text rechts", 1, 2}};
    for (int i = 0; i < 6; ++i) {
        s.HeaderLayout = i;
        s.DeriveLayoutValues();
        EXPECT_EQ(HeaderArrangement(i).Name, QString::fromUtf8(arrangements[i].name));
        EXPECT_EQ(s.LogoAlign, arrangements[i].logo) << i;
        EXPECT_EQ(s.HeaderAlign, arrangements[i].text) << i;
    }
    // Steps per hour for the five choices: 60, 30, 15, 10 and 5 minutes. A choice beyond the list
    // gives the finest step.
    const int steps[] = {1, 2, 4, 6, 12};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(IntervallDDFromChoice(i), steps[i]);
    EXPECT_EQ(IntervallDDFromChoice(9), 12);
    // Stored colours are 0xBBGGRR.
    EXPECT_EQ(ColorFromStored(0xF0F020), QColor(0x20, 0xF0, 0xF0));
    EXPECT_EQ(StoredFromColor(QColor(0x20, 0xF0, 0xF0)), 0xF0F020);
}

TEST(SettingsValues, ForeignCurrencyRatesFollowTheLocale)
{
    // The default locale applies to the whole process. It is put back before the first check, so
    // the tests that follow do not run with German numbers.
    const QLocale saved;
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    const QStringList german = TSettings::DefaultForeignCurrencies();
    QLocale::setDefault(saved);
    EXPECT_EQ(german, (QStringList{QStringLiteral("CHF=1"), QStringLiteral("USD=0,9"), QStringLiteral("EUR=0,95")}));
    // A comma inside a rate keeps the item together in the stored comma text.
    EXPECT_EQ(ListToCommaText(german), QStringLiteral("CHF=1,\"USD=0,9\",\"EUR=0,95\""));
    EXPECT_EQ(CommaTextToList(ListToCommaText(german)), german);
}

TEST_F(SettingsRows, PerUserRowsAtExit)
{
    int mode = 3;
    // The settings ask for the view period and the login name through callbacks, so the test can
    // supply both without any window.
    settings.MainFormMode = [&] { return mode; };
    settings.LoginUserName = [] { return QStringLiteral("ANNA"); };
    settings.SaveUserSettings();
    EXPECT_EQ(Sql(file, QStringLiteral("SELECT CtrlName, UserName, CtrlVal FROM Control WHERE CtrlName IN "
                                       "('Display.Intervall', 'LastLogin.User') ORDER BY CtrlName")),
              QStringLiteral("Display.Intervall|ANNA|3\nLastLogin.User|anna|ANNA"));
    // A login that was cancelled: the name typed is remembered, no view period is stored.
    Sql(file, QStringLiteral("DELETE FROM Control WHERE CtrlName IN ('Display.Intervall', 'LastLogin.User')"));
    // An empty user name stands for the cancelled login. The view period belongs to a user and is
    // left out, while the last login is filed under the Windows user, who is still known.
    dm.CurrentUserName.clear();
    settings.LoginUserName = [] { return QStringLiteral("BRUNO"); };
    settings.SaveUserSettings();
    EXPECT_EQ(Sql(file, QStringLiteral("SELECT CtrlName, UserName, CtrlVal FROM Control WHERE CtrlName IN "
                                       "('Display.Intervall', 'LastLogin.User') ORDER BY CtrlName")),
              QStringLiteral("LastLogin.User|anna|BRUNO"));
}

TEST(CommaText, ListsAndTheirText)
{
    struct Case {
        QStringList items;
        QString text;
    };
    // A blank, a comma or a quote inside an item calls for quotes round it, and inner quotes are
    // doubled. An empty item is written as two quotes, which keeps it apart from no item: the
    // empty list gives an empty text.
    const Case cases[] = {
        {{QStringLiteral("CHF=1"), QStringLiteral("USD=0.9")}, QStringLiteral("CHF=1,USD=0.9")},
        {{QStringLiteral("US Dollar=1")}, QStringLiteral("\"US Dollar=1\"")},
        {{QStringLiteral("a\"b"), QStringLiteral("c,d")}, QStringLiteral("\"a\"\"b\",\"c,d\"")},
        {{QString(), QStringLiteral("x")}, QStringLiteral("\"\",x")},
        {{}, QString()},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ListToCommaText(c.items), c.text);
        EXPECT_EQ(CommaTextToList(c.text), c.items) << c.text.toStdString();
    }
    // Texts written by others: blanks separate unquoted items, blanks around commas vanish.
    struct Read {
        QString text;
        QStringList items;
    };
    // These texts are only read, since writing the items again would give a different text. A
    // comma at the end opens one more, empty item, and a quote that is never closed runs to the
    // end of the text.
    const Read reads[] = {
        {QStringLiteral("\"CHF=1\",\"USD=0.9\",\"EUR=0.95\""),
         {QStringLiteral("CHF=1"), QStringLiteral("USD=0.9"), QStringLiteral("EUR=0.95")}},
        {QStringLiteral("a b , c"), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
        {QStringLiteral("a,"), {QStringLiteral("a"), QString()}},
        {QStringLiteral("\"offen"), {QStringLiteral("offen")}},
    };
    for (const Read &r : reads)
        EXPECT_EQ(CommaTextToList(r.text), r.items) << r.text.toStdString();
}

// The target sums read their options and the holiday table through the settings object; a
// holiday added in the settings counts at once, and nothing dangles once the settings are gone.
TEST_F(SettingsRows, TargetSumsFollowTheOptionsAndTheHolidayTable)
{
    setRow(QStringLiteral("Options.InhibtFreeDayPlaner"), QStringLiteral("-1"));
    setRow(QStringLiteral("Options.UseSaisonPlaner"), QStringLiteral("-1"));
    settings.LoadIni();
    EXPECT_TRUE(dm.InhibtFDPlan);
    EXPECT_TRUE(dm.SollSPlaner);
    // Holidays is a callback that the settings object installs. The test must stop here if it is
    // not set, as the next lines call it.
    ASSERT_TRUE(dm.Holidays);
    const qint64 day = DateToDayNumber(QDate(2026, 3, 10));
    EXPECT_TRUE(IsWorkingDay(dm.Holidays(), false, static_cast<TDateTime>(day), settings.SatFlag));
    // The table is changed without saving or loading. The data module still sees the new day,
    // because the callback reaches the live table and not a copy taken at loading.
    settings.Feiertag.VariableDays.push_back(day);
    // The new date lies before the feasts of April 2026 already in the list, so appending it
    // breaks the date order until it is sorted.
    SortHolidayDates(settings.Feiertag);
    EXPECT_FALSE(IsWorkingDay(dm.Holidays(), false, static_cast<TDateTime>(day), settings.SatFlag));

    settings.InhibtFDPlan = false;
    settings.SaveIni();
    // Saving also hands the changed option to the data module; no new load is needed.
    EXPECT_FALSE(dm.InhibtFDPlan);
    {
        // The second object takes over the callback, and leaving the block destroys it. The
        // callback must be cleared then, or the data module would read the holiday table of an
        // object that no longer exists.
        TSettings other;
        other.SetDataModule(&dm);
        other.LoadIni();
    }
    EXPECT_FALSE(dm.Holidays);
}

TEST_F(SettingsRows, ForeignCurrencyRatesAreStoredWithAFullStopAndReadWithEitherSeparator)
{
    // What a de_DE installation writes, a de_CH one reads as the same rates, and back.
    const QLocale saved;
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    // Three kinds of item: a rate with a comma is rewritten with a full stop, one with a full stop
    // stays, and one that is no number passes through unchanged.
    settings.StoreForeignCurrencies({QStringLiteral("USD=1,05"), QStringLiteral("EUR=0.95"), QStringLiteral("XYZ=abc")});
    EXPECT_EQ(ControlValue(file, QStringLiteral("Expenses.ForeignCurrency")), QStringLiteral("USD=1.05,EUR=0.95,XYZ=abc"));
    // The display side: under de_DE even the 0.95 entered with a full stop is shown with a comma.
    settings.LoadIni();
    EXPECT_EQ(settings.ExpDefFCurr,
              (QStringList{QStringLiteral("USD=1,05"), QStringLiteral("EUR=0,95"), QStringLiteral("XYZ=abc")}));
    QLocale::setDefault(QLocale(QStringLiteral("de_CH")));
    settings.LoadIni();
    EXPECT_EQ(settings.ExpDefFCurr,
              (QStringList{QStringLiteral("USD=1.05"), QStringLiteral("EUR=0.95"), QStringLiteral("XYZ=abc")}));
    // A row an older installation wrote with the German comma reads the same.
    setRow(QStringLiteral("Expenses.ForeignCurrency"), QStringLiteral("\"USD=1,05\",GBP=1.1"));
    settings.LoadIni();
    EXPECT_EQ(settings.ExpDefFCurr, (QStringList{QStringLiteral("USD=1.05"), QStringLiteral("GBP=1.1")}));
    // Saving brings the old row into the common form. With a full stop in the rate, the quotes are
    // no longer needed either.
    settings.SaveIni();
    EXPECT_EQ(ControlValue(file, QStringLiteral("Expenses.ForeignCurrency")), QStringLiteral("USD=1.05,GBP=1.1"));
    QLocale::setDefault(saved);

    // One separator of either kind is accepted, and blanks at the ends are ignored. A text with
    // both, as in 1.000,5, is refused rather than guessed at, and so is inf, which a plain number
    // conversion could accept.
    const struct {
        const char *text;
        bool ok;
        double rate;
    } cases[] = {{"1.05", true, 1.05}, {"1,05", true, 1.05}, {" 2 ", true, 2}, {"1.000,5", false, 0},
                 {"", false, 0}, {"inf", false, 0}, {"x", false, 0}};
    for (const auto &c : cases) {
        // Starts at a value that no case expects, so a call that reports success without setting
        // the rate is caught.
        double rate = -1;
        EXPECT_EQ(TSettings::ReadForeignRate(QString::fromLatin1(c.text), rate), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(rate, c.rate) << c.text;
        }
    }
}
