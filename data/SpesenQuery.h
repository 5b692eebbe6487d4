#pragma once
// The expense query that the main window's expense grid shows: the expenses of one period, of
// all persons or of one, joined with their person and cost unit (expenses of a person or cost
// unit that is gone are not shown), in the expense order of the order table, with the
// calculated text fields the grid displays. Main thread only.
#include "data/JournalQuery.h"
#include "data/QueryCursor.h"

#include <QString>
#include <QVariant>

#include <memory>

// The calculation line of an expense: "Pauschal" (type 0), "%d Stk. à %s" (1: count and unit
// price), "%6.2f %s à %s" (2: distance, unit and price per unit), "Fremdwährung: %s %s" (3:
// foreign amount and currency); empty for any other type. Prices in the smallest currency unit.
QString SpesenCalcText(int Typ, qint64 Param1, qint64 Param2, double Param3, const QString &Param4);
// A receipt number as the grid shows it: empty for a negative number (no receipt number).
QString BelegNoPlusText(qint64 BelegNo);

// The rows with five calculated columns after the selected ones: ActDateAsStr (the date in
// the locale's short format), FullName, AmountAsStr, Calculation and BelegNoPlus.
class TSpesenModel : public TCalculatedModel {
    Q_OBJECT
public:
    // Columns of the statement, in this order.
    enum Column {
        colActDate,
        colPersId,
        colCostId,
        colFirstName,
        colLastName,
        colCostName,
        colBelegNo,
        colTyp,
        colText,
        colAmount,
        colParam1,
        colParam2,
        colParam3,
        colParam4,
        colActDateAsStr,
        colFullName,
        colAmountAsStr,
        colCalculation,
        colBelegNoPlus,
        ColumnCount
    };
    static constexpr int SelectedColumnCount = colActDateAsStr;

    explicit TSpesenModel(QObject *parent = nullptr);
    static int ColumnOf(const QString &FieldName);

protected:
    QVariant Calculated(const QVector<QVariant> &Row, int Column) const override;
};

class TSpesenQuery : public TQueryCursor {
public:
    TSpesenQuery();
    ~TSpesenQuery() override;

    // One line of the order table's expense column; nothing else reaches the statement.
    void SetOrder(bool Dir, TOrderTyp Typ) { fOrder = SpesenOrderText(Dir, Typ); }
    void SetOrderText(const QString &OrderText) { fOrder = OrderText; }
    QString OrderText() const override { return fOrder; }

    // A field of the current row (selected or calculated); invalid without a current row.
    QVariant Field(int Column) const;
    QVariant Field(const QString &Name) const { return Field(TSpesenModel::ColumnOf(Name)); }

    TSpesenModel *Model() const { return fModel.get(); }

protected:
    TChunkedQueryModel &QueryModel() const override { return *fModel; }
    QString Columns() const override;
    QString From() const override;
    QString MainTable() const override { return QStringLiteral("Expense"); }
    QString CountFrom() const override { return From(); }
    QString PersonCondition() const override { return QStringLiteral("(Pers.PersId = :PersId)"); }
    QString PeriodCondition() const override
    {
        return QStringLiteral("(Expense.ActDate >= :FDate) AND (Expense.ActDate < :EDate )");
    }
    QStringList NotNullExpressions() const override;

private:
    std::unique_ptr<TSpesenModel> fModel;
    QString fOrder;
};
