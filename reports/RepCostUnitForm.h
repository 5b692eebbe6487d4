#pragma once
// The cost-unit report ("Kostenstellenausdruck"): the journal entries grouped by cost unit, for
// one cost unit, every cost unit below a folder, or all of them, with a subtotal per cost unit,
// the time per category and, for a folder, the comparison with the folder's budget.
//
// The rows are read by one statement when the period is set (SetDates) and grouped in memory;
// the report then lays out its pages from them. Main thread only.
#include "reports/RepBasisForm.h"
#include "reports/RepJournalColumns.h"

#include <QDate>
#include <QHash>
#include <QVector>

#include <vector>

class TFormRepCostUnit : public TFormRepBasis {
    Q_OBJECT
public:
    explicit TFormRepCostUnit(TDataMain *DataModule = nullptr, TSettings *Settings = nullptr, QObject *parent = nullptr);

    // The cost unit (Costid) or folder (Group 0 or more; 0 is every cost unit) and the options.
    // Call before SetDates, which reads the rows for these criteria.
    void SetCost(qint64 Costid, qint64 Group, bool UseCat, bool UseBudget, bool UseIndMin);
    // The period (CheckOn; otherwise the journal's range) and the persons: only PersonID with
    // OnlyOwnPerson, otherwise everyone but the ids of SuppressedPersons ("3,7"). Reads the rows.
    void SetDates(bool CheckOn, const QDate &S, const QDate &E, bool OnlyOwnPerson, qint64 PersonID,
                  const QString &SuppressedPersons);

    // The statement of the rows, with its bound parameters as placeholders.
    QString Statement() const { return fStatement; }
    // The budget comparison of the summary: "Budget: ..." and the over- or undershoot.
    static QString BudgetText(qint64 Budget, qint64 Total, bool IndustrieMin);
    // Total / Budget x 100, one decimal, halves to even, the locale's separator, no trailing zero.
    static QString BudgetPercent(qint64 Total, qint64 Budget);

    // ---- Fields
    qint64 Summe = 0;
    qint64 Total = 0;
    qint64 CPos = -1;
    qint64 GroupSel = -1;
    bool SuprsFlg = false;
    bool UseWCat = false;
    int OneHeight = TJournalColumns::TextDesignHeight;
    int SumOneHeight = 18;
    QVector<qint64> CatSum, CatTotSum;
    bool CalcBudget = false;
    QDate StartDate, EndDate;
    bool UseIndustrieMin = false;

    TJournalColumns Columns;
    TJournalTotalLine FooterLine, SummaryLine;
    TReportText *QRLabelGroup = nullptr;
    TReportText *QRLabelSubTotal = nullptr;
    TReportText *QRLabelGroupName = nullptr;
    TReportText *QRLabelTotal = nullptr;
    TReportText *QRSumation = nullptr;

private:
    struct TRow {
        qint64 ActDate = 0;
        qint64 Start = 0, End = 0, Time = 0;
        qint64 PersId = 0;
        qint64 CatId = -1;   // -1 also for an empty category
        bool CatExists = false;
        QString Text;
    };
    struct TGroup {
        qint64 CostId = 0;
        QString FullPath;
        int First = 0, Count = 0;
    };
    void readRows(bool CheckOn, bool OnlyOwnPerson, qint64 PersonID, const QString &SuppressedPersons);
    void layOut();
    QString catSummary(const QVector<qint64> &Sums, int &Lines) const;

    std::vector<TRow> fRows;
    std::vector<TGroup> fGroups;
    QHash<qint64, QString> fPersNames;
    QHash<qint64, QString> fCatShort;
    TCatNames fCatNames;
    qint64 fFreeCatId = 0;
    qint64 fBudget = -1; // the folder's budget in ticks; -1 without
    QString fStatement;
    int fGroup = -1;     // the group being printed
    int fRow = -1;       // the row being printed, within the group
};
