#pragma once
// The person dialog: creates, edits, reorders and deletes one person (one row of table Pers),
// writing only through the data module with uaCloudSynch and the logged-in user as origin. A
// delete first asks about the person's journal entries and expenses (Yes, No, Abort, All).
// One instance, FormEditPers, created at start-up and opened modally any number of times.
// Main thread only.
#include "base/DateTimeBase.h"
#include "data/MainDataSeams.h"
#include "dialogs/UiHelpers.h"

#include <QDialog>
#include <QSpinBox>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class TDataMain;

// The hour counter of a balance: -9999..9999 with a sign of its own, so that a balance of less
// than an hour below zero shows and is typed as "-0".
class TBalanceHourBox : public QSpinBox {
    Q_OBJECT
public:
    explicit TBalanceHourBox(QWidget *parent = nullptr);
    // Hours and whether the balance is negative (only asked for 0 hours: "-0").
    void SetHours(int Hours, bool Negative);
    bool IsNegative() const;

protected:
    QString textFromValue(int value) const override;
    QValidator::State validate(QString &input, int &pos) const override;
    void stepBy(int steps) override;

private:
    bool fNegativeZero = false;
};

// What Mutate shows of a person (the row of the data module's person table).
struct TPersMutateArgs {
    QString FirstName, LastName, ID, Address1, Address2;
    int Style = 0;
    bool SaldoAusgleich = false;
    TDateTime SaldoDatum = 0;
    TDateTime SaldoTime = 0; // days (hours / 24)
};

// Mutate's arguments from the current row of the person table; false when it has none. A balance
// date of NULL or 0 (what unticking stores) opens unticked.
bool PersTableRowArgs(TDataMain &DataModule, TPersMutateArgs &Args);

class TFormEditPers : public QDialog {
    Q_OBJECT
public:
    TFormEditPers(TDataMain *DataModule, QWidget *parent = nullptr);

    // Open the dialog modally and return when it closes.
    void New();
    void Mutate(const QString &FirstName, const QString &LastName, const QString &ID, const QString &Address1,
                const QString &Address2, int Style, bool SaldoAusgleich, TDateTime SaldoDatum, TDateTime SaldoTime);
    // The person table's current row (the main window's F4 and double click); false when it has none.
    bool MutatePersTableRow();
    // The same without the modal loop; Execute() then runs it.
    void PrepareNew();
    void PrepareMutate(const TPersMutateArgs &Args);
    bool PrepareMutatePersTableRow();
    int Execute() { return exec(); }

    void ButtonOkClick();
    void ButtonCancelClick();
    void ButtonDelClick();
    void btnShiftUpClick() { Shift(true); }
    void btnShiftDownClick() { Shift(false); }
    void CheckBoxBalanceForwardClick();
    void edtSIDChange();

    // ---- Seams
    TMainWindowLink MainWindow;
    TMessageHook ShowMessage;
    TCascadeAsker AskCascade;

    // ---- State
    bool fModify = false;
    bool fShifted = false;
    qint64 fPersID = -1;
    qint64 fNextId = -1, fPrevId = -1;
    QString fPersSID;
    QString fFirstName, fLastName, fID, fAddress1, fAddress2;
    int fStyle = 0;
    TDateTime fSaldoDate = 0;
    TDateTime fSaldoTime = 0;

    // ---- Controls
    QTabWidget *PageControl = nullptr;
    QLineEdit *EditFirstName = nullptr;
    QLineEdit *EditLastName = nullptr;
    QLineEdit *MaskEditAHV = nullptr;
    QComboBox *ComboBoxStyle = nullptr;
    QLabel *lblSID = nullptr;
    QLineEdit *edtSID = nullptr;
    QPlainTextEdit *MemoStreet = nullptr;
    QLineEdit *EditCity = nullptr;
    QLineEdit *EditTel = nullptr;
    QLabel *StaticTextPens = nullptr;
    QCheckBox *CheckBoxBalanceForward = nullptr;
    QLabel *LabelDate = nullptr;
    QDateEdit *DateTimePicker = nullptr;
    QLabel *LabelSaldo = nullptr;
    TBalanceHourBox *EditSaldo = nullptr;
    QLabel *LabelSaldoColon = nullptr;
    QSpinBox *EditSaldoMin = nullptr;
    QLabel *lblSortOrder = nullptr;
    QToolButton *btnShiftUp = nullptr;
    QToolButton *btnShiftDown = nullptr;
    QPushButton *ButtonHelp = nullptr;
    QPushButton *ButtonDel = nullptr;
    QPushButton *ButtonOk = nullptr;
    QPushButton *ButtonCancel = nullptr;

private:
    void buildControls();
    void ShowSID(const QString &Format);
    void Shift(bool Up);
    void UpdateArrows();
    void Message(TMessageType Type, const QString &Text);
    TCascadeAnswer Ask(const QString &Text);
    bool SynchRunning() const;
    // The balance shown: what the inputs were set to when the dialog opened.
    struct TShownBalance {
        bool Ticked = false;
        int Hours = 0;
        bool Negative = false;
        int Minutes = 0;
        QDate Date;
    } fShown;
    TShownBalance CurrentBalance() const;
    QString fShownStreet, fShownCity, fShownTel;

    TDataMain *fDataModule = nullptr;
};

// The program's person dialog; set by the start-up, null before and after.
extern TFormEditPers *FormEditPers;
