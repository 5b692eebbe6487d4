/*
 * Converts between the typed time texts and day fractions of the journal entry dialog, working in
 * whole minutes with 1440 to a day.
 */
#include "views/EditHelpers.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

std::optional<TDateTime> ParseEditTime(const QString &Text)
{
    static const QRegularExpression pattern(QStringLiteral("^\\s*(\\d{1,2}):(\\d{2})\\s*$"));
    const QRegularExpressionMatch m = pattern.match(Text);
    if (!m.hasMatch())
        return std::nullopt;
    const int h = m.captured(1).toInt();
    const int min = m.captured(2).toInt();
    if (min > 59 || h > 24 || (h == 24 && min != 0))
        return std::nullopt;
    // 8:30 gives (480 + 30) / 1440 = 0.35416..., and 24:00 gives exactly 1.
    return (h * 60 + min) / 1440.0;
}

QString EditDurationText(bool IndustrieMinutes, TDateTime Duration)
{
    // Rounded, not truncated: a product just under 510 must still give 08:30, not 08:29.
    const qint64 minutes = std::llround(Duration * 1440.0);
    if (IndustrieMinutes) {
        QString text = QLocale().toString(minutes / 60.0, 'f', 2);
        // Two digits before the separator, as the clock text has them.
        if (text.indexOf(QLocale().decimalPoint()) < 2)
            text.prepend(QLatin1Char('0'));
        return text;
    }
    return QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}
