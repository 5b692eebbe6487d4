#pragma once
// The copy of a reorganisation or schema upgrade: every table of the existing database goes into
// a new file whose tables exist already, leaving out what the user chose to remove, pruning the
// audit trail and recomputing every journal duration.
//
// The rows move set-wise (INSERT ... SELECT from the existing file attached read-only), one
// transaction per table, in slices of the source's row ids so that no table is ever held in
// memory and the window stays responsive. A second connection holds a read transaction on the
// existing file from the first table to the last: no other program can commit in between, so
// the copy is one consistent state of the database. Columns are matched by position, so an
// older schema with fewer columns leaves the new columns empty.
// Knows no window; the wizard, the tests and the benchmark drive it. Main thread only.
#include "base/DateTimeBase.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

struct TReorgOptions {
    // Journal entries, expenses and seasonal plans dated before FromDay are left out.
    bool DelDate = false;
    qint64 FromDay = 0;
    // Cost units and persons left out, with their journal entries and expenses (any number).
    QList<qint64> DelCost;
    QList<qint64> DelPers;
    // "Entfernen aller Planungsdaten der Soll-Arbeitsstunden" and "Entfernen aller Speseneinträge".
    bool RemoveSTime = false;
    bool RemoveExpenses = false;
    // The schema version of the source; 12011 gets the old colour and attribute correction.
    double MigrationNo = 0;
    // The last automatic receipt number of an older schema, when one was read as a number: the
    // new "Expenses" row is raised to it.
    std::optional<qint64> RefNo;
    // The moment the audit trail is pruned from; 0: now.
    TDateTime Now = 0;
};

class TReorgCopy {
public:
    // One log line.
    std::function<void(const QString &Line)> Log;
    // The progress bar gets Steps more steps, and later advances by Steps.
    std::function<void(int Steps)> ExtendProgress;
    std::function<void(int Steps)> StepProgress;
    // Lets the window repaint between the slices.
    std::function<void()> ProcessMessages;
    // Asked between the slices; true ends the copy (nothing of the current table stays).
    std::function<bool()> Cancelled;

    // Copies SourceFile into DestFile. True when the copy ran to its end. A failure is logged
    // as "FATALER FEHLER: " with the reason; a cancelled copy logs nothing.
    bool Run(const QString &SourceFile, const QString &DestFile, const TReorgOptions &Options);
    bool WasCancelled() const { return fCancelled; }

    // Rows of a slice; the progress and the window are served after each.
    static constexpr qint64 SliceRows = 20000;

private:
    bool fCancelled = false;
};
