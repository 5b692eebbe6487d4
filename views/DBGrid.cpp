/*
 * Shows chosen columns of a table model under captions, widths and alignments of its own. A proxy
 * model between source and view answers for captions, alignments and altered cell text, while the
 * view keeps the column list and the set of hidden fields. The public methods take positions in
 * that list, or field names, and translate them to model columns before they touch header or
 * proxy. Since a model reset loses the layout, it is applied again after each one.
 */
#include "views/DBGrid.h"

#include <QHeaderView>

#include <algorithm>

// Captions and Alignments are keyed by model column. The proxy keeps the column numbers of its
// source, so section serves directly as the key; a column without an entry gets the source's
// answer.
QVariant TGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && Captions.contains(section))
        return Captions.value(section);
    if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole && Alignments.contains(section))
        return QVariant::fromValue(Alignments.value(section) | Qt::AlignVCenter);
    return QIdentityProxyModel::headerData(section, orientation, role);
}

QVariant TGridModel::data(const QModelIndex &index, int role) const
{
    if (role == Qt::TextAlignmentRole && Alignments.contains(index.column()))
        return QVariant::fromValue(Alignments.value(index.column()) | Qt::AlignVCenter);
    // Text receives the source column, the text the model would show, and a reader for the raw
    // edit value of other columns in the same row, so one cell can be built from several fields.
    if (role == Qt::DisplayRole && Text) {
        const QModelIndex source = mapToSource(index);
        return Text(source.column(), QIdentityProxyModel::data(index, role).toString(),
                    [source](int c) { return source.siblingAtColumn(c).data(Qt::EditRole); });
    }
    return QIdentityProxyModel::data(index, role);
}

TDBGrid::TDBGrid(QWidget *parent) : QTableView(parent)
{
    setModel(&fModel);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setAlternatingRowColors(false);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Connected after setModel, so that the view and its header have handled the reset before the
    // layout is applied to them.
    connect(&fModel, &QAbstractItemModel::modelReset, this, &TDBGrid::applyLayout);
    // Keeps the width a user drags. Widths set by applyLayout are skipped through fApplying, and
    // the size 0 that Qt reports for a hidden section must not replace the width needed when it is
    // shown again.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        if (fApplying)
            return;
        for (TGridColumn &c : fColumns)
            if (c.ModelColumn == logical && size > 0)
                c.Width = size;
    });
    // The header reports a model column, while listeners get the position in fColumns.
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int logical) {
        for (int c = 0; c < fColumns.size(); ++c)
            if (fColumns[c].ModelColumn == logical)
                emit TitleClicked(c);
    });
}

void TDBGrid::SetSource(QAbstractItemModel *Model, const QList<TGridColumn> &Columns)
{
    // The columns must be stored before setSourceModel, because that call resets the proxy and
    // thereby already runs applyLayout. Fields hidden earlier stay hidden under the new source.
    fColumns = Columns;
    fModel.Captions.clear();
    fModel.Alignments.clear();
    for (const TGridColumn &c : Columns) {
        fModel.Captions.insert(c.ModelColumn, c.Caption);
        fModel.Alignments.insert(c.ModelColumn, c.Align);
    }
    fModel.setSourceModel(Model);
    applyLayout();
}

void TDBGrid::applyLayout()
{
    fApplying = true;
    QHeaderView *header = horizontalHeader();
    const int count = fModel.columnCount();
    for (int c = 0; c < count; ++c)
        setColumnHidden(c, true);
    // Filling the places from the left keeps those already set, as each later section comes from
    // further right. Columns the model does not have are left out.
    for (int i = 0; i < fColumns.size(); ++i) {
        const int logical = fColumns[i].ModelColumn;
        if (logical >= count)
            continue;
        setColumnHidden(logical, fHiddenFields.contains(fColumns[i].Field));
        header->moveSection(header->visualIndex(logical), i);
        setColumnWidth(logical, fColumns[i].Width);
    }
    fApplying = false;
}

void TDBGrid::SetFieldVisible(const QString &Field, bool Visible)
{
    const int c = ColumnOfField(Field);
    if (c < 0)
        return;
    // The name is stored as the column spells it: the lookup ignores case, but the set compares
    // exactly.
    if (Visible)
        fHiddenFields.remove(fColumns[c].Field);
    else
        fHiddenFields.insert(fColumns[c].Field);
    if (fColumns[c].ModelColumn < fModel.columnCount())
        setColumnHidden(fColumns[c].ModelColumn, !Visible);
}

bool TDBGrid::IsFieldVisible(const QString &Field) const
{
    const int c = ColumnOfField(Field);
    return c >= 0 && !fHiddenFields.contains(fColumns[c].Field);
}

int TDBGrid::ColumnOfField(const QString &Field) const
{
    for (int c = 0; c < fColumns.size(); ++c)
        if (fColumns[c].Field.compare(Field, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

QList<TGridColumn> TDBGrid::VisibleColumns() const
{
    QList<TGridColumn> shown;
    for (const TGridColumn &c : fColumns)
        if (!fHiddenFields.contains(c.Field))
            shown.append(c);
    std::sort(shown.begin(), shown.end(), [this](const TGridColumn &a, const TGridColumn &b) {
        return horizontalHeader()->visualIndex(a.ModelColumn) < horizontalHeader()->visualIndex(b.ModelColumn);
    });
    return shown;
}

QString TDBGrid::CellText(int Row, int Column) const
{
    if (Column < 0 || Column >= fColumns.size())
        return QString();
    return fModel.index(Row, fColumns[Column].ModelColumn).data(Qt::DisplayRole).toString();
}

QString TDBGrid::FieldText(int Column, const TGridModel::TFieldOf &Field) const
{
    if (Column < 0 || Column >= fColumns.size())
        return QString();
    const int c = fColumns[Column].ModelColumn;
    const QString text = Field(c).toString();
    return fModel.Text ? fModel.Text(c, text, Field) : text;
}

QString TDBGrid::Title(int Column) const
{
    return Column >= 0 && Column < fColumns.size() ? fModel.Captions.value(fColumns[Column].ModelColumn) : QString();
}

void TDBGrid::SetTitle(int Column, const QString &Title)
{
    if (Column < 0 || Column >= fColumns.size())
        return;
    // Only the proxy's caption changes, not fColumns, so the title survives a model reset and is
    // replaced by the next SetSource. Writing to Captions emits no signal, hence the direct call
    // to the header.
    fModel.Captions[fColumns[Column].ModelColumn] = Title;
    horizontalHeader()->headerDataChanged(Qt::Horizontal, fColumns[Column].ModelColumn, fColumns[Column].ModelColumn);
}

QList<int> TDBGrid::SelectedRows() const
{
    QList<int> rows;
    if (!selectionModel())
        return rows;
    // Ranges may share rows: 2 to 4 and 3 to 5 give 2, 3, 4, 5 after sorting and removing
    // duplicates.
    for (const QItemSelectionRange &r : selectionModel()->selection())
        for (int row = r.top(); row <= r.bottom(); ++row)
            rows.append(row);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

int TDBGrid::CurrentRow() const { return currentIndex().isValid() ? currentIndex().row() : -1; }

void TDBGrid::SetCurrentRow(int Row)
{
    if (Row < 0 || Row >= fModel.rowCount()) {
        setCurrentIndex(QModelIndex());
        return;
    }
    const int column = fColumns.isEmpty() ? 0 : fColumns.first().ModelColumn;
    // NoUpdate moves the current cell without changing what is selected.
    selectionModel()->setCurrentIndex(fModel.index(Row, column), QItemSelectionModel::NoUpdate);
}
