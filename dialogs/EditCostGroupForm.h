#pragma once
// The budget dialog of a cost folder: the folder's budget factor (the share of one full-time
// person's target hours of the current year) shown and edited as hours per year, month and week
// and as a percentage. Created by the main window for each use. Main thread only.
#include "data/MainDataSeams.h"
#include "dialogs/UiHelpers.h"

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TDataMain;

// A value rounded to tenths (halves to even) in the locale's general format: 91, 45.5.
QString BudgetTenthsText(double Value);

class TFormEditCostGroup : public QDialog {
    Q_OBJECT
public:
    // Reads the reference quantities of the standard week and the current year.
    TFormEditCostGroup(TDataMain *DataModule, QWidget *parent = nullptr);

    // Shows the dialog modally for the folder; true when it closed with OK and the budget was stored.
    bool Mutate(qint64 Id, const QString &GroupName);
    // The same without the modal loop; Execute() then runs it and gives Mutate's result.
    void PrepareMutate(qint64 Id, const QString &GroupName);
    bool Execute();

    void ButtonOkClick();
    void CheckBoxUseBudgetClick();
    void EditYearChange();
    void EditMonthChange();
    void EditWeekChange();
    // Sets the reference quantities (whole hours of the standard week and of this year's
    // target) and what follows from them; the constructor takes them from the data module.
    void SetReferenceHours(int FullPens, int YearHour);
    // Whether budgets can be planned at all (the standard week and the year have target hours).
    bool CanPlan() const { return fFullPens > 0 && fYearHour > 0; }

    // ---- Seams
    TMainWindowLink MainWindow;
    TMessageHook ShowMessage;

    // ---- Reference quantities and state
    int fFullPens = 0;   // hours of the standard week
    int fYearHour = 0;   // target hours of the current year
    double FWeeksPerYear = 0;
    double FMonthsPerYear = 12;
    double FWeeksPerMonth = 0;
    qint64 FId = -1;
    QString FSID;
    bool fUpdate = false;

    // ---- Controls
    QLabel *StaticTextDir = nullptr;
    QCheckBox *CheckBoxUseBudget = nullptr;
    QGroupBox *GroupBoxBudget = nullptr;
    QLineEdit *EditYear = nullptr;
    QLineEdit *EditMonth = nullptr;
    QLineEdit *EditWeek = nullptr;
    QLabel *stcYearHours = nullptr;
    QLabel *StaticTextWeekYear = nullptr;
    QLabel *stcPensum = nullptr;
    QLabel *lblNoPlan = nullptr;
    QLabel *lblSID = nullptr;
    QLineEdit *edtSID = nullptr;
    QPushButton *ButtonHelp = nullptr;
    QPushButton *ButtonOk = nullptr;
    QPushButton *ButtonCancel = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void EnableEdits(bool On);
    // Writes the other edits from one value and shows the pensum of the weekly value.
    void Linked(QLineEdit *Year, double YearValue, QLineEdit *Month, double MonthValue, QLineEdit *Week,
                double WeekValue);
    double Value(QLineEdit *Edit) const;
    void Message(TMessageType Type, const QString &Text);

    TDataMain *fDataModule = nullptr;
    QList<QWidget *> fBudgetLabels;
    bool fStored = false;
};
