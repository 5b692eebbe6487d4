// The locale of both programs: German system locales stay, any other becomes Swiss German.
#include "base/ProgramLocale.h"

#include <QDate>
#include <gtest/gtest.h>

TEST(ProgramLocale, GermanSystemLocalesStayOthersBecomeSwissGerman)
{
    struct Case {
        const char *system;
        const char *program;
    };
    const Case cases[] = {
        {"C", "de_CH"},     // a fresh machine (C.UTF-8)
        {"en_US", "de_CH"}, {"en_GB", "de_CH"}, {"fr_CH", "de_CH"}, {"it_CH", "de_CH"},
        {"de_DE", "de_DE"}, {"de_AT", "de_AT"}, {"de_CH", "de_CH"}, {"de_LI", "de_LI"}, {"de_LU", "de_LU"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.system);
        const QLocale system(QLatin1String(c.system));
        const QLocale program = ProgramLocale(system);
        EXPECT_EQ(program.name(), QLatin1String(c.program));
        // What the user sees: German month names and the date form of German locales.
        EXPECT_EQ(program.monthName(12), QStringLiteral("Dezember"));
        EXPECT_EQ(program.toString(QDate(2026, 12, 18), QLocale::ShortFormat), QStringLiteral("18.12.26"));
    }
    // The Swiss German decimal sign and currency that a machine in the C locale lacks.
    const QLocale swiss = ProgramLocale(QLocale::c());
    EXPECT_EQ(swiss.toString(2.0, 'f', 2), QStringLiteral("2.00"));
    EXPECT_EQ(swiss.currencySymbol(), QStringLiteral("CHF"));
    EXPECT_TRUE(QLocale::c().currencySymbol().isEmpty());
}
