// The print dialog on a small database: tabs, person and cost lists, the preview of the test
// report with its pages and zoom, printing through a stand-in for the platform's print dialog,
// and runs stopped or restarted by the user's actions while they run.
#include "data/MainData.h"
#include "data/Settings.h"
#include "dialogs/PopupCostForm.h"
#include "dialogs/SearchFrame.h"
#include "reports/PrintForm.h"
#include "tests/reports/TestReport.h"
#include "tests/data/CoreFixtures.h"
#include "tests/support/DatabaseFixtures.h"
#include "tests/support/TestSupport.h"
#include "data/UserRights.h"

#include <QCheckBox>
#include <QDeadlineTimer>
#include <QStandardItemModel>
#include <QTreeView>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QGraphicsView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace TestReports;

namespace {


class FakeMain : public CoreFixtures::RecordingMainForm {
public:
    // March 2025.
    TDateTime FirstDay() const override { return 45717; }
    // The first day after the period, 31 above FirstDay; the dialog shows 31 March as its end.
    TDateTime LastDay() const override { return 45748; }
    quint32 KeyLevel() const override { return key; }
    bool OwnPersonOnly() const override { return false; }
    bool PrintOwnOnly() const override { return printOwn; }
    int ActivePage() const override { return page; }
    // Both outputs are filled even when nothing is selected; the return value alone tells, and it
    // is false for node 0.
    bool SelectedCostNode(qint64 &Id, bool &IsFolder) const override
    {
        Id = nodeId;
        IsFolder = nodeFolder;
        return nodeId > 0;
    }
    quint32 key = UserRights::PresetAdministrator;
    bool printOwn = false;
    int page = 4;
    qint64 nodeId = 0;
    bool nodeFolder = false;
};

// The test report as the dialog drives it: its rows and title follow the criteria handed over.
class DialogReport : public TTestReport {
public:
    // Works without database and settings, since SetUpForPrint makes the rows. The type turns up
    // later as the title of the pages and of the printed PDF.
    DialogReport(const QString &type) : TTestReport(nullptr, nullptr) { SetReportType(type, true); }
    void SetUpForPrint(const TPrintSetUp &s) override
    {
        // One entry per run, which the restart tests count.
        setUps.push_back(s);
        TitleStr = QStringLiteral("Journal vom %1 bis %2").arg(s.Start.toString(QStringLiteral("dd.MM.yy")),
                                                                s.End.toString(QStringLiteral("dd.MM.yy")));
        // Ten rows a day of the period.
        std::vector<TRow> rows;
        // Both ends count: 1 to 31 March gives 30 + 1 = 31 days and so 310 rows. Without a period
        // there is one day.
        const int days = s.DateFlag ? static_cast<int>(s.Start.daysTo(s.End)) + 1 : 1;
        for (int d = 0; d < days * 10; ++d) {
            TRow r;
            // Whole-number division puts rows 0 to 9 on the first day and 10 to 19 on the second.
            r.Date = s.Start.addDays(d / 10).toString(QStringLiteral("dd.MM.yy"));
            r.Person = QStringLiteral("Anna Meier");
            r.Text = QStringLiteral("Eintrag %1").arg(d + 1);
            r.Ticks = 10000;
            rows.push_back(r);
        }
        SetRows(rows, false);
    }
    std::vector<TPrintSetUp> setUps;
};

class PrintFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        file = TestDb::MakeSchemaDatabase(QDir(TestSupport::NewTempDir()).filePath(QStringLiteral("Horalog.sdb")));
        // The rows differ on purpose: Carla has no last name and is listed by her first name
        // alone, Support lies in a folder and shows as "Projekte/Support", and Altlast with Attrib
        // 2 is inactive and listed only on request.
        TestDb::Sql(file, QStringLiteral(
                              "INSERT INTO Pers (PersID, FirstName, LastName, ID, Style, SyncID) VALUES "
                              "(1, 'Anna', 'Meier', '', 0, 'P1'), (2, 'Beat', 'Keller', '', 0, 'P2'), "
                              "(3, 'Carla', '', '', 0, 'P3');"
                              "INSERT INTO CostGrp (GroupID, GroupName, Parent, SyncID) VALUES (1, 'Projekte', 0, 'G1');"
                              "INSERT INTO Cost (CostId, CostName, Color, GroupID, Attrib, SyncID) VALUES "
                              "(1, 'Beratung', 0, 0, 0, 'C1'), (2, 'Support', 0, 1, 0, 'C2'), (3, 'Altlast', 0, 0, 2, 'C3');"));
        ASSERT_TRUE(dm.CheckDatabase(file));
        ASSERT_TRUE(dm.ConnectDB(false));
        // The user's own person is Beat Keller unless a test changes it.
        main.personId = 2;
        dm.SetMainForm(&main);
        DataMain = &dm;
        ProgramSettings = &settings;
        picker = std::make_unique<TFormPopupCost>(&dm);
        form = std::make_unique<TFormPrint>(&dm, nullptr, picker.get());
        // Two tests act on the third slice of a run, so a run must be cut into at least that many.
        form->SliceMs = 0;
        form->MakeReport = [this](TPrintTab tab, QObject *owner) -> TFormRepBasis * {
            // Without a report a tab shows an empty preview and cannot print, which the preview
            // test checks.
            if (tab != ptCostPos && tab != ptSpesen)
                return nullptr;
            auto *r = new DialogReport(tab == ptCostPos ? ReportText::TypeCostUnit : ReportText::TypeExpense);
            // The constructor takes no owner, so the parent is set here. The parent then deletes
            // the report, and costReport and expenseReport are only borrowed pointers.
            r->setParent(owner);
            (tab == ptCostPos ? costReport : expenseReport) = r;
            return r;
        };
    }
    // The form was given the picker, and both were given dm, so they go first. The two globals and
    // dm's pointer to main are cleared because the objects behind them end with this fixture.
    void TearDown() override
    {
        form.reset();
        picker.reset();
        dm.SetMainForm(nullptr);
        DataMain = nullptr;
        ProgramSettings = nullptr;
    }
    // Can be called again after hide(), as the loops over cases do. The events are handled so that
    // the checks for visibility see the dialog as shown.
    void open(bool print = true)
    {
        form->PrepareForm(print);
        form->show();
        QCoreApplication::processEvents();
    }
    // count() includes hidden tabs. They keep their place in the row, so the TPrintTab values
    // still fit as tab indexes.
    QStringList visibleTabs() const
    {
        QStringList tabs;
        for (int i = 0; i < form->PageControl->count(); ++i)
            if (form->PageControl->isTabVisible(i))
                tabs << form->PageControl->tabText(i);
        return tabs;
    }

    TDataMain dm;
    TSettings settings;
    FakeMain main;
    QString file;
    std::unique_ptr<TFormPopupCost> picker;
    std::unique_ptr<TFormPrint> form;
    DialogReport *costReport = nullptr;
    DialogReport *expenseReport = nullptr;
};

} // namespace

TEST_F(PrintFormTest, TabFollowsTheMainWindowsPageAndExportHidesTwoTabs)
{
    struct Case {
        int page;
        bool print;
        QString tab;
    };
    // Pages 2, 5 and 7 have a tab of their own, 1 and 4 lead to the cost tab. Page 5 with export
    // does too, because its tab is hidden then.
    const Case cases[] = {{2, true, QStringLiteral("Personal")},   {5, true, QStringLiteral("Arbeitsstunden")},
                          {7, true, QStringLiteral("Spesen")},     {4, true, QStringLiteral("Kostenstelle")},
                          {1, true, QStringLiteral("Kostenstelle")}, {7, false, QStringLiteral("Spesen")},
                          {5, false, QStringLiteral("Kostenstelle")}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.page);
        main.page = c.page;
        open(c.print);
        EXPECT_EQ(form->PageControl->tabText(form->PageControl->currentIndex()), c.tab);
        EXPECT_EQ(form->windowTitle(), c.print ? QStringLiteral("Drucken") : QStringLiteral("Export"));
        EXPECT_EQ(form->ButtonAction->text(), c.print ? QStringLiteral("&Drucken") : QStringLiteral("&Export"));
        if (c.print)
            EXPECT_EQ(visibleTabs(), (QStringList{QStringLiteral("Kostenstelle"), QStringLiteral("Personal"),
                                                  QStringLiteral("Arbeitsstunden"), QStringLiteral("Kombiniert"),
                                                  QStringLiteral("Spesen")}));
        else
            EXPECT_EQ(visibleTabs(), (QStringList{QStringLiteral("Kostenstelle"), QStringLiteral("Personal"),
                                                  QStringLiteral("Spesen")}));
        EXPECT_EQ(form->ButtonFormat->isVisible(), c.print);
        // Asked relative to its tab page: when another tab is in front, isVisible would be false
        // whatever the dialog had set.
        EXPECT_EQ(form->CheckBoxBudget->isVisibleTo(form->TabSheetCostPos), c.print);
        // The period is the main window's: March 2025, both days included.
        EXPECT_EQ(form->DateEdit1->date(), QDate(2025, 3, 1));
        EXPECT_EQ(form->DateEdit2->date(), QDate(2025, 3, 31));
        form->hide();
    }
}

TEST_F(PrintFormTest, ListsOfPersonsAndCostUnits)
{
    open();
    const QStringList persons = {QStringLiteral("Alle"), QStringLiteral("Anna Meier"), QStringLiteral("Beat Keller"),
                                 QStringLiteral("Carla")};
    for (QComboBox *combo : {form->ComboBoxPers, form->ComboBoxPersHour, form->ComboBoxPersExp}) {
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        EXPECT_EQ(items, persons);
        EXPECT_EQ(combo->currentIndex(), 0);
        EXPECT_TRUE(combo->isEnabled());
    }
    // Runs parallel to the boxes: entry 0 is "Alle" with -1, entry 2 is the person with id 2.
    EXPECT_EQ(form->IndPers, (QVector<qint64>{-1, 1, 2, 3}));
    ASSERT_EQ(form->CheckListBoxPersonal->count(), 3);
    EXPECT_EQ(form->CheckListBoxPersonal->item(0)->text(), QStringLiteral("Anna Meier"));
    // Active cost units only, as full paths, until the inactive ones are asked for.
    auto costItems = [this](QComboBox *combo) {
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        return items;
    };
    EXPECT_EQ(costItems(form->ComboBoxCost),
              (QStringList{QStringLiteral("Alle"), QStringLiteral("Beratung"), QStringLiteral("Projekte/Support")}));
    // The box on the expense tab also ticks the one on the cost tab, and both cost lists are
    // filled anew with the inactive unit at the end.
    form->CheckBoxInactiveExp->click();
    EXPECT_TRUE(form->CheckBoxInactive->isChecked());
    EXPECT_EQ(costItems(form->ComboBoxCost), (QStringList{QStringLiteral("Alle"), QStringLiteral("Beratung"),
                                                         QStringLiteral("Projekte/Support"), QStringLiteral("Altlast")}));
    EXPECT_EQ(costItems(form->ComboBoxCostExp), costItems(form->ComboBoxCost));
    EXPECT_EQ(form->GroupSel, -1);
    // A person chosen on one tab is chosen on the others.
    form->ComboBoxPers->setCurrentIndex(2);
    EXPECT_EQ(form->ComboBoxPersHour->currentIndex(), 2);
    EXPECT_EQ(form->ComboBoxPersExp->currentIndex(), 2);
}

TEST_F(PrintFormTest, UserLimitedToOwnEntriesSeesOnlyHisPerson)
{
    main.printOwn = true;
    main.personId = 2;
    open();
    for (QComboBox *combo : {form->ComboBoxPers, form->ComboBoxPersHour, form->ComboBoxPersExp}) {
        EXPECT_FALSE(combo->isEnabled());
        EXPECT_EQ(combo->currentText(), QStringLiteral("Beat Keller"));
    }
    EXPECT_FALSE(form->CheckListBoxPersonal->isVisible());
    EXPECT_FALSE(form->FrameSearch->ComboBoxPers->isEnabled());
    EXPECT_EQ(form->FrameSearch->ComboBoxPers->currentText(), QStringLiteral("Beat Keller"));
    // The list of ticks is hidden for this user and suppresses nobody; the limit goes to the
    // report through PrintExpOne and PersonID.
    EXPECT_EQ(form->GetSuppressedPersons(), QString());
    const TPrintSetUp s = form->SetUpOf(ptCostPos);
    EXPECT_TRUE(s.PrintExpOne);
    EXPECT_EQ(s.PersonID, 2);
}

TEST_F(PrintFormTest, ExpensePersonListFollowsTheRightToSeeAllExpenses)
{
    // All rights of the preset but one: the bit for seeing all expenses is masked out.
    main.key = UserRights::PresetAdministrator & ~UserRights::Bit(UserRights::rbExpenseAll);
    main.personId = 3;
    open();
    EXPECT_FALSE(form->ComboBoxPersExp->isEnabled());
    EXPECT_EQ(form->ComboBoxPersExp->currentText(), QStringLiteral("Carla"));
    // Another person on the persons tab does not open the others' expenses.
    form->ComboBoxPers->setCurrentIndex(1);
    // The hours tab follows the persons tab as usual, while the expense tab keeps the user's own
    // person, and so does ExpPersId in the criteria.
    EXPECT_EQ(form->ComboBoxPersHour->currentIndex(), 1);
    EXPECT_EQ(form->ComboBoxPersExp->currentText(), QStringLiteral("Carla"));
    EXPECT_EQ(form->SetUpOf(ptSpesen).ExpPersId, 3);
}

TEST_F(PrintFormTest, UntickedPersonsAreSuppressedAndTheLastOneStaysTicked)
{
    open();
    QListWidget *list = form->CheckListBoxPersonal;
    struct Case {
        // Rows of the list, while suppressed holds the ids of the persons in them: row 1 is person
        // 2.
        std::vector<int> untick;
        QString suppressed;
    };
    const Case cases[] = {{{}, QString()},
                          {{1}, QStringLiteral("2")},
                          {{0, 2}, QStringLiteral("1,3")},
                          // Unticking the last ticked one ticks it again.
                          {{0, 1, 2}, QStringLiteral("1,2")}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.suppressed.toStdString());
        // Starts each case from a fully ticked list, as the one before may have left gaps.
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setCheckState(Qt::Checked);
        // One at a time and in order: with {0, 1, 2} the rows 0 and 1 stay off, but the third
        // would leave nobody, so it comes back on and "1,2" is suppressed.
        for (int i : c.untick)
            list->item(i)->setCheckState(Qt::Unchecked);
        EXPECT_EQ(form->GetSuppressedPersons(), c.suppressed);
        EXPECT_EQ(form->SetUpOf(ptCostPos).SuppressedPersons, c.suppressed);
    }
    EXPECT_EQ(list->item(2)->checkState(), Qt::Checked);
}

TEST_F(PrintFormTest, MailFormOnlyForOnePerson)
{
    main.page = 5;
    open();
    EXPECT_EQ(form->ComboBoxPersHour->currentIndex(), 0);
    EXPECT_FALSE(form->CheckBoxMailForm->isEnabled());
    form->ComboBoxPersHour->setCurrentIndex(1);
    EXPECT_TRUE(form->CheckBoxMailForm->isEnabled());
    form->CheckBoxMailForm->setChecked(true);
    EXPECT_TRUE(form->SetUpOf(ptHour).MailForm);
    EXPECT_EQ(form->SetUpOf(ptHour).PersId, 1);
    // Going back to "Alle" both locks the box and clears the tick set above.
    form->ComboBoxPersHour->setCurrentIndex(0);
    EXPECT_FALSE(form->CheckBoxMailForm->isEnabled());
    EXPECT_FALSE(form->CheckBoxMailForm->isChecked());
}

TEST_F(PrintFormTest, PreviewShowsTheReportPageByPageAndKeepsTheZoom)
{
    open();
    EXPECT_FALSE(form->PreviewShown());
    EXPECT_EQ(form->CurrentZoom(), 70);
    // The run ends before this call returns, so the pages can be looked at straight away.
    form->ButtonPrevClick();
    ASSERT_TRUE(form->PreviewShown());
    auto pages = form->PreviewPages();
    ASSERT_TRUE(pages);
    // Ten rows a day of March: many pages, the first at the whole-page zoom.
    ASSERT_GT(pages->Count(), 5);
    EXPECT_EQ(form->Preview->pageCount(), pages->Count());
    // LastZoom is the user's choice: 0 for the whole page, -1 for the page width, otherwise a
    // percentage. CurrentZoom is the percentage the preview then really has.
    EXPECT_EQ(form->LastZoom, 0);
    EXPECT_EQ(form->CurrentZoom(), qRound(form->Preview->zoomFactor() * 100));
    EXPECT_EQ(form->StatusPanelText(1), QStringLiteral("Seite 1 von %1").arg(pages->Count()));
    EXPECT_EQ(form->StatusPanelText(2), QStringLiteral("Zoom %1%").arg(form->CurrentZoom()));
    form->ButtonNext->click();
    form->ButtonNext->click();
    EXPECT_EQ(form->PreviewPage(), 3);
    EXPECT_EQ(form->StatusPanelText(1), QStringLiteral("Seite 3 von %1").arg(pages->Count()));
    form->ButtonLast->click();
    EXPECT_EQ(form->PreviewPage(), pages->Count());
    form->ButtonFirst->click();
    EXPECT_EQ(form->PreviewPage(), 1);

    // The user's zoom stays for the next run; a new period gives new pages.
    const int fit = form->CurrentZoom();
    // The step starts from the percentage that fitted the page and turns the whole-page mode into
    // a fixed zoom, which the next run keeps.
    form->ButtonZoomIn->click();
    EXPECT_EQ(form->LastZoom, fit + 10);
    // With the preview open a new date starts a run at once.
    form->DateEdit2->setDate(QDate(2025, 3, 10));
    // Compares pointers. The variable pages still holds the old result, so a new one cannot have
    // the same address.
    EXPECT_NE(form->PreviewPages(), pages);
    // Ten days give 100 rows, against 310 before.
    EXPECT_LT(form->PreviewPages()->Count(), pages->Count());
    EXPECT_EQ(form->CurrentZoom(), fit + 10);
    EXPECT_EQ(costReport->setUps.back().End, QDate(2025, 3, 10));

    // From 70 zoom in stops at 300, zoom out at 10; Ctrl and the wheel step by one.
    form->LastZoom = 70;
    form->ActualiseVorschau();
    EXPECT_EQ(form->CurrentZoom(), 70);
    // From 70 to 300 takes 23 steps of 10, and from 300 back to 10 takes 29, so both loops go on
    // past their limit.
    for (int i = 0; i < 30; ++i)
        form->ButtonZoomIn->click();
    EXPECT_EQ(form->CurrentZoom(), 300);
    EXPECT_EQ(form->StatusPanelText(2), QStringLiteral("Zoom 300%"));
    for (int i = 0; i < 40; ++i)
        form->ButtonZoomOut->click();
    EXPECT_EQ(form->CurrentZoom(), 10);
    // The preview widget shows its pages in a graphics view of its own; wheel events arrive at
    // that view's viewport.
    QGraphicsView *view = form->Preview->findChild<QGraphicsView *>();
    ASSERT_TRUE(view);
    // 120 is one notch of a common mouse wheel. With Ctrl held it moves the zoom from 10 to 11.
    QWheelEvent up(QPointF(50, 50), view->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120),
                   Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view->viewport(), &up);
    EXPECT_EQ(form->CurrentZoom(), 11);
    form->ButtonPageWidth->click();
    EXPECT_EQ(form->LastZoom, -1);
    form->ButtonWholePage->click();
    EXPECT_EQ(form->LastZoom, 0);
    EXPECT_EQ(form->CurrentZoom(), qRound(form->Preview->zoomFactor() * 100));

    // A tab without its report shows an empty preview and cannot print.
    form->PageControl->setCurrentIndex(ptPersonal);
    EXPECT_FALSE(form->PreviewPages());
    EXPECT_EQ(form->Preview->pageCount(), 1); // one blank sheet
    EXPECT_EQ(form->StatusPanelText(1), QString());
    EXPECT_FALSE(form->ButtonAction->isEnabled());
    form->PageControl->setCurrentIndex(ptCostPos);
    EXPECT_TRUE(form->ButtonAction->isEnabled());

    form->grab().save(TestSupport::ScreenshotPath(QStringLiteral("print-dialog-preview.png")));
    TestSupport::ExpectLaidOut(*form);
}

TEST_F(PrintFormTest, TypingASearchTextClosesThePreview)
{
    open();
    // The combined tab has no report here, but the preview opens all the same, empty.
    form->PageControl->setCurrentIndex(ptCombi);
    form->ButtonPrevClick();
    ASSERT_TRUE(form->PreviewShown());
    // The period box rules: the frame's own dates are hidden.
    EXPECT_FALSE(form->FrameSearch->DateEditFrom->isVisible());
    form->grab().save(TestSupport::ScreenshotPath(QStringLiteral("print-dialog-combined.png")));
    // The keys go to the field one by one; the preview closes while typing, and the whole text
    // still reaches the criteria.
    QTest::keyClicks(form->FrameSearch->EditSearchText, QStringLiteral("abc"));
    EXPECT_FALSE(form->PreviewShown());
    EXPECT_FALSE(form->ButtonPrev->isChecked());
    EXPECT_EQ(form->SetUpOf(ptCombi).FrameSearchText, QStringLiteral("abc"));
}

TEST_F(PrintFormTest, PrintingGoesThroughThePrintDialogIntoAPdfTitledWithTheReportType)
{
    open();
    const QString pdf = QDir(TestSupport::NewTempDir()).filePath(QStringLiteral("druck.pdf"));
    int asked = 0;
    // Does what a user would do in the platform's dialog: chooses a PDF file and landscape, and
    // accepts.
    form->ExecPrintDialog = [&](QPrinter &printer) {
        ++asked;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setPageOrientation(QPageLayout::Landscape);
        return true;
    };
    // Two days give 20 rows, so "Eintrag 20" below is the last one and shows that the report was
    // printed to its end.
    form->DateEdit2->setDate(QDate(2025, 3, 2));
    form->ButtonActionClick();
    EXPECT_EQ(asked, 1);
    const QString info = TestSupport::Run(QStringLiteral("pdfinfo"), {pdf});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Title:\\s+Kostenstellenausdruck")))) << info.toStdString();
    // The orientation chosen in the print dialog goes to every report.
    EXPECT_TRUE(info.contains(QStringLiteral("842 x 595 pts (A4)"))) << info.toStdString();
    EXPECT_EQ(expenseReport->QuickRep.PageLayout.orientation(), QPageLayout::Landscape);
    const QString text = TestSupport::Run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("Journal vom 01.03.25 bis 02.03.25")));
    EXPECT_TRUE(text.contains(QStringLiteral("Eintrag 20")));

    // A cancelled print dialog prints nothing.
    QFile::remove(pdf);
    // The file was removed first, so one found afterwards could only come from this second
    // attempt.
    form->ExecPrintDialog = [](QPrinter &) { return false; };
    form->ButtonActionClick();
    EXPECT_FALSE(QFile::exists(pdf));
}

TEST_F(PrintFormTest, ACriteriaChangeDuringARunRestartsItWithTheNewestCriteria)
{
    open();
    int slices = 0;
    // The counter runs on through the second run and is 3 only once, so the date changes a single
    // time and the restart does not repeat itself.
    form->OnRunSlice = [&] {
        if (++slices == 3)
            form->DateEdit2->setDate(QDate(2025, 3, 5));
    };
    form->ButtonPrevClick();
    ASSERT_TRUE(form->PreviewPages());
    // Two runs: the first stopped, the second with the new end.
    ASSERT_EQ(costReport->setUps.size(), 2u);
    EXPECT_EQ(costReport->setUps[0].End, QDate(2025, 3, 31));
    EXPECT_EQ(costReport->setUps[1].End, QDate(2025, 3, 5));
    // What is shown comes from the full second run and not from the stopped one.
    EXPECT_FALSE(form->PreviewPages()->Cancelled);
    EXPECT_TRUE(form->PreviewPages()->TextsOfPage(1).contains(QStringLiteral("Journal vom 01.03.25 bis 05.03.25")));
    EXPECT_FALSE(form->AnyReportRunning());
}

TEST_F(PrintFormTest, ChangingTheTabStopsTheRunAndShowsTheNewTabsReport)
{
    open();
    int slices = 0;
    form->OnRunSlice = [&] {
        if (++slices == 3)
            form->PageControl->setCurrentIndex(ptSpesen);
    };
    form->ButtonPrevClick();
    ASSERT_TRUE(form->PreviewPages());
    EXPECT_EQ(form->PreviewPages()->Title, QStringLiteral("Spesen-Report"));
    // The stopped run is not taken up again: there is one run for each report.
    EXPECT_EQ(costReport->setUps.size(), 1u);
    EXPECT_EQ(expenseReport->setUps.size(), 1u);
}

TEST_F(PrintFormTest, ClosingTheDialogStopsTheRunAndNothingReachesIt)
{
    open();
    // Further slices may come after the first reject; the check keeps them from closing the dialog
    // again.
    form->OnRunSlice = [&] {
        if (form->isVisible())
            form->reject();
    };
    form->ButtonPrevClick();
    EXPECT_FALSE(form->isVisible());
    // What the stopped run had made is dropped, not shown.
    EXPECT_FALSE(form->PreviewPages());
    EXPECT_EQ(costReport->setUps.size(), 1u);
    EXPECT_FALSE(form->AnyReportRunning());
}

TEST_F(PrintFormTest, PickerChoosesAllAFolderOrAUnitForBothCostFields)
{
    open();
    EXPECT_EQ(form->GroupSel, -1); // "Alle" at opening
    form->CheckBoxInactive->click(); // the picker then offers "Alle" at its root
    // Opens the picker with F2 in the cost field and chooses a node by its text. An ASSERT in here
    // leaves only the lambda, so the caller's checks still run.
    auto choose = [&](const QString &node) {
        form->ComboBoxCost->setFocus();
        QTest::keyClick(form->ComboBoxCost->lineEdit(), Qt::Key_F2);
        ASSERT_TRUE(picker->isVisible());
        // A node in a closed branch has no rectangle to click on.
        picker->TreeView->expandAll();
        // Searches from the first root entry down through all levels and stops at the first exact
        // match.
        const QModelIndexList found = picker->Model()->match(picker->Model()->index(0, 0), Qt::DisplayRole, node, 1,
                                                             Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_FALSE(found.isEmpty()) << node.toStdString();
        const QPoint at = picker->TreeView->visualRect(found.first()).center();
        // The click marks the node, the double click takes it and closes the picker. That may
        // happen a little later, hence the wait.
        QTest::mouseClick(picker->TreeView->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(picker->TreeView->viewport(), Qt::LeftButton, {}, at);
        ASSERT_TRUE(CoreFixtures::WaitUntil([&] { return !picker->isVisible(); }));
        QCoreApplication::processEvents();
    };
    struct Case {
        QString node;
        qint64 groupSel;
        QString text;
        bool budget;
    };
    // A folder sets its group id and allows the budget; a single unit leaves the group at -1 and
    // locks the budget box.
    const Case cases[] = {{QStringLiteral("Projekte"), 1, QStringLiteral("Projekte"), true},
                          {QStringLiteral("Beratung"), -1, QStringLiteral("Beratung"), false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.node.toStdString());
        choose(c.node);
        EXPECT_EQ(form->GroupSel, c.groupSel);
        EXPECT_EQ(form->GroupSelExp, c.groupSel);
        EXPECT_EQ(form->ComboBoxCost->currentText(), c.text);
        EXPECT_EQ(form->ComboBoxCostExp->currentText(), c.text);
        EXPECT_EQ(form->CheckBoxBudget->isEnabled(), c.budget);
    }
    // The root stands for "Alle": 0 after the picker.
    choose(picker->Model()->index(0, 0).data().toString());
    EXPECT_EQ(form->ComboBoxCost->currentText(), QStringLiteral("Alle"));
    EXPECT_EQ(form->GroupSel, 0);
    EXPECT_EQ(form->GroupSelExp, 0);
    EXPECT_TRUE(form->CheckBoxBudget->isEnabled());
    // A folder without budget, with the budget box ticked, shows the hint.
    choose(QStringLiteral("Projekte"));
    // The folder was given no budget in SetUp, so ticking the box has to bring up the hint.
    form->CheckBoxBudget->click();
    EXPECT_TRUE(form->LabelNoBudget->isVisible());
    EXPECT_EQ(form->LabelNoBudget->text(), QStringLiteral("Kein Budget für diesen Kostenstellen-Ordner definiert"));
    EXPECT_EQ(form->ButtonZoomIn->toolTip(), QStringLiteral("Ansicht vergrössern"));
    EXPECT_EQ(form->ButtonPageWidth->toolTip(), QStringLiteral("Ansicht für Seitenbreite"));
}

TEST_F(PrintFormTest, CostSelectionFollowsTheMainWindowsCostTree)
{
    struct Case {
        int page;
        qint64 node;
        bool folder;
        QString text;
        qint64 groupSel;
    };
    // Node 1 is taken as a group id when it is a folder, and node 2 as the id of a cost unit. In
    // the third case a folder is selected too, but page 4 makes the dialog ignore it.
    const Case cases[] = {{1, 1, true, QStringLiteral("Projekte"), 1},
                          {1, 2, false, QStringLiteral("Projekte/Support"), -1},
                          {4, 1, true, QStringLiteral("Alle"), -1}, // only the cost page counts
                          {1, 0, false, QStringLiteral("Alle"), -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        main.page = c.page;
        main.nodeId = c.node;
        main.nodeFolder = c.folder;
        open();
        EXPECT_EQ(form->ComboBoxCost->currentText(), c.text);
        EXPECT_EQ(form->ComboBoxCostExp->currentText(), c.text);
        EXPECT_EQ(form->GroupSel, c.groupSel);
        EXPECT_EQ(form->GroupSelExp, -1);
        // Only a single unit on the cost page gives a CostId, which is 2 in the second case. A
        // folder goes through GroupSel, and the other cases stand for all units.
        EXPECT_EQ(form->SetUpOf(ptCostPos).CostId, c.folder || c.node == 0 || c.page != 1 ? -1 : c.node);
        form->hide();
    }
}
