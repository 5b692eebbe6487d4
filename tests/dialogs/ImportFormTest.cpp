// The import window: its list and bar during and after an import, the wait for "&Ok", a stop
// that leaves the window open, and a cancelled file dialog.
#include "base/Cp1252.h"
#include "data/MainData.h"
#include "dialogs/ImportForm.h"
#include "tests/dialogs/ImportFixtures.h"
#include "tests/reports/ExportFixture.h"
#include "tests/support/TestSupport.h"

#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace ExportFixture;
using ImportFixtures::ScriptedAsker;

namespace {

// Each test gets its own database in a new folder, filled with the master data, and a form that is
// tied to it but not yet started.
class ImportFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = TestSupport::NewTempDir();
        OpenEmpty(dm, QDir(folder).filePath(QStringLiteral("Horalog.sdb")));
        FillMasterData(dm);
        form = std::make_unique<TFormImport>(&dm);
        form->Asker = &asker;
        // A fixed day keeps the reading of two-digit years independent of the date on which the
        // tests run.
        form->Today = QDate(2026, 12, 18);
    }
    // Writes the lines in code page 1252 with CR LF after each, the last included, so an umlaut is
    // a single byte in the file. A second call in the same test overwrites the first file, as the
    // name is fixed.
    QString file(const QStringList &lines)
    {
        const QString name = QDir(folder).filePath(QStringLiteral("daten.csv"));
        TestDb::WriteFile(name, StrToCp1252(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
        return name;
    }

    // The order counts: members are destroyed in reverse, so the form goes before the asker and
    // the database object whose addresses it was given.
    TDataMain dm;
    QString folder;
    ScriptedAsker asker;
    std::unique_ptr<TFormImport> form;
};

// The doubled quotes stand for single ones inside the value: Er sagte "Grüezi".
const QString Line1 = QStringLiteral("04.03.24,08:00:00,12:00:00,4:00,\"Er sagte \"\"Grüezi\"\"\",\"Jürg Müller\","
                                     "\"Projekte/Kunde A/Beratung\",BER");
// A whole day: start and end are both 00:00:00 and the hours field says 24:00. The bar inside the
// text stands for a line break.
const QString Line2 = QStringLiteral("05.03.24,00:00:00,00:00:00,24:00,\"Zeile 1|Zeile 2\",\" Meier\",\"Büro\", - ");
const QString Line3 = QStringLiteral("EXP2,05.03.24,\"Fahrt\",\"Jürg Müller\",\"Projekte/Kunde A/Beratung\",\"-2\", "
                                     "50.00,0,  0.70,71.43,\"km\"");

} // namespace

TEST_F(ImportFormTest, ShowsEveryLineAndWaitsForOk)
{
    const QString name = file({Line1, Line2, Line3});
    form->ChooseFile = [&] { return name; };
    // The checks inside OnWaiting would pass unnoticed if it were not called at all; this flag
    // proves that it was.
    bool waited = false;
    // Runs while Start is still waiting, which is the one moment when the window is visible with
    // the finished import and Ok can be pressed.
    form->OnWaiting = [&] {
        waited = true;
        EXPECT_TRUE(form->isVisible());
        EXPECT_TRUE(form->ButtonOk->isEnabled());
        EXPECT_EQ(form->ProgressBar->value(), 100);
        EXPECT_EQ(form->ListLines->currentIndex().row(), form->Lines->rowCount() - 1);
        TestSupport::ExpectLaidOut(*form);
        form->grab().save(TestSupport::ScreenshotPath(QStringLiteral("import.png")));
        // Ends the wait, so that Start can return and the checks below can run.
        form->ButtonOk->click();
    };
    EXPECT_EQ(form->Start(), TImportRun::irFinished);
    EXPECT_TRUE(waited);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Import"));
    EXPECT_TRUE(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_GE(form->minimumWidth(), 400);
    EXPECT_GE(form->minimumHeight(), 200);
    EXPECT_EQ(form->ButtonOk->text(), QStringLiteral("&Ok"));
    // The padding follows from the widths: "Meier" ends a field of 10 after one separating blank,
    // which makes 6 blanks, and "Büro" ends one of 20, which makes 17. "Jürg Müller" has 11
    // characters and the long project path 25, so both exceed their widths and are shown in full
    // without padding.
    EXPECT_EQ(form->LinesShown(),
              (QStringList{QStringLiteral("Importdatei:") + name,
                           QStringLiteral("04.03.24 08:00:00 Jürg Müller Projekte/Kunde A/Beratung"),
                           // "%8s %8s %10s %20s": the fields right-aligned in their widths.
                           QStringLiteral("05.03.24 00:00:00") + QString(6, ' ') + QStringLiteral("Meier") +
                               QString(17, ' ') + QStringLiteral("Büro"),
                           QStringLiteral("05.03.24 Jürg Müller Projekte/Kunde A/Beratung") + QString(16, ' ') +
                               QStringLiteral("Fahrt"),
                           QStringLiteral("3 Einträge importiert")}));
    EXPECT_EQ(asker.asked(), 0);
}

// Closing the window counts like Ok: the import is already through by then, so the result is
// irFinished and not irStopped.
TEST_F(ImportFormTest, ClosingTheWindowEndsTheWait)
{
    const QString name = file({Line1});
    form->ChooseFile = [&] { return name; };
    form->OnWaiting = [&] { form->close(); };
    EXPECT_EQ(form->Start(), TImportRun::irFinished);
    EXPECT_FALSE(form->isVisible());
}

// The middle line has a date that does not exist, between two good lines. Start returns without
// waiting and leaves the window up, so the reason stays readable.
TEST_F(ImportFormTest, AStopLeavesTheWindowOpenWithOkDisabled)
{
    const QString name = file({Line1, QStringLiteral("31.02.24,08:00:00,09:00:00,1:00,\"x\",\"Jürg Müller\",\"Büro\",BER"),
                               Line2});
    form->ChooseFile = [&] { return name; };
    bool waited = false;
    form->OnWaiting = [&] { waited = true; };
    EXPECT_EQ(form->Start(), TImportRun::irStopped);
    EXPECT_FALSE(waited);
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->ButtonOk->isEnabled());
    const QStringList lines = form->LinesShown();
    // Just the last two lines matter here; those before them belong to the file name and the good
    // first line.
    EXPECT_EQ(lines.mid(lines.size() - 2),
              (QStringList{QStringLiteral("Zeile 2, Feld 1: \"31.02.24\" ist kein gültiges Datum."),
                           QStringLiteral("Der Import wurde abgebrochen; die Einträge vor dieser Zeile sind gespeichert.")}));
    TestSupport::ExpectLaidOut(*form);
    form->grab().save(TestSupport::ScreenshotPath(QStringLiteral("import-stopped.png")));
    EXPECT_EQ(TestDb::Sql(QDir(folder).filePath(QStringLiteral("Horalog.sdb")), QStringLiteral("SELECT COUNT(*) FROM Journal")),
              QStringLiteral("1"));
    form->close();
}

// An empty file name stands for Cancel. The result is irStopped as after a bad line, but here the
// window is not left open and its list stays empty.
TEST_F(ImportFormTest, ACancelledFileDialogImportsNothing)
{
    form->ChooseFile = [] { return QString(); };
    EXPECT_EQ(form->Start(), TImportRun::irStopped);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(form->LinesShown().isEmpty());
}
