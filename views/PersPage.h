#pragma once
// The "Personal" page of the main window: the person grid (the data module's person table, with
// each person's pattern drawn as a hatched rectangle); for the person of the table's current row
// the title, the hours per cost unit in a grid and a pie in the cost units' colours. Main thread
// only.
#include "views/PageFigures.h"

#include <QWidget>

class QLabel;
class QMenu;
class QSpinBox;
class TDBGrid;
class TFormMain;
class THoursGrid;
class TPieChart;

class TPersPage : public QWidget {
    Q_OBJECT
public:
    TPersPage(TFormMain *Main, QWidget *parent);

    // Shows the data module's person table (after it was opened).
    void AttachTable();
    // Recomputes the figures of the person at the person table's current row.
    void ActualisePersPos();
    const TPageFigures &Figures() const { return fFigures; }
    void SetDebugMode(bool On);

    void ChartClicked(int Slice);
    void GridRowSelected(int Row);

    TDBGrid *RxDBGridPers = nullptr;
    QLabel *LabelPersTitle = nullptr;
    THoursGrid *StringGridPers = nullptr;
    TPieChart *ChartPers = nullptr;
    QSpinBox *UpDownElevation = nullptr;
    QSpinBox *UpDownRotation = nullptr;
    QMenu *GridMenu = nullptr;
    QMenu *HoursMenu = nullptr;
    QMenu *ChartMenu = nullptr;

private:
    void currentPersonChanged(int Row);
    void followTableCursor();

    TFormMain *fMain;
    TPageFigures fFigures;
    bool fFollowing = false;
};
