/*
 * Exports journal or expense entries as an HTML page or as separated text, encoded in
 * Windows-1252. Write builds one query from the criteria, formats the rows through per-call caches
 * and passes finished lines to TExportFile, which writes them in blocks. The period and some
 * person restrictions are part of the SQL; cost unit, cost folder and the chosen person are tested
 * row by row. The row code reads columns by position, so the column lists and the indexes must
 * change together. An unsuccessful export may leave a partial file behind.
 */
#include "reports/ExportRows.h"

#include "base/Conversions.h"
#include "base/Cp1252.h"
#include "base/DateTimeBase.h"
#include "data/MainData.h"
#include "dialogs/ImportReader.h"
#include "reports/ReportStrings.h"

#include <QHash>
#include <QIODevice>
#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>
#include <QTime>

#include <algorithm>
#include <cmath>

namespace ExportFormat {

// Encloses the text in quotes and keeps it on one line: a line break becomes "|", other control
// characters become a blank, and a quote is doubled. The text a"b, CR LF, c comes out as "a""b|c".
QString QuoteExportText(QStringView Text)
{
    QString out;
    out.reserve(Text.size() + 2);
    out += QLatin1Char('"');
    // Most texts hold nothing to change.
    const bool plain = std::none_of(Text.begin(), Text.end(), [](QChar c) { return c.unicode() < 32 || c == QLatin1Char('"'); });
    if (plain) {
        out += Text;
        out += QLatin1Char('"');
        return out;
    }
    const qsizetype n = Text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = Text[i];
        if (c == QLatin1Char('\r')) {
            // CR LF is one line break.
            if (i + 1 < n && Text[i + 1] == QLatin1Char('\n'))
                ++i;
            out += QLatin1Char('|');
        } else if (c == QLatin1Char('\n')) {
            out += QLatin1Char('|');
        } else if (c.unicode() < 32) {
            out += QLatin1Char(' ');
        } else {
            if (c == QLatin1Char('"'))
                out += c;
            out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}

// Quotes a value only when it would otherwise break the line's structure. With a comma as
// separator 12,50 becomes "12,50" in quotes, while with a tab it stays bare.
QString Field(const QString &Value, QChar Separator)
{
    for (const QChar c : Value)
        if (c == Separator || c == QLatin1Char('"') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            return QuoteExportText(Value);
    return Value;
}

QString TimeOfDay(qint64 Ticks)
{
    // A tick is 360 ms; written to the nearest second, an end of 24:00 (0 or 240000) as midnight.
    const qint64 seconds = ((Ticks * 360 + 500) / 1000) % 86400;
    // 85000 ticks are 30600 seconds, thus 08:30. 239999 ticks round up to 86400 seconds, which the
    // remainder turns into 0; without it QTime would get a value outside the day and be invalid.
    return QLocale().toString(QTime::fromMSecsSinceStartOfDay(static_cast<int>(seconds * 1000)),
                              ImportReader::TimeOfDayFormat());
}

// Makes text fit for the content of an HTML element. Quotes pass unchanged, so the result must not
// be placed inside a quoted attribute value.
QString Html(QStringView Text)
{
    QString out;
    out.reserve(Text.size() + 8);
    const qsizetype n = Text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = Text[i];
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            continue;
        case '<':
            out += QLatin1String("&lt;");
            continue;
        case '>':
            out += QLatin1String("&gt;");
            continue;
        case '\r':
            if (i + 1 < n && Text[i + 1] == QLatin1Char('\n'))
                ++i;
            out += QLatin1String("\r\n");
            continue;
        case '\n':
            out += QLatin1String("\r\n");
            continue;
        default:
            break;
        }
        if (c.unicode() < 0x80) {
            out += c;
            continue;
        }
        // A surrogate pair is joined before the test, and the index moves past its second half;
        // otherwise one character would give two references. U+1F600 becomes &#128512;.
        char32_t u = c.unicode();
        if (c.isHighSurrogate() && i + 1 < n && Text[i + 1].isLowSurrogate())
            u = QChar::surrogateToUcs4(c, Text[++i]);
        if (IsCp1252Char(u))
            out += QString::fromUcs4(&u, 1);
        else
            out += QStringLiteral("&#%1;").arg(static_cast<quint32>(u));
    }
    return out;
}

} // namespace ExportFormat

using namespace ExportFormat;

namespace {

// The file: lines in Windows-1252 ending with CR LF, collected and written in blocks.
class TExportFile {
public:
    // The extra 4096 bytes leave room for the line that crosses the block limit, so the buffer
    // seldom has to grow. There is no flush on destruction: the user of the class must call Flush
    // after the last line.
    explicit TExportFile(QIODevice &out) : fOut(out) { fBuffer.reserve(BlockSize + 4096); }
    void Line(QStringView text)
    {
        Unmapped += AppendCp1252(fBuffer, text);
        fBuffer.append("\r\n", 2);
        if (fBuffer.size() >= BlockSize)
            Flush();
    }
    // A short write counts as a failure, and the failure is permanent: later calls discard the
    // buffer without writing, so no text follows a gap in the file.
    bool Flush()
    {
        if (!fBuffer.isEmpty() && !Failed && fOut.write(fBuffer) != fBuffer.size())
            Failed = true;
        fBuffer.clear();
        return !Failed;
    }
    qint64 Unmapped = 0;
    bool Failed = false;

private:
    static constexpr qsizetype BlockSize = 1 << 16;
    QIODevice &fOut;
    QByteArray fBuffer;
};

// Head cells of the HTML page.
QString headCell(int width, const QString &text, bool blanks)
{
    // The width is filled in first, then both strings in one call, so a percent sign in the text
    // is not taken for a placeholder. The blank, or nothing, goes to both sides of the text.
    return QStringLiteral("<td width=%1 bgcolor=\"#000000\"><font color=\"#FFFFFF\" face=\"Arial\">%2%3%2</font></td>")
        .arg(width)
        .arg(blanks ? QStringLiteral(" ") : QString(), text);
}

// White and grey alternate from row to row; the Right pair serves the duration column of the
// journal.
const QString CellWhite = QStringLiteral("<td><font face=\"Arial\">");
const QString CellGrey = QStringLiteral("<td bgcolor=\"#C0C0C0\"><font face=\"Arial\">");
const QString RightWhite = QStringLiteral("<td align=\"right\"><font face=\"Arial\">");
const QString RightGrey = QStringLiteral("<td align=\"right\" bgcolor=\"#C0C0C0\"><font face=\"Arial\">");
const QString CellEnd = QStringLiteral("</font></td>");

// Binds the period and the person restriction of one part of the query.
struct TBinding {
    QString Name;
    QVariant Value;
};

} // namespace

TExportRowWriter::TExportRowWriter(TDataMain &DataModule, const TExportCriteria &Criteria)
    : fDm(DataModule), fCriteria(Criteria)
{
}

// Ok is set only at the very end. An SQL failure puts the database's text into Error, while a
// write failure also sets WriteError and takes the text from the device.
TExportResult TExportRowWriter::Write(QIODevice &Out)
{
    const TExportCriteria &c = fCriteria;
    TExportResult result;
    const QLocale locale;
    const bool html = c.Kind == ekHtml;
    const QChar sep = c.Kind == ekTxt ? QLatin1Char('\t') : QLatin1Char(',');
    // Without a period the dates may be unset (an invalid date has no day number).
    const qint64 startDay = c.DateFlag ? DateToDayNumber(c.Start) : 0;
    // The end is exclusive, so one day is added to include the last date. A period from day 45000
    // to day 45000 selects ActDate >= 45000 and < 45001.
    const qint64 endDay = c.DateFlag ? DateToDayNumber(c.End) + 1 : 0;

    // ---- The query: one statement, every value bound.
    using TBindings = std::vector<TBinding>;
    // Collects the conditions of one SELECT and appends their values to the bindings. The part
    // number keeps placeholder names distinct when two SELECTs are joined in one statement: the
    // period start is :s1 in the first and :s2 in the second.
    auto conditions = [&](const QString &table, int part, TBindings &bindings) {
        QStringList where;
        if (c.DateFlag) {
            where << QStringLiteral("(%1.ActDate >= :s%2) AND (%1.ActDate < :e%2)").arg(table).arg(part);
            bindings.push_back({QStringLiteral(":s%1").arg(part), startDay});
            bindings.push_back({QStringLiteral(":e%1").arg(part), endDay});
        }
        // The restriction to the own person takes precedence over the list of suppressed persons.
        // Expenses get neither of them here.
        if (table == QLatin1String("Journal")) {
            if (c.PrintExpOne) {
                where << QStringLiteral("(Journal.PersId = :own%1)").arg(part);
                bindings.push_back({QStringLiteral(":own%1").arg(part), c.OwnPersonId});
            } else if (!c.SuppressedPersons.isEmpty()) {
                // One placeholder per person, such as :p1_0 and :p1_1. An empty list does not get
                // here, as it would produce an empty NOT IN ().
                QStringList names;
                for (int i = 0; i < c.SuppressedPersons.size(); ++i) {
                    names << QStringLiteral(":p%1_%2").arg(part).arg(i);
                    bindings.push_back({names.last(), c.SuppressedPersons[i]});
                }
                where << QStringLiteral("(Journal.PersId NOT IN (%1))").arg(names.join(QStringLiteral(", ")));
            }
        }
        return where;
    };
    // With no condition at all the result is empty, so no dangling WHERE reaches the statement.
    auto whereText = [](QStringList where, const QString &first = QString()) {
        if (!first.isEmpty())
            where.prepend(first);
        return where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    };
    const QString table = c.Expenses ? QStringLiteral("Expense") : QStringLiteral("Journal");
    TBindings bindings, countBindings;
    QString sql;
    // The placeholder takes the category expression. Each variant fills it, with NULL when
    // categories are off, so the person's id stays in column 9 in all of them.
    const QString journalColumns = QStringLiteral(
        "SELECT ActDate, StartTime, EndTime, Time100Min, Journal.Text, FirstName, LastName, Journal.CostId, %1, "
        "Pers.PersId FROM Journal JOIN Pers ON (Journal.PersId = Pers.PersId)");
    if (c.Expenses) {
        sql = QStringLiteral("SELECT Expense.ActDate, BelegNo, Expense.Text, Pers.PersId, FirstName, LastName, "
                             "Expense.CostId, Typ, Amount, Param1, Param2, Param3, Param4 FROM Expense "
                             "JOIN Pers ON (Expense.PersId = Pers.PersId)") +
              whereText(conditions(table, 1, bindings)) +
              QStringLiteral(" ORDER BY Expense.ActDate, Typ, Pers.PersId, Expense.CostId");
    } else if (c.UseWorkCat) {
        // Entries with a category id (one that no longer exists gives an empty code), then those
        // without one: every entry once.
        sql = journalColumns.arg(QStringLiteral("ShortText")) +
              QStringLiteral(" LEFT JOIN Cat ON (Journal.CatId = Cat.CatId)") +
              whereText(conditions(table, 1, bindings), QStringLiteral("(Journal.CatId IS NOT NULL)")) +
              QStringLiteral(" UNION ") + journalColumns.arg(QStringLiteral("' - '")) +
              whereText(conditions(table, 2, bindings), QStringLiteral("(Journal.CatId IS NULL)")) +
              QStringLiteral(" ORDER BY ActDate, StartTime");
    } else {
        sql = journalColumns.arg(QStringLiteral("NULL")) + whereText(conditions(table, 1, bindings)) +
              QStringLiteral(" ORDER BY ActDate, StartTime");
    }
    // The rows to expect, for the progress.
    const QString countSql = QStringLiteral("SELECT COUNT(*) FROM ") + table + whereText(conditions(table, 1, countBindings));
    // Forward-only mode has to be set before the statement is executed; it spares Qt from keeping
    // rows already passed. False means that preparing or executing failed, and the query then
    // holds the error.
    auto run = [](QSqlQuery &q, const QString &text, const TBindings &values) {
        q.setForwardOnly(true);
        if (!q.prepare(text))
            return false;
        for (const TBinding &b : values)
            q.bindValue(b.Name, b.Value);
        return q.exec();
    };
    QSqlQuery count(fDm.Database());
    qint64 rowCount = 0;
    // A failed count does not stop the export; it only leaves out the intermediate progress
    // reports. The count ignores the joins and the row filters below, so it is an estimate.
    if (run(count, countSql, countBindings) && count.next())
        rowCount = count.value(0).toLongLong();
    count.finish();
    QSqlQuery q(fDm.Database());
    // Nothing has been written to the device at this point, so a failing query leaves it
    // untouched.
    if (!run(q, sql, bindings)) {
        result.Error = q.lastError().text();
        return result;
    }

    // ---- Values asked for again and again: made once, in the form the file takes them (a field
    // of the separated file, or the text of an HTML cell).
    auto ready = [&](const QString &value) { return html ? Html(value) : Field(value, sep); };
    QHash<qint64, QString> dates, times, durations, costPaths, persons;
    QHash<qint64, bool> inFolder;
    // Calls make only for a key not yet present. The returned reference points into the hash and
    // may become invalid at the next insertion into the same cache, so use it at once or make sure
    // that no insertion follows.
    auto cached = [](QHash<qint64, QString> &cache, qint64 key, const auto &make) -> const QString & {
        auto it = cache.find(key);
        if (it == cache.end())
            it = cache.insert(key, make());
        return *it;
    };
    auto dateText = [&](qint64 day) -> const QString & {
        return cached(dates, day, [&] { return ready(locale.toString(DayNumberToDate(day), QLocale::ShortFormat)); });
    };
    auto timeText = [&](qint64 ticks) -> const QString & {
        return cached(times, ticks, [&] { return ready(TimeOfDay(ticks)); });
    };
    auto durationText = [&](qint64 ticks) -> const QString & {
        return cached(durations, ticks, [&] {
            // Without its leading blanks.
            QString text = Time100MinToStr(c.DecimalHours, ticks);
            // Only the front is trimmed: in a separated file the padding would become part of the
            // field.
            qsizetype blanks = 0;
            while (blanks < text.size() && text[blanks] == QLatin1Char(' '))
                ++blanks;
            return ready(text.mid(blanks));
        });
    };
    // Person and cost path: in quotes in a separated file.
    auto costPath = [&](qint64 costId) -> const QString & {
        return cached(costPaths, costId, [&] {
            const QString path = fDm.GetCostPosFullPath(costId);
            return html ? Html(path) : QuoteExportText(path);
        });
    };
    // On a miss the name is taken from the query's current row, so the call is valid only while
    // that row belongs to persId. firstColumn is the first name's position, with the last name
    // next to it: 4 for expenses, 5 for the journal.
    auto personName = [&](qint64 persId, int firstColumn) -> const QString & {
        return cached(persons, persId, [&] {
            const QString name = q.value(firstColumn).toString() + QLatin1Char(' ') + q.value(firstColumn + 1).toString();
            return html ? Html(name) : QuoteExportText(name);
        });
    };
    // A single cost unit wins over a folder, and with neither set everything passes. The folder
    // test asks the data module once per cost id and keeps the answer, as many rows share an id.
    auto costPasses = [&](qint64 costId) {
        if (c.CostId >= 1)
            return costId == c.CostId;
        if (c.CostFolder > 0) {
            auto it = inFolder.find(costId);
            if (it == inFolder.end())
                it = inFolder.insert(costId, fDm.IfCostParent(c.CostFolder, costId));
            return *it;
        }
        return true;
    };

    TExportFile file(Out);
    // Now, when set, replaces the clock, so the time in the page's foot can be fixed.
    const QDateTime now = Now ? Now() : QDateTime::currentDateTime();
    QString title = c.Expenses ? ReportText::ExportTitleExpenses : ReportText::ExportTitleJournal;
    if (c.DateFlag)
        title += ReportText::ExportFrom + locale.toString(c.Start, QLocale::ShortFormat) + ReportText::ExportTo +
                 locale.toString(c.End, QLocale::ShortFormat);
    // Expenses have no category column, whatever UseWorkCat says. This flag also decides the
    // column spans, so head, rows and foot must all use it.
    const bool withCat = c.UseWorkCat && !c.Expenses;
    if (html) {
        file.Line(QStringLiteral("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                                 "charset=iso-8859-1\">"));
        file.Line(QStringLiteral("<title>") + Html(title) + QStringLiteral("</title></head><body bgcolor=\"#FFFFFF\">"));
        file.Line(QStringLiteral("<h1 align=\"center\"><font face=\"Arial\">") + Html(title) +
                  QStringLiteral("</font></h1>"));
        file.Line(QStringLiteral("<table border=\"0\" width=\"100%\"><tr>"));
        if (c.Expenses) {
            file.Line(headCell(50, ReportText::ColDate, false));
            file.Line(headCell(40, ReportText::ColCost, false));
            file.Line(headCell(40, ReportText::ColPerson, false));
            file.Line(headCell(400, ReportText::ColText, false));
            file.Line(headCell(40, ReportText::ExportColAmount, false));
            file.Line(QStringLiteral("</tr>"));
        } else {
            file.Line(headCell(50, ReportText::ColDate, true) + headCell(40, ReportText::ColFrom, true) +
                      headCell(40, ReportText::ColTo, true));
            // This column shows the side that was not selected: the cost path in a person report,
            // the person in a cost unit report.
            file.Line(headCell(100, c.PersonTab ? ReportText::ColCost : ReportText::ColPerson, true));
            file.Line(QStringLiteral("<td bgcolor=\"#000000\"><font color=\"#FFFFFF\" face=\"Arial\">") +
                      ReportText::ColText + CellEnd);
            if (withCat)
                file.Line(headCell(30, ReportText::ColCategory, true));
            file.Line(headCell(40, ReportText::ExportColTime, true));
            // The span covers the whole table: date, from, to, cost or person, text and time make
            // 6 columns, and the category makes 7.
            file.Line(QStringLiteral("</tr><tr><td colspan=%1 bgcolor=\"#C0C0C0\"><font size=\"4\" face=\"Arial\">")
                          .arg(withCat ? 7 : 6) +
                      Html(c.FieldText) + QStringLiteral("</font></td></tr>"));
        }
    }

    // ---- The rows
    qint64 read = 0, written = 0, total = 0;
    // Without group separators a large number keeps only its decimal sign: 1234.5 is written as
    // 1234,5 in a German locale, not as 1.234,5.
    QLocale plain = locale;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    QString line;
    line.reserve(512);
    while (q.next()) {
        ++read;
        // Reports once per 1024 rows read, including rows that are filtered out. The value is
        // capped because the expected number is only an estimate.
        if (Progress && (read & 1023) == 0 && rowCount > 0)
            Progress(std::min(1.0, static_cast<double>(read) / static_cast<double>(rowCount)));
        line.clear();
        // The colour follows the rows written, so skipped rows do not disturb the alternation.
        const QString &open = written % 2 == 0 ? CellWhite : CellGrey;
        auto cell = [&](QStringView value) {
            line += open;
            line += value;
            line += CellEnd;
        };
        // The separator goes in front of each field except the first, so no line ends with a stray
        // one.
        auto field = [&](QStringView value, bool first = false) {
            if (!first)
                line += sep;
            line += value;
        };
        if (c.Expenses) {
            const qint64 persId = q.value(3).toLongLong();
            const qint64 costId = q.value(6).toLongLong();
            // Both tests must pass here, and a negative PersId means all persons. Skipped rows
            // leave before any text is made for them.
            if (!costPasses(costId) || (c.PersId >= 0 && persId != c.PersId))
                continue;
            const qint64 day = q.value(0).toLongLong();
            const qint64 amount = q.value(8).toLongLong();
            const QString text = q.value(2).toString();
            // The reference stays valid for the whole row, because nothing else in this row
            // inserts into the persons cache.
            const QString &person = personName(persId, 4);
            total += amount;
            if (html) {
                line += QLatin1String("<tr>");
                cell(dateText(day));
                cell(costPath(costId));
                cell(person);
                cell(Html(text));
                line += open;
                line += Html(AmountToStr(amount));
                line += QLatin1String("</font></td></tr>");
            } else {
                // The separated line holds eleven fields, more than the five HTML columns: the
                // type, the receipt number and the four parameters appear only here. Free texts
                // are quoted in any case, numbers only when they contain the separator.
                field(Field(ReportText::ExportExpensePrefix + QString::number(q.value(7).toInt()), sep), true);
                field(dateText(day));
                field(QuoteExportText(text));
                field(person);
                field(costPath(costId));
                field(QuoteExportText(q.value(1).toString()));
                field(Field(AmountToStr(amount), sep));
                field(Field(QString::number(q.value(9).toLongLong()), sep));
                field(Field(AmountToStr(q.value(10).toLongLong()), sep));
                // The shortest form uses just the digits needed to read the same number back, so
                // 0.3 does not grow a tail of digits.
                field(Field(plain.toString(q.value(11).toDouble(), 'g', QLocale::FloatingPointShortest), sep));
                field(QuoteExportText(q.value(12).toString()));
            }
        } else {
            const qint64 persId = q.value(9).toLongLong();
            const qint64 costId = q.value(7).toLongLong();
            // Only one of the two filters applies: a person report ignores the cost selection, and
            // a cost unit report ignores the person.
            if (c.PersonTab ? (c.PersId >= 0 && persId != c.PersId) : !costPasses(costId))
                continue;
            const qint64 day = q.value(0).toLongLong();
            const qint64 minutes = q.value(3).toLongLong();
            const QString text = q.value(4).toString();
            const QString &person = personName(persId, 5);
            total += minutes;
            if (html) {
                line += QLatin1String("<tr>");
                cell(dateText(day));
                cell(timeText(q.value(1).toLongLong()));
                cell(timeText(q.value(2).toLongLong()));
                cell(c.PersonTab ? costPath(costId) : person);
                cell(Html(text));
                if (withCat)
                    cell(Html(q.value(8).toString()));
                // written has not been raised yet, so this cell gets the same colour as the others
                // in its row.
                line += written % 2 == 0 ? RightWhite : RightGrey;
                line += durationText(minutes);
                line += QLatin1String("</font></td></tr>");
            } else {
                field(dateText(day), true);
                field(timeText(q.value(1).toLongLong()));
                field(timeText(q.value(2).toLongLong()));
                field(durationText(minutes));
                field(QuoteExportText(text));
                field(person);
                field(costPath(costId));
                // The category comes last, so the seven fields before it keep their positions with
                // or without it.
                if (withCat)
                    field(Field(q.value(8).toString(), sep));
            }
        }
        file.Line(line);
        ++written;
        // A write error shows only when a block is flushed, possibly many rows after the line
        // concerned; reading on would be wasted work.
        if (file.Failed)
            break;
    }
    // next() returns false at the end of the rows and on an error alike, so the error has to be
    // asked for. Returning here drops the lines still in the buffer, while blocks already written
    // remain.
    if (q.lastError().isValid()) {
        result.Error = q.lastError().text();
        return result;
    }
    if (html && !file.Failed) {
        if (c.Expenses) {
            file.Line(QStringLiteral("</table><table border=\"0\" width=\"100%\"><font color=\"#000000\" face=\"Arial\">"));
            file.Line(QStringLiteral("<tr><td colspan=\"6\"><hr></td></tr>"));
            file.Line(QStringLiteral("<tr><td colspan=\"5\"><font size=\"4\" face=\"Arial\">") + ReportText::ExportTotal +
                      CellEnd);
            file.Line(QStringLiteral("<td align=\"right\"><font size=\"4\" face=\"Arial\">") + AmountToStr(total) +
                      QStringLiteral("</font></td></tr>"));
            file.Line(QStringLiteral("<tr><td><font color=\"#000000\" face=\"Arial\">"));
        } else {
            // The rule spans all columns; the label below it spans one less, which leaves the last
            // column for the sum.
            file.Line(QStringLiteral("<tr><td colspan=\"%1\"><hr></td></tr>").arg(withCat ? 7 : 6));
            file.Line(QStringLiteral("<tr><td colspan=\"%1\"><font size=\"4\" face=\"Arial\">").arg(withCat ? 6 : 5) +
                      ReportText::ExportTotal + CellEnd);
            file.Line(QStringLiteral("<td align=\"right\"><font size=\"4\" face=\"Arial\">") +
                      Time100MinToStr(c.DecimalHours, total) + QStringLiteral("</font></td></tr>"));
            file.Line(QStringLiteral("</table><table border=\"0\" width=\"100%\"><tr><td><font color=\"#000000\" "
                                     "face=\"Arial\">"));
        }
        file.Line(now.toString(QStringLiteral("dd.MM.yy HH:mm:ss")) + QStringLiteral("</font></td><td align=\"right\">"));
        file.Line(QStringLiteral("<font face=\"Arial\">") +
                  (c.Expenses ? ReportText::TypeExpense
                              : c.PersonTab ? ReportText::TypePerson : ReportText::TypeCostUnit));
        file.Line(QStringLiteral("</font></td></tr></table></body></html>"));
    }
    // Writes the final partial block. It has to come before Failed is examined below, since a
    // short export may be written here for the first time.
    file.Flush();
    if (Progress)
        Progress(1.0);
    // The row count is set even after a write error; it then tells how many lines were composed,
    // not how many reached the device.
    result.Rows = written;
    // In HTML, characters outside Windows-1252 were already turned into numeric references by
    // Html, so no loss is reported.
    result.Unmapped = html ? 0 : file.Unmapped;
    if (file.Failed) {
        result.WriteError = true;
        result.Error = Out.errorString();
        return result;
    }
    result.Ok = true;
    return result;
}
