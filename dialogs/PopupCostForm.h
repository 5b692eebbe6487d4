#pragma once
// The cost-unit picker: a drop-down window with the cost-unit book as a tree that a dialog opens
// under one of its combo boxes. A choice in the tree is written straight into that combo box; a
// change callback tells the owner when the picker closes. One instance, FormPopupCost, created
// at start-up and reused by every dialog. Main thread only.
#include "data/MainDataSeams.h"

#include <QVector>
#include <QWidget>

#include <functional>

class QComboBox;
class QKeyEvent;
class QStandardItemModel;
class QTreeView;
class TDataMain;

class TFormPopupCost : public QWidget {
    Q_OBJECT
public:
    explicit TFormPopupCost(TDataMain *DataModule, QWidget *parent = nullptr);
    ~TFormPopupCost() override;

    // Shows the picker under CB (width of CB + 27, height H) and returns at once. CIndex maps a
    // cost-unit id to its position in CB. All: CB's item 0 is "all" and the tree holds every
    // cost unit, inactive ones too; otherwise only the active ones. SelectTree: folders may be
    // chosen (their path goes into CB's text). ChEv is called after the picker has closed.
    void ShowPopup(QComboBox *CB, const QVector<int> *CIndex, int H, std::function<void()> ChEv, bool All,
                   bool SelectTree);
    // Keys of a cost field that open the picker: Page Up, Page Down, End, Home, Left, Right, F2.
    static bool IsPickerKey(int Key);
    // A character typed without Ctrl or Alt (the search frame and the print dialog open the
    // picker on it and drop the character).
    static bool IsTypedCharacter(const QKeyEvent *Key);

    // IncludeAll and CB's item 0 ("all") is selected.
    bool AllSelected(bool IncludeAll) const;
    // AllSelected, or a folder was chosen (GroupSel >= 0).
    bool GroupSelected(bool IncludeAll) const;
    // The folder chosen, -1 for none.
    qint64 GroupSel = -1;

    // Closes the picker; Restore puts the combo box's earlier selection back (Escape).
    void ClosePopup(bool Restore);
    // F3: the next node after the selected one whose caption contains the search text.
    void SearchTree();

    QTreeView *TreeView = nullptr;
    QStandardItemModel *Model() const { return fModel; }
    QComboBox *Combo() const { return fCombo; }
    // The F3 text prompt and the "not found" message; tests replace them.
    std::function<QString()> AskSearchText;
    TMessageHook ShowMessage;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void nodeSelected(const QModelIndex &Index);
    void nodeClicked(const QModelIndex &Index);
    void nodeDoubleClicked(const QModelIndex &Index);
    QModelIndex findPreselection() const;

    TDataMain *fDataModule = nullptr;
    QStandardItemModel *fModel = nullptr;
    QComboBox *fCombo = nullptr;
    int OldSel = -1;
    const QVector<int> *CostIndex = nullptr;
    bool AllF = false;
    int Sel = -1;
    bool WithTree = false;
    bool fPreselecting = false;
    bool fIgnoreAutoCurrent = false;
    bool fAsking = false; // the F3 text box is open
    std::function<void()> ChangeEvent;
    QString SearchTreeText;
};

// The program's cost-unit picker; set by the start-up, null before and after.
extern TFormPopupCost *FormPopupCost;
