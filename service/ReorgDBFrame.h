#pragma once
// The reorganisation wizard on the second page of the service window: what the database holds,
// what the user wants removed, a last confirmation; then the copy (TReorgCopy) on the service's
// next tick. For "Migrate" it only explains and confirms: the copy then removes nothing.
// Main thread only.
#include "service/ServiceSteps.h"

#include <QList>
#include <QWidget>

#include <optional>

class QCheckBox;
class QDateEdit;
class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTimer;

class TFrameReorgDB : public QWidget, public IReorgWizard {
    Q_OBJECT
public:
    // Notebook: the service window's pages; the frame shows itself there and switches back to
    // the progress page (index 0) when the copy starts.
    TFrameReorgDB(TServiceSteps &Steps, QStackedWidget *Notebook, QWidget *parent = nullptr);

    // IReorgWizard
    void Init(const QString &DatabaseFileName, bool Migration) override;
    bool StartReorg(const QString &TempDBFileName) override;

    // The schema version stored in the database (full stop as decimal separator); 0 when the row
    // is missing, no number or cannot be read. Also reads the old receipt counter "RefNo".
    float GetLastDBVersion();

    void ButtonNextClick();
    void ButtonBackClick();
    void ButtonCancelClick();
    void ButtonAllClick();

    // The pages, in their order
    enum TPage { TabSheetMigration, TabSheetInfo, TabSheetAskDelete, TabSheetAskDate, TabSheetDelCost, TabSheetDelPers,
                 TabSheetConfirm, PageCount };
    TPage CurrentPage() const { return fPage; }
    // The ids chosen for removal, as the copy will get them.
    const QList<qint64> &DelCostIds() const { return DelCost; }
    const QList<qint64> &DelPersIds() const { return DelPers; }

    // The controls, for tests
    QStackedWidget *PageControl = nullptr;
    QLabel *PanelTitle = nullptr;
    QPushButton *ButtonBack = nullptr;
    QPushButton *ButtonCancel = nullptr;
    QPushButton *ButtonNext = nullptr;
    QPushButton *ButtonAll = nullptr;
    QLabel *LabelMigration = nullptr;
    QLabel *LabelDatabase = nullptr;
    QLabel *LabelBackup = nullptr;
    QLabel *StatJournal = nullptr;
    QLabel *StatPers = nullptr;
    QLabel *StatCost = nullptr;
    QCheckBox *CheckBoxDelDate = nullptr;
    QCheckBox *CheckBoxDelCost = nullptr;
    QCheckBox *CheckBoxDelPers = nullptr;
    QCheckBox *CheckBoxDelPlan = nullptr;
    QCheckBox *CheckBoxDelExpense = nullptr;
    QDateEdit *DateTimePicker = nullptr;
    QLabel *LabelDelCost = nullptr;
    QLabel *LabelDelPers = nullptr;
    QListWidget *CheckListCost = nullptr;
    QListWidget *CheckListPers = nullptr;
    QLabel *LabelConfirm1 = nullptr;
    QLabel *LabelConfirm2 = nullptr;
    QLabel *LabelBackupWarning = nullptr;
    // Ends the red of an instruction label after 2 s.
    QTimer *BlinkTimer = nullptr;

private:
    void enterPage(TPage page);
    bool isShown(TPage page) const;
    // The check of a list page before Next leaves it.
    bool checkPage(TPage page);
    void blink(QLabel *label);
    void fillLists();

    TServiceSteps &fSteps;
    QStackedWidget *fNotebook;
    TPage fPage = TabSheetInfo;
    QLabel *fBlinking = nullptr;

    QList<qint64> IndCost, IndPers;
    QList<qint64> DelCost, DelPers;
    QString DatabaseFileName, TempDBFileName, BackupDBFileName;
    bool MigrationActive = false;
    float MigrationNo = 0;
    // The old schema's receipt counter, when one was read as a number.
    std::optional<qint64> RefNo;
};
