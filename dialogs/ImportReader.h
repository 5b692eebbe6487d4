#pragma once
// Reading the lines of an exported file: the fields of a line and the values of the fields.
// Pure functions without data module or window; the texts use the default locale (QLocale()).
#include <QDate>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace ImportReader {

// The fields of a line: characters up to the next separator outside double quotes. A double
// quote switches between outside and inside and is dropped; two double quotes inside quotes are
// one double quote of the value. A line of n separators outside quotes has n + 1 fields.
QStringList SplitFields(QStringView Line, QChar Separator);

// The text of a text field: "|" becomes a line break (CR LF), any other character below code
// 32 a blank.
QString ConvertText(QStringView Field);

// A date in the locale's short format. A two-digit year is the year nearest to Today's year
// (at most 50 years back or 49 ahead), so "01.03.24" is 2024; a four-digit year is taken as
// it stands. False for a text that is no date ("31.02.24").
bool ReadDate(const QString &Field, const QDate &Today, QDate &Date);

// A time of day as ticks (240000 a day) from the form the export writes (the locale's long
// time format without its time zone), "H:mm:ss" or "H:mm"; "24:00" gives 240000. False for any
// other text.
bool ReadTimeOfDay(const QString &Field, qint64 &Ticks);

// The hours field of a journal line as thousandths of an hour: a duration "H:mm" or "H:mm:ss"
// (any number of hours, "24:00" and more) or decimal hours with "." or "," as separator, in
// any locale. Empty gives 0. False for any other text (a sign, letters, two separators).
bool ReadHours(const QString &Field, qint64 &Thousandths);

// A whole number; blanks around it are dropped, empty gives 0.
bool ReadInteger(const QString &Field, qint64 &Value);
// A floating-point number of the locale (no group separators); blanks dropped, empty gives 0.
bool ReadFloat(const QString &Field, double &Value);
// A currency text of the locale ("  12.50" as the export writes it) as an amount in the
// smallest unit of the currency; blanks dropped, empty gives 0.
bool ReadAmount(const QString &Field, qint64 &Amount);

// The form of the time of day the export writes: the locale's long time format without its
// time-zone field ("HH:mm:ss" for the German locales).
QString TimeOfDayFormat();

} // namespace ImportReader
