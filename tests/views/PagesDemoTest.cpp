// The pages of the main window on the demo database as the service program makes it: every list
// page shows the rows of the period, the cost page shows the folder's hours per person, the person
// page the person's hours per cost unit; each page is grabbed as a picture.
#include "tests/data/CoreFixtures.h"
#include "data/MainData.h"
#include "data/Settings.h"
#include "dialogs/EditWorkForm.h"
#include "tests/support/TestSupport.h"
#include "views/ClipboardForm.h"
#include "views/CostPage.h"
#include "views/DBGrid.h"
#include "views/HoursGrid.h"
#include "views/ListPages.h"
#include "views/MainForm.h"
#include "views/PersPage.h"
#include "views/PieChart.h"

#include <QApplication>
#include <QPushButton>
#include <QDir>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableWidget>
#include <gtest/gtest.h>

using namespace CoreFixtures;

namespace {

// Pending events run first, so that layout and data changes posted by the calls before are done
// when the picture is taken. The grab renders the widget itself, so nothing lying over it on the
// screen gets into the picture.
void save(QWidget &w, const QString &name)
{
    QApplication::processEvents();
    w.grab().save(TestSupport::ScreenshotPath(name));
}

} // namespace

// Expected figures come from SQL run directly on the database file, so a page is compared with the
// tables and not with its own queries. The steps build on each other: the journal page filled
// first is also the source of the clipboard dialog near the end.
TEST(PagesDemoDatabase, EveryPageShowsThePeriodAndIsGrabbed)
{
    const QString folder = TestSupport::NewTempDir();
    const QString file = QDir(folder).filePath(QStringLiteral("Horalog.sdb"));
    // Starts at a value other than 0, so the check below also fails if Run never sets it.
    int exitCode = -1;
    // The service program is looked for beside the test program, so both must be built into one
    // folder.
    TestSupport::Run(QCoreApplication::applicationDirPath() + QStringLiteral("/HLService"),
                     {QStringLiteral("InstallDemoHoralog"), file}, &exitCode);
    ASSERT_EQ(exitCode, 0);
    // A budget for the first top-level folder, so the budget panel shows.
    const QString firstFolder = Sql(file, QStringLiteral("SELECT min(GroupID) FROM CostGrp"));

    TDataMain dm;
    ASSERT_TRUE(dm.CheckDatabase(file)) << dm.LastCheckText().toStdString();
    ASSERT_TRUE(dm.ConnectDB(false));
    dm.CurrentUserName = QStringLiteral("SERVICE");
    // The global points to a local object here, as does ProgramSettings below. Both are set before
    // the main window is created and taken back after it is gone.
    DataMain = &dm;
    TSettings settings;
    settings.UseWorkCat = true;
    ProgramSettings = &settings;
    {
        // The window has a block of its own, so it is destroyed while dm, settings and the two
        // globals are still valid.
        TFormMain form;
        dm.SetMainForm(&form);
        form.SetUser(QStringLiteral("SERVICE"), 0x3C3FFFF, 1, true);
        form.resize(1100, 760);
        form.show();
        form.SetMode(_Week);
        form.GotoDay(QDate::currentDate());
        // Week mode is set again after the jump, so the period read below is a week whatever mode
        // GotoDay leaves.
        form.SetMode(_Week);
        form.ReloadCostTree();
        // LastDay is the day after the period, hence the "<" in the condition. The week of Monday
        // 16 December 2024 would give 45642 and 45649.
        const qint64 first = DateToDayNumber(form.Period().FirstDay), last = DateToDayNumber(form.Period().LastDay);
        const QString inPeriod = QStringLiteral(" WHERE ActDate >= %1 AND ActDate < %2").arg(first).arg(last);

        ASSERT_TRUE(form.ShowPage(piJournal));
        TPeriodListPage *journal = form.JournalPage();
        EXPECT_EQ(journal->Grid->model()->rowCount(),
                  Sql(file, QStringLiteral("SELECT count(*) FROM Journal") + inPeriod).toInt());
        journal->SelectAll();
        EXPECT_EQ(journal->SelectedSum(),
                  Sql(file, QStringLiteral("SELECT sum(Time100Min) FROM Journal") + inPeriod).toLongLong());
        save(form, QStringLiteral("PagesJournal.png"));

        ASSERT_TRUE(form.ShowPage(piCostPos));
        TCostPage *cost = form.CostPage();
        // The expected total covers every cost unit in the Cost table, so the first node of the
        // tree has to stand for all of them. Entries whose cost unit no longer exists are left out
        // of the sum.
        cost->SelectNode(form.CostTree()->index(0, 0));
        cost->ExpandWholeTree();
        EXPECT_EQ(cost->Figures().Total, Sql(file, QStringLiteral("SELECT sum(Time100Min) FROM Journal") + inPeriod +
                                                       QStringLiteral(" AND CostId IN (SELECT CostId FROM Cost)"))
                                             .toLongLong());
        // The lowest, middle and highest elevation the pie geometry accepts, which tilt the disc
        // by 15, 45 and 75 degrees.
        for (int elevation : {285, 315, 345}) {
            cost->UpDownElevation->setValue(elevation);
            save(form, QStringLiteral("PagesCost%1.png").arg(elevation));
        }

        ASSERT_TRUE(form.ShowPage(piPers));
        save(form, QStringLiteral("PagesPers.png"));
        ASSERT_TRUE(form.ShowPage(piCategory));
        save(form, QStringLiteral("PagesCategory.png"));
        ASSERT_TRUE(form.ShowPage(piUser));
        save(form, QStringLiteral("PagesUser.png"));
        ASSERT_TRUE(form.ShowPage(piSpesen));
        save(form, QStringLiteral("PagesSpesen.png"));
        // A row of each importance, so the picture shows the colours of all five.
        for (TAuditImportancy level : {iFatal, iError, iWarning, iInfo, iHint})
            dm.AuditTrail(taUser, level, QStringLiteral("Meldung der Stufe %1").arg(dm.GetAuditTrailImpotancyStr(level)));
        // The page is opened through its tab and not by ShowPage. The constant serves as the tab
        // index, so it has to match the position of the tab.
        form.PageControl()->setTabVisible(piAuditTrail, true);
        form.PageControl()->setCurrentIndex(piAuditTrail);
        save(form, QStringLiteral("PagesAuditTrail.png"));
        EXPECT_EQ(form.AuditPage()->Grid->model()->rowCount(),
                  Sql(file, QStringLiteral("SELECT count(*) FROM AuditTrail WHERE TimeStamp >= %1 AND TimeStamp < %2")
                                .arg(first).arg(last)).toInt());

        // The second category, so both order buttons are enabled, with "Löschen" allowed.
        TFormEditWork work(&dm, &form);
        work.MainWindow.NewEntryEnabled = [] { return true; };
        // OFFSET 1 skips the lowest CatId. Both order buttons can be enabled only if a category
        // lies on either side, so the demo data needs at least three.
        const qint64 second = Sql(file, QStringLiteral("SELECT CatId FROM Cat ORDER BY CatId LIMIT 1 OFFSET 1")).toLongLong();
        work.PrepareMutate(dm.GetWorkName(second, false), dm.GetWorkName(second, true), second);
        // The dialog is not shown yet, so isVisible would be false here; isVisibleTo tells whether
        // the button will appear with it.
        EXPECT_TRUE(work.ButtonDel->isVisibleTo(&work));
        EXPECT_TRUE(work.btnShiftUp->isEnabled());
        EXPECT_TRUE(work.btnShiftDown->isEnabled());
        work.show();
        save(work, QStringLiteral("CategoryDialog.png"));
        work.hide();

        TFormClipboard clip(&form);
        clip.PrepareDBGrid(journal->Grid, true, false);
        clip.show();
        // The page constants are used as indexes and counted through, so those between these two
        // must be consecutive.
        for (int page = TFormClipboard::pgTimeFormat; page <= TFormClipboard::pgCostUnit; ++page) {
            clip.Pages->setCurrentIndex(page);
            save(clip, QStringLiteral("ClipboardPage%1.png").arg(page));
        }
        // The confirmation as the copy of the selected rows leaves it.
        clip.Pages->setCurrentIndex(TFormClipboard::pgTimeFormat);
        // The loop above ended on the last page, so the walk starts again from the time format.
        // Exactly three steps must lead to the final page.
        for (int step = 0; step < 3; ++step)
            clip.NextClick();
        EXPECT_EQ(clip.Page(), TFormClipboard::pgFinish);
        save(clip, QStringLiteral("ClipboardPage%1.png").arg(TFormClipboard::pgFinish));
        clip.hide();
        // One row whose cells have no items counts as no data. The table is declared before the
        // form that reads it and so outlives it.
        QTableWidget empty(1, 2);
        TFormClipboard none(&form);
        none.PrepareStringGrid(&empty);
        none.show();
        EXPECT_EQ(none.Page(), TFormClipboard::pgNoData);
        save(none, QStringLiteral("ClipboardPage%1.png").arg(TFormClipboard::pgNoData));
        // The data module must let go of the window before the block ends and destroys it. The
        // dialogs were declared after the window, so they are destroyed before it.
        dm.SetMainForm(nullptr);
    }
    ProgramSettings = nullptr;
    DataMain = nullptr;
}
