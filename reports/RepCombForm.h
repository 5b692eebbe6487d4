#pragma once
// The combined report ("Kombinierter-Report"): the journal entries that match the search
// frame's criteria (period, person, cost unit or folder, search text, categories), one line
// each in date order, with the total and the time per category; the filters in force are
// printed under the title.
//
// SetFilter reads the rows with one statement and keeps those the criteria let through.
// Main thread only.
#include "reports/RepBasisForm.h"
#include "reports/RepJournalColumns.h"

#include <QDate>
#include <QHash>
#include <QVector>

#include <vector>

// Category id -> position in the search frame's category list (-1 where none).
using TCatList = QVector<int>;

class TFormRepComb : public TFormRepBasis {
    Q_OBJECT
public:
    explicit TFormRepComb(TDataMain *DataModule = nullptr, TSettings *Settings = nullptr, QObject *parent = nullptr);

    // The period (CheckOn) or none; call before SetFilter.
    void SetDates(bool CheckOn, const QDate &S, const QDate &E);
    // The criteria; CatChecked holds the ticks of the category list by position, its last
    // entry standing for the entries without category. Reads the rows and sets the filter lines.
    void SetFilter(qint64 Personal, qint64 CostId, qint64 GroupSel, const QString &SearchText, const TCatList &CatList,
                   const QVector<bool> &CatChecked, bool UseCat, bool UseLongCostNames, bool UseIndustrie);

    QString Statement() const { return fStatement; }
    // Whether the query could be opened (otherwise the report prints one line of placeholders).
    bool QueryOpen() const { return fQueryOpen; }

    // ---- Fields
    QString DateFilter;
    qint64 Summe = 0;
    bool UseWCat = false;
    int OneHeight = TJournalColumns::TextDesignHeight;
    QVector<qint64> CatSum;
    bool UseLongC = false;
    bool UseIndustrieMin = false;
    qint64 FilterCostPos = -1;
    qint64 FilterGroupSel = -1;
    QString FilterSearchText;
    qint64 FilterPersonal = -1;
    TCatList FilterCatList;
    QVector<bool> CheckListBoxCat;

    TJournalColumns Columns;
    TJournalTotalLine SummaryLine;
    TReportText *QRLabelCostFilter = nullptr;
    TReportText *QRLabelPersonalFilter = nullptr;
    TReportText *QRLabelTextFilter = nullptr;
    TReportText *QRLabelCatSum = nullptr;

private:
    struct TRow {
        qint64 ActDate = 0;
        qint64 Start = 0, End = 0, Time = 0;
        qint64 CostId = 0;
        qint64 CatId = -1;
        QString PersName;
        QString Text;
    };
    void readRows();
    bool rowPasses(TDataMain &dm, const TRow &Row, QHash<qint64, bool> &InFolder) const;
    QString workName(qint64 CatId, bool Short);
    void layOut();

    std::vector<TRow> fRows;
    QHash<qint64, QString> fCostNames;
    QHash<qint64, QString> fCatShort, fCatText;
    qint64 fFirst = 0, fLast = 0;
    bool fPeriod = false;
    bool fQueryOpen = false;
    qint64 fFreeCatId = 0;
    QString fStatement;
    int fRow = -1;
};
