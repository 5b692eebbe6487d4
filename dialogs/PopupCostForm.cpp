/*
 * Lets a cost unit or folder be picked from a tree that drops down under a combo box. ShowPopup
 * refills and sorts the model, marks the node that matches the combo box and shows the window;
 * from then on a move of the tree's cursor goes through nodeSelected, which writes into the combo
 * box at once. Closing by key, click or a press outside ends in hideEvent, which queues the
 * owner's callback. fPreselecting, fIgnoreAutoCurrent and fAsking keep cursor moves and hides that
 * are no choice of the user from counting as one.
 */
#include "dialogs/PopupCostForm.h"

#include "data/MainData.h"
#include "dialogs/UiHelpers.h"
#include "dialogs/DialogStrings.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QStyle>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

TFormPopupCost *FormPopupCost = nullptr;

namespace {

void sortTree(QStandardItem *item)
{
    item->sortChildren(0, Qt::AscendingOrder);
    for (int r = 0; r < item->rowCount(); ++r)
        sortTree(item->child(r));
}

// Folder and cost-unit pictures by the image index the data module gives each node: inactive
// cost units (attribute bit 1) look disabled.
void setIcons(QStandardItem *item, QStyle *style)
{
    for (int r = 0; r < item->rowCount(); ++r) {
        QStandardItem *child = item->child(r);
        // Images 0 and 1 are folders, and a node without the role reads as 0. For the others
        // (image - 2) / 2 gives the attribute bits: image 4 gives 1, still active, while 6 gives 2
        // and 8 gives 3, both inactive.
        const int image = child->data(GroupTreeImageRole).toInt();
        if (image <= 1) {
            child->setIcon(style->standardIcon(QStyle::SP_DirIcon));
        } else {
            const QIcon file = style->standardIcon(QStyle::SP_FileIcon);
            const bool inactive = ((image - 2) / 2) & 2;
            child->setIcon(inactive ? QIcon(file.pixmap(16, 16, QIcon::Disabled)) : file);
        }
        child->setEditable(false);
        setIcons(child, style);
    }
}

// Every node in tree order (a node before its children).
void collect(const QStandardItemModel *model, const QModelIndex &parent, QList<QModelIndex> &out)
{
    for (int r = 0; r < model->rowCount(parent); ++r) {
        const QModelIndex index = model->index(r, 0, parent);
        out << index;
        collect(model, index, out);
    }
}

qint64 nodeId(const QModelIndex &index) { return index.data(GroupTreeIdRole).toLongLong(); }
bool isFolder(const QModelIndex &index) { return index.data(GroupTreeIsGroupRole).toBool(); }

} // namespace

TFormPopupCost::TFormPopupCost(TDataMain *DataModule, QWidget *parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint), fDataModule(DataModule)
{
    setObjectName(QStringLiteral("FormPopupCost"));
    fModel = new QStandardItemModel(this);
    TreeView = new QTreeView(this);
    TreeView->setObjectName(QStringLiteral("TreeView"));
    TreeView->setModel(fModel);
    TreeView->setHeaderHidden(true);
    TreeView->setIndentation(24);
    TreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView->setSelectionMode(QAbstractItemView::SingleSelection);
    TreeView->installEventFilter(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(TreeView);

    // setModel gave the view a new selection model, so this connection must come after it; setting
    // another model later would lose it.
    connect(TreeView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) { nodeSelected(current); });
    connect(TreeView, &QTreeView::clicked, this, &TFormPopupCost::nodeClicked);
    connect(TreeView, &QTreeView::doubleClicked, this, &TFormPopupCost::nodeDoubleClicked);

    // The prompt hangs on the combo box's window because the picker itself is hidden while a modal
    // box is open.
    AskSearchText = [this]() {
        return QInputDialog::getText(fCombo ? fCombo->window() : this, DialogText::PopupSearchTitle,
                                     DialogText::PopupSearchPrompt);
    };
    ShowMessage = [this](TMessageType type, const QString &text) { ShowMessageBox(this, type, text); };
}

TFormPopupCost::~TFormPopupCost()
{
    // No callback may follow from here on. The model is a child object and still exists now, so
    // the data module lets go of it before the base class deletes it; the data module therefore
    // has to outlive the picker.
    ChangeEvent = nullptr;
    if (fDataModule)
        fDataModule->ReleaseGroupTreeObject(fModel);
}

void TFormPopupCost::ShowPopup(QComboBox *CB, const QVector<int> *CIndex, int H, std::function<void()> ChEv, bool All,
                               bool SelectTree)
{
    if (!CB)
        return;
    fCombo = CB;
    AllF = All;
    // Only the pointer is kept: the caller's vector must stay alive and in step with the combo box
    // while the picker is open.
    CostIndex = CIndex;
    ChangeEvent = nullptr; // a new opening forgets the callback of the last one until it is shown
    // The extra 27 pixels cover the drop-down button beside the field: a combo box 200 wide gets a
    // picker 227 wide. mousePressEvent uses the same number.
    setGeometry(QRect(CB->mapToGlobal(QPoint(0, CB->height())), QSize(CB->width() + 27, H)));
    SearchTreeText.clear();

    // Filling the model and placing the cursor below emit currentChanged; with this flag
    // nodeSelected ignores them and the combo box keeps its value.
    fPreselecting = true;
    fIgnoreAutoCurrent = false;
    WithTree = SelectTree;
    if (fDataModule) {
        if (All)
            fDataModule->FillGroupTree(fModel);
        else
            fDataModule->FillGroupTreeAct(fModel);
    }
    sortTree(fModel->invisibleRootItem());
    setIcons(fModel->invisibleRootItem(), style());
    TreeView->collapseAll();
    const QModelIndex root = fModel->index(0, 0);
    // Kept for Escape, and in the plain mode also the position findPreselection looks for. -1
    // (nothing selected) skips the preselection.
    OldSel = CB->currentIndex();
    if (root.isValid())
        TreeView->expand(root);
    TreeView->selectionModel()->clearSelection();
    TreeView->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    if (OldSel >= 0) {
        const QModelIndex found = findPreselection();
        if (found.isValid()) {
            for (QModelIndex p = found.parent(); p.isValid(); p = p.parent())
                TreeView->expand(p);
            TreeView->setCurrentIndex(found);
            TreeView->scrollTo(found);
        }
    }
    fPreselecting = false;
    // The choice of the last opening must not carry over: an owner that reads GroupSel after a
    // close without a choice gets -1.
    GroupSel = -1;
    Sel = -1;
    WithTree = SelectTree;
    ChangeEvent = std::move(ChEv);
    show();
    raise();
    activateWindow();
    TreeView->setFocus();
}

// Returns the first match in tree order, or an invalid index. Without folders the id is looked up
// in CostIndex: with {-1, 3, 1} and OldSel 1 the node with id 2 is found. Entries of -1 cannot
// match, since ShowPopup calls this only for OldSel >= 0.
QModelIndex TFormPopupCost::findPreselection() const
{
    QList<QModelIndex> nodes;
    collect(fModel, QModelIndex(), nodes);
    const QString text = fCombo->currentText();
    for (const QModelIndex &index : nodes) {
        const qint64 id = nodeId(index);
        if (WithTree) {
            // Folders and cost units by the path the combo box shows.
            if (!fDataModule)
                break;
            if (isFolder(index) ? index.parent().isValid() && fDataModule->GetGroupPath(id) == text
                                : fDataModule->GetCostPosFullPath(id) == text)
                return index;
        } else if (!isFolder(index) && CostIndex && id >= 0 && id < CostIndex->size() &&
                   CostIndex->at(id) == OldSel) {
            return index;
        }
    }
    return {};
}

void TFormPopupCost::nodeSelected(const QModelIndex &Index)
{
    // The flag covers a single cursor move, the one the tree makes itself on getting the focus, so
    // it is used up here.
    if (fIgnoreAutoCurrent) {
        fIgnoreAutoCurrent = false;
        return;
    }
    if (fPreselecting || !fCombo || !Index.isValid())
        return;
    GroupSel = -1;
    const qint64 id = nodeId(Index);
    if (!isFolder(Index)) {
        // Ids outside the range or beyond the end of CostIndex leave the combo box as it is. Sel
        // is read back, so it holds what the combo box really took.
        if (id >= 1 && id <= 32766 && CostIndex && id < CostIndex->size()) {
            fCombo->setCurrentIndex(CostIndex->at(id));
            Sel = fCombo->currentIndex();
        }
        return;
    }
    if (!Index.parent().isValid() && AllF) {
        // The root stands for "all".
        fCombo->setCurrentIndex(0);
        // An earlier folder choice may have left its path in the text; the caption of item 0
        // replaces it.
        if (fCombo->isEditable())
            fCombo->setEditText(fCombo->itemText(0));
        Sel = 0;
        return;
    }
    // A folder has no item in the combo box, so only the text changes and currentIndex stays where
    // it was. GroupSel is what tells the owner that a folder counts.
    if (WithTree && Index.parent().isValid()) {
        if (fCombo->isEditable())
            fCombo->setEditText(fDataModule ? fDataModule->GetGroupPath(id) : Index.data().toString());
        GroupSel = id;
    } else {
        // Without folder choice a folder only serves for browsing; -1 keeps nodeClicked from
        // closing the picker on it.
        Sel = -1;
    }
}

void TFormPopupCost::nodeClicked(const QModelIndex &Index)
{
    if (!Index.isValid() || !fCombo)
        return;
    // A click on the node that already has the cursor (the one the tree put it on when it got
    // the focus) chooses it too.
    nodeSelected(Index);
    // One click is enough where only cost units count. With folder choice the picker stays open,
    // so the user can look further and confirm by double click or Enter.
    if (!WithTree && Sel >= 0 && fCombo->currentIndex() == Sel)
        ClosePopup(false);
}

void TFormPopupCost::nodeDoubleClicked(const QModelIndex &Index)
{
    if (!Index.isValid())
        return;
    if (WithTree || !isFolder(Index))
        ClosePopup(false);
    else
        nodeClicked(Index);
}

void TFormPopupCost::ClosePopup(bool Restore)
{
    // The old selection is put back before hiding, so the callback, which runs after Escape too,
    // already sees it.
    if (Restore && fCombo)
        fCombo->setCurrentIndex(OldSel);
    if (isVisible())
        hide();
}

void TFormPopupCost::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // The F3 prompt hides the picker only for a while; the callback has to wait for the real
    // close.
    if (fAsking)
        return;
    // The owner hears of the choice once the picker is gone and pending events are handled.
    std::function<void()> callback = std::move(ChangeEvent);
    // A moved-from std::function has no defined content. Clearing it makes sure a second hide does
    // not call the owner again.
    ChangeEvent = nullptr;
    if (callback)
        QTimer::singleShot(0, this, std::move(callback));
}

void TFormPopupCost::mousePressEvent(QMouseEvent *event)
{
    // A press outside closes the picker. On the combo box or its drop-down button beside it the
    // press only closes it: replayed, it would open the picker again at once.
    if (fCombo && !rect().contains(event->position().toPoint())) {
        const QRect anchor(fCombo->mapToGlobal(QPoint(0, 0)), QSize(fCombo->width() + 27, fCombo->height()));
        setAttribute(Qt::WA_NoMouseReplay, anchor.contains(event->globalPosition().toPoint()));
    }
    // The base class closes a popup window on a press outside it, so the replay attribute has to
    // be set before this call.
    QWidget::mousePressEvent(event);
}

bool TFormPopupCost::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == TreeView && event->type() == QEvent::FocusIn) {
        // Getting the focus without a current node, the tree puts its cursor on the root. That
        // is no choice: in the search mode it would silently choose "all".
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        // The filter runs before the tree handles the event, so the flag is ready when the tree
        // moves its cursor. After a mouse press the move is a real choice and must count.
        fIgnoreAutoCurrent = !TreeView->currentIndex().isValid() && fModel->rowCount() > 0 &&
                             reason != Qt::MouseFocusReason;
    }
    if (watched == TreeView && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            ClosePopup(false);
            return true;
        case Qt::Key_Escape:
            // Handled here because the default handling of Escape would close the window without
            // restoring the selection.
            ClosePopup(true);
            return true;
        default:
            break;
        }
    } else if (watched == TreeView && event->type() == QEvent::KeyRelease) {
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_F3) {
            SearchTree();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFormPopupCost::SearchTree()
{
    if (SearchTreeText.isEmpty()) {
        // A modal box closes every drop-down window; the picker comes back when it is answered.
        fAsking = true;
        SearchTreeText = AskSearchText ? AskSearchText() : QString();
        fAsking = false;
        // Shown again directly, not through ShowPopup, which would refill the tree and drop the
        // waiting callback.
        if (!isVisible() && fCombo) {
            show();
            raise();
            activateWindow();
            TreeView->setFocus();
        }
        if (SearchTreeText.isEmpty())
            return;
    }
    QList<QModelIndex> nodes;
    collect(fModel, QModelIndex(), nodes);
    if (nodes.isEmpty())
        return;
    // Without a current node this is -1 and the search starts at the first node. With 5 nodes and
    // current 2 the order is 3, 4, 0, 1, 2.
    const int current = nodes.indexOf(TreeView->currentIndex());
    // After the selected node, wrapping around, the selected node last.
    for (int step = 1; step <= nodes.size(); ++step) {
        const QModelIndex index = nodes.at((current + step) % nodes.size());
        if (index.data().toString().contains(SearchTreeText, Qt::CaseSensitive)) {
            for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
                TreeView->expand(p);
            // Moving the cursor runs nodeSelected, so a hit is written into the combo box like a
            // choice by hand.
            TreeView->setCurrentIndex(index);
            TreeView->expand(index);
            TreeView->scrollTo(index);
            return;
        }
    }
    // The next F3 asks for a new text; after a hit the text stays and F3 goes on to the next one.
    SearchTreeText.clear();
    if (ShowMessage)
        ShowMessage(mtInformation, DialogText::PopupNotFound);
}

bool TFormPopupCost::IsPickerKey(int Key)
{
    // Up and Down are not in the list, so the field goes on handling them itself.
    switch (Key) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_F2:
        return true;
    default:
        return false;
    }
}

bool TFormPopupCost::IsTypedCharacter(const QKeyEvent *Key)
{
    const QString text = Key->text();
    // Function and modifier keys carry no text, and Backspace or Tab carry a control character;
    // neither passes. Shift is allowed, so capitals count.
    return !text.isEmpty() && text.at(0).isPrint() && !(Key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

bool TFormPopupCost::AllSelected(bool IncludeAll) const
{
    // A folder choice leaves the index alone, so this can hold with a folder chosen as well;
    // GroupSel tells the two apart.
    return IncludeAll && fCombo && fCombo->currentIndex() == 0;
}

bool TFormPopupCost::GroupSelected(bool IncludeAll) const { return AllSelected(IncludeAll) || GroupSel >= 0; }
