#pragma once
// The deletions that go before a person or a cost unit is deleted: its journal entries and
// expenses, each asked about (Yes, No, Abort, All). Yes deletes the row at once; No keeps it, and
// with it the person or cost unit; Abort ends the whole delete; All deletes this row and the rest
// without asking, all of them in one transaction of the data module. Rows of a person or cost
// unit that is gone are asked about too (the dialogs read them with a LEFT JOIN). Main thread only.
#include "data/MainData.h"
#include "dialogs/UiHelpers.h"

#include <vector>

struct TCascadeRow {
    QString Question;
    bool IsExpense = false;
    TJournalKey Entry;
    TExpenseKey Expense;
};

class TDeleteCascade {
public:
    TDeleteCascade(TDataMain &DataModule, TCascadeAsker Ask, TMessageHook Show);

    // Asks about the rows of one table in order; false when the user chose Abort (nothing
    // further is deleted then). Rows after All wait for Flush.
    bool Ask(const std::vector<TCascadeRow> &Rows);
    // Deletes the rows collected after All in one transaction.
    void Flush();
    // One message for the deletions that failed since the last report (the data module's message,
    // "Datenbankeintrag nicht gefunden" for a row that was not there).
    void ReportFailure();

    bool KeepGoing = true; // no row was answered No
    bool All = false;

private:
    void Failed(const QString &Text);

    TDataMain &fDataModule;
    TCascadeAsker fAsk;
    TMessageHook fShow;
    std::vector<TJournalKey> fEntries;
    std::vector<TExpenseKey> fExpenses;
    bool fFailed = false;
    QString fFailureText;
};
