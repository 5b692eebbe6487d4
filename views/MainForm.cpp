#include "MainForm.h"

#include "DateTimeBase.h"

TFormMain *FormMain = nullptr;

TMonthPeriod MonthPeriodOf(const QDate &date)
{
    const QDate first(date.year(), date.month(), 1);
    return {DateToDayNumber(first), DateToDayNumber(first.addMonths(1))};
}

TFormMain::TFormMain(QWidget *parent) : QMainWindow(parent), fPeriod(MonthPeriodOf(QDate::currentDate()))
{
    setWindowTitle(QStringLiteral("Horalog"));
    resize(1024, 700);
}

void TFormMain::JournalUpdated(qint64) {}
void TFormMain::ExpenseUpdated(qint64) {}
void TFormMain::ReloadCostTree() {}

bool TFormMain::ReloadTreeView(qint64, qint64, int, const QString &)
{
    // No tree node for the cost unit: the caller reloads the whole tree.
    return true;
}

void TFormMain::ActualiseCostPos() {}
void TFormMain::ActualisePersPos() {}
void TFormMain::ActualiseDate() {}
void TFormMain::ActualiseAuditTrail() {}
void TFormMain::ChangedTimeFormat() {}
void TFormMain::UpdateSynchState(TSyncState) {}

void TFormMain::BringToFront()
{
    if (!isVisible())
        return;
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}
