#pragma once
// The search criteria panel: a date range, a cost unit or cost folder (through the cost-unit
// picker) with a text the cost unit's path must contain, a person, a text the entry must contain
// and the categories. The search window and the print dialog each embed their own; the frame
// tells its owner of every change through two callbacks. Main thread only.
#include <QDate>
#include <QStringList>
#include <QVector>
#include <QWidget>

#include <functional>

class QComboBox;
class QDateEdit;
class QGridLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QToolButton;
class TDataMain;
class TFormPopupCost;

// A parameterless change notification.
using TChangeNotify = std::function<void()>;

class TFrameSearch : public QWidget {
    Q_OBJECT
public:
    // DataModule and Picker default to the program's (DataMain, FormPopupCost).
    explicit TFrameSearch(QWidget *parent = nullptr, TDataMain *DataModule = nullptr, TFormPopupCost *Picker = nullptr);

    // Fills the criteria from the database and the main window and keeps the callbacks; the
    // owner calls it each time it is shown.
    void Init(TChangeNotify ChangeNotifyMethode, TChangeNotify TextChange, bool UseWorkCatFlag, bool ExpenseMode);
    // The cost-text field is enabled and not empty.
    bool CostUnitSearchText() const;
    // "Alle" or a folder is chosen (false for a single cost unit).
    bool GroupSelected() const;
    // The picker's end callback.
    void EndPopupCost();
    // Opens the picker under the cost field (the keys, the double click and the button do it).
    void OpenPicker();

    // The chosen person's id (-1 for "Alle"), the chosen cost unit's id (-1 for "Alle" or a
    // folder), whether the category of list position i is ticked.
    qint64 SelectedPersonId() const;
    qint64 SelectedCostId() const;
    bool CategoryChecked(int Item) const;
    QVector<bool> CategoryChecks() const;
    // The date row ("Suchdatum von:" .. "bis:"); the print dialog's period box replaces it.
    void SetDateRowVisible(bool Visible);

    // ---- Public fields
    bool Initialized = false;
    QVector<qint64> PersList;   // person id by item of ComboBoxPers; item 0 = -1
    QVector<int> CostIndex;     // item of ComboBoxCost by cost-unit id, -1 where none
    int WorkMax = 0;            // highest category id
    QVector<int> WorkIndex;     // category id by list item
    QVector<int> WorkIndex2;    // list item by category id (-1 where none)
    QStringList WorkText;       // category short text by category id
    qint64 GroupSel = -1;       // chosen folder id; -1 or 0 for none
    QString LastText;           // the journal text at the last notification
    QString LastSearchTest;     // the cost text at the last notification

    // ---- Controls
    QLabel *LabelDateFrom = nullptr;
    QDateEdit *DateEditFrom = nullptr;
    QLabel *LabelDateTo = nullptr;
    QDateEdit *DateEditTo = nullptr;
    QLabel *LabelCost = nullptr;
    QComboBox *ComboBoxCost = nullptr;
    QToolButton *SpeedButtonDropDown = nullptr;
    QLabel *LabelSearchInCost = nullptr;
    QLineEdit *EditSearchInCost = nullptr;
    QLabel *LabelPers = nullptr;
    QComboBox *ComboBoxPers = nullptr;
    QLabel *LabelSearchText = nullptr;
    QLineEdit *EditSearchText = nullptr;
    QLabel *LabelCat = nullptr;
    QListWidget *CheckListBoxCat = nullptr;
    QMenu *PopupMenuCat = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TDataMain *dataModule() const;
    TFormPopupCost *picker() const;
    void criteriaChanged();
    void textLeft();
    void setCostTextEnabled(bool Enabled);
    void checkAll(bool Checked);

    TDataMain *fDataModule = nullptr;
    TFormPopupCost *fPicker = nullptr;
    TChangeNotify ChangeNotify;
    TChangeNotify TxtChngNotify;
    bool InhibtCb = false;
    bool UseWorkCat = false;
    bool fFilling = false;
    QGridLayout *fGrid = nullptr;
};
