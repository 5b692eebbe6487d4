// The update check as the program wires it: the data module's check without sign-in reads the
// update site, records the newer version and shows the main window's button; the button starts
// the download, and a package that this build's vendor certificate does not verify is not
// started: the audit trail and the status bar say so, and the program runs on.
#include "app/Startup.h"
#include "cloud/sync/UpdateInstaller.h"
#include "data/MainData.h"
#include "dialogs/LoginForm.h"
#include "views/MainForm.h"

#include "tests/data/CoreFixtures.h"
#include "tests/support/StorageTestServer.h"
#include "tests/support/TestSupport.h"

#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolButton>
#include <gtest/gtest.h>

using CoreFixtures::WaitUntil;

namespace {

class UpdateWiring : public ::testing::Test {
protected:
    void SetUp() override
    {
        file = CoreFixtures::MakeDatabase(TestSupport::NewTempDir());
        Dm = std::make_unique<TDataMain>();
        ASSERT_TRUE(Dm->CheckDatabase(file)) << Dm->LastCheckText().toStdString();
        ASSERT_TRUE(Dm->ConnectDB(false));
        TestDb::Sql(file, QStringLiteral("DELETE FROM AuditTrail"));
        DataMain = Dm.get();
        Main = std::make_unique<TFormMain>();
        Login = std::make_unique<TFormLogin>();
        FormMain = Main.get();
        Dm->SetMainForm(Main.get());
        Dm->ShowMessage = [this](TMessageType, const QString &Text) { Messages << Text; };
        WireCloudSynch(*Dm, *Main, *Login);
        WireUpdateInstaller(*Dm, *Main);
        TUpdateInstaller::SetSiteAddress(Server.BaseUrl());
        Main->resize(900, 600);
        Main->show();
    }

    void TearDown() override
    {
        TUpdateInstaller::ResetCurrent();
        TUpdateInstaller::SetEnvironment({});
        TUpdateInstaller::SetSiteAddress(QString());
        FormMain = nullptr;
        DataMain = nullptr;
        Main.reset();
        Login.reset();
        Dm.reset();
    }

    QString Row(const QString &Name) const
    {
        return TestDb::Sql(file, QStringLiteral("SELECT CtrlVal FROM Control WHERE CtrlName = '%1'").arg(Name));
    }
    QString AuditRows() const
    {
        return TestDb::Sql(file, QStringLiteral("SELECT Trigger, Importancy, Message FROM AuditTrail ORDER BY rowid"));
    }
    // The visible texts of the status bar.
    QStringList StatusTexts() const
    {
        QStringList texts;
        for (const QLabel *l : Main->statusBar()->findChildren<QLabel *>())
            if (l->isVisible() && !l->text().isEmpty())
                texts << l->text();
        return texts;
    }

    TestSupport::TStorageTestServer Server;
    QString file;
    std::unique_ptr<TDataMain> Dm;
    std::unique_ptr<TFormMain> Main;
    std::unique_ptr<TFormLogin> Login;
    QStringList Messages;
};

} // namespace

TEST_F(UpdateWiring, TheCheckShowsTheButtonAndItsDownloadStartsNothingUnverified)
{
    Server.PutSiteFile(QStringLiteral("/Download/Horalog.json"), "{\"version\":\"2.0.3.2530\"}");
    Server.PutSiteFile(QStringLiteral("/Download/Horalog.zip"), "PK not verified");
    // A signature of no vendor this build knows.
    Server.PutSiteFile(QStringLiteral("/Download/Horalog.zip.p7s"), "not a signature");
    ASSERT_TRUE(Dm->StartVersionCheck);
    Dm->StartVersionCheck(nullptr);
    ASSERT_TRUE(WaitUntil([&] { return Main->TB_NewVersion->isVisible(); }));
    EXPECT_EQ(Main->TB_NewVersion->text(), QStringLiteral("Neue Version 2.0.3.2530"));
    EXPECT_TRUE(Main->TB_NewVersion->isEnabled());
    EXPECT_EQ(Row(QStringLiteral("VersionCheck.NewVersion")), QStringLiteral("2.0.3.2530"));
    EXPECT_FALSE(Row(QStringLiteral("VersionCheck.NextCheck")).isEmpty());
    EXPECT_TRUE(Main->menuBar()->grab().save(TestSupport::ScreenshotPath(QStringLiteral("update-new-version.png"))));

    Main->TB_NewVersion->click();
    EXPECT_EQ(Messages, QStringList{QStringLiteral("Download des neuen Installationsprogramm wurde im Hintergrund gestartet")});
    EXPECT_EQ(Row(QStringLiteral("VersionCheck.NewVersion")), QString());
    ASSERT_TRUE(WaitUntil([&] { return !AuditRows().isEmpty(); }));
    const QString rows = AuditRows();
    const QString prefix = QStringLiteral("2|1|");
    ASSERT_TRUE(rows.startsWith(prefix + QStringLiteral("Installationsprogramm nicht gestartet, Signatur fehlt oder ist ungültig: ")))
        << rows.toStdString();
    // The status bar names the package without its folder; the audit row has the whole path.
    const QString package = QFileInfo(rows.section(QStringLiteral(": "), 1).section(QStringLiteral(" ("), 0, 0)).fileName();
    EXPECT_TRUE(package.startsWith(QStringLiteral("HLI")) && package.endsWith(QStringLiteral(".zip"))) << rows.toStdString();
    EXPECT_TRUE(StatusTexts().contains(
        QStringLiteral("Installationsprogramm nicht gestartet, Signatur fehlt oder ist ungültig: ") + package))
        << StatusTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(Main->isVisible());
    EXPECT_TRUE(Main->statusBar()->grab().save(TestSupport::ScreenshotPath(QStringLiteral("update-refused-status.png"))));
}
