#pragma once
// The small wizard that puts what the main window shows onto the clipboard: an hours grid or the
// analysis grid as text, a data grid (all rows or the selected ones), the cost tree in one of
// four layouts, or a drawing as a picture. It asks, as far as the source needs it, for the hour
// format, the columns, the tree layout and the column separator, copies, and confirms. Created
// by the main window for each use. Lines end with CR LF. Main thread only.
#include <QDialog>
#include <QStringList>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTableWidget;
class QTreeView;
class TDBGrid;

// "  8.50" from "     8:30": a text whose colon stands at the second place or later is read as
// a duration (sign place, hours, colon, minutes) and written "%6.2f" with the locale's decimal
// separator; any other text stays as it is.
QString DurationToDecimal(const QString &Text);

// What a copy remembers for the next one in this run of the program.
struct TClipboardState {
    int Separator = 0;          // "Tabulator", "Komma", "Strichpunkt", "Leerschlag"
    int TreeLayout = 0;         // the four tree layouts
    bool TitleLine = true;      // "Titel Zeile ausgeben"
    QStringList ExcludedColumns; // titles of the grid columns left out at the last grid copy
};
TClipboardState &ClipboardState();

class TFormClipboard : public QDialog {
    Q_OBJECT
public:
    // Notebook pages, in this index order.
    enum TPage { pgTimeFormat, pgColSelect, pgColumnDel, pgCostUnit, pgFinish, pgNoData };

    explicit TFormClipboard(QWidget *parent = nullptr);

    // The four entry operations; each shows the wizard modally.
    void ExportStringGrid(QTableWidget *St);
    void ExportDBGrid(TDBGrid *DBGrid, bool useTimeFormat, bool all);
    void ExportTreeView(QTreeView *TreeView);
    void ExportPaintBox(QWidget *Pb);
    // The same without the modal loop (tests drive the buttons); exec() shows it.
    void PrepareStringGrid(QTableWidget *St);
    void PrepareDBGrid(TDBGrid *DBGrid, bool useTimeFormat, bool all);
    void PrepareTreeView(QTreeView *TreeView);
    void PreparePaintBox(QWidget *Pb);

    int Page() const;
    void NextClick();
    void BackClick();
    // The text the copy would put onto the clipboard with the choices made.
    QString StringGridText() const;
    QString DBGridText() const;
    QString TreeViewText() const;
    bool IsColumnSelected(const QString &Title) const;

    // ---- Controls
    QStackedWidget *Pages = nullptr;
    QRadioButton *TimeHHMM = nullptr, *TimeDecimal = nullptr;
    QListWidget *ColumnList = nullptr;
    QCheckBox *TitleLine = nullptr;
    QRadioButton *Separators[4] = {};
    QRadioButton *TreeLayouts[4] = {};
    QLabel *FinishText = nullptr;
    QLabel *NoDataText = nullptr;
    QPushButton *ButtonHelp = nullptr, *ButtonBack = nullptr, *ButtonNext = nullptr, *ButtonClose = nullptr;

    // ---- State
    QTableWidget *SG = nullptr;
    QTreeView *TV = nullptr;
    TDBGrid *DG = nullptr;
    bool bGraphics = false;
    bool CopyAll = false;
    // Whether the last grid copy ran over a selection kept as one range (all rows) as a stream.
    bool Streamed() const { return fStreamed; }

private:
    void buildControls();
    void showPage(int Page);
    void copyAndFinish();
    void finish(bool Picture);
    void FillColumnList();
    QString separator() const;
    bool decimal() const;
    void help();

    bool fUseTimeFormat = false;
    mutable bool fStreamed = false;
};
