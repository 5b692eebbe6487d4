#pragma once
// The expense dialog: creates, edits and deletes one expense of one of four types (lump sum,
// quantity at a unit price, travel at a price per distance unit, foreign currency at a rate; the
// last three compute the amount as it is typed), with optional, manual or automatic receipt
// numbers that are unique per person and day, and a per-user history of its last nine texts.
// Writes only through the data module with uaCloudSynch and the logged-in user as origin; an edit
// replaces the old expense by the new one in one transaction. Created for each use by the window
// that opens it. Main thread only.
#include "base/DateTimeBase.h"
#include "data/MainDataSeams.h"
#include "dialogs/EditHistory.h"
#include "dialogs/UiHelpers.h"

#include <QDate>
#include <QDialog>
#include <QStringList>
#include <QVector>

class QAction;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QToolButton;
class TDataMain;
class TFormPopupCost;
class TSettings;

class TFormEditExp : public QDialog {
    Q_OBJECT
public:
    // Fills the person and cost lists and reads the presets and the history of the logged-in
    // user. Settings and Picker default to the program's settings object and cost-unit picker.
    TFormEditExp(TDataMain *DataModule, const TMainWindowLink &MainWindow, QWidget *parent = nullptr,
                 TSettings *Settings = nullptr, TFormPopupCost *Picker = nullptr);
    // Writes the presets of the logged-in user.
    ~TFormEditExp() override;

    // Open the dialog modally and return when it closes.
    void New();
    void Mutate(TDateTime ActDate, qint64 PersonId, qint64 CostId, qint64 BelegNo, const QString &Text, int Typ,
                qint64 Amount, qint64 Param1, qint64 Param2, double Param3, const QString &Param4);
    // The same without the modal loop; Execute() then runs it.
    void PrepareNew();
    void PrepareMutate(TDateTime ActDate, qint64 PersonId, qint64 CostId, qint64 BelegNo, const QString &Text, int Typ,
                       qint64 Amount, qint64 Param1, qint64 Param2, double Param3, const QString &Param4);
    int Execute() { return exec(); }
    // The current row of the expense query (the main window's "Eintrag mutieren" and double
    // click); false when it has none.
    bool PrepareMutateSpesenRow();

    void ButtonOkClick();
    void ButtonDelClick();
    void ComboBoxExpTypeChange();
    void EditChange();
    void EditChangeSet();
    void EditChangeTravel();
    void EditChangeFCurr();
    void ComboBoxForeignExchangeChange();
    void OpenCostPicker();
    void EndPopupCost();
    // The amount field read as currency (0 when it is no amount).
    qint64 Amount() const;
    // The receipt field read as an integer; -1 when empty or no number.
    qint64 BelegNo() const;

    // ---- Seams
    TMessageHook ShowMessage;
    std::function<QDate()> Today;

    // ---- State
    bool Modify = false;
    QVector<qint64> PersList;  // person id of each entry of the person list
    QVector<int> CostIndex;    // cost id -> position in the cost list (the picker's map)
    QVector<int> CostIds;      // position in the cost list -> cost id
    QStringList CostName;      // position -> the cost unit's name in capitals
    bool InhibtCb = false;
    int OldTyp = 0;
    qint64 OldBeleg = -1, OldPers = -1, OldCost = -1;
    qint64 OldDate = 0;
    int LastCost = 0, LastPers = 0, LastExp = 0;
    TEditHistory HistText;
    QString SearchCost;

    // ---- Controls
    QDateEdit *DateEdit = nullptr;
    QLabel *LabelBelgNo = nullptr;
    QLineEdit *EditBelgNo = nullptr;
    QPlainTextEdit *MemoText = nullptr;
    QToolButton *btnBrowserHist = nullptr;
    QMenu *PopupMenuHist = nullptr;
    QAction *Pop[EditHistoryCount] = {};
    QComboBox *ComboBoxCost = nullptr;
    QToolButton *SpeedButtonDropDown = nullptr;
    QLabel *LabelPers = nullptr;
    QComboBox *ComboBoxPers = nullptr;
    QComboBox *ComboBoxExpType = nullptr;
    QLineEdit *CurrencyEdit = nullptr;
    QLabel *LabelCurrencySymbol = nullptr;
    QStackedWidget *Pages = nullptr;
    QSpinBox *EditNo = nullptr;
    QLineEdit *EditAmountPiece = nullptr;
    QLineEdit *EditDist = nullptr;
    QLabel *LabelUnit = nullptr;
    QLabel *LabelTravelPrice = nullptr;
    QLineEdit *EditTravelAmount = nullptr;
    QLineEdit *EditForeignAmount = nullptr;
    QComboBox *ComboBoxForeignExchange = nullptr;
    QLineEdit *EditExchange = nullptr;
    QLabel *LabelCurrency = nullptr;
    QPushButton *ButtonHelp = nullptr;
    QPushButton *ButtonDel = nullptr;
    QPushButton *ButtonOk = nullptr;
    QPushButton *ButtonCancel = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void FillLists();
    void LoadPresetsAndHistory();
    void ShowHistory();
    void SaveHistory();
    void SetTypePage(int Typ);
    void SetAmount(qint64 Amount);
    void SetPersonRowVisible(bool Visible);
    bool CostKey(QKeyEvent *Key);
    qint64 SelectedPerson() const;
    qint64 SelectedCost() const;
    void Message(TMessageType Type, const QString &Text);
    // The receipt number after the check against the person's other expenses of that day;
    // false when a real number is already used (the message is shown).
    bool CheckedBelegNo(const QDate &Date, qint64 PersId, qint64 &N);
    void WriteBackCurrencies();
    TSettings *Settings() const;
    TFormPopupCost *Picker() const;

    TDataMain *fDataModule = nullptr;
    TMainWindowLink fMainWindow;
    TSettings *fSettings = nullptr;
    TFormPopupCost *fPicker = nullptr;
    QStringList fRates; // the rate of each entry of the currency list
    bool fSettingValues = false;
};
