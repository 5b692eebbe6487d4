#pragma once
// The import of a file in the program's own export format (comma-separated ".csv" or
// tab-separated text): its journal and expense rows go into the database through the data
// module as the user's own edits (uaCloudSynch, origin the logged-in user), so they are audited
// and synchronised like typed ones. Unknown categories, cost units and persons are created after
// a question, with new sync ids, and sent before the first row that uses them.
//
// Rows are written in batches, one transaction per few hundred lines; a batch is committed
// before every question or box, before the event loop runs and at the end, so stopping keeps
// every row written before. No window: the import window drives it with its list and progress
// bar, the tests and the benchmark directly. Main thread only.
#include "data/MainData.h"

#include <QDate>
#include <QElapsedTimer>
#include <QHash>
#include <QString>

#include <functional>

class QIODevice;

// The questions and boxes of an import; the import window shows them, tests answer them.
enum class TImportAnswer { Yes, No, Cancel };
class IImportAsker {
public:
    virtual ~IImportAsker() = default;
    // A question with Yes, No and Cancel.
    virtual TImportAnswer Question(const QString &Text) = 0;
    // An input box; a cancelled box gives Default.
    virtual QString InputText(const QString &Title, const QString &Prompt, const QString &Default) = 0;
    // An error box with OK (true) and Cancel (false).
    virtual bool ErrorOkCancel(const QString &Text) = 0;
    // An error box with OK only.
    virtual void Error(const QString &Text) = 0;
};

class TImportRun {
public:
    TImportRun(TDataMain &DataModule, IImportAsker &Asker);

    enum TResult {
        irFinished, // the end of the file was reached
        irStopped   // Cancel, an unreadable line, or the window closed: the rows before stay
    };
    // Reads the file and writes its rows. A ".csv" file (any letter case) is read with commas,
    // any other with tabs.
    TResult Run(const QString &FileName);

    // Rows written: journal entries inserted or replaced and expenses stored.
    qint64 Written() const { return fWritten; }

    // ---- What the window shows
    std::function<void(const QString &Line)> AddLine;
    std::function<void(int Percent)> SetProgress;
    // Called between batches, with no transaction open: the window lets events run. False ends
    // the import as a Cancel does (the window was closed, the program is ending).
    std::function<bool()> Idle;

    // Lines per batch, and the longest a batch may take before the events run.
    int BatchLines = 500;
    int BatchMs = 100;
    // The day that two-digit years are read near; empty: today.
    QDate Today;

private:
    enum TStep { sNext, sSkip, sStop };
    TStep journalLine(const QStringList &Fields, qint64 LineNo);
    TStep expenseLine(const QStringList &Fields, qint64 LineNo);
    // The id of a name, path or short text met before in this run or stored already (it is then
    // kept for the run); -1 when unknown.
    qint64 lookUp(QHash<QString, qint64> &Known, const QString &Key,
                  const std::function<qint64(const QString &)> &Search);
    // Whether to make an unknown name: sNext to make it, sSkip to pass the line over, sStop.
    TStep askToMake(const QString &Question);
    // The ids of the row's master data; asks for unknown ones and makes them when told to.
    TStep category(const QString &ShortText, qint64 LineNo, qint64 &CatId);
    TStep cost(const QString &Path, qint64 LineNo, qint64 &CostId);
    TStep person(const QString &Name, qint64 LineNo, qint64 &PersId);
    // An error box with OK (skip the line) and Cancel (stop).
    TStep okOrCancel(const QString &Text);
    // A line that stops the import: in the list, a box and the audit trail.
    TStep unreadable(const QString &Text);
    void commit();
    void refreshViews();

    TDataMain &fDm;
    IImportAsker &fAsker;
    QString fFileName;
    QString fOrigin;
    qint64 fWritten = 0;
    QElapsedTimer fBatchClock;
    int fBatchCount = 0;
    // The ids of the names, paths and short texts of this run: a file names the same few again
    // and again. Only rows found or made by this run are kept.
    QHash<QString, qint64> fPersons, fCosts, fCats;
    QString fLastDateText;
    QDate fLastDate;
    bool readDate(const QString &Field, const QDate &Today, QDate &Date);
};
