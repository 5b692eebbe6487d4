// The work-time analysis on a real database: the geometry of its bars and target lines, the
// grid's figures against an independent computation (tests/views/analysis_oracle.py reads the
// same file with Python's sqlite3 module), the hover texts, the cached picture, and pictures of
// its layouts and of the demo database.
#include "tests/data/CoreFixtures.h"
#include "views/AnalyseFrame.h"
#include "views/CalendarGrid.h"
#include "data/MainData.h"
#include "views/MainForm.h"
#include "data/Settings.h"
#include "tests/support/TestSupport.h"
#include "data/UserRights.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace CoreFixtures;
using namespace UserRights;

namespace {

// Journal, season and balance rows store a day as this number; the next day is one higher.
qint64 DayNo(const QDate &d) { return DateToDayNumber(d); }
// A clock time as a fraction of the day: T(8) is 480 / 1440 = 0.333, T(18) is 0.75.
double T(int h, int m = 0) { return (h * 60 + m) / 1440.0; }

const quint32 AllRights = PresetAdministrator;

// The built-in holidays of 2024 and 2025 as the settings row holds them.
const QString Freedays = QStringLiteral("1.1.0|2.1.0|1.8.0|15.8.0|1.11.0|25.12.0|26.12.0|"
                                        "29.3.24|1.4.24|9.5.24|20.5.24|18.4.25|21.4.25|29.5.25|9.6.25|");

// Common ground of the database tests: a derived class supplies the SQL rows, SetUp builds a data
// module, settings and main form on them, and open() brings up the analysis page. The tests then
// compare the grid's texts, the bars or the pixels with known figures.
class AnalyseFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The file is created and filled before the data module opens it, so the rows are there
        // when settings and persons are first read.
        file = MakeDatabase(TestSupport::NewTempDir());
        // Through the tool's input: the rows are longer than a command line may be.
        int exitCode = -1;
        TestSupport::Run(QStringLiteral("sqlite3"), {file}, &exitCode, InitialRows().toUtf8());
        ASSERT_EQ(exitCode, 0);
        // Fixes the program's clock at noon on 30 June 2025, half a day being 0.5, so that results
        // do not depend on the day of the test run.
        dm.Now = [] { return static_cast<TDateTime>(DayNo(QDate(2025, 6, 30))) + 0.5; };
        ASSERT_TRUE(dm.CheckDatabase(file)) << dm.LastCheckText().toStdString();
        ASSERT_TRUE(dm.ConnectDB(false));
        dm.CurrentUserName = QStringLiteral("ANNA");
        // The globals are set before the form is made, so that its construction already finds
        // them.
        DataMain = &dm;
        ProgramSettings = &settings;
        settings.SetDataModule(&dm);
        settings.LoadIni();
        // Set after LoadIni, so these hours win over whatever it reads. The ten hours between them
        // are the full height of a bar's cell in the geometry test.
        settings.MorningTime = T(8);
        settings.EveningTime = T(18);
        dm.SetPersOrder();
        form = std::make_unique<TFormMain>();
        dm.SetMainForm(form.get());
    }

    void TearDown() override
    {
        // The data module lets go of the form before the form is destroyed, and the globals are
        // cleared last because the form may use them until then.
        dm.SetMainForm(nullptr);
        form.reset();
        ProgramSettings = nullptr;
        DataMain = nullptr;
    }

    virtual QString InitialRows() const = 0;

    // Shows the analysis page for a user with the given rights and person number. A failed ASSERT
    // in here leaves only this function, not the test that called it, and frame may then still be
    // null.
    void open(quint32 key, qint64 person, TViewMode mode, const QDate &day, const QSize &size = QSize(1000, 760))
    {
        form->SetUser(QStringLiteral("ANNA"), key, person, true);
        form->GotoDay(day);
        form->SetMode(mode);
        form->resize(size);
        form->show();
        ASSERT_TRUE(form->ShowPage(piAnalyse));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        frame = form->FrameAnalyse();
        ASSERT_TRUE(frame->isVisible());
        // Drawn again once the window is exposed, when the widgets have their real sizes.
        frame->DrawCalendar(true);
    }

    // The grid's rows below the header as "name|actual|target|difference|balance".
    QStringList gridRows() const
    {
        QStringList rows;
        // Row 0 is the header and is left out.
        const QTableWidget *grid = frame->StringGrid;
        for (int r = 1; r < grid->rowCount(); ++r) {
            QStringList cells;
            // A cell without an item becomes an empty text, so the columns keep their places; the
            // total row, which has no balance, therefore ends in a bare "|".
            for (int c = 0; c < grid->columnCount(); ++c)
                cells << (grid->item(r, c) ? grid->item(r, c)->text() : QString());
            rows << cells.join(QLatin1Char('|'));
        }
        return rows;
    }

    // The two options of the target sums, as the settings rows hold them.
    void options(bool inhibit, bool seasonal)
    {
        dm.WriteControlBool(QStringLiteral("Options"), QStringLiteral("InhibtFreeDayPlaner"), inhibit, csAll);
        dm.WriteControlBool(QStringLiteral("Options"), QStringLiteral("UseSaisonPlaner"), seasonal, csAll);
        // Writing the rows does not change the settings object, so it is loaded again. The working
        // hours are then set once more in case the load replaced them. The caller still has to
        // redraw.
        settings.LoadIni();
        settings.MorningTime = T(8);
        settings.EveningTime = T(18);
    }

    QString file;
    TDataMain dm;
    TSettings settings;
    // Declared after dm and settings and so destroyed before them, should TearDown not have
    // released it.
    std::unique_ptr<TFormMain> form;
    // Null until open() has shown the page; the form provides it, so it must not be used after the
    // form is gone.
    TFrameAnalyse *frame = nullptr;
};

// ---- Geometry of the week layout

class AnalyseGeometry : public AnalyseFrameTest {
protected:
    // One person on 8:24 Monday to Friday; Monday 11 January 2021 8:30 of work, Tuesday 9:30
    // and an hour on a cost unit that is no working time.
    QString InitialRows() const override
    {
        // Times and durations are stored in ten-thousandths of an hour: 84000 is 8.4 hours or
        // 8:24, and an end of 165000 is 16:30. Monday thus runs from 80000 to 165000, which gives
        // the 85000 or 8:30 in its duration column.
        const qint64 mon = DayNo(QDate(2021, 1, 11));
        return QStringLiteral(
                   "INSERT INTO Pers (PersID, FirstName, LastName, ID, Style, SyncID) VALUES (1, 'Anna', 'Muster', '', 2, 'P1');"
                   "INSERT INTO PTime VALUES (-1, 84000, 84000, 84000, 84000, 84000, 0, 0);"
                   "INSERT INTO Cost (CostId, CostName, Color, GroupID, Attrib, SyncID) VALUES "
                   "(1, 'Projekt', 255, 0, 0, 'C1'), (2, 'Ferien', 255, 0, 1, 'C2');"
                   "INSERT INTO Journal (ActDate, StartTime, PersId, CostId, EndTime, Time100Min, Text, CatId) VALUES "
                   "(%1, 80000, 1, 1, 165000, 85000, 'Mo', -1), (%2, 70000, 1, 1, 165000, 95000, 'Di', -1), "
                   "(%2, 170000, 1, 2, 180000, 10000, 'Arzt', -1)")
            .arg(mon)
            .arg(mon + 1);
    }
};

TEST_F(AnalyseGeometry, BarsAndTargetLinesOfTheWeekAt800x600)
{
    open(AllRights, 1, _Week, QDate(2021, 1, 11), QSize(1100, 1000));
    // The window is opened larger than needed and the paint box is then pinned, so the pixel
    // values below do not depend on how the layout shares out the space.
    frame->PaintBoxAnalyse->setFixedSize(800, 600);
    // Lets the new size reach the widget before it is drawn.
    QApplication::processEvents();
    frame->DrawCalendar(true);
    ASSERT_EQ(frame->PaintBoxAnalyse->size(), QSize(800, 600));
    const TCalendarGeometry &g = frame->Geometry();
    EXPECT_EQ(g.LeftX, 50);
    EXPECT_EQ(g.TopY, 35);
    EXPECT_EQ(g.hweek, 548);
    EXPECT_EQ(g.Noxx, 1);

    // One bar each for Monday and Tuesday. Tuesday's second entry is on a cost unit with attribute
    // 1 and adds neither a bar nor time.
    ASSERT_EQ(frame->Browser().size(), 2u);
    const TAnalyseBrowser &monday = frame->Browser()[0];
    QRect expected;
    // The top follows from the hours: 8:30 of 10:00 leaves 15 % of the 548 pixels free, 82 pixels
    // below the top at 35, hence 117. setCoords takes the last pixel inside, so the bar is 75 wide
    // and 465 high.
    expected.setCoords(61, 117, 135, 581);
    EXPECT_EQ(monday.Area, expected);
    EXPECT_EQ(monday.Summe, 85000);
    EXPECT_EQ(monday.Soll, 84000);
    EXPECT_EQ(monday.Pers, QStringLiteral("Anna Muster"));
    // Tuesday: only the 9:30 on the cost unit counted as working time.
    const TAnalyseBrowser &tuesday = frame->Browser()[1];
    EXPECT_EQ(tuesday.Summe, 95000);
    // 9:30 of 10:00 leaves 5 % of 548 free, which is 27.4 and is cut to 27.
    EXPECT_EQ(tuesday.Area.top(), 35 + 27);

    // The 8:24 line: two red pixel rows at y 122 and 123 across the Monday column, on top of the bar.
    const QImage picture = frame->CachedImage().convertToFormat(QImage::Format_RGB32);
    // The columns tested lie just inside the bar's left and right edges and near its middle. The
    // height of the line follows like that of the bar: 8:24 leaves 16 % of 548 free, 87.7 pixels,
    // and 35 + 87.7 is cut to 122.
    for (int x : {62, 100, 134}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(picture.pixelColor(x, 122), QColor(Qt::red));
        EXPECT_EQ(picture.pixelColor(x, 123), QColor(Qt::red));
        EXPECT_NE(picture.pixelColor(x, 121), QColor(Qt::red));
        EXPECT_NE(picture.pixelColor(x, 124), QColor(Qt::red));
    }
    // Saturday has no target, so no line.
    const int saturdayX = g.LeftX + static_cast<int>(5.5 * g.w);
    // Columns count from Monday as 0, so 5.5 widths is the middle of Saturday. The whole height of
    // the cell is searched, and the ASSERT stops at the first red pixel instead of reporting each
    // one.
    for (int y = g.TopY; y < g.TopY + g.hweek; ++y)
        ASSERT_NE(picture.pixelColor(saturdayX, y), QColor(Qt::red)) << y;

    // Hour labels count down from the length of the working day to 00:00 at the cell bottom.
    const int q = QFontMetrics(frame->PaintBoxAnalyse->font()).height();
    QStringList labels;
    for (int t : g.LabelledHours(q))
        labels << CalendarHourLabel(TGridLabels::Analysis, t, g.Hours, settings.MorningTime, false);
    // The day from 8:00 to 18:00 is ten hours long, which makes eleven labels with both ends.
    EXPECT_EQ(labels, QStringList({"10:00", "09:00", "08:00", "07:00", "06:00", "05:00", "04:00", "03:00", "02:00",
                                   "01:00", "00:00"}));

    // The grid: 18:00 worked, 42:00 target in the week.
    EXPECT_EQ(gridRows(), QStringList({"Anna Muster|    18:00|    42:00|-   24:00|     ####",
                                       "Total|    18:00|    42:00|-   24:00|"}));
    frame->grab().save(TestSupport::ScreenshotPath(QStringLiteral("AnalyseWeek800x600.png")));
}

TEST_F(AnalyseGeometry, HoverShowsTheBarsFiguresAndARepaintNeverQueries)
{
    open(AllRights, 1, _Week, QDate(2021, 1, 11));
    // A copy, so it stays usable when a later redraw fills the list anew.
    const TAnalyseBrowser bar = frame->Browser().at(0);
    QWidget *box = frame->PaintBoxAnalyse;
    auto move = [&](const QPoint &pos) {
        QMouseEvent e(QEvent::MouseMove, QPointF(pos), QPointF(box->mapToGlobal(pos)), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
        // Delivered straight to the widget and handled before the call returns, so the texts can
        // be checked at once and the real mouse pointer plays no part.
        QApplication::sendEvent(box, &e);
    };
    move(bar.Area.center());
    EXPECT_EQ(form->StatusPanelText(1), QStringLiteral("11.01.21"));
    EXPECT_EQ(form->StatusPanelText(2), QStringLiteral("Anna Muster"));
    // 8:30 worked less 8:24 planned leaves 0:06.
    EXPECT_EQ(form->StatusPanelText(3), QStringLiteral("Ist:   8:30  Soll:   8:24  Diff:   0:06"));
    EXPECT_EQ(frame->HintText(), QStringLiteral("Anna Muster:  8:30"));
    // A point in the corner outside the bars must clear both texts again.
    move(QPoint(2, 2));
    EXPECT_EQ(form->StatusPanelText(3), QString());
    EXPECT_EQ(frame->HintText(), QString());

    // The year layout puts the date before the figures.
    form->SetMode(_Year);
    QApplication::processEvents();
    ASSERT_FALSE(frame->Browser().empty());
    // The second bar is Tuesday, 12 January: 9:30 less 8:24 is 1:06.
    move(frame->Browser().at(1).Area.center());
    EXPECT_EQ(form->StatusPanelText(3), QStringLiteral("12.Jan. Ist:   9:30  Soll:   8:24  Diff:   1:06"));

    // Repaints copy the picture; a change of the journal's data rebuilds it.
    const int builds = frame->CacheBuilds();
    // repaint() paints at once, while update() could merge the five requests into one.
    for (int i = 0; i < 5; ++i)
        box->repaint();
    EXPECT_EQ(frame->CacheBuilds(), builds);
    // A day inside the year shown costs exactly one rebuild; the same day a year later must cost
    // none.
    form->JournalUpdated(DayNo(QDate(2021, 1, 12)));
    EXPECT_EQ(frame->CacheBuilds(), builds + 1);
    form->JournalUpdated(DayNo(QDate(2022, 1, 12))); // outside the year shown
    EXPECT_EQ(frame->CacheBuilds(), builds + 1);
}

TEST(AnalyseShortDuration, FirstCharacterAndLastFive)
{
    // The text has six characters: a minus sign or a space, then the figure right-aligned in five.
    // 85000 is 8.5 hours, shown as 8:30 or, with the second argument set, as 8.50; -99000 is -9.9
    // hours, or 9:54 with the sign in front.
    EXPECT_EQ(ShortDurationText(85000, false), QStringLiteral("  8:30"));
    EXPECT_EQ(ShortDurationText(-99000, false), QStringLiteral("- 9:54"));
    EXPECT_EQ(ShortDurationText(85000, true), QStringLiteral("  8.50"));
    EXPECT_EQ(ShortDurationText(0, false), QStringLiteral("  0:00"));
}

// ---- The figures of January 2025

class AnalyseJanuary : public AnalyseFrameTest {
protected:
    // Anna on 8:24 Monday to Friday with a balance of 5:00 at the end of 1 January 2025, and
    // 9:00 of work on 20 working days of January.
    QString InitialRows() const override
    {
        QString sql = QStringLiteral(
                          "INSERT INTO Pers (PersID, FirstName, LastName, ID, Style, SyncID, SaldoDate, SaldoTime) "
                          "VALUES (1, 'Anna', 'Muster', '', 0, 'P1', %1, 50000);"
                          "INSERT INTO PTime VALUES (-1, 84000, 84000, 84000, 84000, 84000, 0, 0);"
                          "INSERT INTO Cost (CostId, CostName, Color, GroupID, Attrib, SyncID) VALUES (1, 'Projekt', 255, 0, 0, 'C1');"
                          "INSERT INTO Control (CtrlName, CtrlVal) VALUES ('Calendar.Freedays', '%2');")
                          .arg(DayNo(QDate(2025, 1, 1)))
                          .arg(Freedays);
        // The counter goes up only for Monday to Friday, because && skips the increment at
        // weekends. Starting on Friday, 3 January, the twentieth entry falls on Thursday the 30th,
        // and the 31st stays without work.
        int days = 0;
        for (QDate d(2025, 1, 3); days < 20; d = d.addDays(1))
            if (d.dayOfWeek() <= 5 && ++days)
                sql += QStringLiteral("INSERT INTO Journal VALUES (%1, 80000, 1, 1, 170000, 90000, '', -1);").arg(DayNo(d));
        return sql;
    }
};

TEST_F(AnalyseJanuary, TargetsAndBalancesOfTheMonth)
{
    open(AllRights, 1, _Month, QDate(2025, 1, 15));
    // The options are changed with the page already open, so the grid has to be drawn again before
    // it is read.
    options(true, false);
    frame->DrawCalendar(true);
    // 21 working days without the two holidays; 5:00 + 180:00 - 176:24.
    EXPECT_EQ(gridRows(), QStringList({"Anna Muster|   180:00|   176:24|     3:36|     8:36",
                                       "Total|   180:00|   176:24|     3:36|"}));
    // With the holidays planned like other days, 1 and 2 January count as well: 23 days of 8:24
    // make 193:12.
    options(false, false);
    frame->DrawCalendar(true);
    EXPECT_EQ(gridRows().value(0).section(QLatin1Char('|'), 2, 2), QStringLiteral("   193:12"));

    // A balance of -1:30 at the end of Thursday, and Friday without work.
    {
        // Runs on the data module's own connection; -15000 is -1.5 hours, or -1:30. The block ends
        // the query object before the form reads the table again.
        QSqlQuery q(dm.Database());
        ASSERT_TRUE(q.exec(QStringLiteral("UPDATE Pers SET SaldoDate = %1, SaldoTime = -15000").arg(DayNo(QDate(2025, 2, 6)))));
    }
    form->GotoDay(QDate(2025, 2, 7));
    EXPECT_EQ(gridRows(), QStringList({"Anna Muster|     0:00|     8:24|-    8:24|-    9:54",
                                       "Total|     0:00|     8:24|-    8:24|"}));
}

// ---- The grid against the oracle

class AnalyseOracle : public AnalyseFrameTest {
protected:
    // Six persons: 1 on the standard week (8:24 Monday to Friday), 2 part time 4:12 x 5, 3 on
    // 8:24 Monday, Wednesday and Friday, 4 on 8:00 with seasonal rows of its own, 5 and 6 on the
    // standard week. Cost units with attributes 0, 1, 2, 3 and none. Two years of entries.
    QString InitialRows() const override
    {
        // The thousands of inserts run in one transaction, from BEGIN here to COMMIT at the end;
        // without it SQLite would commit each row on its own, which is far slower.
        QString sql = QStringLiteral(
            "BEGIN;"
            "INSERT INTO Pers (PersID, FirstName, LastName, ID, Style, SyncID) VALUES "
            "(1, 'Anna', 'Muster', '', 0, 'P1'), (2, 'Beat', 'Keller', '', 1, 'P2'), (3, 'Claudia', 'Weber', '', 2, 'P3'), "
            "(4, 'Dora', 'Graf', '', 3, 'P4'), (5, 'Emil', 'Frei', '', 4, 'P5'), (6, 'Fritz', 'Huber', '', 5, 'P6');"
            "INSERT INTO PTime VALUES (-1, 84000, 84000, 84000, 84000, 84000, 0, 0), "
            "(2, 42000, 42000, 42000, 42000, 42000, 0, 0), (3, 84000, 0, 84000, 0, 84000, 0, 0), "
            "(4, 80000, 80000, 80000, 80000, 80000, 0, 0);"
            "INSERT INTO Cost (CostId, CostName, Color, GroupID, Attrib, SyncID) VALUES "
            "(1, 'Projekt', 255, 0, 0, 'C1'), (2, 'Ferien', 65280, 0, 1, 'C2'), (3, 'Support', 16711680, 0, 2, 'C3'), "
            "(4, 'Krank', 8421504, 0, 3, 'C4'), (5, 'Alt', 0, 0, NULL, 'C5');");
        // Seasonal rows: general ones (also days without target), own ones of person 4, and one
        // of person 1, who has no own week (so it never counts).
        const struct {
            int pers;
            QDate day;
            // In ten-thousandths of an hour, so 40000 is 4:00. A row with 0 sets a day without
            // target, which is not the same as having no row for that day.
            int value;
        } season[] = {{-1, QDate(2025, 4, 14), 40000}, {-1, QDate(2025, 4, 15), 0},   {-1, QDate(2024, 2, 12), 20000},
                      {-1, QDate(2025, 1, 3), 0},      {-1, QDate(2024, 12, 30), 50000}, {4, QDate(2025, 4, 16), 0},
                      {4, QDate(2025, 4, 17), 90000},  {4, QDate(2024, 2, 13), 10000},  {4, QDate(2025, 1, 1), 60000},
                      {1, QDate(2025, 4, 14), 10000}};
        for (const auto &s : season)
            sql += QStringLiteral("INSERT INTO STime (ActDate, PersID, Day) VALUES (%1, %2, %3);")
                       .arg(DayNo(s.day)).arg(s.pers).arg(s.value);
        for (QDate d(2024, 1, 1); d <= QDate(2025, 12, 31); d = d.addDays(1)) {
            const qint64 n = DayNo(d);
            // Sundays stay empty, but Saturdays get entries, so there is also work on days whose
            // weekly target is 0.
            if (d.dayOfWeek() == 7)
                continue;
            for (int p = 1; p <= 6; ++p) {
                // Leaves out each person on every fifth day number, at different days for most of
                // them: when n % 5 is 1, persons 1 and 6 are missing (7 + 3 = 10 and 7 + 18 = 25),
                // when it is 0, person 5 is.
                if ((n * 7 + p * 3) % 5 == 0)
                    continue;
                // Moves through the cost units 1 to 5 with day and person, so that working time,
                // other attributes and a missing attribute are mixed.
                const int cost = 1 + static_cast<int>((n + p) % 5);
                sql += QStringLiteral("INSERT INTO Journal VALUES (%1, 80000, %2, %3, 120000, 40000, 'Vormittag', -1);")
                           .arg(n).arg(p).arg(cost);
                // Here the end is smaller than the start, so end minus start would be negative;
                // the duration column holds the true 80000, or 8:00.
                if (p == 1 && n % 13 == 0) {
                    // Until midnight, stored with end 0.
                    sql += QStringLiteral("INSERT INTO Journal VALUES (%1, 160000, 1, 1, 0, 80000, 'Nacht', -1);").arg(n);
                } else {
                    // Ends at 16:00, 16:45 or 17:30, as 7500 is three quarters of an hour; from
                    // 13:00 that gives 3:00, 3:45 or 4:30. Odd days go to cost unit 5, which has
                    // no attribute, and even days to unit 1.
                    const qint64 end = 160000 + (n % 3) * 7500;
                    sql += QStringLiteral("INSERT INTO Journal VALUES (%1, 130000, %2, %3, %4, %5, 'Nachmittag', -1);")
                               .arg(n).arg(p).arg(n % 2 ? 5 : 1).arg(end).arg(end - 130000);
                }
            }
        }
        sql += QStringLiteral("INSERT INTO Control (CtrlName, CtrlVal) VALUES ('Calendar.Freedays', '%1');COMMIT;").arg(Freedays);
        return sql;
    }

    // Balance dates around the shown period: none (NULL), none (0), inside it, its last day,
    // after it, and long before it with a negative balance.
    void balances()
    {
        // Depends on the period on screen, so day and mode must be set before this is called.
        // LastDay is the day after the period, which is why last - 1 below is its final day.
        const qint64 first = DayNo(form->Period().FirstDay), last = DayNo(form->Period().LastDay);
        // On the data module's own connection: the journal's open query keeps other writers out.
        const QString updates[] = {
            QStringLiteral("UPDATE Pers SET SaldoDate = NULL, SaldoTime = 0 WHERE PersID = 1"),
            QStringLiteral("UPDATE Pers SET SaldoDate = 0, SaldoTime = 30000 WHERE PersID = 2"),
            QStringLiteral("UPDATE Pers SET SaldoDate = %1, SaldoTime = -123400 WHERE PersID = 3").arg(first + (last - first) / 2),
            QStringLiteral("UPDATE Pers SET SaldoDate = %1, SaldoTime = 55000 WHERE PersID = 4").arg(last - 1),
            QStringLiteral("UPDATE Pers SET SaldoDate = %1, SaldoTime = 10000 WHERE PersID = 5").arg(last + 3),
            QStringLiteral("UPDATE Pers SET SaldoDate = %1, SaldoTime = -2500000 WHERE PersID = 6").arg(first - 40)};
        for (const QString &update : updates) {
            QSqlQuery q(dm.Database());
            ASSERT_TRUE(q.exec(update)) << update.toStdString();
        }
        // The oracle opens the file by itself, so the updates must have arrived there and not only
        // in the data module's connection.
        ASSERT_EQ(Sql(file, QStringLiteral("SELECT SaldoDate FROM Pers WHERE PersID = 5")).toLongLong(), last + 3);
    }

    // Runs the Python script on the same file and period and returns its lines in the form of
    // gridRows(). With -1 no person is passed on and the script covers all of them.
    QStringList oracle(qint64 onlyPerson = -1) const
    {
        QStringList args = {QStringLiteral(HORALOG_TESTS_DIR "/views/analysis_oracle.py"), file,
                            QString::number(DayNo(form->Period().FirstDay)),
                            QString::number(DayNo(form->Period().LastDay))};
        if (onlyPerson >= 0)
            args << QString::number(onlyPerson);
        int exitCode = -1;
        const QString out = TestSupport::Run(QStringLiteral("python3"), args, &exitCode);
        EXPECT_EQ(exitCode, 0);
        // Run has trimmed the output as a whole. That takes nothing from the rows, since the first
        // begins with a name and the last ends in a figure or a "|".
        return out.split(QLatin1Char('\n'));
    }

};

TEST_F(AnalyseOracle, TheGridEqualsAnIndependentComputation)
{
    struct Case {
        const char *name;
        TViewMode mode;
        QDate day;
        bool inhibit, seasonal;
    };
    // The dates are chosen for their edges: the week of 1 January 2025 runs from 30 December to 5
    // January and meets seasonal rows on both sides of New Year, April 2025 has Good Friday,
    // Easter Monday and four seasonal days, and February 2024 has a 29th.
    const Case cases[] = {
        {"week over New Year, holidays free, seasonal plan", _Week, QDate(2025, 1, 1), true, true},
        {"week over New Year, holidays planned", _Week, QDate(2025, 1, 1), false, true},
        {"Easter month, holidays free", _Month, QDate(2025, 4, 10), true, true},
        {"Easter month, no seasonal plan, holidays planned", _Month, QDate(2025, 4, 10), false, false},
        {"Easter Monday", _Day, QDate(2025, 4, 21), true, true},
        {"New Year's Day, planned", _Day, QDate(2025, 1, 1), false, true},
        {"February 2024", _Month, QDate(2024, 2, 15), true, true},
        {"the year 2024", _Year, QDate(2024, 6, 1), true, true},
        {"the year 2025 without seasonal plan", _Year, QDate(2025, 6, 1), false, false},
    };
    open(AllRights, 1, _Week, QDate(2025, 1, 1));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        options(c.inhibit, c.seasonal);
        form->GotoDay(c.day);
        form->SetMode(c.mode);
        // Comes after the day and the mode, whose period it reads, and before the redraw that has
        // to show the new balances.
        balances();
        frame->DrawCalendar(true);
        const QStringList grid = gridRows();
        // Six persons and the total.
        ASSERT_EQ(grid.size(), 7);
        EXPECT_EQ(grid, oracle());
    }
}

TEST_F(AnalyseOracle, OnlyTheOwnPersonWithoutTotal)
{
    // The extra bit narrows the view to the user's own person even though all other rights are
    // given.
    open(AllRights | Bit(rbAnalyseOne), 4, _Week, QDate(2025, 4, 14));
    options(true, true);
    balances();
    frame->DrawCalendar(true);
    // The header and one person; a total would repeat that person's figures and is left out.
    EXPECT_EQ(frame->StringGrid->rowCount(), 2);
    EXPECT_EQ(frame->Geometry().Noxx, 1);
    const QStringList grid = gridRows();
    EXPECT_EQ(grid, oracle(4));
    for (const TAnalyseBrowser &b : frame->Browser())
        EXPECT_EQ(b.Pers, QStringLiteral("Dora Graf"));
    frame->grab().save(TestSupport::ScreenshotPath(QStringLiteral("AnalyseOwnPerson.png")));
}

TEST_F(AnalyseOracle, PicturesOfTheFourLayouts)
{
    options(true, true);
    struct Shot {
        const char *name;
        TViewMode mode;
        QDate day;
    };
    const Shot shots[] = {{"AnalyseDay", _Day, QDate(2025, 4, 17)},
                          {"AnalyseWeek", _Week, QDate(2025, 4, 14)},
                          {"AnalyseMonth", _Month, QDate(2025, 4, 14)},
                          {"AnalyseYear", _Year, QDate(2025, 4, 14)}};
    open(AllRights, 1, _Week, QDate(2025, 4, 14), QSize(1100, 800));
    // The balance dates are laid around the week that open() has just shown and stay there for the
    // other three layouts.
    balances();
    for (const Shot &s : shots) {
        SCOPED_TRACE(s.name);
        form->GotoDay(s.day);
        form->SetMode(s.mode);
        QApplication::processEvents();
        EXPECT_FALSE(frame->Browser().empty());
        // Every bar lies in the paint box and keeps at least a pixel of width.
        for (const TAnalyseBrowser &b : frame->Browser()) {
            // QRect's right edge is left + width - 1, so a bar without width would have its right
            // edge before its left one.
            ASSERT_GE(b.Area.right(), b.Area.left());
            ASSERT_TRUE(frame->PaintBoxAnalyse->rect().contains(b.Area)) << b.Area.x() << "," << b.Area.y();
        }
        form->grab().save(TestSupport::ScreenshotPath(QString::fromLatin1(s.name) + QStringLiteral(".png")));
        for (const QWidget *w : frame->findChildren<QWidget *>()) {
            if (w->isVisible()) {
                // Positions are mapped to the frame because findChildren also returns widgets
                // nested deeper, whose own coordinates are relative to their parents.
                EXPECT_TRUE(frame->rect().contains(QRect(w->mapTo(frame, QPoint(0, 0)), w->size())))
                    << w->objectName().toStdString();
            }
        }
    }
}

// ---- The demo database

TEST(AnalyseDemoDatabase, ShowsBarsTargetLinesAndBalances)
{
    const QString folder = TestSupport::NewTempDir();
    const QString file = QDir(folder).filePath(QStringLiteral("Horalog.sdb"));
    int exitCode = -1;
    // Builds the demo database with the service program that lies beside the test executable;
    // nothing below makes sense if that fails.
    TestSupport::Run(QCoreApplication::applicationDirPath() + QStringLiteral("/HLService"),
                     {QStringLiteral("InstallDemoHoralog"), file}, &exitCode);
    ASSERT_EQ(exitCode, 0);
    TDataMain dm;
    ASSERT_TRUE(dm.CheckDatabase(file)) << dm.LastCheckText().toStdString();
    ASSERT_TRUE(dm.ConnectDB(false));
    dm.CurrentUserName = QStringLiteral("SERVICE");
    DataMain = &dm;
    TSettings settings;
    ProgramSettings = &settings;
    settings.SetDataModule(&dm);
    settings.LoadIni();
    dm.SetPersOrder();
    {
        // The inner block destroys the form while the settings, the data module and the globals
        // still exist.
        TFormMain form;
        dm.SetMainForm(&form);
        form.SetUser(QStringLiteral("SERVICE"), AllRights, 1, true);
        form.resize(1100, 800);
        form.show();
        ASSERT_TRUE(form.ShowPage(piAnalyse));
        TFrameAnalyse *frame = form.FrameAnalyse();
        for (TViewMode mode : {_Week, _Month, _Year}) {
            // The clock is not replaced in this test, so the demo data must have entries in the
            // current week, month and year for bars to appear.
            form.GotoDay(QDate::currentDate());
            form.SetMode(mode);
            QApplication::processEvents();
            EXPECT_FALSE(frame->Browser().empty()) << mode;
            qint64 total = 0;
            for (qint64 v : frame->Ist)
                total += v;
            // The worked time summed over the frame's list must equal a plain SQL sum. Cost units
            // without an attribute or with 0 or 2 count as working time, 1 and 3 do not, and the
            // end of the period is exclusive.
            EXPECT_EQ(total, Sql(file, QStringLiteral("SELECT SUM(Time100Min) FROM Journal JOIN Cost USING (CostId) "
                                                      "WHERE ActDate >= %1 AND ActDate < %2 AND "
                                                      "(Attrib IS NULL OR Attrib IN (0, 2))")
                                           .arg(DayNo(form.Period().FirstDay)).arg(DayNo(form.Period().LastDay)))
                                 .toLongLong())
                << mode;
            form.grab().save(TestSupport::ScreenshotPath(QStringLiteral("AnalyseDemo%1.png").arg(static_cast<int>(mode))));
        }
        dm.SetMainForm(nullptr);
    }
    // The globals point to local objects and are cleared before these go out of scope, so that no
    // later test finds them.
    ProgramSettings = nullptr;
    DataMain = nullptr;
}

} // namespace
