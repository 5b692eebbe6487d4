// The help menu's about box, daily tip and product page in the main window: the debug mode
// switched in the about box shows and hides the audit trail and "SID..."; the tip and the web
// page reach the tips window; the cloud backup command opens its dialog, and a restore there
// reloads the settings and the views.
#include "tests/data/CoreFixtures.h"
#include "data/MainData.h"
#include "dialogs/DBInHLCloudForm.h"
#include "dialogs/InfoForm.h"
#include "dialogs/LoginCloudForm.h"
#include "dialogs/SettingsForm.h"
#include "dialogs/TipForm.h"
#include "views/MainForm.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

using namespace CoreFixtures;

namespace {

class AboutCommands : public ::testing::Test {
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
        form.reset();
        DataMain = nullptr;
    }
    // Opens the about box from the menu and types the keys into it before it closes.
    void aboutWithKeys(int times)
    {
        int opened = 0;
        form->AboutOpened = [&](TFormInfo &box) {
            ++opened;
            box.Execute = [times](TFormInfo &b) {
                for (int i = 0; i < times; ++i)
                    for (int key : TFormInfo::DebugAccessCode())
                        QTest::keyClick(&b, static_cast<Qt::Key>(key));
            };
        };
        form->MenuAbout->trigger();
        EXPECT_EQ(opened, 1);
    }
    bool auditShown() const
    {
        const bool tab = form->IsTabVisible(piAuditTrail);
        EXPECT_EQ(form->MenuViewPage[piAuditTrail]->isVisible(), tab);
        return tab;
    }
    QString file;
    TDataMain dm;
    std::unique_ptr<TFormMain> form;
};

// Counts the refreshes a restored database needs.
class RefreshCounting : public TFormMain {
public:
    void ActualiseCostPos() override { calls << QStringLiteral("cost"); }
    void ActualisePersPos() override { calls << QStringLiteral("pers"); }
    void ActualiseAuditTrail() override { calls << QStringLiteral("audit"); }
    void ActualiseDate() override
    {
        calls << QStringLiteral("date");
        TFormMain::ActualiseDate();
    }
    void ReloadCostTree() override { calls << QStringLiteral("tree"); }
    QStringList calls;
};

} // namespace

TEST_F(AboutCommands, TheDebugModeShowsTheAuditTrailAndTheSidCommand)
{
    ASSERT_TRUE(form->MenuAbout->isEnabled());
    EXPECT_FALSE(auditShown());
    EXPECT_FALSE(form->MenuGotoSID->isVisible());

    aboutWithKeys(0);
    EXPECT_FALSE(dm.DebugMode);
    EXPECT_FALSE(auditShown());

    aboutWithKeys(1);
    ASSERT_TRUE(dm.DebugMode);
    EXPECT_TRUE(auditShown());
    EXPECT_TRUE(form->MenuGotoSID->isVisible());
    EXPECT_TRUE(form->MenuGotoSID->isEnabled());
    // The view item makes the audit trail the active page.
    form->MenuViewPage[piAuditTrail]->trigger();
    EXPECT_EQ(form->ActivePage(), piAuditTrail);

    // Switched off while the audit trail is shown: another page takes its place.
    aboutWithKeys(1);
    EXPECT_FALSE(dm.DebugMode);
    EXPECT_FALSE(auditShown());
    EXPECT_NE(form->ActivePage(), piAuditTrail);
    EXPECT_TRUE(form->IsTabVisible(static_cast<TMainPage>(form->ActivePage())));
    // "SID..." is a tool of the debug mode only.
    EXPECT_FALSE(form->MenuGotoSID->isVisible());
    EXPECT_FALSE(form->MenuGotoSID->isEnabled());

    // On and off in one visit changes nothing.
    aboutWithKeys(2);
    EXPECT_FALSE(dm.DebugMode);
    EXPECT_FALSE(auditShown());
}

TEST_F(AboutCommands, TipAndWebPageReachTheTipsWindow)
{
    TFormTip tip(&dm);
    FormTip = &tip;
    QList<QUrl> opened;
    tip.OpenUrl = [&](const QUrl &url) {
        opened << url;
        return true;
    };
    ASSERT_TRUE(form->MenuTip->isEnabled());
    form->MenuTip->trigger();
    EXPECT_TRUE(tip.isVisible());
    EXPECT_FALSE(tip.CheckBoxHideTip->isVisible());
    EXPECT_EQ(tip.LabelTipNo->text(), QStringLiteral("Tip Nummer 1"));
    ASSERT_TRUE(form->MenuWeb->isEnabled());
    form->MenuWeb->trigger();
    EXPECT_EQ(opened, QList<QUrl>({QUrl(TFormTip::ProductPage())}));
    FormTip = nullptr;
}

TEST_F(AboutCommands, ARestoredDatabaseReloadsTheSettingsAndEveryView)
{
    TFormSettings settings(&dm);
    FormSettings = &settings;
    ASSERT_FALSE(settings.UseWorkCat);
    RefreshCounting window;
    // The restored file says otherwise than the settings read at the start.
    Sql(file, QStringLiteral("INSERT INTO Control (CtrlName, CtrlVal) VALUES ('Options.UseWorkCat', '-1')"));

    window.AfterAboutBox(false, false);
    EXPECT_TRUE(window.calls.isEmpty());
    EXPECT_FALSE(settings.UseWorkCat);

    window.AfterAboutBox(false, true);
    EXPECT_TRUE(settings.UseWorkCat);
    QStringList calls = window.calls;
    calls.sort();
    EXPECT_EQ(calls, QStringList({"audit", "cost", "date", "pers", "tree"}));
    // The debug mode did not change: the audit trail stays hidden.
    EXPECT_FALSE(window.IsTabVisible(piAuditTrail));
    FormSettings = nullptr;
}

TEST_F(AboutCommands, TheCloudBackupCommandOpensTheDialogAndARestoreReloads)
{
    TFormSettings settings(&dm);
    FormSettings = &settings;
    RefreshCounting window;
    // Offered only while connected.
    window.UpdateSynchState(ssNoSynch);
    EXPECT_FALSE(window.MenuCloudBackup->isVisible());
    window.UpdateSynchState(ssHLCloudNotConnected);
    EXPECT_TRUE(window.MenuCloudBackup->isVisible());
    EXPECT_FALSE(window.MenuCloudBackup->isEnabled());
    window.UpdateSynchState(ssHLCloudConnected);
    ASSERT_TRUE(window.MenuCloudBackup->isEnabled());

    for (const bool restore : {false, true}) {
        window.calls.clear();
        int opened = 0;
        window.CloudBackupOpened = [&](TfrmDBInHLCloud &dialog) {
            ++opened;
            dialog.Execute = [&](TfrmDBInHLCloud &d) {
                EXPECT_TRUE(d.btnCreateDBBackup->isVisibleTo(&d));
                EXPECT_TRUE(d.btnRestoreDB->isVisibleTo(&d));
                // What the dialog reports after a restore that ended without error.
                d.DBRestored = restore;
            };
        };
        window.MenuCloudBackup->trigger();
        EXPECT_EQ(opened, 1);
        QStringList calls = window.calls;
        calls.sort();
        EXPECT_EQ(calls, restore ? QStringList({"audit", "cost", "date", "pers", "tree"}) : QStringList());
    }
    FormSettings = nullptr;
}

TEST_F(AboutCommands, TheConnectCommandFollowsTheUsersRightsAndARestoreThroughItReloads)
{
    struct Case {
        const char *name;
        quint32 keyLevel;
        bool offered;
    };
    const Case cases[] = {
        {"user administrator", 0x3C3FFFF, true},
        {"without user administration", 0x3C3FFFF & ~(quint32(1) << 3), false},
    };
    for (const Case &t : cases) {
        RefreshCounting window;
        dm.SetMainForm(&window);
        window.SetUser(QStringLiteral("SERVICE"), t.keyLevel, 1, true);
        int restoreOffered = 0;
        window.ShowCloudRestore = [&](QWidget *) { return ++restoreOffered, true; };
        bool offered = false;
        window.AboutOpened = [&](TFormInfo &box) {
            box.AskAccount = [](QString &AccountID, QString &SyncKeyText) {
                AccountID = QStringLiteral("acc-2");
                SyncKeyText.clear();
                return true;
            };
            box.ExecuteLoginCloud = [](TFormLoginCloud &) { return int(QDialog::Accepted); };
            box.Execute = [&](TFormInfo &b) {
                offered = b.ButtonConnectCloud->isVisibleTo(&b);
                if (offered)
                    b.ButtonConnectCloud->click();
            };
        };
        window.calls.clear();
        window.MenuAbout->trigger();
        EXPECT_EQ(offered, t.offered) << t.name;
        // The main window's restore went through the about box, and what it restored is shown.
        EXPECT_EQ(restoreOffered, t.offered ? 1 : 0) << t.name;
        QStringList calls = window.calls;
        calls.sort();
        EXPECT_EQ(calls, t.offered ? QStringList({"audit", "cost", "date", "pers", "tree"}) : QStringList()) << t.name;
        dm.SetMainForm(nullptr);
        dm.AccountID.clear();
        Sql(file, QStringLiteral("DELETE FROM Control WHERE CtrlName LIKE 'Synch.%'"));
    }
}

TEST_F(AboutCommands, TheFirstConnectionOffersTheRestoreInTheCloudBackupDialog)
{
    RefreshCounting window;
    dm.SetMainForm(&window);
    window.SetUser(QStringLiteral("SERVICE"), 0x3C3FFFF, 1, true);
    int dialogs = 0;
    window.AboutOpened = [&](TFormInfo &box) {
        box.AskAccount = [](QString &AccountID, QString &SyncKeyText) {
            AccountID = QStringLiteral("acc-3");
            SyncKeyText.clear();
            return true;
        };
        box.ExecuteLoginCloud = [](TFormLoginCloud &) { return int(QDialog::Accepted); };
        box.CloudBackupOpened = [&](TfrmDBInHLCloud &dialog) {
            ++dialogs;
            EXPECT_EQ(dialog.parentWidget(), &box);
            dialog.Execute = [](TfrmDBInHLCloud &d) {
                // Restoring only.
                EXPECT_FALSE(d.btnCreateDBBackup->isVisibleTo(&d));
                EXPECT_TRUE(d.btnRestoreDB->isVisibleTo(&d));
                d.DBRestored = true;
            };
        };
        box.Execute = [](TFormInfo &b) {
            ASSERT_TRUE(b.ButtonConnectCloud->isVisibleTo(&b));
            b.ButtonConnectCloud->click();
        };
    };
    window.MenuAbout->trigger();
    EXPECT_EQ(dialogs, 1);
    // Every view is refreshed (the audit trail also for the rows the connection wrote).
    QStringList calls = window.calls;
    calls.removeDuplicates();
    calls.sort();
    EXPECT_EQ(calls, QStringList({"audit", "cost", "date", "pers", "tree"}));
    dm.SetMainForm(nullptr);
    dm.AccountID.clear();
}
