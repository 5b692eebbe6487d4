/*
 * Reads an exported file line by line and stores its journal entries and expenses through the data
 * module. Run opens a local batch when none is open, splits the line, hands the fields to
 * journalLine or expenseLine, and commits after BatchLines lines or BatchMs milliseconds before it
 * calls Idle. The line methods resolve cost units, persons and categories through per-run caches,
 * or make them after a question. Steps answer sNext, sSkip or sStop, and only sStop ends the loop.
 * Open batches are committed before a box appears, so a stop keeps the rows already written.
 */
#include "dialogs/ImportRun.h"

#include "base/Conversions.h"
#include "base/Cp1252.h"
#include "base/FormatText.h"
#include "base/SqlUtil.h"
#include "dialogs/ImportReader.h"
#include "dialogs/ImportStrings.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

#include <cmath>

using namespace ImportReader;

namespace {

// A box text as one line of the list.
QString listLine(QString text)
{
    // The pair is replaced first so that CR LF gives one blank and not two.
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

// The line without its line end.
QString lineText(const QByteArray &bytes)
{
    // readLine leaves the line end on the bytes; LF and CR LF are both taken off before the text
    // is converted.
    qsizetype n = bytes.size();
    while (n > 0 && (bytes[n - 1] == '\n' || bytes[n - 1] == '\r'))
        --n;
    return Cp1252ToStr(bytes.left(n));
}

// Texts typed here break lines with LF, texts read from a file with CR LF: the same text.
bool sameText(const QString &a, const QString &b)
{
    if (a == b)
        return true;
    const QString crlf = QStringLiteral("\r\n"), lf = QStringLiteral("\n");
    return QString(a).replace(crlf, lf) == QString(b).replace(crlf, lf);
}

// Ticks become a fraction of a day: 120000 of 240000 gives 0.5, noon, and 240000 gives 1.0, the
// end of the day.
TDateTime timeOf(qint64 ticks) { return static_cast<double>(ticks) / static_cast<double>(TicksPerDay); }

// Whether an entry of the person on that day with another start overlaps start..end (ticks, end
// 240000 for the end of the day).
bool overlapsOtherStart(TDataMain &dm, qint64 day, qint64 start, qint64 end, qint64 persId)
{
    QSqlQuery q(dm.Database());
    q.setForwardOnly(true);
    // The entry with the same start is left out because it is the one journalLine is about to
    // replace.
    RunSql(q, QStringLiteral("SELECT StartTime, EndTime FROM Journal WHERE (PersId = :pers) AND (ActDate = :day) "
                             "AND (StartTime <> :start)"),
           {{":pers", persId}, {":day", day}, {":start", start}});
    while (q.next()) {
        const qint64 s = q.value(0).toLongLong();
        // A stored end of 0 is midnight at the end of the day; left as 0 it would lie before its
        // own start and the comparisons below would fail.
        const qint64 e = q.value(1).toLongLong() == 0 ? TicksPerDay : q.value(1).toLongLong();
        // Three cases: the new end falls inside the stored entry, the new start does, or the new
        // entry encloses it. Entries that only touch do not overlap: with 80000 to 120000 stored,
        // a new 120000 to 160000 fails all three tests.
        if ((end > s && end <= e) || (start >= s && start < e) || (start <= s && end >= e))
            return true;
    }
    return false;
}

} // namespace

TImportRun::TImportRun(TDataMain &DataModule, IImportAsker &Asker) : fDm(DataModule), fAsker(Asker) {}

TImportRun::TResult TImportRun::Run(const QString &FileName)
{
    fFileName = FileName;
    fOrigin = fDm.CurrentUserName;
    fWritten = 0;
    // The caches hold for one run only, so ids found in an earlier run are not reused after the
    // data may have changed.
    fPersons.clear();
    fCosts.clear();
    fCats.clear();
    fLastDateText.clear();
    fLastDate = QDate();
    auto add = [this](const QString &line) {
        if (AddLine)
            AddLine(line);
    };
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly)) {
        const QString text = FormatText(ImportText::CannotRead, {FileName, file.errorString()});
        add(text);
        fAsker.Error(text);
        return irStopped;
    }
    // Only the suffix decides, not the content: a comma for csv in any case, a tab for every other
    // name.
    const QChar separator =
        QFileInfo(FileName).suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0 ? QLatin1Char(',')
                                                                                           : QLatin1Char('\t');
    // At least 1, because the percentage below divides by it and an empty file has size 0.
    const qint64 size = std::max<qint64>(file.size(), 1);
    qint64 lineNo = 0;
    // No real percentage is -1, so the first line reports its progress even at 0.
    int percent = -1;
    fBatchCount = 0;
    TStep step = sNext;
    while (step != sStop) {
        if (file.atEnd())
            break;
        const QByteArray bytes = file.readLine();
        // An empty line in the file still carries its line end here, so empty bytes together with
        // an error mean that reading failed.
        if (bytes.isEmpty() && file.error() != QFileDevice::NoError) {
            commit();
            step = unreadable(FormatText(ImportText::CannotRead, {FileName, file.errorString()}));
            break;
        }
        const QString line = lineText(bytes);
        // Empty lines and comments are not counted.
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        // Messages carry this number; with comments or empty lines before it, it is lower than the
        // line's place in the file.
        ++lineNo;
        // The position is already behind the line just read: 500 of 2000 bytes gives 25, and the
        // last line gives 100. The bar is told only when the whole number changes.
        const int now = static_cast<int>(file.pos() * 100 / size);
        if (now != percent && SetProgress)
            SetProgress(percent = now);
        // Tested for every line, as a question or an error box in the middle of a line commits the
        // batch and leaves none open.
        if (!fDm.InLocalBatch()) {
            fDm.BeginLocalBatch();
            fBatchClock.start();
            fBatchCount = 0;
        }
        const QStringList fields = SplitFields(line, separator);
        try {
            // SplitFields returns at least one field, even for a line without separators, so
            // first() is valid here.
            step = fields.first().startsWith(QLatin1String("EXP")) ? expenseLine(fields, lineNo)
                                                                   : journalLine(fields, lineNo);
        } catch (const std::exception &e) {
            // A write the database refused (a full disk, a locked file): what is stored stays.
            commit();
            step = unreadable(FormatText(ImportText::WriteFailed, {lineNo, QString::fromUtf8(e.what())}));
        }
        if (step == sStop)
            break;
        ++fBatchCount;
        // Whichever limit is reached first ends the batch; the time limit keeps slow lines from
        // holding up the window. The commit precedes Idle because Idle may handle user events,
        // which must not find a batch open.
        if (fBatchCount >= BatchLines || fBatchClock.elapsed() >= BatchMs) {
            commit();
            if (Idle && !Idle())
                step = sStop;
        }
    }
    // Reached after a stop as well as at the end of the file, where the last batch has usually not
    // reached either limit.
    commit();
    file.close();
    // Rows committed before a stop stay stored, but only a finished run reports its total and
    // refreshes the views.
    if (step == sStop)
        return irStopped;
    add(FormatText(ImportText::Imported, {fWritten}));
    refreshViews();
    if (SetProgress)
        SetProgress(100);
    return irFinished;
}

bool TImportRun::readDate(const QString &Field, const QDate &Today, QDate &Date)
{
    // An export runs in date order: most lines repeat the date of the line before.
    if (Field == fLastDateText && fLastDate.isValid()) {
        // The key is the field's raw text, so a repeated date costs one string comparison instead
        // of several attempts at parsing.
        Date = fLastDate;
        return true;
    }
    if (!ReadDate(Field, Today, Date))
        return false;
    // Remembered only after a successful reading, so a bad text can never be answered from here.
    fLastDateText = Field;
    fLastDate = Date;
    return true;
}

void TImportRun::commit()
{
    fDm.CommitLocalBatch();
    fBatchCount = 0;
}

TImportRun::TStep TImportRun::okOrCancel(const QString &Text)
{
    // For trouble that spoils a single line: OK drops the line and the import goes on, Cancel ends
    // it. The commit comes first so that no batch stays open while the box waits.
    commit();
    if (AddLine)
        AddLine(listLine(Text));
    return fAsker.ErrorOkCancel(Text) ? sSkip : sStop;
}

TImportRun::TStep TImportRun::unreadable(const QString &Text)
{
    // For trouble that ends the import: the box offers no choice, and the result is sStop so that
    // callers can return it directly. After a stop in the middle of a batch, the lines before this
    // one are kept by this commit.
    commit();
    if (AddLine) {
        AddLine(listLine(Text));
        AddLine(ImportText::Stopped);
    }
    // Run's exception handler also comes through here after a refused write, where a further
    // exception would leave Run altogether.
    fDm.AuditTrailNoThrow(taUser, iError, ImportText::AuditStopped, {fFileName, listLine(Text), fOrigin});
    fAsker.Error(Text + QLatin1Char('\n') + ImportText::Stopped);
    return sStop;
}

// ---- Master data of a line

qint64 TImportRun::lookUp(QHash<QString, qint64> &Known, const QString &Key,
                         const std::function<qint64(const QString &)> &Search)
{
    // A negative id means not found, both in the cache and from Search. Misses are not remembered,
    // so a name the user declined is searched and asked for again on its next line.
    qint64 id = Known.value(Key, -1);
    if (id < 0)
        id = Search(Key);
    if (id >= 0)
        Known.insert(Key, id);
    return id;
}

TImportRun::TStep TImportRun::askToMake(const QString &Question)
{
    // No batch stays open while the user decides: the rows read so far are kept whatever the answer.
    commit();
    // Yes gives sNext, which tells the caller to go on and make the item; No drops only the
    // current line, Cancel ends the run.
    switch (fAsker.Question(Question)) {
    case TImportAnswer::Cancel:
        return sStop;
    case TImportAnswer::No:
        return sSkip;
    case TImportAnswer::Yes:
        break;
    }
    return sNext;
}

TImportRun::TStep TImportRun::category(const QString &ShortText, qint64 LineNo, qint64 &CatId)
{
    // A line without a category is valid: an empty field or " - " leaves -1 and goes on without a
    // question.
    CatId = -1;
    if (ShortText.isEmpty() || ShortText == QLatin1String(" - "))
        return sNext;
    CatId = lookUp(fCats, ShortText, [this](const QString &Key) { return fDm.SearchWork(Key); });
    if (CatId >= 0)
        return sNext;
    if (const TStep step = askToMake(FormatText(ImportText::UnknownCategory, {LineNo, ShortText})); step != sNext)
        return step;
    const QString text = fAsker.InputText(FormatText(ImportText::CategoryTextTitle, {ShortText}),
                                          ImportText::CategoryTextPrompt, ShortText);
    // Sent like a category made in its dialog, so other installations know it before the rows.
    const qint64 id = fDm.GetFreeCatId();
    // Cleared first so that a refusal below shows the message of this call and not one left from
    // an earlier write.
    fDm.LastAuditTrailMsg.clear();
    if (!fDm.InsertOrUpdateCat(TDataMain::GenerateSID(), text, ShortText, id, fOrigin, uaCloudSynch))
        return okOrCancel(FormatText(ImportText::Refused, {LineNo, fDm.LastAuditTrailMsg}));
    // Handed out and cached only after the write succeeded, so a refused category leaves CatId at
    // -1 and no stale id in the cache.
    CatId = id;
    fCats.insert(ShortText, id);
    return sNext;
}

TImportRun::TStep TImportRun::cost(const QString &Path, qint64 LineNo, qint64 &CostId)
{
    // The full path is the key, so units of the same name in different folders stay apart.
    CostId = lookUp(fCosts, Path, [this](const QString &Key) { return fDm.SearchCostWithPath(Key); });
    if (CostId >= 0)
        return sNext;
    if (const TStep step = askToMake(FormatText(ImportText::UnknownCost, {LineNo, Path})); step != sNext)
        return step;
    fDm.LastAuditTrailMsg.clear();
    // The folders of the path are made (and sent) here; the unit then gets its sync id and is
    // written, audited and sent as the cost-unit dialog does it.
    const qint64 id = fDm.InsertNewCost(Path, false);
    QString sid;
    // The order of the tests matters: a negative id or a missing sync id ends the condition before
    // the later calls use them. All three failures lead to the same box.
    if (id < 0 || !fDm.TryGetCostSIDbyID(id, sid) ||
        !fDm.InsertOrUpdateCost(sid, fDm.GetCostPosName(id), 0, 0, id, fDm.GetCostPosGroup(id), QString(), fOrigin,
                                true, false, uaCloudSynch))
        return okOrCancel(FormatText(ImportText::Refused, {LineNo, fDm.LastAuditTrailMsg}));
    CostId = id;
    fCosts.insert(Path, id);
    return sNext;
}

TImportRun::TStep TImportRun::person(const QString &Name, qint64 LineNo, qint64 &PersId)
{
    PersId = lookUp(fPersons, Name, [this](const QString &Key) { return fDm.SearchPers(Key); });
    if (PersId >= 0)
        return sNext;
    if (const TStep step = askToMake(FormatText(ImportText::UnknownPerson, {LineNo, Name})); step != sNext)
        return step;
    // First name up to the first blank, the rest the last name (a single word is a last name).
    const qsizetype blank = Name.indexOf(QLatin1Char(' '));
    // "A B C" gives the first name "A" and the last name "B C"; "A" alone gives an empty first
    // name and the last name "A".
    const QString first = blank < 0 ? QString() : Name.left(blank);
    const QString last = blank < 0 ? Name : Name.mid(blank + 1);
    const qint64 id = fDm.GetFreePersId();
    fDm.LastAuditTrailMsg.clear();
    if (!fDm.InsertOrUpdatePersonel(TDataMain::GenerateSID(), first, last, QString(), QString(), QString(), 0, 0, 0,
                                    id, fOrigin, uaCloudSynch))
        return okOrCancel(FormatText(ImportText::Refused, {LineNo, fDm.LastAuditTrailMsg}));
    PersId = id;
    fPersons.insert(Name, id);
    return sNext;
}

// ---- Lines

TImportRun::TStep TImportRun::journalLine(const QStringList &Fields, qint64 LineNo)
{
    // The eighth field, the category, may be absent. Date, times and hours are all read before the
    // first question, so an unreadable line never causes a category, cost unit or person to be
    // made.
    if (Fields.size() != 7 && Fields.size() != 8)
        return unreadable(FormatText(ImportText::FieldCount, {LineNo, static_cast<qint64>(Fields.size()),
                                                              ImportText::JournalFieldCounts}));
    // Shown before the values are checked, so the line that causes an error stands in the list
    // just above its message.
    if (AddLine)
        AddLine(FormatText(ImportText::LineFormat, {Fields[0], Fields[1], Fields[5], Fields[6]}));
    const QDate today = Today.isValid() ? Today : QDate::currentDate();
    QDate date;
    // The number after the line number is the field's position counted from 1, hence 1 for
    // Fields[0].
    if (!readDate(Fields[0], today, date))
        return unreadable(FormatText(ImportText::BadDate, {LineNo, 1, Fields[0]}));
    qint64 start = 0, end = 0, hours = 0;
    if (!ReadTimeOfDay(Fields[1], start))
        return unreadable(FormatText(ImportText::BadTime, {LineNo, 2, Fields[1]}));
    if (!ReadTimeOfDay(Fields[2], end))
        return unreadable(FormatText(ImportText::BadTime, {LineNo, 3, Fields[2]}));
    if (!ReadHours(Fields[3], hours))
        return unreadable(FormatText(ImportText::BadHours, {LineNo, 4, Fields[3]}));
    // An entry that ends at midnight ends at 24:00.
    if (end == 0)
        end = TicksPerDay;
    // 22:00 to 0:00 has become 220000 to 240000 and passes; 22:00 to 2:00 is refused, because an
    // entry cannot run past midnight.
    if (end <= start)
        return okOrCancel(FormatText(ImportText::EndNotAfterStart, {LineNo, Fields[1], Fields[2]}));
    const QString text = ConvertText(Fields[4]);

    bool skip = false;
    qint64 catId = -1, costId = -1, persId = -1;
    // With seven fields an empty text is passed, which category() accepts as no category.
    TStep step = category(Fields.size() > 7 ? Fields[7] : QString(), LineNo, catId);
    if (step == sStop)
        return step;
    skip = step == sSkip;
    // The cost unit is asked for also when the category was declined.
    step = cost(Fields[6], LineNo, costId);
    if (step == sStop)
        return step;
    skip = skip || step == sSkip;
    // A line already declined is not stored, so its person is neither asked for nor made.
    if (!skip) {
        step = person(Fields[5], LineNo, persId);
        if (step == sStop)
            return step;
        skip = step == sSkip;
    }
    if (skip)
        return sSkip;

    // Thousandths of an hour; a tick is a ten-thousandth.
    const qint64 computed = (end - start + 5) / 10;
    // 8:00 to 12:30 is 80000 to 125000 ticks and gives (45000 + 5) / 10 = 4500 thousandths, 4.5
    // hours. An empty or zero hours field takes this value and so passes the check below.
    if (hours == 0)
        hours = computed;
    // Four thousandths, about 14 seconds, are allowed for rounding: against 4500, a field of 4504
    // passes and 4505 does not. The field serves only as this check; what is stored are start and
    // end.
    if (std::llabs(computed - hours) > 4)
        return okOrCancel(FormatText(ImportText::HoursMismatch, {LineNo}));

    const qint64 day = DateToDayNumber(date);
    const TDateTime dayValue = static_cast<TDateTime>(day);
    const int collision = fDm.SearchJournal2(dayValue, timeOf(start), timeOf(end), persId, costId, text, catId);
    const QString overlap = FormatText(ImportText::Overlap, {Fields[0], Fields[1], Fields[5], LineNo});
    // 0 means nothing is in the way, 1 a conflict that only allows dropping the line, 2 and 3 an
    // entry with the same start. Other results leave the stored entry alone and are not counted as
    // written.
    switch (collision) {
    case 0:
        break;
    case 1:
        return okOrCancel(overlap);
    case 2:
    case 3:
        // The entry of the same start is replaced, unless the new times reach into another one.
        if (overlapsOtherStart(fDm, day, start, end, persId))
            return okOrCancel(overlap);
        // Person, day and start together name the entry to remove; its end, text and cost unit
        // play no part.
        fDm.DeleteFromJournal(persId, dayValue, timeOf(start), fOrigin, uaCloudSynch);
        break;
    default:
        // The same entry is stored already.
        return sNext;
    }
    fDm.LastAuditTrailMsg.clear();
    if (!fDm.InsertInJournal(persId, costId, dayValue, timeOf(start), timeOf(end), text, fOrigin, catId,
                             uaCloudSynch))
        return okOrCancel(FormatText(ImportText::Refused, {LineNo, fDm.LastAuditTrailMsg}));
    ++fWritten;
    return sNext;
}

TImportRun::TStep TImportRun::expenseLine(const QStringList &Fields, qint64 LineNo)
{
    // As with journal lines, all values are read before the first question, so an unreadable
    // expense makes no cost unit or person.
    if (Fields.size() != 11)
        return unreadable(FormatText(ImportText::FieldCount, {LineNo, static_cast<qint64>(Fields.size()),
                                                              ImportText::ExpenseFieldCounts}));
    if (AddLine)
        AddLine(FormatText(ImportText::LineFormat, {Fields[1], Fields[3], Fields[4], Fields[2]}));
    // "EXP" and the type's digit; anything else is a lump sum.
    const QString &kind = Fields[0];
    // "EXP3" gives 3, while "EXP" and "EXP12" have the wrong length and give 0.
    const int typ = kind.size() == 4 && kind[3].isDigit() ? kind[3].digitValue() : 0;
    const QDate today = Today.isValid() ? Today : QDate::currentDate();
    QDate date;
    if (!readDate(Fields[1], today, date))
        return unreadable(FormatText(ImportText::BadDate, {LineNo, 2, Fields[1]}));
    const QString text = ConvertText(Fields[2]);
    qint64 belegNo = 0, amount = 0, param1 = 0, param2 = 0;
    double param3 = 0;
    if (!ReadInteger(Fields[5], belegNo))
        return unreadable(FormatText(ImportText::BadNumber, {LineNo, 6, Fields[5]}));
    if (!ReadAmount(Fields[6], amount))
        return unreadable(FormatText(ImportText::BadAmount, {LineNo, 7, Fields[6]}));
    if (!ReadInteger(Fields[7], param1))
        return unreadable(FormatText(ImportText::BadNumber, {LineNo, 8, Fields[7]}));
    if (!ReadAmount(Fields[8], param2))
        return unreadable(FormatText(ImportText::BadAmount, {LineNo, 9, Fields[8]}));
    if (!ReadFloat(Fields[9], param3))
        return unreadable(FormatText(ImportText::BadNumber, {LineNo, 10, Fields[9]}));
    const QString &param4 = Fields[10];

    qint64 costId = -1, persId = -1;
    // Unlike a journal line, a declined cost unit drops the expense at once, without a further
    // question.
    TStep step = cost(Fields[4], LineNo, costId);
    if (step != sNext)
        return step;
    // The person is asked for only when the cost question kept the line.
    step = person(Fields[3], LineNo, persId);
    if (step != sNext)
        return step;

    const qint64 day = DateToDayNumber(date);
    // An expense that is stored already, equal in every field, is not written again. Without a
    // receipt number (below 0) the number only keeps apart the expenses of one person and day.
    QSqlQuery q(fDm.Database());
    q.setForwardOnly(true);
    RunSql(q, QStringLiteral("SELECT BelegNo, Typ, Text, Amount, Param1, Param2, Param3, Param4 FROM Expense "
                             "WHERE (ActDate = :day) AND (PersId = :pers) AND (CostId = :cost)"),
           {{":day", day}, {":pers", persId}, {":cost", costId}});
    while (q.next()) {
        const qint64 number = q.value(0).toLongLong();
        // A real receipt number must match exactly. Without one, any stored negative number is a
        // candidate, since the loop below may have changed it: an expense given as -1 may be
        // stored as -3 and must still be recognised when the file is imported again.
        if (belegNo >= 0 ? number != belegNo : number >= 0)
            continue;
        if (q.value(1).toInt() == typ && sameText(q.value(2).toString(), text) && q.value(3).toLongLong() == amount &&
            q.value(4).toLongLong() == param1 && q.value(5).toLongLong() == param2 &&
            q.value(6).toDouble() == param3 && q.value(7).toString() == param4)
            return sNext;
    }
    // Releases the result set so that no open read on the table remains during the queries and the
    // write that follow.
    q.finish();
    if (belegNo < 0) {
        // Never over another expense: the next negative number the person's day has not used.
        QSqlQuery used(fDm.Database());
        // With -1 and -2 used by this person on this day, -1 is tried, then -2, and -3 is kept.
        // Counting down stays below 0, so it can never meet a real receipt number.
        for (;;) {
            RunSql(used, QStringLiteral("SELECT 1 FROM Expense WHERE (ActDate = :day) AND (PersId = :pers) AND "
                                        "(BelegNo = :beleg)"),
                   {{":day", day}, {":pers", persId}, {":beleg", belegNo}});
            if (!used.next())
                break;
            --belegNo;
        }
    }
    fDm.LastAuditTrailMsg.clear();
    if (!fDm.InsertOrUpdateExpense(static_cast<TDateTime>(day), typ, persId, costId, belegNo, text, amount, param1,
                                   param2, param3, param4, fOrigin, uaCloudSynch))
        return okOrCancel(FormatText(ImportText::Refused, {LineNo, fDm.LastAuditTrailMsg}));
    ++fWritten;
    return sNext;
}

void TImportRun::refreshViews()
{
    // Done once after a finished run and not per line, since each refresh covers all the rows
    // written.
    fDm.RefreshJournal();
    fDm.RefreshSpesen();
    fDm.SetPersOrder();
    // The main form may be null; the data module's own refreshes above do not need it.
    if (IMainFormRefresh *main = fDm.MainForm()) {
        main->ReloadCostTree();
        main->ActualiseCostPos();
        main->ActualisePersPos();
        // The fraction of the start day is dropped, because both updates take a whole day number:
        // 45000.5 becomes 45000.
        const qint64 day = static_cast<qint64>(std::trunc(main->StartDay()));
        main->JournalUpdated(day);
        main->ExpenseUpdated(day);
    }
    // Both refresh callbacks are optional and are called only when set; calling an empty
    // std::function would throw.
    if (fDm.RefreshWorkCat)
        fDm.RefreshWorkCat();
    if (fDm.RefreshCostPos)
        fDm.RefreshCostPos();
}
