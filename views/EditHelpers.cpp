#include "views/EditHelpers.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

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
    return (h * 60 + min) / 1440.0;
}

QString EditDurationText(bool IndustrieMinutes, TDateTime Duration)
{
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

QString HistoryCaption(const QString &Text)
{
    QString caption = Text.size() >= 26 ? Text.left(23) + QStringLiteral("..") : Text;
    for (QChar &c : caption) {
        if (c.unicode() < 32)
            c = QLatin1Char(' ');
    }
    return caption;
}

bool AddToHistory(TEditHistory &History, const QString &Text)
{
    if (Text.trimmed().isEmpty())
        return false;
    for (int k = 0; k < EditHistoryCount; ++k) {
        if (History[k] == Text) {
            for (int i = k; i > 0; --i)
                History[i] = History[i - 1];
            History[0] = Text;
            return k > 0;
        }
    }
    int free = EditHistoryCount - 1;
    for (int k = 0; k < EditHistoryCount; ++k) {
        if (History[k].isEmpty()) {
            free = k;
            break;
        }
    }
    for (int i = free; i > 0; --i)
        History[i] = History[i - 1];
    History[0] = Text;
    return true;
}

QString HistoryToRow(const QString &Text)
{
    QString text = Text;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList items;
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.contains(QLatin1Char('|')) || line.contains(QLatin1Char('"')))
            line = QLatin1Char('"') + line.replace(QStringLiteral("\""), QStringLiteral("\"\"")) + QLatin1Char('"');
        items << line;
    }
    return items.join(QLatin1Char('|'));
}

QString HistoryFromRow(const QString &Row)
{
    QStringList lines;
    QString line;
    int i = 0;
    const int n = Row.size();
    while (true) {
        line.clear();
        if (i < n && Row[i] == QLatin1Char('"')) {
            ++i;
            while (i < n) {
                if (Row[i] == QLatin1Char('"')) {
                    if (i + 1 < n && Row[i + 1] == QLatin1Char('"')) {
                        line += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                line += Row[i++];
            }
            // Anything between the closing quote and the next bar belongs to the line.
            while (i < n && Row[i] != QLatin1Char('|'))
                line += Row[i++];
        } else {
            while (i < n && Row[i] != QLatin1Char('|'))
                line += Row[i++];
        }
        lines << line;
        if (i >= n)
            break;
        ++i; // the bar
    }
    return lines.join(QLatin1Char('\n'));
}
