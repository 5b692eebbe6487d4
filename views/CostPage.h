#pragma once
// The "Kosten" page of the main window: the tree of cost folders and cost units (the main
// window's cost tree model), in which folders are made, renamed, moved, deleted and searched and
// cost units are regrouped by dragging; for the selected node its title, colour mark, the hours
// of each person in a grid and a pie, and for a folder with a budget the budget panel. Every
// change of the tree goes through the data module. Main thread only.
#include "data/MainDataSeams.h"
#include "dialogs/UiHelpers.h"
#include "views/PageFigures.h"

#include <QPersistentModelIndex>
#include <QTreeView>
#include <QWidget>

#include <functional>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QSpinBox;
class QStandardItem;
class QStandardItemModel;
class TFormMain;
class THoursGrid;
class TPieChart;
class TCostPage;

// The tree view: folders take drops, the pointer near the top or bottom edge scrolls while
// dragging, and over a folder opens it with its sub-folders.
class TCostTreeView : public QTreeView {
    Q_OBJECT
public:
    TCostTreeView(TCostPage *Page, QWidget *parent);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    TCostPage *fPage;
    QPersistentModelIndex fDragged;
};

class TCostPage : public QWidget {
    Q_OBJECT
public:
    TCostPage(TFormMain *Main, QStandardItemModel *Tree, QWidget *parent);

    // ---- Figures
    // Recomputes title, colour mark, grid, pie and budget for the shown node (none: all empty).
    void ActualiseCostPos();
    const TPageFigures &Figures() const { return fFigures; }
    // After the tree was filled again: no node shown, the top node opened one level.
    void TreeReloaded();

    // ---- Tree
    QModelIndex SelectedNode() const;
    void SelectNode(const QModelIndex &Node);
    // The node whose figures are shown (invalid after a reload).
    QModelIndex ActTreeView() const { return fActTreeView; }
    // "Neuer &Ordner": a folder "Neuer Ordner" below the selected folder, opened for renaming.
    void NewFolder();
    // "Ordner &löschen" (and Del in the tree while it is enabled).
    void DeleteFolder();
    // In-place renaming of a folder (the root keeps its name); false when refused.
    bool RenameFolder(const QModelIndex &Node, const QString &Name);
    // Whether Node may be dropped onto Target, and the drop itself (false when refused).
    bool CanDrop(const QModelIndex &Node, const QModelIndex &Target) const;
    bool DropNode(const QModelIndex &Node, const QModelIndex &Target);
    // "&Suchen..." asks for the text (preset with the last one); AskOnlyWithoutText is the
    // continuing form of "&Weiter suchen" and of F3.
    void SearchTree(bool AskOnlyWithoutText);
    QString SearchTreeText() const { return fSearchText; }
    void ExpandWholeTree();
    // "Eintrag mutieren" on this page: a folder other than the root is opened for renaming, a
    // cost unit positions the cost table and runs EditCostUnit.
    void EditSelected();
    // Double click: a cost unit as EditSelected, a folder opens the budget dialog.
    void NodeDoubleClicked(const QModelIndex &Node);
    // The budget dialog for the shown folder ("Budget").
    void EditBudgetOfShownFolder();
    // The title colours the cost-unit dialog chooses while it is open.
    void SetTitleColour(const QColor &Text, const QColor &Background);

    // ---- Chart
    void SetElevation(int Elevation);
    void SetRotationPosition(int Position);
    void ChartClicked(int Slice);
    void GridRowSelected(int Row);

    // ---- Controls
    TCostTreeView *TreeView = nullptr;
    QLabel *LabelCostTitle = nullptr;
    QFrame *ShapeCost = nullptr;
    THoursGrid *StringGridCost = nullptr;
    TPieChart *ChartCosPos = nullptr;
    QWidget *pnlBudget = nullptr;
    QPushButton *ButtonBudget = nullptr;
    QWidget *pnlBudgetL = nullptr;
    QLabel *StaticTextBudgetSoll = nullptr;
    QLabel *lblBudgetBal = nullptr;
    QLabel *StaticTextBudgetDiff = nullptr;
    QLabel *lblBudgetDiffPercent = nullptr;
    QFrame *ShapeBudget = nullptr;
    QSpinBox *UpDownElevation = nullptr;
    QSpinBox *UpDownRotation = nullptr;
    QMenu *TreeMenu = nullptr;
    QAction *MenuExpandTree = nullptr, *MenuCopyTree = nullptr, *MenuSearchTree = nullptr, *MenuSearchAgain = nullptr;
    QMenu *GridMenu = nullptr;
    QMenu *ChartMenu = nullptr;

    // ---- Seams (message boxes, the search's input box, the budget dialog, the cost-unit dialog)
    TMessageHook ShowMessage;
    TQuestionHook Ask;
    std::function<bool(QString &Text)> InputSearchText;
    std::function<bool(qint64 Id, const QString &Name)> EditBudget;
    std::function<void()> EditCostUnit;

private:
    friend class TCostTreeView;
    void buildControls();
    void treeViewChanging(const QModelIndex &Node);
    void message(TMessageType Type, const QString &Text);
    bool ask(const QString &Text);
    void sortChildren(QStandardItem *Item);
    bool isFolder(const QModelIndex &Node) const;
    qint64 idOf(const QModelIndex &Node) const;

    TFormMain *fMain;
    QStandardItemModel *fTree;
    QPersistentModelIndex fActTreeView;
    QString fSearchText;
    TPageFigures fFigures;
    int fRotationPosition = 0;
};
