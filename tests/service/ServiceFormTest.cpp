/*
 * Runs the service form on real temporary folders and compares its widgets with the state of the
 * step machine behind it. Each test calls Start, shows the form and then calls Tick itself instead
 * of waiting for the timer. The three runs cover a finished install, a refused rename and a
 * migration that finishes despite an error line, and each ends with a layout check and a
 * screenshot.
 */
#include "tests/service/ServiceFixtures.h"
#include "service/ServiceForm.h"
#include "tests/support/ParadoxWriter.h"

#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QTimer>
#include <gtest/gtest.h>

using namespace ServiceFixtures;

TEST(ServiceForm, ShowsTheRunInItsLogAndProgress)
{
    const QString folder = TestSupport::NewTempDir() + QStringLiteral("/Horalog");
    TFormService form;
    ASSERT_TRUE(form.Start({QStringLiteral("InstallDemoHoralog"), folder + QStringLiteral("/Horalog.sdb")}));
    form.show();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Horalog Service"));
    // Start has already armed the timer; the direct Tick below saves the two-second wait.
    EXPECT_TRUE(form.Timer1->isActive());
    EXPECT_EQ(form.Timer1->interval(), 2000);
    form.Steps().Tick();
    ASSERT_TRUE(form.Steps().Fini());

    EXPECT_EQ(form.PanelCaption->text(), QStringLiteral("  Datenbank erstellen"));
    // One row for each log line, so none is lost or doubled on the way to the list.
    ASSERT_EQ(form.ListBoxLog->count(), form.Steps().LogLines().size());
    // Rows count from zero, so the selection has followed the log to its newest line.
    EXPECT_EQ(form.ListBoxLog->currentRow(), form.ListBoxLog->count() - 1);
    EXPECT_EQ(form.ListBoxLog->item(0)->text(), QStringLiteral("Starten..."));
    EXPECT_EQ(form.ProgressBar->value(), form.ProgressBar->maximum());
    EXPECT_TRUE(form.ProgressBar->styleSheet().isEmpty());
    TestSupport::ExpectLaidOut(form);
    EXPECT_TRUE(form.grab().save(TestSupport::ScreenshotPath(QStringLiteral("service-install.png"))));
}

TEST(ServiceForm, ShowsARefusalInRed)
{
    const QString folder = TestSupport::NewTempDir();
    TFormService form;
    // The folder holds no TempHL.sdb, which makes the rename stop in its first tick.
    ASSERT_TRUE(form.Start({QStringLiteral("Rename"), folder + QStringLiteral("/")}));
    form.show();
    form.Steps().Tick();
    ASSERT_TRUE(form.Steps().Stopped());
    EXPECT_FALSE(form.Timer1->isActive());
    EXPECT_EQ(form.ListBoxLog->item(form.ListBoxLog->count() - 1)->text(),
              QStringLiteral("Die neue Datenbank %1/TempHL.sdb fehlt. Die bestehende Datenbank wird nicht umbenannt. "
                             "Es wurde nichts verändert.").arg(folder));
    // Checks only that some style is set, not which colour; the runs that finish expect an empty
    // style sheet.
    EXPECT_FALSE(form.ProgressBar->styleSheet().isEmpty());
    TestSupport::ExpectLaidOut(form);
    EXPECT_TRUE(form.grab().save(TestSupport::ScreenshotPath(QStringLiteral("service-refusal.png"))));
}

TEST(ServiceForm, ShowsTheTakeOverOfOldDataLineByLine)
{
    const QString data = TestSupport::NewTempDir() + QStringLiteral("/alt");
    PxWriter::TTable jour = FirstGen::JourTab();
    // JourTab.db is the only table written, so person 1 is unknown to the migration.
    jour.Rows = {{PxWriter::I(45000), PxWriter::R(0.25), PxWriter::R(0.5), PxWriter::I(1), PxWriter::I(1), PxWriter::N(),
                  PxWriter::N()}};
    // Comparing with an empty string prints the returned text if writing fails.
    ASSERT_EQ(FirstGen::WriteFolder(data, {{QStringLiteral("JourTab.db"), jour}}), QString());
    const QString folder = TestSupport::NewTempDir() + QStringLiteral("/Horalog");
    TFormService form;
    ASSERT_TRUE(form.Start({QStringLiteral("MigrateHoralogV1"), folder + QStringLiteral("/Horalog.sdb"), data}));
    form.show();
    form.Steps().Tick();
    // The unknown person is logged but does not stop the run, so it must still reach Fini.
    ASSERT_TRUE(form.Steps().Fini());
    EXPECT_EQ(form.PanelCaption->text(), QStringLiteral("  Datenbank-Migration von Version 1.12 zu Version 2.0"));
    ASSERT_EQ(form.ListBoxLog->count(), form.Steps().LogLines().size());
    // Every unknown person of the old journal has its line; the progress ends full, not red.
    EXPECT_EQ(form.ListBoxLog->findItems(QStringLiteral("Error:Table JourTab: Unknown PersonId 1"), Qt::MatchExactly).size(), 1);
    EXPECT_EQ(form.ProgressBar->value(), form.ProgressBar->maximum());
    EXPECT_TRUE(form.ProgressBar->styleSheet().isEmpty());
    TestSupport::ExpectLaidOut(form);
    EXPECT_TRUE(form.grab().save(TestSupport::ScreenshotPath(QStringLiteral("service-migrate-v1.png"))));
}
