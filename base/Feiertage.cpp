#include "base/Feiertage.h"

#include <algorithm>
#include <cmath>

namespace {

// Message of a holiday text that cannot be read; %1 is the offending piece.
const char *const MsgBadHolidayPiece = "Ungültiger Feiertag \"%1\" in der Feiertagsliste";

// The years that the text form writes as two digits (minus 2000) and reads back by adding 2000.
constexpr int ShortYearFirst = 2001;
constexpr int ShortYearLast = 2099;

[[noreturn]] void ThrowBadPiece(const QString &piece)
{
    throw EConvertError(QString::fromUtf8(MsgBadHolidayPiece).arg(piece));
}

// A whole decimal number of ASCII digits (blanks around it tolerated) no larger than Max.
bool ReadNumber(const QString &text, int max, int &value)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    qint64 v = 0;
    for (const QChar ch : t) {
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
            return false;
        v = v * 10 + (ch.unicode() - '0');
        if (v > max)
            return false;
    }
    value = static_cast<int>(v);
    return true;
}

void AppendPiece(QString &text, int day, int month, int year)
{
    text += QString::number(day);
    text += QLatin1Char('.');
    text += QString::number(month);
    text += QLatin1Char('.');
    text += QString::number(year);
    text += QLatin1Char('|');
}

} // namespace

QDate EasterSunday(int Year)
{
    // Anonymous Gregorian computus (Meeus/Jones/Butcher): golden number, century corrections,
    // the epact and the weekday, without exceptions to patch afterwards.
    const int a = Year % 19;
    const int b = Year / 100;
    const int c = Year % 100;
    const int d = b / 4;
    const int e = b % 4;
    const int f = (b + 8) / 25;
    const int g = (b - f + 1) / 3;
    const int h = (19 * a + b - d - g + 15) % 30;
    const int i = c / 4;
    const int k = c % 4;
    const int l = (32 + 2 * e + 2 * i - h - k) % 7;
    const int m = (a + 11 * h + 22 * l) / 451;
    const int month = (h + l - 7 * m + 114) / 31;
    const int day = (h + l - 7 * m + 114) % 31 + 1;
    return QDate(Year, month, day);
}

void ClearHolidays(TFeiertage &Table)
{
    Table.FixedDays.fill(false);
    Table.VariableDays.clear();
}

namespace {

// Good Friday, Easter Monday, Ascension Day and Whit Monday of the years From..To.
void AppendEasterHolidays(TFeiertage &Table, int From, int To)
{
    static const int fromEaster[] = {-2, 1, 39, 50};
    for (int year = From; year <= To; ++year) {
        const qint64 easter = DateToDayNumber(EasterSunday(year));
        for (const int offset : fromEaster)
            Table.VariableDays.push_back(easter + offset);
    }
}

} // namespace

void SetDefaultHolidays(TFeiertage &Table)
{
    ClearHolidays(Table);
    static const int fixed[][2] = {{1, 1}, {2, 1}, {1, 8}, {15, 8}, {1, 11}, {25, 12}, {26, 12}};
    for (const auto &dm : fixed)
        Table.FixedDays[FixedDayIndex(dm[1], dm[0])] = true;

    Table.VariableDays.reserve(4 * (DefaultHolidayLastYear - DefaultHolidayFirstYear + 1));
    AppendEasterHolidays(Table, DefaultHolidayFirstYear, DefaultHolidayLastYear);
    SortHolidayDates(Table);
}

bool ExtendDefaultHolidays(TFeiertage &Table)
{
    if (Table.VariableDays.empty())
        return false;
    const qint64 latest = *std::max_element(Table.VariableDays.begin(), Table.VariableDays.end());
    const int lastYear = DayNumberToDate(latest).year();
    if (lastYear >= DefaultHolidayLastYear)
        return false;
    AppendEasterHolidays(Table, std::max(lastYear + 1, DefaultHolidayFirstYear), DefaultHolidayLastYear);
    SortHolidayDates(Table);
    return true;
}

void SortHolidayDates(TFeiertage &Table)
{
    std::sort(Table.VariableDays.begin(), Table.VariableDays.end());
}

bool IsWorkingDay(const TFeiertage &Table, bool CheckWeekend, TDateTime Date, bool SatFlag)
{
    // A value that is no date has no weekday and no holiday to look up.
    if (!std::isfinite(Date) || std::fabs(Date) > 1e12)
        return true;
    const qint64 dayNumber = static_cast<qint64>(std::trunc(Date));
    const QDate date = DayNumberToDate(dayNumber);
    if (!date.isValid())
        return true;
    if (CheckWeekend) {
        const int weekday = date.dayOfWeek();
        if (weekday == Qt::Sunday || (weekday == Qt::Saturday && SatFlag))
            return false;
    }
    if (Table.FixedDays[FixedDayIndex(date.month(), date.day())])
        return false;
    // A plain search: the settings window may append dates before it sorts again.
    return std::find(Table.VariableDays.begin(), Table.VariableDays.end(), dayNumber)
           == Table.VariableDays.end();
}

QString HolidaysToText(const TFeiertage &Table)
{
    QString text;
    for (int month = 1; month <= 12; ++month)
        for (int day = 1; day <= 31; ++day)
            if (Table.FixedDays[FixedDayIndex(month, day)])
                AppendPiece(text, day, month, 0);
    for (const qint64 dayNumber : Table.VariableDays) {
        const QDate date = DayNumberToDate(dayNumber);
        int year = date.year();
        // Only 2001..2099 are shortened: a year from 2100 on written as "100" would read back
        // as the year 100, so it stays in full, which every reader takes as it stands.
        if (year >= ShortYearFirst && year <= ShortYearLast)
            year -= 2000;
        AppendPiece(text, date.day(), date.month(), year);
    }
    return text;
}

void HolidaysFromText(TFeiertage &Table, const QString &Text)
{
    ClearHolidays(Table);
    try {
        int start = 0;
        for (int bar = Text.indexOf(QLatin1Char('|')); bar >= 0;
             start = bar + 1, bar = Text.indexOf(QLatin1Char('|'), start)) {
            const QString piece = Text.mid(start, bar - start);
            const int dot1 = piece.indexOf(QLatin1Char('.'));
            const int dot2 = dot1 < 0 ? -1 : piece.indexOf(QLatin1Char('.'), dot1 + 1);
            int day = 0;
            int month = 0;
            int year = 0;
            if (dot2 < 0 || !ReadNumber(piece.left(dot1), 999999999, day)
                || !ReadNumber(piece.mid(dot1 + 1, dot2 - dot1 - 1), 999999999, month)
                || !ReadNumber(piece.mid(dot2 + 1), 65535, year))
                ThrowBadPiece(piece);

            if (year == 0) {
                if (day >= 1 && day <= 31 && month >= 1 && month <= 12)
                    Table.FixedDays[FixedDayIndex(month, day)] = true;
                continue;
            }
            if (year < 100)
                year += 2000;
            const QDate date(year, month, day);
            if (!date.isValid())
                ThrowBadPiece(piece);
            Table.VariableDays.push_back(DateToDayNumber(date));
        }
    } catch (const EConvertError &) {
        // What was read stays usable for the caller that decides to keep it.
        SortHolidayDates(Table);
        throw;
    }
    SortHolidayDates(Table);
}
