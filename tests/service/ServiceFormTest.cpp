#include "ServiceFixtures.h"
#include "ServiceForm.h"

#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QTimer>
#include <gtest/gtest.h>

using namespace ServiceFixtures;

namespace {

QString screenshotPath(const QString &name)
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
    QDir().mkpath(dir);
    return QDir(dir).filePath(name);
}

// Every visible control lies inside the window and has room for itself.
void expectLaidOut(QWidget &window)
{
    const QRect area = window.rect();
    for (QWidget *w : window.findChildren<QWidget *>()) {
        if (!w->isVisible())
            continue;
        const QRect r(w->mapTo(&window, QPoint(0, 0)), w->size());
        EXPECT_TRUE(area.contains(r)) << w->metaObject()->className() << " " << w->objectName().toStdString();
        EXPECT_GE(w->width(), w->minimumSizeHint().width()) << w->metaObject()->className();
        EXPECT_GE(w->height(), w->minimumSizeHint().height()) << w->metaObject()->className();
    }
}

} // namespace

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
    expectLaidOut(form);
    EXPECT_TRUE(form.grab().save(screenshotPath(QStringLiteral("service-install.png"))));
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
    expectLaidOut(form);
    EXPECT_TRUE(form.grab().save(screenshotPath(QStringLiteral("service-refusal.png"))));
}
