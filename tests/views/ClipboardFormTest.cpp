// The clipboard wizard, read back through QClipboard: durations to decimal hours, the pages of
// each source, separators and trimming, the columns of a grid remembered for the next copy, the
// cost tree's four layouts with a closed folder, a picture of a drawing; lines end with CR LF.
#include "tests/views/PagesFixture.h"

#include "views/ClipboardForm.h"
#include "views/CostPage.h"
#include "views/DBGrid.h"
#include "views/HoursGrid.h"
#include "views/ListPages.h"
#include "views/PieChart.h"

#include <QCheckBox>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>

using namespace PagesFixture;

namespace {

QString clipboardText() { return QApplication::clipboard()->text(); }

// Gives every test the same starting choices. The wizard keeps separator, columns, title line and
// tree layout in one shared state that outlives the dialog, so without the reset in SetUp a test
// would depend on those run before it.
class Clipboard : public Pages {
protected:
    void SetUp() override
    {
        Pages::SetUp();
        ClipboardState() = TClipboardState();
        dm.UseIndustrieMinutes = false;
    }
};

} // namespace

// A duration becomes hours with two decimals, right-aligned to six characters, and the default
// locale supplies the decimal sign. A text that is not a whole duration comes back unchanged, so
// names can pass through the same function.
TEST(DurationToDecimal, ReadsDurationTextsAndLeavesOtherTextsAlone)
{
    struct Case {
        const char *locale, *text, *decimal;
    };
    // 123:06 is 123 + 6 / 60 = 123.10, and -1:15 is -1.25 because the sign covers the minutes too.
    // ":30" has no hours and "Projekt: neu" no digits, so a colon alone is not enough.
    const Case cases[] = {{"de_CH", "     8:30", "  8.50"}, {"de_CH", "-    1:15", " -1.25"},
                          {"de_CH", "   123:06", "123.10"}, {"de_CH", "01:45", "  1.75"},
                          {"de_CH", "Anna Meier", "Anna Meier"}, {"de_CH", ":30", ":30"},
                          {"de_CH", "Projekt: neu", "Projekt: neu"}, {"de_DE", "     8:30", "  8,50"}};
    for (const Case &c : cases) {
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        EXPECT_EQ(DurationToDecimal(QString::fromUtf8(c.text)), QString::fromUtf8(c.decimal)) << c.text;
    }
    // The default locale belongs to the whole process; later tests expect decimals with a point
    // and would fail if de_DE stayed set.
    QLocale::setDefault(QLocale(QStringLiteral("de_CH")));
}

// Runs three wizards on the same grid. Each is a new dialog, so a choice that reappears in the
// next one can only come from the shared state.
TEST_F(Clipboard, HoursGridInEitherFormatAndWithEachSeparator)
{
    ASSERT_TRUE(form->ShowPage(piCostPos));
    TCostPage *page = form->CostPage();
    page->SelectNode(node(1, true)); // Anna 5:00, Beat 4:00, Carla 5:00
    TFormClipboard clip;
    clip.PrepareStringGrid(page->StringGridCost);
    EXPECT_EQ(clip.Page(), TFormClipboard::pgTimeFormat);
    EXPECT_TRUE(clip.TimeHHMM->isChecked());
    // The clipboard is written by the step that leads to the finish page; the first click only
    // moves on to the separators.
    clip.NextClick();
    EXPECT_EQ(clip.Page(), TFormClipboard::pgColumnDel);
    EXPECT_TRUE(clip.Separators[0]->isChecked());
    clip.NextClick();
    EXPECT_EQ(clip.Page(), TFormClipboard::pgFinish);
    // With the tabulator the cells keep the leading blanks of the grid; the comma case below has
    // them removed.
    EXPECT_EQ(clipboardText(), QStringLiteral("Total Stunden\t    14:00\r\nAnna Muster\t     5:00\r\n"
                                              "Beat Keller\t     4:00\r\nCarla Brunner\t     5:00\r\n"));
    EXPECT_FALSE(clip.ButtonNext->isEnabled());
    EXPECT_EQ(clip.ButtonClose->text(), QStringLiteral("Schliessen"));
    EXPECT_TRUE(clip.FinishText->text().contains(QStringLiteral("Windows-Anwendungen")));

    // The comma: the cells after the first are trimmed; the decimal format converts them.
    TFormClipboard comma;
    comma.PrepareStringGrid(page->StringGridCost);
    EXPECT_TRUE(comma.Separators[0]->isChecked()); // remembered: the tabulator
    comma.Separators[1]->setChecked(true);
    comma.NextClick();
    comma.NextClick();
    EXPECT_EQ(clipboardText(), QStringLiteral("Total Stunden,14:00\r\nAnna Muster,5:00\r\nBeat Keller,4:00\r\n"
                                              "Carla Brunner,5:00\r\n"));
    // The decimal texts have blanks again although the separator is a comma, because the
    // conversion pads to six characters: 14:00 becomes \" 14.00\" and 5:00 becomes \"  5.00\".
    TFormClipboard decimal;
    decimal.PrepareStringGrid(page->StringGridCost);
    EXPECT_TRUE(decimal.Separators[1]->isChecked());
    decimal.TimeDecimal->setChecked(true);
    decimal.NextClick();
    decimal.NextClick();
    EXPECT_EQ(clipboardText(), QStringLiteral("Total Stunden, 14.00\r\nAnna Muster,  5.00\r\nBeat Keller,  4.00\r\n"
                                              "Carla Brunner,  5.00\r\n"));
}

TEST_F(Clipboard, AnEmptyGridHasNothingToCopy)
{
    THoursGrid empty;
    // A known text goes in first, so that the check at the end can tell an untouched clipboard
    // from one that was emptied.
    QApplication::clipboard()->setText(QStringLiteral("vorher"));
    TFormClipboard clip;
    clip.PrepareStringGrid(&empty);
    EXPECT_EQ(clip.Page(), TFormClipboard::pgNoData);
    // The dialog itself is not shown here, and isVisible would be false for all its children.
    // isVisibleTo asks whether the button would appear if the dialog did.
    EXPECT_FALSE(clip.ButtonNext->isVisibleTo(&clip));
    EXPECT_FALSE(clip.ButtonBack->isVisibleTo(&clip));
    EXPECT_EQ(clip.ButtonClose->text(), QStringLiteral("Schliessen"));
    EXPECT_EQ(clipboardText(), QStringLiteral("vorher"));
}

// Copies two selected rows with chosen columns, then all rows. The second dialog starts from the
// column and separator choices of the first.
TEST_F(Clipboard, GridColumnsAreChosenAndRememberedAndDurationsOfSelectedRowsConverted)
{
    ASSERT_TRUE(form->ShowPage(piJournal));
    TPeriodListPage *journal = form->JournalPage();
    TDBGrid *grid = journal->Grid;
    // The first two rows of the journal (in date order).
    grid->selectionModel()->select(QItemSelection(grid->model()->index(0, 0), grid->model()->index(1, 0)),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The indexes above cover only column 0; the Rows flag extends the selection to whole rows.
    TFormClipboard clip;
    clip.PrepareDBGrid(grid, true, false);
    EXPECT_EQ(clip.Page(), TFormClipboard::pgTimeFormat);
    clip.TimeDecimal->setChecked(true);
    clip.NextClick();
    ASSERT_EQ(clip.Page(), TFormClipboard::pgColSelect);
    QStringList titles;
    for (int i = 0; i < clip.ColumnList->count(); ++i)
        titles << clip.ColumnList->item(i)->text();
    EXPECT_EQ(titles, QStringList({QStringLiteral("Datum"), QStringLiteral("Startzeit"), QStringLiteral("Endzeit"),
                                   QStringLiteral("Zeit"), QStringLiteral("Personal"), QStringLiteral("Kostenstelle"),
                                   QStringLiteral("Kat."), QStringLiteral("Beschreibung")}));
    // Keep Datum, Zeit and Personal: the grid's last column is left out, so the lines end
    // without a separator.
    for (int i = 0; i < clip.ColumnList->count(); ++i)
        if (!QStringList({QStringLiteral("Datum"), QStringLiteral("Zeit"), QStringLiteral("Personal")})
                 .contains(clip.ColumnList->item(i)->text()))
            clip.ColumnList->item(i)->setCheckState(Qt::Unchecked);
    clip.NextClick();
    clip.Separators[2]->setChecked(true);
    // Goes back and forward once to show that neither the columns nor the separator is lost. The
    // first click after it leads to the separators again and the second one copies.
    clip.BackClick();
    EXPECT_EQ(clip.Page(), TFormClipboard::pgColSelect);
    clip.NextClick();
    clip.NextClick();
    EXPECT_EQ(clipboardText(), QStringLiteral("Datum;Zeit;Personal\r\n16.12.24;  2.00;Anna Muster\r\n"
                                              "16.12.24;  4.00;Beat Keller\r\n"));

    // The next copy offers the same columns; all rows ignore the decimal format.
    TFormClipboard all;
    // For all rows the time format page is skipped. TimeDecimal is set further down all the same,
    // and the expected 02:00 shows that it has no effect.
    all.PrepareDBGrid(grid, false, true);
    EXPECT_EQ(all.Page(), TFormClipboard::pgColSelect);
    EXPECT_FALSE(all.IsColumnSelected(QStringLiteral("Startzeit")));
    EXPECT_TRUE(all.IsColumnSelected(QStringLiteral("Zeit")));
    EXPECT_TRUE(all.Separators[2]->isChecked());
    all.TitleLine->setChecked(false);
    all.TimeDecimal->setChecked(true);
    all.NextClick();
    all.NextClick();
    const QString text = clipboardText();
    // Without the title line each row ends in exactly one line break, so their number must equal
    // the journal rows of that week. The upper date limit is exclusive.
    EXPECT_EQ(text.count(QStringLiteral("\r\n")),
              sql(QStringLiteral("SELECT count(*) FROM Journal WHERE ActDate >= %1 AND ActDate < %2").arg(Monday).arg(NextMonday))
                  .toInt());
    EXPECT_TRUE(text.startsWith(QStringLiteral("16.12.24;02:00;Anna Muster\r\n")));
    EXPECT_FALSE(ClipboardState().TitleLine);
}

// Layout 0 lists the units alone and layout 1 adds the folder. Layout 2 puts folder paths and
// units in two columns, and layout 3 indents by one separator per level. A closed folder keeps its
// own line in the last two layouts, but its contents are left out.
TEST_F(Clipboard, TheCostTreeInItsFourLayoutsWithoutWhatIsClosed)
{
    ASSERT_TRUE(form->ShowPage(piCostPos));
    TCostPage *page = form->CostPage();
    page->ExpandWholeTree();
    // Must follow the expanding, which would open this folder again.
    page->TreeView->collapse(node(2, true)); // "Kunde A" closed: "Projekt Alfa" is not copied
    struct Case {
        int layout;
        QString text;
    };
    // The root's units first (Alt, Beratung), then its folders in order, each with its units
    // and then its folders.
    const Case cases[] = {
        {0, QStringLiteral("Alt\r\nBeratung\r\nSchulung\r\nSupport\r\n")},
        {1, QStringLiteral("Alt;\r\nBeratung;\r\nSchulung;Intern\r\nSupport;Projekte\r\n")},
        {2, QStringLiteral(";Alt\r\n;Beratung\r\n/Intern\r\n;Schulung\r\n/Leer\r\n/Projekte\r\n;Support\r\n/Projekte/Kunde A\r\n")},
        {3, QStringLiteral("Alt\r\nBeratung\r\n/Intern\r\n;Schulung\r\n/Leer\r\n/Projekte\r\n;Support\r\n;/Projekte/Kunde A\r\n")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.layout);
        TFormClipboard clip;
        clip.PrepareTreeView(page->TreeView);
        EXPECT_EQ(clip.Page(), TFormClipboard::pgCostUnit);
        clip.TreeLayouts[c.layout]->setChecked(true);
        clip.NextClick();
        // Layout 0 has a single column, so there is nothing to separate and the wizard goes
        // straight to the finish page.
        if (c.layout > 0) {
            ASSERT_EQ(clip.Page(), TFormClipboard::pgColumnDel);
            clip.Separators[2]->setChecked(true);
            clip.NextClick();
        }
        EXPECT_EQ(clip.Page(), TFormClipboard::pgFinish);
        EXPECT_EQ(clipboardText(), c.text);
        EXPECT_EQ(ClipboardState().TreeLayout, c.layout);
    }
}

TEST_F(Clipboard, ADrawingIsCopiedAsAPictureOfItsSize)
{
    // The window is shown first so that its layout gives the chart its real size, which is
    // compared with the picture below.
    form->show();
    ASSERT_TRUE(form->ShowPage(piCostPos));
    form->CostPage()->SelectNode(node(0, true));
    QWidget *chart = form->CostPage()->ChartCosPos;
    TFormClipboard clip;
    // A picture offers no choices, so it is copied at once and the wizard opens on its last page
    // without a click.
    clip.PreparePaintBox(chart);
    EXPECT_EQ(clip.Page(), TFormClipboard::pgFinish);
    EXPECT_TRUE(clip.bGraphics);
    EXPECT_TRUE(clip.FinishText->text().startsWith(QStringLiteral("Das Bild wurde")));
    EXPECT_TRUE(clip.FinishText->text().contains(QStringLiteral("die Grafik in anderen")));
    const QImage image = QApplication::clipboard()->image();
    // A widget's size is in logical pixels and the picture's in device pixels; on a screen with
    // ratio 2 the picture is twice as wide and high.
    EXPECT_EQ(image.size(), chart->size() * chart->devicePixelRatio());
    EXPECT_FALSE(clip.ButtonNext->isVisibleTo(&clip));
}
