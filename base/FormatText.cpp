/*
 * Walks the format once from left to right, copying plain characters and turning each specifier
 * into a piece of text that is padded and appended. Specifiers take the arguments strictly in
 * order, and the kind stored in an argument must suit the letter, or EFormatError is thrown. The
 * result grows in a local string, so a caller never sees a half-formatted text.
 */
#include "base/FormatText.h"

#include <vector>

QString FormatText(const QString &format, std::initializer_list<TFormatArg> args)
{
    const std::vector<TFormatArg> list(args);
    size_t next = 0;
    QString out;
    out.reserve(format.size() + 32);
    const int n = format.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = format.at(i);
        if (c != QLatin1Char('%')) {
            out += c;
            continue;
        }
        ++i;
        if (i >= n)
            throw EFormatError("Format: '%' at the end of the format text");
        // A doubled percent sign uses up no argument: "%d%%" with 50 gives "50%".
        if (format.at(i) == QLatin1Char('%')) {
            out += QLatin1Char('%');
            continue;
        }
        bool left = false;
        if (format.at(i) == QLatin1Char('-')) {
            left = true;
            ++i;
        }
        int width = 0;
        while (i < n && format.at(i).isDigit())
            width = width * 10 + format.at(i++).digitValue();
        // -1 means that no precision was given, while a "." without digits means 0: "%f" prints
        // 2.7 as "2.70", "%.f" prints it as "3".
        int precision = -1;
        if (i < n && format.at(i) == QLatin1Char('.')) {
            ++i;
            precision = 0;
            while (i < n && format.at(i).isDigit())
                precision = precision * 10 + format.at(i++).digitValue();
        }
        if (i >= n)
            throw EFormatError("Format: incomplete specifier");
        // Lower-casing lets "%D" work like "%d".
        const QChar type = format.at(i).toLower();
        if (next >= list.size())
            throw EFormatError("Format: more specifiers than arguments");
        const TFormatArg &arg = list[next++];
        QString piece;
        if (type == QLatin1Char('s')) {
            if (arg.kind() != TFormatArg::Text)
                throw EFormatError("Format: %s needs a text");
            // For a text the precision is the greatest length: "%.3s" makes "Mon" of "Monday".
            piece = precision >= 0 ? arg.text().left(precision) : arg.text();
        } else if (type == QLatin1Char('d') || type == QLatin1Char('u')) {
            if (arg.kind() != TFormatArg::Integer)
                throw EFormatError("Format: %d needs an integer");
            piece = QString::number(arg.integer());
            // For an integer the precision is the least number of digits, and the sign does not
            // count. The sign is taken off first so that the zeros land behind it: "%.3d" makes
            // "-007" of -7.
            if (precision > 0) {
                const bool neg = piece.startsWith(QLatin1Char('-'));
                QString digits = neg ? piece.mid(1) : piece;
                if (digits.size() < precision)
                    digits = QString(precision - digits.size(), QLatin1Char('0')) + digits;
                piece = neg ? QLatin1Char('-') + digits : digits;
            }
        } else if (type == QLatin1Char('x')) {
            if (arg.kind() != TFormatArg::Integer)
                throw EFormatError("Format: %x needs an integer");
            // A negative value appears as its 64-bit two's complement, so -1 gives sixteen "F".
            piece = QString::number(static_cast<quint64>(arg.integer()), 16).toUpper();
            if (precision > 0 && piece.size() < precision)
                piece = QString(precision - piece.size(), QLatin1Char('0')) + piece;
        } else if (type == QLatin1Char('f')) {
            double v = 0;
            if (arg.kind() == TFormatArg::Number)
                v = arg.number();
            else if (arg.kind() == TFormatArg::Integer)
                v = static_cast<double>(arg.integer());
            else
                throw EFormatError("Format: %f needs a number");
            piece = QString::number(v, 'f', precision >= 0 ? precision : 2);
        } else {
            throw EFormatError("Format: unknown specifier");
        }
        // The width is only a minimum; a longer piece is never cut.
        if (piece.size() < width) {
            const QString pad(width - piece.size(), QLatin1Char(' '));
            piece = left ? piece + pad : pad + piece;
        }
        out += piece;
    }
    // Arguments beyond the last specifier are ignored, as the platform's format function does.
    return out;
}
