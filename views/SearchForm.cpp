/*
 * Runs a search over journal entries or expenses and shows the hits in a grid that the window
 * grows to make room for. A search empties the model and the hit list, fills the list row by row
 * while letting events through, and then closes, collapses or shows the results, depending on the
 * flags those events have set. The model owns no data: it reads the window's hit list, person
 * names and category texts through pointers, so it is detached before the list changes and
 * attached again once the list is complete. The setup that depends on ExpenseMode waits for the
 * first show. Opening a hit checks the user's rights and passes the row on to an editor.
 */
#include "views/SearchForm.h"

#include "base/Conversions.h"
#include "base/DateTimeBase.h"
#include "base/FormatText.h"
#include "data/MainData.h"
#include "data/Settings.h"
#include "data/UserRights.h"
#include "dialogs/SearchFrame.h"
#include "views/EditForm.h"
#include "views/ViewStrings.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

#include <climits>

namespace {

// Design height of the result area and width of a column.
constexpr int ResultAreaHeight = 320;
constexpr int ColumnWidth = 110;
constexpr int DesignWidth = 640;

// Control characters of a text as blanks (the grid shows one line per entry).
QString oneLine(const QString &text)
{
    // Works on a copy, so the hit keeps its line breaks and the editor receives the text as
    // stored. One character gives one blank: a carriage return with a line feed becomes two.
    QString out = text;
    for (QChar &c : out)
        if (c.unicode() < 32)
            c = QLatin1Char(' ');
    return out;
}

} // namespace

// ---- Result model

TSearchResultModel::TSearchResultModel(TDataMain *DataModule, QObject *parent)
    : QAbstractTableModel(parent), fDataModule(DataModule)
{
}

// Stores the pointers without taking ownership; what they point to must outlive its use here and
// must not change while rows are shown. The path cache is emptied, so a new result list reads the
// cost paths afresh.
void TSearchResultModel::SetHits(const std::vector<TSearchHit> *Hits, bool ExpenseMode, bool UseWorkCat,
                                 const QHash<qint64, QString> *PersonNames, const QStringList *WorkText)
{
    beginResetModel();
    fHits = Hits;
    fExpenseMode = ExpenseMode;
    fUseWorkCat = UseWorkCat;
    fPersonNames = PersonNames;
    fWorkText = WorkText;
    fPaths.clear();
    endResetModel();
}

// Detaches the hit list but keeps the mode, the category setting and the other pointers, so the
// columns and their titles stay as they were while the grid has no rows. Must run before the list
// itself is emptied or refilled, or the view could ask for rows that are gone.
void TSearchResultModel::Clear()
{
    beginResetModel();
    fHits = nullptr;
    endResetModel();
}

int TSearchResultModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || !fHits ? 0 : static_cast<int>(fHits->size());
}

// The category column is the last one, so leaving it out does not shift the numbers of the others.
int TSearchResultModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : (fUseWorkCat ? 6 : 5);
}

// Looks the path up in the data module the first time a cost unit is displayed and keeps it, since
// many rows can share one unit and a view asks for its cells again on repainting. An empty result,
// as without a data module, is kept too.
QString TSearchResultModel::costPath(qint64 CostId) const
{
    auto it = fPaths.constFind(CostId);
    if (it != fPaths.constEnd())
        return *it;
    const QString path = fDataModule ? fDataModule->GetCostPosFullPath(CostId) : QString();
    fPaths.insert(CostId, path);
    return path;
}

QVariant TSearchResultModel::data(const QModelIndex &index, int role) const
{
    if (!fHits || !index.isValid() || index.row() >= static_cast<int>(fHits->size()))
        return {};
    if (role == Qt::TextAlignmentRole)
        return index.column() == colValue ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                          : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    // Returning here for the other roles keeps the formatting and the path lookup below to
    // requests for the text itself.
    if (role != Qt::DisplayRole)
        return {};
    const TSearchHit &hit = (*fHits)[index.row()];
    switch (index.column()) {
    case colDate:
        return QLocale().toString(DayNumberToDate(hit.Date), QLocale::ShortFormat);
    case colValue:
        if (fExpenseMode)
            return AmountToStr(hit.Amount).trimmed();
        // Characters 5 to 9 of the duration text: a single entry lasts at most a day.
        return Time100MinToStr(fDataModule && fDataModule->UseIndustrieMinutes, hit.Duration).mid(4, 5);
    case colCost:
        return costPath(hit.CostId);
    case colPerson:
        return fPersonNames ? fPersonNames->value(hit.PersId) : QString();
    case colText:
        return oneLine(hit.Text);
    case colCat:
        // The category number serves directly as the index into the texts. The range is tested on
        // the 64-bit value, before the cast to int could cut it short. Number 0, a negative one
        // and one beyond the list give an empty cell.
        if (hit.CatId <= 0 || !fWorkText || hit.CatId >= fWorkText->size())
            return QString();
        return fWorkText->at(static_cast<int>(hit.CatId));
    default:
        return {};
    }
}

QVariant TSearchResultModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case colDate:
        return ViewText::SearchColDate;
    case colValue:
        return fExpenseMode ? ViewText::SearchColAmount : ViewText::SearchColTime;
    case colCost:
        return ViewText::SearchColCost;
    case colPerson:
        return ViewText::SearchColPerson;
    case colText:
        return ViewText::SearchColText;
    case colCat:
        return ViewText::SearchColCat;
    default:
        return {};
    }
}

// ---- Window

TFormSearch::TFormSearch(QWidget *parent, TDataMain *DataModule, TFormPopupCost *Picker)
    : QDialog(parent), fDataModule(DataModule)
{
    setObjectName(QStringLiteral("FormSearch"));
    setWindowTitle(ViewText::SearchCaption);
    FrameSearch = new TFrameSearch(this, DataModule, Picker);

    PanelTools = new QWidget(this);
    PanelTools->setObjectName(QStringLiteral("PanelTools"));
    ProgressBar = new QProgressBar(PanelTools);
    ProgressBar->setTextVisible(false);
    ProgressBar->setValue(0);
    PanelNotFound = new QLabel(ViewText::SearchNothingFound, PanelTools);
    PanelNotFound->setObjectName(QStringLiteral("PanelNotFound"));
    QFont bold = PanelNotFound->font();
    bold.setBold(true);
    PanelNotFound->setFont(bold);
    PanelNotFound->setStyleSheet(QStringLiteral("color: red;"));
    PanelNotFound->hide();
    ButtonSearch = new QPushButton(ViewText::SearchButton, PanelTools);
    ButtonSearch->setObjectName(QStringLiteral("ButtonSearch"));
    // Enter starts the search. Cancel gives up its auto-default, so that it does not take over
    // this role when it has the focus.
    ButtonSearch->setDefault(true);
    ButtonSearch->setAutoDefault(true);
    ButtonCancel = new QPushButton(ViewText::SearchCancel, PanelTools);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    ButtonCancel->setAutoDefault(false);
    auto *tools = new QHBoxLayout(PanelTools);
    tools->setContentsMargins(4, 2, 4, 2);
    // The progress bar and the not-found text share this place with the same stretch. One of them
    // is hidden at a time, and a hidden widget takes no room in the layout.
    tools->addWidget(ProgressBar, 1);
    tools->addWidget(PanelNotFound, 1);
    tools->addWidget(ButtonSearch);
    tools->addWidget(ButtonCancel);

    // The model settles on its data module here, whereas dataModule() looks again at each call. A
    // DataMain assigned later would reach the window but not the model.
    ResultModel = new TSearchResultModel(DataModule ? DataModule : DataMain, this);
    StringGridResult = new QTableView(this);
    StringGridResult->setObjectName(QStringLiteral("StringGridResult"));
    StringGridResult->setModel(ResultModel);
    StringGridResult->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGridResult->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGridResult->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGridResult->verticalHeader()->hide();
    StringGridResult->verticalHeader()->setDefaultSectionSize(StringGridResult->fontMetrics().height() + 6);
    StringGridResult->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    StringGridResult->setWordWrap(false);
    StringGridResult->hide();
    StatusBar = new QStatusBar(this);
    StatusBar->setSizeGripEnabled(false);
    fStatusLabel = new QLabel(StatusBar);
    StatusBar->addWidget(fStatusLabel, 1);
    StatusBar->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(FrameSearch);
    layout->addWidget(PanelTools);
    layout->addWidget(StringGridResult, 1);
    layout->addWidget(StatusBar);

    connect(ButtonSearch, &QPushButton::clicked, this, &TFormSearch::ButtonSearchClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &TFormSearch::reject);
    connect(StringGridResult, &QTableView::doubleClicked, this, [this](const QModelIndex &i) { OpenHit(i.row()); });
    // After a refused opening, the message gives way to the result line again after three seconds.
    TimerStatus.setInterval(3000);
    TimerStatus.setSingleShot(true);
    connect(&TimerStatus, &QTimer::timeout, this, [this] { setStatus(fResultText, false); });
}

TFormSearch::~TFormSearch()
{
    // A search still running stops at its next slice; nothing of it reaches this window.
    fStop = true;
}

TDataMain *TFormSearch::dataModule() const { return fDataModule ? fDataModule : DataMain; }

void TFormSearch::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The mode is set between construction and the first show, so what depends on it cannot be
    // done in the constructor. A later show keeps the criteria and the sizes.
    if (fShownOnce)
        return;
    fShownOnce = true;
    ResultModel->SetHits(nullptr, ExpenseMode, false, nullptr, nullptr);
    UseWorkcat = ProgramSettings && ProgramSettings->UseWorkCat && !ExpenseMode;
    FrameSearch->Init([this] { CollapseResults(); }, [this] { CollapseResults(); }, UseWorkcat, ExpenseMode);
    // Init has run by now, so the model can be given the category texts. The call sets the columns
    // and titles for the mode; the Clear after it detaches the hits again but leaves those
    // settings in place.
    ResultModel->SetHits(&Hits, ExpenseMode, UseWorkcat, &fPersonNames, &FrameSearch->WorkText);
    ResultModel->Clear();
    layout()->activate();
    widthSmall = std::max({DesignWidth, width(), sizeHint().width()});
    // Measured while the grid and the status bar are hidden, so the height covers just the
    // criteria and the tool row. A small height of 200 gives a large one of 520.
    heightSmall = layout()->sizeHint().height();
    heightLarge = heightSmall + ResultAreaHeight;
    setSmallSize();
}

void TFormSearch::setSmallSize()
{
    // While the results are hidden only the program changes the window's size.
    chsize = 5;
    StringGridResult->hide();
    StatusBar->hide();
    setMinimumSize(widthSmall, heightSmall);
    // A fixed size sets the minimum and the maximum alike, which is why showResults has to lift
    // the maximum before it can enlarge the window.
    setFixedSize(widthSmall, heightSmall);
}

void TFormSearch::CollapseResults()
{
    if (fSearching) {
        // Stop the search first; it collapses once it has stopped.
        fStop = true;
        fCollapsePending = true;
        return;
    }
    PanelNotFound->hide();
    ProgressBar->show();
    ProgressBar->setValue(0);
    // Before the first show the small size has not been measured and is still 0.
    if (fShownOnce)
        setSmallSize();
}

// Asks for the grid's own hidden state, not its visibility on screen, so the answer does not
// depend on whether the window itself is showing.
bool TFormSearch::ResultsShown() const { return !StringGridResult->isHidden(); }

QString TFormSearch::StatusText() const { return fStatusLabel->text(); }

void TFormSearch::setStatus(const QString &Text, bool Error)
{
    QFont f = fStatusLabel->font();
    f.setBold(Error);
    fStatusLabel->setFont(f);
    fStatusLabel->setText(Text);
    fStatusError = Error;
}

// The whole search runs inside this call. Events handled on the way can call back into the window,
// so they just set flags, and the flags are acted on here once runSearch has returned.
void TFormSearch::ButtonSearchClick()
{
    if (fSearching)
        return;
    fSearching = true;
    fStop = false;
    ButtonSearch->setEnabled(false);
    PanelNotFound->hide();
    ProgressBar->show();
    ProgressBar->setValue(0);
    // The model lets go of the list first; after that Hits can be emptied and refilled without the
    // grid reading it.
    ResultModel->Clear();
    Hits.clear();
    TotalValue = 0;
    try {
        runSearch();
    } catch (...) {
        // Without this reset an exception would leave the button disabled and the window taking a
        // search to be running, so that it could be neither searched nor closed.
        fSearching = false;
        ButtonSearch->setEnabled(true);
        throw;
    }
    fSearching = false;
    ButtonSearch->setEnabled(true);
    // Tested before fStop, because a request to close sets both flags and closing makes a collapse
    // pointless.
    if (fClosePending) {
        fClosePending = false;
        QDialog::reject();
        return;
    }
    if (fStop) {
        // The hits of a stopped search are dropped, so an incomplete list is not presented as a
        // result. fSearching is already false at this point; otherwise CollapseResults would
        // merely set its pending flag again.
        Hits.clear();
        fStop = false;
        if (fCollapsePending) {
            fCollapsePending = false;
            CollapseResults();
        }
        return;
    }
    showResults();
}

void TFormSearch::runSearch()
{
    TDataMain *dm = dataModule();
    if (!dm || !dm->IsConnected())
        return;
    // The period includes the first day and excludes the day of the second date: day numbers 100
    // and 107 select the days 100 to 106.
    const qint64 from = DateToDayNumber(FrameSearch->DateEditFrom->date());
    const qint64 to = DateToDayNumber(FrameSearch->DateEditTo->date());
    // A negative number means no restriction to one person. The condition and its placeholder are
    // then left out together, and bind has to follow the same test.
    const qint64 person = FrameSearch->SelectedPersonId();
    const QString where = QStringLiteral(" WHERE t.ActDate >= :f AND t.ActDate < :t") +
                          (person >= 0 ? QStringLiteral(" AND t.PersId = :p") : QString());
    const QString table = ExpenseMode ? QStringLiteral("Expense") : QStringLiteral("Journal");
    // The inner join drops rows whose person does not exist in Pers. No column of Pers is read
    // from it; the names are loaded separately below.
    const QString join = QStringLiteral(" FROM ") + table + QStringLiteral(" t JOIN Pers p ON p.PersID = t.PersId");
    auto bind = [&](QSqlQuery &q) {
        q.bindValue(QStringLiteral(":f"), from);
        q.bindValue(QStringLiteral(":t"), to);
        if (person >= 0)
            q.bindValue(QStringLiteral(":p"), person);
    };
    // The progress follows the day of the rows (they come in date order): a count of the rows
    // first would be one long statement during which the window could not answer.
    ProgressBar->setMaximum(static_cast<int>(std::clamp<qint64>(to - from, 1, INT_MAX)));
    fPersonNames.clear();
    {
        // The block ends this query before the main one starts.
        QSqlQuery names(dm->Database());
        names.setForwardOnly(true);
        if (names.exec(QStringLiteral("SELECT PersID, FirstName, LastName FROM Pers")))
            while (names.next())
                fPersonNames.insert(names.value(0).toLongLong(),
                                    names.value(1).toString() + QLatin1Char(' ') + names.value(2).toString());
    }

    QSqlQuery q(dm->Database());
    q.setForwardOnly(true);
    // Both column lists begin with date, person, cost unit and text, so the loop reads columns 0
    // to 3 without asking for the mode. From column 4 on they differ. The order by date must stay,
    // as the progress bar is driven by the date of the current row.
    if (ExpenseMode)
        q.prepare(QStringLiteral("SELECT t.ActDate, t.PersId, t.CostId, t.Text, t.BelegNo, t.Typ, t.Amount, t.Param1, "
                                 "t.Param2, t.Param3, t.Param4") +
                  join + where + QStringLiteral(" ORDER BY t.ActDate, t.PersId"));
    else
        q.prepare(QStringLiteral("SELECT t.ActDate, t.PersId, t.CostId, t.Text, t.StartTime, t.EndTime, t.Time100Min, "
                                 "t.CatId") +
                  join + where + QStringLiteral(" ORDER BY t.ActDate, t.StartTime"));
    bind(q);
    if (!q.exec())
        return;

    // The criteria as they stand when the search starts.
    const QString text = FrameSearch->EditSearchText->text().toUpper();
    const qint64 folder = FrameSearch->GroupSel;
    const qint64 costItem = FrameSearch->ComboBoxCost->currentIndex();
    const qint64 costId = FrameSearch->SelectedCostId();
    const bool costText = FrameSearch->CostUnitSearchText();
    const QString costSearch = FrameSearch->EditSearchInCost->text();
    const QVector<bool> catChecks = FrameSearch->CategoryChecks();
    // The last check stands for entries without a category. The test for an empty list comes first
    // because last() needs an element.
    const bool noCategoryChecked = !catChecks.isEmpty() && catChecks.last();
    const QVector<int> &workIndex2 = FrameSearch->WorkIndex2;
    // Answers per cost unit for this one search, so the data module is asked once for a unit
    // however many rows use it.
    QHash<qint64, bool> inFolder;
    QHash<qint64, bool> pathHas;

    QElapsedTimer slice;
    slice.start();
    while (q.next()) {
        // Stands ahead of the filters, so that a long run of rejected rows still lets the window
        // answer.
        if (slice.elapsed() >= SliceMs) {
            // The value is the number of days since the start of the period: with a start at day
            // 100, a row of day 103 sets the bar to 3.
            ProgressBar->setValue(static_cast<int>(std::clamp<qint64>(q.value(0).toLongLong() - from, 0, INT_MAX)));
            QCoreApplication::processEvents();
            if (OnSearchSlice)
                OnSearchSlice();
            // Restarted after the events, so the time they took does not shorten the next stretch
            // of searching.
            slice.restart();
            // The stop has to be tested right after the events and the callback, before another
            // row is taken with criteria that may have changed.
            if (fStop)
                return;
        }
        // Upper or lower case does not matter, as both sides are converted to upper case. An empty
        // search text lets all rows pass.
        const QString rowText = q.value(3).toString();
        if (!text.isEmpty() && !rowText.toUpper().contains(text))
            continue;
        const qint64 rowCost = q.value(2).toLongLong();
        // A chosen folder takes precedence and accepts the cost units that IfCostParent places
        // under it. Otherwise a list position above 0 demands exactly the selected unit, and
        // position 0 or less sets no restriction.
        if (folder > 0) {
            auto it = inFolder.constFind(rowCost);
            if (it == inFolder.constEnd())
                it = inFolder.insert(rowCost, dm->IfCostParent(folder, rowCost));
            if (!*it)
                continue;
        } else if (costItem > 0 && rowCost != costId) {
            continue;
        }
        // Stays -1 for an expense, whose column 7 holds Param1 and not a category.
        qint64 cat = -1;
        if (!ExpenseMode) {
            const QVariant catValue = q.value(7);
            cat = catValue.isNull() ? -1 : catValue.toLongLong();
        }
        // WorkIndex2 translates a category number into the position of its check: if entry 3 holds
        // 1, a row of category 3 passes when check 1 is set. A number beyond the table or a
        // negative entry rejects the row, and value() yields false for a position without a check.
        if (UseWorkcat) {
            if (cat < 0) {
                if (!noCategoryChecked)
                    continue;
            } else if (cat >= workIndex2.size() || workIndex2[cat] < 0 || !catChecks.value(workIndex2[cat])) {
                continue;
            }
        }
        // Unlike the entry text, the path is compared with regard to upper and lower case. As the
        // last test, it needs paths just for rows that passed the others.
        if (costText) {
            auto it = pathHas.constFind(rowCost);
            if (it == pathHas.constEnd())
                it = pathHas.insert(rowCost, dm->GetCostPosFullPath(rowCost).contains(costSearch, Qt::CaseSensitive));
            if (!*it)
                continue;
        }
        TSearchHit hit;
        hit.Date = q.value(0).toLongLong();
        hit.PersId = q.value(1).toLongLong();
        hit.CostId = rowCost;
        hit.Text = rowText;
        if (ExpenseMode) {
            // A missing number becomes -1, which keeps it apart from a stored 0.
            hit.BelegNo = q.value(4).isNull() ? -1 : q.value(4).toLongLong();
            hit.Typ = q.value(5).toInt();
            hit.Amount = q.value(6).toLongLong();
            hit.Param1 = q.value(7).toLongLong();
            hit.Param2 = q.value(8).toLongLong();
            hit.Param3 = q.value(9).toDouble();
            hit.Param4 = q.value(10).toString();
            TotalValue += hit.Amount;
        } else {
            hit.Start = q.value(4).toLongLong();
            hit.End = q.value(5).toLongLong();
            hit.Duration = q.value(6).toLongLong();
            hit.CatId = cat;
            TotalValue += hit.Duration;
        }
        Hits.push_back(std::move(hit));
    }
    // The last row may lie before the end of the period, so the bar is filled explicitly.
    ProgressBar->setValue(ProgressBar->maximum());
}

void TFormSearch::showResults()
{
    if (Hits.empty()) {
        // Collapsing shows the progress bar and hides the not-found text, so the two lines that
        // swap them have to come after it.
        CollapseResults();
        ProgressBar->hide();
        PanelNotFound->show();
        return;
    }
    // Attached only now that the list is complete. This also has to precede the column widths,
    // because it decides whether the category column exists.
    ResultModel->SetHits(&Hits, ExpenseMode, UseWorkcat, &fPersonNames, &FrameSearch->WorkText);
    const int count = static_cast<int>(Hits.size());
    // Kept in a field so that the timer can restore it after an error message.
    fResultText = ExpenseMode ? FormatText(ViewText::SearchFoundAmount, {count, AmountToStr(TotalValue).trimmed()})
                              : FormatText(ViewText::SearchFoundTime,
                                           {count, Time100MinToStr(dataModule() && dataModule()->UseIndustrieMinutes,
                                                                   TotalValue)
                                                       .trimmed()});
    setStatus(fResultText, false);
    StatusBar->show();
    StringGridResult->show();
    setMinimumSize(widthSmall, heightLarge);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // Keeps a greater height when a search is repeated in a window that is already enlarged.
    resize(width(), std::max(height(), heightLarge));
    if (Cw1 == 0)
        Cw1 = ColumnWidth * 2;
    if (Cw2 == 0)
        Cw2 = ColumnWidth;
    StringGridResult->setColumnWidth(TSearchResultModel::colDate, ColumnWidth * 3 / 4);
    StringGridResult->setColumnWidth(TSearchResultModel::colValue, ExpenseMode ? ColumnWidth : ColumnWidth / 2);
    if (UseWorkcat)
        StringGridResult->setColumnWidth(TSearchResultModel::colCat, ColumnWidth / 2);
    adjustColumns();
}

// Runs after a search and on resizing. The text column receives what the others leave, less 5
// pixels but at least 60: a viewport of 640 with 467 in use gives 168, one of 500 gives 60.
void TFormSearch::adjustColumns()
{
    if (!ResultsShown())
        return;
    QHeaderView *header = StringGridResult->horizontalHeader();
    // A single cost unit or person needs no column of its own.
    const bool costColumn = FrameSearch->GroupSelected();
    const bool personColumn = FrameSearch->ComboBoxPers->currentIndex() <= 0;
    // The widths are read before a column is hidden, because a hidden section reports 0. This
    // keeps a width the user has dragged for when the column returns.
    if (!header->isSectionHidden(TSearchResultModel::colCost) && header->sectionSize(TSearchResultModel::colCost) > 0)
        Cw1 = header->sectionSize(TSearchResultModel::colCost);
    if (!header->isSectionHidden(TSearchResultModel::colPerson) && header->sectionSize(TSearchResultModel::colPerson) > 0)
        Cw2 = header->sectionSize(TSearchResultModel::colPerson);
    StringGridResult->setColumnHidden(TSearchResultModel::colCost, !costColumn);
    if (costColumn)
        StringGridResult->setColumnWidth(TSearchResultModel::colCost, Cw1);
    StringGridResult->setColumnHidden(TSearchResultModel::colPerson, !personColumn);
    if (personColumn)
        StringGridResult->setColumnWidth(TSearchResultModel::colPerson, Cw2);
    int used = 0;
    for (int c = 0; c < ResultModel->columnCount(); ++c)
        if (c != TSearchResultModel::colText && !header->isSectionHidden(c))
            used += header->sectionSize(c);
    const int rest = StringGridResult->viewport()->width() - used - 5;
    StringGridResult->setColumnWidth(TSearchResultModel::colText, std::max(60, rest));
}

void TFormSearch::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    if (chsize > 0)
        --chsize;
    adjustColumns();
}

void TFormSearch::OpenHit(int Row)
{
    if (Row < 0 || Row >= static_cast<int>(Hits.size()))
        return;
    // A copy, so the entry stays intact even if the editor leads to a new search that empties the
    // list.
    const TSearchHit hit = Hits[static_cast<size_t>(Row)];
    TDataMain *dm = dataModule();
    const IMainFormRefresh *main = dm ? dm->MainForm() : nullptr;
    const quint32 key = main ? main->KeyLevel() : 0;
    const qint64 own = main ? main->PersonID() : -1;
    // One's own entries need no right; for those of others the required right depends on the mode.
    // Without a main form the key is 0 and the own number is -1.
    const bool allowed = hit.PersId == own ||
                         UserRights::HasRight(key, ExpenseMode ? UserRights::rbExpenseForOthers : UserRights::rbChangeAll);
    if (!allowed) {
        setStatus(ViewText::SearchNoRight, true);
        QApplication::beep();
        TimerStatus.start();
        return;
    }
    if (ExpenseMode) {
        // Without a registered editor the double click has no effect.
        if (EditExpense)
            EditExpense(hit);
        return;
    }
    // The editor takes fractions, not ticks: 60000 becomes 0.25. The divisor must remain a
    // floating-point number, since integer division would cut the fraction off.
    const double start = hit.Start / 240000.0;
    const double finish = hit.End / 240000.0;
    // A callback that has been set takes the place of the program's dialog; with neither present
    // nothing opens.
    if (EditJournal)
        EditJournal(hit.PersId, DayNumberToDate(hit.Date), start, finish, hit.Text, hit.CostId, hit.CatId);
    else if (FormEdit)
        FormEdit->Mutate(hit.PersId, DayNumberToDate(hit.Date), start, finish, hit.Text, hit.CostId, hit.CatId);
}

// Closing at once would end the dialog while runSearch is still on the call stack, waiting for its
// events to be handled.
void TFormSearch::reject()
{
    if (fSearching) {
        // Stop the search; the window closes once it has stopped.
        fStop = true;
        fClosePending = true;
        return;
    }
    QDialog::reject();
}

void TFormSearch::closeEvent(QCloseEvent *event)
{
    if (fSearching) {
        fStop = true;
        fClosePending = true;
        // Keeps the window open for now; ButtonSearchClick closes it when the search has returned.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
