// The report base's shared parts and rules, read from the page list of the test report.
#include "data/Settings.h"
#include "reports/RepBasisForm.h"
#include "tests/reports/TestReport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace TestReports;

namespace {

// Returns the first item with this name, whatever its kind, or null when the page holds none. The
// pointer goes into page.Items, so the caller must keep the page list alive while using it.
const TReportItem *item(const TReportPage &page, const QString &name)
{
    for (const TReportItem &i : page.Items)
        if (i.Name == name)
            return &i;
    return nullptr;
}

// Settings stands before report so that it is destroyed after it; the report is given its address
// on construction.
class RepBasisTest : public ::testing::Test {
protected:
    // Builds a fresh report on each call, so a loop over cases carries nothing over from the case
    // before. Settings have to be changed before the call. The report stays in the fixture
    // afterwards, so band heights and labels can be read next to the returned pages.
    std::shared_ptr<const TReportPages> run()
    {
        report = std::make_unique<TTestReport>(nullptr, &settings);
        report->SetLogo(settings.TextLines, settings.DTPrint, settings.TimePrint);
        // A fixed clock makes the footer text predictable. The one-digit day, month, hour, minute
        // and second also show that each part is padded to two digits.
        report->QuickRep.Clock = [] { return QDateTime(QDate(2025, 1, 7), QTime(9, 5, 1)); };
        report->SetRows({}, false);
        return report->Prepare();
    }
    TSettings settings;
    std::unique_ptr<TTestReport> report;
};

} // namespace

TEST_F(RepBasisTest, LogoKeepsItsSizeUpToTheBandOrIsFittedIntoItsBox)
{
    struct Case {
        QSize picture;
        bool orgSize;
        int logoAlign;
        // Left, width and height are compared with this; the top is checked against the page
        // margin instead.
        QRectF expected; // within the page header band
    };
    const double band = 718; // A4 less 2 x 10 mm, whole pixels
    // At its own size a picture is cut: 600x100 loses height to the 80 pixel band, 1000x40 loses
    // width to 718. Otherwise it is scaled with its proportions kept: 600x100 becomes 160 wide and
    // 100 * 160 / 600 = 26.67, cut to 26, high, while 100x100 is held by the height of 45.
    // Alignment 1 centres, at (718 - 160) / 2 = 279, and 2 puts it at the right edge.
    const Case cases[] = {
        {{600, 100}, true, 0, QRectF(0, 0, 600, 80)},
        {{600, 100}, false, 0, QRectF(0, 0, 160, 26)},
        {{100, 100}, false, 0, QRectF(0, 0, 45, 45)},
        {{1000, 40}, true, 0, QRectF(0, 0, band, 40)},
        {{600, 100}, false, 1, QRectF((band - 160) / 2, 0, 160, 26)},
        {{600, 100}, false, 2, QRectF(band - 160, 0, 160, 26)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1x%2 org %3 align %4")
                         .arg(c.picture.width()).arg(c.picture.height()).arg(c.orgSize).arg(c.logoAlign).toStdString());
        QImage picture(c.picture, QImage::Format_RGB32);
        picture.fill(Qt::darkBlue);
        settings.Logo = picture;
        settings.CustomLogo = true;
        settings.LogoOrgSize = c.orgSize;
        settings.LogoAlign = c.logoAlign;
        const auto pages = run();
        EXPECT_EQ(report->PageHeaderBand.Height, 80);
        const TReportItem *logo = item(pages->Pages[0], QStringLiteral("QRImageLogo"));
        ASSERT_TRUE(logo);
        // The left and top margins are both 10 mm, so one value serves for both directions.
        const double left = ReportUnits::MmToPixels(10);
        // A whole pixel of tolerance allows for rounding of the aligned position; the sizes below
        // must match closely.
        EXPECT_NEAR(logo->Rect.left() - left, c.expected.left(), 1.0);
        EXPECT_NEAR(logo->Rect.top() - left, 0, 0.01);
        EXPECT_NEAR(logo->Rect.width(), c.expected.width(), 0.01);
        EXPECT_NEAR(logo->Rect.height(), c.expected.height(), 0.01);
        // Unstretched, the picture is drawn at its own size (cut at the box).
        if (c.orgSize)
            EXPECT_EQ(logo->Picture.size(), QSize(int(c.expected.width()), int(c.expected.height())));
    }
}

TEST_F(RepBasisTest, ColumnWidthsFollowTheSettings)
{
    // Settings 0 to 4 go up in steps of 20 from 120 to 200; 5 to 7 fall back to 120.
    const int expected[] = {120, 140, 160, 180, 200, 120, 120, 120};
    for (int setting = 0; setting <= 7; ++setting) {
        SCOPED_TRACE(setting);
        EXPECT_EQ(TFormRepBasis::PersColWidth(setting), expected[setting]);
        EXPECT_EQ(TFormRepBasis::CostColWidth(setting, false), expected[setting]);
        // The long cost centre name adds 100 to whatever width the setting gives.
        EXPECT_EQ(TFormRepBasis::CostColWidth(setting, true), expected[setting] + 100);
    }
    EXPECT_EQ(TFormRepBasis::CostColWidth(2, true), 260);
    // The members without arguments take their values from the settings: 7 falls back to 120, and
    // 2 with the long name gives 160 + 100 = 260.
    settings.ColWidPers = 7;
    settings.ColWidCost = 2;
    settings.UseLongCName = true;
    run();
    EXPECT_EQ(report->PersColWidth(), 120);
    EXPECT_EQ(report->CostColWidth(), 260);
}

TEST_F(RepBasisTest, RowHeightDateColumnAndTimeFont)
{
    struct Case {
        int lines, design, height;
    };
    // The heights fit lines * (design - 2) + 1: two lines at 21 give 2 * 19 + 1 = 39, three at 17
    // give 3 * 15 + 1 = 46.
    for (const Case c : {Case{1, 21, 20}, Case{2, 21, 39}, Case{3, 17, 46}, Case{20, 21, 381}})
        EXPECT_EQ(TFormRepBasis::DetailHeight(c.lines, c.design), c.height) << c.lines << " " << c.design;
    // The dates with a four-digit year get a third more width, with the fraction dropped: 60
    // becomes 80 and 50 becomes 66. The short form keeps the design width.
    EXPECT_EQ(TFormRepBasis::DateColumnWidth(60, QStringLiteral("07.01.25")), 60);
    EXPECT_EQ(TFormRepBasis::DateColumnWidth(60, QStringLiteral("07.01.2025")), 80);
    EXPECT_EQ(TFormRepBasis::DateColumnWidth(50, QStringLiteral("1/7/2025 ")), 66);
    EXPECT_FALSE(TFormRepBasis::SmallTimeFont(QStringLiteral("HH:mm")));
    EXPECT_TRUE(TFormRepBasis::SmallTimeFont(QStringLiteral("h:mm AP")));
    // Start and end columns: 45 wide, 2 apart (1 in the combined report), or none.
    const auto t = TFormRepBasis::TimeColumns(60, true, 2);
    // Each left edge is the end of the previous column plus the gap: 60 + 2 = 62, 62 + 45 + 2 =
    // 109, 109 + 45 + 2 = 156. With a gap of 1 the end column starts at 60 + 1 + 45 + 1 = 107.
    EXPECT_EQ(t.StartLeft, 62);
    EXPECT_EQ(t.EndLeft, 109);
    EXPECT_EQ(t.NextLeft, 156);
    const auto c = TFormRepBasis::TimeColumns(60, true, 1);
    EXPECT_EQ(c.EndLeft, 107);
    const auto none = TFormRepBasis::TimeColumns(60, false, 2);
    EXPECT_EQ(none.StartWidth + none.EndWidth, 0);
    // Without time columns the gap after the date column is still kept.
    EXPECT_EQ(none.NextLeft, 62);
}

TEST_F(RepBasisTest, CategorySummaryInItsFourLayouts)
{
    // The index is the category id. Ids 0, 2 and 5 stay at zero and must not appear in the text.
    QVector<qint64> sums(6, 0);
    sums[1] = 15000;  // 1:30
    sums[3] = 80000;  // 8:00
    sums[4] = 2500;   // 0:15
    const auto names = [](qint64 id, QString &s, QString &t) {
        s = QStringLiteral("K%1").arg(id);
        t = QStringLiteral("Kategorie %1").arg(id);
    };
    // Starting at -1 shows that the call writes the line count even for layout 0, which yields no
    // text.
    int lines = -1;
    EXPECT_EQ(TFormRepBasis::CatSumText(sums, 0, false, names, lines), QString());
    EXPECT_EQ(lines, 0);
    // Each entry ends in three blanks, the last one too, so the comparison includes the trailing
    // ones.
    EXPECT_EQ(TFormRepBasis::CatSumText(sums, 1, false, names, lines), QStringLiteral("K1 : 1:30   K3 : 8:00   K4 : 0:15   "));
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(TFormRepBasis::CatSumText(sums, 1, true, names, lines), QStringLiteral("K1 : 1.50   K3 : 8.00   K4 : 0.25   "));
    const QString two = TFormRepBasis::CatSumText(sums, 2, false, names, lines);
    EXPECT_EQ(two, QStringLiteral("Kategorie 1 : 1:30   Kategorie 3 : 8:00   Kategorie 4 : 0:15   "));
    // The text has 3 * 21 = 63 characters, and 63 / 80 + 1 gives one line. By this formula a text
    // of exactly 80 characters counts as two.
    EXPECT_EQ(lines, two.size() / 80 + 1);
    const QString three = TFormRepBasis::CatSumText(sums, 3, false, names, lines);
    EXPECT_EQ(three, QStringLiteral("Kategorie 1 ( K1 ) : 1:30\nKategorie 3 ( K3 ) : 8:00\nKategorie 4 ( K4 ) : 0:15\n"));
    EXPECT_EQ(lines, 3);
    // The mask removes the vertical flags, so only the horizontal part is compared.
    EXPECT_EQ(TFormRepBasis::CatSumAlignment(3) & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(TFormRepBasis::CatSumAlignment(1) & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    // A long text of layout 2 counts a line per 80 characters.
    QVector<qint64> many(30, 10000);
    const QString longText = TFormRepBasis::CatSumText(many, 2, false, names, lines);
    EXPECT_GT(longText.size(), 160);
    EXPECT_EQ(lines, longText.size() / 80 + 1);
}

TEST_F(RepBasisTest, FooterShowsDateTimePageNumberAndReportTypeOrOwnText)
{
    struct Case {
        bool repTypePrint;
        QString ownText;
        bool dtPrint;
        QString right;
        QString left;
    };
    // The report type takes precedence over the own text when it is switched on; with it off and
    // no own text, the right side stays empty.
    const Case cases[] = {
        {true, QStringLiteral("Eigene Fusszeile"), true, QStringLiteral("Kostenstellenausdruck"), QStringLiteral("07.01.25 09:05:01")},
        {false, QStringLiteral("Eigene Fusszeile"), true, QStringLiteral("Eigene Fusszeile"), QStringLiteral("07.01.25 09:05:01")},
        {false, QString(), true, QString(), QStringLiteral("07.01.25 09:05:01")},
        {true, QString(), false, QStringLiteral("Kostenstellenausdruck"), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.right.toStdString() + " / " + c.left.toStdString());
        settings.RepTypePrint = c.repTypePrint;
        settings.RepTypeText = c.ownText;
        settings.DTPrint = c.dtPrint;
        const auto pages = run();
        const TReportPage &page = pages->Pages[0];
        const TReportItem *right = item(page, QStringLiteral("QRLabelFooter"));
        const TReportItem *left = item(page, QStringLiteral("QRSysDataDateTime"));
        const TReportItem *number = item(page, QStringLiteral("QRSysDataPageNo"));
        // A label that was not laid out counts the same as one with empty text, so either way of
        // leaving it out passes.
        EXPECT_EQ(right ? right->Lines.join(QString()) : QString(), c.right);
        EXPECT_EQ(left ? left->Lines.join(QString()) : QString(), c.left);
        ASSERT_TRUE(number);
        EXPECT_EQ(number->Lines, QStringList{QStringLiteral("1")});
        EXPECT_TRUE(number->Alignment & Qt::AlignHCenter);
        // The job title is the report type in every case, even where the footer shows the own text
        // or nothing.
        EXPECT_EQ(report->QuickRep.PrintJobTitle, QStringLiteral("Kostenstellenausdruck"));
    }
}

TEST_F(RepBasisTest, HeaderTextAndTitleFollowTheirSettings)
{
    // The stored text may hold CR LF line ends; the lines compared below must come out without a
    // stray carriage return.
    settings.HeaderTxt = QStringLiteral("Erste Zeile\r\nZweite Zeile");
    settings.HeaderFSize = 12;
    settings.HeaderCol = 0x0000FF; // red in the stored form
    struct Case {
        int headerAlign;
        double left;
        int titleAlign;
        Qt::Alignment title;
    };
    const double band = 718;
    // The two alignment settings are numbered differently: 1 centres the header but puts the title
    // right, and 2 puts the header right but centres the title. The 255 wide header starts at
    // 231.5 when centred and at 718 - 255 - 2 = 461 when right.
    for (const Case c : {Case{0, 0, 0, Qt::AlignLeft}, Case{1, (band - 255) / 2, 1, Qt::AlignRight},
                         Case{2, band - 255 - 2, 2, Qt::AlignHCenter}}) {
        SCOPED_TRACE(c.headerAlign);
        settings.HeaderAlign = c.headerAlign;
        settings.TitelAlign = c.titleAlign;
        settings.TitelSize = 16;
        const auto pages = run();
        const TReportItem *header = item(pages->Pages[0], QStringLiteral("QRLabelHeader"));
        ASSERT_TRUE(header);
        EXPECT_EQ(header->Lines, (QStringList{QStringLiteral("Erste Zeile"), QStringLiteral("Zweite Zeile")}));
        EXPECT_NEAR(header->Rect.left() - ReportUnits::MmToPixels(10), std::floor(c.left), 1.0);
        EXPECT_NEAR(header->Rect.top() - ReportUnits::MmToPixels(10), 2, 0.01);
        EXPECT_EQ(header->Rect.width(), 255);
        EXPECT_EQ(header->Color, QColor(Qt::red));
        EXPECT_EQ(header->Font.pointSizeF(), 12);
        // The title is read from the report's own label rather than from the page items, so it
        // must be looked at after the run.
        EXPECT_EQ(report->QRLabelTitle->Font.pointSizeF(), 16);
        EXPECT_EQ(report->QRLabelTitle->Alignment & Qt::AlignHorizontal_Mask, c.title);
    }
}
