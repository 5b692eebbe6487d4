// "&Datum..." and "&Inhalt" of the main window: the chosen date becomes the day view, Cancel
// leaves the period; the help page opens, and its absence is said in the status bar.
#include "tests/data/CoreFixtures.h"
#include "data/MainData.h"
#include "platform/Help.h"
#include "views/GotoDateForm.h"
#include "views/MainForm.h"

#include <QDateEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace CoreFixtures;

namespace {

// Drives the main window's date dialog and help menu over a database in a new temporary directory.
// SetUp connects the data module, sets the global DataMain and only then builds the form and sets
// its user; TearDown takes this apart in reverse. The gotoDate helper answers the dialog through
// hooks, so no one has to click. The help test swaps the global HLHelp::OpenPage for a recorder,
// which TearDown puts back.
class GotoDateAndHelp : public ::testing::Test {
protected:
    void SetUp() override
    {
        file = MakeDatabase(TestSupport::NewTempDir());
        ASSERT_TRUE(dm.CheckDatabase(file)) << dm.LastCheckText().toStdString();
        ASSERT_TRUE(dm.ConnectDB(false));
        DataMain = &dm;
        form = std::make_unique<TFormMain>();
        form->SetUser(QStringLiteral("SERVICE"), 0x3C3FFFF, 1, true);
    }
    void TearDown() override
    {
        // The form goes while DataMain still points to dm; dm is a member and outlives TearDown.
        form.reset();
        DataMain = nullptr;
        HLHelp::OpenPage = savedOpenPage;
        QFile::remove(HLHelp::TopicFile(QStringLiteral("explain.htm")));
    }
    // Opens "&Datum...", notes the preset, sets the picker to Date and presses "&Ok" or "Abbrechen".
    void gotoDate(const QDate &Date, bool Ok, QDate *Preset)
    {
        int opened = 0;
        // The hooks hold references to this call's locals, so they are set anew before each
        // trigger.
        form->GotoDateOpened = [&](TFormGotoDate &f) {
            ++opened;
            // Execute answers the dialog: the click on a button sets the result that is handed
            // back to the caller.
            f.Execute = [&](TFormGotoDate &d) {
                *Preset = d.DatePicker->date();
                d.DatePicker->setDate(Date);
                TestSupport::ExpectLaidOut(d);
                d.grab().save(TestSupport::ScreenshotPath(QStringLiteral("goto-date.png")));
                QTest::mouseClick(Ok ? d.ButtonOk : d.ButtonCancel, Qt::LeftButton);
                return d.result();
            };
        };
        form->MenuGotoDate->trigger();
        EXPECT_EQ(opened, 1);
    }
    QString file;
    TDataMain dm;
    std::unique_ptr<TFormMain> form;
    // Copied when the fixture is constructed, so before a test body can replace the function.
    std::function<bool(const QString &)> savedOpenPage = HLHelp::OpenPage;
};

} // namespace

TEST_F(GotoDateAndHelp, OkShowsTheDayOfTheChosenDateAndCancelLeavesThePeriod)
{
    ASSERT_TRUE(form->MenuGotoDate->isEnabled());
    const TViewPeriod before = form->Period();
    QDate preset;
    gotoDate(QDate(2023, 2, 28), false, &preset);
    EXPECT_EQ(preset, QDate::currentDate());
    EXPECT_EQ(form->Mode(), before.Mode);
    EXPECT_EQ(form->Period().FirstDay, before.FirstDay);

    gotoDate(QDate(2023, 2, 28), true, &preset);
    EXPECT_EQ(form->Mode(), _Day);
    EXPECT_EQ(form->Period().FirstDay, QDate(2023, 2, 28));
    // LastDay is the first day after the period: 28 February 2023 alone ends at 1 March.
    EXPECT_EQ(form->Period().LastDay, QDate(2023, 3, 1));
}

TEST_F(GotoDateAndHelp, HelpOpensTheExplanationPageOrSaysItIsMissing)
{
    QStringList opened;
    HLHelp::OpenPage = [&](const QString &page) {
        opened << page;
        return true;
    };
    const QString page = HLHelp::TopicFile(QStringLiteral("explain.htm"));
    // A page left over from an earlier run would hide the branch for the missing page.
    QFile::remove(page);
    form->MenuHelpContents->trigger();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(form->ErrorStatusText(), QStringLiteral("Die Hilfe-Seite explain.htm ist nicht vorhanden."));

    ASSERT_TRUE(QDir().mkpath(QFileInfo(page).absolutePath()));
    QFile f(page);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // An empty file will do, since the recorder above only notes the path.
    f.close();
    form->MenuHelpContents->trigger();
    EXPECT_EQ(opened, QStringList{page});
    EXPECT_EQ(form->MenuHelpContents->shortcut(), QKeySequence(Qt::Key_F1));
}
