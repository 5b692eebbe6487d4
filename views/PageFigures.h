#pragma once
// The figures of the cost and person pages: the hours of each person on a cost unit or in a
// folder with everything below it, and the hours of one person on each cost unit, over the shown
// period. Each recomputation runs one grouped statement on the data module's connection; nothing
// is kept between recomputations. Main thread only.
#include <QColor>
#include <QString>
#include <QStringList>
#include <QVector>

class TDataMain;

// One row of an hours grid (after its header row "Total Stunden").
struct TPageRow {
    qint64 Id = 0;      // the person or the cost unit
    QString Name;
    qint64 Ticks = 0;   // hours in ticks (10000 an hour)
    int Slice = -1;     // the pie slice of the row
};

struct TPageFigures {
    QVector<TPageRow> Rows;
    qint64 Total = 0;
    // One slice per slot; a value of 0 is a null slice.
    QVector<double> SliceValues;
    QStringList SliceNames;
    QVector<QColor> SliceColours; // person page only
};

// The hours per person of a cost unit (IsFolder false) or of a folder with its sub-folders (the
// root folder is id 0), from day number FirstDay up to but not including LastDay. Persons in id
// order, those without hours left out. Each person takes the first free slot among Style,
// Style + 6, Style + 12, ... (Style below 0 counts as 0), so a slice's position gives the
// person's hatch pattern; the pie has a slice for every slot up to the highest one taken.
TPageFigures CostPosFigures(TDataMain &Data, qint64 Id, bool IsFolder, qint64 FirstDay, qint64 LastDay);

// The hours of one person per cost unit, cost units in id order, those without hours left out;
// rows named by the unit's full path, slices by its name in its colour.
TPageFigures PersPosFigures(TDataMain &Data, qint64 PersId, qint64 FirstDay, qint64 LastDay);

// What the budget panel shows for budget hours against the hours of the folder.
struct TBudgetTexts {
    QString Budget;     // the budget hours and a blank
    QString Difference; // |budget - hours| and a blank
    QString Caption;    // "Budget-Unterschreitung:", "Budget erreicht:", "Budget-Überschreitung:"
    QString Share;      // the hours in per cent of the budget, to tenths (halves to even), " %"
    QColor Mark;        // lime, the button face, red
};
TBudgetTexts BudgetTexts(qint64 BudgetTicks, qint64 TotalTicks, bool IndustrieMinutes, const QColor &ButtonFace);
