#include "CommaText.h"

namespace {

bool isBlank(QChar c) { return c.unicode() >= 1 && c.unicode() <= 32; }

} // namespace

QStringList CommaTextToList(const QString &Text)
{
    QStringList items;
    // A NUL character ends the text, as it ended the stored string it came from.
    const int nul = Text.indexOf(QChar(0));
    const int n = nul >= 0 ? nul : Text.size();
    int i = 0;
    auto skipBlanks = [&] {
        while (i < n && isBlank(Text.at(i)))
            ++i;
    };
    skipBlanks();
    while (i < n) {
        QString item;
        if (Text.at(i) == QLatin1Char('"')) {
            // Up to the closing quote; a doubled quote stands for one. Without a closing quote
            // the rest of the text is the item.
            ++i;
            while (i < n) {
                if (Text.at(i) == QLatin1Char('"')) {
                    if (i + 1 < n && Text.at(i + 1) == QLatin1Char('"')) {
                        item += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += Text.at(i++);
            }
        } else {
            const int start = i;
            while (i < n && !isBlank(Text.at(i)) && Text.at(i) != QLatin1Char(','))
                ++i;
            item = Text.mid(start, i - start);
        }
        items << item;
        skipBlanks();
        if (i < n && Text.at(i) == QLatin1Char(',')) {
            if (i + 1 == n)
                items << QString();
            ++i;
            skipBlanks();
        }
    }
    return items;
}
