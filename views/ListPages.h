#pragma once
// The list pages of the main window: the journal and the expenses of the shown period (sorted
// by a click on a column title, with the total of the selected rows below the grid), the
// persons' categories, the users and the audit trail with its statistic. The grids show the
// data module's datasets; the journal and the audit trail through models that fetch only what
// is shown, so "Alles markieren" keeps the selection as one range and takes its total from one
// aggregate. Main thread only.
#include "data/JournalQuery.h"
#include "views/DBGrid.h"

#include <QWidget>

class QLabel;
class QMenu;
class QPushButton;
class TFormMain;

// The journal or the expense page: a grid, its totals panel and its pop-up menu.
class TPeriodListPage : public QWidget {
    Q_OBJECT
public:
    enum TKind { lkJournal, lkSpesen };
    TPeriodListPage(TFormMain *Main, TKind Kind, QWidget *parent);

    // Shows the data module's query in the grid (after the data module exists).
    void AttachQuery();
    // RecalcJournalSelection / RecalcSpesenSelection: the totals of the selection.
    void RecalcSelection();
    // "Alles markieren" (the current row stays) and "Markierung aufheben".
    void SelectAll();
    void ClearSelection();
    bool AllSelected() const { return fAllSelected; }
    // A click on a column title (index in the grid's columns).
    void TitleClicked(int Column);
    // The sort titles after a sort (the clicked column, or none before the first click).
    void ShowSortTitles();
    // The columns that follow the settings and rights.
    void ApplyColumns();
    void FitDescriptionColumn();
    bool TotalsShown() const;
    QString TotalsText() const;
    // Number and total ticks (journal) or amount (expenses) of the selected rows.
    qint64 SelectedCount() const { return fSelectedCount; }
    qint64 SelectedSum() const { return fSelectedSum; }
    // Repaints the calculated columns (another time format) and renews the totals.
    void RepaintCalculated();

    TDBGrid *Grid = nullptr;
    QLabel *PanelSum = nullptr;
    QMenu *Menu = nullptr;
    QAction *MenuSelectAll = nullptr, *MenuClearSelection = nullptr, *MenuCopy = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void currentRowChanged(int Row);
    TCalculatedModel *queryModel() const;

    TFormMain *fMain;
    TKind fKind;
    bool fAllSelected = false;
    bool fSelecting = false;
    qint64 fSelectedCount = 0;
    qint64 fSelectedSum = 0;
};

// The persons' categories, the users or the audit trail: one grid over a table of the data module.
class TTableListPage : public QWidget {
    Q_OBJECT
public:
    enum TKind { lkCategory, lkUser, lkAuditTrail };
    TTableListPage(TFormMain *Main, TKind Kind, QWidget *parent);

    void AttachTable();
    void SetDebugMode(bool On);
    // The grid's current row follows the table's cursor (moved by the data module's Goto).
    void FollowTableCursor();
    // The audit trail: its query opened or closed with the view, and the statistic line.
    void ActualiseAuditTrail(bool ViewOn, bool Recount);
    QString StatisticText() const;
    void FitDescriptionColumn();

    TDBGrid *Grid = nullptr;
    QLabel *PanelStatistic = nullptr;
    QPushButton *ButtonRefresh = nullptr;
    QMenu *Menu = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    TFormMain *fMain;
    TKind fKind;
};
