/*
 * Lists expenses together with the names of their person and cost unit, and adds display texts to
 * each row. The query class supplies the select list, the joins and the not-null expressions,
 * while its model computes the text columns from the raw values of a row when they are asked for.
 * Values are found by position, so the select list, the field names and the column constants must
 * keep the same order.
 */
#include "data/SpesenQuery.h"

#include "base/Conversions.h"
#include "base/DateTimeBase.h"

#include <QLocale>

#include <array>

namespace {

// The first fourteen names follow the select list in Columns(). The last five are not read from
// the database; each has its case in Calculated.
const std::array<const char *, TSpesenModel::ColumnCount> FieldNames = {
    "ActDate", "PersId",  "CostId",  "FirstName", "LastName",     "CostName", "BelegNo",
    "Typ",     "Text",    "Amount",  "Param1",    "Param2",       "Param3",   "Param4",
    "ActDateAsStr", "FullName", "AmountAsStr", "Calculation", "BelegNoPlus"};

} // namespace

// Typ decides which parameters count: 0 uses none, 1 a quantity (Param1) and a price, 2 a distance
// (Param3), its unit (Param4) and a price, 3 a foreign amount and its currency (Param4). Price and
// foreign amount both come from Param2.
QString SpesenCalcText(int Typ, qint64 Param1, qint64 Param2, double Param3, const QString &Param4)
{
    const QString price = AmountToStr(Param2);
    switch (Typ) {
    case 0:
        return QStringLiteral("Pauschal");
    case 1:
        return QStringLiteral("%1 Stk. à %2").arg(Param1).arg(price);
    case 2: {
        // "%6.2f" with the locale's decimal separator, as the amounts are written.
        QString distance = QString::asprintf("%6.2f", Param3);
        // asprintf writes a full stop in every locale. A distance of 12.5 becomes " 12.50", padded
        // to six characters, and then " 12,50" in German.
        distance.replace(QLatin1Char('.'), QLocale().decimalPoint());
        // The three texts are inserted in one call, so a unit that happens to contain "%1" is not
        // taken for a placeholder.
        return QStringLiteral("%1 %2 à %3").arg(distance, Param4, price);
    }
    case 3:
        return QStringLiteral("Fremdwährung: %1 %2").arg(price, Param4);
    default:
        return QString();
    }
}

// A negative number stands for "no receipt" and shows as an empty cell; 0 is shown as "0".
QString BelegNoPlusText(qint64 BelegNo) { return BelegNo < 0 ? QString() : QString::number(BelegNo); }

// ---- Model

TSpesenModel::TSpesenModel(QObject *parent)
    : TCalculatedModel(FieldNames.data(), ColumnCount, SelectedColumnCount, parent)
{
}

int TSpesenModel::ColumnOf(const QString &FieldName) { return ColumnOfName(FieldNames.data(), ColumnCount, FieldName); }

QVariant TSpesenModel::Calculated(const QVector<QVariant> &Row, int Column) const
{
    // value() returns an invalid QVariant for a position beyond the row, which then converts to 0
    // or an empty text.
    auto Raw = [](const QVector<QVariant> &values, int c) { return values.value(c); };
    switch (Column) {
    case colActDateAsStr:
        return QLocale().toString(DayNumberToDate(Raw(Row, colActDate).toLongLong()), QLocale::ShortFormat);
    case colFullName: {
        const QString first = Raw(Row, colFirstName).toString();
        const QString last = Raw(Row, colLastName).toString();
        return last.isEmpty() ? first : first + QLatin1Char(' ') + last;
    }
    case colAmountAsStr:
        return AmountToStr(Raw(Row, colAmount).toLongLong());
    case colCalculation:
        return SpesenCalcText(Raw(Row, colTyp).toInt(), Raw(Row, colParam1).toLongLong(),
                              Raw(Row, colParam2).toLongLong(), Raw(Row, colParam3).toDouble(),
                              Raw(Row, colParam4).toString());
    case colBelegNoPlus: {
        // A receipt column without a value is no receipt number either.
        const QVariant value = Raw(Row, colBelegNo);
        // Without the null test the value would convert to 0 and the cell would show "0".
        return value.isNull() ? QString() : BelegNoPlusText(value.toLongLong());
    }
    default:
        return {};
    }
}

// ---- Query

TSpesenQuery::TSpesenQuery() : fModel(std::make_unique<TSpesenModel>()), fOrder(SpesenStartOrderText()) {}

// Closes here, while fModel still exists; members are destroyed only after this body.
TSpesenQuery::~TSpesenQuery() { Close(); }

QString TSpesenQuery::Columns() const
{
    // PersId and CostId exist in two of the joined tables, so they carry the table name; without
    // it the SQL would be ambiguous.
    return QStringLiteral("ActDate, Expense.PersId, Expense.CostId, FirstName, LastName, CostName, BelegNo, "
                          "Typ, Text, Amount, Param1, Param2, Param3, Param4");
}

QString TSpesenQuery::From() const
{
    // Inner joins: an expense whose person or cost unit is gone is not listed. The person is a
    // bound parameter like the dates; only the order text of the fixed table goes in as it stands.
    return QStringLiteral("Expense INNER JOIN Pers ON (Expense.PersId = Pers.PersID) "
                          "INNER JOIN Cost ON (Expense.CostId = Cost.CostId)");
}

QStringList TSpesenQuery::NotNullExpressions() const
{
    return {QStringLiteral("ActDate"), QStringLiteral("Expense.PersId"), QStringLiteral("Expense.PersID"),
            QStringLiteral("Expense.CostId"), QStringLiteral("CostName")};
}

QVariant TSpesenQuery::Field(int Column) const
{
    // Before opening, or without a current row, the caller gets an invalid QVariant.
    if (!IsOpen() || CurrentRow() < 0)
        return {};
    return fModel->Value(CurrentRow(), Column);
}
