#include "MainForm.h"
#include "TestSupport.h"

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>

TEST(MainForm, PeriodIsTheMonthOfTheDate)
{
    struct Case {
        QDate date;
        QDate first, next;
    };
    const Case cases[] = {
        {QDate(2024, 12, 16), QDate(2024, 12, 1), QDate(2025, 1, 1)},
        {QDate(2024, 2, 29), QDate(2024, 2, 1), QDate(2024, 3, 1)},
        {QDate(2025, 1, 1), QDate(2025, 1, 1), QDate(2025, 2, 1)},
        {QDate(2100, 2, 28), QDate(2100, 2, 1), QDate(2100, 3, 1)},
    };
    for (const Case &c : cases) {
        const TMonthPeriod p = MonthPeriodOf(c.date);
        EXPECT_EQ(DayNumberToDate(p.First), c.first) << c.date.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(DayNumberToDate(p.Last), c.next) << c.date.toString(Qt::ISODate).toStdString();
    }
    EXPECT_EQ(MonthPeriodOf(QDate(2024, 12, 16)).First, 45627);
}

TEST(MainForm, ShowsAsHoralogWindowAndGrabsAPicture)
{
    TFormMain form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Horalog"));
    const TMonthPeriod month = MonthPeriodOf(QDate::currentDate());
    // The window's period and MonthPeriodOf read the clock separately; at a month's turn they
    // may differ by one month, never otherwise.
    EXPECT_TRUE(form.FirstDay() == month.First || DayNumberToDate(static_cast<qint64>(form.FirstDay())).addMonths(1) ==
                                                      DayNumberToDate(month.First));
    EXPECT_EQ(DayNumberToDate(static_cast<qint64>(form.LastDay())),
              DayNumberToDate(static_cast<qint64>(form.FirstDay())).addMonths(1));
    // No cost tree yet: every cost unit asks for a full reload.
    EXPECT_TRUE(form.ReloadTreeView(1, 2, 0, QStringLiteral("Projekt")));

    form.show();
    const QImage picture = form.grab().toImage();
    EXPECT_EQ(picture.size(), form.size());
    const QString folder = qEnvironmentVariable("HORALOG_SCREENSHOT_DIR", TestSupport::NewTempDir());
    QDir().mkpath(folder);
    EXPECT_TRUE(picture.save(QDir(folder).filePath(QStringLiteral("MainForm.png"))));
}
