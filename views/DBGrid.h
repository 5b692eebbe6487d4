#pragma once
// A grid over a model of a data module's dataset, as the main window's list pages show them: a
// list of columns (the model's field, its caption, its alignment) in the grid's order, the other
// fields of the model hidden. The copy to the clipboard and the sorting read the columns from
// here. Main thread only.
#include <QIdentityProxyModel>
#include <QSet>
#include <QTableView>

#include <functional>

struct TGridColumn {
    int ModelColumn = 0;
    QString Field;
    QString Caption;
    Qt::Alignment Align = Qt::AlignLeft;
    int Width = 100;
};

// The model as the grid shows it: the captions of the columns, the display text of a cell
// changed by Text when set (line breaks of a description, full paths of cost units, names of
// persons), the columns' alignments.
class TGridModel : public QIdentityProxyModel {
    Q_OBJECT
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QString> Captions;
    QHash<int, Qt::Alignment> Alignments;
    // Column of the source model, its display text, and the fields of the same row.
    using TFieldOf = std::function<QVariant(int Column)>;
    std::function<QString(int Column, const QString &Text, const TFieldOf &Field)> Text;
};

class TDBGrid : public QTableView {
    Q_OBJECT
public:
    explicit TDBGrid(QWidget *parent = nullptr);

    // The dataset's model and the grid's columns; the model's other columns are hidden.
    void SetSource(QAbstractItemModel *Model, const QList<TGridColumn> &Columns);
    QAbstractItemModel *Source() const { return fModel.sourceModel(); }
    TGridModel *GridModel() { return &fModel; }
    const QList<TGridColumn> &Columns() const { return fColumns; }
    // Shows or hides the column of a field (the receipt number, the category, ...).
    void SetFieldVisible(const QString &Field, bool Visible);
    bool IsFieldVisible(const QString &Field) const;
    // The columns shown, in the grid's order.
    QList<TGridColumn> VisibleColumns() const;
    int ColumnOfField(const QString &Field) const; // index in Columns(); -1 when none
    // The text a cell shows (row of the model, column of Columns()).
    QString CellText(int Row, int Column) const;
    // The same for a row given by its fields (a row streamed past the model).
    QString FieldText(int Column, const TGridModel::TFieldOf &Field) const;
    // The title of a column as the header shows it now.
    QString Title(int Column) const;
    void SetTitle(int Column, const QString &Title);
    // Rows of the model that are selected, ascending; the current row when none is.
    QList<int> SelectedRows() const;
    int CurrentRow() const;
    void SetCurrentRow(int Row);

signals:
    void TitleClicked(int Column); // index in Columns()

private:
    // Hides the model's other columns, orders and sizes the grid's (again after a model reset,
    // which forgets them).
    void applyLayout();

    TGridModel fModel;
    QList<TGridColumn> fColumns;
    QSet<QString> fHiddenFields;
    bool fApplying = false;
};
