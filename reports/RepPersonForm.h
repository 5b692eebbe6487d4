#pragma once
// The person report ("Personalausdruck"): the journal entries grouped by person, for one person
// or all, with the cost unit of each entry, a subtotal per person, the report total and the
// time per category.
//
// The rows are read by one statement when the period is set (SetDates) and grouped in memory.
// Main thread only.
#include "reports/RepBasisForm.h"
#include "reports/RepJournalColumns.h"

#include <QDate>
#include <QHash>
#include <QVector>

#include <vector>

class TFormRepPerson : public TFormRepBasis {
    Q_OBJECT
public:
    explicit TFormRepPerson(TDataMain *DataModule = nullptr, TSettings *Settings = nullptr, QObject *parent = nullptr);

    // The person (-1: all) and the options; call before SetDates, which reads the rows.
    void SetPers(qint64 PersId, bool UseCat, bool UseLongCostNames, bool UseIndMin);
    // The period (CheckOn; otherwise every entry). Reads the rows.
    void SetDates(bool CheckOn, const QDate &S, const QDate &E);

    QString Statement() const { return fStatement; }

    // ---- Fields
    qint64 Summe = 0;
    qint64 Total = 0;
    qint64 CPos = -1;
    bool SuprsFlg = false;
    bool UseWCat = false;
    bool UseLongC = false;
    int OneHeight = TJournalColumns::TextDesignHeight;
    int SumOneHeight = 18;
    QVector<qint64> CatSum, CatTotSum;
    bool UseIndustrieMin = false;

    TJournalColumns Columns;
    TJournalTotalLine FooterLine, SummaryLine;
    TReportText *QRLabelGroup = nullptr;
    TReportText *QRLabelCatSum = nullptr;

private:
    struct TRow {
        qint64 ActDate = 0;
        qint64 Start = 0, End = 0, Time = 0;
        qint64 CostId = 0;
        qint64 CatId = -1;
        bool CatExists = false;
        QString Text;
    };
    struct TGroup {
        qint64 PersId = 0;
        QString Name;
        int First = 0, Count = 0;
    };
    void readRows(bool CheckOn, const QDate &S, const QDate &E);
    void layOut();

    std::vector<TRow> fRows;
    std::vector<TGroup> fGroups;
    QHash<qint64, QString> fCostNames; // by cost id: the name or, with UseLongC, the full path
    QHash<qint64, QString> fCatShort;
    TCatNames fCatNames;
    qint64 fFreeCatId = 0;
    QString fStatement;
    int fGroup = -1;
    int fRow = -1;
};
