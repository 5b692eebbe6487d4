#pragma once
// The journal query that the main window's journal grid and calendar show: the entries of one
// period (day numbers FDate..EDate, end exclusive), of all persons or of one, in one of the sort
// orders of the order table, with the names of person, cost unit and category and the calculated
// text fields the grids display. The model fetches its rows in chunks as a view scrolls, so a
// period of a hundred thousand entries opens as fast as one of ten; the cursor that the data
// module positions fetches only as far as it moves. Main thread only.
#include <QSqlDatabase>
#include <QSqlQueryModel>
#include <QString>
#include <QVariant>

#include <functional>

// Sort keys of the journal and expense queries.
enum TOrderTyp { otDate, otPers, otCost };

// The order texts of the order table; Dir true is ascending.
QString JournalOrderText(bool Dir, TOrderTyp Typ);
QString SpesenOrderText(bool Dir, TOrderTyp Typ);
// The orders in force before the first SetOrder.
QString JournalStartOrderText();
QString SpesenStartOrderText();

// The rows of the journal query with five calculated columns after the selected ones:
// ActDateAsStr (the date in the locale's short format), StartTimeAsStr, EndTimeAsStr ("24:00"
// for an end stored as 0), Calc (the duration as decimal or clock text) and PersName.
class TJournalModel : public QSqlQueryModel {
    Q_OBJECT
public:
    // Columns of the statement, in this order.
    enum Column {
        colCostId,
        colPersId,
        colActDate,
        colStartTime,
        colEndTime,
        colTime100Min,
        colFirstName,
        colLastName,
        colText,
        colCostName,
        colCatId,
        colShortText,
        colActDateAsStr,
        colStartTimeAsStr,
        colEndTimeAsStr,
        colCalc,
        colPersName,
        ColumnCount
    };
    static constexpr int SelectedColumnCount = colActDateAsStr;

    explicit TJournalModel(QObject *parent = nullptr);

    // Whether Calc shows decimal hours (the data module's UseIndustrieMinutes), asked at every
    // call so a change of the setting shows at the next repaint.
    std::function<bool()> IndustrieMinutes;

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &item, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Column of a field name (selected or calculated, letter case ignored); -1 when unknown.
    static int ColumnOf(const QString &FieldName);
    static QString FieldName(int Column);
    // The value of a field of a fetched row; the calculated ones as their texts.
    QVariant Value(int Row, int Column) const;

private:
    QVariant Calculated(int Row, int Column) const;
};

class TJournalQuery {
public:
    TJournalQuery();
    ~TJournalQuery();
    TJournalQuery(const TJournalQuery &) = delete;
    TJournalQuery &operator=(const TJournalQuery &) = delete;

    // The parameters take effect at the next Open or Refresh.
    void SetRange(qint64 FDate, qint64 EDate);
    qint64 FDate() const { return fFDate; }
    qint64 EDate() const { return fEDate; }
    // All persons, or only the entries of PersonId.
    void SetPersonFilter(bool AllPersons, qint64 PersonId);
    bool AllPersons() const { return fAllPersons; }
    qint64 FilterPersonId() const { return fPersonId; }
    // One line of the order table; nothing but these texts ever reaches the statement.
    void SetOrder(bool Dir, TOrderTyp Typ);
    QString OrderText() const { return fOrder; }
    // The statement as it runs (with its parameters still as placeholders).
    QString SelectText() const;

    // Runs the statement on the connection; the cursor goes to the first row. Throws
    // EDatabaseError when it fails (the query is closed then).
    void Open(const QSqlDatabase &Db);
    // Runs the statement again on the same connection; the cursor goes to the first row.
    void Refresh();
    void Close();
    bool IsOpen() const { return fOpen; }

    // The cursor: the current row (-1 on an empty or closed query). Next fetches more rows when
    // it reaches the last fetched one; at the last row it sets Eof and stays there.
    void First();
    void Next();
    bool Eof() const { return fEof; }
    int CurrentRow() const { return fRow; }
    // A field of the current row (selected or calculated); invalid without a current row.
    QVariant Field(const QString &Name) const;
    QVariant Field(int Column) const;

    TJournalModel *Model() const { return fModel.get(); }

private:
    void Run();

    std::unique_ptr<TJournalModel> fModel;
    QSqlDatabase fDb;
    qint64 fFDate = 0;
    qint64 fEDate = 0;
    bool fAllPersons = true;
    qint64 fPersonId = -1;
    QString fOrder;
    bool fOpen = false;
    int fRow = -1;
    bool fEof = true;
};
