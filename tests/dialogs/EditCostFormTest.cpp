// The cost-unit dialog: refused names and colours, the attribute bits and the images of the tree
// node, a colour stored negative, the temporary node of a new unit, a store refused by the
// database, and the cascade of a delete. Rows are checked with the sqlite3 shell.
#include "tests/dialogs/MasterDialogFixtures.h"
#include "dialogs/EditCostForm.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>

using namespace MasterDialogs;

namespace {

// The dialog with the main window replaced by lambdas: the tree, the selection and the title
// colour live here, where a test can set and read them. The lambdas hold this, so the object must
// not be copied or moved. The base class is built first, which is why form can take the address of
// dm.
struct TCostDialog : TMaster {
    TFormEditCost form{&dm};
    TCascadeAnswers answers;
    QStandardItemModel tree;
    // Persistent, because the dialog adds and removes nodes while it is selected. It moves along
    // with its row and becomes invalid when the row goes.
    QPersistentModelIndex selected;
    QList<QColor> title;
    TCostDialog()
    {
        form.ShowMessage = messages.hook();
        form.AskCascade = answers.hook();
        form.MainWindow.NewEntryEnabled = [] { return true; };
        form.MainWindow.CostTree = [this] { return &tree; };
        form.MainWindow.SelectedCostNode = [this] { return QModelIndex(selected); };
        form.MainWindow.SelectCostNode = [this](const QModelIndex &node) { selected = node; };
        form.MainWindow.SetCostTitleColour = [this](const QColor &text, const QColor &back) { title = {text, back}; };
        dm.FillGroupTree(&tree);
    }
    // The node of a cost unit or folder, found by its id.
    QModelIndex node(qint64 id, bool folder, const QModelIndex &parent = QModelIndex()) const
    {
        for (int r = 0; r < tree.rowCount(parent); ++r) {
            const QModelIndex i = tree.index(r, 0, parent);
            // The id alone is not enough: units and folders are numbered separately, and the test
            // data has both a unit 2 and a folder 2.
            if (i.data(GroupTreeIdRole).toLongLong() == id && i.data(GroupTreeIsGroupRole).toBool() == folder)
                return i;
            const QModelIndex below = node(id, folder, i);
            if (below.isValid())
                return below;
        }
        return {};
    }
    void open(qint64 id)
    {
        // Selected before PrepareMutate, so that the dialog finds the right node when it asks for
        // the selection.
        selected = node(id, false);
        // One text such as "Beratung|255|0", taken apart again at the bars. The unit has to exist
        // and its name must hold no bar, otherwise the fields below are missing or shifted.
        const QString row = sql(QStringLiteral("SELECT CostName || '|' || Color || '|' || Attrib FROM Cost WHERE CostId = %1").arg(id));
        const QStringList v = row.split(QLatin1Char('|'));
        form.PrepareMutate(v[0], v[1].toInt(), v[2].toInt(), id);
    }
    QString unit(qint64 id) const
    {
        // The shell puts a bar between the columns, so a row reads "Beratung|255|0|0" with the
        // folder id last.
        return sql(QStringLiteral("SELECT CostName, Color, Attrib, GroupID FROM Cost WHERE CostId = %1").arg(id));
    }
};

} // namespace

TEST(EditCostForm, ASlashBecomesABackslashWithItsMessageAndWhiteIsRefused)
{
    TCostDialog d;
    ASSERT_NO_FATAL_FAILURE(d.open(1));
    d.form.show();
    d.form.EditName->setText(QStringLiteral("a/b"));
    // The first OK only corrects the text and reports it; nothing is stored and the dialog stays
    // open for the user to look again.
    d.form.ButtonOkClick();
    EXPECT_EQ(d.form.EditName->text(), QStringLiteral("a\\b"));
    EXPECT_EQ(d.messages.texts, QStringList{QStringLiteral("Das Spezialzeichen \"/\" ist nicht erlaubt!")});
    EXPECT_TRUE(d.form.isVisible());
    EXPECT_EQ(d.unit(1), QStringLiteral("Beratung|255|0|0"));
    EXPECT_TRUE(d.sink.commands.empty());
    // The colour dialog's white is refused the same way.
    d.form.ChooseColour = [](const QColor &) { return QColor(Qt::white); };
    // Takes the colour from the ChooseColour hook, so no colour dialog opens. White is accepted
    // here and refused only by OK.
    d.form.SpeedButtonColClick();
    d.form.ButtonOkClick();
    EXPECT_EQ(d.messages.texts.last(), QStringLiteral("Die Farbe weiss eignet sich nicht für die Darstellung!"));
    EXPECT_TRUE(d.form.isVisible());
    EXPECT_EQ(d.unit(1), QStringLiteral("Beratung|255|0|0"));
    // The second OK stores the name as corrected once a colour is chosen.
    d.form.ChooseColour = [](const QColor &) { return QColor(0, 0, 128); };
    d.form.SpeedButtonColClick();
    // The title of the main window shows the new colour as text on white at once, before OK.
    EXPECT_EQ(d.title, (QList<QColor>{QColor(0, 0, 128), QColor(Qt::white)}));
    d.form.ButtonOkClick();
    EXPECT_FALSE(d.form.isVisible());
    // Blue is the highest of the three bytes, so 128 * 65536 = 8388608. Red is the lowest, which
    // is why the old value 255 was pure red.
    EXPECT_EQ(d.unit(1), QStringLiteral("a\\b|8388608|0|0"));
    // One command in all: the two refused attempts have sent nothing.
    EXPECT_EQ(d.sink.ops(), QList<int>{soInsertOrUpdateCost});
}

TEST(EditCostForm, TheTwoBoxesAreTheAttributeBitsAndTheNodeImages)
{
    struct Case {
        bool active, hours;
        int attrib, image;
    };
    // The bits are set when a box is off: 1 for the hours, 2 for active. The image is 2 + 2 *
    // attrib, so an inactive unit with hours has attrib 2 and image 6.
    const Case cases[] = {{true, true, 0, 2}, {true, false, 1, 4}, {false, true, 2, 6}, {false, false, 3, 8}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.attrib);
        TCostDialog d;
        ASSERT_NO_FATAL_FAILURE(d.open(2));
        d.form.CheckBoxActivate->setChecked(c.active);
        d.form.CheckBoxIstHour->setChecked(c.hours);
        // At once in the tree, before anything is stored.
        const QModelIndex n = d.node(2, false);
        EXPECT_EQ(n.data(GroupTreeImageRole).toInt(), c.image);
        EXPECT_EQ(n.data(GroupTreeSelectedImageRole).toInt(), c.image + 1);
        d.form.EditName->setText(QStringLiteral("Helpdesk"));
        EXPECT_EQ(n.data(Qt::DisplayRole).toString(), QStringLiteral("Helpdesk"));
        d.form.ButtonOkClick();
        // 65280 is 255 * 256, pure green, and the last 2 is the folder; both must survive a change
        // of name and boxes.
        EXPECT_EQ(d.unit(2), QStringLiteral("Helpdesk|65280|%1|2").arg(c.attrib));
        // Reopened, the boxes show the bits again.
        ASSERT_NO_FATAL_FAILURE(d.open(2));
        EXPECT_EQ(d.form.CheckBoxActivate->isChecked(), c.active);
        EXPECT_EQ(d.form.CheckBoxIstHour->isChecked(), c.hours);
    }
}

TEST(EditCostForm, AColourStoredNegativeShowsItsValueAndOkStoresItPositive)
{
    TCostDialog d;
    // Written past the dialog, straight into the table, since the dialog itself stores positive
    // values.
    d.sql(QStringLiteral("UPDATE Cost SET Color = -255 WHERE CostId = 1"));
    ASSERT_NO_FATAL_FAILURE(d.open(1));
    EXPECT_EQ(d.form.Colour(), QColor(255, 0, 0));
    // OK stores although the user touched nothing, because the positive 255 differs from the -255
    // in the row.
    d.form.ButtonOkClick();
    EXPECT_EQ(d.unit(1), QStringLiteral("Beratung|255|0|0"));
    // OK without any change stores nothing.
    d.sink.commands.clear();
    ASSERT_NO_FATAL_FAILURE(d.open(1));
    d.form.ButtonOkClick();
    EXPECT_TRUE(d.sink.commands.empty());
}

TEST(EditCostForm, ANewUnitGoesIntoTheSelectedFolderWithATemporaryNode)
{
    TCostDialog d;
    // A folder selected: the node goes below it, the unit into it.
    d.selected = d.node(2, true);
    d.form.PrepareNew();
    EXPECT_EQ(d.form.fParentId, 2);
    EXPECT_EQ(d.form.EditDir->text(), QStringLiteral("Intern/IT"));
    ASSERT_TRUE(d.form.Node().isValid());
    EXPECT_EQ(d.form.Node().parent(), d.node(2, true));
    // The temporary node already carries the next free id: three units exist, so the new one is 4.
    EXPECT_EQ(d.form.Node().data(GroupTreeIdRole).toLongLong(), 4);
    EXPECT_EQ(QModelIndex(d.selected), d.form.Node());
    // A unit that is not stored yet cannot be deleted. The form is not shown, hence isVisibleTo().
    EXPECT_FALSE(d.form.ButtonDel->isVisibleTo(&d.form));
    d.form.EditName->setText(QStringLiteral("Netz"));
    EXPECT_EQ(d.form.Node().data(Qt::DisplayRole).toString(), QStringLiteral("Netz"));
    // Cancel removes the node again and stores nothing.
    d.form.ButtonCancelClick();
    EXPECT_FALSE(d.node(4, false).isValid());
    EXPECT_EQ(d.sql(QStringLiteral("SELECT COUNT(*) FROM Cost")), QStringLiteral("3"));

    // A cost unit selected: the new one goes beside it.
    d.selected = d.node(2, false);
    d.form.PrepareNew();
    EXPECT_EQ(d.form.fParentId, 2);
    EXPECT_EQ(d.form.Node().parent(), d.node(2, true));
    d.form.EditName->setText(QStringLiteral("Netz"));
    // The cancelled attempt has not used up the number, so this unit gets the id 4 again and its
    // node stays in the tree.
    d.form.ButtonOkClick();
    EXPECT_EQ(d.unit(4), QStringLiteral("Netz|0|0|2"));
    EXPECT_TRUE(d.node(4, false).isValid());

    // Nothing selected: the top level, no node.
    d.selected = QModelIndex();
    d.form.PrepareNew();
    // 0 stands for the top level, and it is stored as the folder id of the unit as well.
    EXPECT_EQ(d.form.fParentId, 0);
    EXPECT_FALSE(d.form.Node().isValid());
    d.form.EditName->setText(QStringLiteral("Oben"));
    d.form.ButtonOkClick();
    EXPECT_EQ(d.unit(5), QStringLiteral("Oben|0|0|0"));
}

TEST(EditCostForm, AStoreTheDatabaseRefusesKeepsTheDialogOpenWithItsMessage)
{
    TCostDialog d;
    // The trigger watches INSERT although unit 1 exists: the dialog stores with an
    // insert-or-update, and its insert part sets the trigger off.
    d.sql(QStringLiteral("CREATE TRIGGER NoSecret BEFORE INSERT ON Cost WHEN NEW.CostName = 'Geheim' "
                         "BEGIN SELECT RAISE(ABORT, 'Geheim ist verboten'); END"));
    ASSERT_NO_FATAL_FAILURE(d.open(1));
    d.form.show();
    d.form.EditName->setText(QStringLiteral("Geheim"));
    d.form.ButtonOkClick();
    EXPECT_TRUE(d.form.isVisible());
    EXPECT_EQ(d.form.EditName->text(), QStringLiteral("Geheim"));
    ASSERT_EQ(d.messages.texts.size(), 1);
    // Only part of the message is compared, so the text around SQLite's own words is free to
    // differ.
    EXPECT_TRUE(d.messages.texts[0].contains(QStringLiteral("Geheim ist verboten"))) << d.messages.texts[0].toStdString();
    EXPECT_EQ(d.unit(1), QStringLiteral("Beratung|255|0|0"));
    // A command goes to the sink only for a change the database has taken.
    EXPECT_TRUE(d.sink.commands.empty());
    d.form.hide();
}

TEST(EditCostForm, TheCascadeOfADeleteFollowsTheAnswers)
{
    struct Case {
        const char *name;
        QList<TCascadeAnswer> answers;
        // The texts expected to remain, joined by commas; empty when no row is left, because the
        // shell prints NULL as nothing.
        const char *journalLeft, *expensesLeft;
        bool unitLeft;
    };
    // Unit 2 has entries a (Anna), b (a person who is gone) and expenses x, y.
    const Case cases[] = {
        {"All on the first question takes everything", {caAll}, "", "", false},
        {"No keeps the unit and that row", {caYes, caNo, caYes, caYes}, "b", "", true},
        {"Abort", {caYes, caAbort}, "b", "x,y", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TCostDialog d;
        d.entry(1, 2, 45000, 80000, QStringLiteral("a"));
        d.entry(7, 2, 45001, 80000, QStringLiteral("b"));
        // Belongs to unit 1 and must outlive every case.
        d.entry(1, 1, 45000, 90000, QStringLiteral("other unit"));
        d.expense(1, 2, 45000, -1, QStringLiteral("x"));
        d.expense(2, 2, 45002, 3, QStringLiteral("y"), 1);
        ASSERT_NO_FATAL_FAILURE(d.open(2));
        d.answers.answers = c.answers;
        d.form.ButtonDelClick();
        EXPECT_EQ(d.sql(QStringLiteral("SELECT group_concat(Text) FROM (SELECT Text FROM Journal WHERE CostId = 2 "
                                       "ORDER BY ActDate)")),
                  QString::fromLatin1(c.journalLeft));
        EXPECT_EQ(d.sql(QStringLiteral("SELECT group_concat(Text) FROM (SELECT Text FROM Expense ORDER BY ActDate)")),
                  QString::fromLatin1(c.expensesLeft));
        // The bool becomes 1 or 0 and is compared with the count of rows.
        EXPECT_EQ(d.sql(QStringLiteral("SELECT COUNT(*) FROM Cost WHERE CostId = 2")), QString::number(c.unitLeft));
        EXPECT_EQ(d.node(2, false).isValid(), c.unitLeft);
        EXPECT_EQ(d.sql(QStringLiteral("SELECT Text FROM Journal WHERE CostId = 1")), QStringLiteral("other unit"));
        EXPECT_TRUE(d.messages.texts.isEmpty()) << d.messages.texts.join('\n').toStdString();
        if (c.answers.first() == caAll) {
            // All: no further question, the expenses included.
            EXPECT_EQ(d.answers.asked.size(), 1);
            // Dependent rows go first and the unit last, so no entry is ever left pointing at a
            // unit that no longer exists.
            EXPECT_EQ(d.sink.ops(), (QList<int>{soDeleteJournal, soDeleteJournal, soDeleteExpense, soDeleteExpense,
                                                soDeleteCost}));
        }
    }
    TCostDialog d;
    d.entry(7, 2, 45001, 80000, QStringLiteral("b"));
    d.expense(2, 2, 45002, 3, QStringLiteral("y"), 1);
    ASSERT_NO_FATAL_FAILURE(d.open(2));
    // Two refusals are enough, one for each row; this part looks only at the wording of the
    // questions.
    d.answers.answers = {caNo, caNo};
    d.form.ButtonDelClick();
    // Day 45001 is 16.03.23 and 45002 the day after. Person 7 does not exist, so a question mark
    // stands in for the name.
    EXPECT_EQ(d.answers.asked, (QStringList{QStringLiteral("Soll der Journal-Eintrag \"b\" vom 16.03.23 von ?  gelöscht werden?"),
                                            QStringLiteral("Soll der Spesen-Eintrag \"y\" vom 17.03.23 von Beat Keller gelöscht werden?")}));
}

TEST(EditCostForm, AFailedDeleteOfTheUnitKeepsItsNode)
{
    TCostDialog d;
    d.sql(QStringLiteral("CREATE TRIGGER KeepSupport BEFORE DELETE ON Cost WHEN OLD.CostId = 2 "
                         "BEGIN SELECT RAISE(ABORT, 'bleibt'); END"));
    ASSERT_NO_FATAL_FAILURE(d.open(2));
    // The unit has no entries here, so no question is asked and the delete reaches the trigger
    // directly.
    d.form.ButtonDelClick();
    EXPECT_EQ(d.messages.texts.value(0), QStringLiteral("Löschen der Kostenstelle wegen fehlenden Datenbankeintrag fehlgeschlagen"));
    // The node may go only once the row is gone; otherwise the tree would hide a unit that still
    // exists.
    EXPECT_TRUE(d.node(2, false).isValid());
    EXPECT_EQ(d.sql(QStringLiteral("SELECT COUNT(*) FROM Cost WHERE CostId = 2")), QStringLiteral("1"));
}

TEST(EditCostForm, TheDialogIsLaidOutWithAndWithoutDebugMode)
{
    TCostDialog d;
    for (bool debug : {false, true}) {
        // Set before the dialog is opened, and the same form is used for both rounds, so the label
        // has to be switched on again after having been hidden.
        d.dm.DebugMode = debug;
        ASSERT_NO_FATAL_FAILURE(d.open(2));
        EXPECT_EQ(d.form.lblSID->isVisibleTo(&d.form), debug);
        // The text is filled in both rounds; debug mode changes only whether it can be seen.
        EXPECT_EQ(d.form.lblSID->text(), QStringLiteral("CostId: 2, GroupId: 2, SID:"));
        Grab(d.form, QStringLiteral("EditCostForm-%1").arg(debug ? QStringLiteral("debug") : QStringLiteral("normal")));
    }
    EXPECT_EQ(d.form.windowTitle(), QStringLiteral("Kostenstelle"));
    EXPECT_EQ(d.form.CheckBoxIstHour->toolTip(),
              QStringLiteral("Journaleinträge dieser Kostenstellen werden bei der Arbeitstunden-Abbrechung nicht summiert"));
}
