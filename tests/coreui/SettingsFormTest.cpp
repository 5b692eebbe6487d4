/*
 * Walks through the settings window page by page, checks the layout of each and saves a picture of
 * it. The print page has tabs of its own and gets one picture for each of them; at the end the
 * holiday page is taken once more with a new entry begun.
 */
#include "AccountFixtures.h"
#include "CoreStrings.h"
#include "DBSwitchFrame.h"
#include "SettingsForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

using namespace AccountFixtures;
using namespace CoreUiFixtures;

TEST(SettingsForm, EveryTabAndPrintSubTabIsLaidOutAndGrabbed)
{
    TModule m;
    TFormSettings form(&m.dm);
    form.PrepareFormGeneral();
    form.show();
    // The names follow the order of the pages and need one entry for each; the print page skips
    // its own and numbers its files from 0.
    const QStringList tabs = {QStringLiteral("allgemein"), QStringLiteral("kalender"), QStringLiteral("feiertage"),
                              QStringLiteral("drucken"), QStringLiteral("datenbank"), QStringLiteral("spesen")};
    for (int t = 0; t < form.PageControl->count(); ++t) {
        form.PageControl->setCurrentIndex(t);
        if (form.PageControl->widget(t) == form.TabPrint) {
            for (int s = 0; s < form.PrintPages->count(); ++s) {
                form.PrintPages->setCurrentIndex(s);
                QCoreApplication::processEvents();
                ExpectControlsLaidOut(form);
                EXPECT_TRUE(form.grab().save(ScreenshotPath(QStringLiteral("settings_drucken_%1.png").arg(s))));
            }
            continue;
        }
        // Pending layout events have to run before sizes are measured.
        QCoreApplication::processEvents();
        ExpectControlsLaidOut(form);
        EXPECT_TRUE(form.grab().save(ScreenshotPath(QStringLiteral("settings_%1.png").arg(tabs[t]))));
    }
    form.PageControl->setCurrentWidget(form.TabHolidays);
    form.ButtonHolidayNewClick();
    QCoreApplication::processEvents();
    ExpectControlsLaidOut(form);
    EXPECT_TRUE(form.grab().save(ScreenshotPath(QStringLiteral("settings_feiertage_neu.png"))));
}
