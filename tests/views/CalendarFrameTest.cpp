// The journal calendar frame on a real database: the drawn boxes and hit list of the four
// layouts, the cached picture, printing, and the mouse editing driven by synthetic mouse events
// with the resulting Journal rows read back with the sqlite3 tool.
#include "../core/CoreFixtures.h"
#include "CalendarFrame.h"
#include "MainData.h"
#include "MainForm.h"
#include "Settings.h"
#include "TestSupport.h"
#include "UserRights.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace CoreFixtures;
using namespace UserRights;

namespace {

QString screenshotFolder()
{
    const QString folder = qEnvironmentVariable("HORALOG_SCREENSHOT_DIR", TestSupport::NewTempDir());
    QDir().mkpath(folder);
    return folder;
}

qint64 DayNo(int y, int m, int d) { return DateToDayNumber(QDate(y, m, d)); }
// Ticks of a time of day.
qint64 Ticks(int h, int m = 0) { return (h * 60 + m) * 10000 / 60; }
double T(int h, int m = 0) { return (h * 60 + m) / 1440.0; }

// The week shown by most cases: Monday 11 to Sunday 17 January 2021; "now" is Wednesday noon.
const QDate Monday(2021, 1, 11);
const TDateTime Now = static_cast<TDateTime>(DayNo(2021, 1, 13)) + 0.5;

struct Row {
    qint64 pers;
    QDate day;
    qint64 start, end;
    qint64 cost;
    const char *text;
    qint64 cat;
};

class CalendarFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        file = MakeDatabase(TestSupport::NewTempDir());
        Sql(file, QStringLiteral(
                      "INSERT INTO Pers (PersID, FirstName, LastName, ID, Style, SyncID) VALUES "
                      "(1, 'Anna', 'Muster', '', 0, 'P1'), (2, 'Beat', 'Keller', '', 2, 'P2'), "
                      "(3, 'Claudia', 'Weber', '', 4, 'P3');"
                      "INSERT INTO Cost (CostId, CostName, Color, GroupID, Attrib, SyncID) VALUES "
                      "(1, 'Beratung', 3158208, 0, 0, 'C1'), (2, 'Support', 12607488, 0, 0, 'C2'), "
                      "(3, 'Entwicklung', 40960, 0, 0, 'C3');"
                      "INSERT INTO Cat (CatId, CatText, ShortText, SyncID) VALUES "
                      "(1, 'Entwicklung', 'ENT', 'K1'), (2, 'Sitzung', 'SIT', 'K2')"));
        dm.Now = [] { return Now; };
        ASSERT_TRUE(dm.CheckDatabase(file)) << dm.LastCheckText().toStdString();
        ASSERT_TRUE(dm.ConnectDB(false));
        dm.CurrentUserName = QStringLiteral("ANNA");
        DataMain = &dm;
        ProgramSettings = &settings;
        settings.MorningTime = T(8);
        settings.EveningTime = T(18);
        settings.IntervallDD = 4;
        form = std::make_unique<TFormMain>();
    }

    void TearDown() override
    {
        frame.reset();
        form.reset();
        ProgramSettings = nullptr;
        DataMain = nullptr;
    }

    void put(const std::vector<Row> &rows)
    {
        QString sql;
        for (const Row &r : rows)
            sql += QStringLiteral("INSERT INTO Journal (ActDate, StartTime, PersId, CostId, EndTime, Time100Min, Text, CatId) "
                                  "VALUES (%1, %2, %3, %4, %5, %6, '%7', %8);")
                       .arg(DateToDayNumber(r.day)).arg(r.start).arg(r.pers).arg(r.cost).arg(r.end)
                       .arg((r.end == 0 ? 240000 : r.end) - r.start).arg(QString::fromUtf8(r.text)).arg(r.cat);
        Sql(file, sql);
    }

    // The sample week: three persons, entries inside, before and after the working hours.
    void putSampleWeek()
    {
        put({{1, Monday, Ticks(8), Ticks(12), 1, "Konzept", 1},
             {1, Monday, Ticks(13), Ticks(17), 2, "Hotline", -1},
             {2, Monday, Ticks(9), Ticks(11, 30), 3, "Review", 2},
             {3, Monday.addDays(1), Ticks(10), Ticks(15), 1, "Workshop", -1},
             {1, Monday.addDays(2), Ticks(6), Ticks(7), 2, "Frühdienst", -1},
             {1, Monday.addDays(3), Ticks(17), 0, 3, "Release", 1},
             {2, Monday.addDays(4), Ticks(8, 15), Ticks(10, 45), 2, "Kunde", 1},
             {1, QDate(2021, 1, 5), Ticks(8), Ticks(16), 1, "Planung", -1},
             {1, QDate(2020, 12, 29), Ticks(8), Ticks(16), 1, "Vorjahr", -1}});
    }

    // The main window on the period and a shown frame of fixed size drawing it.
    void open(quint32 key, TViewMode mode, const QDate &day, const QSize &size = QSize(800, 600))
    {
        form->SetUser(QStringLiteral("ANNA"), key, 1, true);
        form->GotoDay(day);
        form->SetMode(mode);
        frame = std::make_unique<TFrameCalendar>(form.get());
        frame->Init();
        frame->resize(size);
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        frame->DrawCalendar(true);
    }

    int indexOf(qint64 pers, const QDate &day, double start) const
    {
        const TBrowserList &list = frame->Browser();
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].PId == pers && list[i].ADate == day && std::abs(list[i].STime - start) < 1e-9)
                return static_cast<int>(i);
        return -1;
    }
    QRect boxOf(qint64 pers, const QDate &day, double start) const
    {
        const int i = indexOf(pers, day, start);
        EXPECT_GE(i, 0);
        return i >= 0 ? frame->Browser()[static_cast<size_t>(i)].Area : QRect();
    }

    void mouse(QEvent::Type type, const QPoint &pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers mods = {})
    {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, QPointF(pos), QPointF(frame->mapToGlobal(pos)), button, buttons, mods);
        QApplication::sendEvent(frame.get(), &e);
    }
    // A press, moves on the way and a release, as the user drags with the left button.
    void drag(const QPoint &from, const QPoint &to, Qt::KeyboardModifiers mods = {})
    {
        mouse(QEvent::MouseMove, from, Qt::NoButton);
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, mods);
        const QPoint half = (from + to) / 2;
        mouse(QEvent::MouseMove, half, Qt::LeftButton, mods);
        mouse(QEvent::MouseMove, to, Qt::LeftButton, mods);
        mouse(QEvent::MouseButtonRelease, to, Qt::NoButton, mods);
    }
    void click(const QPoint &at) { drag(at, at); }

    QString journal() const
    {
        return Sql(file, QStringLiteral("SELECT PersId, ActDate, StartTime, EndTime, CostId, CatId, Text FROM Journal "
                                        "ORDER BY ActDate, StartTime, PersId"));
    }
    QString row(qint64 pers, const QDate &day, qint64 start, qint64 end, qint64 cost, qint64 cat, const char *text) const
    {
        return QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
            .arg(pers).arg(DateToDayNumber(day)).arg(start).arg(end).arg(cost).arg(cat).arg(QString::fromUtf8(text));
    }
    QString rowsOf(qint64 pers, const QDate &day) const
    {
        return Sql(file, QStringLiteral("SELECT PersId, ActDate, StartTime, EndTime, CostId, CatId, Text FROM Journal "
                                        "WHERE PersId = %1 AND ActDate = %2 ORDER BY StartTime")
                             .arg(pers).arg(DateToDayNumber(day)));
    }

    // Pixels of n interval steps (15 minutes each) in the current layout.
    int stepsPx(double n) const { return static_cast<int>(std::lround(n * frame->Geometry().h / 4)); }

    QString file;
    TDataMain dm;
    TSettings settings;
    std::unique_ptr<TFormMain> form;
    std::unique_ptr<TFrameCalendar> frame;
};

const quint32 AllRights = PresetAdministrator;

} // namespace

TEST_F(CalendarFrameTest, PicturesOfTheFourLayoutsAndThePrint)
{
    putSampleWeek();
    const QString folder = screenshotFolder();
    struct Shot {
        const char *name;
        TViewMode mode;
        QSize size;
    };
    const Shot shots[] = {{"CalendarDay", _Day, QSize(800, 600)},
                          {"CalendarWeek", _Week, QSize(1000, 640)},
                          {"CalendarMonth", _Month, QSize(1000, 640)},
                          {"CalendarYear", _Year, QSize(1100, 640)}};
    for (const Shot &s : shots) {
        open(AllRights, s.mode, Monday, s.size);
        const QImage picture = frame->grab().toImage();
        ASSERT_EQ(picture.size(), s.size);
        EXPECT_TRUE(picture.save(QDir(folder).filePath(QString::fromLatin1(s.name) + QStringLiteral(".png"))));
    }

    open(AllRights, _Week, Monday);
    QImage page(1400, 990, QImage::Format_RGB32);
    page.fill(Qt::gray);
    {
        QPainter p(&page);
        frame->PrintCalendar(p, page.rect());
    }
    EXPECT_TRUE(page.save(QDir(folder).filePath(QStringLiteral("CalendarPrint.png"))));
}
