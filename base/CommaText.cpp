/*
 * Converts between a list of strings and a single line of comma text. The writer quotes just the
 * items that the reader would otherwise split or drop, and both treat every character up to the
 * space as a blank. The reader makes one pass with a shared index and rejects nothing.
 */
#include "base/CommaText.h"

namespace {

bool needsQuotes(const QString &item)
{
    if (item.isEmpty())
        return true; // an empty unquoted item would vanish between two commas
    for (const QChar c : item)
        if (c.unicode() <= ' ' || c == QLatin1Char(',') || c == QLatin1Char('"'))
            return true;
    return false;
}

bool isSeparatorBlank(QChar c) { return c.unicode() <= ' '; }

} // namespace

QString ListToCommaText(const QStringList &Items)
{
    QStringList parts;
    parts.reserve(Items.size());
    for (const QString &item : Items) {
        if (!needsQuotes(item)) {
            parts << item;
            continue;
        }
        QString quoted = item;
        // Inner quotes are doubled before the outer pair is added: a"b becomes "a""b".
        quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
        parts << QLatin1Char('"') + quoted + QLatin1Char('"');
    }
    return parts.join(QLatin1Char(','));
}

QStringList CommaTextToList(const QString &Text)
{
    QStringList items;
    int i = 0;
    // A NUL character ends the text, as it ended the stored string it came from.
    const int nul = Text.indexOf(QChar(0));
    const int n = nul >= 0 ? nul : Text.size();
    auto skipBlanks = [&] {
        while (i < n && isSeparatorBlank(Text[i]))
            ++i;
    };
    skipBlanks();
    while (i < n) {
        QString item;
        if (Text[i] == QLatin1Char('"')) {
            ++i;
            // Blanks and commas are plain text here; without a closing quote the item runs to the
            // end of the text.
            while (i < n) {
                if (Text[i] == QLatin1Char('"')) {
                    if (i + 1 < n && Text[i + 1] == QLatin1Char('"')) {
                        item += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += Text[i++];
            }
        } else {
            // Takes nothing when a comma stands here, so "a,,b" gives three items, the middle one
            // empty.
            while (i < n && Text[i] != QLatin1Char(',') && !isSeparatorBlank(Text[i]))
                item += Text[i++];
        }
        items << item;
        skipBlanks();
        // The comma is optional: "a b" gives two items, as does "a,", but "a, " with a trailing
        // blank gives one.
        if (i < n && Text[i] == QLatin1Char(',')) {
            // A comma that is the very last character closes an empty last item.
            if (i + 1 == n)
                items << QString();
            ++i;
            skipBlanks();
        }
    }
    return items;
}
