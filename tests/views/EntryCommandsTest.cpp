// The main window's entry commands by page and rights: "Neuer Eintrag" (F2), "Eintrag mutieren"
// (F4) and the double clicks reach the page's dialog, or nothing (with the status message where
// another person's entry is refused); the person dialog shows the same balance from F4 and from a
// double click; "SID..." finds a cost unit, a folder, a person and a category by sync identifier
// and reports one that matches nothing; "&Suchen...", the folder commands and the planner reach
// their targets by page and rights.
#include "tests/views/PagesFixture.h"
#include "data/JournalQuery.h"
#include "data/SpesenQuery.h"
#include "data/UserRights.h"
#include "dialogs/EditPersForm.h"
#include "dialogs/PopupCostForm.h"
#include "views/CostPage.h"
#include "views/DBGrid.h"
#include "views/EditForm.h"
#include "views/ListPages.h"
#include "views/PersPage.h"
#include "views/SearchForm.h"
#include "views/TimePlanForm.h"
#include "views/ViewStrings.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QInputDialog>
#include <QPushButton>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeView>

using namespace PagesFixture;
using namespace UserRights;

namespace {

// Bits 0 to 17 and 22 to 25 are set. It equals the KeyBit 63176703 stored for ANNA in MoreRows; a
// case takes one right away with & ~Bit(...).
constexpr quint32 AllRights = 0x3C3FFFF;

enum TCommand { cmNew, cmEdit, cmDoubleClick };

const char *pageName(TMainPage Page)
{
    // The page number is the index, so the order has to follow TMainPage. The names end up in the
    // expected texts, such as "edit Kosten 3".
    static const char *names[MainPageCount] = {"Journal",  "Kosten",      "Personal", "Kategorien", "Kalender",
                                               "Arbeitszeit", "Benutzer", "Spesen",   "Audit"};
    return names[Page];
}

// Fixture whose commands write to a log instead of opening dialogs. A test sets user, page and
// row, sends a key or click and compares the log with the expected text. The journal's edit
// command is the exception in that it first runs the real preparation of the entry dialog.
class EntryCommands : public Pages {
protected:
    QString MoreRows() const override
    {
        // One expense belongs to person 1, the user the tests log in as, and one to person 2, so
        // own and foreign rows can be told apart. arg replaces each occurrence of the lowest
        // marker at once: the first call fills both %1, the second fills %2. The balance of -12500
        // stands for -1.25 hours.
        return QStringLiteral(
                   "INSERT INTO Expense (ActDate, PersId, CostId, BelegNo, Text, Typ, Amount) VALUES "
                   "(%1, 1, 1, 1, 'Eigene Spesen', 0, 1000), (%2, 2, 2, 2, 'Fremde Spesen', 0, 2000);"
                   "INSERT INTO Users (UserName, PassHash, PassSalt, KeyBit, PersID) VALUES "
                   "('ANNA', '', '', 63176703, 1), ('BEAT', '', '', 0, 2);"
                   "INSERT INTO Cat (CatId, CatText, ShortText, SyncID) VALUES (2, 'Test', 'TST', 'K2');"
                   // Beat carries a balance of -1:15 hours forward from the fixture's Monday.
                   "UPDATE Pers SET SaldoTime = -12500, SaldoDate = %1 WHERE PersID = 2;")
            .arg(Monday)
            .arg(Monday + 1);
    }

    void SetUp() override
    {
        Pages::SetUp();
        // An ASSERT that fails in the base SetUp leaves just that function. Without this check the
        // lines below would go on with a form that may not exist.
        if (HasFatalFailure())
            return;
        // The picker comes first because the entry dialog is built with a pointer to it.
        picker = std::make_unique<TFormPopupCost>(&dm);
        edit = std::make_unique<TFormEdit>(&dm, form.get(), picker.get());
        // Every page gets commands that record what they were asked to open; the journal's
        // "Eintrag mutieren" is the entry dialog's own preparation, which holds its rights check.
        for (int p = 0; p < MainPageCount; ++p) {
            const auto page = static_cast<TMainPage>(p);
            // The edit command logs the row the data module stands on when it runs, so a click
            // that opens the dialog without moving the cursor shows up as a wrong row.
            form->SetEntryCommands(
                page, [this, page] { reached << QStringLiteral("new %1").arg(pageName(page)); },
                [this, page] { reached << QStringLiteral("edit %1 %2").arg(pageName(page), currentRow(page)); });
        }
        // Replaces what the loop registered for the journal. The log entry is written only if
        // PrepareMutateJournalRow returns true, so a refused row leaves the log empty.
        form->SetEntryCommands(piJournal, [this] { reached << QStringLiteral("new Journal"); }, [this] {
            if (edit->PrepareMutateJournalRow())
                reached << QStringLiteral("edit Journal %1").arg(currentRow(piJournal));
        });
        // Reached by a double click on a folder of the cost tree; the log then reads "budget Kunde
        // A" for folder 2.
        form->CostPage()->EditBudget = [this](qint64, const QString &Name) {
            reached << QStringLiteral("budget ") + Name;
            return false;
        };
        form->show();
        form->activateWindow();
        // Key presses sent to the form trigger its menu shortcuts only while its window is active,
        // so the tests must not start before that.
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    void TearDown() override
    {
        // The entry dialog holds a pointer to the picker, and both were built on dm, so they go in
        // this order and before the base class takes down its own objects.
        edit.reset();
        picker.reset();
        Pages::TearDown();
    }

    // What the data module's cursor of a page stands on, as the dialogs would read it.
    QString currentRow(TMainPage Page)
    {
        // Reads the tables and queries, not the grid, so the text proves that a selection in the
        // view has reached the data. Pages without such a cursor, like the calendar, give an empty
        // text.
        switch (Page) {
        case piJournal:
            return dm.JournalQuery().Field(TJournalModel::colPersId).toString();
        case piCostPos:
            return QString::number(dm.CostTable().CurrentKey());
        case piPers:
            return dm.PersTable().Field(QStringLiteral("FirstName")).toString();
        case piCategory:
            return dm.CatTable().Field(QStringLiteral("CatText")).toString();
        case piUser:
            return dm.UserTable().Field(QStringLiteral("UserName")).toString();
        case piSpesen:
            return dm.FDQuerySpesen().Field(TSpesenModel::colText).toString();
        default:
            return QString();
        }
    }

    // The grid of a list page and the row of the source model whose column has that value.
    static QModelIndex gridRow(TDBGrid *Grid, int Column, const QVariant &Value)
    {
        // The row number found in the source is used unchanged in the grid's own model, so both
        // must list the rows in the same order. Values are compared as text, which lets the number
        // 2 match whatever type the column has. The first match wins, and its first visible column
        // is returned because a hidden one has no rectangle to click.
        QAbstractItemModel *source = Grid->Source();
        for (int r = 0; r < source->rowCount(); ++r)
            if (source->index(r, Column).data().toString() == Value.toString())
                for (int c = 0; c < Grid->model()->columnCount(); ++c)
                    if (!Grid->isColumnHidden(c))
                        return Grid->model()->index(r, c);
        return {};
    }

    static int columnOf(QAbstractItemModel *Model, const char *Name)
    {
        // A model of another type or an unknown name gives -1. No cell matches that column, so
        // gridRow returns an invalid index and the caller's ASSERT reports it.
        auto *sql = qobject_cast<QSqlQueryModel *>(Model);
        return sql ? sql->record().indexOf(QString::fromLatin1(Name)) : -1;
    }

    // Makes a row (or tree node) of the page current, as a click would; returns the view and
    // the index a double click goes to.
    QAbstractItemView *selectRow(TMainPage Page, const QVariant &Row, bool Folder, QModelIndex &Index)
    {
        // The meaning of Row depends on the page: a person for journal and expenses, a key or user
        // name for the other lists, an id for the tree. Folder matters just for the tree, where
        // unit 2 and folder 2 both exist. Index stays invalid if nothing was found.
        switch (Page) {
        case piJournal:
        case piSpesen: {
            TDBGrid *grid = Page == piJournal ? form->JournalPage()->Grid : form->SpesenPage()->Grid;
            Index = gridRow(grid, Page == piJournal ? int(TJournalModel::colPersId) : int(TSpesenModel::colPersId), Row);
            grid->setCurrentIndex(Index);
            return grid;
        }
        case piPers: {
            TDBGrid *grid = form->PersPage()->RxDBGridPers;
            Index = gridRow(grid, columnOf(grid->Source(), "PersID"), Row);
            grid->setCurrentIndex(Index);
            return grid;
        }
        case piCategory:
        case piUser: {
            TDBGrid *grid = Page == piCategory ? form->CategoryPage()->Grid : form->UserPage()->Grid;
            Index = gridRow(grid, columnOf(grid->Source(), Page == piCategory ? "CatId" : "UserName"), Row);
            grid->setCurrentIndex(Index);
            return grid;
        }
        case piCostPos: {
            Index = node(Row.toLongLong(), Folder);
            // Goes through the form rather than the tree view, as SelectCostNode is also what the
            // menu test uses to choose its node.
            form->SelectCostNode(Index);
            return form->CostPage()->TreeView;
        }
        default:
            return nullptr;
        }
    }

    // As a user does it: the first click of a double click presses the row on its own.
    static void doubleClick(QAbstractItemView *View, const QPoint &At)
    {
        // Item views receive mouse events on their viewport, and visualRect, from which the
        // callers take the point, uses the viewport's coordinates as well.
        QTest::mouseClick(View->viewport(), Qt::LeftButton, {}, At);
        QTest::mouseDClick(View->viewport(), Qt::LeftButton, {}, At);
    }

    std::unique_ptr<TFormPopupCost> picker;
    std::unique_ptr<TFormEdit> edit;
    // The log of what was opened, in order. It is cleared just before a command and joined with
    // ";" afterwards, so a second, unwanted opening would appear in the comparison too.
    QStringList reached;
};

} // namespace

TEST_F(EntryCommands, EachPageOpensItsDialogAsTheRightsAllow)
{
    // Each mask lacks a single right. These two have a name because they take away the right to
    // other people's rows while the user's own rows stay editable.
    const quint32 noChangeAll = AllRights & ~Bit(rbChangeAll);
    const quint32 noExpenseOthers = AllRights & ~Bit(rbExpenseForOthers);
    struct Case {
        const char *name;
        TMainPage page;
        TCommand command;
        quint32 key;
        QVariant row; // journal, expenses: the person of the row; persons, cost tree: the id; ...
        bool folder;
        const char *reached; // empty: nothing opens
        bool refused;    // the status bar says another person's entry may not be changed
    };
    // A missing right shows in two ways. Without bit 8 or 25 another person's row is refused with
    // a message; without the right to the command itself, such as bit 24 for expenses, nothing
    // opens and nothing is said. The root of the tree can't be renamed even with all rights, and
    // the calendar ignores F4 although an edit command is registered for it.
    const Case cases[] = {
        {"journal new", piJournal, cmNew, AllRights, {}, false, "new Journal", false},
        {"journal edit other", piJournal, cmEdit, AllRights, 2, false, "edit Journal 2", false},
        {"journal edit other without bit 8", piJournal, cmEdit, noChangeAll, 2, false, "", true},
        {"journal double click other without bit 8", piJournal, cmDoubleClick, noChangeAll, 3, false, "", true},
        {"journal double click own without bit 8", piJournal, cmDoubleClick, noChangeAll, 1, false, "edit Journal 1", false},
        {"cost new on a folder", piCostPos, cmNew, AllRights, 1, true, "new Kosten", false},
        {"cost new without bit 12", piCostPos, cmNew, AllRights & ~Bit(rbCostNewDelete), 1, true, "", false},
        // The tree's double click works before "Eintrag mutieren" was ever used.
        {"cost double click unit", piCostPos, cmDoubleClick, AllRights, 3, false, "edit Kosten 3", false},
        {"cost double click unit without bit 11", piCostPos, cmDoubleClick, AllRights & ~Bit(rbCostChange), 3, false, "", false},
        {"cost double click folder", piCostPos, cmDoubleClick, AllRights, 2, true, "budget Kunde A", false},
        {"cost edit unit", piCostPos, cmEdit, AllRights, 2, false, "edit Kosten 2", false},
        {"cost edit unit without bit 11", piCostPos, cmEdit, AllRights & ~Bit(rbCostChange), 2, false, "", false},
        {"cost edit folder renames", piCostPos, cmEdit, AllRights, 2, true, "rename Kunde A", false},
        {"cost edit root stays", piCostPos, cmEdit, AllRights, 0, true, "", false},
        {"persons new", piPers, cmNew, AllRights, {}, false, "new Personal", false},
        {"persons new without bit 14", piPers, cmNew, AllRights & ~Bit(rbPersonalNewDelete), {}, false, "", false},
        {"persons edit", piPers, cmEdit, AllRights, 3, false, "edit Personal Carla", false},
        {"persons edit without bit 13", piPers, cmEdit, AllRights & ~Bit(rbPersonalChange), 3, false, "", false},
        {"persons double click", piPers, cmDoubleClick, AllRights, 2, false, "edit Personal Beat", false},
        {"persons double click without bit 13", piPers, cmDoubleClick, AllRights & ~Bit(rbPersonalChange), 2, false, "", false},
        {"categories new", piCategory, cmNew, AllRights, {}, false, "new Kategorien", false},
        {"categories edit", piCategory, cmEdit, AllRights, 2, false, "edit Kategorien Test", false},
        {"categories double click", piCategory, cmDoubleClick, AllRights, 1, false, "edit Kategorien Entwicklung", false},
        {"users new", piUser, cmNew, AllRights, {}, false, "new Benutzer", false},
        {"users double click", piUser, cmDoubleClick, AllRights, QStringLiteral("BEAT"), false, "edit Benutzer BEAT", false},
        {"expenses new", piSpesen, cmNew, AllRights, {}, false, "new Spesen", false},
        {"expenses new without bit 24", piSpesen, cmNew, AllRights & ~Bit(rbExpenseEdit), {}, false, "", false},
        {"expenses edit other", piSpesen, cmEdit, AllRights, 2, false, "edit Spesen Fremde Spesen", false},
        {"expenses edit other without bit 25", piSpesen, cmEdit, noExpenseOthers, 2, false, "", true},
        {"expenses double click other without bit 25", piSpesen, cmDoubleClick, noExpenseOthers, 2, false, "", true},
        {"expenses double click own without bit 25", piSpesen, cmDoubleClick, noExpenseOthers, 1, false, "edit Spesen Eigene Spesen", false},
        {"expenses double click without bit 24", piSpesen, cmDoubleClick, AllRights & ~Bit(rbExpenseEdit), 1, false, "", false},
        {"calendar new", piCalendar, cmNew, AllRights, {}, false, "new Kalender", false},
        {"calendar edit", piCalendar, cmEdit, AllRights, {}, false, "", false},
        {"analysis new", piAnalyse, cmNew, AllRights, {}, false, "", false},
        {"analysis edit", piAnalyse, cmEdit, AllRights, {}, false, "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The third argument makes person 1 the current user, which decides which rows count as
        // own. It comes before ShowPage so that page and commands are judged by the rights of this
        // case.
        form->SetUser(QStringLiteral("ANNA"), c.key, 1, false);
        ASSERT_TRUE(form->ShowPage(c.page));
        QModelIndex index;
        // An empty QVariant means that the command needs no row. The root of the cost tree has id
        // 0, which is still a valid value and is selected.
        QAbstractItemView *view = c.row.isValid() ? selectRow(c.page, c.row, c.folder, index) : nullptr;
        if (c.row.isValid())
            ASSERT_TRUE(index.isValid());
        // Cleared after the selection, so that the comparison covers the command alone.
        reached.clear();
        switch (c.command) {
        case cmNew:
            // The key goes to the window instead of calling the handler, which includes the
            // shortcut and the enabled state of the menu item in the test.
            QTest::keyClick(form.get(), Qt::Key_F2);
            break;
        case cmEdit:
            QTest::keyClick(form.get(), Qt::Key_F4);
            break;
        case cmDoubleClick: {
            ASSERT_NE(view, nullptr);
            // Must come before visualRect: the rectangle of a row scrolled out of sight lies
            // outside the viewport, and the click would miss it.
            view->scrollTo(index);
            const QPoint at = view->visualRect(index).center();
            doubleClick(view, at);
            break;
        }
        }
        // A folder opened for renaming in place has an editor; Escape ends it without renaming.
        if (QWidget *editor = view ? view->indexWidget(index) : nullptr) {
            // Renaming opens no dialog and so logs nothing by itself. The open editor is the
            // evidence, and the entry is written here, giving "rename Kunde A" for folder 2.
            reached << QStringLiteral("rename ") + index.data().toString();
            QTest::keyClick(editor, Qt::Key_Escape);
        }
        // An empty expected text also proves that nothing at all was opened.
        EXPECT_EQ(reached.join(QLatin1Char(';')), QString::fromUtf8(c.reached));
        if (c.refused) {
            EXPECT_EQ(form->ErrorStatusText(), ViewText::NoRightOthers);
            // Shown for the status timer's 3 seconds.
            EXPECT_TRUE(form->TimerStatus.isActive());
            EXPECT_EQ(form->TimerStatus.interval(), 3000);
        } else {
            // All cases share one window, and a refusal stays up for seconds. A case right after a
            // refused one, such as the double click on an own row, therefore also checks that the
            // old message is gone.
            EXPECT_TRUE(form->ErrorStatusText().isEmpty()) << form->ErrorStatusText().toStdString();
        }
    }
    // No folder was renamed on the way.
    EXPECT_EQ(sql(QStringLiteral("SELECT GroupName FROM CostGrp WHERE GroupID = 2")), QStringLiteral("Kunde A"));
}

TEST_F(EntryCommands, PersonDialogShowsTheSameBalanceFromF4AndADoubleClick)
{
    // The person command as the start-up registers it: the dialog on the person table's row.
    TFormEditPers dialog(&dm, form.get());
    // Both commands hold a reference to the local dialog, so they may be triggered only while this
    // test body runs.
    form->SetEntryCommands(piPers, [&dialog] { dialog.New(); }, [&dialog] { dialog.MutatePersTableRow(); });
    ASSERT_TRUE(form->ShowPage(piPers));
    QStringList shown;
    auto readAndCancel = [&] {
        // Has to be set up before the command, because the modal dialog blocks the caller until it
        // closes. The timer then fires inside the dialog's own event loop. Cancelling stands
        // outside the if; should the dialog not be the active one, nothing is read and the count
        // of two below fails.
        QTimer::singleShot(0, &dialog, [&] {
            if (QApplication::activeModalWidget() == &dialog)
                shown << QStringLiteral("%1 %2 %3:%4 %5")
                             .arg(dialog.EditFirstName->text())
                             .arg(dialog.CheckBoxBalanceForward->isChecked() ? "ab" : "ohne")
                             .arg(dialog.EditSaldo->text())
                             .arg(dialog.EditSaldoMin->value())
                             .arg(dialog.DateTimePicker->date().toString(Qt::ISODate));
            dialog.ButtonCancelClick();
        });
    };
    QModelIndex index;
    QAbstractItemView *grid = selectRow(piPers, 2, false, index);
    ASSERT_TRUE(index.isValid());
    readAndCancel();
    QTest::keyClick(form.get(), Qt::Key_F4);
    // Another person in between, so that the double click has to move the table back.
    QModelIndex other;
    selectRow(piPers, 1, false, other);
    readAndCancel();
    doubleClick(grid, grid->visualRect(index).center());
    // ASSERT, because the next lines index both entries.
    ASSERT_EQ(shown.size(), 2);
    // The balance of -12500 is -1.25 hours and is split into hours "-1" and minutes 15, with the
    // sign in the hours field. The date is the fixture's Monday, from which the balance is carried
    // forward.
    EXPECT_EQ(shown[0], QStringLiteral("Beat ab -1:15 2024-12-16"));
    EXPECT_EQ(shown[1], shown[0]);
}

TEST_F(EntryCommands, SidFindsEachKindOfRowAndReportsAnUnknownOne)
{
    // A tool of the debug mode only.
    EXPECT_FALSE(form->MenuGotoSID->isVisible());
    EXPECT_FALSE(form->MenuGotoSID->isEnabled());
    form->ShowDebugViews(true);
    ASSERT_TRUE(form->MenuGotoSID->isVisible());
    ASSERT_TRUE(form->MenuGotoSID->isEnabled());

    QString answer;
    bool cancel = false;
    int asked = 0;
    // Stands in for the input box. It captures by reference, so the test changes answer and cancel
    // later without setting the hook again, and asked shows that the question was really put.
    form->InputSID = [&](QString &sid) {
        ++asked;
        sid = answer;
        return !cancel;
    };
    QStringList messages;
    // Collects the messages, so a test can check both their text and that there was none.
    form->ShowMessage = [&](TMessageType, const QString &text) { messages << text; };

    struct Case {
        const char *sid;
        TMainPage page;    // the page shown afterwards
        const char *shown; // what is selected there; empty: the message
    };
    // The order matters, as each search starts from the page the last one left. C3 leads from the
    // categories back to the cost page, and the searches after it, which find nothing, are
    // expected to leave that page showing. The blanks around P2 check that the input is trimmed.
    const Case cases[] = {
        {"C1", piCostPos, "unit 1 Projekt Alfa"},
        {"G2", piCostPos, "folder 2 Kunde A"},
        {"P3", piPers, "person 3 Carla"},
        {" P2 ", piPers, "person 2 Beat"},
        {"K2", piCategory, "category 2 Test"},
        {"C3", piCostPos, "unit 3 Schulung"},
        {"X9", piCostPos, ""},
        // Spliced into the statement, this would match every row.
        {"' OR '1'='1", piCostPos, ""},
        {"", piCostPos, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sid);
        answer = QString::fromLatin1(c.sid);
        messages.clear();
        form->MenuGotoSID->trigger();
        EXPECT_EQ(form->ActivePage(), c.page);
        QString shown;
        switch (form->ActivePage()) {
        case piCostPos: {
            const QModelIndex n = form->SelectedCostIndex();
            // Units and folders have separate ids, so the text includes the kind of node: C1 must
            // give "unit 1", not folder 1.
            shown = QStringLiteral("%1 %2 %3")
                        .arg(n.data(GroupTreeIsGroupRole).toBool() ? "folder" : "unit")
                        .arg(n.data(GroupTreeIdRole).toLongLong())
                        .arg(n.data().toString());
            break;
        }
        case piPers:
            shown = QStringLiteral("person %1 %2").arg(dm.PersTable().CurrentKey()).arg(currentRow(piPers));
            // The grid shows the row the table stands on.
            EXPECT_EQ(form->PersPage()->RxDBGridPers->CurrentRow(), dm.PersTable().CurrentRow());
            break;
        case piCategory:
            shown = QStringLiteral("category %1 %2").arg(dm.CatTable().CurrentKey()).arg(currentRow(piCategory));
            EXPECT_EQ(form->CategoryPage()->Grid->CurrentRow(), dm.CatTable().CurrentRow());
            break;
        default:
            break;
        }
        if (!*c.shown) {
            // Exactly one message, with the trimmed input. For the empty input the text has two
            // blanks in a row, where the identifier would stand. What is selected isn't compared
            // in this case.
            EXPECT_EQ(messages, QStringList{QStringLiteral("SID %1 not found").arg(answer.trimmed())});
        } else {
            EXPECT_TRUE(messages.isEmpty());
            EXPECT_EQ(shown, QString::fromUtf8(c.shown));
        }
    }
    // The picture is for looking at; whether it could be saved is not checked.
    form->grab().save(TestSupport::ScreenshotPath(QStringLiteral("main-sid-found.png")));

    // Cancelled: nothing moves, nothing is said.
    ASSERT_TRUE(form->ShowPage(piPers));
    // C1 exists and lies on another page than the persons, so a cancel that was ignored would show
    // as a change of page.
    cancel = true;
    answer = QStringLiteral("C1");
    messages.clear();
    const int before = asked;
    form->MenuGotoSID->trigger();
    // Without this count the test would also pass if the command had done nothing at all.
    EXPECT_EQ(asked, before + 1);
    EXPECT_EQ(form->ActivePage(), piPers);
    EXPECT_TRUE(messages.isEmpty());

    // The real input box, cancelled the same way.
    form->InputSID = nullptr;
    QString caption, prompt;
    // Queued before the trigger, since the box blocks until it is closed. If another modal window
    // or none is active, both texts stay empty and the comparisons below fail.
    QTimer::singleShot(0, form.get(), [&] {
        if (auto *box = qobject_cast<QInputDialog *>(QApplication::activeModalWidget())) {
            caption = box->windowTitle();
            prompt = box->labelText();
            // A text that would be found, so the unchanged page proves that the rejection counts
            // and not the content of the field.
            box->setTextValue(QStringLiteral("C1"));
            box->grab().save(TestSupport::ScreenshotPath(QStringLiteral("main-sid-input.png")));
            box->reject();
        }
    });
    form->MenuGotoSID->trigger();
    EXPECT_EQ(caption, QStringLiteral("Search for SID"));
    EXPECT_EQ(prompt, QStringLiteral("Enter SID"));
    EXPECT_EQ(form->ActivePage(), piPers);
    EXPECT_TRUE(messages.isEmpty());

    // Debug mode off: the command is gone again.
    form->ShowDebugViews(false);
    EXPECT_FALSE(form->MenuGotoSID->isVisible());
    EXPECT_FALSE(form->MenuGotoSID->isEnabled());
}

TEST_F(EntryCommands, MenuCommandsReachTheirTargetsByPageAndRights)
{
    // The hook gets the dialog before it closes. The rejection is queued so that it runs in the
    // dialog's event loop, which lets the blocked F3 key press return.
    form->SearchOpened = [this](TFormSearch &search) {
        reached << (search.ExpenseMode ? QStringLiteral("search expenses") : QStringLiteral("search journal"));
        QTimer::singleShot(0, &search, &QDialog::reject);
    };
    TCostPage *costPage = form->CostPage();
    // Supplies the search text of the tree and logs that it was asked for, which separates a first
    // search from a repeated one.
    costPage->InputSearchText = [this](QString &text) {
        reached << QStringLiteral("asked");
        text = QStringLiteral("Projekt");
        return true;
    };
    // Logs the question and answers No, so the folder to be deleted is still there afterwards.
    costPage->Ask = [this](TMessageType, const QString &text) {
        reached << text;
        return false;
    };
    auto planner = [this] {
        // The timer is started before the menu item, as the planner is modal and has to be closed
        // from within its own event loop. An entry is made only if the window really is the
        // planner.
        QTimer::singleShot(0, form.get(), [this] {
            if (auto *plan = qobject_cast<TFormTimePlan *>(QApplication::activeModalWidget())) {
                reached << QStringLiteral("planner");
                plan->ButtonClose->click();
            }
        });
        form->MenuPlanner->trigger();
    };
    enum TMenu { mnSearchKey, mnNewFolder, mnDeleteFolder, mnPlanner };
    struct Case {
        const char *name;
        TMenu menu;
        TMainPage page;
        quint32 key;
        // Zero is the root of the tree and a real choice, hence a negative number for leaving the
        // selection alone.
        qint64 node; // the tree node selected first on the cost page; -1: the selection stays
        bool folder;
        bool enabled;
        const char *reached;
    };
    // The two searches on the cost page must stay together and in this order. The first starts at
    // the root, asks for a text, gets "Projekt" and stops at "Projekte". The second keeps that
    // text and selection, does not ask, and goes on to the next match, "Projekt Alfa".
    const Case cases[] = {
        {"F3 journal", mnSearchKey, piJournal, AllRights, -1, false, true, "search journal"},
        {"F3 persons", mnSearchKey, piPers, AllRights, -1, false, true, "search journal"},
        {"F3 calendar", mnSearchKey, piCalendar, AllRights, -1, false, true, "search journal"},
        {"F3 expenses", mnSearchKey, piSpesen, AllRights, -1, false, true, "search expenses"},
        // On the cost page the tree search asks only while it has no text.
        {"F3 cost first", mnSearchKey, piCostPos, AllRights, 0, true, true, "asked;Projekte"},
        {"F3 cost again", mnSearchKey, piCostPos, AllRights, -1, false, true, "Projekt Alfa"},
        {"new folder", mnNewFolder, piCostPos, AllRights, 3, true, true, "folder below Intern"},
        {"new folder without bit 12", mnNewFolder, piCostPos, AllRights & ~Bit(rbCostNewDelete), 3, true, false, ""},
        {"new folder on a cost unit", mnNewFolder, piCostPos, AllRights, 2, false, false, ""},
        {"new folder off the cost page", mnNewFolder, piJournal, AllRights, -1, false, false, ""},
        {"delete folder", mnDeleteFolder, piCostPos, AllRights, 4, true, true, "Soll der Ordner \"Leer\" gelöscht werden?"},
        {"delete folder without bit 12", mnDeleteFolder, piCostPos, AllRights & ~Bit(rbCostNewDelete), 4, true, false, ""},
        {"planner", mnPlanner, piJournal, AllRights, -1, false, true, "planner"},
        {"planner without bit 17", mnPlanner, piJournal, AllRights & ~Bit(rbPlanner), -1, false, false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        form->SetUser(QStringLiteral("ANNA"), c.key, 1, false);
        ASSERT_TRUE(form->ShowPage(c.page));
        if (c.node >= 0) {
            const QModelIndex n = node(c.node, c.folder);
            ASSERT_TRUE(n.isValid());
            form->SelectCostNode(n);
        }
        // The function key reaches the main window again once a dialog before has closed.
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        QAction *action = c.menu == mnSearchKey     ? form->MenuSearch
                          : c.menu == mnNewFolder    ? form->MenuNewFolder
                          : c.menu == mnDeleteFolder ? form->MenuDeleteFolder
                                                     : form->MenuPlanner;
        // Checked after user, page and node are set, because all three can decide: a new folder
        // needs bit 12, the cost page and a folder as the selection.
        EXPECT_EQ(action->isEnabled(), c.enabled);
        reached.clear();
        // Taken before the command, so that the deletion case can compare the complete list of
        // folders and not just the one it chose.
        const QString groupsBefore = sql(QStringLiteral("SELECT group_concat(GroupID) FROM CostGrp"));
        switch (c.menu) {
        case mnSearchKey:
            // Searching is tested through its key; the tree search opens no dialog, so on the cost
            // page the node it stops at is logged instead.
            QTest::keyClick(form.get(), Qt::Key_F3);
            if (c.page == piCostPos)
                reached << form->SelectedCostIndex().data().toString();
            break;
        case mnNewFolder:
        case mnDeleteFolder:
            // The menu item as the user reaches it; a disabled one does nothing.
            if (action->isEnabled())
                action->trigger();
            if (c.menu == mnNewFolder) {
                // Joins the new folder to its parent, which proves that it was stored and where.
                // If the command was disabled the result is empty and nothing is logged.
                const QString made = sql(QStringLiteral("SELECT p.GroupName FROM CostGrp g JOIN CostGrp p ON p.GroupID = "
                                                        "g.Parent WHERE g.GroupName = 'Neuer Ordner'"));
                if (!made.isEmpty())
                    reached << QStringLiteral("folder below ") + made;
                // The new folder waits for its name in place.
                if (QWidget *editor = costPage->TreeView->indexWidget(form->SelectedCostIndex()))
                    QTest::keyClick(editor, Qt::Key_Escape);
                // Removes the folder again after its editor is closed. Left in place, it would be
                // found by the next case, "new folder without bit 12", and logged as if that case
                // had made it.
                sql(QStringLiteral("DELETE FROM CostGrp WHERE GroupName = 'Neuer Ordner'"));
                // The row was deleted directly in the database, so the tree has to be read again
                // before the next case selects a node.
                form->ReloadCostTree();
            }
            break;
        case mnPlanner:
            if (action->isEnabled())
                planner();
            break;
        }
        EXPECT_EQ(reached.join(QLatin1Char(';')), QString::fromUtf8(c.reached));
        if (c.menu == mnDeleteFolder)
            EXPECT_EQ(sql(QStringLiteral("SELECT group_concat(GroupID) FROM CostGrp")), groupsBefore); // answered No
    }
}
