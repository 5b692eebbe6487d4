/*
 * Keeps remembered texts in order of last use and turns each one into a single stored row and
 * back. The functions work on their arguments alone; reading and writing the rows is left to the
 * caller. A new text shifts the others down as far as the first empty place, so filled places stay
 * together at the front.
 */
#include "dialogs/EditHistory.h"

#include <QStringList>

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
            // Closes the gap left by the found text: with A, B, C and a hit on C (k = 2) the order
            // becomes C, A, B.
            for (int i = k; i > 0; --i)
                History[i] = History[i - 1];
            History[0] = Text;
            return k > 0;
        }
    }
    // With no empty place this last index stays, so the shift below overwrites the oldest text.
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
        // Without the quotes, the bar in a line such as a|b would be read back as a line break.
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
    // Runs once more after a final bar: the row a| gives the line a and an empty one, and an empty
    // row gives one empty line, which is the empty text again.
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
