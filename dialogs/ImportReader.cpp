#include "dialogs/ImportReader.h"

#include "base/Conversions.h"
#include "base/DateTimeBase.h"

#include <QLocale>
#include <QTime>

#include <cmath>

namespace ImportReader {

namespace {

// The digits of a text, as a number; false for an empty text, anything but digits, or a number
// too large to count with.
bool digits(QStringView text, qint64 &value)
{
    if (text.isEmpty() || text.size() > 15)
        return false;
    value = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        value = value * 10 + (c.unicode() - '0');
    }
    return true;
}

// The part of a format that is outside quotes, with the time-zone letters dropped.
QString withoutTimeZone(const QString &format)
{
    QString out;
    bool quoted = false;
    for (const QChar c : format) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (!quoted && c == QLatin1Char('t'))
            continue;
        out += c;
    }
    return out.simplified();
}

// Milliseconds of a time text in one of the forms; -1 when none fits.
int timeMSecs(const QString &text)
{
    static const QString forms[] = {QStringLiteral("H:mm:ss"), QStringLiteral("H:mm")};
    QTime t = QTime::fromString(text, TimeOfDayFormat());
    for (const QString &form : forms)
        if (!t.isValid())
            t = QTime::fromString(text, form);
    return t.isValid() ? t.msecsSinceStartOfDay() : -1;
}

} // namespace

QStringList SplitFields(QStringView Line, QChar Separator)
{
    QStringList fields;
    QString field;
    bool inside = false;
    const qsizetype n = Line.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = Line[i];
        if (c == QLatin1Char('"')) {
            if (inside && i + 1 < n && Line[i + 1] == QLatin1Char('"')) {
                field += c;
                ++i;
            } else {
                inside = !inside;
            }
        } else if (c == Separator && !inside) {
            fields << field;
            field.clear();
        } else {
            field += c;
        }
    }
    fields << field;
    return fields;
}

QString ConvertText(QStringView Field)
{
    QString out;
    out.reserve(Field.size() + 8);
    for (const QChar c : Field) {
        if (c == QLatin1Char('|'))
            out += QLatin1String("\r\n");
        else if (c.unicode() < 32)
            out += QLatin1Char(' ');
        else
            out += c;
    }
    return out;
}

bool ReadDate(const QString &Field, const QDate &Today, QDate &Date)
{
    const QString text = Field.trimmed();
    const QLocale locale;
    QString format = locale.dateFormat(QLocale::ShortFormat);
    // Single-digit days and months ("1.3.24") read as well as the locale's two digits.
    const QString loose = QString(format).replace(QLatin1String("dd"), QLatin1String("d"))
                              .replace(QLatin1String("MM"), QLatin1String("M"));
    const bool twoDigitYear = !format.contains(QLatin1String("yyyy")) && format.contains(QLatin1String("yy"));
    if (twoDigitYear) {
        // A year written with four digits is taken as it stands.
        const QString fourDigits = QString(loose).replace(QLatin1String("yy"), QLatin1String("yyyy"));
        const QDate full = QDate::fromString(text, fourDigits);
        if (full.isValid() && text.size() >= fourDigits.size()) {
            Date = full;
            return true;
        }
    }
    QDate date = QDate::fromString(text, format);
    if (!date.isValid())
        date = QDate::fromString(text, loose);
    if (!date.isValid())
        return false;
    if (twoDigitYear) {
        // Qt reads "yy" as 19yy; the year meant is the one nearest today.
        const int reference = Today.isValid() ? Today.year() : QDate::currentDate().year();
        int year = reference - reference % 100 + date.year() % 100;
        if (year > reference + 49)
            year -= 100;
        else if (year < reference - 50)
            year += 100;
        date = QDate(year, date.month(), date.day());
        if (!date.isValid())
            return false;
    }
    Date = date;
    return true;
}

bool ReadTimeOfDay(const QString &Field, qint64 &Ticks)
{
    const QString text = Field.trimmed();
    if (text == QLatin1String("24:00") || text == QLatin1String("24:00:00")) {
        Ticks = TicksPerDay;
        return true;
    }
    const int ms = timeMSecs(text);
    if (ms < 0)
        return false;
    // A tick is 360 ms: the nearest tick of the time read.
    Ticks = (static_cast<qint64>(ms) + 180) / 360;
    return true;
}

bool ReadHours(const QString &Field, qint64 &Thousandths)
{
    const QString text = Field.trimmed();
    if (text.isEmpty()) {
        Thousandths = 0;
        return true;
    }
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon > 0) {
        // A duration: hours without limit, then minutes and optional seconds below 60.
        const QList<QStringView> parts = QStringView(text).split(QLatin1Char(':'));
        if (parts.size() > 3)
            return false;
        qint64 hours = 0, minutes = 0, seconds = 0;
        if (!digits(parts[0], hours) || !digits(parts[1], minutes) || parts[1].size() != 2 || minutes >= 60)
            return false;
        if (parts.size() == 3 && (!digits(parts[2], seconds) || parts[2].size() != 2 || seconds >= 60))
            return false;
        // Thousandths of an hour, rounded: an hour has 3,600,000 ms, a thousandth 3,600.
        const qint64 ms = ((hours * 60 + minutes) * 60 + seconds) * 1000;
        Thousandths = (ms + 1800) / 3600;
        return true;
    }
    // Decimal hours: the export writes them with ".", a person may type ",".
    qsizetype point = text.indexOf(QLatin1Char('.'));
    if (point < 0)
        point = text.indexOf(QLatin1Char(','));
    const QStringView whole = point < 0 ? QStringView(text) : QStringView(text).left(point);
    const QStringView fraction = point < 0 ? QStringView() : QStringView(text).mid(point + 1);
    qint64 hours = 0, frac = 0;
    if (whole.isEmpty() && fraction.isEmpty())
        return false;
    if (!whole.isEmpty() && !digits(whole, hours))
        return false;
    if (point >= 0 && !fraction.isEmpty() && !digits(fraction.left(std::min<qsizetype>(fraction.size(), 15)), frac))
        return false;
    // Thousandths from the first four decimals, rounded half up: 8.5045 is 8505.
    qint64 tenThousandths = 0;
    for (int i = 0; i < 4; ++i)
        tenThousandths = tenThousandths * 10 + (i < fraction.size() ? fraction[i].unicode() - '0' : 0);
    Thousandths = hours * 1000 + (tenThousandths + 5) / 10;
    return true;
}

bool ReadInteger(const QString &Field, qint64 &Value)
{
    const QString text = Field.trimmed();
    if (text.isEmpty()) {
        Value = 0;
        return true;
    }
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    if (!ok)
        return false;
    Value = v;
    return true;
}

bool ReadFloat(const QString &Field, double &Value)
{
    const QString text = Field.trimmed();
    if (text.isEmpty()) {
        Value = 0;
        return true;
    }
    QLocale locale;
    // The export writes no group separators: "1.050" under de_DE is no number here, rather
    // than a thousand and fifty.
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double v = locale.toDouble(text, &ok);
    if (!ok || !std::isfinite(v))
        return false;
    Value = v;
    return true;
}

bool ReadAmount(const QString &Field, qint64 &Amount)
{
    double value = 0;
    if (!ReadFloat(Field, value))
        return false;
    // Far beyond any amount; the scaling below could not hold it.
    if (std::fabs(value) >= 1e12)
        return false;
    Amount = Field.trimmed().isEmpty() ? 0 : StrToAmount(Field.trimmed(), 0);
    return true;
}

QString TimeOfDayFormat()
{
    static thread_local QString cachedFor, cached;
    const QString format = QLocale().timeFormat(QLocale::LongFormat);
    if (format != cachedFor) {
        cachedFor = format;
        cached = withoutTimeZone(format);
    }
    return cached;
}

} // namespace ImportReader
