/*
 * Runs a wizard that copies a string grid, a data grid or the cost tree to the clipboard as text,
 * or a widget as a picture. A Prepare method stores the source and shows the first page that suits
 * it; the matching Export method does the same and then runs the dialog. NextClick leads through
 * the pages to copyAndFinish, which remembers the choices in the shared ClipboardState, builds the
 * text for whichever source is set and locks the wizard on its last page. A picture skips these
 * steps and is copied during preparation. The sources are plain pointers that are read only when
 * copying, so they have to outlive the dialog.
 */
#include "views/ClipboardForm.h"

#include "base/FormatText.h"
#include "data/ChunkedQueryModel.h"
#include "data/CoreStrings.h"
#include "data/MainData.h"
#include "data/QueryCursor.h"
#include "dialogs/UiHelpers.h"
#include "platform/Help.h"
#include "views/DBGrid.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTreeView>
#include <QVBoxLayout>

namespace ClipText {
inline const QString Caption = QStringLiteral("Datenexport in Zwischenablage");
inline const QString TimeGroup = QStringLiteral("Zeit Formatierung");
inline const QString TimeHHMM = QStringLiteral("Stunden und Minuten (hh:mm)");
inline const QString TimeDecimal = QStringLiteral("Stunden mit Kommastellen (hh.hh)");
inline const QString Columns = QStringLiteral("Spalten wählen");
inline const QString TitleLine = QStringLiteral("Titel Zeile ausgeben");
inline const QString SeparatorGroup = QStringLiteral("Spaltentrennzeichen");
// The position in this list is the number kept in ClipboardState, so the order has to match the
// characters in separator().
inline const QString Separators[4] = {QStringLiteral("Tabulator"), QStringLiteral("Komma"),
                                      QStringLiteral("Strichpunkt"), QStringLiteral("Leerschlag")};
inline const QString TreeGroup = QStringLiteral("Kostenstellen-Baum");
// The position in this list is the layout number that TreeViewText switches on and ClipboardState
// keeps.
inline const QString TreeLayouts[4] = {QStringLiteral("Liste der Kostenstellen"),
                                       QStringLiteral("Liste der Kostenstellen mit Order-Beschriftung"),
                                       QStringLiteral("Tabelle mit Order und Kostenstellen"),
                                       QStringLiteral("Tabelle mit Ordner und Kostenstellen hierarchisch eingerückt")};
// finish() fills the two places with the subject and the kind of content, either TheData and Texts
// or ThePicture and Graphics.
inline const QString Finish = QStringLiteral("%s wurde in die Zwischenablage kopiert.\r\nSie haben jetzt die "
                                             "Möglichkeit die %s in anderen\r\nWindows-Anwendungen weiter zu verwenden.");
inline const QString TheData = QStringLiteral("Die Daten");
inline const QString Texts = QStringLiteral("Texte");
inline const QString ThePicture = QStringLiteral("Das Bild");
inline const QString Graphics = QStringLiteral("Grafik");
inline const QString NoData = QStringLiteral("Es sind keine Daten für den Export in die\r\nZwischenablage vorhanden!");
inline const QString Help = QStringLiteral("Hilfe");
inline const QString Back = QStringLiteral("< Zurück");
inline const QString Next = QStringLiteral("Weiter >");
inline const QString Close = QStringLiteral("Schliessen");
inline const QString Cancel = QStringLiteral("Abbrechen");
// Indexed by page number: time format, columns, separator, tree layout, finish.
inline const QString HelpTopics[5] = {QStringLiteral("cb_formzeit.htm"), QStringLiteral("cb_formspalten.htm"),
                                      QStringLiteral("cb_Kostenstellen.htm"), QStringLiteral("cb_Kostenstellen.htm"),
                                      QStringLiteral("cb_finish.htm")};
inline const QString HelpPicture = QStringLiteral("cb_agenda.htm");
} // namespace ClipText

namespace {

const QString LineEnd = QStringLiteral("\r\n");

// A label shows the stored line ends as line breaks.
QString shown(QString text) { return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")); }

} // namespace

// Turns a duration such as "-7:30" into decimal hours, here " -7.50" with the locale's decimal
// sign. The first character is the place of the sign, a blank or a minus, and is not read as a
// digit. Whatever does not parse as hours and minutes comes back unchanged, so headings and plain
// texts can be passed through as well.
QString DurationToDecimal(const QString &Text)
{
    const int colon = Text.indexOf(QLatin1Char(':'));
    // Covers both a missing colon (-1) and one in first place, where there is no room for the
    // sign.
    if (colon < 1)
        return Text;
    bool hoursOk = false, minutesOk = false;
    const QString hoursText = Text.mid(1, colon - 1).trimmed();
    // Blank hours count as zero, so " :30" becomes 0.50.
    const qint64 hours = hoursText.isEmpty() ? 0 : hoursText.toLongLong(&hoursOk);
    const qint64 minutes = Text.mid(colon + 1).trimmed().toLongLong(&minutesOk);
    if ((!hoursOk && !hoursText.isEmpty()) || !minutesOk)
        return Text;
    // The sign is applied after hours and minutes are added up. Read together with the hours, the
    // minus of "-0:30" would be lost, since -0 is 0 as an integer.
    double value = double(hours) + double(minutes) / 60.0;
    if (Text.at(0) == QLatin1Char('-'))
        value = -value;
    // asprintf writes a point whatever the locale, hence the replacement. Results shorter than six
    // characters are padded on the left: 12.25 becomes " 12.25".
    QString result = QString::asprintf("%6.2f", value);
    result.replace(QLatin1Char('.'), QLocale().decimalPoint());
    return result;
}

TClipboardState &ClipboardState()
{
    // One object for the whole run of the program, shared by every wizard through the returned
    // reference.
    static TClipboardState state;
    return state;
}

TFormClipboard::TFormClipboard(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(ClipText::Caption);
    buildControls();
}

void TFormClipboard::buildControls()
{
    auto *layout = new QVBoxLayout(this);
    // The index in this stack is the page number used by showPage(), Page() and the help topics,
    // so the pages have to be added in the order of the pg constants.
    Pages = new QStackedWidget(this);
    layout->addWidget(Pages, 1);

    auto *timePage = new QWidget(Pages);
    auto *timeLayout = new QVBoxLayout(timePage);
    auto *timeGroup = new QGroupBox(ClipText::TimeGroup, timePage);
    auto *timeGroupLayout = new QVBoxLayout(timeGroup);
    // Radio buttons with the same parent exclude each other, so each group box holds one choice.
    // Two groups in one box would cancel each other out.
    TimeHHMM = new QRadioButton(ClipText::TimeHHMM, timeGroup);
    TimeDecimal = new QRadioButton(ClipText::TimeDecimal, timeGroup);
    timeGroupLayout->addWidget(TimeHHMM);
    timeGroupLayout->addWidget(TimeDecimal);
    timeLayout->addWidget(timeGroup);
    timeLayout->addStretch(1);
    Pages->addWidget(timePage);

    auto *columnPage = new QWidget(Pages);
    auto *columnLayout = new QVBoxLayout(columnPage);
    columnLayout->addWidget(new QLabel(ClipText::Columns, columnPage));
    // Stays empty until FillColumnList runs for a data grid.
    ColumnList = new QListWidget(columnPage);
    columnLayout->addWidget(ColumnList, 1);
    TitleLine = new QCheckBox(ClipText::TitleLine, columnPage);
    columnLayout->addWidget(TitleLine);
    Pages->addWidget(columnPage);

    auto *separatorPage = new QWidget(Pages);
    auto *separatorLayout = new QVBoxLayout(separatorPage);
    auto *separatorGroup = new QGroupBox(ClipText::SeparatorGroup, separatorPage);
    auto *separatorGroupLayout = new QVBoxLayout(separatorGroup);
    for (int i = 0; i < 4; ++i) {
        Separators[i] = new QRadioButton(ClipText::Separators[i], separatorGroup);
        separatorGroupLayout->addWidget(Separators[i]);
    }
    separatorLayout->addWidget(separatorGroup);
    separatorLayout->addStretch(1);
    Pages->addWidget(separatorPage);

    auto *treePage = new QWidget(Pages);
    auto *treeLayout = new QVBoxLayout(treePage);
    auto *treeGroup = new QGroupBox(ClipText::TreeGroup, treePage);
    auto *treeGroupLayout = new QVBoxLayout(treeGroup);
    for (int i = 0; i < 4; ++i) {
        TreeLayouts[i] = new QRadioButton(ClipText::TreeLayouts[i], treeGroup);
        treeGroupLayout->addWidget(TreeLayouts[i]);
    }
    treeLayout->addWidget(treeGroup);
    treeLayout->addStretch(1);
    Pages->addWidget(treePage);

    auto *finishPage = new QWidget(Pages);
    auto *finishLayout = new QVBoxLayout(finishPage);
    FinishText = new QLabel(finishPage);
    FinishText->setWordWrap(true);
    finishLayout->addWidget(FinishText);
    finishLayout->addStretch(1);
    Pages->addWidget(finishPage);

    auto *noDataPage = new QWidget(Pages);
    auto *noDataLayout = new QVBoxLayout(noDataPage);
    NoDataText = new QLabel(shown(ClipText::NoData), noDataPage);
    NoDataText->setWordWrap(true);
    noDataLayout->addWidget(NoDataText);
    noDataLayout->addStretch(1);
    Pages->addWidget(noDataPage);

    auto *buttons = new QHBoxLayout;
    ButtonHelp = new QPushButton(ClipText::Help, this);
    ButtonBack = new QPushButton(ClipText::Back, this);
    ButtonNext = new QPushButton(ClipText::Next, this);
    ButtonClose = new QPushButton(ClipText::Cancel, this);
    // Buttons in a dialog are auto-default unless told otherwise, and Enter would press the one
    // with the focus. With this off, Enter goes to Next.
    for (QPushButton *b : {ButtonHelp, ButtonBack, ButtonNext, ButtonClose})
        b->setAutoDefault(false);
    ButtonNext->setDefault(true);
    buttons->addWidget(ButtonHelp);
    buttons->addStretch(1);
    buttons->addWidget(ButtonBack);
    buttons->addWidget(ButtonNext);
    buttons->addWidget(ButtonClose);
    layout->addLayout(buttons);
    connect(ButtonBack, &QPushButton::clicked, this, &TFormClipboard::BackClick);
    connect(ButtonNext, &QPushButton::clicked, this, &TFormClipboard::NextClick);
    // The same button reads Cancel before the copy and Close after it. Rejecting the dialog does
    // not take back what is already on the clipboard.
    connect(ButtonClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(ButtonHelp, &QPushButton::clicked, this, &TFormClipboard::help);

    // A new wizard offers what the last copy of this run chose, and the program's hour format.
    const TClipboardState &state = ClipboardState();
    // The clamp keeps the array index within 0 to 3 whatever number the state holds.
    Separators[std::clamp(state.Separator, 0, 3)]->setChecked(true);
    TreeLayouts[std::clamp(state.TreeLayout, 0, 3)]->setChecked(true);
    TitleLine->setChecked(state.TitleLine);
    const bool industrie = DataMain && DataMain->UseIndustrieMinutes;
    (industrie ? TimeDecimal : TimeHHMM)->setChecked(true);
    setMinimumSize(420, 300);
}

int TFormClipboard::Page() const { return Pages->currentIndex(); }

void TFormClipboard::showPage(int Page) { Pages->setCurrentIndex(Page); }

void TFormClipboard::help()
{
    const int page = Page();
    // The page without data has no topic of its own and uses that of the finish page.
    QString topic = page >= 0 && page < 5 ? ClipText::HelpTopics[page] : ClipText::HelpTopics[4];
    if (page == pgFinish && bGraphics)
        topic = ClipText::HelpPicture;
    if (!HLHelp::ShowTopic(topic))
        ShowMessageBox(this, mtInformation, FormatText(CoreText::HelpMissing, {topic}));
}

QString TFormClipboard::separator() const
{
    static const QString separators[4] = {QStringLiteral("\t"), QStringLiteral(","), QStringLiteral(";"),
                                          QStringLiteral(" ")};
    for (int i = 0; i < 4; ++i)
        if (Separators[i]->isChecked())
            return separators[i];
    // Falls back to the tabulator if no button is checked.
    return separators[0];
}

bool TFormClipboard::decimal() const { return TimeDecimal->isChecked(); }

// ---- Entry operations

void TFormClipboard::PrepareStringGrid(QTableWidget *St)
{
    SG = St;
    // Row 0 holds the headings as ordinary cells. A missing or empty heading in column 1 means
    // that the grid has nothing to export, so only Help and Close remain.
    const QTableWidgetItem *heading = St ? St->item(0, 1) : nullptr;
    if (!heading || heading->text().isEmpty()) {
        showPage(pgNoData);
        ButtonBack->hide();
        ButtonNext->hide();
        ButtonClose->setText(ClipText::Close);
        return;
    }
    showPage(pgTimeFormat);
}

void TFormClipboard::PrepareDBGrid(TDBGrid *DBGrid, bool useTimeFormat, bool all)
{
    DG = DBGrid;
    fUseTimeFormat = useTimeFormat;
    CopyAll = all;
    // Has to follow the assignment of DG, because FillColumnList leaves the list empty without a
    // grid.
    FillColumnList();
    // Without a time format the wizard starts at the columns, and fUseTimeFormat also stops
    // BackClick from going to the page that was left out.
    showPage(useTimeFormat ? pgTimeFormat : pgColSelect);
}

void TFormClipboard::PrepareTreeView(QTreeView *TreeView)
{
    TV = TreeView;
    showPage(pgCostUnit);
}

void TFormClipboard::PreparePaintBox(QWidget *Pb)
{
    // Copies at once: the picture of the drawing's client area.
    const QPixmap picture = Pb->grab(Pb->rect());
    QApplication::clipboard()->setPixmap(picture);
    // Makes help() open the topic for pictures on the finish page.
    bGraphics = true;
    finish(true);
    ButtonBack->hide();
    ButtonNext->hide();
}

void TFormClipboard::ExportStringGrid(QTableWidget *St)
{
    PrepareStringGrid(St);
    // exec() returns only when the dialog is closed, so the caller's grid has to exist until then.
    exec();
}

void TFormClipboard::ExportDBGrid(TDBGrid *DBGrid, bool useTimeFormat, bool all)
{
    PrepareDBGrid(DBGrid, useTimeFormat, all);
    exec();
}

void TFormClipboard::ExportTreeView(QTreeView *TreeView)
{
    PrepareTreeView(TreeView);
    exec();
}

void TFormClipboard::ExportPaintBox(QWidget *Pb)
{
    PreparePaintBox(Pb);
    exec();
}

// ---- Navigation

void TFormClipboard::NextClick()
{
    // A string grid goes from time format to separator, a data grid from time format (if offered)
    // through columns to separator, and the tree from layout to separator. Next on the separator
    // page copies.
    switch (Page()) {
    case pgTimeFormat:
        // Only a data grid has columns to choose from, so a string grid goes straight to the
        // separator.
        showPage(DG ? pgColSelect : pgColumnDel);
        break;
    case pgColSelect:
        showPage(pgColumnDel);
        break;
    case pgColumnDel:
        copyAndFinish();
        break;
    case pgCostUnit:
        // The plain list writes one name per line and needs no separator, so it is copied at once.
        if (TreeLayouts[0]->isChecked())
            copyAndFinish();
        else
            showPage(pgColumnDel);
        break;
    default:
        break;
    }
}

void TFormClipboard::BackClick()
{
    if (Page() == pgColSelect && fUseTimeFormat)
        showPage(pgTimeFormat);
    else if (Page() == pgColumnDel && DG)
        showPage(pgColSelect);
}

void TFormClipboard::finish(bool Picture)
{
    // FormatText fills the places in order: first what was copied, then what it can be used as
    // elsewhere.
    FinishText->setText(shown(FormatText(ClipText::Finish, {Picture ? ClipText::ThePicture : ClipText::TheData,
                                                             Picture ? ClipText::Graphics : ClipText::Texts})));
    showPage(pgFinish);
    // After the copy there is no way back and no second copy; closing is all that is left.
    ButtonBack->setEnabled(false);
    ButtonNext->setEnabled(false);
    ButtonClose->setText(ClipText::Close);
}

void TFormClipboard::copyAndFinish()
{
    // The choices are stored only here, so a wizard cancelled before copying leaves the remembered
    // ones as they were.
    TClipboardState &state = ClipboardState();
    for (int i = 0; i < 4; ++i)
        if (Separators[i]->isChecked())
            state.Separator = i;
    QString text;
    if (SG) {
        text = StringGridText();
    } else if (DG) {
        state.TitleLine = TitleLine->isChecked();
        // The captions left out are remembered, not those chosen, so a column that was never
        // unticked starts ticked the next time, also in another grid.
        QStringList excluded;
        for (int i = 0; i < ColumnList->count(); ++i)
            if (ColumnList->item(i)->checkState() != Qt::Checked)
                excluded << ColumnList->item(i)->text();
        state.ExcludedColumns = excluded;
        TBusyCursor busy;
        text = DBGridText();
    } else if (TV) {
        for (int i = 0; i < 4; ++i)
            if (TreeLayouts[i]->isChecked())
                state.TreeLayout = i;
        text = TreeViewText();
    }
    // Replaces what was on the clipboard, even when the text is empty.
    QApplication::clipboard()->setText(text);
    finish(false);
}

// ---- String grid

QString TFormClipboard::StringGridText() const
{
    if (!SG)
        return QString();
    const QString sep = separator();
    const bool tab = sep == QLatin1String("\t");
    QString text;
    for (int r = 0; r < SG->rowCount(); ++r) {
        for (int c = 0; c < SG->columnCount(); ++c) {
            // A cell without an item counts as empty text, so each row keeps the same number of
            // columns.
            const QTableWidgetItem *item = SG->item(r, c);
            const QString cell = item ? item->text() : QString();
            // Column 0 holds the row labels and is never converted. When times stay as hours and
            // minutes, the other cells keep their padding only between tabulators; with the other
            // separators it is trimmed, since a blank could be taken for a further column.
            if (c >= 1 && decimal())
                text += DurationToDecimal(cell);
            else if (c == 0 || tab)
                text += cell;
            else
                text += cell.trimmed();
            // Separators stand between cells only; the row ends with the line end instead.
            if (c < SG->columnCount() - 1)
                text += sep;
        }
        text += LineEnd;
    }
    return text;
}

// ---- Data grid

void TFormClipboard::FillColumnList()
{
    ColumnList->clear();
    if (!DG)
        return;
    // Columns are remembered by caption, so equal captions in different grids share one setting.
    const QStringList &excluded = ClipboardState().ExcludedColumns;
    for (const TGridColumn &c : DG->VisibleColumns()) {
        auto *item = new QListWidgetItem(c.Caption, ColumnList);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(excluded.contains(c.Caption) ? Qt::Unchecked : Qt::Checked);
    }
}

bool TFormClipboard::IsColumnSelected(const QString &Title) const
{
    // The first entry with this caption decides, so columns with equal captions are copied or left
    // out together. An unknown caption counts as not selected.
    for (int i = 0; i < ColumnList->count(); ++i)
        if (ColumnList->item(i)->text() == Title)
            return ColumnList->item(i)->checkState() == Qt::Checked;
    return false;
}

QString TFormClipboard::DBGridText() const
{
    // Tells whether this call streamed at least one run; reset here so that an earlier copy does
    // not show through.
    fStreamed = false;
    if (!DG)
        return QString();
    const QString sep = separator();
    // The columns copied, by their index in the grid's columns. Separators stand only between
    // them, also when the grid's last column is left out.
    QList<int> columns;
    const QList<TGridColumn> visible = DG->VisibleColumns();
    for (const TGridColumn &c : visible)
        if (IsColumnSelected(c.Caption))
            columns << DG->ColumnOfField(c.Field);
    QString text;
    if (TitleLine->isChecked()) {
        QStringList titles;
        for (int c : columns)
            titles << DG->Columns()[c].Caption;
        text += titles.join(sep) + LineEnd;
    }
    const QString durationField = QStringLiteral("Calc");
    // Only the duration column of a selection is converted; copying the whole grid leaves the
    // values as the grid formats them.
    const bool convert = !CopyAll && decimal();
    // Builds one output line from a function that returns the text of a column, so that streamed
    // rows and rows read through the grid get the same separators and conversion.
    auto line = [&](const std::function<QString(int)> &cell) {
        QStringList values;
        for (int c : columns) {
            QString value = cell(c);
            if (convert && DG->Columns()[c].Field == durationField)
                value = DurationToDecimal(value);
            values << value;
        }
        text += values.join(sep) + LineEnd;
    };
    QAbstractItemModel *source = DG->Source();
    // Without a model there are no rows, and at most the title line is written.
    const int rowCount = source ? source->rowCount() : 0;
    // Runs of rows; a query that fetches in chunks streams each run instead of fetching it.
    QList<QPair<int, int>> runs;
    if (CopyAll) {
        if (rowCount > 0)
            runs.append({0, rowCount - 1});
    } else if (DG->selectionModel()) {
        QList<QPair<int, int>> ranges;
        for (const QItemSelectionRange &r : DG->selectionModel()->selection())
            ranges.append({r.top(), r.bottom()});
        // The selection lists its ranges in no guaranteed order. Sorted by first row, they can be
        // merged in one pass and the lines come out in the order of the grid.
        std::sort(ranges.begin(), ranges.end());
        for (const auto &r : ranges) {
            // Joins ranges that overlap or touch, so a row covered by several ranges is written
            // once: 5-9, 0-3 and 4-4 become the single run 0-9. The maximum matters when a range
            // lies inside the previous one: 0-9 followed by 2-4 has to stay 0-9.
            if (!runs.isEmpty() && r.first <= runs.last().second + 1)
                runs.last().second = std::max(runs.last().second, r.second);
            else
                runs.append(r);
        }
    }
    auto *chunked = dynamic_cast<TChunkedQueryModel *>(source);
    auto *calculated = dynamic_cast<TCalculatedModel *>(source);
    for (const auto &run : runs) {
        // Both ends belong to the run, so streaming starts at 1001 rows. Shorter runs, and models
        // of another type, are read row by row through the grid.
        if (chunked && run.second - run.first >= 1000) {
            fStreamed = true;
            chunked->ForEachRow(run.first, run.second, [&](const QVector<QVariant> &values) {
                // A streamed row arrives as raw values without a row number in the grid. A model
                // with calculated columns works out the field from them; otherwise the value is
                // taken by its column index.
                const TGridModel::TFieldOf field = [&](int c) {
                    return calculated ? calculated->ValueOf(values, c) : values.value(c);
                };
                line([&](int c) { return DG->FieldText(c, field); });
                return true;
            });
            continue;
        }
        // Limited by the row count as well, so a run never reads past the end of the model.
        for (int r = run.first; r <= run.second && r < rowCount; ++r)
            line([&](int c) { return DG->CellText(r, c); });
    }
    return text;
}

// ---- Cost tree

QString TFormClipboard::TreeViewText() const
{
    if (!TV || !TV->model())
        return QString();
    const QString sep = separator();
    int layout = 0;
    for (int i = 0; i < 4; ++i)
        if (TreeLayouts[i]->isChecked())
            layout = i;
    const QAbstractItemModel *model = TV->model();
    QStringList lines;
    // Depth is 1 directly under a top node. Layout 2 puts a separator first, which moves the name
    // into the second column beside the folder paths. Layout 3 indents by depth - 1 separators, so
    // a unit at depth 3 has two in front of its name.
    auto unitLine = [&](const QModelIndex &node, int depth) {
        const QString name = node.data(Qt::DisplayRole).toString();
        const qint64 id = node.data(GroupTreeIdRole).toLongLong();
        switch (layout) {
        case 0: return name;
        case 1: return name + sep + (DataMain ? DataMain->GetCostPosPath(id) : QString());
        case 2: return sep + name;
        default: return sep.repeated(depth - 1) + name;
        }
    };
    // Folders have a line of their own in layouts 2 and 3 only. The empty string returned for the
    // two lists is dropped when the lines are joined.
    auto folderLine = [&](const QModelIndex &node, int depth) -> QString {
        const QString path = QStringLiteral("/") +
                             (DataMain ? DataMain->GetGroupPath(node.data(GroupTreeIdRole).toLongLong()) : QString());
        switch (layout) {
        case 2: return path;
        case 3: return sep.repeated(depth - 1) + path;
        default: return QString();
        }
    };
    // Depth first from the root (no line of its own): at each node its cost units, then its
    // folders; only what is visible (every ancestor open) is copied.
    std::function<void(const QModelIndex &, int)> walk = [&](const QModelIndex &node, int depth) {
        // A closed folder still has its own line, added by the caller, but nothing below it is
        // copied. A closed top node therefore adds nothing at all.
        if (!TV->isExpanded(node))
            return;
        const int rows = model->rowCount(node);
        for (int r = 0; r < rows; ++r) {
            const QModelIndex child = model->index(r, 0, node);
            if (!child.data(GroupTreeIsGroupRole).toBool())
                lines << unitLine(child, depth);
        }
        for (int r = 0; r < rows; ++r) {
            const QModelIndex child = model->index(r, 0, node);
            if (child.data(GroupTreeIsGroupRole).toBool()) {
                lines << folderLine(child, depth);
                // The folder's line has to be added before this call, so that it stands above its
                // contents, which lie one level deeper.
                walk(child, depth + 1);
            }
        }
    };
    for (int r = 0; r < model->rowCount(); ++r)
        walk(model->index(r, 0), 1);
    QString text;
    // Leaves out the empty folder lines of layouts 0 and 1, which would otherwise show up as blank
    // lines in the copied list.
    for (const QString &l : lines)
        if (!l.isEmpty())
            text += l + LineEnd;
    return text;
}
