/*
 * Shows the program's tables as grid pages: one class serves journal and expenses, the other
 * categories, users and the audit trail, and the kind given at construction picks columns and
 * behaviour. The constructors build the widgets; AttachQuery and AttachTable connect a grid to its
 * model later, once DataMain exists. From then on a new current row moves the data module's
 * cursor, except on the audit page, and a model reset refreshes the page. On journal and expenses,
 * selection changes lead to RecalcSelection, which sets the sum panel and the menu entries.
 */
#include "views/ListPages.h"

#include "base/Conversions.h"
#include "base/DateTimeBase.h"
#include "base/FormatText.h"
#include "data/MainData.h"
#include "data/Settings.h"
#include "dialogs/UiHelpers.h"
#include "views/MainForm.h"
#include "views/ViewStrings.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// Every character below 32 (line breaks, tabs) shows as a blank.
QString oneLine(QString text)
{
    // Characters are replaced one for one, so the length stays the same: "a\nb" becomes "a b", and
    // a carriage return with line feed becomes two blanks. The parameter is passed by value, so
    // the caller's text is not changed.
    for (QChar &c : text)
        if (c.unicode() < 32)
            c = QLatin1Char(' ');
    return text;
}

// Journal and expense cells: the highlight colours for selected rows and the current row, the
// text 3 pixels in from the left and the top (expenses: by the column's alignment).
class TPeriodGridDelegate : public QStyledItemDelegate {
public:
    TPeriodGridDelegate(TDBGrid *grid, bool byAlignment) : QStyledItemDelegate(grid), fGrid(grid), fByAlignment(byAlignment) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Without rows nothing is drawn, not even the background.
        if (!index.model() || index.model()->rowCount() == 0)
            return;
        // Qt keeps the current index apart from the selection. Testing State_Selected alone would
        // leave the current row unmarked after ClearSelection, although the edit command works on
        // that row.
        const bool selected = (option.state & QStyle::State_Selected) ||
                              (fGrid->currentIndex().isValid() && fGrid->currentIndex().row() == index.row());
        const QPalette &pal = option.palette;
        painter->fillRect(option.rect, selected ? pal.highlight() : pal.base());
        painter->setPen(selected ? pal.highlightedText().color() : pal.text().color());
        const QString text = index.data(Qt::DisplayRole).toString();
        Qt::Alignment align = Qt::AlignLeft;
        // Just the horizontal part of the column's alignment is used, as the text hangs from the
        // top in both grids. A column without alignment data stays left-aligned.
        if (fByAlignment) {
            const QVariant a = index.data(Qt::TextAlignmentRole);
            if (a.isValid())
                align = Qt::Alignment(a.toInt()) & Qt::AlignHorizontal_Mask;
        }
        const QRect box = option.rect.adjusted(3, 3, -3, 0);
        painter->drawText(box, int(align) | Qt::AlignTop, text);
    }

private:
    TDBGrid *fGrid;
    bool fByAlignment;
};

// Audit rows in the colours of their importance; text 2 pixels in from the left.
class TAuditGridDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Every cell of a row looks up the level in column 2, so the whole row gets one colour.
        // The number is read through the edit role because the display text of that column is the
        // level's name, set by the Text function in AttachTable.
        const QModelIndex importance = index.siblingAtColumn(2);
        const QVariant raw = importance.data(Qt::EditRole);
        // A row without a level is painted in the standard way, as is one whose number the switch
        // does not list.
        if (!raw.isValid() || raw.isNull()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QColor text = Qt::black, back = Qt::white;
        switch (raw.toInt()) {
        case iFatal: text = Qt::white; back = Qt::red; break;
        case iError: text = Qt::red; back = QColor(255, 165, 0); break;
        case iWarning: text = Qt::black; back = Qt::yellow; break;
        case iInfo: text = Qt::black; back = Qt::white; break;
        case iHint: text = Qt::gray; back = Qt::white; break;
        default: QStyledItemDelegate::paint(painter, option, index); return;
        }
        // Selection darkens the level's own colour instead of replacing it, so the level stays
        // recognisable. A factor of 120 divides the brightness by 1.2: white at 255 drops to about
        // 212.
        if (option.state & QStyle::State_Selected)
            back = back.darker(120);
        painter->fillRect(option.rect, back);
        painter->setPen(text);
        painter->drawText(option.rect.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter,
                          index.data(Qt::DisplayRole).toString());
    }
};

int charWidth(const QWidget *w) { return w->fontMetrics().averageCharWidth(); }

// The description column takes what the other columns leave, at least 40 pixels.
void fitColumn(TDBGrid *grid, const QString &field, int clientWidth)
{
    const int c = grid->ColumnOfField(field);
    if (c < 0)
        return;
    // Adds up the visible columns except the one being fitted, while shown counts them all,
    // including that one.
    int others = 0;
    int shown = 0;
    for (const TGridColumn &col : grid->VisibleColumns()) {
        ++shown;
        if (col.Field != field)
            others += grid->columnWidth(col.ModelColumn);
    }
    const int arrow = grid->verticalScrollBar()->sizeHint().width();
    // Example: a width of 800, others of 400, 8 visible columns and a scroll bar of 16 leave 800 -
    // 400 - (8 + 16 + 44) = 332 pixels. The scroll bar's size hint is used, so its room is
    // reserved whether or not the bar is showing.
    const int room = clientWidth - others - qRound((shown + arrow) * 1.0 + 44);
    grid->setColumnWidth(grid->Columns()[c].ModelColumn, std::max(40, room));
}

} // namespace

// ---- Journal and expenses

TPeriodListPage::TPeriodListPage(TFormMain *Main, TKind Kind, QWidget *parent)
    : QWidget(parent), fMain(Main), fKind(Kind)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Grid = new TDBGrid(this);
    Grid->setObjectName(Kind == lkJournal ? QStringLiteral("RxDBGridJournal") : QStringLiteral("RxDBGridSpesen"));
    Grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Grid->setItemDelegate(new TPeriodGridDelegate(Grid, Kind == lkSpesen));
    Grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // Key presses go to the grid, which has the focus, so the page has to filter them there to see
    // Escape.
    Grid->installEventFilter(this);
    layout->addWidget(Grid, 1);
    PanelSum = new QLabel(this);
    PanelSum->setObjectName(Kind == lkJournal ? QStringLiteral("PanelJourSum") : QStringLiteral("PanelExpSum"));
    PanelSum->setFrameShape(QFrame::StyledPanel);
    PanelSum->setContentsMargins(6, 3, 6, 3);
    PanelSum->hide();
    layout->addWidget(PanelSum);

    Menu = new QMenu(this);
    MenuSelectAll = Menu->addAction(ViewText::SelectAll, this, &TPeriodListPage::SelectAll);
    MenuClearSelection = Menu->addAction(ViewText::ClearSelection, this, &TPeriodListPage::ClearSelection);
    MenuCopy = Menu->addAction(ViewText::CopyToClipboard, this, [this] {
        fMain->CopyDBGrid(Grid, fKind == lkJournal, false);
    });
    fMain->AddTimeFormatMenu(Menu);
    // Both entries start disabled, matching the hidden sum panel; RecalcSelection switches all
    // three together.
    MenuClearSelection->setEnabled(false);
    MenuCopy->setEnabled(false);
    connect(Grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { Menu->popup(Grid->viewport()->mapToGlobal(pos)); });
    connect(Grid, &TDBGrid::TitleClicked, this, &TPeriodListPage::TitleClicked);
    // The mouse press that begins the double click has already made the row current, and
    // currentRowChanged has moved the data cursor to it, so the edit command finds the right
    // record.
    connect(Grid, &QAbstractItemView::doubleClicked, this, [this] {
        if (fMain->TB_Edit->isEnabled())
            fMain->TB_Edit->trigger();
    });
}

TCalculatedModel *TPeriodListPage::queryModel() const
{
    // Null as long as there is no data module; callers have to check the result.
    if (!DataMain)
        return nullptr;
    return fKind == lkJournal ? static_cast<TCalculatedModel *>(DataMain->JournalModel())
                              : static_cast<TCalculatedModel *>(DataMain->SpesenModel());
}

void TPeriodListPage::AttachQuery()
{
    TCalculatedModel *model = queryModel();
    // Attaching the same model again must stop here, otherwise the connections below would be made
    // twice and each selection change would be counted twice.
    if (!model || Grid->Source() == model)
        return;
    const int w = charWidth(this);
    if (fKind == lkJournal) {
        using M = TJournalModel;
        Grid->SetSource(model, {{M::colActDateAsStr, QStringLiteral("ActDateAsStr"), ViewText::ColDate, Qt::AlignLeft, 12 * w},
                                {M::colStartTimeAsStr, QStringLiteral("StartTimeAsStr"), ViewText::ColStart, Qt::AlignLeft, 9 * w},
                                {M::colEndTimeAsStr, QStringLiteral("EndTimeAsStr"), ViewText::ColEnd, Qt::AlignLeft, 9 * w},
                                {M::colCalc, QStringLiteral("Calc"), ViewText::ColTime, Qt::AlignLeft, 7 * w},
                                {M::colPersName, QStringLiteral("PersName"), ViewText::ColPerson, Qt::AlignLeft, 18 * w},
                                {M::colCostName, QStringLiteral("CostName"), ViewText::ColCost, Qt::AlignLeft, 22 * w},
                                {M::colShortText, QStringLiteral("ShortText"), ViewText::ColCat, Qt::AlignLeft, 6 * w},
                                {M::colText, QStringLiteral("Text"), ViewText::ColText, Qt::AlignLeft, 30 * w}});
        // Called for a cell's text with a reader for other fields of the same row, which is how
        // the cost name can be replaced by the path belonging to its colCostId. The settings are
        // read at each call, so a changed option takes effect at the next repaint without
        // attaching again.
        Grid->GridModel()->Text = [](int column, const QString &text, const TGridModel::TFieldOf &field) {
            if (column == M::colText)
                return oneLine(text);
            if (column == M::colCostName && ProgramSettings && ProgramSettings->UseLongCName && DataMain)
                return DataMain->GetCostPosFullPath(field(M::colCostId).toLongLong());
            return text;
        };
    } else {
        using M = TSpesenModel;
        Grid->SetSource(model, {{M::colActDateAsStr, QStringLiteral("ActDateAsStr"), ViewText::ColDate, Qt::AlignLeft, 12 * w},
                                {M::colBelegNoPlus, QStringLiteral("BelegNoPlus"), ViewText::ColReceipt, Qt::AlignRight, 8 * w},
                                {M::colFullName, QStringLiteral("FullName"), ViewText::ColPerson, Qt::AlignLeft, 18 * w},
                                {M::colCostName, QStringLiteral("CostName"), ViewText::ColCost, Qt::AlignLeft, 22 * w},
                                {M::colText, QStringLiteral("Text"), ViewText::ColText, Qt::AlignLeft, 30 * w},
                                {M::colAmountAsStr, QStringLiteral("AmountAsStr"), ViewText::ColAmount, Qt::AlignRight, 11 * w},
                                {M::colCalculation, QStringLiteral("Calculation"), ViewText::ColCalculation, Qt::AlignLeft, 30 * w}});
        Grid->GridModel()->Text = [](int column, const QString &text, const TGridModel::TFieldOf &) {
            return column == M::colText ? oneLine(text) : text;
        };
    }
    // Connected after SetSource, because a Qt view gets a new selection model when a different
    // model is set, and connections to the old one would no longer report anything.
    connect(Grid->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (fSelecting)
            return;
        // One unbroken range from the first to the last row counts as everything selected, also
        // when the user made it by hand. Several ranges, or one that starts below row 0, are
        // summed row by row.
        const QItemSelection s = Grid->selectionModel()->selection();
        fAllSelected = s.size() == 1 && s.first().top() == 0 && s.first().bottom() == Grid->model()->rowCount() - 1 &&
                       Grid->model()->rowCount() > 0;
        RecalcSelection();
    });
    connect(Grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { currentRowChanged(current.row()); });
    // A query run again (other period, order, filter) starts without selection.
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        // Dropped before the recount, so that a flag from the previous result cannot lead to a
        // total over the whole new statement.
        fAllSelected = false;
        RecalcSelection();
        ShowSortTitles();
        FitDescriptionColumn();
    });
    ApplyColumns();
    ShowSortTitles();
    RecalcSelection();
}

// A row of -1 means the grid has no current row, for example after a reset; the data cursor then
// stays where it was.
void TPeriodListPage::currentRowChanged(int Row)
{
    // The data module's cursor follows the grid (the edit command reads the current row).
    if (!DataMain || Row < 0)
        return;
    if (fKind == lkJournal)
        DataMain->JournalQuery().Seek(Row);
    else
        DataMain->FDQuerySpesen().Seek(Row);
}

void TPeriodListPage::ApplyColumns()
{
    if (!DataMain)
        return;
    // Person columns appear only when the query covers all persons, the others by program option.
    // Without settings the category and receipt columns are hidden but the calculation column is
    // shown.
    if (fKind == lkJournal) {
        Grid->SetFieldVisible(QStringLiteral("PersName"), DataMain->JournalAllPersons());
        Grid->SetFieldVisible(QStringLiteral("ShortText"), ProgramSettings && ProgramSettings->UseWorkCat);
    } else {
        Grid->SetFieldVisible(QStringLiteral("FullName"), DataMain->SpesenAllPersons());
        Grid->SetFieldVisible(QStringLiteral("BelegNoPlus"), ProgramSettings && ProgramSettings->UseExpRefNo);
        Grid->SetFieldVisible(QStringLiteral("Calculation"), !ProgramSettings || ProgramSettings->UseExpCalc);
    }
    // Hiding or showing a column changes the room left for the text column, so the fit has to come
    // last.
    FitDescriptionColumn();
}

void TPeriodListPage::FitDescriptionColumn() { fitColumn(Grid, QStringLiteral("Text"), width()); }

void TPeriodListPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    FitDescriptionColumn();
}

bool TPeriodListPage::eventFilter(QObject *watched, QEvent *event)
{
    // Escape clears the selection on the expense page only. Returning true ends the handling of
    // the key here; in the journal it goes on to the grid as usual.
    if (watched == Grid && event->type() == QEvent::KeyPress && fKind == lkSpesen &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        ClearSelection();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TPeriodListPage::RecalcSelection()
{
    TCalculatedModel *model = queryModel();
    // Count and sum are rebuilt from zero on every call, never adjusted, so the order in which
    // rows were selected or dropped does not matter. Without a model or a selection both stay 0,
    // and the panel is hidden below.
    fSelectedCount = 0;
    fSelectedSum = 0;
    const int valueColumn = fKind == lkJournal ? int(TJournalModel::colTime100Min) : int(TSpesenModel::colAmount);
    if (model && Grid->selectionModel() && Grid->selectionModel()->hasSelection()) {
        if (fAllSelected) {
            // One aggregate over the same statement, not a walk over every row.
            const QVector<QVariant> total = model->Aggregate(
                {QStringLiteral("count(*)"), fKind == lkJournal ? QStringLiteral("sum(Journal.Time100Min)")
                                                                : QStringLiteral("sum(Expense.Amount)")});
            // The results come in the order of the expressions passed in: the count first, then
            // the sum.
            fSelectedCount = total[0].toLongLong();
            fSelectedSum = total[1].toLongLong();
        } else {
            for (int row : Grid->SelectedRows()) {
                // Row numbers at or beyond the model's row count have no value to read and are
                // left out of both count and sum.
                if (row >= model->rowCount())
                    continue;
                ++fSelectedCount;
                fSelectedSum += model->Value(row, valueColumn).toLongLong();
            }
        }
    }
    // Visibility depends on the sum, not on the count: selected rows that add up to 0 show no
    // panel and leave both menu entries disabled.
    const bool shown = fSelectedSum > 0;
    if (shown) {
        const bool industrie = DataMain && DataMain->UseIndustrieMinutes;
        const QString sum = fKind == lkJournal ? Time100MinToStr(industrie, fSelectedSum) : AmountToStr(fSelectedSum);
        // The template serves both pages and gets three values; the journal passes an empty third
        // one where expenses pass the locale's currency symbol.
        const QString third = fKind == lkJournal ? QString() : QLocale().currencySymbol();
        PanelSum->setText(FormatText(ViewText::SelectionTotal, {fSelectedCount, sum, third}));
    }
    PanelSum->setVisible(shown);
    MenuClearSelection->setEnabled(shown);
    MenuCopy->setEnabled(shown);
}

// isHidden() reports whether the panel itself was hidden. isVisible() would also be false while
// the page as a whole is not on screen, and the total would then seem to be missing.
bool TPeriodListPage::TotalsShown() const { return !PanelSum->isHidden(); }
QString TPeriodListPage::TotalsText() const { return TotalsShown() ? PanelSum->text() : QString(); }

void TPeriodListPage::SelectAll()
{
    const QModelIndex current = Grid->currentIndex();
    Grid->setUpdatesEnabled(false);
    // Keeps the selectionChanged handler from recounting in the middle of the change; the single
    // recount follows at the end.
    fSelecting = true;
    const QAbstractItemModel *m = Grid->model();
    if (m->rowCount() > 0)
        Grid->selectionModel()->select(
            QItemSelection(m->index(0, 0), m->index(m->rowCount() - 1, m->columnCount() - 1)),
            QItemSelectionModel::ClearAndSelect);
    // The current row stays where it was.
    if (current.isValid())
        Grid->selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
    fSelecting = false;
    // The handler that normally sets this flag was skipped, so it is set by hand, and before
    // RecalcSelection, which chooses between the aggregate and the row walk by it. An empty grid
    // does not count as fully selected.
    fAllSelected = m->rowCount() > 0;
    Grid->setUpdatesEnabled(true);
    RecalcSelection();
}

void TPeriodListPage::ClearSelection()
{
    // As in SelectAll, the handler is held off and its flag is set here. The current index is not
    // touched, so the delegate still highlights that row.
    fSelecting = true;
    Grid->selectionModel()->clearSelection();
    fSelecting = false;
    fAllSelected = false;
    RecalcSelection();
}

void TPeriodListPage::RepaintCalculated()
{
    // Repainting is enough for the cells, whose texts are fetched when they are drawn. The sum
    // panel holds a finished string, so it has to be built again, for instance after a change of
    // UseIndustrieMinutes.
    Grid->viewport()->update();
    RecalcSelection();
}

void TPeriodListPage::TitleClicked(int Column)
{
    // An index outside the column list gives an empty column, whose field matches none of the
    // names below, so the click has no effect. Columns that cannot be sorted end in the same
    // return.
    const QString field = Grid->Columns().value(Column).Field;
    TOrderTyp typ;
    if (field == QLatin1String("ActDateAsStr"))
        typ = otDate;
    else if (field == QLatin1String("PersName") || field == QLatin1String("FullName"))
        typ = otPers;
    else if (field == QLatin1String("CostName"))
        typ = otCost;
    else
        return;
    fMain->SortByTitle(typ);
}

void TPeriodListPage::ShowSortTitles()
{
    // The position in these arrays is compared with the numeric value of fMain->Sort, so their
    // order must match that of TOrderTyp: date, person, cost.
    const QString fields[3] = {QStringLiteral("ActDateAsStr"),
                               fKind == lkJournal ? QStringLiteral("PersName") : QStringLiteral("FullName"),
                               QStringLiteral("CostName")};
    const QString captions[3] = {ViewText::ColDate, ViewText::ColPerson, ViewText::ColCost};
    for (int k = 0; k < 3; ++k) {
        const int c = Grid->ColumnOfField(fields[k]);
        if (c < 0)
            continue;
        // Each title starts again from the plain caption, which also removes the arrow from a
        // column that is no longer the sorted one.
        QString title = captions[k];
        if (fMain->SortMarked && int(fMain->Sort) == k) {
            // The caption padded with blanks to the column's width, then the direction.
            const QFontMetrics fm = Grid->horizontalHeader()->fontMetrics();
            const QString arrow = fMain->SortDir ? QStringLiteral("▼") : QStringLiteral("▲");
            // Example: a column of 120 pixels, 40 for caption and arrow and 4 for a blank give 80
            // / 4 - 1 = 19 blanks. The divisor is kept at 1 or more to rule out a division by
            // zero.
            const int blanks = (Grid->columnWidth(Grid->Columns()[c].ModelColumn) -
                                fm.horizontalAdvance(captions[k] + QStringLiteral("▲"))) /
                                   std::max(1, fm.horizontalAdvance(QLatin1Char(' '))) -
                               1;
            // In a narrow column the number can be negative; the arrow then follows the caption
            // directly.
            if (blanks > 1)
                title += QString(blanks, QLatin1Char(' '));
            title += arrow;
        }
        Grid->SetTitle(c, title);
    }
}

// ---- Categories, users, audit trail

TTableListPage::TTableListPage(TFormMain *Main, TKind Kind, QWidget *parent) : QWidget(parent), fMain(Main), fKind(Kind)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The statistic label and the refresh button are created for the audit trail alone, so code
    // using them must check the kind first, as ActualiseAuditTrail does.
    if (Kind == lkAuditTrail) {
        auto *top = new QWidget(this);
        auto *row = new QHBoxLayout(top);
        row->setContentsMargins(6, 3, 6, 3);
        PanelStatistic = new QLabel(top);
        ButtonRefresh = new QPushButton(ViewText::AuditRefresh, top);
        row->addWidget(PanelStatistic, 1);
        row->addWidget(ButtonRefresh);
        layout->addWidget(top);
        connect(ButtonRefresh, &QPushButton::clicked, this, [this] { fMain->RefreshAuditTrail(); });
    }
    Grid = new TDBGrid(this);
    Grid->setObjectName(Kind == lkCategory ? QStringLiteral("RxDBGridWorkCat")
                        : Kind == lkUser   ? QStringLiteral("RxDBGridUser")
                                           : QStringLiteral("DBGridAuditTrail"));
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    if (Kind == lkAuditTrail)
        Grid->setItemDelegate(new TAuditGridDelegate(Grid));
    Grid->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(Grid, 1);
    // The audit trail gets neither a context menu nor a double click, since its entries are not
    // edited here.
    if (Kind != lkAuditTrail) {
        Menu = fMain->NewDBGridMenu(Grid, false, true);
        connect(Grid, &QWidget::customContextMenuRequested, this,
                [this](const QPoint &pos) { Menu->popup(Grid->viewport()->mapToGlobal(pos)); });
        connect(Grid, &QAbstractItemView::doubleClicked, this, [this] {
            if (fMain->TB_Edit->isEnabled())
                fMain->TB_Edit->trigger();
        });
    }
}

void TTableListPage::AttachTable()
{
    if (!DataMain)
        return;
    const int w = charWidth(this);
    if (fKind == lkAuditTrail) {
        TChunkedQueryModel *model = DataMain->AuditTrailModel();
        if (Grid->Source() == model)
            return;
        // Source and level as wide as their widest name.
        int source = 0, level = 0;
        // The names are measured in the current font, because their length depends on the text and
        // not on a fixed number of characters. With a character width of 7 and a widest name of
        // 70, the column gets max(56, 70 + 14) = 84 pixels.
        for (TAuditTrigger t : {taUser, taDB, taCloud})
            source = std::max(source, fontMetrics().horizontalAdvance(TDataMain::GetAuditTrailTriggerStr(t)));
        for (TAuditImportancy i : {iFatal, iError, iWarning, iInfo, iHint})
            level = std::max(level, fontMetrics().horizontalAdvance(TDataMain::GetAuditTrailImpotancyStr(i)));
        Grid->SetSource(model, {{0, QStringLiteral("TimeStamp"), ViewText::ColAuditTime, Qt::AlignLeft, 20 * w},
                                {1, QStringLiteral("Trigger"), ViewText::ColAuditSource, Qt::AlignLeft, std::max(8 * w, source + 2 * w)},
                                {2, QStringLiteral("Importancy"), ViewText::ColAuditLevel, Qt::AlignLeft, std::max(8 * w, level + 2 * w)},
                                {3, QStringLiteral("Message"), ViewText::ColAuditMessage, Qt::AlignLeft, 60 * w}});
        // The first three columns hold raw numbers and are turned into text here: a local date and
        // time, the source's name and the level's name. A null source or level stays blank, as
        // toInt() would give 0 and so the name of some real value.
        Grid->GridModel()->Text = [](int column, const QString &text, const TGridModel::TFieldOf &field) -> QString {
            const QVariant raw = field(column);
            switch (column) {
            case 0:
                return QLocale().toString(DateTimeToQt(raw.toDouble()), QLocale::ShortFormat);
            case 1:
                return raw.isNull() ? QString() : TDataMain::GetAuditTrailTriggerStr(static_cast<TAuditTrigger>(raw.toInt()));
            case 2:
                return raw.isNull() ? QString()
                                    : TDataMain::GetAuditTrailImpotancyStr(static_cast<TAuditImportancy>(raw.toInt()));
            default:
                return text;
            }
        };
        // The message column is fitted again whenever the model is reset, not just on resize.
        connect(model, &QAbstractItemModel::modelReset, this, &TTableListPage::FitDescriptionColumn);
        return;
    }
    TDataTable &table = fKind == lkCategory ? DataMain->CatTable() : DataMain->UserTable();
    QSqlQueryModel *model = table.Model();
    // Stops a second attach from connecting the reset and row handlers twice.
    if (Grid->Source() == model)
        return;
    const QSqlRecord record = model->record();
    // Column numbers are looked up by field name, so they follow the order of the fields in the
    // record. indexOf gives -1 for an unknown name, which becomes column 0 here.
    auto column = [&record](const char *name) { return std::max(0, record.indexOf(QString::fromLatin1(name))); };
    if (fKind == lkCategory) {
        Grid->SetSource(model, {{column("CatText"), QStringLiteral("CatText"), ViewText::ColCatText, Qt::AlignLeft, 32 * w},
                                {column("ShortText"), QStringLiteral("ShortText"), ViewText::ColCatShort, Qt::AlignLeft, 8 * w},
                                {column("SyncID"), QStringLiteral("SyncID"), ViewText::ColSID, Qt::AlignLeft, 24 * w}});
    } else {
        const int pers = column("PersID");
        Grid->SetSource(model, {{column("UserName"), QStringLiteral("UserName"), ViewText::ColUserName, Qt::AlignLeft, 30 * w},
                                {pers, QStringLiteral("PersID"), ViewText::ColUserPerson, Qt::AlignLeft, 30 * w}});
        // The cell's own text is the person's number; it is converted back and shown as the name.
        // The other columns pass through unchanged.
        Grid->GridModel()->Text = [pers](int column, const QString &text, const TGridModel::TFieldOf &) {
            return column == pers && DataMain ? DataMain->GetPersName(text.toLongLong()) : text;
        };
    }
    const QString key = fKind == lkCategory ? QStringLiteral("CatId") : QStringLiteral("RowKey");
    connect(model, &QAbstractItemModel::modelReset, this, &TTableListPage::FollowTableCursor);
    // Carries a row change in the grid over to the table's cursor by key value: the key is read
    // from the row and the record located by it. The lambda refers to the table object itself, not
    // a copy, so that object must live as long as the connection.
    connect(Grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [&table, model, key](const QModelIndex &current) {
                if (current.row() >= 0)
                    table.Locate(model->index(current.row(), model->record().indexOf(key)).data().toLongLong());
            });
    // Must follow SetSource, which defines the columns. After that the grid is placed on the
    // record where the table already stands, since no reset may come to do so.
    SetDebugMode(DataMain->DebugMode);
    FollowTableCursor();
}

void TTableListPage::FollowTableCursor()
{
    // The audit trail has no table cursor to follow. For the other two this is the opposite
    // direction of the row handler in AttachTable: the table leads and the grid is moved.
    if (!DataMain || fKind == lkAuditTrail)
        return;
    const TDataTable &table = fKind == lkCategory ? DataMain->CatTable() : DataMain->UserTable();
    Grid->SetCurrentRow(table.CurrentRow());
    // A negative row means the table has no current record, so nothing is selected.
    if (table.CurrentRow() >= 0)
        Grid->selectRow(table.CurrentRow());
}

// SyncID is a column of the category grid alone; AttachTable applies the current mode once, and
// later changes come through here.
void TTableListPage::SetDebugMode(bool On) { Grid->SetFieldVisible(QStringLiteral("SyncID"), On); }

void TTableListPage::ActualiseAuditTrail(bool ViewOn, bool Recount)
{
    if (fKind != lkAuditTrail || !DataMain)
        return;
    // Attached before the query is opened, so that the reset handler is already in place and can
    // fit the message column when the rows arrive.
    AttachTable();
    try {
        if (ViewOn)
            DataMain->OpenAuditTrailQuery();
        else
            DataMain->CloseAuditTrailQuery();
        if (Recount)
            DataMain->LoadAuditTrailStatistic();
        else
            DataMain->EnsureAuditTrailStatistic();
    } catch (const std::exception &e) {
        // A database error does not leave this method: it is recorded as an audit entry, and the
        // label below is still updated. If opening or closing the query fails, the statistic step
        // is skipped and the label shows the counts held so far.
        DataMain->AuditTrailNoThrow(taDB, iError, QString::fromUtf8(e.what()));
    }
    PanelStatistic->setText(StatisticText());
}

QString TTableListPage::StatisticText() const
{
    if (!DataMain)
        return QString();
    const auto &s = DataMain->AuditTrailStatistic;
    // The counters are indexed by level and passed from the most to the least severe, which must
    // match the order of the placeholders in the template.
    return FormatText(ViewText::AuditStatistic, {s[iFatal], s[iError], s[iWarning], s[iInfo], s[iHint]});
}

void TTableListPage::FitDescriptionColumn()
{
    // Only the audit grid has a column that takes the remaining width; categories and users keep
    // the widths set in AttachTable, so a resize does nothing for them.
    if (fKind == lkAuditTrail)
        fitColumn(Grid, QStringLiteral("Message"), width());
}

void TTableListPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    FitDescriptionColumn();
}
