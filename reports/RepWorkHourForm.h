#pragma once
// The work-hours report ("Arbeitsstundenausdruck"): for one person or every person, one line
// per day of the period with the first start and last end of the day's work, the hours worked,
// the hours booked on cost units that do not count as work, the target and the difference,
// with totals and the running balance ("Saldo") before and after the period; for one person
// also as a letter ("Druck in Brief-Form").
//
// SetDates reads the entries with one statement and sums them per person and day, takes the
// targets of the period and the balances; the lines are then produced one by one as the report
// asks for them. Main thread only.
#include "data/MainData.h"
#include "reports/RepBasisForm.h"

#include <QDate>
#include <QHash>
#include <QVariant>
#include <QVector>

#include <vector>

class TFormRepWorkHour : public TFormRepBasis {
    Q_OBJECT
public:
    explicit TFormRepWorkHour(TDataMain *DataModule = nullptr, TSettings *Settings = nullptr, QObject *parent = nullptr);

    // The person (-1: every person) and the letter layout (only for one person).
    void SetPers(qint64 PersId, bool MailFormat);
    // The period (CheckOn; otherwise the journal's range). Reads the entries, targets and balances.
    void SetDates(bool CheckOn, const QDate &S, const QDate &E);

    QString Statement() const { return fStatement; }

    // ---- Fields
    qint64 Pers = -1;
    bool MailForm = false;
    qint64 PDate = 0;            // the day being produced (day number)
    qint64 StartD = 0, EndeD = 0; // first day; the day after the last one
    QString Start, Ende;
    qint64 NIst = 0, Ist = 0, Sol = 0;
    qint64 SummeNIst = 0, SummeIst = 0, SummeSol = 0;
    qint64 TotalIst = 0, TotalNIst = 0, TotalSol = 0;
    bool SFlag = false;

    TReportText *QRLabelPersAdr = nullptr;
    TReportText *QRLabelGroupName = nullptr;
    TReportText *QRLabelFooterName = nullptr;
    TReportText *QRLabelSaldoStart = nullptr, *QRLabelSaldoEnd = nullptr, *QRLabelSaldoLast = nullptr;
    TReportText *QRLabelFooterSaldoStart = nullptr, *QRLabelFooterSaldoEnd = nullptr;

private:
    // What one day of a person holds.
    struct TDaySums {
        qint64 Ist = 0, NIst = 0;
        qint64 Start = -1, End = -1; // ticks of the first work entry's start, the last one's end
    };
    struct TPerson {
        qint64 PersId = 0;
        QString Name;
        bool HasEntries = false;
        QVariant SaldoDate;
        qint64 SaldoTime = 0;
        TDataMain::TSaldo Before, After;
        std::vector<TDaySums> Days; // StartD .. EndeD - 1
        std::vector<qint64> Targets;
    };
    void readData();
    bool nextLine();
    QString saldoLine(qint64 RefDay, const TDataMain::TSaldo &Saldo) const;
    QString durationText(qint64 Ticks) const;
    bool industrie() const;
    void layOut();

    std::vector<TPerson> fPersons;
    int fPerson = -1;       // the person being printed
    bool fPeriod = false;
    QString fStatement;
    // The values of the line being printed.
    qint64 fLineDay = 0;
    std::vector<TReportText *> fColumnCaptions;
    std::vector<TReportText *> fFields;
    std::vector<TReportText *> fFooterFields;
    std::vector<TReportText *> fSummaryFields;
};
