// The search criteria frame: what Init fills in, the notifications it gives its owner, and the
// keys of the cost field that open the picker.
#include "data/MainData.h"
#include "dialogs/PopupCostForm.h"
#include "dialogs/SearchFrame.h"
#include "tests/data/CoreFixtures.h"
#include "tests/support/TestSupport.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace CoreFixtures;

namespace {

// Gives each test a shown frame on its own database, not yet filled: the tests call Init
// themselves, with callbacks that count.
class SearchFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        file = MakeDatabase(TestSupport::NewTempDir());
        // The rows go in with falling ids, 4 before 2, 7 before 1 and 3 before 1, so a test can
        // tell order by id from order of insertion.
        Sql(file, QStringLiteral(
                      "INSERT INTO Pers (PersID, FirstName, LastName, ID, Style, SyncID) VALUES "
                      "(4, 'Anna', 'Meier', '', 0, 'P4'), (2, 'Beat', 'Keller', '', 0, 'P2');"
                      "INSERT INTO CostGrp (GroupID, GroupName, Parent, SyncID) VALUES (1, 'Projekte', 0, 'G1'), "
                      "(2, 'Kunde A', 1, 'G2');"
                      "INSERT INTO Cost (CostId, CostName, Color, GroupID, Attrib, SyncID) VALUES "
                      "(7, 'Analyse', 0, 2, 0, 'C7'), (1, 'Beratung', 0, 0, 0, 'C1');"
                      "INSERT INTO Cat (CatId, CatText, ShortText, SyncID) VALUES (3, 'Test', 'TST', 'K3'), "
                      "(1, 'Entwicklung', 'ENT', 'K1');"));
        ASSERT_TRUE(dm.CheckDatabase(file));
        ASSERT_TRUE(dm.ConnectDB(false));
        // Makes Beat Keller, PersID 2, the logged-in person that Init preselects.
        main.personId = 2;
        dm.SetMainForm(&main);
        picker = std::make_unique<TFormPopupCost>(&dm);
        frame = std::make_unique<TFrameSearch>(nullptr, &dm, picker.get());
        frame->resize(500, 300);
        frame->show();
    }
    // The frame was given the picker's address and goes first. main is declared after dm and so
    // destroyed before it; clearing the main form keeps dm from holding an address that no longer
    // exists.
    void TearDown() override
    {
        frame.reset();
        picker.reset();
        dm.SetMainForm(nullptr);
    }
    static QStringList items(QComboBox *combo)
    {
        QStringList out;
        for (int i = 0; i < combo->count(); ++i)
            out << combo->itemText(i);
        return out;
    }

    TDataMain dm;
    RecordingMainForm main;
    QString file;
    std::unique_ptr<TFormPopupCost> picker;
    std::unique_ptr<TFrameSearch> frame;
};

} // namespace

TEST_F(SearchFrameTest, InitFillsTheCriteriaFromTheTablesAndTheMainWindow)
{
    int changes = 0, texts = 0;
    frame->Init([&] { ++changes; }, [&] { ++texts; }, true, false);
    EXPECT_TRUE(frame->Initialized);
    EXPECT_EQ(frame->LabelDateFrom->text(), QStringLiteral("Suchdatum von:"));
    EXPECT_EQ(frame->LabelSearchInCost->text(), QStringLiteral("Kostenstellentext:"));
    // The shown period: the first day and the day after the last.
    EXPECT_EQ(frame->DateEditFrom->date(), QDate(2024, 12, 1));
    EXPECT_EQ(frame->DateEditTo->date(), QDate(2025, 1, 1));
    // Table order, the logged-in user's person chosen.
    EXPECT_EQ(items(frame->ComboBoxPers),
              (QStringList{QStringLiteral("Alle"), QStringLiteral("Beat Keller"), QStringLiteral("Anna Meier")}));
    // Runs parallel to the combo's entries: position 0, "Alle", carries -1, and position 1 the
    // PersID 2.
    EXPECT_EQ(frame->PersList, (QVector<qint64>{-1, 2, 4}));
    EXPECT_EQ(frame->ComboBoxPers->currentIndex(), 1);
    EXPECT_EQ(items(frame->ComboBoxCost),
              (QStringList{QStringLiteral("Alle"), QStringLiteral("Beratung"), QStringLiteral("Projekte/Kunde A/Analyse")}));
    // Indexed by CostId and holding combo positions: CostId 1 is at position 1 and CostId 7 at
    // position 2, after "Alle" at 0. Ids without a unit read -1.
    EXPECT_EQ(frame->CostIndex, (QVector<int>{-1, 1, -1, -1, -1, -1, -1, 2}));
    EXPECT_EQ(frame->GroupSel, 0);
    EXPECT_TRUE(frame->GroupSelected());
    // Categories ticked in table order, "ohne Kategorie" last.
    ASSERT_EQ(frame->CheckListBoxCat->count(), 3);
    EXPECT_EQ(frame->CheckListBoxCat->item(0)->text(), QStringLiteral("Entwicklung"));
    EXPECT_EQ(frame->CheckListBoxCat->item(2)->text(), QStringLiteral("ohne Kategorie"));
    EXPECT_EQ(frame->CategoryChecks(), (QVector<bool>{true, true, true}));
    EXPECT_EQ(frame->WorkMax, 3);
    // WorkIndex leads from the list row to the CatId and WorkIndex2 back: row 1 holds CatId 3, and
    // entry 3 gives row 1. The row "ohne Kategorie" has no CatId and is in neither.
    EXPECT_EQ(frame->WorkIndex, (QVector<int>{1, 3}));
    EXPECT_EQ(frame->WorkIndex2, (QVector<int>{-1, 0, -1, 1}));
    EXPECT_EQ(frame->WorkText.value(3), QStringLiteral("TST"));
    // Filling the fields changes their values too, but must not reach the owner as if the user had
    // done it.
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(texts, 0);

    // Without categories the list and its label are hidden.
    frame->Init({}, {}, false, false);
    EXPECT_FALSE(frame->CheckListBoxCat->isVisible());
    EXPECT_FALSE(frame->LabelCat->isVisible());
    EXPECT_EQ(frame->CheckListBoxCat->count(), 0);
}

TEST_F(SearchFrameTest, ChangesNotifyTheOwnerAndKeysOfTheCostFieldOpenThePicker)
{
    int changes = 0, texts = 0;
    frame->Init([&] { ++changes; }, [&] { ++texts; }, true, false);
    frame->ComboBoxPers->setCurrentIndex(0);
    EXPECT_EQ(changes, 1);
    frame->CheckListBoxCat->item(1)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(changes, 2);
    // Each keystroke in a text field is a text change; leaving it with a new text a change.
    QTest::keyClicks(frame->EditSearchText, QStringLiteral("abc"));
    EXPECT_EQ(texts, 3);
    EXPECT_EQ(changes, 2);
    // Leaving the field may emit editingFinished by itself. The frame compares with LastText, so a
    // further emission with the same text adds nothing and the count is 3 either way.
    frame->EditSearchText->clearFocus();
    emit frame->EditSearchText->editingFinished();
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(frame->LastText, QStringLiteral("abc"));
    emit frame->EditSearchText->editingFinished();
    EXPECT_EQ(changes, 3);

    // A character typed in the cost field opens the picker and is not taken.
    const QString before = frame->ComboBoxCost->currentText();
    frame->ComboBoxCost->setFocus();
    // In an editable combo the line edit has the focus, so the key goes there and not to the
    // combo.
    QTest::keyClick(frame->ComboBoxCost->lineEdit(), Qt::Key_X);
    EXPECT_TRUE(picker->isVisible());
    EXPECT_EQ(frame->ComboBoxCost->currentText(), before);
    picker->ClosePopup(true);
    // The picker reports its closing only when pending events are handled, hence the wait.
    ASSERT_TRUE(WaitUntil([&] { return changes == 4; }));
    for (int key : {Qt::Key_F2, Qt::Key_Home, Qt::Key_PageDown}) {
        QTest::keyClick(frame->ComboBoxCost->lineEdit(), static_cast<Qt::Key>(key));
        EXPECT_TRUE(picker->isVisible()) << key;
        picker->ClosePopup(true);
        // Lets the queued callback of this closing run before the next key opens the picker again.
        QCoreApplication::processEvents();
    }
}
