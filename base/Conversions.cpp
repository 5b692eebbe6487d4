#include "base/Conversions.h"

#include <QLocale>
#include <QTime>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>

namespace {

constexpr double MSecsPerDay = 86400000.0;
// A time this close to 1.0 is the end of the day and shows as 24:00. "Within 24 seconds" is
// read as a distance on both sides, bounds included: an end typed as 24:00 may come back a
// hair above 1.0 after arithmetic, and it must not show as 00:00. The exact bound is never
// met by stored ticks (24 s is 66.7 ticks), so including it changes nothing stored.
constexpr double EndOfDayWindow = 24.0 / 86400.0;
// Added before a time is cut to minutes, so that a time stored in ticks (0.36 s steps) just
// short of a full minute shows that minute: 8:09:59.76 is 08:10.
constexpr double DisplayRoundUp = 0.48 / 86400.0;

const char *const NoTimeMessage = "»%1« ist keine gültige Uhrzeit.";

bool IsEndOfDay(TDateTime time) { return std::fabs(time - 1.0) <= EndOfDayWindow; }

// The time of day of a date-time value. Negative values count the date backwards and the time
// forwards, so their time of day is the fraction without its sign.
double TimeOfDay(TDateTime value) { return std::fabs(value - std::trunc(value)); }

// Milliseconds since midnight of the displayed time (time of day plus the display round-up).
// A time that the round-up carries past midnight shows as the next day's 00:00.
qint64 DisplayMSecs(TDateTime time)
{
    const qint64 ms = std::llround((TimeOfDay(time) + DisplayRoundUp) * MSecsPerDay);
    return ms % static_cast<qint64>(MSecsPerDay);
}

QDate DateOf(TDateTime date) { return DayNumberToDate(static_cast<qint64>(std::trunc(date))); }

qint64 Pow10(int exponent)
{
    qint64 p = 1;
    for (int i = 0; i < exponent; ++i)
        p *= 10;
    return p;
}

// value x 10^decimals rounded to an integer, halves to even. The rounding is done on the
// shortest decimal text of the value, i.e. on the digits the user typed: a binary double
// cannot hold 0.155 exactly, and multiplying it by 100 would decide the half by the
// representation error instead of by the digits. False when the result does not fit.
bool ScaleDecimal(double value, int decimals, qint64 &result)
{
    char buf[400];
    const auto conv = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    if (conv.ec != std::errc())
        return false;
    const char *p = buf;
    const char *const end = conv.ptr;
    const bool negative = p != end && *p == '-';
    if (negative)
        ++p;
    const char *const point = std::find(p, end, '.');
    const char *const fracBegin = point == end ? end : point + 1;

    const quint64 limit = static_cast<quint64>(LLONG_MAX);
    quint64 magnitude = 0;
    auto push = [&](char digit) {
        const unsigned d = static_cast<unsigned>(digit - '0');
        if (magnitude > (limit - d) / 10)
            return false;
        magnitude = magnitude * 10 + d;
        return true;
    };
    for (const char *q = p; q != point; ++q)
        if (!push(*q))
            return false;
    const char *frac = fracBegin;
    for (int i = 0; i < decimals; ++i)
        if (!push(frac != end ? *frac++ : '0'))
            return false;

    // Remaining digits decide the rounding: above a half up, below down, an exact half to even.
    bool roundUp = false;
    if (frac != end) {
        const char first = *frac++;
        const bool restNonZero = std::any_of(frac, end, [](char c) { return c != '0'; });
        roundUp = first > '5' || (first == '5' && (restNonZero || (magnitude % 2) == 1));
    }
    if (roundUp) {
        if (magnitude == limit)
            return false;
        ++magnitude;
    }
    result = negative ? -static_cast<qint64>(magnitude) : static_cast<qint64>(magnitude);
    return true;
}

} // namespace

QString Time100MinToStr(bool IndustrieMinutes, qint64 Value)
{
    // Unsigned, so that the most negative value has a magnitude too.
    const quint64 v = Value < 0 ? 0 - static_cast<quint64>(Value) : static_cast<quint64>(Value);
    const quint64 parts = IndustrieMinutes ? 100 : 60;
    quint64 hours = v / 10000;
    quint64 part = (v % 10000 * parts + 5000) / 10000;
    if (part >= parts) {
        part = 0;
        ++hours;
    }
    QString text = QString::asprintf("%6llu%c%2llu", static_cast<unsigned long long>(hours),
                                     IndustrieMinutes ? '.' : ':', static_cast<unsigned long long>(part));
    if (text.size() > 1 && text.at(text.size() - 2) == QLatin1Char(' '))
        text[text.size() - 2] = QLatin1Char('0');
    if (Value < 0) {
        // The sign takes the place of the leading blank, so "-    0:30" keeps the width of
        // "     0:30" and columns stay aligned. Hours too wide to leave a blank would lose
        // their first digit that way; they keep all digits and get the sign in front.
        if (text.at(0) == QLatin1Char(' '))
            text[0] = QLatin1Char('-');
        else
            text.prepend(QLatin1Char('-'));
    }
    return text;
}

QString TimeToStr24(TDateTime Time)
{
    if (IsEndOfDay(Time))
        return QStringLiteral("24:00");
    const qint64 ms = DisplayMSecs(Time);
    return QString::asprintf("%02lld:%02lld", ms / 3600000, ms / 60000 % 60);
}

QString TimeToStrInd(bool IndustrieMinutes, TDateTime Time)
{
    if (!IndustrieMinutes)
        return TimeToStr24(Time);
    const QString point = QLocale().decimalPoint();
    QString text;
    if (IsEndOfDay(Time)) {
        // Same separator as every other decimal time of the column, whatever the locale.
        text = QStringLiteral("24") + point + QStringLiteral("00");
    } else {
        text = QString::asprintf("%4.2f", static_cast<double>(DisplayMSecs(Time)) / 3600000.0);
        text.replace(QLatin1Char('.'), point);
    }
    const qsizetype sep = text.indexOf(point);
    if (sep == 0 || sep == 1)
        text.prepend(QLatin1Char('0'));
    return text;
}

TDateTime StrToTime24(const QString &Text)
{
    const QString s = Text.trimmed();
    if (s == QLatin1String("24:00") || s == QLatin1String("24:00:00"))
        return 1.0;
    QTime t = QLocale().toTime(s, QLocale::ShortFormat);
    // Single-digit hours and minutes ("8:30", "8:5") and times with seconds are accepted
    // whatever the locale's own format says.
    if (!t.isValid())
        t = QTime::fromString(s, QStringLiteral("H:m:s"));
    if (!t.isValid())
        t = QTime::fromString(s, QStringLiteral("H:m"));
    if (!t.isValid())
        throw EConvertError(QString::fromUtf8(NoTimeMessage).arg(Text));
    return t.msecsSinceStartOfDay() / MSecsPerDay;
}

bool IsLeapYearOfDate(TDateTime Date) { return QDate::isLeapYear(DateOf(Date).year()); }

int DaysOfMonth(TDateTime Date) { return DateOf(Date).daysInMonth(); }

int DaysOfMonthYear(int Month, int Year)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (Month < 1 || Month > 12)
        return -1;
    if (Month == 2 && QDate::isLeapYear(Year))
        return 29;
    return days[Month - 1];
}

void DateToMonthDayIndex(int &DayIndex, int &MonthIndex, TDateTime Date)
{
    const QDate d = DateOf(Date);
    DayIndex = d.day() - 1;
    MonthIndex = d.month() - 1;
}

QString DateToIntStr(TDateTime Date) { return QString::number(static_cast<qint64>(std::trunc(Date))); }

TDateTime IntToDate(qint64 DayNumber) { return static_cast<TDateTime>(DayNumber); }

qint64 TimeToTicks(TDateTime Time)
{
    return static_cast<qint64>(std::nearbyint(TimeOfDay(Time) * static_cast<double>(TicksPerDay)));
}

QString TimeToTickStr(TDateTime Time) { return QString::number(TimeToTicks(Time)); }

TDateTime TicksToTime(qint64 Ticks) { return static_cast<double>(Ticks) / static_cast<double>(TicksPerDay); }

int CurrencyDecimals()
{
    // Qt 6.4 keeps the currency digits of every locale (from CLDR) but only shows them in
    // toCurrencyString, which formats with exactly that many decimals. Reading them back from
    // the formatted zero follows Qt's data for every currency, where a table of our own would
    // only know the few codes written into it. The symbol may contain the separator ("د.ك."),
    // so the search starts at the first digit.
    const QLocale locale;
    const QString text = locale.toCurrencyString(0.0);
    const QString point = locale.decimalPoint();
    qsizetype i = 0;
    while (i < text.size() && !text.at(i).isDigit())
        ++i;
    if (i == text.size())
        return 2;
    while (i < text.size() && text.at(i).isDigit())
        ++i;
    if (point.isEmpty() || !QStringView(text).mid(i).startsWith(point))
        return 0;
    i += point.size();
    int decimals = 0;
    while (i < text.size() && text.at(i).isDigit()) {
        ++decimals;
        ++i;
    }
    return decimals;
}

QString AmountToStr(qint64 Amount)
{
    return CurrToStrFmt(static_cast<double>(Amount) / static_cast<double>(Pow10(CurrencyDecimals())));
}

QString CurrToStrFmt(double Value)
{
    QString text = QString::asprintf("%6.*f", CurrencyDecimals(), Value);
    text.replace(QLatin1Char('.'), QLocale().decimalPoint());
    return text;
}

qint64 StrToAmount(const QString &Text, qint64 Default)
{
    const int decimals = CurrencyDecimals();
    // QLocale accepts group separators only where they belong ("1.250" in de_DE, not "12.5"),
    // ignores surrounding blanks, and also reads "nan" and "inf", which are no amount.
    bool ok = false;
    const double value = QLocale().toDouble(Text, &ok);
    qint64 amount = 0;
    if (ok && std::isfinite(value) && ScaleDecimal(value, decimals, amount))
        return amount;
    return Default * Pow10(decimals);
}

QString FloatToSQLStr(double Value)
{
    // std::to_chars never uses the locale, so the separator is always a full stop and there is
    // no comma to replace. Without a format it gives the shortest text that reads back exactly.
    char buf[64];
    const auto conv = std::to_chars(buf, buf + sizeof buf, Value);
    return QString::fromLatin1(buf, static_cast<qsizetype>(conv.ptr - buf));
}

bool IsLockedOldEntry(const QDate &Date, const QDate &Today)
{
    if (!Date.isValid() || !Today.isValid() || Date >= Today)
        return false;
    const int month = Date.year() * 12 + Date.month();
    const int todayMonth = Today.year() * 12 + Today.month();
    return month < todayMonth && Date.daysTo(Today) > 7;
}
