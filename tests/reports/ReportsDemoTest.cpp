// The reports on the demo database of the service program: each report of the month of the
// demo entries, all persons, as PDF beside the demo database in build/test-output/reports (to
// be read after a run), and every tab of the print dialog previewing and printing its report.
#include "base/Conversions.h"
#include "data/MainData.h"
#include "data/Settings.h"
#include "data/UserRights.h"
#include "dialogs/PopupCostForm.h"
#include "dialogs/SearchFrame.h"
#include "reports/PrintForm.h"
#include "reports/RepCombForm.h"
#include "reports/RepCostUnitForm.h"
#include "reports/RepExpensForm.h"
#include "reports/RepPersonForm.h"
#include "reports/RepWorkHourForm.h"
#include "tests/data/CoreFixtures.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTabWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The main window as the print dialog sees it: the demo month, the page that chooses the tab.
class DemoMain : public CoreFixtures::RecordingMainForm {
public:
    TDateTime FirstDay() const override { return first; }
    // Returns the day after the month's end, since open sets next to monthEnd + 1: for a month
    // ending on 31 January this is the day number of 1 February.
    TDateTime LastDay() const override { return next; }
    quint32 KeyLevel() const override { return UserRights::PresetAdministrator; }
    bool PrintOwnOnly() const override { return false; }
    int ActivePage() const override { return page; }
    TDateTime first = 0, next = 0;
    int page = 4;
};

class ReportsDemo : public ::testing::Test {
protected:
    // Makes the demo database with the service program in the folder and opens it.
    void open(const QString &folder)
    {
        // The service program names the database of a folder "Horalog.sdb".
        const QString made = QDir(folder).filePath(QStringLiteral("Horalog.sdb"));
        // Starts at a failing value, so a run that never sets the code does not pass for a
        // success.
        int exitCode = -1;
        // The service program is looked for beside the test's own executable, so both must be
        // built into one directory.
        TestSupport::Run(QCoreApplication::applicationDirPath() + QStringLiteral("/HLService"),
                         {QStringLiteral("InstallDemoHoralog"), made}, &exitCode);
        ASSERT_EQ(exitCode, 0);
        file = QDir(folder).filePath(QStringLiteral("demo.sdb"));
        // Renamed before the data module opens it. QFile::rename does not overwrite, so the folder
        // must not hold a demo.sdb yet.
        ASSERT_TRUE(QFile::rename(made, file));
        ASSERT_TRUE(dm.CheckDatabase(file)) << dm.LastCheckText().toStdString();
        ASSERT_TRUE(dm.ConnectDB(false));
        dm.CurrentUserName = QStringLiteral("SERVICE");
        DataMain = &dm;
        settings.SetDataModule(&dm);
        settings.LoadIni();
        ProgramSettings = &settings;
        // The month of the demo entries (the week of the service run may reach into the next one).
        const qint64 firstEntry = TestDb::Sql(file, QStringLiteral("SELECT MIN(ActDate) FROM Journal")).toLongLong();
        const qint64 lastEntry = TestDb::Sql(file, QStringLiteral("SELECT MAX(ActDate) FROM Journal")).toLongLong();
        const QDate a = DayNumberToDate(firstEntry), b = DayNumberToDate(lastEntry);
        // The range is widened to whole months: entries from 30 January to 5 February 2025 give 1
        // January to 28 February.
        monthStart = QDate(a.year(), a.month(), 1);
        monthEnd = QDate(b.year(), b.month(), b.daysInMonth());
        main.first = static_cast<TDateTime>(DateToDayNumber(monthStart));
        main.next = static_cast<TDateTime>(DateToDayNumber(monthEnd) + 1);
        dm.SetMainForm(&main);
    }
    void TearDown() override
    {
        // main is declared after dm and so destroyed before it; the data module has to let go of
        // the window first. The two globals are cleared because they point at members of this test
        // object.
        dm.SetMainForm(nullptr);
        DataMain = nullptr;
        ProgramSettings = nullptr;
    }
    // The journal's total of the month, as the reports must print it.
    QString monthTotal(const QString &join)
    {
        // The join drops entries whose person or cost unit no longer exists, so each caller passes
        // the tables its report reads. BETWEEN includes both ends, which is why monthEnd is used
        // here and not the day after it.
        return TFormRepBasis::DurationText(
            settings.UseIndustrie4Prt,
            TestDb::Sql(file, QStringLiteral("SELECT SUM(j.Time100Min) FROM Journal j %1 WHERE j.ActDate BETWEEN %2 AND %3")
                                  .arg(join)
                                  .arg(DateToDayNumber(monthStart))
                                  .arg(DateToDayNumber(monthEnd)))
                .toLongLong());
    }

    // "<count> Spesenbeleg(e) <total> CHF" of the month's expenses.
    QString monthExpenses()
    {
        // One FROM clause serves both the count and the sum, so the two figures cover the same
        // receipts.
        const QString from = QStringLiteral("FROM Expense e JOIN Pers p ON p.PersID = e.PersId JOIN Cost c ON "
                                            "c.CostId = e.CostId WHERE e.ActDate BETWEEN %1 AND %2")
                                 .arg(DateToDayNumber(monthStart))
                                 .arg(DateToDayNumber(monthEnd));
        return QStringLiteral("%1 Spesenbeleg(e) %2 %3")
            .arg(TestDb::Sql(file, QStringLiteral("SELECT COUNT(*) ") + from))
            .arg(AmountToStr(TestDb::Sql(file, QStringLiteral("SELECT SUM(e.Amount) ") + from).toLongLong()).trimmed())
            .arg(QLocale().currencySymbol());
    }

    QString file;
    // First and last day, both inclusive.
    QDate monthStart, monthEnd;
    TDataMain dm;
    TSettings settings;
    DemoMain main;
};

} // namespace

TEST_F(ReportsDemo, EachReportOfTheDemoMonthLandsInTheTestOutput)
{
    const QString folder = QStringLiteral(HORALOG_REPORTS_OUTPUT_DIR);
    // Clears the last run's files; a demo.sdb left there would make the rename in open fail.
    QDir(folder).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(folder));
    open(folder);
    // An ASSERT that fails inside open leaves just open, so the test has to look for the failure
    // itself.
    if (HasFatalFailure())
        return;
    struct Case {
        std::function<std::unique_ptr<TFormRepBasis>()> make;
        QString total; // what the last total line ends with
        bool workHours = false; // the work total stands inside the line
    };
    // Must come after open: the expected totals are queried while this array is being built and
    // need the file and the month. The forms are made later, in the loop.
    const Case cases[] = {
        {[&] {
             auto r = std::make_unique<TFormRepCostUnit>(&dm, &settings);
             r->SetCost(-1, 0, settings.UseWorkCat, false, settings.UseIndustrie4Prt);
             r->SetDates(true, monthStart, monthEnd, false, -1, QString());
             return std::unique_ptr<TFormRepBasis>(std::move(r));
         },
         QStringLiteral("Total ") + monthTotal(QStringLiteral("JOIN Cost c ON c.CostId = j.CostId"))},
        {[&] {
             auto r = std::make_unique<TFormRepPerson>(&dm, &settings);
             r->SetPers(-1, settings.UseWorkCat, settings.UseLongCName, settings.UseIndustrie4Prt);
             r->SetDates(true, monthStart, monthEnd);
             return std::unique_ptr<TFormRepBasis>(std::move(r));
         },
         QStringLiteral("Total ") + monthTotal(QStringLiteral("JOIN Pers p ON p.PersID = j.PersId"))},
        {[&] {
             // The expected work total leaves out cost units with the lowest bit of Attrib set: 1
             // and 3 are dropped, 0 and 2 count.
             auto r = std::make_unique<TFormRepWorkHour>(&dm, &settings);
             r->SetPers(-1, false);
             r->SetDates(true, monthStart, monthEnd);
             return std::unique_ptr<TFormRepBasis>(std::move(r));
         },
         monthTotal(QStringLiteral("JOIN Cost c ON c.CostId = j.CostId AND (c.Attrib & 1) = 0")), true},
        {[&] {
             auto r = std::make_unique<TFormRepComb>(&dm, &settings);
             r->SetDates(true, monthStart, monthEnd);
             r->SetFilter(-1, -1, -1, QString(), {}, {true}, false, settings.UseLongCName, settings.UseIndustrie4Prt);
             return std::unique_ptr<TFormRepBasis>(std::move(r));
         },
         QStringLiteral("Total ") +
             monthTotal(QStringLiteral("JOIN Pers p ON p.PersID = j.PersId JOIN Cost c ON c.CostId = j.CostId"))},
        {[&] {
             auto r = std::make_unique<TFormRepExpens>(&dm, &settings);
             r->SetDates(true, monthStart, monthEnd);
             r->SetFilter(-1, -1, 0, settings.UseLongCName);
             return std::unique_ptr<TFormRepBasis>(std::move(r));
         },
         monthExpenses()},
    };
    for (const Case &c : cases) {
        std::unique_ptr<TFormRepBasis> report = c.make();
        SCOPED_TRACE(report->ReportType().toStdString());
        QStringList errors;
        report->OnError = [&errors](const QString &text) { errors << text; };
        report->SetLogo(settings.TextLines, settings.DTPrint, settings.TimePrint);
        const auto pages = report->Prepare();
        const QString pdf = QDir(folder).filePath(report->ReportType() + QStringLiteral(".pdf"));
        {
            // The inner block destroys the writer, which completes the PDF, before pdftotext reads
            // it.
            QPdfWriter writer(pdf);
            ASSERT_TRUE(ReplayReportPages(*pages, writer));
        }
        EXPECT_TRUE(errors.isEmpty());
        const QString text =
            TestSupport::Run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        EXPECT_TRUE(text.contains(report->ReportType()));
        QStringList totals;
        // Collects lines that start with Total, lines that end with Total and one value, and the
        // expenses line. Subtotals match as well, so the comparison below takes the last one.
        for (const QString &line : text.split(QLatin1Char('\n')))
            if (line.contains(QRegularExpression(QStringLiteral("^\\s*Total |Total\\s+\\S+\\s*$|Spesenbeleg"))))
                totals << line.simplified();
        ASSERT_FALSE(totals.isEmpty());
        // The work total stands between other columns, so it is searched with a blank on each
        // side; without them 8:00 would also be found in 18:00.
        if (c.workHours)
            EXPECT_TRUE(totals.last().startsWith(QStringLiteral("Total ")) &&
                        totals.last().contains(QLatin1Char(' ') + c.total + QLatin1Char(' ')))
                << totals.last().toStdString();
        else
            EXPECT_TRUE(totals.last().endsWith(c.total)) << totals.last().toStdString();
    }
}

TEST_F(ReportsDemo, EveryTabOfThePrintDialogPreviewsAndPrintsItsReport)
{
    open(TestSupport::NewTempDir());
    if (HasFatalFailure())
        return;
    // Declared before the form, which keeps its address, so that it is destroyed after it.
    TFormPopupCost picker(&dm);
    TFormPrint form(&dm, nullptr, &picker);
    form.SliceMs = 0;
    form.PrepareForm(true);
    form.show();
    QCoreApplication::processEvents();
    QStringList errors;
    // Handlers go on the reports before the first preview is made, so that its errors are caught
    // too. A tab may have no report and is then passed over.
    for (int t = 0; t < PrintTabCount; ++t)
        if (TFormRepBasis *report = form.ReportOfTab(static_cast<TPrintTab>(t)))
            report->OnError = [&errors](const QString &text) { errors << text; };
    // Clicked once; from here on changing the tab is enough to get that tab's preview.
    form.ButtonPrevClick();
    ASSERT_TRUE(form.PreviewShown());
    // Indexed by tab number, so the order must follow TPrintTab.
    const QString names[PrintTabCount] = {QStringLiteral("cost"), QStringLiteral("person"), QStringLiteral("hours"),
                                          QStringLiteral("combined"), QStringLiteral("expenses")};
    for (int t = 0; t < PrintTabCount; ++t) {
        const auto tab = static_cast<TPrintTab>(t);
        TFormRepBasis *report = form.ReportOfTab(tab);
        if (!report)
            continue;
        SCOPED_TRACE(report->ReportType().toStdString());
        // The loop counter is both the page index of the control and the TPrintTab value; the two
        // orders must agree.
        form.PageControl->setCurrentIndex(t);
        QCoreApplication::processEvents();
        // Ends the test when there are no pages, since the pointer is dereferenced below.
        ASSERT_TRUE(form.PreviewPages());
        EXPECT_GE(form.PreviewPageCount(), 1);
        EXPECT_TRUE(form.PreviewPages()->TextsOfPage(1).contains(report->ReportType()));
        form.grab().save(TestSupport::ScreenshotPath(QStringLiteral("print-demo-%1.png").arg(names[t])));

        const QString pdf = QDir(TestSupport::NewTempDir()).filePath(QStringLiteral("druck.pdf"));
        // Stands in for the system's print dialog: it directs the printer to a file and answers
        // true, as if confirmed. It refers to this round's pdf and is therefore set anew for each
        // tab.
        form.ExecPrintDialog = [&pdf](QPrinter &printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return true;
        };
        form.ButtonActionClick();
        const QString info = TestSupport::Run(QStringLiteral("pdfinfo"), {pdf});
        // The printed file must have as many pages as the preview. The \b stops a preview of 1
        // page from matching "Pages: 12".
        EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\b").arg(form.PreviewPageCount()))))
            << info.toStdString();
        const QString text =
            TestSupport::Run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        EXPECT_TRUE(text.contains(report->ReportType()));
    }
    // Checked once after the loop, so the message lists the errors of the tabs together.
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    form.hide();
}
