/*
 * Shows a total and the named hours below it in a read-only table of two columns. Fill writes the
 * rows and then fits the column widths, while Empty uses Fill for its header and then blanks the
 * figures. Resizing only repeats the width calculation.
 */
#include "views/HoursGrid.h"

#include "base/Conversions.h"
#include "views/ViewStrings.h"

#include <QHeaderView>
#include <QStyle>

THoursGrid::THoursGrid(QWidget *parent) : QTableWidget(parent)
{
    setColumnCount(2);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setWordWrap(false);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    Empty();
}

QString THoursGrid::Cell(int Column, int Row) const
{
    // Qt returns null for a position outside the table and for a cell without an item; both read
    // as empty text.
    const QTableWidgetItem *i = item(Row, Column);
    return i ? i->text() : QString();
}

void THoursGrid::Empty()
{
    TPageFigures none;
    // Fill without rows leaves just the header row. The second row is added afterwards, and a
    // blank item then replaces the total in the header.
    Fill(none, false);
    setRowCount(2);
    setItem(1, 0, new QTableWidgetItem());
    setItem(1, 1, new QTableWidgetItem());
    setItem(0, 1, new QTableWidgetItem());
}

void THoursGrid::Fill(const TPageFigures &Figures, bool IndustrieMinutes)
{
    clearSelection();
    // One row more than the figures, for the header; figure r therefore goes to table row r + 1.
    setRowCount(1 + Figures.Rows.size());
    auto header = [this](int column, const QString &text) {
        auto *i = new QTableWidgetItem(text);
        QFont bold = font();
        bold.setBold(true);
        i->setFont(bold);
        i->setBackground(palette().button());
        if (column == 1)
            i->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        setItem(0, column, i);
    };
    header(0, ViewText::TotalHours);
    header(1, Time100MinToStr(IndustrieMinutes, Figures.Total));
    for (int r = 0; r < Figures.Rows.size(); ++r) {
        setItem(r + 1, 0, new QTableWidgetItem(Figures.Rows[r].Name));
        auto *hours = new QTableWidgetItem(Time100MinToStr(IndustrieMinutes, Figures.Rows[r].Ticks));
        hours->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        setItem(r + 1, 1, hours);
    }
    FitColumns();
}

void THoursGrid::FitColumns()
{
    // Measured in the bold font of the total row, plus the margins the cells keep on both sides.
    QFont bold = font();
    bold.setBold(true);
    const int margins = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
    const int hours = QFontMetrics(bold).horizontalAdvance(QStringLiteral("000000:00")) + 5 + margins;
    setColumnWidth(1, hours);
    // With a viewport of 400 and an hours column of 90, the names get 400 - 90 - 40 = 270 pixels;
    // they never get less than 40.
    setColumnWidth(0, std::max(40, viewport()->width() - hours - 40));
}

void THoursGrid::resizeEvent(QResizeEvent *event)
{
    QTableWidget::resizeEvent(event);
    FitColumns();
}
