#pragma once
// The search window "Suche Eintrag": finds journal entries (or, in expense mode, expenses) by
// the criteria of its search frame and lists them; a double click opens an entry for editing
// when the user's rights allow it. Created for each use by the main window's search command and
// shown modally. Main thread only.
//
// The query selects by period and person only; the other criteria are tested per row in the
// program. Pending events are handled in slices of about 50 ms while it runs, so the window
// answers; a second search cannot start meanwhile, and a change of the criteria or "Abbrechen"
// stops the search before it acts.
#include "data/MainDataSeams.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QHash>
#include <QTimer>

#include <functional>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTableView;
class TDataMain;
class TFormPopupCost;
class TFrameSearch;

// One found row: a journal entry or an expense.
struct TSearchHit {
    qint64 PersId = -1;
    qint64 Date = 0;      // day number
    qint64 Start = 0;     // journal: ticks
    qint64 End = 0;
    qint64 Duration = 0;  // journal: ticks
    qint64 BelegNo = -1;  // expenses
    int Typ = 0;
    qint64 Amount = 0;
    qint64 Param1 = 0;
    qint64 Param2 = 0;
    double Param3 = 0;
    QString Param4;
    QString Text;
    qint64 CostId = -1;
    qint64 CatId = -1;    // -1 without categories or without category
};

// The result grid's view on the hit list: the cells are made when shown.
class TSearchResultModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn { colDate = 0, colValue, colCost, colPerson, colText, colCat };
    TSearchResultModel(TDataMain *DataModule, QObject *parent = nullptr);
    void SetHits(const std::vector<TSearchHit> *Hits, bool ExpenseMode, bool UseWorkCat,
                 const QHash<qint64, QString> *PersonNames, const QStringList *WorkText);
    void Clear();
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QString costPath(qint64 CostId) const;

    TDataMain *fDataModule = nullptr;
    const std::vector<TSearchHit> *fHits = nullptr;
    const QHash<qint64, QString> *fPersonNames = nullptr;
    const QStringList *fWorkText = nullptr;
    bool fExpenseMode = false;
    bool fUseWorkCat = false;
    mutable QHash<qint64, QString> fPaths;
};

class TFormSearch : public QDialog {
    Q_OBJECT
public:
    // DataModule and Picker default to the program's (DataMain, FormPopupCost).
    explicit TFormSearch(QWidget *parent = nullptr, TDataMain *DataModule = nullptr, TFormPopupCost *Picker = nullptr);
    ~TFormSearch() override;

    // Search expenses instead of journal entries; set before the window is shown.
    bool ExpenseMode = false;
    bool UseWorkcat = false;
    int heightLarge = 0;
    int heightSmall = 0;
    int widthSmall = 0;
    int Cw1 = 0; // remembered widths of the cost and person columns
    int Cw2 = 0;
    int chsize = 0; // size changes of the program's own still allowed
    std::vector<TSearchHit> Hits;
    qint64 TotalValue = 0; // time (ticks) or amount of the hits

    // "Suchen": runs the search; does nothing while one runs.
    void ButtonSearchClick();
    bool Searching() const { return fSearching; }
    // Every change of the criteria: back to the small window without results.
    void CollapseResults();
    // Double click on a result row.
    void OpenHit(int Row);
    bool ResultsShown() const;
    QString StatusText() const;
    bool StatusIsError() const { return fStatusError; }

    // ---- Seams
    // Opens a journal entry for editing; empty: the program's entry dialog (TFormEdit::Mutate).
    std::function<void(qint64 PersId, const QDate &Date, double Start, double Finish, const QString &Text,
                       qint64 CostId, qint64 CatId)>
        EditJournal;
    // Opens an expense for editing; the expense dialog registers itself here once it exists.
    std::function<void(const TSearchHit &Hit)> EditExpense;
    // Called after every slice of events during a search (tests act there as a user would).
    std::function<void()> OnSearchSlice;
    // Milliseconds of searching between two slices of events.
    int SliceMs = 50;

    // ---- Controls
    TFrameSearch *FrameSearch = nullptr;
    QWidget *PanelTools = nullptr;
    QProgressBar *ProgressBar = nullptr;
    QLabel *PanelNotFound = nullptr;
    QPushButton *ButtonSearch = nullptr;
    QPushButton *ButtonCancel = nullptr;
    QTableView *StringGridResult = nullptr;
    QStatusBar *StatusBar = nullptr;
    QTimer TimerStatus;
    TSearchResultModel *ResultModel = nullptr;

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    TDataMain *dataModule() const;
    void runSearch();
    void showResults();
    void adjustColumns();
    void setStatus(const QString &Text, bool Error);
    void setSmallSize();

    TDataMain *fDataModule = nullptr;
    QLabel *fStatusLabel = nullptr;
    QHash<qint64, QString> fPersonNames;
    bool fSearching = false;
    bool fStop = false;
    bool fCollapsePending = false;
    bool fClosePending = false;
    bool fStatusError = false;
    bool fShownOnce = false;
    QString fResultText;
};
