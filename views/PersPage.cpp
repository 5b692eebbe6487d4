/*
 * Shows the persons in a grid and, for the current one, a title, the hours per cost unit and a
 * pie. The cursor of the data module's person table decides who that is. A row picked in the grid
 * moves the cursor by key and asks the main form to recompute, while ActualisePersPos brings the
 * grid in line with the cursor, fetches the figures and fills title, grid and pie. fFollowing
 * keeps these two directions apart. Slice i of the pie belongs to row i + 1 of the hours grid, and
 * the handlers linking the two rely on that offset.
 */
#include "views/PersPage.h"

#include "base/Profiler.h"
#include "data/MainData.h"
#include "dialogs/UiHelpers.h"
#include "views/DBGrid.h"
#include "views/HoursGrid.h"
#include "views/MainForm.h"
#include "views/PieChart.h"
#include "views/ViewStrings.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QSpinBox>
#include <QSplitter>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// Cells in the highlight colours when their row is selected, text 3 pixels in; the pattern
// column shows the person's hatch as a black rectangle inset by 3 pixels.
class TPersGridDelegate : public QStyledItemDelegate {
public:
    TPersGridDelegate(TDBGrid *grid, QObject *parent) : QStyledItemDelegate(parent), fGrid(grid) {}

    // Draws the cell entirely by itself, without the base class, so background, text and pattern
    // all have to be painted here.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette &pal = option.palette;
        painter->fillRect(option.rect, selected ? pal.highlight() : pal.base());
        // ColumnOfField gives a position in Columns(), while index.column() counts the model's
        // columns; the two can differ, so the comparison goes through ModelColumn. With a negative
        // position the cell is drawn as text.
        const int pattern = fGrid->ColumnOfField(QStringLiteral("Style"));
        if (pattern >= 0 && index.column() == fGrid->Columns()[pattern].ModelColumn) {
            const QRect box = option.rect.adjusted(3, 3, -3, -3);
            // A hatch brush paints just its lines, so without the white ground the row's highlight
            // colour would show between them.
            painter->fillRect(box, Qt::white);
            painter->fillRect(box, QBrush(Qt::black, PersonHatch(index.data(Qt::EditRole).toInt())));
            painter->setPen(Qt::black);
            // A one pixel pen draws the right and bottom edges one pixel outside the rectangle it
            // is given; taking one off keeps the frame on the hatched box.
            painter->drawRect(box.adjusted(0, 0, -1, -1));
            return;
        }
        painter->setPen(selected ? pal.highlightedText().color() : pal.text().color());
        painter->drawText(option.rect.adjusted(3, 3, -2, 0), Qt::AlignLeft | Qt::AlignTop,
                          index.data(Qt::DisplayRole).toString());
    }

private:
    TDBGrid *fGrid;
};

} // namespace

// Builds the widgets without data; the person grid gets its model later, in AttachTable. The
// context menus come from Main, which must be able to make them while this constructor runs.
TPersPage::TPersPage(TFormMain *Main, QWidget *parent) : QWidget(parent), fMain(Main)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    layout->addWidget(splitter);
    RxDBGridPers = new TDBGrid(splitter);
    RxDBGridPers->setObjectName(QStringLiteral("RxDBGridPers"));
    RxDBGridPers->setSelectionMode(QAbstractItemView::SingleSelection);
    RxDBGridPers->setItemDelegate(new TPersGridDelegate(RxDBGridPers, RxDBGridPers));
    RxDBGridPers->setContextMenuPolicy(Qt::CustomContextMenu);
    splitter->addWidget(RxDBGridPers);

    auto *right = new QWidget(splitter);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(4, 0, 0, 0);
    LabelPersTitle = new QLabel(right);
    LabelPersTitle->setObjectName(QStringLiteral("LabelPersTitle"));
    QFont titleFont = LabelPersTitle->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    LabelPersTitle->setFont(titleFont);
    // The title's width is ignored in the layout, so a long name, or the ids added in debug mode,
    // cannot force the right side wider.
    LabelPersTitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    rightLayout->addWidget(LabelPersTitle);
    auto *figures = new QSplitter(Qt::Vertical, right);
    StringGridPers = new THoursGrid(figures);
    StringGridPers->setObjectName(QStringLiteral("StringGridPers"));
    StringGridPers->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(StringGridPers, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int, int) { GridRowSelected(row); });
    auto *chartPanel = new QWidget(figures);
    auto *chartLayout = new QVBoxLayout(chartPanel);
    chartLayout->setContentsMargins(0, 0, 0, 0);
    ChartPers = new TPieChart(chartPanel);
    ChartPers->setObjectName(QStringLiteral("ChartPers"));
    ChartPers->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ChartPers, &TPieChart::SliceClicked, this, &TPersPage::ChartClicked);
    chartLayout->addWidget(ChartPers, 1);
    auto *upDowns = new QHBoxLayout;
    UpDownElevation = new QSpinBox(chartPanel);
    UpDownElevation->setRange(TPieGeometry::MinElevation, TPieGeometry::MaxElevation);
    // Set before the signal is connected: the chart starts with the same StartElevation, so there
    // is nothing to pass on.
    UpDownElevation->setValue(TPieGeometry::StartElevation);
    UpDownRotation = new QSpinBox(chartPanel);
    UpDownRotation->setRange(-180, 180);
    connect(UpDownElevation, qOverload<int>(&QSpinBox::valueChanged), ChartPers, &TPieChart::SetElevation);
    // The box counts -180 to 180, the chart wants an angle from 0 to 359: position 30 becomes 330,
    // position -30 becomes 30.
    connect(UpDownRotation, qOverload<int>(&QSpinBox::valueChanged), this,
            [this](int position) { ChartPers->SetRotation(TPieGeometry::RotationAngle(position)); });
    upDowns->addWidget(new QLabel(ViewText::Elevation, chartPanel));
    upDowns->addWidget(UpDownElevation);
    upDowns->addSpacing(12);
    upDowns->addWidget(new QLabel(ViewText::Rotation, chartPanel));
    upDowns->addWidget(UpDownRotation);
    upDowns->addStretch(1);
    chartLayout->addLayout(upDowns);
    figures->addWidget(StringGridPers);
    figures->addWidget(chartPanel);
    figures->setStretchFactor(0, 2);
    figures->setStretchFactor(1, 3);
    rightLayout->addWidget(figures, 1);
    splitter->addWidget(right);
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 3);

    GridMenu = fMain->NewDBGridMenu(RxDBGridPers, false, true);
    connect(RxDBGridPers, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { GridMenu->popup(RxDBGridPers->viewport()->mapToGlobal(pos)); });
    HoursMenu = fMain->NewHoursGridMenu(StringGridPers);
    connect(StringGridPers, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { HoursMenu->popup(StringGridPers->viewport()->mapToGlobal(pos)); });
    ChartMenu = fMain->NewChartMenu(this);
    connect(ChartPers, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { ChartMenu->popup(ChartPers->mapToGlobal(pos)); });
    // A double click does the same as the edit command, and nothing while that command is
    // disabled.
    connect(RxDBGridPers, &QAbstractItemView::doubleClicked, this, [this] {
        if (fMain->TB_Edit->isEnabled())
            fMain->TB_Edit->trigger();
    });
}

// Called again by each recomputation, so it returns early once the grid shows this model. That
// also keeps the connections below from being made twice for it, which would run their handlers
// twice per change.
void TPersPage::AttachTable()
{
    if (!DataMain)
        return;
    QSqlQueryModel *model = DataMain->PersTable().Model();
    if (RxDBGridPers->Source() == model)
        return;
    const QSqlRecord record = model->record();
    // A field the record lacks gives -1 from indexOf; max turns that into column 0, so the grid
    // still gets a valid column number.
    auto column = [&record](const char *name) { return std::max(0, record.indexOf(QString::fromLatin1(name))); };
    const int w = fontMetrics().averageCharWidth();
    // Staff numbers are mostly digits, which are wider than the average letter.
    const int digit = fontMetrics().horizontalAdvance(QLatin1Char('0'));
    RxDBGridPers->SetSource(model, {{column("FirstName"), QStringLiteral("FirstName"), ViewText::ColFirstName, Qt::AlignLeft, 12 * w},
                                    {column("LastName"), QStringLiteral("LastName"), ViewText::ColLastName, Qt::AlignLeft, 12 * w},
                                    {column("ID"), QStringLiteral("ID"), ViewText::ColStaffNo, Qt::AlignLeft, 18 * digit},
                                    {column("Style"), QStringLiteral("Style"), ViewText::ColPattern, Qt::AlignLeft, 8 * w},
                                    {column("SyncID"), QStringLiteral("SyncID"), ViewText::ColSID, Qt::AlignLeft, 22 * w}});
    SetDebugMode(DataMain->DebugMode);
    // Connected after SetSource because a Qt view gets a new selection model whenever its model is
    // set; a connection to the earlier one would miss the row changes.
    connect(RxDBGridPers->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { currentPersonChanged(current.row()); });
    // A refreshed table keeps its cursor; the grid follows it.
    connect(model, &QAbstractItemModel::modelReset, this, &TPersPage::followTableCursor);
    followTableCursor();
}

void TPersPage::SetDebugMode(bool On) { RxDBGridPers->SetFieldVisible(QStringLiteral("SyncID"), On); }

// Moves the grid to the table's cursor, the opposite direction of currentPersonChanged.
void TPersPage::followTableCursor()
{
    if (!DataMain)
        return;
    // Setting the row emits currentRowChanged. The flag makes currentPersonChanged ignore it;
    // otherwise following the cursor would ask for a new recomputation, although the person was
    // not picked in the grid.
    fFollowing = true;
    const int row = DataMain->PersTable().CurrentRow();
    RxDBGridPers->SetCurrentRow(row);
    if (row >= 0)
        RxDBGridPers->selectRow(row);
    fFollowing = false;
}

// Handles a row picked in the grid. Row is -1 when the grid has no current row, as after a model
// reset, and the table's cursor then stays where it is.
void TPersPage::currentPersonChanged(int Row)
{
    if (fFollowing || !DataMain || Row < 0)
        return;
    const QModelIndex key = DataMain->PersTable().Model()->index(Row, DataMain->PersTable().Model()->record().indexOf(QStringLiteral("PersID")));
    // The cursor has to be on the new person first, since the figures are computed for the table's
    // current row. During startup the cursor moves but no figures are requested.
    if (DataMain->PersTable().Locate(key.data().toLongLong()) && !DataMain->InStartup)
        fMain->ActualisePersPos();
}

// Reads the person from the table, not from the grid, so the cursor must be set before the call.
// The order matters: attach the model, align the grid, then check whether there is a person at
// all.
void TPersPage::ActualisePersPos()
{
    TProfilerScope profile(QStringLiteral("MainForm.ActualisePersPos"));
    AttachTable();
    followTableCursor();
    // Without a connection or a current person everything is emptied, fFigures included, so that
    // Figures() does not return the previous person's hours beside an empty page.
    if (!DataMain || !DataMain->IsConnected() || DataMain->PersTable().CurrentRow() < 0) {
        LabelPersTitle->clear();
        StringGridPers->Empty();
        ChartPers->Clear();
        fFigures = TPageFigures();
        return;
    }
    TBusyCursor busy;
    TDataMain &dm = *DataMain;
    TDataTable &table = dm.PersTable();
    const qint64 id = table.CurrentKey();
    QString title = QLatin1Char(' ') + table.Field(QStringLiteral("FirstName")).toString() + QLatin1Char(' ') +
                    table.Field(QStringLiteral("LastName")).toString();
    if (dm.DebugMode)
        title += ViewText::DebugPersId + QString::number(id) + ViewText::DebugPersSID +
                 table.Field(QStringLiteral("SyncID")).toString();
    LabelPersTitle->setText(title);
    // LastDay is the first day no longer counted: days 100 and 107 cover the seven days 100 to
    // 106.
    fFigures = PersPosFigures(dm, id, static_cast<qint64>(fMain->FirstDay()), static_cast<qint64>(fMain->LastDay()));
    // Grid and pie are filled from the same fFigures, which keeps slice i and row i + 1 on the
    // same cost unit.
    StringGridPers->Fill(fFigures, dm.UseIndustrieMinutes);
    ChartPers->SetSlices(fFigures.SliceValues, fFigures.SliceNames, fFigures.SliceColours);
    // A new person starts with neither a row selected nor a slice highlighted; the two are cleared
    // together because they stand for the same choice.
    StringGridPers->clearSelection();
    ChartPers->SetHighlight(-1);
}

// Carries a click on the pie over to the hours grid. Slice is -1 when the click hit no slice,
// which clears the choice in both.
void TPersPage::ChartClicked(int Slice)
{
    // selectRow can change the current cell, which would call GridRowSelected; with the grid's
    // signals blocked the highlight is set here alone, once.
    const QSignalBlocker block(StringGridPers);
    // Row 0 is the header row, so a grid of 4 rows accepts slices 0 to 2; slice 3 would need row 4
    // and clears the selection.
    if (Slice < 0 || Slice + 1 >= StringGridPers->rowCount()) {
        StringGridPers->clearSelection();
        ChartPers->SetHighlight(-1);
        return;
    }
    StringGridPers->selectRow(Slice + 1);
    ChartPers->SetHighlight(Slice);
}

// The reverse of ChartClicked: row 3 highlights slice 2, while the header row 0 and a missing row
// -1 remove the highlight.
void TPersPage::GridRowSelected(int Row) { ChartPers->SetHighlight(Row >= 1 ? Row - 1 : -1); }
