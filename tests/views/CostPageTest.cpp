// The cost and person pages: their figures against the sqlite3 tool's sums, the pie slots of the
// persons' patterns, the budget texts, the coupling of slices and grid rows, and the tree's
// folder commands, drops and search checked in the database.
#include "tests/views/PagesFixture.h"

#include "base/Conversions.h"
#include "views/CostPage.h"
#include "views/HoursGrid.h"
#include "views/PageFigures.h"
#include "views/PersPage.h"
#include "views/PieChart.h"

#include <QLabel>
#include <QSpinBox>
#include <QTest>

using namespace PagesFixture;

namespace {

class CostPage : public Pages {
protected:
    void SetUp() override
    {
        Pages::SetUp();
        ASSERT_TRUE(form->ShowPage(piCostPos));
        page = form->CostPage();
        page->ShowMessage = [this](TMessageType, const QString &text) { messages << text; };
        page->Ask = [this](TMessageType, const QString &text) {
            messages << text;
            return answer;
        };
        page->InputSearchText = [this](QString &text) {
            text = typed;
            return true;
        };
    }

    // Rows of the hours grid after its header, "name|hours".
    QString gridRows(const THoursGrid *grid) const
    {
        QStringList rows;
        for (int r = 1; r < grid->rowCount(); ++r)
            rows << grid->Cell(0, r) + QLatin1Char('|') + grid->Cell(1, r);
        return rows.join(QLatin1Char('\n'));
    }

    // The persons' sums of the week over the given cost units, as the grid writes them.
    QString cliPersonSums(const QString &costIds) const
    {
        const QString rows = sql(QStringLiteral("SELECT p.FirstName || ' ' || p.LastName, sum(j.Time100Min) FROM Journal j "
                                                "JOIN Pers p ON p.PersID = j.PersId WHERE j.ActDate >= %1 AND "
                                                "j.ActDate < %2 AND j.CostId IN (%3) GROUP BY j.PersId "
                                                "HAVING sum(j.Time100Min) > 0 ORDER BY j.PersId")
                                     .arg(Monday).arg(NextMonday).arg(costIds));
        QStringList out;
        for (const QString &line : rows.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            out << line.section(QLatin1Char('|'), 0, 0) + QLatin1Char('|') +
                       Time100MinToStr(false, line.section(QLatin1Char('|'), 1, 1).toLongLong());
        return out.join(QLatin1Char('\n'));
    }

    TCostPage *page = nullptr;
    QStringList messages;
    bool answer = true;
    QString typed;
};

} // namespace

TEST_F(CostPage, FiguresOfFoldersAndCostUnitsEqualTheSqliteToolsSums)
{
    struct Case {
        qint64 id;
        bool folder;
        QString costIds; // the cost units the node covers, listed by hand
        QString title;
    };
    const Case cases[] = {
        // The root: every unit whose folders reach the top (not unit 5 of the missing folder 99).
        {0, true, QStringLiteral("1, 2, 3, 4"), QStringLiteral(" Verzeichnis : Kostenstellen-Buch")},
        {1, true, QStringLiteral("1, 2"), QStringLiteral(" Verzeichnis : Projekte")},
        {2, true, QStringLiteral("1"), QStringLiteral(" Verzeichnis : Kunde A")},
        {3, true, QStringLiteral("3"), QStringLiteral(" Verzeichnis : Intern")},
        {4, true, QStringLiteral("-1"), QStringLiteral(" Verzeichnis : Leer")},
        {1, false, QStringLiteral("1"), QStringLiteral(" Projekte/Kunde A/Projekt Alfa")},
        {4, false, QStringLiteral("4"), QStringLiteral(" Beratung")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        const QModelIndex n = node(c.id, c.folder);
        ASSERT_TRUE(n.isValid());
        page->SelectNode(n);
        EXPECT_EQ(page->LabelCostTitle->text(), c.title);
        EXPECT_EQ(gridRows(page->StringGridCost), cliPersonSums(c.costIds));
        const QString total = sql(QStringLiteral("SELECT coalesce(sum(Time100Min), 0) FROM Journal WHERE ActDate >= %1 "
                                                 "AND ActDate < %2 AND CostId IN (%3)")
                                      .arg(Monday).arg(NextMonday).arg(c.costIds));
        EXPECT_EQ(page->StringGridCost->Cell(0, 0), QStringLiteral("Total Stunden"));
        EXPECT_EQ(page->StringGridCost->Cell(1, 0), Time100MinToStr(false, total.toLongLong()));
        EXPECT_EQ(page->ShapeCost->isVisibleTo(page), !c.folder);
        EXPECT_EQ(page->pnlBudget->isVisibleTo(page), c.folder);
    }
}

TEST_F(CostPage, PersonsOfOnePatternTakeItsSlotsOneCycleApart)
{
    // Anna and Beat have pattern 0, Carla 3, Dario (1) has no hours: slices 0..6, Anna's at
    // 0, Carla's at 3, Beat's at 6, the others null.
    page->SelectNode(node(0, true));
    const TPageFigures &f = page->Figures();
    ASSERT_EQ(f.SliceValues.size(), 7);
    const QStringList names = {QStringLiteral("Anna Muster"), QString(), QString(), QStringLiteral("Carla Brunner"),
                               QString(), QString(), QStringLiteral("Beat Keller")};
    EXPECT_EQ(f.SliceNames, names);
    for (int s : {1, 2, 4, 5})
        EXPECT_EQ(f.SliceValues[s], 0.0) << s;
    EXPECT_EQ(f.SliceValues[0], 60000.0);
    EXPECT_EQ(f.SliceValues[6], 70000.0);
    // The pie draws slot k in pattern k mod 6: the persons' own patterns.
    EXPECT_EQ(page->ChartCosPos->SliceCount(), 7);
    EXPECT_TRUE(page->ChartCosPos->Geometry().Slices()[1].Null());
}

TEST_F(CostPage, ASliceSelectsItsPersonsRowAndARowHighlightsItsSlice)
{
    form->show();
    page->SelectNode(node(0, true));
    QApplication::processEvents();
    // Carla Brunner's label is longer than 8 characters: two lines, found again by her name.
    const TPieGeometry &g = page->ChartCosPos->Geometry();
    const TPieSlice &carla = g.Slices()[3];
    EXPECT_EQ(carla.Label, QStringLiteral("Carla\nBrunner"));
    const QPointF middle = g.EdgeAt(carla.StartAngle + carla.SpanAngle / 2) * 0.5 + g.TopEllipse().center() * 0.5;
    QTest::mouseClick(page->ChartCosPos, Qt::LeftButton, {}, middle.toPoint());
    ASSERT_EQ(page->StringGridCost->currentRow(), 3);
    EXPECT_EQ(page->StringGridCost->Cell(0, 3), QStringLiteral("Carla Brunner"));
    EXPECT_EQ(page->ChartCosPos->Highlight(), 3);
    // A click beside the disc selects no row.
    QTest::mouseClick(page->ChartCosPos, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_TRUE(page->StringGridCost->selectedItems().isEmpty());
    EXPECT_EQ(page->ChartCosPos->Highlight(), -1);
    // Beat's row (the second) highlights his slice, slot 6.
    page->StringGridCost->selectRow(2);
    EXPECT_EQ(page->ChartCosPos->Highlight(), 6);

    // The up-down controls: elevation, and the rotation angle (360 - position) mod 360.
    page->UpDownElevation->setValue(285);
    page->UpDownRotation->setValue(90);
    EXPECT_EQ(page->ChartCosPos->Elevation(), 285);
    EXPECT_EQ(page->ChartCosPos->Rotation(), 270);
}

TEST_F(CostPage, TheBudgetOfAFolderWithoutHoursIsAllUnderspent)
{
    dm.SetCostGroupBudgetPensum(4, 0.5);
    page->SelectNode(node(4, true));
    ASSERT_TRUE(page->pnlBudgetL->isVisibleTo(page));
    // Half of 5 x 8.4 hours.
    EXPECT_EQ(page->StaticTextBudgetSoll->text(), QStringLiteral("    21:00 "));
    EXPECT_EQ(page->StaticTextBudgetDiff->text(), QStringLiteral("    21:00 "));
    EXPECT_EQ(page->lblBudgetBal->text(), QStringLiteral("Budget-Unterschreitung:"));
    EXPECT_EQ(page->lblBudgetDiffPercent->text(), QStringLiteral("0 %"));
    EXPECT_EQ(page->ShapeBudget->palette().color(QPalette::Window), QColor(0, 255, 0));
    // A folder without budget hides the part.
    page->SelectNode(node(3, true));
    EXPECT_FALSE(page->pnlBudgetL->isVisibleTo(page));
}

TEST(BudgetTexts, CaptionsMarksAndTheShareRoundedHalvesToEven)
{
    const QColor face(0xF0, 0xF0, 0xF0);
    struct Case {
        qint64 budget, total;
        const char *budgetText, *difference, *caption, *share;
        QColor mark;
    };
    const Case cases[] = {
        {210000, 0, "    21:00 ", "    21:00 ", "Budget-Unterschreitung:", "0 %", QColor(0, 255, 0)},
        {100000, 100000, "    10:00 ", "     0:00 ", "Budget erreicht:", "100 %", face},
        {100000, 150000, "    10:00 ", "     5:00 ", "Budget-Überschreitung:", "150 %", QColor(255, 0, 0)},
        {400, 1, "     0:02 ", "     0:02 ", "Budget-Unterschreitung:", "0.2 %", QColor(0, 255, 0)}, // 2.5 -> 2
        {400, 3, "     0:02 ", "     0:02 ", "Budget-Unterschreitung:", "0.8 %", QColor(0, 255, 0)}, // 7.5 -> 8
        {80000, 12345, "     8:00 ", "     6:46 ", "Budget-Unterschreitung:", "15.4 %", QColor(0, 255, 0)},
        {10000, 123456, "     1:00 ", "    11:21 ", "Budget-Überschreitung:", "1234.6 %", QColor(255, 0, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.budget) + " / " + std::to_string(c.total));
        const TBudgetTexts t = BudgetTexts(c.budget, c.total, false, face);
        EXPECT_EQ(t.Budget, QString::fromUtf8(c.budgetText));
        EXPECT_EQ(t.Difference, QString::fromUtf8(c.difference));
        EXPECT_EQ(t.Caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(t.Share, QString::fromUtf8(c.share));
        EXPECT_EQ(t.Mark, c.mark);
    }
}

TEST_F(CostPage, PersonPageListsThePersonsUnitsAndCouplesSlicesByPosition)
{
    form->show();
    ASSERT_TRUE(form->ShowPage(piPers));
    TPersPage *pers = form->PersPage();
    // Carla (the third row of the person table).
    ASSERT_TRUE(dm.GotoPersonal(3));
    form->ActualisePersPos();
    QApplication::processEvents();
    EXPECT_EQ(pers->LabelPersTitle->text(), QStringLiteral(" Carla Brunner"));
    const QString expected = sql(QStringLiteral("SELECT j.CostId, sum(j.Time100Min) FROM Journal j JOIN Cost c ON "
                                                "c.CostId = j.CostId WHERE j.PersId = 3 AND j.ActDate >= %1 AND "
                                                "j.ActDate < %2 GROUP BY j.CostId ORDER BY j.CostId")
                                     .arg(Monday).arg(NextMonday));
    QStringList rows;
    for (const QString &line : expected.split(QLatin1Char('\n'))) {
        const qint64 id = line.section(QLatin1Char('|'), 0, 0).toLongLong();
        rows << dm.GetCostPosFullPath(id) + QLatin1Char('|') +
                    Time100MinToStr(false, line.section(QLatin1Char('|'), 1, 1).toLongLong());
    }
    QStringList shown;
    for (int r = 1; r < pers->StringGridPers->rowCount(); ++r)
        shown << pers->StringGridPers->Cell(0, r) + QLatin1Char('|') + pers->StringGridPers->Cell(1, r);
    EXPECT_EQ(shown, rows);
    ASSERT_EQ(rows.first(), QStringLiteral("Projekte/Kunde A/Projekt Alfa|     5:00"));
    // "Projekt Alfa" is labelled in two lines in its colour; its slice selects its row.
    const TPieGeometry &g = pers->ChartPers->Geometry();
    EXPECT_EQ(g.Slices()[0].Label, QStringLiteral("Projekt\nAlfa"));
    const TPieSlice &alfa = g.Slices()[0];
    const QPointF middle = g.EdgeAt(alfa.StartAngle + alfa.SpanAngle / 2) * 0.5 + g.TopEllipse().center() * 0.5;
    QTest::mouseClick(pers->ChartPers, Qt::LeftButton, {}, middle.toPoint());
    EXPECT_EQ(pers->StringGridPers->currentRow(), 1);
    EXPECT_EQ(pers->ChartPers->Highlight(), 0);
    pers->StringGridPers->selectRow(2);
    EXPECT_EQ(pers->ChartPers->Highlight(), 1);
    // A person without hours in the week: an empty grid and pie.
    ASSERT_TRUE(dm.GotoPersonal(4));
    form->ActualisePersPos();
    EXPECT_EQ(pers->StringGridPers->rowCount(), 1);
    EXPECT_EQ(pers->StringGridPers->Cell(1, 0), QStringLiteral("     0:00"));
    EXPECT_EQ(pers->ChartPers->SliceCount(), 0);
}

TEST_F(CostPage, FoldersAreMadeRenamedAndDeletedOnlyWhereAllowed)
{
    auto groups = [this] { return sql(QStringLiteral("SELECT GroupID, GroupName, Parent FROM CostGrp ORDER BY GroupID")); };
    const QString before = groups();

    // The root and a folder that still holds something stay, with the Part's warnings.
    page->SelectNode(node(0, true));
    page->DeleteFolder();
    page->SelectNode(node(1, true));
    page->DeleteFolder();
    EXPECT_EQ(messages, QStringList({QStringLiteral("\"Kostenstellen-Buch\" kann nicht gelöscht werden!"),
                                     QStringLiteral("Der Ordner \"Projekte\" ist nicht leer! ")}));
    // An empty folder: asked; No keeps it, Yes deletes it.
    messages.clear();
    page->SelectNode(node(4, true));
    answer = false;
    page->DeleteFolder();
    EXPECT_EQ(groups(), before);
    answer = true;
    page->DeleteFolder();
    EXPECT_EQ(messages, QStringList({QStringLiteral("Soll der Ordner \"Leer\" gelöscht werden?"),
                                     QStringLiteral("Soll der Ordner \"Leer\" gelöscht werden?")}));
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM CostGrp WHERE GroupID = 4")), QStringLiteral("0"));
    EXPECT_FALSE(node(4, true).isValid());

    // A new folder below "Intern", then renamed in place; the root keeps its name.
    page->SelectNode(node(3, true));
    page->NewFolder();
    const QString id = sql(QStringLiteral("SELECT GroupID FROM CostGrp WHERE GroupName = 'Neuer Ordner' AND Parent = 3"));
    ASSERT_FALSE(id.isEmpty());
    const QModelIndex made = node(id.toLongLong(), true);
    ASSERT_TRUE(made.isValid());
    EXPECT_EQ(made.parent(), node(3, true));
    EXPECT_EQ(page->SelectedNode(), made);
    EXPECT_TRUE(page->RenameFolder(made, QStringLiteral("Weiterbildung")));
    EXPECT_EQ(sql(QStringLiteral("SELECT GroupName FROM CostGrp WHERE GroupID = %1").arg(id)), QStringLiteral("Weiterbildung"));
    EXPECT_FALSE(page->RenameFolder(node(0, true), QStringLiteral("Buch")));
    EXPECT_FALSE(page->RenameFolder(node(3, true), QStringLiteral("   ")));
    EXPECT_EQ(sql(QStringLiteral("SELECT GroupName FROM CostGrp WHERE GroupID = 3")), QStringLiteral("Intern"));
}

TEST_F(CostPage, DropsMoveNodesInTheDatabaseAndRefuseFoldersIntoThemselves)
{
    auto state = [this] {
        return sql(QStringLiteral("SELECT GroupID || ':' || coalesce(Parent, '') FROM CostGrp ORDER BY GroupID")) +
               QLatin1Char('/') + sql(QStringLiteral("SELECT CostId || ':' || GroupID FROM Cost ORDER BY CostId"));
    };
    const QString before = state();
    // A folder onto its own sub-folder: the drag refuses it, and a drop that comes anyway is
    // refused by the data module with the message; nothing moves.
    EXPECT_FALSE(page->CanDrop(node(1, true), node(2, true)));
    EXPECT_FALSE(page->DropNode(node(1, true), node(2, true)));
    EXPECT_EQ(messages, QStringList{QStringLiteral("Ein Ordner darf nicht in sich selbst kopiert werden!")});
    EXPECT_FALSE(page->CanDrop(node(1, true), node(1, true)));
    // Onto a cost unit, and the root anywhere: not accepted.
    EXPECT_FALSE(page->CanDrop(node(4, false), node(2, false)));
    EXPECT_FALSE(page->DropNode(node(4, false), node(2, false)));
    EXPECT_FALSE(page->CanDrop(node(0, true), node(3, true)));
    EXPECT_EQ(state(), before);

    // A cost unit into a folder, a folder into another.
    EXPECT_TRUE(page->CanDrop(node(4, false), node(3, true)));
    ASSERT_TRUE(page->DropNode(node(4, false), node(3, true)));
    EXPECT_EQ(sql(QStringLiteral("SELECT GroupID FROM Cost WHERE CostId = 4")), QStringLiteral("3"));
    EXPECT_EQ(node(4, false).parent(), node(3, true));
    ASSERT_TRUE(page->DropNode(node(2, true), node(3, true)));
    EXPECT_EQ(sql(QStringLiteral("SELECT Parent FROM CostGrp WHERE GroupID = 2")), QStringLiteral("3"));
    EXPECT_EQ(node(1, false).parent().parent(), node(3, true));
    // The folder's hours follow the move.
    page->SelectNode(node(3, true));
    EXPECT_EQ(page->Figures().Total, sql(QStringLiteral("SELECT sum(Time100Min) FROM Journal WHERE ActDate >= %1 AND "
                                                        "ActDate < %2 AND CostId IN (1, 3, 4)")
                                             .arg(Monday).arg(NextMonday))
                                         .toLongLong());
}

TEST_F(CostPage, TreeSearchIsCaseSensitiveAndSaysWhenNothingMoreIsFound)
{
    page->SelectNode(node(0, true));
    typed = QStringLiteral("alfa");
    page->SearchTree(false);
    EXPECT_EQ(messages, QStringList{QStringLiteral("Text nicht gefunden")});
    EXPECT_FALSE(page->MenuSearchAgain->isEnabled());
    EXPECT_TRUE(page->SearchTreeText().isEmpty());

    messages.clear();
    typed = QStringLiteral("Alfa");
    page->SearchTree(false);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(page->SelectedNode(), node(1, false));
    EXPECT_TRUE(page->MenuSearchAgain->isEnabled());
    // Only the selected node holds it: searching on says so and forgets the text.
    page->SearchTree(true);
    EXPECT_EQ(messages, QStringList{QStringLiteral("Text nicht weiter gefunden")});
    EXPECT_FALSE(page->MenuSearchAgain->isEnabled());
    EXPECT_TRUE(page->SearchTreeText().isEmpty());

    // "u" from "Projekte" on: the next node in tree order, wrapping at the end; F3 on the cost
    // page searches on without asking.
    messages.clear();
    typed = QStringLiteral("u");
    page->SelectNode(node(1, true));
    page->SearchTree(false);
    EXPECT_EQ(page->SelectedNode(), node(2, true)); // "Kunde A"
    typed = QStringLiteral("never asked");
    form->MenuSearch->trigger();
    EXPECT_EQ(page->SelectedNode(), node(2, false)); // "Support"
    EXPECT_EQ(page->SearchTreeText(), QStringLiteral("u"));
}
