/*
 * Deletes journal entries and expenses with the user's consent, one by one or as a batch. Ask
 * deletes each confirmed row at once, but after caAll it only collects rows, so Flush must follow
 * to delete them. KeepGoing turns false when a row is refused or a deletion throws. Failures are
 * stored on the way and shown together by ReportFailure.
 */
#include "dialogs/DeleteCascade.h"

#include "base/Conversions.h"
#include "dialogs/MasterDataStrings.h"

TDeleteCascade::TDeleteCascade(TDataMain &DataModule, TCascadeAsker Ask, TMessageHook Show)
    : fDataModule(DataModule), fAsk(std::move(Ask)), fShow(std::move(Show))
{
}

void TDeleteCascade::Failed(const QString &Text)
{
    fFailed = true;
    // A later failure overwrites an earlier one, so only the last text is shown.
    fFailureText = Text.isEmpty() ? MasterText::NotFound : Text;
}

bool TDeleteCascade::Ask(const std::vector<TCascadeRow> &Rows)
{
    const QString origin = fDataModule.CurrentUserName;
    for (const TCascadeRow &row : Rows) {
        if (!All) {
            // Without an asker the answer is caAbort, so no row is deleted unasked.
            const TCascadeAnswer answer = fAsk ? fAsk(row.Question) : caAbort;
            if (answer == caAbort)
                return false;
            if (answer == caNo) {
                KeepGoing = false;
                continue;
            }
            if (answer == caAll)
                All = true;
        }
        // Also takes the row just answered with caAll. With five rows answered yes, no, all: row 1
        // is deleted now, row 2 stays, and rows 3 to 5 are collected.
        if (All) {
            if (row.IsExpense)
                fExpenses.push_back(row.Expense);
            else
                fEntries.push_back(row.Entry);
            continue;
        }
        fDataModule.LastAuditTrailMsg.clear();
        try {
            const bool deleted =
                row.IsExpense
                    ? fDataModule.DeleteExpense(row.Expense.PersId, row.Expense.CostId, row.Expense.Typ,
                                                row.Expense.BelegNo, static_cast<TDateTime>(row.Expense.ActDate),
                                                origin, uaCloudSynch)
                    : fDataModule.DeleteFromJournal(row.Entry.PersId, static_cast<TDateTime>(row.Entry.ActDate),
                                                    TicksToTime(row.Entry.Start), origin, uaCloudSynch);
            // A false result is reported but, unlike an exception, leaves KeepGoing alone.
            if (!deleted)
                Failed(QString());
        } catch (const std::exception &e) {
            // The row is still there: what holds it must stay too.
            Failed(QString::fromUtf8(e.what()));
            KeepGoing = false;
        }
    }
    return true;
}

void TDeleteCascade::Flush()
{
    if (fEntries.empty() && fExpenses.empty())
        return;
    int missingEntries = 0, missingExpenses = 0;
    try {
        fDataModule.DeleteJournalAndExpenses(fEntries, fExpenses, fDataModule.CurrentUserName, uaCloudSynch,
                                             &missingEntries, &missingExpenses);
        if (missingEntries + missingExpenses > 0)
            Failed(QString());
    } catch (const std::exception &e) {
        // Rolled back: every row of the batch is still there, and the person or cost unit stays.
        Failed(QString::fromUtf8(e.what()));
        KeepGoing = false;
    }
    // Emptied after a failure too, so another Flush does not repeat the batch.
    fEntries.clear();
    fExpenses.clear();
}

void TDeleteCascade::ReportFailure()
{
    if (!fFailed)
        return;
    if (fShow)
        fShow(mtError, fFailureText);
    // Reset even when no message hook is set, so one failure is not reported twice.
    fFailed = false;
    fFailureText.clear();
}
