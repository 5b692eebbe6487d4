#pragma once
// The journal entry dialog: one work-time entry created, changed or deleted. It enforces the
// rules of the journal (start before end, no overlap with another entry of the same person,
// entries on inactive cost units and locked old entries read-only, other persons' entries by
// rights) and writes only through the data module with uaCloudSynch and the logged-in user as
// origin. One instance, FormEdit, created at start-up and opened modally any number of times; it
// keeps per user the last used cost unit, category and person and the last nine entry texts.
// Main thread only.
#include "views/EditHelpers.h"
#include "data/MainDataSeams.h"

#include <QDate>
#include <QDialog>
#include <QStringList>
#include <QVector>

#include <functional>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class TDataMain;
class TFormMain;
class TFormPopupCost;

class TFormEdit : public QDialog {
    Q_OBJECT
public:
    // Loads the cost-unit and category lists. MainForm gives the logged-in user's rights and
    // person and the page shown; Picker is the cost-unit picker (FormPopupCost when null).
    TFormEdit(TDataMain *DataModule, TFormMain *MainForm, TFormPopupCost *Picker = nullptr);
    // Writes the last used positions and the text history when the dialog was opened at all.
    ~TFormEdit() override;

    // Open the dialog modally (times are fractions of a day; a Finish of 0 or 1.0 is 24:00).
    void New(qint64 PersID);
    void NewCalendar(qint64 PersID, const QDate &Date, double Start, double Finish);
    void Mutate(qint64 PersID, const QDate &Date, double Start, double Finish, const QString &Text, qint64 CostPs,
                qint64 WorkCt);
    // The same without the modal loop: the dialog is set up and false is returned when it must
    // not open (another person's entry without the right). Execute() then runs it.
    bool PrepareNew(qint64 PersID);
    bool PrepareNewCalendar(qint64 PersID, const QDate &Date, double Start, double Finish);
    bool PrepareMutate(qint64 PersID, const QDate &Date, double Start, double Finish, const QString &Text,
                       qint64 CostPs, qint64 WorkCt);
    int Execute();
    // "Eintrag mutieren" on the journal page: the journal query's current row; false when there
    // is none or it must not open.
    bool PrepareMutateJournalRow();
    void MutateJournalRow();

    // Reload the lists (the data module calls them after cost-unit, group or category changes).
    void RefreshCostPos();
    void RefreshWorkCat();

    void ButtonOkClick();
    void ButtonDelClick();
    // The duration of the two time fields; exchanges them when the end lies before the start.
    void UpdateDuration();
    void OpenCostPicker();
    bool IsReadOnly() const { return fReadOnly; }
    bool IsModify() const { return fModify; }

    // ---- Seams
    std::function<void()> RedrawCalendar; // the calendar must be drawn again
    std::function<void()> CancelHint;     // hides the calendar's hint before the dialog opens
    TMessageHook ShowMessage;             // message boxes; tests record them
    std::function<QDate()> Today;         // the date the lock of old entries counts from

    // ---- Per-user state (container "Edit")
    int LastCost = 0, LastWork = 0, LastPers = 0;
    TEditHistory HistText;
    // The active cost units: by cost id the list position, by position the upper-case name.
    QVector<int> CostIndex;
    QStringList CostName;

    // ---- Controls
    QDateEdit *DateEdit = nullptr;
    QLineEdit *MaskEditStart = nullptr;
    QLineEdit *MaskEditEnd = nullptr;
    QLabel *StaticTextTime = nullptr;
    QToolButton *SpeedButtonHourFmt = nullptr;
    QPlainTextEdit *MemoText = nullptr;
    QToolButton *btnBrowserHist = nullptr;
    QMenu *PopupMenuHist = nullptr;
    QAction *Pop[EditHistoryCount] = {};
    QComboBox *ComboBoxCostPos = nullptr;
    QToolButton *SpeedButtonDropDown = nullptr;
    QLabel *LabelCat = nullptr;
    QComboBox *ComboBoxCat = nullptr;
    QLabel *LabelPerson = nullptr;
    QComboBox *ComboBoxPersonal = nullptr;
    QPushButton *ButtonHelp = nullptr;
    QPushButton *ButtonDel = nullptr;
    QPushButton *ButtonOk = nullptr;
    QPushButton *ButtonCancel = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void done(int result) override;

private:
    void buildControls();
    void LoadHistory();
    void SaveHistory();
    void ShowHistoryMenu();
    void SetPerson(qint64 PersID);
    void PrepareCommon(qint64 PersID);
    void SetReadOnly(const QString &Caption);
    void SetEditable();
    void FormClose();
    bool IsChanged(qint64 PersId, qint64 CostId, qint64 CatId, const QDate &Date, TDateTime Start,
                   TDateTime End) const;
    bool CostKey(QKeyEvent *Key);
    void CheckDropDownMouse();
    void SelectCostById(qint64 CostId);
    qint64 SelectedCostId() const;
    qint64 SelectedCatId() const;
    qint64 OwnPersonId() const;
    quint32 KeyLevel() const;
    QDate CurrentDate() const;
    void Message(TMessageType Type, const QString &Text);
    void AfterWrite(const QDate &Date, TDateTime Start, qint64 PersId, qint64 CostId);

    TDataMain *fDataModule = nullptr;
    TFormMain *fMainForm = nullptr;
    TFormPopupCost *fPicker = nullptr;

    // The entry as it was opened.
    qint64 fPersonId = -1, fCostId = -1, fCatId = -1;
    QDate fActDate;
    TDateTime fStartTime = 0, fEndTime = 0;
    QString fRemText;
    bool fModify = false;
    // Date and end of the last new entry saved in this run.
    QDate fLastDate;
    QString fLastEditTm;
    QVector<int> fWorkIndex;  // category id -> list position, -1 for none
    QVector<qint64> fCatIds;  // list position -> category id, -1 for the empty last item
    QVector<qint64> fPersList; // list position -> person id
    bool fRefreshCalendar = false;
    bool fReadOnly = false;
    QString fSearchCost;
    bool fHistoryLoaded = false;
};

// The program's journal entry dialog; set by the start-up, null before and after.
extern TFormEdit *FormEdit;
