#pragma once
// The hours grid of the cost and person pages: a string grid of two columns, name and hours,
// whose first row is the header "Total Stunden" with the total. The hours column is as wide as
// "000000:00" and 5 pixels, right-aligned; the name column takes the rest less 40 pixels, at
// every fill and resize. Main thread only.
#include "views/PageFigures.h"

#include <QTableWidget>

class THoursGrid : public QTableWidget {
    Q_OBJECT
public:
    explicit THoursGrid(QWidget *parent = nullptr);
    // Fills the rows (an empty grid shows the header row and one empty row).
    void Fill(const TPageFigures &Figures, bool IndustrieMinutes);
    void Empty();
    // The text of a cell; empty outside the grid.
    QString Cell(int Column, int Row) const;
    void FitColumns();

protected:
    void resizeEvent(QResizeEvent *event) override;
};
