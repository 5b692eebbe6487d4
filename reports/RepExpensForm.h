#pragma once
// The expense report ("Spesen-Report"): the expenses of a period, for one person or all, for one
// cost unit, a cost folder or all, with the receipt numbers, the calculation of each expense,
// the amounts and the total with the number of receipts.
//
// SetFilter reads the expenses with one statement and keeps those the cost criterion lets
// through. Main thread only.
#include "reports/RepBasisForm.h"

#include <QDate>
#include <QHash>

#include <vector>

class TFormRepExpens : public TFormRepBasis {
    Q_OBJECT
public:
    explicit TFormRepExpens(TDataMain *DataModule = nullptr, TSettings *Settings = nullptr, QObject *parent = nullptr);

    // The period (CheckOn) or none; call before SetFilter.
    void SetDates(bool CheckOn, const QDate &S, const QDate &E);
    // The person (0 or more; -1 all), the cost unit (above 0) or folder (GroupSel above 0).
    // Reads the expenses and sets the filter lines.
    void SetFilter(qint64 Personal, qint64 CostId, qint64 GroupSel, bool UseLongCostNames);

    QString Statement() const { return fStatement; }
    bool QueryOpen() const { return fQueryOpen; }

    // ---- Fields
    QString DateFilter;
    qint64 Summe = 0;
    int NumBeleg = 0;
    int OneHeight = 21;
    int BelegWid = 60;
    bool UseLongC = false;
    qint64 FilterCostPos = -1;
    qint64 FilterGroupSel = -1;
    qint64 FilterPersonal = -1;

    TReportText *QRLabelCostFilter = nullptr;
    TReportText *QRLabelPersonalFilter = nullptr;
    TReportText *QRLabelCount = nullptr;
    TReportText *QRLabelTotal = nullptr;

private:
    struct TRow {
        qint64 ActDate = 0;
        qint64 CostId = 0;
        qint64 BelegNo = -1;
        qint64 Amount = 0;
        QString PersName;
        QString Text;
        QString Calculation;
    };
    void readRows();
    void layOut();

    std::vector<TRow> fRows;
    QHash<qint64, QString> fCostNames;
    qint64 fFirst = 0, fLast = 0;
    bool fQueryOpen = false;
    QString fStatement;
    int fRow = -1;
    int fWidestReceipt = 0; // report pixels of the widest receipt number and amount
    int fWidestAmount = 0;
    std::vector<TReportText *> fCaptions; // date, receipt, cost, person, text, amount
    std::vector<TReportText *> fFields;
};
