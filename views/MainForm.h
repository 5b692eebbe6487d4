#pragma once
// The main window. For now a frame that the data module can call into; its pages, cost tree,
// tool bar and status bar come with their own pieces.
#include "MainDataSeams.h"

#include <QDate>
#include <QMainWindow>

// The month of a date as day numbers: its first day and the first day of the next month.
struct TMonthPeriod {
    qint64 First = 0;
    qint64 Last = 0; // exclusive
};
TMonthPeriod MonthPeriodOf(const QDate &date);

class TFormMain : public QMainWindow, public IMainFormRefresh {
    Q_OBJECT
public:
    explicit TFormMain(QWidget *parent = nullptr);

    // Refresh operations; empty where the window has nothing to refresh yet.
    void JournalUpdated(qint64 UpdateDate) override;
    void ExpenseUpdated(qint64 UpdateDate) override;
    void ReloadCostTree() override;
    bool ReloadTreeView(qint64 CostId, qint64 CostGroupId, int Attribute, const QString &CostName) override;
    void ActualiseCostPos() override;
    void ActualisePersPos() override;
    void ActualiseDate() override;
    void ActualiseAuditTrail() override;
    void ChangedTimeFormat() override;
    void UpdateSynchState(TSyncState State) override;
    qint64 PersonID() const override { return fPersonID; }
    void SetPersonID(qint64 Id) override { fPersonID = Id; }

    // The shown period: the current month.
    TDateTime FirstDay() const override { return static_cast<TDateTime>(fPeriod.First); }
    TDateTime LastDay() const override { return static_cast<TDateTime>(fPeriod.Last); }

    // Brings the window to the front, restored when it was minimised, without moving it.
    // A second start of the program asks for this.
    void BringToFront();

private:
    TMonthPeriod fPeriod;
    qint64 fPersonID = -1;
};

// The program's main window; set by the start-up, null before and after.
extern TFormMain *FormMain;
