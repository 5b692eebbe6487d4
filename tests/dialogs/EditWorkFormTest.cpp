// The category dialog: new and changed categories, the short text kept unique, the order moved
// by id exchanges, and the delete with the questions about the category's journal entries
// (Yes, No, Abort, All), all checked with the sqlite3 tool; its picture.
#include "tests/dialogs/MasterDialogFixtures.h"
#include "dialogs/EditWorkForm.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace MasterDialogs;

namespace {

constexpr qint64 Day = 45642;

class EditWork : public ::testing::Test {
protected:
    void SetUp() override
    {
        m.sql(QStringLiteral("INSERT INTO Cat (CatId, CatText, ShortText, SyncID) VALUES "
                             "(1, 'Entwicklung', 'ENT', 'K1'), (2, 'Test', 'TST', 'K2'), (3, 'Pause', 'PAU', 'K3')"));
        m.dm.SetCatOrder();
        m.dm.CatTable().Refresh();
        form = std::make_unique<TFormEditWork>(&m.dm);
        form->ShowMessage = m.messages.hook();
        form->AskCascade = answers.hook();
        form->MainWindow.NewEntryEnabled = [] { return true; };
    }

    QString cats() const { return m.sql(QStringLiteral("SELECT CatId, CatText, ShortText, SyncID FROM Cat ORDER BY CatId")); }
    // Journal entries of category 2: one of Beat, two of Anna, one of a person who is gone.
    void entriesOfTest()
    {
        for (int i = 0; i < 3; ++i)
            m.entry(i == 0 ? 2 : 1, 1, Day + i, 80000, QStringLiteral("E%1").arg(i));
        m.entry(9, 1, Day + 5, 80000, QStringLiteral("E3"));
        m.sql(QStringLiteral("UPDATE Journal SET CatId = 2"));
        m.entry(1, 1, Day + 9, 90000, QStringLiteral("other category"));
        m.sql(QStringLiteral("UPDATE Journal SET CatId = 1 WHERE Text = 'other category'"));
    }
    QString texts() const { return m.sql(QStringLiteral("SELECT Text FROM Journal ORDER BY ActDate")); }

    TMaster m;
    TCascadeAnswers answers;
    std::unique_ptr<TFormEditWork> form;
};

} // namespace

TEST_F(EditWork, NewAndChangedCategoriesAndTheUniqueShortText)
{
    form->PrepareNew();
    EXPECT_FALSE(form->ButtonDel->isVisibleTo(form.get()));
    EXPECT_FALSE(form->btnShiftUp->isVisibleTo(form.get()));
    EXPECT_FALSE(form->lblOrder->isVisibleTo(form.get()));
    EXPECT_EQ(form->fCatId, 4);
    form->EditName->setText(QStringLiteral("Dokumentation"));
    // The short text of another category is refused; nothing is written.
    form->EditShort->setText(QStringLiteral("TST"));
    form->ButtonOkClick();
    EXPECT_EQ(m.messages.texts, QStringList{QStringLiteral("Das Kürzel TST ist bereits belegt")});
    EXPECT_EQ(m.sql(QStringLiteral("SELECT count(*) FROM Cat")), QStringLiteral("3"));
    // Nor is an empty one.
    form->EditShort->clear();
    form->ButtonOkClick();
    EXPECT_EQ(m.sql(QStringLiteral("SELECT count(*) FROM Cat")), QStringLiteral("3"));
    form->EditShort->setText(QStringLiteral("DOK"));
    form->ButtonOkClick();
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(m.sql(QStringLiteral("SELECT CatText, ShortText FROM Cat WHERE CatId = 4")), QStringLiteral("Dokumentation|DOK"));
    ASSERT_EQ(m.sink.ops(), QList<int>{soInsertOrUpdateCat});

    // An existing category keeps its own short text and takes a new name.
    m.sink.commands.clear();
    TFormEditWork edit(&m.dm);
    edit.ShowMessage = m.messages.hook();
    edit.PrepareMutate(QStringLiteral("Test"), QStringLiteral("TST"), 2);
    edit.EditName->setText(QStringLiteral("Testen"));
    edit.ButtonOkClick();
    EXPECT_EQ(m.sql(QStringLiteral("SELECT CatText, ShortText FROM Cat WHERE CatId = 2")), QStringLiteral("Testen|TST"));
    EXPECT_EQ(m.sink.ops(), QList<int>{soInsertOrUpdateCat});
    // Unchanged: nothing is written.
    m.sink.commands.clear();
    TFormEditWork same(&m.dm);
    same.PrepareMutate(QStringLiteral("Pause"), QStringLiteral("PAU"), 3);
    same.ButtonOkClick();
    EXPECT_TRUE(m.sink.commands.empty());
}

TEST_F(EditWork, TheOrderMovesByExchangingIds)
{
    form->PrepareMutate(QStringLiteral("Entwicklung"), QStringLiteral("ENT"), 1);
    // The first category cannot move up.
    EXPECT_FALSE(form->btnShiftUp->isEnabled());
    EXPECT_TRUE(form->btnShiftDown->isEnabled());
    form->btnShiftDownClick();
    form->btnShiftDownClick();
    EXPECT_EQ(cats(), QStringLiteral("1|Test|TST|K2\n2|Pause|PAU|K3\n3|Entwicklung|ENT|K1"));
    EXPECT_EQ(form->fCatId, 3);
    EXPECT_FALSE(form->btnShiftDown->isEnabled());
    EXPECT_TRUE(form->btnShiftUp->isEnabled());
    EXPECT_EQ(m.sink.ops(), (QList<int>{soExchangeCatIds, soExchangeCatIds}));
    // Cancel keeps the moves and reloads the entry dialog's list.
    int reloads = 0;
    m.dm.RefreshWorkCat = [&reloads] { ++reloads; };
    form->ButtonCancelClick();
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(m.sql(QStringLiteral("SELECT CatId FROM Cat WHERE SyncID = 'K1'")), QStringLiteral("3"));
    m.dm.RefreshWorkCat = nullptr;
}

TEST_F(EditWork, DeletingAsksAboutEveryEntryOfTheCategory)
{
    entriesOfTest();
    struct Case {
        const char *name;
        QList<TCascadeAnswer> answers;
        int asked;
        QString left;     // texts of the journal entries left
        bool catStays;
        bool closed;
    };
    const Case cases[] = {
        {"Abort after two Yes", {caYes, caYes, caAbort}, 3, QStringLiteral("E2\nE3\nother category"), true, false},
        {"one No", {caYes, caNo, caYes, caYes}, 4, QStringLiteral("E1\nother category"), true, true},
        {"All at the second", {caYes, caAll}, 2, QStringLiteral("other category"), false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m.sql(QStringLiteral("DELETE FROM Journal; DELETE FROM Cat WHERE CatId > 3; "
                             "INSERT OR REPLACE INTO Cat (CatId, CatText, ShortText, SyncID) VALUES (2, 'Test', 'TST', 'K2')"));
        m.dm.SetCatOrder();
        entriesOfTest();
        answers.answers = c.answers;
        answers.asked.clear();
        m.sink.commands.clear();
        TFormEditWork dialog(&m.dm);
        dialog.AskCascade = answers.hook();
        dialog.ShowMessage = m.messages.hook();
        dialog.MainWindow.NewEntryEnabled = [] { return true; };
        dialog.PrepareMutate(QStringLiteral("Test"), QStringLiteral("TST"), 2);
        ASSERT_TRUE(dialog.ButtonDel->isVisibleTo(&dialog));
        dialog.ButtonDelClick();
        EXPECT_EQ(answers.asked.size(), c.asked);
        EXPECT_EQ(texts(), c.left);
        EXPECT_EQ(m.sql(QStringLiteral("SELECT count(*) FROM Cat WHERE CatId = 2")), c.catStays ? QStringLiteral("1")
                                                                                               : QStringLiteral("0"));
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.closed);
    }
    // The questions name the entry, its date and its person; one of a person who is gone is asked
    // about too.
    EXPECT_EQ(answers.asked.first(), QStringLiteral("Soll der Eintrag \"E0\" vom 16.12.24 von Beat Keller gelöscht werden?"));
    // After "All" every deleted entry is audited and sent, then the category.
    int deletes = 0;
    for (const auto &cmd : m.sink.commands)
        deletes += cmd.SyncOp == soDeleteJournal ? 1 : 0;
    EXPECT_EQ(deletes, 4);
    EXPECT_EQ(m.sink.commands.back().SyncOp, soDeleteCat);
}

TEST_F(EditWork, ACategoryWithoutEntriesGoesAtOnceAndTheDialogIsLaidOut)
{
    m.sql(QStringLiteral("INSERT INTO Journal (ActDate, StartTime, PersId, CostId, EndTime, Time100Min, Text, CatId) "
                         "VALUES (45642, 80000, 9, 1, 90000, 10000, 'ohne Person', 3)"));
    TFormEditWork dialog(&m.dm);
    dialog.AskCascade = answers.hook();
    dialog.MainWindow.NewEntryEnabled = [] { return false; };
    // Without the right to create entries there is no "Löschen".
    dialog.PrepareMutate(QStringLiteral("Test"), QStringLiteral("TST"), 2);
    EXPECT_FALSE(dialog.ButtonDel->isVisibleTo(&dialog));
    Grab(dialog, QStringLiteral("CategoryDialogMutate"));
    dialog.MainWindow.NewEntryEnabled = [] { return true; };
    dialog.PrepareMutate(QStringLiteral("Test"), QStringLiteral("TST"), 2);
    dialog.ButtonDelClick();
    EXPECT_TRUE(answers.asked.isEmpty());
    EXPECT_EQ(m.sql(QStringLiteral("SELECT count(*) FROM Cat WHERE CatId = 2")), QStringLiteral("0"));
    // An entry of a person who is gone is asked about ("?" for the first name, no last name).
    answers.answers = {caNo};
    TFormEditWork pause(&m.dm);
    pause.AskCascade = answers.hook();
    pause.PrepareMutate(QStringLiteral("Pause"), QStringLiteral("PAU"), 3);
    pause.ButtonDelClick();
    EXPECT_EQ(answers.asked, QStringList{QStringLiteral("Soll der Eintrag \"ohne Person\" vom 16.12.24 von ?  gelöscht werden?")});
    EXPECT_EQ(m.sql(QStringLiteral("SELECT count(*) FROM Cat WHERE CatId = 3")), QStringLiteral("1"));

    TFormEditWork debug(&m.dm);
    m.dm.DebugMode = true;
    debug.PrepareNew();
    Grab(debug, QStringLiteral("CategoryDialogNewDebug"));
    m.dm.DebugMode = false;
}
