#include "tests/service/ServiceFixtures.h"
#include "service/ServiceForm.h"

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
    EXPECT_TRUE(form.Timer1->isActive());
    EXPECT_EQ(form.Timer1->interval(), 2000);
    form.Steps().Tick();
    ASSERT_TRUE(form.Steps().Fini());

    EXPECT_EQ(form.PanelCaption->text(), QStringLiteral("  Datenbank erstellen"));
    ASSERT_EQ(form.ListBoxLog->count(), form.Steps().LogLines().size());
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
    ASSERT_TRUE(form.Start({QStringLiteral("Rename"), folder + QStringLiteral("/")}));
    form.show();
    form.Steps().Tick();
    ASSERT_TRUE(form.Steps().Stopped());
    EXPECT_FALSE(form.Timer1->isActive());
    EXPECT_EQ(form.ListBoxLog->item(form.ListBoxLog->count() - 1)->text(),
              QStringLiteral("Die neue Datenbank %1/TempHL.sdb fehlt. Die bestehende Datenbank wird nicht umbenannt. "
                             "Es wurde nichts verändert.").arg(folder));
    EXPECT_FALSE(form.ProgressBar->styleSheet().isEmpty());
    TestSupport::ExpectLaidOut(form);
    EXPECT_TRUE(form.grab().save(TestSupport::ScreenshotPath(QStringLiteral("service-refusal.png"))));
}
