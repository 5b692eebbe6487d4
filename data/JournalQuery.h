#pragma once
// The journal query that the main window's journal grid and calendar show: the entries of one
// period (day numbers FDate..EDate, end exclusive), of all persons or of one, in one of the sort
// orders of the order table, with the names of person, cost unit and category and the calculated
// text fields the grids display. The model fetches its rows in chunks as a view scrolls, so a
// period of a hundred thousand entries opens as fast as one of ten; the cursor that the data
// module positions fetches only as far as it moves. Main thread only.
#include "data/QueryCursor.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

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
class TJournalModel : public TCalculatedModel {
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

    // Column of a field name (selected or calculated, letter case ignored); -1 when unknown.
    static int ColumnOf(const QString &FieldName);
    static QString FieldName(int Column);

protected:
    QVariant Calculated(const QVector<QVariant> &Row, int Column) const override;
};

class TJournalQuery : public TQueryCursor {
public:
    TJournalQuery();
    ~TJournalQuery() override;

    // One line of the order table; nothing but these texts ever reaches the statement.
    void SetOrder(bool Dir, TOrderTyp Typ);
    QString OrderText() const override { return fOrder; }

    // A field of the current row (selected or calculated); invalid without a current row.
    QVariant Field(const QString &Name) const;
    QVariant Field(int Column) const;

    TJournalModel *Model() const { return fModel.get(); }

protected:
    TChunkedQueryModel &QueryModel() const override { return *fModel; }
    QString Columns() const override;
    QString From() const override;
    QString MainTable() const override { return QStringLiteral("Journal"); }
    QString PersonCondition() const override { return QStringLiteral("(Journal.PersId = :PersId)"); }
    QString PeriodCondition() const override { return QStringLiteral("(ActDate >= :FDate) AND (ActDate < :EDate)"); }
    QStringList NotNullExpressions() const override;

private:
    std::unique_ptr<TJournalModel> fModel;
    QString fOrder;
};
