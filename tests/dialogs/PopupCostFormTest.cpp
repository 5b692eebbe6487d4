// The cost-unit picker opened under a combo box: the tree it shows, choosing with mouse and keys,
// Escape, the search with F3, and the search frame's mode with "all" and folders.
#include "tests/data/CoreFixtures.h"
#include "data/MainData.h"
#include "dialogs/PopupCostForm.h"
#include "tests/support/TestSupport.h"
#include "dialogs/DialogStrings.h"

#include <QApplication>
#include <QComboBox>
#include <QInputDialog>
#include <QTimer>
#include <QDir>
#include <QStandardItemModel>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace CoreFixtures;

namespace {

// Gives each test its own temporary database and a picker whose message box and search prompt are
// replaced by recorders. The combo and costIndex come from the same fill and go to the picker
// together, so they must be refilled together.
class PopupCostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        file = MakeDatabase(TestSupport::NewTempDir());
        // Units 1 and 5 have group 0 and so sit directly under the root, unit 2 sits in Projekte
        // and unit 3 one level deeper in Kunde A. Unit 4, with Attrib 2, is the inactive one and
        // the only unit in Intern, so that folder drops out of the active tree too.
        Sql(file, QStringLiteral(
                      "INSERT INTO CostGrp (GroupID, GroupName, Parent, SyncID) VALUES "
                      "(1, 'Projekte', 0, 'G1'), (2, 'Kunde A', 1, 'G2'), (3, 'Intern', 0, 'G3');"
                      "INSERT INTO Cost (CostId, CostName, Color, GroupID, Attrib, SyncID) VALUES "
                      "(1, 'Beratung', 0, 0, 0, 'C1'), (2, 'Support', 0, 1, 0, 'C2'), (3, 'Analyse', 0, 2, 0, 'C3'), "
                      "(4, 'Altlast', 0, 3, 2, 'C4'), (5, 'Zeichnen', 0, 0, 0, 'C5');"));
        ASSERT_TRUE(dm.CheckDatabase(file)) << dm.LastCheckText().toStdString();
        ASSERT_TRUE(dm.ConnectDB(false));
        dm.CurrentUserName = QStringLiteral("ANNA");
        picker = std::make_unique<TFormPopupCost>(&dm);
        picker->ShowMessage = [this](TMessageType, const QString &text) { messages << text; };
        // Reads searchText when called, so a test can change the answer between two presses of F3,
        // and counts the calls to show when the picker reuses the earlier text.
        picker->AskSearchText = [this] {
            ++asked;
            return searchText;
        };
        // The entry dialog's list: the active cost units.
        QVector<int> ids;
        QStringList names;
        // The last argument is the combo position of the first unit: 0 here, as nothing stands
        // before the units, and 1 in the search frame's list, where "all" takes position 0.
        const QStringList paths = dm.FillActiveCostCenters(costIndex, names, ids, 0);
        for (int i = 0; i < paths.size(); ++i)
            combo.addItem(paths[i], ids[i]);
        // QComboBox selects the first item added to an empty list; -1 takes that back, so a test
        // can see whether opening the picker chose something.
        combo.setCurrentIndex(-1);
        combo.resize(300, 24);
        combo.show();
    }

    // Members are destroyed in reverse order, which would end combo and costIndex before the
    // picker that was handed their addresses. The reset ends the picker while both still exist.
    void TearDown() override { picker.reset(); }

    // Stops at the first exact hit, which suffices because the captions in the fixture are unique.
    // An absent caption gives an invalid index.
    QModelIndex node(const QString &text) const
    {
        const QModelIndexList found = picker->Model()->match(picker->Model()->index(0, 0), Qt::DisplayRole, text, 1,
                                                             Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? QModelIndex() : found.first();
    }
    // The captions of the tree in tree order, children indented by two blanks.
    QStringList captions(const QModelIndex &parent = QModelIndex(), const QString &indent = QString()) const
    {
        QStringList out;
        for (int r = 0; r < picker->Model()->rowCount(parent); ++r) {
            const QModelIndex index = picker->Model()->index(r, 0, parent);
            out << indent + index.data().toString();
            out << captions(index, indent + QStringLiteral("  "));
        }
        return out;
    }
    void open(bool all = false, bool selectTree = false)
    {
        picker->ShowPopup(&combo, &costIndex, 160, [this] { ++changes; }, all, selectTree);
    }
    void clickNode(const QString &text, bool doubleClick = false)
    {
        const QModelIndex index = node(text);
        ASSERT_TRUE(index.isValid()) << text.toStdString();
        // Opens the collapsed folders above the node and brings its row into view. Without that,
        // visualRect would be empty for a row inside a closed folder and the click would miss it.
        picker->TreeView->scrollTo(index);
        const QPoint at = picker->TreeView->visualRect(index).center();
        if (doubleClick) {
            QTest::mouseClick(picker->TreeView->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(picker->TreeView->viewport(), Qt::LeftButton, {}, at);
        } else {
            QTest::mouseClick(picker->TreeView->viewport(), Qt::LeftButton, {}, at);
        }
    }
    // The callback runs once pending events are handled.
    bool closedWithCallback() { return WaitUntil([this] { return changes > 0; }) && !picker->isVisible(); }

    TDataMain dm;
    QString file;
    std::unique_ptr<TFormPopupCost> picker;
    QComboBox combo;
    QVector<int> costIndex;
    QStringList messages;
    QString searchText;
    int asked = 0;
    // closedWithCallback only asks whether this is above 0, so it must be set back to 0 before a
    // second closing is awaited in one test.
    int changes = 0;
};

} // namespace

TEST_F(PopupCostTest, OpensUnderTheComboWithTheActiveTreeSortedAndOnlyTheRootExpanded)
{
    open();
    ASSERT_TRUE(picker->isVisible());
    // The picker's upper left corner lies on the combo's lower left one, and it is 27 pixels wider
    // than the combo: 327 by 160 for a combo 300 wide.
    EXPECT_EQ(picker->geometry(), QRect(combo.mapToGlobal(QPoint(0, combo.height())), QSize(combo.width() + 27, 160)));
    // Inactive units and folders holding nothing active are not offered.
    EXPECT_EQ(captions(), (QStringList{QStringLiteral("Kostenstellen-Buch"), QStringLiteral("  Beratung"),
                                       QStringLiteral("  Projekte"), QStringLiteral("    Kunde A"),
                                       QStringLiteral("      Analyse"), QStringLiteral("    Support"),
                                       QStringLiteral("  Zeichnen")}));
    EXPECT_TRUE(picker->TreeView->isExpanded(node(QStringLiteral("Kostenstellen-Buch"))));
    EXPECT_FALSE(picker->TreeView->isExpanded(node(QStringLiteral("Projekte"))));
    // Opening chose nothing, not even when the tree got the focus.
    EXPECT_EQ(combo.currentIndex(), -1);
    EXPECT_FALSE(picker->TreeView->selectionModel()->hasSelection());
    const QString shots = TestSupport::ScreenshotFolder();
    picker->TreeView->expandAll();
    EXPECT_TRUE(picker->grab().save(QDir(shots).filePath(QStringLiteral("cost_picker.png"))));
    picker->ClosePopup(false);
    // The callback reports the closing and not a choice: it runs although the combo still has no
    // entry.
    EXPECT_TRUE(closedWithCallback());
    EXPECT_EQ(combo.currentIndex(), -1);
}

TEST_F(PopupCostTest, AClickOnACostUnitChoosesItAndClosesAClickOnAFolderDoesNot)
{
    combo.setCurrentIndex(combo.findText(QStringLiteral("Projekte/Kunde A/Analyse")));
    open();
    // The combo's choice is preselected with its folders opened.
    EXPECT_EQ(picker->TreeView->currentIndex(), node(QStringLiteral("Analyse")));
    EXPECT_TRUE(picker->TreeView->isExpanded(node(QStringLiteral("Kunde A"))));
    clickNode(QStringLiteral("Projekte"));
    EXPECT_TRUE(picker->isVisible());
    EXPECT_EQ(combo.currentText(), QStringLiteral("Projekte/Kunde A/Analyse"));
    clickNode(QStringLiteral("Support"));
    EXPECT_EQ(combo.currentText(), QStringLiteral("Projekte/Support"));
    EXPECT_TRUE(closedWithCallback());
    EXPECT_EQ(changes, 1);
}

TEST_F(PopupCostTest, KeysMoveTheChoiceEnterKeepsItEscapeRestoresTheEarlierOne)
{
    combo.setCurrentIndex(combo.findText(QStringLiteral("Zeichnen")));
    open();
    // Only the root is open, so Up passes over the children of Projekte: from Zeichnen to Projekte
    // and then to Beratung.
    QTest::keyClick(picker->TreeView, Qt::Key_Up); // Projekte, a folder: no choice
    EXPECT_EQ(combo.currentText(), QStringLiteral("Zeichnen"));
    QTest::keyClick(picker->TreeView, Qt::Key_Up); // Beratung
    EXPECT_EQ(combo.currentText(), QStringLiteral("Beratung"));
    // Moving with the keys has already written Beratung into the combo, so Escape has to put back
    // the entry that was current at opening.
    QTest::keyClick(picker->TreeView, Qt::Key_Escape);
    EXPECT_TRUE(closedWithCallback());
    EXPECT_EQ(combo.currentText(), QStringLiteral("Zeichnen"));

    changes = 0;
    open();
    QTest::keyClick(picker->TreeView, Qt::Key_Up);
    QTest::keyClick(picker->TreeView, Qt::Key_Up);
    QTest::keyClick(picker->TreeView, Qt::Key_Return);
    EXPECT_TRUE(closedWithCallback());
    EXPECT_EQ(combo.currentText(), QStringLiteral("Beratung"));
}

TEST_F(PopupCostTest, F3FindsTheNextCaptionContainingTheTextAndAsksAgainAfterAMiss)
{
    open();
    // Starts the search above the first unit. In tree order the captions with a small a are
    // Beratung and Analyse, so three presses give Beratung, Analyse and Beratung again.
    picker->TreeView->setCurrentIndex(node(QStringLiteral("Kostenstellen-Buch")));
    searchText = QStringLiteral("a"); // case-sensitive: not "Kunde A"
    QTest::keyClick(picker->TreeView, Qt::Key_F3);
    EXPECT_EQ(picker->TreeView->currentIndex(), node(QStringLiteral("Beratung")));
    QTest::keyClick(picker->TreeView, Qt::Key_F3);
    EXPECT_EQ(picker->TreeView->currentIndex(), node(QStringLiteral("Analyse")));
    EXPECT_TRUE(picker->TreeView->isExpanded(node(QStringLiteral("Kunde A"))));
    QTest::keyClick(picker->TreeView, Qt::Key_F3); // wraps around
    EXPECT_EQ(picker->TreeView->currentIndex(), node(QStringLiteral("Beratung")));
    // Three presses, one question: after a hit F3 goes on with the same text.
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(messages.isEmpty());

    searchText = QStringLiteral("xyz");
    // Closing and opening drops the earlier text, so the next F3 asks again and gets xyz, the
    // second question. The miss drops it as well, which makes the press after it the third.
    picker->ClosePopup(false);
    open();
    picker->TreeView->setCurrentIndex(node(QStringLiteral("Beratung")));
    QTest::keyClick(picker->TreeView, Qt::Key_F3);
    EXPECT_EQ(messages, QStringList{DialogText::PopupNotFound});
    EXPECT_EQ(picker->TreeView->currentIndex(), node(QStringLiteral("Beratung")));
    searchText = QStringLiteral("Support");
    QTest::keyClick(picker->TreeView, Qt::Key_F3);
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(picker->TreeView->currentIndex(), node(QStringLiteral("Support")));
}

TEST_F(PopupCostTest, TheF3TextBoxLeavesThePickerOpen)
{
    // The real text box: a modal box closes drop-down windows, the picker must come back.
    picker = std::make_unique<TFormPopupCost>(&dm);
    open();
    QString title, label;
    // Must be queued before the key press: keyClick returns only after the text box has been
    // closed, and the zero timer fires inside the box's own event loop.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
        if (!box)
            return;
        title = box->windowTitle();
        label = box->labelText();
        box->setTextValue(QStringLiteral("Support"));
        box->accept();
    });
    QTest::keyClick(picker->TreeView, Qt::Key_F3);
    EXPECT_EQ(title, QStringLiteral("Suche Text in Kostenstellenbaum"));
    EXPECT_EQ(label, QStringLiteral("Text"));
    EXPECT_TRUE(picker->isVisible());
    EXPECT_EQ(picker->TreeView->currentIndex(), node(QStringLiteral("Support")));
    EXPECT_EQ(combo.currentText(), QStringLiteral("Projekte/Support"));
    // Gives a callback that was queued while the box hid the picker the chance to run; the count
    // of 0 shows that this hiding does not pass for a closing.
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, 0);
    QTest::keyClick(picker->TreeView, Qt::Key_Return);
    EXPECT_TRUE(closedWithCallback());
}

TEST_F(PopupCostTest, SearchModeOffersAllAndFolders)
{
    // The search frame's list: "all" first, then every cost unit; positions count from 1.
    QComboBox search;
    search.setEditable(true);
    QVector<int> index, ids;
    QStringList names;
    search.addItem(QStringLiteral("<Alle>"));
    for (const QString &path : dm.FillAllCostCenters(index, names, ids, 1))
        search.addItem(path);
    search.setCurrentIndex(-1);
    search.show();
    picker->ShowPopup(&search, &index, 160, [this] { ++changes; }, true, true);
    EXPECT_TRUE(node(QStringLiteral("Altlast")).isValid());
    EXPECT_TRUE(node(QStringLiteral("Intern")).isValid());

    EXPECT_EQ(search.currentIndex(), -1);
    clickNode(QStringLiteral("Kostenstellen-Buch"));
    EXPECT_TRUE(picker->isVisible());
    // The root stands for "all" and sets position 0, but a single click on it leaves the picker
    // open.
    EXPECT_EQ(search.currentIndex(), 0);
    EXPECT_TRUE(picker->AllSelected(true));
    EXPECT_FALSE(picker->AllSelected(false));
    picker->TreeView->setCurrentIndex(node(QStringLiteral("Altlast")));
    EXPECT_EQ(search.currentText(), QStringLiteral("Intern/Altlast"));
    EXPECT_FALSE(picker->GroupSelected(true));
    picker->TreeView->setCurrentIndex(node(QStringLiteral("Kunde A")));
    EXPECT_EQ(search.currentText(), QStringLiteral("Projekte/Kunde A"));
    // The folder has no entry in the list; GroupSel carries its GroupID instead, 2 for Kunde A.
    EXPECT_EQ(picker->GroupSel, 2);
    EXPECT_TRUE(picker->GroupSelected(true));
    EXPECT_FALSE(picker->AllSelected(true));
    // Folders may be chosen: a double click on one closes the picker.
    clickNode(QStringLiteral("Kunde A"), true);
    EXPECT_TRUE(closedWithCallback());
    EXPECT_EQ(search.currentText(), QStringLiteral("Projekte/Kunde A"));

    // Opened again, the folder in the field is preselected by its path.
    picker->ShowPopup(&search, &index, 160, nullptr, true, true);
    EXPECT_EQ(picker->TreeView->currentIndex(), node(QStringLiteral("Kunde A")));
    // Preselecting the folder is not a choice: GroupSel, 2 before the closing, is -1 after opening
    // although the folder is current.
    EXPECT_EQ(picker->GroupSel, -1);
    picker->ClosePopup(false);
}
