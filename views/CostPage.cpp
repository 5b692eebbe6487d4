/*
 * Shows the cost tree on the left and, on the right, the hours, chart and budget of the chosen
 * node. A change of the current node goes through treeViewChanging, which remembers it in
 * fActTreeView, and on to ActualiseCostPos, which computes fFigures and fills grid and chart from
 * it. Clicks in the chart and rows chosen in the grid find each other through that same fFigures,
 * so the three must be renewed together. Folder commands and drops store the change through
 * DataMain first and touch the tree model only when that succeeded. After each reload of the model
 * TreeReloaded has to run, because it sets the item flags that editing and dragging rely on.
 */
#include "views/CostPage.h"

#include "base/Conversions.h"
#include "base/FormatText.h"
#include "base/Profiler.h"
#include "data/MainData.h"
#include "data/Settings.h"
#include "dialogs/EditCostGroupForm.h"
#include "views/HoursGrid.h"
#include "views/MainForm.h"
#include "views/PieChart.h"
#include "views/ViewStrings.h"

#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QDragMoveEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// The ten tree images: the book, a folder, and the cost units by attribute (counted as work
// time or not, active or not), each normal and selected.
QIcon treeIcon(int index)
{
    // The images are painted once, at the first call, and kept for the rest of the run. QPixmap
    // needs a running QApplication, so the first call must not come earlier than that.
    static QVector<QIcon> icons;
    if (icons.isEmpty()) {
        for (int i = 0; i < 10; ++i) {
            QPixmap pm(16, 16);
            pm.fill(Qt::transparent);
            QPainter p(&pm);
            p.setRenderHint(QPainter::Antialiasing);
            if (i == 0) {
                p.setBrush(QColor(40, 70, 140));
                p.setPen(QColor(20, 30, 70));
                p.drawRect(3, 1, 10, 14);
                p.setPen(Qt::white);
                p.drawLine(5, 4, 11, 4);
                p.drawLine(5, 7, 11, 7);
            } else if (i == 1) {
                p.setBrush(QColor(240, 200, 80));
                p.setPen(QColor(150, 110, 20));
                p.drawRect(1, 4, 14, 10);
                p.drawRect(1, 2, 6, 2);
            } else {
                // Images 2 to 9 come in pairs, the even one normal and the odd one selected. Image
                // 7 gives attrib (7 - 2) / 2 = 2 and selected true: a lightened grey disc with a
                // thick black rim, and as bit 2 is set in attrib, a stroke through it.
                const int attrib = (i - 2) / 2;
                const bool selected = (i % 2) == 1;
                const QColor fill = attrib == 0 ? QColor(90, 170, 90)
                                  : attrib == 1 ? QColor(230, 150, 60)
                                  : attrib == 2 ? QColor(170, 170, 170)
                                                : QColor(200, 160, 120);
                p.setBrush(selected ? fill.lighter(130) : fill);
                p.setPen(selected ? QPen(Qt::black, 2) : QPen(fill.darker(160)));
                p.drawEllipse(3, 3, 10, 10);
                if (attrib & 2) {
                    p.setPen(QPen(Qt::black, 1.5));
                    p.drawLine(4, 12, 12, 4);
                }
            }
            icons.append(QIcon(pm));
        }
    }
    // An index outside the range takes the nearest image instead of failing: -1 gives the book, 12
    // gives image 9.
    return icons.value(std::clamp(index, 0, 9));
}

// Draws the tree nodes with the image numbers stored in the model and takes over the end of an
// in-place edit. The page is only referred to, not owned.
class TCostTreeDelegate : public QStyledItemDelegate {
public:
    TCostTreeDelegate(TCostPage *page, QObject *parent) : QStyledItemDelegate(parent), fPage(page) {}

    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        // The base class fills the option from the model first; the icon and the decoration flag
        // set afterwards are then the last word. A node without an image number keeps what the
        // base class gave it.
        QStyledItemDelegate::initStyleOption(option, index);
        const bool selected = option->state & QStyle::State_Selected;
        const QVariant image = index.data(selected ? GroupTreeSelectedImageRole : GroupTreeImageRole);
        if (image.isValid()) {
            option->icon = treeIcon(image.toInt());
            option->features |= QStyleOptionViewItem::HasDecoration;
        }
    }

    void setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const override
    {
        // A new name goes through the data module; the tree changes only when it was stored.
        if (auto *edit = qobject_cast<QLineEdit *>(editor))
            fPage->RenameFolder(index, edit->text());
    }

private:
    TCostPage *fPage;
};

// The format marks a drag as one of this tree's nodes. The id is its content, but the drop
// handlers work with fDragged and look only at whether the format is present.
const char *const NodeMime = "application/x-horalog-cost-node";

} // namespace

// ---- Tree view

TCostTreeView::TCostTreeView(TCostPage *Page, QWidget *parent) : QTreeView(parent), fPage(Page)
{
    setHeaderHidden(true);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    // Double click is left out of the edit triggers because NodeDoubleClicked uses it for the
    // budget or the cost unit. Names are edited with the platform's edit key or by a click on the
    // node already selected.
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // The view's own scrolling is off since dragMoveEvent scrolls near the edges itself; both
    // together would move the tree twice.
    setAutoScroll(false);
}

void TCostTreeView::startDrag(Qt::DropActions)
{
    const QModelIndex node = currentIndex();
    // The root folder, a group with id 0, is never dragged. A cost unit with id 0 passes this
    // test, so both parts of the condition are needed.
    if (!node.isValid() || (node.data(GroupTreeIdRole).toLongLong() == 0 && node.data(GroupTreeIsGroupRole).toBool()))
        return;
    // Set before exec, which runs its own event loop and delivers the move and drop events that
    // read fDragged. It is a persistent index, so it stays right if rows shift meanwhile, and it
    // is emptied when exec returns.
    fDragged = node;
    auto *drag = new QDrag(this);
    auto *mime = new QMimeData;
    mime->setData(QString::fromLatin1(NodeMime), QByteArray::number(node.data(GroupTreeIdRole).toLongLong()));
    drag->setMimeData(mime);
    drag->exec(Qt::MoveAction);
    fDragged = QPersistentModelIndex();
}

void TCostTreeView::dragEnterEvent(QDragEnterEvent *event)
{
    // Only drags begun in this very tree are taken. Another window or program offering the same
    // format is turned away, since fDragged would not describe its node.
    if (event->source() == this && event->mimeData()->hasFormat(QString::fromLatin1(NodeMime)))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TCostTreeView::dragMoveEvent(QDragMoveEvent *event)
{
    const QPoint pos = event->position().toPoint();
    const int h = viewport()->height();
    const QModelIndex target = indexAt(pos);
    // Near the top or the bottom edge the tree scrolls by one node; over a folder it opens.
    if (pos.y() < h / 10 || pos.y() > h - h / 10) {
        // With a height of 300 the edge zones are y below 30 and y above 270. A bar that counts
        // items moves by 1, one that counts pixels by a row height; below the last node there is
        // no target, so the first row supplies the height.
        const int step = rowHeight(target.isValid() ? target : model()->index(0, 0));
        QScrollBar *bar = verticalScrollBar();
        bar->setValue(bar->value() + (pos.y() < h / 10 ? -1 : 1) * (verticalScrollMode() == ScrollPerItem ? 1 : step));
    } else if (target.isValid() && target.data(GroupTreeIsGroupRole).toBool()) {
        expandRecursively(target);
    }
    if (fPage->CanDrop(fDragged, target))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TCostTreeView::dropEvent(QDropEvent *event)
{
    const QModelIndex target = indexAt(event->position().toPoint());
    if (fDragged.isValid() && fPage->CanDrop(fDragged, target)) {
        fPage->DropNode(fDragged, target);
        event->setDropAction(Qt::IgnoreAction); // the page moved the node itself
        event->accept();
    } else {
        event->ignore();
    }
}

void TCostTreeView::keyPressEvent(QKeyEvent *event)
{
    // The key is accepted even when the menu command is disabled, so it goes no further to the
    // parent widgets. During an in-place edit it takes the normal path and deletes no folder.
    if (event->key() == Qt::Key_Delete && state() != EditingState) {
        if (fPage->fMain->MenuDeleteFolder->isEnabled())
            fPage->DeleteFolder();
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

// ---- Page

TCostPage::TCostPage(TFormMain *Main, QStandardItemModel *Tree, QWidget *parent)
    : QWidget(parent), fMain(Main), fTree(Tree)
{
    // The controls need fMain for their pop-up menus and fTree for the view, so both must be set
    // and valid before this call.
    buildControls();
    // The budget dialog is made for each use.
    EditBudget = [this](qint64 Id, const QString &Name) {
        TFormEditCostGroup dialog(DataMain, fMain);
        // The dialog gets a function, not a value, so it learns the state at the moment it asks.
        // If the main window has no such function set, the answer is no.
        dialog.MainWindow.IsCloudSynchRunning = [this] {
            return fMain->IsCloudSynchRunning && fMain->IsCloudSynchRunning();
        };
        return dialog.Mutate(Id, Name);
    };
}

void TCostPage::buildControls()
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    layout->addWidget(splitter);

    TreeView = new TCostTreeView(this, splitter);
    TreeView->setObjectName(QStringLiteral("TreeView"));
    // The model has to be set before the connection to selectionModel below: setModel gives the
    // view a new selection model, and a connection made to the earlier one would no longer report
    // anything.
    TreeView->setModel(fTree);
    TreeView->setItemDelegate(new TCostTreeDelegate(this, TreeView));
    TreeView->setContextMenuPolicy(Qt::CustomContextMenu);
    splitter->addWidget(TreeView);
    connect(TreeView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) { treeViewChanging(current); });
    connect(TreeView, &QTreeView::doubleClicked, this, &TCostPage::NodeDoubleClicked);
    // The root folder stays open.
    connect(TreeView, &QTreeView::collapsed, this, [this](const QModelIndex &index) {
        if (!index.parent().isValid())
            TreeView->expand(index);
    });

    auto *right = new QWidget(splitter);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(4, 0, 0, 0);
    auto *titleRow = new QHBoxLayout;
    LabelCostTitle = new QLabel(right);
    LabelCostTitle->setObjectName(QStringLiteral("LabelCostTitle"));
    QFont titleFont = LabelCostTitle->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    LabelCostTitle->setFont(titleFont);
    // Without the automatic fill the window colour that SetTitleColour puts into the palette would
    // not be painted behind the text.
    LabelCostTitle->setAutoFillBackground(true);
    LabelCostTitle->setMinimumWidth(50);
    // The label's text width is ignored in the layout, so a long cost unit path is cut off rather
    // than pushing the splitter wide. The minimum of 50 keeps a part of it visible.
    LabelCostTitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    ShapeCost = new QFrame(right);
    ShapeCost->setFixedSize(24, 18);
    ShapeCost->setFrameShape(QFrame::Box);
    ShapeCost->setAutoFillBackground(true);
    ShapeCost->hide();
    titleRow->addWidget(LabelCostTitle, 1);
    titleRow->addWidget(ShapeCost);
    rightLayout->addLayout(titleRow);

    // The budget panel: the button, then budget, difference and share with its mark.
    pnlBudget = new QWidget(right);
    auto *budgetRow = new QHBoxLayout(pnlBudget);
    budgetRow->setContentsMargins(0, 0, 0, 0);
    ButtonBudget = new QPushButton(ViewText::BudgetButton, pnlBudget);
    connect(ButtonBudget, &QPushButton::clicked, this, &TCostPage::EditBudgetOfShownFolder);
    budgetRow->addWidget(ButtonBudget);
    pnlBudgetL = new QWidget(pnlBudget);
    auto *budgetL = new QHBoxLayout(pnlBudgetL);
    budgetL->setContentsMargins(0, 0, 0, 0);
    auto *budgetCaption = new QLabel(ViewText::BudgetHours, pnlBudgetL);
    StaticTextBudgetSoll = new QLabel(pnlBudgetL);
    lblBudgetBal = new QLabel(pnlBudgetL);
    StaticTextBudgetDiff = new QLabel(pnlBudgetL);
    lblBudgetDiffPercent = new QLabel(pnlBudgetL);
    ShapeBudget = new QFrame(pnlBudgetL);
    ShapeBudget->setFixedSize(18, 18);
    ShapeBudget->setFrameShape(QFrame::Box);
    ShapeBudget->setAutoFillBackground(true);
    for (QLabel *l : {StaticTextBudgetSoll, StaticTextBudgetDiff})
        l->setFont(QFont(QStringLiteral("Liberation Mono"), font().pointSize()));
    budgetL->addWidget(budgetCaption);
    budgetL->addWidget(StaticTextBudgetSoll);
    budgetL->addSpacing(8);
    budgetL->addWidget(lblBudgetBal);
    budgetL->addWidget(StaticTextBudgetDiff);
    budgetL->addSpacing(8);
    budgetL->addWidget(lblBudgetDiffPercent);
    budgetL->addWidget(ShapeBudget);
    budgetRow->addWidget(pnlBudgetL);
    budgetRow->addStretch(1);
    rightLayout->addWidget(pnlBudget);
    // Both panels start hidden. The outer one with the button appears for folders, the inner one
    // with the figures only when ActualiseCostPos finds a budget above 0.
    pnlBudget->hide();
    pnlBudgetL->hide();

    auto *figures = new QSplitter(Qt::Vertical, right);
    StringGridCost = new THoursGrid(figures);
    StringGridCost->setObjectName(QStringLiteral("StringGridCost"));
    StringGridCost->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(StringGridCost, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int, int) { GridRowSelected(row); });
    auto *chartPanel = new QWidget(figures);
    auto *chartLayout = new QVBoxLayout(chartPanel);
    chartLayout->setContentsMargins(0, 0, 0, 0);
    ChartCosPos = new TPieChart(chartPanel);
    ChartCosPos->setObjectName(QStringLiteral("ChartCosPos"));
    ChartCosPos->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ChartCosPos, &TPieChart::SliceClicked, this, &TCostPage::ChartClicked);
    chartLayout->addWidget(ChartCosPos, 1);
    auto *upDowns = new QHBoxLayout;
    UpDownElevation = new QSpinBox(chartPanel);
    UpDownElevation->setRange(TPieGeometry::MinElevation, TPieGeometry::MaxElevation);
    UpDownElevation->setValue(TPieGeometry::StartElevation);
    UpDownRotation = new QSpinBox(chartPanel);
    UpDownRotation->setRange(-180, 180);
    UpDownRotation->setValue(0);
    // Connected after the start values are set, so that building the page does not already call
    // the chart through these slots.
    connect(UpDownElevation, qOverload<int>(&QSpinBox::valueChanged), this, &TCostPage::SetElevation);
    connect(UpDownRotation, qOverload<int>(&QSpinBox::valueChanged), this, &TCostPage::SetRotationPosition);
    upDowns->addWidget(new QLabel(ViewText::Elevation, chartPanel));
    upDowns->addWidget(UpDownElevation);
    upDowns->addSpacing(12);
    upDowns->addWidget(new QLabel(ViewText::Rotation, chartPanel));
    upDowns->addWidget(UpDownRotation);
    upDowns->addStretch(1);
    chartLayout->addLayout(upDowns);
    figures->addWidget(StringGridCost);
    figures->addWidget(chartPanel);
    figures->setStretchFactor(0, 2);
    figures->setStretchFactor(1, 3);
    rightLayout->addWidget(figures, 1);
    splitter->addWidget(right);
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 3);

    // The tree's pop-up menu.
    TreeMenu = new QMenu(this);
    MenuExpandTree = TreeMenu->addAction(ViewText::ExpandWholeTree, this, &TCostPage::ExpandWholeTree);
    MenuCopyTree = TreeMenu->addAction(ViewText::CopyToClipboard, this, [this] { fMain->CopyTreeView(TreeView); });
    TreeMenu->addSeparator();
    MenuSearchTree = TreeMenu->addAction(ViewText::Search, this, [this] { SearchTree(false); });
    MenuSearchAgain = TreeMenu->addAction(ViewText::SearchAgain, this, [this] { SearchTree(true); });
    // There is nothing to search again yet. SearchTree enables the entry after a hit and disables
    // it after a failed search.
    MenuSearchAgain->setEnabled(false);
    // A scroll area reports the menu position relative to its viewport, so tree and grid map from
    // there; the position in the chart is mapped from the chart widget itself.
    connect(TreeView, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { TreeMenu->popup(TreeView->viewport()->mapToGlobal(pos)); });
    GridMenu = fMain->NewHoursGridMenu(StringGridCost);
    connect(StringGridCost, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { GridMenu->popup(StringGridCost->viewport()->mapToGlobal(pos)); });
    ChartMenu = fMain->NewChartMenu(this);
    connect(ChartCosPos, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { ChartMenu->popup(ChartCosPos->mapToGlobal(pos)); });
}

// ---- Helpers

void TCostPage::message(TMessageType Type, const QString &Text)
{
    // A ShowMessage function that has been set takes the place of the message box; ask does the
    // same with Ask. The commands can thus run without a modal box.
    if (ShowMessage)
        ShowMessage(Type, Text);
    else
        ShowMessageBox(this, Type, Text);
}

bool TCostPage::ask(const QString &Text)
{
    return Ask ? Ask(mtInformation, Text) : AskQuestionBox(this, mtInformation, Text);
}

bool TCostPage::isFolder(const QModelIndex &Node) const
{
    return Node.isValid() && Node.data(GroupTreeIsGroupRole).toBool();
}

qint64 TCostPage::idOf(const QModelIndex &Node) const { return Node.data(GroupTreeIdRole).toLongLong(); }

void TCostPage::sortChildren(QStandardItem *Item)
{
    // Null is accepted, as it is what parent() returns for a top-level item. The sort takes in the
    // deeper levels too and moves rows, so plain indexes taken before it may point to other nodes
    // afterwards.
    if (!Item)
        return;
    Item->sortChildren(0, Qt::AscendingOrder);
}

QModelIndex TCostPage::SelectedNode() const
{
    const QModelIndex current = TreeView->selectionModel()->currentIndex();
    // The current node can remain after its selection was removed. Commands must not act on such a
    // node, so it counts as no selection.
    return TreeView->selectionModel()->isSelected(current) ? current : QModelIndex();
}

void TCostPage::SelectNode(const QModelIndex &Node)
{
    if (!Node.isValid()) {
        // clear also resets the current node, which reaches treeViewChanging with an invalid
        // index. The ClearAndSelect below sets current and selected together, as SelectedNode
        // requires.
        TreeView->selectionModel()->clear();
        return;
    }
    TreeView->scrollTo(Node);
    TreeView->selectionModel()->setCurrentIndex(Node, QItemSelectionModel::ClearAndSelect);
}

void TCostPage::TreeReloaded()
{
    // The node shown so far belongs to the tree before the reload. The page has no shown node
    // until the next selection.
    fActTreeView = QPersistentModelIndex();
    // Folders other than the root can be renamed in place; nothing else.
    std::function<void(QStandardItem *, bool)> mark = [&](QStandardItem *item, bool root) {
        // The flag root is true only for the top level, as the recursion passes false. A folder
        // below it can be renamed, dragged and dropped on; a cost unit can only be dragged; the
        // top folder only takes drops.
        for (int r = 0; r < item->rowCount(); ++r) {
            QStandardItem *child = item->child(r);
            const bool folder = child->data(GroupTreeIsGroupRole).toBool();
            child->setEditable(folder && !root);
            child->setDragEnabled(!root);
            child->setDropEnabled(folder);
            mark(child, false);
        }
    };
    mark(fTree->invisibleRootItem(), true);
    const QModelIndex top = fTree->index(0, 0);
    if (top.isValid())
        TreeView->expand(top);
}

// ---- Selection ("MainForm.TreeViewChanging")

void TCostPage::treeViewChanging(const QModelIndex &Node)
{
    TProfilerScope profile(QStringLiteral("MainForm.TreeViewChanging"));
    // Called before the menu states below are set, so that those have the last word.
    fMain->UpdateEditCommands();
    const bool folder = isFolder(Node);
    if (folder) {
        // Like "Neuer Eintrag": by the right to create cost units.
        fMain->MenuNewFolder->setEnabled(EditCommandsFor(piCostPos, fMain->KeyLevel(), true).New);
        pnlBudget->show();
    } else if (Node.isValid()) {
        const qint64 id = idOf(Node);
        // The data module follows the selection to this cost unit. Folders and id 0 leave its
        // position alone.
        if (id != 0 && DataMain)
            DataMain->GotoCostId(id);
        fMain->MenuNewFolder->setEnabled(false);
        pnlBudget->hide();
    }
    // Must come before ActualiseCostPos, which takes the node from here and not from the tree. The
    // index is persistent, so it survives sorting and inserted rows.
    fActTreeView = QPersistentModelIndex(Node);
    // The figures are computed only while this page is the active one; otherwise just the node is
    // remembered.
    if (fMain->ActivePage() == piCostPos)
        ActualiseCostPos();
    fMain->MenuDeleteFolder->setEnabled(fMain->MenuNewFolder->isEnabled());
}

// ---- Figures ("MainForm.ActualiseCostPos")

void TCostPage::ActualiseCostPos()
{
    TProfilerScope profile(QStringLiteral("MainForm.ActualiseCostPos"));
    const QModelIndex node = fActTreeView;
    // Hidden on every run and shown again only at the end when there is a budget, so the texts of
    // the folder before never stay visible.
    pnlBudgetL->hide();
    if (!node.isValid() || !DataMain || !DataMain->IsConnected()) {
        LabelCostTitle->clear();
        LabelCostTitle->setPalette(palette());
        ShapeCost->hide();
        ChartCosPos->Clear();
        StringGridCost->Empty();
        // The figures are emptied with grid and chart; a later click then finds no row or slice of
        // the earlier node.
        fFigures = TPageFigures();
        return;
    }
    TBusyCursor busy;
    TDataMain &dm = *DataMain;
    const bool folder = isFolder(node);
    const qint64 id = idOf(node);
    const qint64 first = static_cast<qint64>(fMain->FirstDay());
    const qint64 last = static_cast<qint64>(fMain->LastDay());
    qint64 budget = 0;
    QString title;
    if (folder) {
        title = ViewText::FolderTitle + node.data(Qt::DisplayRole).toString();
        ShapeCost->hide();
        LabelCostTitle->setPalette(palette());
        // The root has id 0 and is not asked for a budget. Budget stays 0 for it, for cost units
        // and for folders without a factor above 0, and the budget figures then stay hidden.
        const double factor = id > 0 ? dm.GetCostGroupBudgetPensum(id) : 0;
        if (factor > 0)
            budget = dm.CalcBudgetHours(factor, static_cast<TDateTime>(first), static_cast<TDateTime>(last));
        if (dm.DebugMode) {
            QString sid;
            dm.TryGetCostGroupSIDByID(id, sid);
            title += ViewText::DebugGroupId + QString::number(id) + ViewText::DebugSID + sid;
        }
    } else {
        title = QLatin1Char(' ') + dm.GetCostPosFullPath(id);
        const QColor colour = ColorFromStored(std::abs(dm.GetCostColor(id)));
        QPalette shape = ShapeCost->palette();
        shape.setColor(QPalette::Window, colour);
        ShapeCost->setPalette(shape);
        ShapeCost->show();
        SetTitleColour(colour, CheckColBright(colour) ? QColor(Qt::white) : QColor(Qt::black));
        if (dm.DebugMode) {
            QString sid;
            dm.TryGetCostSIDbyID(id, sid);
            title += ViewText::DebugCostId + QString::number(id) + ViewText::DebugSID + sid;
        }
    }
    LabelCostTitle->setText(title);
    // One result feeds both the grid and the chart. ChartClicked and GridRowSelected look up names
    // and slice numbers in it, so it must not be replaced without refilling the two.
    fFigures = CostPosFigures(dm, id, folder, first, last);
    StringGridCost->Fill(fFigures, dm.UseIndustrieMinutes);
    ChartCosPos->SetSlices(fFigures.SliceValues, fFigures.SliceNames);
    if (budget > 0) {
        const TBudgetTexts t = BudgetTexts(budget, fFigures.Total, dm.UseIndustrieMinutes, palette().color(QPalette::Button));
        StaticTextBudgetSoll->setText(t.Budget);
        StaticTextBudgetDiff->setText(t.Difference);
        lblBudgetBal->setText(t.Caption);
        lblBudgetDiffPercent->setText(t.Share);
        QPalette mark = ShapeBudget->palette();
        mark.setColor(QPalette::Window, t.Mark);
        ShapeBudget->setPalette(mark);
        pnlBudgetL->show();
    }
    // Filling may leave a row selected or a slice marked; a new node starts with neither.
    StringGridCost->clearSelection();
    ChartCosPos->SetHighlight(-1);
}

void TCostPage::SetTitleColour(const QColor &Text, const QColor &Background)
{
    QPalette p = LabelCostTitle->palette();
    p.setColor(QPalette::WindowText, Text);
    p.setColor(QPalette::Window, Background);
    LabelCostTitle->setPalette(p);
}

// ---- Chart and grid

void TCostPage::SetElevation(int Elevation) { ChartCosPos->SetElevation(Elevation); }

void TCostPage::SetRotationPosition(int Position)
{
    fRotationPosition = Position;
    ChartCosPos->SetRotation(TPieGeometry::RotationAngle(Position));
}

void TCostPage::ChartClicked(int Slice)
{
    // The row whose name is the slice's name (a wrapped label read with blanks).
    const QString name = Slice >= 0 && Slice < fFigures.SliceNames.size() ? fFigures.SliceNames[Slice] : QString();
    int row = -1;
    // Row 0 is skipped because the figures begin at row 1. The slice name goes through wrapping
    // and unwrapping so that it has the same blanks as the grid cell. An empty name matches
    // nothing, and with equal names the last row wins.
    for (int r = 1; r < StringGridCost->rowCount() && !name.isEmpty(); ++r)
        if (StringGridCost->Cell(0, r) == TPieGeometry::UnwrapLabel(TPieGeometry::WrapLabel(name)))
            row = r;
    // Selecting the row would otherwise raise currentCellChanged, and GridRowSelected would set a
    // highlight of its own before the clicked slice gets it below.
    const QSignalBlocker block(StringGridCost);
    if (row < 0) {
        StringGridCost->clearSelection();
        StringGridCost->setCurrentCell(-1, -1);
    } else {
        StringGridCost->selectRow(row);
    }
    ChartCosPos->SetHighlight(row < 0 ? -1 : Slice);
}

void TCostPage::GridRowSelected(int Row)
{
    // Grid row 3 belongs to Rows[2]. Row 0, and the -1 reported when no cell is current, give a
    // negative index and remove the highlight, as does any row beyond the figures.
    const int index = Row - 1;
    ChartCosPos->SetHighlight(index >= 0 && index < fFigures.Rows.size() ? fFigures.Rows[index].Slice : -1);
}

// ---- Folder commands

void TCostPage::NewFolder()
{
    const QModelIndex parent = SelectedNode();
    if (!isFolder(parent) || !DataMain)
        return;
    const qint64 id = DataMain->CreateNewGroup(idOf(parent), ViewText::NewFolderName);
    // A negative id means that the folder was not stored; the tree is then left as it was.
    if (id < 0) {
        message(mtError, DataMain->LastAuditTrailMsg);
        return;
    }
    QStandardItem *parentItem = fTree->itemFromIndex(parent);
    auto *item = new QStandardItem(ViewText::NewFolderName);
    item->setData(id, GroupTreeIdRole);
    item->setData(true, GroupTreeIsGroupRole);
    item->setData(1, GroupTreeImageRole);
    item->setData(1, GroupTreeSelectedImageRole);
    // The same flags TreeReloaded gives to a folder, needed here because it does not run for a
    // single new item.
    item->setEditable(true);
    item->setDropEnabled(true);
    parentItem->appendRow(item);
    sortChildren(parentItem);
    TreeView->expand(parent);
    // The index is asked for after the sort, which may have moved the item. The parent is open by
    // now, so the editor can appear in place; its result comes back through the delegate to
    // RenameFolder.
    SelectNode(item->index());
    TreeView->edit(item->index());
}

void TCostPage::DeleteFolder()
{
    const QModelIndex node = SelectedNode();
    if (!isFolder(node) || !DataMain)
        return;
    const QString name = node.data(Qt::DisplayRole).toString();
    if (idOf(node) == 0 && !node.parent().isValid()) {
        message(mtWarning, FormatText(ViewText::CannotDeleteRoot, {name}));
        return;
    }
    // Sub-folders and cost units both count as content, and the question is asked only for an
    // empty folder.
    if (fTree->rowCount(node) > 0) {
        message(mtWarning, FormatText(ViewText::FolderNotEmpty, {name}));
        return;
    }
    if (!ask(FormatText(ViewText::AskDeleteFolder, {name})))
        return;
    if (!DataMain->DeleteGroup(idOf(node))) {
        message(mtError, DataMain->LastAuditTrailMsg);
        return;
    }
    // Taken before the row is removed, since node is a plain index and no longer valid afterwards.
    const QModelIndex parent = node.parent();
    fTree->removeRow(node.row(), parent);
    SelectNode(parent);
}

bool TCostPage::RenameFolder(const QModelIndex &Node, const QString &Name)
{
    if (!isFolder(Node) || !Node.parent().isValid() || !DataMain)
        return false;
    // Blanks around the name do not count. An empty or unchanged name ends the edit without a
    // write and without a message; a change of case only is a new name.
    const QString name = Name.trimmed();
    if (name.isEmpty() || name == Node.data(Qt::DisplayRole).toString())
        return false;
    if (!DataMain->ChangeGroupName(idOf(Node), name)) {
        message(mtError, DataMain->LastAuditTrailMsg);
        return false;
    }
    QStandardItem *item = fTree->itemFromIndex(Node);
    item->setText(name);
    sortChildren(item->parent());
    // The sort may have moved the folder, so the comparison uses the item's present index and the
    // persistent one. The title shows the name, hence the refresh when this folder is on display.
    if (QModelIndex(fActTreeView) == item->index())
        ActualiseCostPos();
    return true;
}

bool TCostPage::CanDrop(const QModelIndex &Node, const QModelIndex &Target) const
{
    if (!Node.isValid() || !isFolder(Target) || Node == Target)
        return false;
    if (!Node.parent().isValid())
        return false; // the root stays where it is
    if (isFolder(Node))
        for (QModelIndex up = Target; up.isValid(); up = up.parent())
            if (up == Node)
                return false;
    return true;
}

bool TCostPage::DropNode(const QModelIndex &Node, const QModelIndex &Target)
{
    // The drag refuses a folder over its own sub-folders already; a drop that comes here anyway
    // is refused by the data module, with the message.
    if (!DataMain || !Node.isValid() || !Node.parent().isValid() || !isFolder(Target) || Node == Target)
        return false;
    const qint64 target = idOf(Target);
    if (isFolder(Node)) {
        if (!DataMain->ChangeGroupParent(idOf(Node), target)) {
            message(mtWarning, ViewText::FolderIntoItself);
            return false;
        }
    } else if (!DataMain->ChangeCostGroup(idOf(Node), target)) {
        message(mtError, DataMain->LastAuditTrailMsg);
        return false;
    }
    QStandardItem *item = fTree->itemFromIndex(Node);
    QStandardItem *from = item->parent() ? item->parent() : fTree->invisibleRootItem();
    QStandardItem *to = fTree->itemFromIndex(Target);
    // takeRow hands over the items without deleting them, and appendRow gives them to the new
    // parent. The indexes of the moved node change with this, so the selection below asks the item
    // for its new one.
    const QList<QStandardItem *> row = from->takeRow(item->row());
    to->appendRow(row);
    sortChildren(to);
    TreeView->expand(Target);
    SelectNode(row.first()->index());
    return true;
}

void TCostPage::ExpandWholeTree() { TreeView->expandAll(); }

void TCostPage::SearchTree(bool AskOnlyWithoutText)
{
    // With false the text is always asked for, with the last one as proposal; with true only when
    // none is stored. Cancelling keeps the stored text, while confirming an empty one clears it
    // and ends without a message.
    if (!AskOnlyWithoutText || fSearchText.isEmpty()) {
        QString text = fSearchText;
        bool ok = false;
        if (InputSearchText)
            ok = InputSearchText(text);
        else
            text = QInputDialog::getText(this, ViewText::TreeSearchCaption, ViewText::TreeSearchPrompt,
                                         QLineEdit::Normal, fSearchText, &ok);
        if (!ok)
            return;
        fSearchText = text;
    }
    if (fSearchText.isEmpty())
        return;
    // Every node in tree order, also those in closed folders.
    QVector<QModelIndex> nodes;
    std::function<void(const QModelIndex &)> walk = [&](const QModelIndex &parent) {
        for (int r = 0; r < fTree->rowCount(parent); ++r) {
            const QModelIndex child = fTree->index(r, 0, parent);
            nodes.append(child);
            walk(child);
        }
    };
    walk(QModelIndex());
    if (nodes.isEmpty())
        return;
    // Without a selection the first node becomes the starting point, so the search looks at it
    // last.
    if (!SelectedNode().isValid())
        SelectNode(nodes.first());
    const int selected = std::max(0, int(nodes.indexOf(SelectedNode())));
    int found = -1;
    // The search begins after the selected node and wraps round. With 5 nodes and number 3
    // selected the order is 4, 0, 1, 2, 3, so the selected node is tested last and every node
    // once.
    for (int k = 1; k <= nodes.size(); ++k) {
        const int i = (selected + k) % nodes.size();
        if (nodes[i].data(Qt::DisplayRole).toString().contains(fSearchText, Qt::CaseSensitive)) {
            found = i;
            break;
        }
    }
    // A hit on the starting node alone counts in a new search but is reported as no further hit
    // when searching again. Either failure forgets the text.
    const bool onlySelf = found == selected;
    if (found < 0 || (AskOnlyWithoutText && onlySelf)) {
        message(mtInformation, found < 0 ? ViewText::TextNotFound : ViewText::TextNotFoundAgain);
        MenuSearchAgain->setEnabled(false);
        fSearchText.clear();
        return;
    }
    SelectNode(nodes[found]);
    TreeView->expand(nodes[found]);
    MenuSearchAgain->setEnabled(true);
}

void TCostPage::EditSelected()
{
    const QModelIndex node = SelectedNode();
    if (!node.isValid())
        return;
    if (isFolder(node)) {
        if (node.parent().isValid())
            TreeView->edit(node);
        return;
    }
    const qint64 id = idOf(node);
    // The conditions run from left to right: EditCostUnit takes no id, so GotoCostId must first
    // have put the data module on this cost unit. If it fails, or the id is out of range, nothing
    // opens.
    if (id >= 1 && id <= 32766 && DataMain && DataMain->GotoCostId(id) && EditCostUnit)
        EditCostUnit();
}

void TCostPage::NodeDoubleClicked(const QModelIndex &Node)
{
    if (!Node.isValid())
        return;
    if (isFolder(Node)) {
        // A true result means that the budget was changed. The refresh works on the node in
        // fActTreeView, not on the Node passed in.
        if (EditBudget && EditBudget(idOf(Node), Node.data(Qt::DisplayRole).toString()))
            ActualiseCostPos();
        return;
    }
    const qint64 id = idOf(Node);
    if (id >= 1 && id <= 32766 && DataMain && DataMain->GotoCostId(id) && EditCostUnit)
        EditCostUnit();
}

void TCostPage::EditBudgetOfShownFolder()
{
    // Uses the folder whose figures are on display rather than the tree's selection, so the button
    // always edits the budget shown beside it. A cost unit or no node at all does nothing.
    const QModelIndex node = fActTreeView;
    if (isFolder(node) && EditBudget && EditBudget(idOf(node), node.data(Qt::DisplayRole).toString()))
        ActualiseCostPos();
}
