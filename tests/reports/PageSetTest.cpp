// Page set-up: the six rows of the logged-in user with their defaults, the dialog's click rules
// for the landscape right margin, and the settings on all five reports, checked in their PDFs
// with pdfinfo and pdftotext.
#include "data/MainData.h"
#include "data/Settings.h"
#include "dialogs/PopupCostForm.h"
#include "reports/PageSetForm.h"
#include "reports/PrintForm.h"
#include "tests/data/CoreFixtures.h"
#include "tests/reports/TestReport.h"
#include "tests/support/DatabaseFixtures.h"
#include "tests/support/TestSupport.h"

#include <QComboBox>
#include <QLabel>
#include <QPdfWriter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <gtest/gtest.h>

using namespace TestReports;

namespace {

// Drives the print form on a new database and follows the six page settings on their way: from the
// user's rows in Control into the form's fields, from there onto the page layouts of the five
// reports, and at last into PDFs whose sizes and word positions are read back with command-line
// tools. The form gets its reports through MakeReport, and the fixture keeps a pointer to each of
// them by tab. A test calls PrepareForm first, because the reports must exist before their layouts
// can be looked at.
class PageSetTest : public ::testing::Test {
protected:
    // The database must be open and the user set before the form is built on dm. If an ASSERT
    // fails here, GoogleTest skips the test body but still runs TearDown, which copes with empty
    // pointers.
    void SetUp() override
    {
        file = TestDb::MakeSchemaDatabase(QDir(TestSupport::NewTempDir()).filePath(QStringLiteral("Horalog.sdb")));
        ASSERT_TRUE(dm.CheckDatabase(file));
        ASSERT_TRUE(dm.ConnectDB(false));
        dm.CurrentUserName = QStringLiteral("ANNA");
        dm.SetMainForm(&main);
        ProgramSettings = &settings;
        picker = std::make_unique<TFormPopupCost>(&dm);
        form = std::make_unique<TFormPrint>(&dm, nullptr, picker.get());
        form->SliceMs = 0;
        // Gives every tab a test report. The owner is passed on to it, so the array holds plain
        // pointers that the fixture does not delete.
        form->MakeReport = [this](TPrintTab tab, QObject *owner) -> TFormRepBasis * {
            auto *r = new TTestReport(&dm, &settings, owner);
            std::vector<TRow> rows;
            for (int i = 0; i < 60; ++i) {
                TRow row;
                row.Date = QStringLiteral("04.03.24");
                row.Start = QStringLiteral("08:00");
                row.End = QStringLiteral("12:00");
                row.Person = QStringLiteral("Jürg Müller");
                // Text up to the right edge of its column.
                row.Text = QString(200, QLatin1Char('W'));
                row.Ticks = 40000;
                rows.push_back(row);
            }
            r->SetRows(rows, false);
            reports[tab] = r;
            return r;
        };
    }
    // The form goes before the picker it was given. Members are destroyed in reverse order, main
    // before dm, so dm has to let go of main here, and the global must not outlive settings.
    void TearDown() override
    {
        form.reset();
        picker.reset();
        dm.SetMainForm(nullptr);
        ProgramSettings = nullptr;
    }
    // The report's pages written as a PDF.
    QString pdf(TFormRepBasis *report, const QString &name)
    {
        const QString out = TestSupport::NewTempDir() + QLatin1Char('/') + name;
        std::shared_ptr<const TReportPages> pages = report->Prepare();
        QPdfWriter writer(out);
        // EXPECT and not ASSERT, because ASSERT needs a function that returns nothing. The writer
        // goes out of scope on return, before the caller has a tool read the file.
        EXPECT_TRUE(ReplayReportPages(*pages, writer));
        return out;
    }
    // Gives user and value as one text such as "ANNA=14". The query does not filter by user, so a
    // row stored under another name would change the text and fail the comparison.
    QString row(const QString &name)
    {
        return TestDb::Sql(file, QStringLiteral("SELECT UserName || '=' || CtrlVal FROM Control WHERE CtrlName = "
                                                "'Printer.%1'").arg(name));
    }

    TDataMain dm;
    TSettings settings;
    CoreFixtures::RecordingMainForm main;
    QString file;
    std::unique_ptr<TFormPopupCost> picker;
    std::unique_ptr<TFormPrint> form;
    TFormRepBasis *reports[PrintTabCount] = {};
};

} // namespace

TEST_F(PageSetTest, WithoutRowsA4PortraitAndOtherUsersRowsDoNotCount)
{
    form->PrepareForm(true);
    EXPECT_EQ(form->PaperSize, 0);
    EXPECT_TRUE(form->OrientationHoch);
    EXPECT_EQ((QList<int>{form->Lw, form->Rw, form->Tw, form->Bw}), (QList<int>{10, 10, 10, 10}));
    for (TFormRepBasis *report : reports) {
        ASSERT_NE(report, nullptr);
        EXPECT_EQ(report->QuickRep.PageLayout.pageSize().id(), QPageSize::A4);
        EXPECT_EQ(report->QuickRep.PageLayout.orientation(), QPageLayout::Portrait);
        EXPECT_EQ(report->QuickRep.PageLayout.margins(QPageLayout::Millimeter), QMarginsF(10, 10, 10, 10));
    }

    // Anna stores hers; Bruno still gets the defaults, Anna hers.
    form->PaperSize = 1;
    form->OrientationHoch = false;
    // Four different margins, so that two swapped fields would show.
    form->Lw = 12;
    form->Rw = 14;
    form->Tw = 16;
    form->Bw = 18;
    form->SaveIni();
    EXPECT_EQ(row(QStringLiteral("PaperSize")), QStringLiteral("ANNA=1"));
    EXPECT_EQ(row(QStringLiteral("PaperOrientation")), QStringLiteral("ANNA=0"));
    EXPECT_EQ(row(QStringLiteral("RightMargin")), QStringLiteral("ANNA=14"));
    dm.CurrentUserName = QStringLiteral("BRUNO");
    // The fields still hold Anna's values here. Getting the defaults shows that a missing row
    // resets its field and does not leave the old value standing.
    form->ReadIni();
    EXPECT_EQ((QList<int>{form->PaperSize, form->OrientationHoch, form->Lw, form->Rw, form->Tw, form->Bw}),
              (QList<int>{0, 1, 10, 10, 10, 10}));
    dm.CurrentUserName = QStringLiteral("ANNA");
    form->ReadIni();
    EXPECT_EQ((QList<int>{form->PaperSize, form->OrientationHoch, form->Lw, form->Rw, form->Tw, form->Bw}),
              (QList<int>{1, 0, 12, 14, 16, 18}));
}

// Landscape raises a right margin below 11 to 11 and leaves larger ones alone; going back to
// portrait brings the first value back. With 8 the field shows 8, 11, 8, with 25 it stays at 25.
TEST_F(PageSetTest, LandscapeKeepsAtLeastElevenMillimetresOnTheRight)
{
    form->PrepareForm(true);
    struct {
        int right;
        int landscape;   // shown after "Querformat"
        int portrait;    // shown after "Hochformat" again
    } cases[] = {{8, 11, 8}, {10, 11, 10}, {11, 11, 11}, {25, 25, 25}, {5, 11, 5}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.right);
        form->OrientationHoch = true;
        form->Rw = c.right;
        TFormPageSet dialog(form.get());
        dialog.FormShow();
        EXPECT_EQ(dialog.EditRight->value(), c.right);
        EXPECT_TRUE(dialog.RadioButtonHoch->isChecked());
        // isHidden and not isVisible: this dialog is never shown, and a child of an unshown window
        // counts as not visible.
        EXPECT_FALSE(dialog.ImageHoch->isHidden());
        EXPECT_TRUE(dialog.ImageQuer->isHidden());
        dialog.RadioButtonQuer->click();
        EXPECT_EQ(dialog.EditRight->value(), c.landscape);
        EXPECT_FALSE(dialog.RadioButtonHoch->isChecked());
        EXPECT_TRUE(dialog.ImageHoch->isHidden());
        EXPECT_FALSE(dialog.ImageQuer->isHidden());
        dialog.RadioButtonHoch->click();
        EXPECT_EQ(dialog.EditRight->value(), c.portrait);
    }
    // Opened for landscape with 10 on the right: 11 shown, and stored with OK.
    form->OrientationHoch = false;
    form->Rw = 10;
    TFormPageSet dialog(form.get());
    dialog.FormShow();
    EXPECT_EQ(dialog.EditRight->value(), 11);
    EXPECT_EQ(dialog.lpr, -1);
    EXPECT_EQ(dialog.EditTop->minimum(), 5);
    EXPECT_EQ(dialog.EditTop->maximum(), 30);
    // The layout check and the picture need final sizes, which the widgets get once the dialog is
    // shown and its events are handled.
    dialog.show();
    QCoreApplication::processEvents();
    TestSupport::ExpectLaidOut(dialog);
    dialog.grab().save(TestSupport::ScreenshotPath(QStringLiteral("page-setup.png")));
    dialog.ButtonOk->click();
    EXPECT_EQ(form->Rw, 11);
    EXPECT_EQ(row(QStringLiteral("RightMargin")), QStringLiteral("ANNA=11"));
    EXPECT_EQ(row(QStringLiteral("PaperOrientation")), QStringLiteral("ANNA=0"));
    // Abbrechen changes nothing.
    TFormPageSet cancelled(form.get());
    cancelled.FormShow();
    // 20 lies above the landscape minimum and would be taken over unchanged, so an 11 afterwards
    // can only come from cancelling.
    cancelled.EditRight->setValue(20);
    cancelled.ButtonCancel->click();
    EXPECT_EQ(form->Rw, 11);
}

TEST_F(PageSetTest, LetterLandscapeReachesAllFiveReportsAndTheirPdfs)
{
    form->PrepareForm(true);
    form->show();
    form->ButtonPrev->click(); // the preview shows the cost-unit report
    // Takes the place of running the dialog modally: it clicks through the dialog as a user would,
    // and nothing waits for input.
    form->ExecPageSet = [](TFormPageSet &dialog) {
        dialog.ComboBoxPaper->setCurrentIndex(1);
        dialog.RadioButtonQuer->click();
        dialog.ButtonOk->click();
        return QDialog::Accepted;
    };
    // A click on a disabled button does nothing, so this stops the test before it would check old
    // settings.
    ASSERT_TRUE(form->ButtonPageSet->isEnabled());
    form->ButtonPageSet->click();
    EXPECT_EQ(row(QStringLiteral("PaperSize")), QStringLiteral("ANNA=1"));
    ASSERT_NE(form->PreviewPages(), nullptr);
    EXPECT_EQ(form->PreviewPages()->Layout.pageSize().id(), QPageSize::Letter);
    EXPECT_EQ(form->PreviewPages()->Layout.orientation(), QPageLayout::Landscape);
    for (int t = 0; t < PrintTabCount; ++t) {
        SCOPED_TRACE(t);
        // Only one report was previewed, but all of them must have the settings. Letter on its
        // side is 11 by 8.5 inches, at 72 points to the inch 792 by 612.
        const QString info = TestSupport::Run(QStringLiteral("pdfinfo"), {pdf(reports[t], QStringLiteral("r.pdf"))});
        EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+792 x 612 pts")))) << info.toStdString();
    }
    form->hide();
}

TEST_F(PageSetTest, NoTextWithinTheMarginsInThePdf)
{
    form->PrepareForm(true);
    // Letter is whole points; Qt writes A4 as 595 x 842 points, a quarter point narrower and
    // shorter than its 210 x 297 mm, so A4 is measured against its own size.
    struct {
        bool portrait;
        int paper;
    } cases[] = {{true, 0}, {false, 0}, {true, 1}, {false, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.portrait ? "portrait" : "landscape").arg(c.paper).toStdString());
        form->OrientationHoch = c.portrait;
        form->PaperSize = c.paper;
        form->Lw = form->Tw = form->Bw = 10;
        form->Rw = c.portrait ? 10 : 11;
        // The fields were set directly, without the dialog, so this call has to hand them to the
        // reports before pdf() prepares the pages.
        form->DistributePageSet();
        const QString out = pdf(reports[ptPersonal], QStringLiteral("m.pdf"));
        // -bbox lists each page and word with its box in points, measured from the top left
        // corner, and "-" sends the list to standard output.
        const QString bbox = TestSupport::Run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), out, QStringLiteral("-")});
        const QRegularExpression page(QStringLiteral("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\">"));
        // Takes the first page's size; the words of all pages are measured against it.
        const QRegularExpressionMatch size = page.match(bbox);
        ASSERT_TRUE(size.hasMatch());
        double w = size.captured(1).toDouble(), h = size.captured(2).toDouble();
        if (c.paper == 0) {
            // A4 is 595.28 x 841.89 points, so the 595 read from the PDF lies 0.28 off, within the
            // 0.3 allowed.
            const QSizeF a4 = QPageSize(QPageSize::A4).size(QPageSize::Millimeter) * 72.0 / 25.4;
            EXPECT_NEAR(w, c.portrait ? a4.width() : a4.height(), 0.3);
            w = c.portrait ? a4.width() : a4.height();
            h = c.portrait ? a4.height() : a4.width();
        } else {
            EXPECT_EQ(QSizeF(w, h), c.portrait ? QSizeF(612, 792) : QSizeF(792, 612));
        }
        const QRegularExpression word(
            QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">"));
        int words = 0;
        double right = 0;
        for (const QRegularExpressionMatch &m : word.globalMatch(bbox)) {
            ++words;
            const double x0 = m.captured(1).toDouble(), y0 = m.captured(2).toDouble();
            const double x1 = m.captured(3).toDouble(), y1 = m.captured(4).toDouble();
            right = std::max(right, x1);
            // 10 mm are 28.35 points; 28.3 leaves a little room for rounded coordinates.
            EXPECT_GE(x0, 28.3);
            EXPECT_GE(y0, 28.3);
            EXPECT_LE(x1, w - 28.3);
            EXPECT_LE(y1, h - 28.3);
        }
        // Without any match the loop above would have checked nothing and passed.
        EXPECT_GT(words, 100);
        // The long texts reach close to the right margin: the check looked where it matters.
        EXPECT_GT(right, w - 28.3 - 60);
    }
}
