// The journal calendar frame on a real database: the drawn boxes and hit list of the four
// layouts, the cached picture, printing, and the mouse editing driven by synthetic mouse events
// with the resulting Journal rows read back with the sqlite3 tool.
#include "tests/data/CoreFixtures.h"
#include "views/CalendarFrame.h"
#include "views/ClipboardForm.h"
#include "data/MainData.h"
#include "views/MainForm.h"
#include "data/Settings.h"
#include "tests/support/TestSupport.h"
#include "data/UserRights.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace CoreFixtures;
using namespace UserRights;

namespace {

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
        dm.Now = [this] { return now; };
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

    // The main window of that size on the period, showing its calendar page.
    void open(quint32 key, TViewMode mode, const QDate &day, const QSize &size = QSize(900, 700))
    {
        form->SetUser(QStringLiteral("ANNA"), key, 1, true);
        form->GotoDay(day);
        form->SetMode(mode);
        form->resize(size);
        form->show();
        ASSERT_TRUE(form->ShowPage(piCalendar));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        frame = form->FrameCalendar();
        ASSERT_TRUE(frame->isVisible());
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
        QApplication::sendEvent(frame, &e);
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

    TDateTime now = Now;
    QString file;
    TDataMain dm;
    TSettings settings;
    std::unique_ptr<TFormMain> form;
    TFrameCalendar *frame = nullptr;
};

const quint32 AllRights = PresetAdministrator;

} // namespace

TEST_F(CalendarFrameTest, PicturesOfTheFourLayoutsAndThePrint)
{
    putSampleWeek();
    const QString folder = TestSupport::ScreenshotFolder();
    struct Shot {
        const char *name;
        TViewMode mode;
        QSize size;
    };
    const Shot shots[] = {{"CalendarDay", _Day, QSize(800, 600)},
                          {"CalendarWeek", _Week, QSize(1000, 760)},
                          {"CalendarMonth", _Month, QSize(1000, 760)},
                          {"CalendarYear", _Year, QSize(1100, 760)}};
    for (const Shot &s : shots) {
        open(AllRights, s.mode, Monday, s.size);
        const QImage picture = frame->grab().toImage();
        ASSERT_EQ(picture.size(), frame->size());
        EXPECT_TRUE(picture.save(QDir(folder).filePath(QString::fromLatin1(s.name) + QStringLiteral(".png"))));
        EXPECT_TRUE(form->grab().save(QDir(folder).filePath(QStringLiteral("Main") + QString::fromLatin1(s.name) + QStringLiteral(".png"))));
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

TEST_F(CalendarFrameTest, EntriesOfThePeriodAreDrawnWhereTheGeometryPutsThem)
{
    putSampleWeek();
    open(AllRights, _Week, Monday);
    const TCalendarGeometry &g = frame->Geometry();
    // Seven entries of the week; the ones of 5 January and 29 December lie outside it.
    ASSERT_EQ(frame->Browser().size(), 7u);
    const double m = T(8), e = T(18);
    EXPECT_EQ(boxOf(1, Monday, T(8)), g.EntryBox(0, 0, 1, T(8), T(12), m, e));
    EXPECT_EQ(boxOf(2, Monday, T(9)), g.EntryBox(0, 0, 2, T(9), T(11, 30), m, e));
    EXPECT_EQ(boxOf(3, Monday.addDays(1), T(10)), g.EntryBox(1, 0, 3, T(10), T(15), m, e));
    // Before the morning: a thin box at the top edge of the cell; up to 24:00: down to the bottom.
    const QRect early = boxOf(1, Monday.addDays(2), T(6));
    EXPECT_EQ(early.top(), g.TopY + 1);
    EXPECT_GE(early.height(), TCalendarGeometry::MinClippedBox);
    const QRect late = boxOf(1, Monday.addDays(3), T(17));
    EXPECT_EQ(late.bottom(), g.TopY + static_cast<int>(10 * g.h) - 1);
    const TBrowser &b = frame->Browser()[static_cast<size_t>(indexOf(1, Monday.addDays(3), T(17)))];
    EXPECT_EQ(b.ETime, 1.0);
    EXPECT_EQ(b.Pers, QStringLiteral("Anna Muster"));
    EXPECT_EQ(b.Text, QStringLiteral("Release"));
    EXPECT_EQ(b.CId, 3);
    EXPECT_EQ(b.WId, 1);

    // The cost colour outlines the box, the hatch shows the person's style inside it; without
    // hatching (the settings' choice) the inside stays white.
    const QRect box = boxOf(1, Monday, T(8));
    auto hatchPixels = [&] {
        const QImage picture = frame->CachedImage();
        EXPECT_EQ(picture.pixelColor(box.left(), box.top() + box.height() / 2), QColor(0xC0, 0x30, 0x30));
        int n = 0;
        for (int y = box.top() + 20; y < box.bottom() - 2; ++y)
            for (int x = box.left() + 2; x < box.right() - 2; ++x)
                n += picture.pixelColor(x, y) == QColor(0xC0, 0x30, 0x30);
        return n;
    };
    EXPECT_GT(hatchPixels(), 0);
    settings.ColError = true;
    frame->DrawCalendar(true);
    EXPECT_EQ(hatchPixels(), 0);
    settings.ColError = false;

    // Only the own person's entries when the rights say so, each in the full column.
    open(AllRights | Bit(rbCalendarOne), _Week, Monday);
    ASSERT_EQ(frame->Browser().size(), 4u);
    for (const TBrowser &entry : frame->Browser())
        EXPECT_EQ(entry.PId, 1);
    EXPECT_EQ(boxOf(1, Monday, T(8)), frame->Geometry().EntryBox(0, 0, 1, T(8), T(12), m, e));

    // The month shows its own days only; the year puts every entry in its day and month.
    open(AllRights, _Month, Monday);
    EXPECT_EQ(frame->Browser().size(), 8u);
    EXPECT_EQ(indexOf(1, QDate(2020, 12, 29), T(8)), -1);
    EXPECT_EQ(boxOf(1, QDate(2021, 1, 5), T(8)), frame->Geometry().EntryBox(1, 1, 1, T(8), T(16), m, e));
    open(AllRights, _Year, Monday);
    EXPECT_EQ(frame->Browser().size(), 8u);
    EXPECT_EQ(boxOf(3, Monday.addDays(1), T(10)), frame->Geometry().EntryBox(11, 0, 3, T(10), T(15), m, e));

    // Entries whose cost unit is gone are not drawn (nor clickable).
    Sql(file, QStringLiteral("DELETE FROM Cost WHERE CostId = 3"));
    frame->DrawCalendar(true);
    EXPECT_EQ(frame->Browser().size(), 6u);
    for (const TBrowser &entry : frame->Browser())
        EXPECT_NE(entry.CId, 3);
}

TEST_F(CalendarFrameTest, PrintingIsWhiteWithOutlinesOnly)
{
    putSampleWeek();
    open(AllRights, _Week, Monday);
    const TBrowserList screenList = frame->Browser();
    QImage page(1400, 990, QImage::Format_RGB32);
    page.fill(Qt::gray);
    {
        QPainter p(&page);
        frame->PrintCalendar(p, page.rect());
    }
    // The margin around the grid is white, not the window colour or what the page held.
    EXPECT_EQ(page.pixelColor(2, page.height() - 2), QColor(Qt::white));
    // Inside a box no hatch line: all white; its outline in the cost colour.
    TCalendarGeometry g;
    g.SetTimeFormatLength(frame->Geometry().TimeFormatChars);
    QPainter measure(&page);
    const QRect box = [&] {
        // The box of Anna's Monday morning on the page: found as the red outline's run.
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width() / 7; ++x)
                if (page.pixelColor(x, y) == QColor(0xC0, 0x30, 0x30) && page.pixelColor(x + 1, y) == QColor(0xC0, 0x30, 0x30)) {
                    int r = x;
                    while (page.pixelColor(r + 1, y) == QColor(0xC0, 0x30, 0x30))
                        ++r;
                    int b = y;
                    while (page.pixelColor(x, b + 1) == QColor(0xC0, 0x30, 0x30))
                        ++b;
                    return QRect(QPoint(x, y), QPoint(r, b));
                }
        return QRect();
    }();
    measure.end();
    ASSERT_TRUE(box.isValid());
    ASSERT_GT(box.height(), 100);
    int nonWhite = 0;
    for (int y = box.top() + 20; y < box.bottom() - 2; ++y)
        for (int x = box.left() + 2; x < box.right() - 2; ++x)
            nonWhite += page.pixelColor(x, y) != QColor(Qt::white);
    EXPECT_EQ(nonWhite, 0);
    // The screen's hit list and picture are those of the screen again.
    EXPECT_EQ(frame->Browser().size(), screenList.size());
    for (size_t i = 0; i < screenList.size(); ++i)
        EXPECT_EQ(frame->Browser()[i].Area, screenList[i].Area);
}

namespace {

// A word of pdftotext's bounding-box output, in points from the top left of the page.
struct PdfWord {
    QString text;
    QRectF box;
};

std::vector<PdfWord> PdfWords(const QString &pdf, int page)
{
    const QString html = TestSupport::Run(
        QStringLiteral("pdftotext"),
        {QStringLiteral("-bbox"), QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"), QString::number(page), pdf,
         QStringLiteral("-")});
    static const QRegularExpression word(QStringLiteral(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    std::vector<PdfWord> words;
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        words.push_back({m.captured(5), QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                               QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()))});
    }
    return words;
}

int CountWord(const std::vector<PdfWord> &words, const QString &text)
{
    return static_cast<int>(std::count_if(words.begin(), words.end(), [&](const PdfWord &w) { return w.text == text; }));
}

// The geometry the screen's hit tests and gestures work with.
QString GeometryText(const TCalendarGeometry &g)
{
    return QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 first %9 last %10")
        .arg(g.NoWeek).arg(g.NoDay).arg(g.h).arg(g.w).arg(g.hd).arg(g.TopY).arg(g.LeftX).arg(g.hweek)
        .arg(QString::number(g.CellRect(0, 0).x()) + QLatin1Char(',') + QString::number(g.CellRect(0, 0).y()))
        .arg(QString::number(g.CellRect(g.NoDay, std::max(0, g.NoWeek)).right()) + QLatin1Char(',')
             + QString::number(g.CellRect(g.NoDay, std::max(0, g.NoWeek)).bottom()));
}

} // namespace

// The calendar's "&Drucken..." with a PDF file as the printer: whatever the dialog was left at,
// the page is A4 landscape in the job "Hor@log", one per copy, and carries the layout's captions,
// all of them on the paper (the bottom row's hour label used to run off its edge); afterwards the
// screen's geometry and hit list are those of before.
TEST_F(CalendarFrameTest, PrintCommandPutsEachLayoutOnALandscapePage)
{
    putSampleWeek();
    struct Expected {
        const char *word;
        int count;
    };
    struct Case {
        const char *name;
        TViewMode mode;
        int copies;
        QPageSize::PageSizeId paper;
        std::vector<Expected> words;
    };
    const Case cases[] = {
        {"Day", _Day, 1, QPageSize::A4, {{"Mo", 1}, {"11.01.21", 1}, {"08:00", 2}, {"18:00", 2}, {"ENT", 1}, {"SIT", 1}}},
        {"Week", _Week, 2, QPageSize::A4, {{"Mo", 1}, {"So", 1}, {"17.01.21", 1}, {"08:00", 2}, {"18:00", 2}, {"ENT", 3}}},
        {"Month", _Month, 1, QPageSize::A4, {{"28.12.20", 1}, {"31.01.21", 1}, {"08:00", 10}, {"18:00", 10}}},
        {"Year", _Year, 1, QPageSize::A4, {{"Jan.", 2}, {"Dez.", 2}, {"31", 2}}},
        // Larger paper: the same page, only bigger.
        {"WeekA3", _Week, 1, QPageSize::A3, {{"Mo", 1}, {"So", 1}, {"08:00", 2}, {"18:00", 2}, {"ENT", 3}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        open(AllRights, c.mode, Monday);
        const QString screen = GeometryText(frame->Geometry());
        const TBrowserList screenList = frame->Browser();
        const QString pdf = QDir(TestSupport::NewTempDir()).filePath(QStringLiteral("Kalender.pdf"));
        int dialogs = 0;
        form->ExecCalendarPrintDialog = [&](QPrinter &printer) {
            ++dialogs;
            EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            printer.setPageSize(QPageSize(c.paper));
            // The user turned the page upright: the calendar is printed landscape all the same.
            printer.setPageOrientation(QPageLayout::Portrait);
            printer.setCopyCount(c.copies);
            return true;
        };
        frame->PrintAction()->trigger();
        ASSERT_EQ(dialogs, 1);
        ASSERT_TRUE(QFile::exists(pdf));

        const QString info = TestSupport::Run(QStringLiteral("pdfinfo"), {pdf});
        EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("^Title: +Hor@log$"), QRegularExpression::MultilineOption)))
            << info.toStdString();
        const QSizeF paper = QPageSize(c.paper).size(QPageSize::Point);
        EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("^Page size: +%1 x %2 pts \\(%3\\)$")
                                                         .arg(qRound(paper.height())).arg(qRound(paper.width()))
                                                         .arg(QPageSize(c.paper).key()),
                                                     QRegularExpression::MultilineOption)))
            << info.toStdString();
        EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("^Pages: +%1$").arg(c.copies),
                                                     QRegularExpression::MultilineOption)))
            << info.toStdString();

        std::vector<PdfWord> first;
        for (int page = 1; page <= c.copies; ++page) {
            const std::vector<PdfWord> words = PdfWords(pdf, page);
            for (const Expected &e : c.words)
                EXPECT_EQ(CountWord(words, QString::fromLatin1(e.word)), e.count) << e.word << " on page " << page;
            for (const PdfWord &w : words)
                EXPECT_TRUE(QRectF(0, 0, paper.height(), paper.width()).contains(w.box))
                    << w.text.toStdString() << " at " << w.box.left() << "," << w.box.top() << " - " << w.box.right() << ","
                    << w.box.bottom();
            if (page == 1)
                first = words;
            else
                EXPECT_EQ(words.size(), first.size()) << "each copy is the same page";
        }

        // Rendered: a drawing, not an empty page; kept to be looked at.
        const QString png = QDir(TestSupport::ScreenshotFolder()).filePath(QStringLiteral("CalendarPrinted%1").arg(QString::fromLatin1(c.name)));
        TestSupport::Run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-png"),
                                                      QStringLiteral("-singlefile"), QStringLiteral("-f"), QStringLiteral("1"),
                                                      QStringLiteral("-l"), QStringLiteral("1"), pdf, png});
        const QImage rendered(png + QStringLiteral(".png"));
        ASSERT_FALSE(rendered.isNull());
        EXPECT_GT(rendered.width(), rendered.height());
        qint64 inked = 0;
        for (int y = 0; y < rendered.height(); ++y)
            for (int x = 0; x < rendered.width(); ++x)
                inked += rendered.pixelColor(x, y) != QColor(Qt::white);
        EXPECT_GT(inked, rendered.width() * rendered.height() / 50);

        EXPECT_EQ(GeometryText(frame->Geometry()), screen);
        ASSERT_EQ(frame->Browser().size(), screenList.size());
        for (size_t i = 0; i < screenList.size(); ++i)
            EXPECT_EQ(frame->Browser()[i].Area, screenList[i].Area);
    }
}

// The header grows with the print font after the rows are laid out; on a page of many pixels
// that pushed the last row and its hour label off the paper. Every word stays on the page, the
// last hour label of the last row included.
TEST_F(CalendarFrameTest, PrintedLabelsStayOnThePaperOnPagesOfManyPixels)
{
    putSampleWeek();
    for (const int dpi : {600, 1200}) {
        for (const TViewMode mode : {_Day, _Week, _Month}) {
            SCOPED_TRACE(QStringLiteral("%1 dpi, mode %2").arg(dpi).arg(static_cast<int>(mode)).toStdString());
            open(AllRights, mode, Monday);
            const QString pdf = QDir(TestSupport::NewTempDir()).filePath(QStringLiteral("Seite.pdf"));
            {
                QPdfWriter writer(pdf);
                writer.setResolution(dpi);
                writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF()));
                QPainter p(&writer);
                frame->PrintCalendar(p, QRect(0, 0, writer.width(), writer.height()));
            }
            const std::vector<PdfWord> words = PdfWords(pdf, 1);
            EXPECT_GE(CountWord(words, QStringLiteral("18:00")), 2);
            for (const PdfWord &w : words)
                EXPECT_TRUE(QRectF(0, 0, 841.89, 595.276).contains(w.box))
                    << w.text.toStdString() << " ends at " << w.box.right() << "," << w.box.bottom();
        }
    }
}

// Cancelling the printer dialog prints nothing, a printer that fails is reported; the pop-up offers "&Drucken..." only to users
// with the print right, and its other item copies the calendar's picture.
TEST_F(CalendarFrameTest, CalendarPopupPrintsOnlyWhenConfirmedAndAllowed)
{
    putSampleWeek();
    open(AllRights, _Week, Monday);
    const QString screen = GeometryText(frame->Geometry());
    const QString pdf = QDir(TestSupport::NewTempDir()).filePath(QStringLiteral("Kalender.pdf"));
    form->ExecCalendarPrintDialog = [&](QPrinter &printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return false;
    };
    frame->PrintAction()->trigger();
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_EQ(GeometryText(frame->Geometry()), screen);
    EXPECT_FALSE(form->IsErrorStatusShown());

    // A printer that cannot be opened (here a file in a missing folder) is said so, not passed
    // over as printed.
    const QString unwritable = QDir(TestSupport::NewTempDir()).filePath(QStringLiteral("fehlt/Kalender.pdf"));
    form->ExecCalendarPrintDialog = [&](QPrinter &printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(unwritable);
        return true;
    };
    frame->PrintAction()->trigger();
    EXPECT_FALSE(QFile::exists(unwritable));
    EXPECT_EQ(form->ErrorStatusText(), QStringLiteral("Der Kalender konnte nicht gedruckt werden"));
    EXPECT_EQ(GeometryText(frame->Geometry()), screen);

    struct Case {
        quint32 key;
        bool printable;
    };
    for (const Case &c : {Case{AllRights, true}, Case{AllRights | Bit(rbNoPrint), false}}) {
        open(c.key, _Week, Monday);
        const QPoint at = frame->rect().center();
        QContextMenuEvent menu(QContextMenuEvent::Mouse, at, frame->mapToGlobal(at));
        QApplication::sendEvent(frame, &menu);
        EXPECT_TRUE(frame->PopupMenu()->isVisible());
        EXPECT_EQ(frame->PrintAction()->isEnabled(), c.printable) << std::hex << c.key;
        EXPECT_TRUE(frame->PopupMenu()->grab().save(
            TestSupport::ScreenshotPath(c.printable ? QStringLiteral("CalendarPopup.png") : QStringLiteral("CalendarPopupNoPrint.png"))));
        frame->PopupMenu()->hide();
    }

    bool copied = false;
    form->ClipboardOpened = [&](TFormClipboard &) {
        copied = true;
        return true;
    };
    QApplication::clipboard()->clear();
    frame->PopupMenu()->actions().at(0)->trigger();
    EXPECT_TRUE(copied);
    EXPECT_EQ(QApplication::clipboard()->pixmap().size(), frame->size());
}

TEST_F(CalendarFrameTest, PaintsComeFromTheCacheUntilDataOrSizeChange)
{
    putSampleWeek();
    open(AllRights, _Week, Monday);
    const int built = frame->CacheBuilds();
    for (int i = 0; i < 3; ++i)
        frame->repaint();
    EXPECT_EQ(frame->CacheBuilds(), built);

    // A change in the shown period redraws it; one after the period does not.
    form->JournalUpdated(DayNo(2021, 1, 20));
    EXPECT_EQ(frame->CacheBuilds(), built);
    put({{1, Monday.addDays(2), Ticks(9), Ticks(10), 1, "Neu", -1}});
    form->JournalUpdated(DateToDayNumber(Monday.addDays(2)));
    EXPECT_EQ(frame->CacheBuilds(), built + 1);
    EXPECT_GE(indexOf(1, Monday.addDays(2), T(9)), 0);

    // Decimal hours: the hour labels are drawn again.
    const int beforeFormat = frame->CacheBuilds();
    dm.UseIndustrieMinutes = true;
    form->ChangedTimeFormat();
    EXPECT_EQ(frame->CacheBuilds(), beforeFormat + 1);
    dm.UseIndustrieMinutes = false;

    const QSize before = frame->size();
    form->resize(form->width() + 100, form->height() - 100);
    ASSERT_NE(frame->size(), before);
    EXPECT_GT(frame->CacheBuilds(), built + 1);
    EXPECT_EQ(frame->CachedImage().size(), frame->size() * frame->devicePixelRatioF());
    EXPECT_EQ(boxOf(1, Monday, T(8)), frame->Geometry().EntryBox(0, 0, 1, T(8), T(12), T(8), T(18)));

    // On another page the calendar waits until it is shown again, then draws once.
    ASSERT_TRUE(form->ShowPage(piJournal));
    const int hiddenBuilt = frame->CacheBuilds();
    put({{1, Monday.addDays(4), Ticks(14), Ticks(15), 1, "Später", -1}});
    form->JournalUpdated(DateToDayNumber(Monday.addDays(4)));
    form->Later();
    form->Earlier();
    EXPECT_EQ(frame->CacheBuilds(), hiddenBuilt);
    ASSERT_TRUE(form->ShowPage(piCalendar));
    EXPECT_EQ(frame->CacheBuilds(), hiddenBuilt + 1);
    EXPECT_GE(indexOf(1, Monday.addDays(4), T(14)), 0);
}

TEST_F(CalendarFrameTest, DragMovesBySnappedStepsOrToAnotherDay)
{
    open(AllRights, _Week, Monday);
    struct Case {
        const char *name;
        double steps;   // vertical drag in interval steps
        int days;       // horizontal drag in day columns
        QDate day;
        qint64 start, end;
    };
    const Case cases[] = {
        {"two steps down", 2, 0, Monday, Ticks(13, 30), Ticks(17, 30)},
        // Upwards the added half step rounds toward zero: nearly four steps of pixels give three.
        {"three steps up", -3.7, 0, Monday, Ticks(12, 15), Ticks(16, 15)},
        {"less than a step up snaps to nothing", -0.8, 0, Monday, Ticks(13), Ticks(17)},
        {"one day later", 0, 1, Monday.addDays(1), Ticks(13), Ticks(17)},
        {"two days later, the height ignored", 2, 2, Monday.addDays(2), Ticks(13), Ticks(17)},
    };
    for (const Case &c : cases) {
        Sql(file, QStringLiteral("DELETE FROM Journal"));
        put({{1, Monday, Ticks(13), Ticks(17), 2, "Hotline", 1}});
        frame->DrawCalendar(true);
        const QRect box = boxOf(1, Monday, T(13));
        const QPoint from(box.center().x(), box.top() + 40);
        const QPoint to = from + QPoint(static_cast<int>(c.days * frame->Geometry().w), stepsPx(c.steps));
        // Every drag is longer than a click.
        ASSERT_GT(std::abs(to.y() - from.y()) + std::abs(to.x() - from.x()), TCalendarGeometry::DragThreshold) << c.name;
        drag(from, to);
        EXPECT_EQ(journal(), row(1, c.day, c.start, c.end, 2, 1, "Hotline")) << c.name;
        EXPECT_EQ(frame->DragMode(), _Off);
        EXPECT_EQ(frame->CursorKind(), TCalendarCursor::Default);
        EXPECT_LE(frame->LastRect().top(), 0) << "rubber band left on the screen: " << c.name;
    }
}

TEST_F(CalendarFrameTest, CtrlCopiesAndTheCursorFollowsTheKey)
{
    putSampleWeek();
    open(AllRights, _Week, Monday);
    const QRect box = boxOf(1, Monday, T(13));
    const QPoint from(box.center().x(), box.top() + 40);
    const QPoint to = from + QPoint(static_cast<int>(frame->Geometry().w), stepsPx(4));
    mouse(QEvent::MouseMove, from, Qt::NoButton);
    mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
    mouse(QEvent::MouseMove, from + QPoint(0, stepsPx(4)), Qt::LeftButton);
    EXPECT_EQ(frame->CursorKind(), TCalendarCursor::Drag);
    EXPECT_EQ(form->ErrorStatusText(), QStringLiteral("Verschiebe Eintrag um 01:00"));
    EXPECT_EQ(frame->LastRect(), frame->Geometry().RubberBand(0, 0, 1, T(14), T(18), T(8), T(18)));
    // On the next day the times stay.
    mouse(QEvent::MouseMove, to, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(frame->CursorKind(), TCalendarCursor::Copy);
    EXPECT_EQ(form->ErrorStatusText(), QStringLiteral("Kopiere Eintrag um 1 Tag(e)"));
    EXPECT_EQ(frame->LastRect(), frame->Geometry().RubberBand(1, 0, 1, T(13), T(17), T(8), T(18)));
    frame->grab().save(QDir(TestSupport::ScreenshotFolder()).filePath(QStringLiteral("CalendarRubberBand.png")));
    frame->CtrlPressKey(false);
    EXPECT_EQ(frame->CursorKind(), TCalendarCursor::Drag);
    frame->CtrlPressKey(true);
    EXPECT_EQ(frame->CursorKind(), TCalendarCursor::Copy);
    // The key state at the release decides.
    mouse(QEvent::MouseButtonRelease, to, Qt::NoButton, Qt::ControlModifier);
    EXPECT_EQ(rowsOf(1, Monday), row(1, Monday, Ticks(8), Ticks(12), 1, 1, "Konzept") + QLatin1Char('\n') +
                                     row(1, Monday, Ticks(13), Ticks(17), 2, -1, "Hotline"));
    EXPECT_EQ(rowsOf(1, Monday.addDays(1)), row(1, Monday.addDays(1), Ticks(13), Ticks(17), 2, -1, "Hotline"));
    // A copy onto its own original overlaps it.
    drag(from, from + QPoint(0, stepsPx(4)), Qt::ControlModifier);
    EXPECT_EQ(form->ErrorStatusText(), QStringLiteral("Schon belegt zu dieser Zeit"));
    EXPECT_EQ(rowsOf(1, Monday).count(QLatin1Char('\n')), 1);
    // Outside a gesture the key changes nothing.
    frame->CtrlPressKey(true);
    EXPECT_EQ(frame->CursorKind(), TCalendarCursor::Default);
}

TEST_F(CalendarFrameTest, EdgesResizeTheEntry)
{
    open(AllRights, _Week, Monday);
    struct Case {
        const char *name;
        bool top;
        double steps;
        qint64 start, end;
        const char *status; // feedback while dragging
    };
    const Case cases[] = {
        {"top up", true, -2, Ticks(12, 30), Ticks(17), "Vergrössere Eintrag um 00:30"},
        {"bottom down", false, 3, Ticks(13), Ticks(17, 45), "Vergrössere Eintrag um 00:45"},
        {"bottom up", false, -4, Ticks(13), Ticks(16), "Verkleinere Eintrag um 01:00"},
        {"top down", true, 1, Ticks(13, 15), Ticks(17), "Verkleinere Eintrag um 00:15"},
    };
    for (const Case &c : cases) {
        Sql(file, QStringLiteral("DELETE FROM Journal"));
        put({{1, Monday, Ticks(13), Ticks(17), 2, "Hotline", -1}});
        frame->DrawCalendar(true);
        const QRect box = boxOf(1, Monday, T(13));
        const QPoint from(box.center().x(), c.top ? box.top() + 2 : box.bottom() - 2);
        const QPoint to = from + QPoint(0, stepsPx(c.steps));
        mouse(QEvent::MouseMove, from, Qt::NoButton);
        EXPECT_EQ(frame->CursorKind(), TCalendarCursor::Size) << c.name;
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
        EXPECT_EQ(frame->DragMode(), c.top ? _SizeTop : _SizeBottom) << c.name;
        mouse(QEvent::MouseMove, to, Qt::LeftButton);
        EXPECT_EQ(form->ErrorStatusText(), QString::fromUtf8(c.status)) << c.name;
        mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
        EXPECT_EQ(journal(), row(1, Monday, c.start, c.end, 2, -1, "Hotline")) << c.name;
    }
}

// In the month layout an hour is a few pixels high: a click on an edge, taken as a drag, would
// shorten the entry by the press's distance from the edge.
TEST_F(CalendarFrameTest, ClickOnAnEdgeOpensTheEntryAndChangesNothing)
{
    putSampleWeek();
    open(AllRights, _Month, Monday);
    ASSERT_LT(frame->Geometry().h, 12);
    std::vector<QString> opened;
    frame->OnMutate = [&](qint64 pers, const QDate &date, double start, double finish, const QString &text,
                          qint64 cost, qint64 cat) {
        opened.push_back(QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                             .arg(pers).arg(date.toString(Qt::ISODate)).arg(TimeToTicks(start)).arg(finish)
                             .arg(text).arg(cost).arg(cat));
    };
    const QString before = journal();
    const QRect box = boxOf(1, Monday, T(8));
    for (int y : {box.bottom() - 5, box.top() + 5, box.bottom(), box.top()})
        click(QPoint(box.center().x(), y));
    EXPECT_EQ(journal(), before);
    ASSERT_EQ(opened.size(), 4u);
    EXPECT_EQ(opened[0], QStringLiteral("1|2021-01-11|80000|0.5|Konzept|1|1"));
    // An entry up to 24:00 opens with the end 1.0; one before the morning is still clickable.
    opened.clear();
    open(AllRights, _Week, Monday);
    click(boxOf(1, Monday.addDays(3), T(17)).center());
    click(boxOf(1, Monday.addDays(2), T(6)).center());
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], QStringLiteral("1|2021-01-14|170000|1|Release|3|1"));
    EXPECT_EQ(opened[1], QStringLiteral("1|2021-01-13|60000|0.291667|Frühdienst|2|-1"));
}

TEST_F(CalendarFrameTest, DropOnATakenTimeLeavesEverything)
{
    putSampleWeek();
    open(AllRights, _Week, Monday);
    const QString before = journal();
    const QRect box = boxOf(1, Monday, T(8));
    const QPoint from(box.center().x(), box.top() + 8);
    // Down by 1:30: 09:30 to 13:30 overlaps the afternoon entry; the drop point is on the box itself.
    for (Qt::KeyboardModifiers mods : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ControlModifier)}) {
        drag(from, from + QPoint(0, stepsPx(6)), mods);
        EXPECT_EQ(journal(), before);
        EXPECT_EQ(form->ErrorStatusText(), QStringLiteral("Schon belegt zu dieser Zeit"));
    }
    // Over another entry the cursor refuses the drop.
    const QRect other = boxOf(2, Monday, T(9));
    mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
    mouse(QEvent::MouseMove, other.center(), Qt::LeftButton);
    EXPECT_EQ(frame->CursorKind(), TCalendarCursor::NoDrop);
    mouse(QEvent::MouseButtonRelease, other.center(), Qt::NoButton);
    EXPECT_EQ(journal(), before);
}

TEST_F(CalendarFrameTest, FailedWriteKeepsTheOldEntry)
{
    putSampleWeek();
    open(AllRights, _Week, Monday);
    // The cost unit disappears behind the calendar's back: the new row is refused.
    Sql(file, QStringLiteral("DELETE FROM Cost WHERE CostId = 2"));
    const QString before = journal();
    const QRect box = boxOf(1, Monday, T(13));
    drag(QPoint(box.center().x(), box.top() + 40), QPoint(box.center().x(), box.top() + 40 + stepsPx(2)));
    EXPECT_EQ(journal(), before);
    EXPECT_TRUE(form->IsErrorStatusShown());
    EXPECT_FALSE(form->ErrorStatusText().isEmpty());
}

TEST_F(CalendarFrameTest, OtherPersonsEntriesNeedTheRight)
{
    putSampleWeek();
    open(AllRights & ~Bit(rbChangeAll), _Week, Monday);
    int opened = 0;
    frame->OnMutate = [&](qint64, const QDate &, double, double, const QString &, qint64, qint64) { ++opened; };
    const QString before = journal();
    const QRect box = boxOf(2, Monday, T(9));
    drag(QPoint(box.center().x(), box.top() + 20), QPoint(box.center().x(), box.top() + 20 + stepsPx(2)));
    EXPECT_EQ(journal(), before);
    EXPECT_EQ(form->ErrorStatusText(), QStringLiteral("Keine Berechtigung zum Ändern fremder Einträge"));
    click(box.center());
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(form->ErrorStatusText(), QStringLiteral("Keine Berechtigung zum Ändern fremder Einträge"));
    // The own entry may be changed.
    click(boxOf(1, Monday, T(8)).center());
    EXPECT_EQ(opened, 1);
}

TEST_F(CalendarFrameTest, TheMonthLockGuardsSourceAndTarget)
{
    // Thursday 8 April 2021: the March days of the week of 29 March are locked, April's are not.
    now = static_cast<TDateTime>(DayNo(2021, 4, 8)) + 0.4;
    const QDate mon(2021, 3, 29);
    put({{1, mon, Ticks(9), Ticks(10), 1, "März", -1}, {1, mon.addDays(3), Ticks(9), Ticks(10), 1, "April", -1}});
    struct Case {
        const char *name;
        bool lock;
        QDate from;
        int days;
        bool moved;
    };
    const Case cases[] = {
        {"locked source", true, mon, 4, false},
        {"locked target", true, mon.addDays(3), -1, false},
        {"open days", true, mon.addDays(3), 1, true},
        {"without the lock right", false, mon, 1, true},
    };
    for (const Case &c : cases) {
        Sql(file, QStringLiteral("DELETE FROM Journal"));
        put({{1, mon, Ticks(9), Ticks(10), 1, "März", -1}, {1, mon.addDays(3), Ticks(9), Ticks(10), 1, "April", -1}});
        open(AllRights | (c.lock ? Bit(rbLockOldEntries) : 0), _Week, mon);
        const QString before = journal();
        const QRect box = boxOf(1, c.from, T(9));
        const QPoint from(box.center().x(), box.top() + 20);
        drag(from, from + QPoint(static_cast<int>(c.days * frame->Geometry().w), 0));
        EXPECT_EQ(rowsOf(1, c.from).isEmpty(), c.moved) << c.name;
        EXPECT_EQ(rowsOf(1, c.from.addDays(c.days)).isEmpty(), !c.moved) << c.name;
        if (!c.moved) {
            EXPECT_EQ(journal(), before) << c.name;
            EXPECT_EQ(form->ErrorStatusText(), QStringLiteral("Gesperrter alter Eintrag")) << c.name;
        }
    }
}

TEST_F(CalendarFrameTest, DrawingARangeHandsTheSnappedTimesToTheEntryDialog)
{
    putSampleWeek();
    open(AllRights, _Week, Monday);
    std::vector<QString> calls;
    frame->OnNewCalendar = [&](qint64 pers, const QDate &date, double start, double finish) {
        calls.push_back(QStringLiteral("%1|%2|%3|%4").arg(pers).arg(date.toString(Qt::ISODate)).arg(TimeToStr24(start), TimeToStr24(finish)));
    };
    const TCalendarGeometry &g = frame->Geometry();
    // Tuesday, pressed in Claudia's sub-column next to her entry: the range goes to Anna's own.
    const int x = g.LeftX + static_cast<int>(1 * g.w + 0.95 * g.w * 2.5 / 3);
    const int y9 = g.TopY + static_cast<int>(1 * g.h);
    const QPoint end(x, y9 + static_cast<int>(1.5 * g.h) + 3);
    mouse(QEvent::MouseButtonPress, QPoint(x, y9 + 7), Qt::LeftButton);
    EXPECT_EQ(frame->DragMode(), _New);
    mouse(QEvent::MouseMove, end, Qt::LeftButton);
    EXPECT_EQ(form->ErrorStatusText(), QStringLiteral("Neuer Eintrag von 09:00 bis 10:30"));
    EXPECT_EQ(frame->LastRect(), g.RubberBand(1, 0, 1, T(9), T(10, 30), T(8), T(18)));
    mouse(QEvent::MouseButtonRelease, end, Qt::NoButton);
    // Upwards, pressed in Beat's free sub-column, the ends change places.
    const int xb = g.LeftX + static_cast<int>(1 * g.w + 0.95 * g.w * 1.5 / 3);
    drag(QPoint(xb, y9 + static_cast<int>(1.5 * g.h) + 3), QPoint(xb, y9 + 2));
    // Shorter than one step: nothing opens.
    drag(QPoint(xb, y9 + 2), QPoint(xb + 8, y9 + 2));
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], QStringLiteral("1|2021-01-12|09:00|10:30"));
    EXPECT_EQ(calls[1], QStringLiteral("1|2021-01-12|09:00|10:30"));
    EXPECT_EQ(journal().count(QLatin1Char('\n')) + 1, 9);

    // A press at 11:45 in Beat's free place while Anna's own column is taken: no gesture, the message.
    const QPoint besideTaken(boxOf(1, Monday, T(8)).center().x() + static_cast<int>(g.w / 3),
                             g.TopY + static_cast<int>(3.75 * g.h));
    ASSERT_EQ(CalendarHitTest(frame->Browser(), besideTaken), -1);
    mouse(QEvent::MouseButtonPress, besideTaken, Qt::LeftButton);
    EXPECT_EQ(frame->DragMode(), _Off);
    EXPECT_EQ(form->ErrorStatusText(), QStringLiteral("Schon belegt zu dieser Zeit"));
    mouse(QEvent::MouseButtonRelease, besideTaken, Qt::NoButton);

    // Month layout: drawn down into the next week row the range ends with the evening, drawn up
    // into the row above it starts at the top of the pressed row.
    calls.clear();
    open(AllRights, _Month, Monday);
    const TCalendarGeometry &m = frame->Geometry();
    const int wx = m.LeftX + static_cast<int>(2 * m.w + m.w / 4); // Wednesday 6 January, row 1
    const int y10 = m.TopY + m.hweek + static_cast<int>(2 * m.h) + 1;
    drag(QPoint(wx, y10), QPoint(wx, y10 + m.hweek));
    drag(QPoint(wx, y10), QPoint(wx, y10 - m.hweek));
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], QStringLiteral("1|2021-01-06|10:00|18:00"));
    EXPECT_EQ(calls[1], QStringLiteral("1|2021-01-06|08:00|10:00"));
}

TEST_F(CalendarFrameTest, YearClickGoesToTheDay)
{
    open(AllRights, _Year, Monday);
    const TCalendarGeometry &g = frame->Geometry();
    auto cellCentre = [&](int month, int day) { return g.CellRect(day - 1, month - 1).center(); };
    // 31 April and 29 February 2021 do not exist.
    click(cellCentre(4, 31));
    click(cellCentre(2, 29));
    EXPECT_EQ(form->Mode(), _Year);
    click(cellCentre(2, 28));
    EXPECT_EQ(form->Mode(), _Day);
    EXPECT_EQ(form->Period().FirstDay, QDate(2021, 2, 28));
}

TEST_F(CalendarFrameTest, HoverShowsTheEntryInTheStatusBarAndTheHint)
{
    putSampleWeek();
    open(AllRights, _Week, Monday);
    form->show();
    const QRect box = boxOf(2, Monday, T(9));
    mouse(QEvent::MouseMove, box.center(), Qt::NoButton);
    EXPECT_EQ(form->StatusPanelText(1), QStringLiteral("Entwicklung"));
    EXPECT_EQ(form->StatusPanelText(2), QStringLiteral("Beat Keller"));
    EXPECT_EQ(form->StatusPanelText(3), QStringLiteral("09:00 - 11:30 : Review"));
    EXPECT_EQ(frame->HintText(), QStringLiteral("Review"));
    mouse(QEvent::MouseMove, QPoint(2, 2), Qt::NoButton);
    EXPECT_EQ(form->StatusPanelText(1), QString());
    EXPECT_EQ(form->StatusPanelText(3), QString());
    EXPECT_EQ(frame->HintText(), QString());
    // While the entry dialog is open the status bar follows, the hint stays off.
    frame->IsEditDialogVisible = [] { return true; };
    mouse(QEvent::MouseMove, box.center(), Qt::NoButton);
    EXPECT_EQ(form->StatusPanelText(2), QStringLiteral("Beat Keller"));
    EXPECT_EQ(frame->HintText(), QString());

    // The year layout puts the day in front of the times; its boxes have no size grip.
    frame->IsEditDialogVisible = nullptr;
    open(AllRights, _Year, Monday);
    mouse(QEvent::MouseMove, QPoint(2, 2), Qt::NoButton);
    const QRect yearBox = boxOf(3, Monday.addDays(1), T(10));
    mouse(QEvent::MouseMove, QPoint(yearBox.center().x(), yearBox.top()), Qt::NoButton);
    EXPECT_EQ(frame->CursorKind(), TCalendarCursor::Default);
    EXPECT_TRUE(form->StatusPanelText(3).startsWith(QStringLiteral("12.")));
    EXPECT_TRUE(form->StatusPanelText(3).endsWith(QStringLiteral(" 10:00 - 15:00 : Workshop")));
    EXPECT_EQ(frame->HintText(), QStringLiteral("Workshop"));
}

TEST(CalendarPanelText, LongCostPathsAreCutFromTheLeft)
{
    const QFontMetrics fm(QApplication::font());
    const QString path = QStringLiteral("Kunden/Region Nord/Projekte 2021/Wartung und Unterhalt");
    const QString shortName = QStringLiteral("Wartung");
    EXPECT_EQ(CutPanelText(shortName, 200, fm), shortName);
    for (int width : {60, 120, 200}) {
        const QString cut = CutPanelText(path, width, fm);
        ASSERT_TRUE(cut.startsWith(QStringLiteral(".."))) << width;
        EXPECT_TRUE(path.endsWith(cut.mid(2))) << width;
        EXPECT_LE(fm.horizontalAdvance(cut), width - 16) << width;
        EXPECT_GT(cut.length(), 2) << width;
    }
}

// The demo database as the service program makes it (a week of entries of two persons, dated in
// the current week): every layout shows its entries, and BRUNO copies and moves his own with the
// mouse in the main window.
TEST(CalendarDemoDatabase, ShowsInAllLayoutsAndEntriesCanBeCopiedAndMoved)
{
    const QString folder = TestSupport::NewTempDir();
    const QString file = QDir(folder).filePath(QStringLiteral("Horalog.sdb"));
    int exitCode = -1;
    TestSupport::Run(QCoreApplication::applicationDirPath() + QStringLiteral("/HLService"),
                     {QStringLiteral("InstallDemoHoralog"), file}, &exitCode);
    ASSERT_EQ(exitCode, 0);
    const QString weekRows = Sql(file, QStringLiteral("SELECT count(*) FROM Journal"));
    ASSERT_GT(weekRows.toInt(), 0);
    const qint64 brunoKey = Sql(file, QStringLiteral("SELECT KeyBit FROM Users WHERE UserName = 'BRUNO'")).toLongLong();

    TDataMain dm;
    ASSERT_TRUE(dm.CheckDatabase(file)) << dm.LastCheckText().toStdString();
    ASSERT_TRUE(dm.ConnectDB(false));
    dm.CurrentUserName = QStringLiteral("BRUNO");
    DataMain = &dm;
    TSettings settings;
    ProgramSettings = &settings;
    {
        TFormMain form;
        form.SetUser(QStringLiteral("BRUNO"), static_cast<quint32>(brunoKey), 1, true);
        form.resize(1000, 760);
        form.show();
        ASSERT_TRUE(form.ShowPage(piCalendar));
        TFrameCalendar *frame = form.FrameCalendar();
        const QString shots = TestSupport::ScreenshotFolder();
        const QDate today = QDate::currentDate();
        for (TViewMode mode : {_Day, _Week, _Month, _Year}) {
            form.GotoDay(today);
            form.SetMode(mode);
            QApplication::processEvents();
            const qint64 first = DateToDayNumber(form.Period().FirstDay), last = DateToDayNumber(form.Period().LastDay);
            EXPECT_EQ(static_cast<qint64>(frame->Browser().size()),
                      Sql(file, QStringLiteral("SELECT count(*) FROM Journal WHERE ActDate >= %1 AND ActDate < %2")
                                    .arg(first).arg(last)).toLongLong())
                << mode;
            frame->grab().save(QDir(shots).filePath(QStringLiteral("CalendarDemo%1.png").arg(static_cast<int>(mode))));
        }

        // Week view: BRUNO's first entry of the week copied to Sunday (Ctrl), then that copy
        // moved back to Saturday.
        form.GotoDay(today);
        form.SetMode(_Week);
        QApplication::processEvents();
        const TBrowserList list = frame->Browser();
        auto own = std::find_if(list.begin(), list.end(), [](const TBrowser &b) { return b.PId == 1; });
        ASSERT_NE(own, list.end());
        const QDate monday = form.Period().FirstDay;
        const TCalendarGeometry &g = frame->Geometry();
        auto send = [&](QEvent::Type type, const QPoint &pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
            QMouseEvent e(type, QPointF(pos), QPointF(frame->mapToGlobal(pos)),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, mods);
            QApplication::sendEvent(frame, &e);
        };
        auto dragTo = [&](const QPoint &from, int column, Qt::KeyboardModifiers mods) {
            const QPoint to(g.LeftX + static_cast<int>((column + 0.4) * g.w), from.y());
            send(QEvent::MouseMove, from, Qt::NoButton, {});
            send(QEvent::MouseButtonPress, from, Qt::LeftButton, mods);
            send(QEvent::MouseMove, to, Qt::LeftButton, mods);
            send(QEvent::MouseButtonRelease, to, Qt::NoButton, mods);
        };
        const QPoint from(own->Area.center());
        dragTo(from, 6, Qt::ControlModifier);
        const QString sunday = QStringLiteral("SELECT StartTime || '|' || EndTime || '|' || Text FROM Journal "
                                              "WHERE PersId = 1 AND ActDate = %1")
                                   .arg(DateToDayNumber(monday.addDays(6)));
        const QString copied = Sql(file, sunday);
        EXPECT_EQ(copied, QStringLiteral("%1|%2|%3").arg(TimeToTicks(own->STime)).arg(own->ETime == 1.0 ? 0 : TimeToTicks(own->ETime)).arg(own->Text));
        EXPECT_EQ(Sql(file, QStringLiteral("SELECT count(*) FROM Journal")).toInt(), weekRows.toInt() + 1);
        dragTo(QPoint(g.LeftX + static_cast<int>(6.4 * g.w), from.y()), 5, {});
        EXPECT_EQ(Sql(file, sunday), QString());
        EXPECT_EQ(Sql(file, QStringLiteral("SELECT count(*) FROM Journal WHERE PersId = 1 AND ActDate = %1")
                                .arg(DateToDayNumber(monday.addDays(5)))),
                  QStringLiteral("1"));
        form.grab().save(QDir(shots).filePath(QStringLiteral("CalendarDemoAfterEdits.png")));
    }
    ProgramSettings = nullptr;
    DataMain = nullptr;
}
