/*
 * Computes the booked time behind the cost and person pages, plus the texts comparing a budget
 * with a total. Journal time is first summed per id in SQL, then matched in memory with the
 * persons or cost units, which yields the rows, their total and the slice lists together.
 * Row.Slice is the link between a row and its entry in the slice lists, so both must be filled in
 * step.
 */
#include "views/PageFigures.h"

#include "base/Conversions.h"
#include "base/SqlUtil.h"
#include "data/MainData.h"
#include "data/Settings.h"
#include "views/ViewStrings.h"

#include <QHash>
#include <QLocale>
#include <QSqlQuery>

#include <cmath>

namespace {

// The folder and every folder below it (a parent of 0, -1 or NULL is the top, the root folder
// 0); cost units whose group is 0 or less lie in the root folder. UNION ends a circle of parents.
const char *const FolderSums =
    "WITH RECURSIVE Below(Id) AS (SELECT :Folder UNION "
    "SELECT g.GroupID FROM CostGrp g JOIN Below ON "
    "(CASE WHEN g.Parent IS NULL OR g.Parent <= 0 THEN 0 ELSE g.Parent END) = Below.Id) "
    "SELECT Journal.PersId, SUM(Journal.Time100Min) FROM Journal "
    "WHERE Journal.ActDate >= :FDate AND Journal.ActDate < :EDate AND Journal.CostId IN "
    "(SELECT CostId FROM Cost WHERE (CASE WHEN GroupID IS NULL OR GroupID <= 0 THEN 0 ELSE GroupID END) IN Below) "
    "GROUP BY Journal.PersId";

// The start date is included and the end date excluded, so adjoining periods never count a booking
// twice.
const char *const CostSums = "SELECT Journal.PersId, SUM(Journal.Time100Min) FROM Journal "
                             "WHERE Journal.CostId = :Cost AND Journal.ActDate >= :FDate AND Journal.ActDate < :EDate "
                             "GROUP BY Journal.PersId";

const char *const PersonSums = "SELECT Journal.CostId, SUM(Journal.Time100Min) FROM Journal "
                               "WHERE Journal.PersId = :Pers AND Journal.ActDate >= :FDate AND Journal.ActDate < :EDate "
                               "GROUP BY Journal.CostId";

// The SQL must return an id and a sum, grouped by that id, since insert would replace an earlier
// value for the same key. Ids without bookings are absent; callers read them as 0.
QHash<qint64, qint64> sums(TDataMain &Data, const QString &Sql,
                           std::initializer_list<std::pair<const char *, QVariant>> Values)
{
    QHash<qint64, qint64> result;
    QSqlQuery q(Data.Database());
    q.setForwardOnly(true);
    RunSql(q, Sql, Values);
    while (q.next())
        result.insert(q.value(0).toLongLong(), q.value(1).toLongLong());
    return result;
}

} // namespace

// Id is a folder or a cost unit depending on IsFolder. LastDay is the first day after the period,
// as it is bound to the excluded end date. Rows follow the order in which the person query
// delivers them, and time booked on a person id not found there does not enter the total.
TPageFigures CostPosFigures(TDataMain &Data, qint64 Id, bool IsFolder, qint64 FirstDay, qint64 LastDay)
{
    TPageFigures f;
    const QHash<qint64, qint64> hours =
        IsFolder ? sums(Data, QString::fromLatin1(FolderSums), {{":Folder", Id}, {":FDate", FirstDay}, {":EDate", LastDay}})
                 : sums(Data, QString::fromLatin1(CostSums), {{":Cost", Id}, {":FDate", FirstDay}, {":EDate", LastDay}});
    QSqlQuery q(Data.Database());
    q.setForwardOnly(true);
    RunSql(q, QStringLiteral("SELECT PersId, FirstName, LastName, Style FROM Pers"), {});
    QVector<qint64> persons;
    struct Person {
        qint64 id;
        QString name;
        int style;
    };
    QVector<Person> all;
    while (q.next())
        all.append({q.value(0).toLongLong(), q.value(1).toString() + QLatin1Char(' ') + q.value(2).toString(),
                    std::max(0, q.value(3).toInt())});
    // Six slots per person: Style, Style + 6, ... always leaves one free.
    QVector<int> slotOwner(6 * std::max<qsizetype>(all.size(), 1) + 6, -1);
    int highest = -1;
    for (const Person &p : all) {
        const qint64 ticks = hours.value(p.id, 0);
        // Persons without positive time get no row and occupy no slot.
        if (ticks <= 0)
            continue;
        TPageRow row;
        row.Id = p.id;
        row.Name = p.name;
        row.Ticks = ticks;
        // Style is the wished slot, and a taken one moves on by 6, which keeps the remainder
        // modulo 6. Three persons with Style 2 get slots 2, 8 and 14.
        int slot = p.style;
        while (slot < slotOwner.size() && slotOwner[slot] >= 0)
            slot += 6;
        // A large Style can start beyond the table: two persons give 18 slots, so Style 20
        // enlarges it to 21.
        if (slot >= slotOwner.size())
            slotOwner.resize(slot + 1, -1);
        // The size is the index of the row appended below, so this has to run before the append.
        slotOwner[slot] = f.Rows.size();
        row.Slice = slot;
        highest = std::max(highest, slot);
        f.Total += ticks;
        f.Rows.append(row);
    }
    // Free slots become empty slices of value 0, so that a position in the lists equals the slot
    // number. With slots 2 and 8 in use the lists have 9 entries.
    for (int s = 0; s <= highest; ++s) {
        const int owner = slotOwner[s];
        f.SliceValues.append(owner >= 0 ? double(f.Rows[owner].Ticks) : 0.0);
        f.SliceNames.append(owner >= 0 ? f.Rows[owner].Name : QString());
    }
    return f;
}

TPageFigures PersPosFigures(TDataMain &Data, qint64 PersId, qint64 FirstDay, qint64 LastDay)
{
    TPageFigures f;
    const QHash<qint64, qint64> hours =
        sums(Data, QString::fromLatin1(PersonSums), {{":Pers", PersId}, {":FDate", FirstDay}, {":EDate", LastDay}});
    // Without bookings neither the cost units nor the folder paths need to be read.
    if (hours.isEmpty())
        return f;
    QSqlQuery q(Data.Database());
    q.setForwardOnly(true);
    RunSql(q, QStringLiteral("SELECT CostId, CostName, Color FROM Cost"), {});
    struct Unit {
        qint64 id;
        QString name;
        qint64 colour;
    };
    QVector<Unit> units;
    while (q.next())
        units.append({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toLongLong()});
    // One read of all groups instead of a walk up the folders per unit: a person books on
    // hundreds of units a year.
    const QHash<qint64, QString> paths = Data.GetCostFullPaths();
    for (const Unit &u : units) {
        const qint64 ticks = hours.value(u.id, 0);
        if (ticks <= 0)
            continue;
        TPageRow row;
        row.Id = u.id;
        // The row carries the full path, the slice further down only the unit's own name.
        row.Name = paths.value(u.id);
        row.Ticks = ticks;
        // Slices are packed without gaps here, so the index is the list size before this unit's
        // value is appended.
        row.Slice = f.SliceValues.size();
        f.Total += ticks;
        f.Rows.append(row);
        f.SliceValues.append(double(ticks));
        f.SliceNames.append(u.name);
        // Older versions stored some colours negative.
        f.SliceColours.append(ColorFromStored(std::abs(u.colour)));
    }
    return f;
}

TBudgetTexts BudgetTexts(qint64 BudgetTicks, qint64 TotalTicks, bool IndustrieMinutes, const QColor &ButtonFace)
{
    TBudgetTexts t;
    t.Budget = Time100MinToStr(IndustrieMinutes, BudgetTicks) + QLatin1Char(' ');
    // The difference has no sign; Caption and Mark tell whether the budget is under or over.
    t.Difference = Time100MinToStr(IndustrieMinutes, std::llabs(BudgetTicks - TotalTicks)) + QLatin1Char(' ');
    if (BudgetTicks > TotalTicks) {
        t.Caption = ViewText::BudgetUnder;
        t.Mark = QColor(0, 255, 0);
    } else if (BudgetTicks == TotalTicks) {
        t.Caption = ViewText::BudgetReached;
        t.Mark = ButtonFace;
    } else {
        t.Caption = ViewText::BudgetOver;
        t.Mark = QColor(255, 0, 0);
    }
    // Tenths of a per cent, halves to even (the processor's rounding), from exact integers.
    const double share = BudgetTicks > 0 ? std::nearbyint(double(TotalTicks) * 1000.0 / double(BudgetTicks)) / 10.0 : 0;
    // A budget of 0 or less gives a share of 0, which also avoids the division. Otherwise 300 of
    // 800 ticks is 375 tenths, thus 37.5; a tie such as 1 of 2000 ticks, 0.5 tenths, rounds to the
    // even 0.
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // The format drops trailing zeros, so a half-used budget reads 50 and not 50.0.
    t.Share = locale.toString(share, 'g', 15) + QStringLiteral(" %");
    return t;
}
