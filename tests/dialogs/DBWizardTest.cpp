/*
 * Walks the database wizard from page to page with clicks on its own buttons and checks the page
 * reached, the texts shown and the command line it hands over for the service. Each test first
 * removes or writes first-generation data, because its presence adds a choice and changes the
 * preset. The wizard is then opened through PrepareForm or PrepareSetup, led forward or back, and
 * at the end read through result(), DBFileName and GetInstallCmd(). Folder snapshots taken before
 * and after show that looking at a database leaves its folder as it was.
 */
#include "tests/dialogs/CoreUiFixtures.h"
#include "data/CoreStrings.h"
#include "dialogs/DBWizardForm.h"
#include "base/FormatText.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace CoreUiFixtures;
using TestDb::FillJournal;
using TestDb::LeaveHotJournal;

namespace {

// Taken from HLPaths and not written out, so the expectations hold wherever that path points.
QString defaultFolder() { return HLPaths::DefaultDatabaseFolder(); }

// A real click and not a call of the slot: a disabled button would leave the page as it is and the
// next check would notice. The click is handled before the call returns.
void next(TFormDBWizard &w) { QTest::mouseClick(w.ButtonNext, Qt::LeftButton); }
void back(TFormDBWizard &w) { QTest::mouseClick(w.ButtonBack, Qt::LeftButton); }

QString exe() { return TFormDBWizard::GetInstallExeFileName(); }

} // namespace

// The error page needs both an existing old file and a cleared installer flag. Either condition
// alone ends on the welcome page, which the second and third case show.
TEST(DBWizard, StartPageFollowsTheInstallerFlagAndTheOldFile)
{
    RemoveFirstGeneration();
    const QString existing = MakeDatabase(TestSupport::NewTempDir() + QStringLiteral("/alt/Horalog.sdb"));
    // Only the temporary folder is created; neither "fehlt" nor the file below it exists.
    const QString missing = TestSupport::NewTempDir() + QStringLiteral("/fehlt/Horalog.sdb");
    struct Case {
        const char *name;
        QString old;
        bool installFlag;
        TFormDBWizard::TPage page;
        QString header;
        // Expected preset of the folder field: the old file's own folder on the error page, the
        // default folder on the welcome page.
        QString folder;
        // True expects the choice "existing database" to be preset, false the choice "new
        // database".
        bool searchChosen;
    };
    const Case cases[] = {
        {"existing file", existing, false, TFormDBWizard::pgError, QStringLiteral("Datenbank Fehler!"),
         QFileInfo(existing).absolutePath(), true},
        {"existing file, for the installer", existing, true, TFormDBWizard::pgWelcome,
         QStringLiteral("Willkommen zur Datenbankinstallierung"), defaultFolder(), false},
        {"missing file", missing, false, TFormDBWizard::pgWelcome, QStringLiteral("Willkommen zur Datenbankinstallierung"),
         defaultFolder(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TFormDBWizard w;
        w.PrepareForm(c.old, c.installFlag);
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Horalog Datenbank Assistent"));
        EXPECT_EQ(w.CurrentPage(), c.page);
        EXPECT_EQ(w.LabelHeader->text(), c.header);
        // The old path is filled in on the welcome page as well, even for a file that is missing.
        EXPECT_EQ(w.EditOldPath->text(), c.old);
        EXPECT_EQ(w.EditFolder->text(), c.folder);
        EXPECT_FALSE(w.ButtonBack->isEnabled());
        EXPECT_TRUE(w.ButtonNext->isDefault());
        EXPECT_EQ(w.RadioExisting->isChecked(), c.searchChosen);
        EXPECT_EQ(w.RadioNew->isChecked(), !c.searchChosen);
        // The wizard is not shown in this test, so isVisible() would be false whatever the code
        // does. isVisibleTo() tells whether the button would appear together with the wizard.
        EXPECT_FALSE(w.RadioMigrate->isVisibleTo(&w));
    }
}

// The way to a new database is welcome, choice, demo, folder. The folder holds no database yet, so
// the last click closes the wizard without the hint page.
TEST(DBWizard, NewDatabaseGivesTheServiceCommandLine)
{
    RemoveFirstGeneration();
    for (bool demo : {true, false}) {
        SCOPED_TRACE(demo ? "demo" : "empty");
        // The blank in the name matters: the command is a list of arguments, so a path with a
        // blank has to stay one entry.
        const QString folder = TestSupport::NewTempDir() + QStringLiteral("/Neue Daten");
        TFormDBWizard w;
        w.PrepareForm(TestSupport::NewTempDir() + QStringLiteral("/Horalog.sdb"), true);
        // Without show() the check below that the search button is invisible would hold for the
        // wrong reason.
        w.show();
        next(w);
        ASSERT_EQ(w.CurrentPage(), TFormDBWizard::pgChoice);
        EXPECT_TRUE(w.ButtonBack->isEnabled());
        // No radio button is touched here, so this click also proves that the new database is the
        // preset.
        next(w);
        ASSERT_EQ(w.CurrentPage(), TFormDBWizard::pgDemo);
        EXPECT_TRUE(w.RadioDemo->isChecked()); // demo data is the preset
        if (!demo)
            w.RadioEmpty->setChecked(true);
        next(w);
        ASSERT_EQ(w.CurrentPage(), TFormDBWizard::pgFolder);
        // The comparison is exact, the leading blank of the header included.
        EXPECT_EQ(w.LabelHeader->text(), QStringLiteral(" Select Database Directory"));
        EXPECT_EQ(w.ButtonNext->text(), QStringLiteral("Start"));
        EXPECT_FALSE(w.ButtonSearch->isVisible());
        EXPECT_EQ(w.EditFolder->text(), defaultFolder());
        // Only the folder is entered; the wizard appends the file name, as DBFileName shows below.
        w.EditFolder->setText(folder);
        next(w);
        EXPECT_EQ(w.result(), QDialog::Accepted);
        EXPECT_EQ(w.DBFileName, folder + QStringLiteral("/Horalog.sdb"));
        // Program, order and target file, in this sequence. The demo page decides just the middle
        // entry, InstallDemoHoralog or InstallHoralog.
        EXPECT_EQ(w.GetInstallCmd(),
                  (QStringList{exe(), demo ? QStringLiteral("InstallDemoHoralog") : QStringLiteral("InstallHoralog"),
                               folder + QStringLiteral("/Horalog.sdb")}));
        EXPECT_TRUE(exe().endsWith(QStringLiteral("/HLService")));
    }
}

// A database already in the target folder brings up the hint page before the wizard accepts. A
// file that is no database does not, and neither case may alter the folder.
TEST(DBWizard, NewDatabaseWhereOneExistsAsksFirst)
{
    RemoveFirstGeneration();
    // Mode bits do not bind the root user, so the read-only cases presume an ordinary account.
    const auto readOnly = [](const QString &file) {
        QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    };
    struct Case {
        const char *name;
        std::function<void(const QString &file)> make;
        // Whether the hint page is expected between the folder page and the end.
        bool asks;
        QString reason; // below the question
    };
    const Case cases[] = {
        {"valid database", [](const QString &f) { MakeDatabase(f); }, true, QString()},
        {"file that is no database", [](const QString &f) { WriteFile(f, "kaputt"); }, false, QString()},
        {"database of an unknown version", [](const QString &f) { MakeDatabase(f, QString(), QStringLiteral("9.9")); }, true,
         FormatText(CoreText::WizardWhyUnknownVersion, {QStringLiteral("9.9")})},
        {"read-only database",
         [&](const QString &f) {
             // The order counts: the database has to be written before its write permission is
             // taken away.
             MakeDatabase(f);
             readOnly(f);
         },
         true, CoreText::WizardWhyReadOnly},
        // SQLite cannot read it without rolling the journal back, which it may not do here.
        {"read-only database a crashed writer left a journal on",
         [&](const QString &f) {
             MakeDatabase(f);
             FillJournal(f, 3000);
             // ASSERT_TRUE leaves only this lambda, not the test. Filling and leaving the journal
             // both write to the file, so they come before readOnly().
             ASSERT_TRUE(LeaveHotJournal(f));
             readOnly(f);
         },
         true, CoreText::WizardWhyReadOnly},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = TestSupport::NewTempDir();
        c.make(folder + QStringLiteral("/Horalog.sdb"));
        // Taken after the file is prepared and before the wizard exists, so the comparison at the
        // end covers everything the wizard does.
        const QString before = FolderSnapshot(folder);
        TFormDBWizard w;
        w.PrepareForm(QString(), true);
        w.show();
        // Three clicks lead over welcome, choice and demo to the folder page. All presets stay,
        // which is why the command checked at the end is the one for demo data.
        next(w);
        next(w);
        next(w);
        w.EditFolder->setText(folder);
        next(w);
        // Without a question the fourth click has already closed the wizard, and the checks after
        // this block apply directly.
        if (c.asks) {
            ASSERT_EQ(w.CurrentPage(), TFormDBWizard::pgHint);
            EXPECT_EQ(w.LabelHeader->text(), QStringLiteral("Wichtiger Hinweis!"));
            EXPECT_EQ(w.LabelHint->text(), CoreText::WizardHintReplace);
            // The label is hidden when there is no reason, not merely empty, so it takes no room
            // on the page.
            EXPECT_EQ(w.LabelHintReason->isVisible(), !c.reason.isEmpty());
            EXPECT_EQ(w.LabelHintReason->text(), c.reason);
            EXPECT_EQ(w.ButtonNext->text(), QStringLiteral("&Ok"));
            EXPECT_TRUE(w.ButtonCancel->isEnabled());
            EXPECT_TRUE(w.isVisible());
            // The three cases with a reason write the same picture file, so the last of them
            // remains.
            if (!c.reason.isEmpty()) {
                ExpectLaidOut(w);
                EXPECT_TRUE(w.grab().save(ScreenshotPath(QStringLiteral("wizard-5-hint-with-reason.png"))));
            }
            next(w);
        }
        EXPECT_EQ(w.result(), QDialog::Accepted);
        // value(1) gives an empty string for a list that is too short, so a missing command fails
        // the comparison instead of ending the program.
        EXPECT_EQ(w.GetInstallCmd().value(1), QStringLiteral("InstallDemoHoralog"));
        EXPECT_EQ(FolderSnapshot(folder), before); // the wizard itself changes nothing
    }
}

// Each case spoils a file in one way and expects the matching sentence on the error page. The
// sound database at the end is the counter-check: the same page, but no reason.
TEST(DBWizard, TheErrorPageSaysWhyTheDatabaseCannotBeUsed)
{
    RemoveFirstGeneration();
    struct Case {
        const char *name;
        std::function<void(const QString &file)> make;
        QString reason;
    };
    const Case cases[] = {
        {"read-only file",
         [](const QString &f) {
             MakeDatabase(f);
             QFile::setPermissions(f, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
         },
         CoreText::WizardWhyReadOnly},
        {"read-only folder",
         [](const QString &f) {
             MakeDatabase(f);
             // The file itself stays writable here. SQLite keeps its rollback journal beside the
             // database, so a folder that takes no new files makes the database read-only too.
             QFile::setPermissions(QFileInfo(f).absolutePath(), QFile::ReadOwner | QFile::ExeOwner);
         },
         CoreText::WizardWhyReadOnly},
        {"text file", [](const QString &f) { WriteFile(f, QByteArray("Kein SQLite.\n").repeated(400)); },
         CoreText::WizardWhyNotADatabase},
        {"SQLite file of another program", [](const QString &f) { Sql(f, QStringLiteral("CREATE TABLE Other (a INTEGER)")); },
         CoreText::WizardWhyNotADatabase},
        {"no Version row",
         [](const QString &f) {
             // A complete database comes first, so that the missing row is its only defect and no
             // other reason can apply.
             MakeDatabase(f);
             Sql(f, QStringLiteral("DELETE FROM Control WHERE CtrlName = 'Version'"));
         },
         CoreText::WizardWhyNoVersion},
        {"unknown version", [](const QString &f) { MakeDatabase(f, QString(), QStringLiteral("12.1")); },
         FormatText(CoreText::WizardWhyUnknownVersion, {QStringLiteral("12.1")})},
        {"a table missing",
         [](const QString &f) {
             MakeDatabase(f);
             Sql(f, QStringLiteral("DROP TABLE Journal"));
         },
         CoreText::WizardWhyDamaged},
        {"sound database", [](const QString &f) { MakeDatabase(f); }, QString()},
    };
    // Numbers the pictures from 1 in the order of the cases; a case inserted in the middle
    // renumbers those after it.
    int shot = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A folder of its own below the temporary one, so that the read-only case changes the
        // permissions of this folder alone.
        const QString folder = TestSupport::NewTempDir() + QStringLiteral("/Daten");
        QDir().mkpath(folder);
        const QString file = folder + QStringLiteral("/Horalog.sdb");
        c.make(file);
        const QString before = FolderSnapshot(folder);
        TFormDBWizard w;
        // Shown before PrepareForm, unlike in most of the tests here: the page and its reason have
        // to come out right in a window that is already open.
        w.show();
        // The flag must be false, since with true an existing file would lead to the welcome page.
        w.PrepareForm(file, false);
        ASSERT_EQ(w.CurrentPage(), TFormDBWizard::pgError);
        EXPECT_EQ(w.EditOldPath->text(), file);
        EXPECT_EQ(w.LabelErrorReason->text(), c.reason);
        EXPECT_EQ(w.LabelErrorReason->isVisible(), !c.reason.isEmpty());
        // Finding the reason means looking into the file, and that must leave no journal or other
        // trace beside it.
        EXPECT_EQ(FolderSnapshot(folder), before);
        ExpectLaidOut(w);
        EXPECT_TRUE(w.grab().save(ScreenshotPath(QStringLiteral("wizard-1-error-reason-%1.png").arg(++shot))));
        // Gives back the write permission the read-only folder case took; without it the file
        // inside could not be deleted later.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // A missing file opens the welcome page; its reason reads so wherever it is asked for.
    EXPECT_EQ(TFormDBWizard::ProblemText(TestSupport::NewTempDir() + QStringLiteral("/Horalog.sdb")),
              CoreText::WizardWhyMissing);
}

// Choosing another existing database leaves the service nothing to do. The wizard opens on the
// choice page, takes the folder and ends with the hint about the restart.
TEST(DBWizard, ExistingDatabaseNeedsNoCommandAndAsksForARestart)
{
    RemoveFirstGeneration();
    const QString current = MakeDatabase(TestSupport::NewTempDir() + QStringLiteral("/jetzt/Horalog.sdb"));
    // Only named, not created: what counts here is that the typed path reaches DBFileName.
    const QString other = TestSupport::NewTempDir() + QStringLiteral("/andere");
    TFormDBWizard w;
    w.PrepareSetup(current);
    w.show();
    ASSERT_EQ(w.CurrentPage(), TFormDBWizard::pgChoice);
    EXPECT_TRUE(w.RadioExisting->isChecked());
    EXPECT_FALSE(w.ButtonBack->isEnabled());
    next(w);
    ASSERT_EQ(w.CurrentPage(), TFormDBWizard::pgFolder);
    EXPECT_EQ(w.LabelHeader->text(), QStringLiteral(" Suche Datenbank"));
    // "Beenden" and not "Start", because no installation follows on this way.
    EXPECT_EQ(w.ButtonNext->text(), QStringLiteral("Beenden"));
    EXPECT_TRUE(w.ButtonSearch->isVisible());
    EXPECT_EQ(w.EditFolder->text(), QFileInfo(current).absolutePath());

    // An empty folder keeps the wizard where it is.
    w.EditFolder->clear();
    next(w);
    EXPECT_EQ(w.CurrentPage(), TFormDBWizard::pgFolder);
    EXPECT_TRUE(w.isVisible());

    w.EditFolder->setText(other);
    next(w);
    ASSERT_EQ(w.CurrentPage(), TFormDBWizard::pgHint);
    EXPECT_EQ(w.LabelHint->text(), CoreText::WizardHintRestart);
    // On this hint both Cancel and Back are off. On the hint about replacing a database Cancel
    // stays enabled, since there the user can still withdraw.
    EXPECT_FALSE(w.ButtonCancel->isEnabled());
    EXPECT_FALSE(w.ButtonBack->isEnabled());
    next(w);
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(w.DBFileName, other + QStringLiteral("/Horalog.sdb"));
    // An empty list means that no service command is needed. A cancelled wizard gives an empty
    // list as well, so a caller has to look at result() first.
    EXPECT_TRUE(w.GetInstallCmd().isEmpty());
}

// The page before the folder page depends on the choice made: demo for a new database, the choice
// page itself for an existing one.
TEST(DBWizard, BackLeadsThroughThePagesInReverse)
{
    RemoveFirstGeneration();
    const QString existing = MakeDatabase(TestSupport::NewTempDir() + QStringLiteral("/Horalog.sdb"));
    TFormDBWizard w;
    w.PrepareForm(existing, false);
    w.show();
    next(w); // error -> choice
    // The error page presets the existing database, so the way over the demo page has to be
    // chosen.
    w.RadioNew->setChecked(true);
    next(w); // -> demo
    next(w); // -> folder
    ASSERT_EQ(w.CurrentPage(), TFormDBWizard::pgFolder);
    back(w);
    EXPECT_EQ(w.CurrentPage(), TFormDBWizard::pgDemo);
    // The folder page had renamed the button to "Start"; going back has to restore the usual text.
    EXPECT_EQ(w.ButtonNext->text(), QStringLiteral("Weiter >"));
    back(w);
    EXPECT_EQ(w.CurrentPage(), TFormDBWizard::pgChoice);
    // The choice is changed halfway, and the way back from the folder page must follow the new one
    // and no longer pass the demo page.
    w.RadioExisting->setChecked(true);
    next(w);
    EXPECT_EQ(w.CurrentPage(), TFormDBWizard::pgFolder);
    back(w);
    EXPECT_EQ(w.CurrentPage(), TFormDBWizard::pgChoice);
    back(w);
    // Back ends on the page this run started from, the error page, and not on the welcome page.
    EXPECT_EQ(w.CurrentPage(), TFormDBWizard::pgError);
    EXPECT_FALSE(w.ButtonBack->isEnabled());
    EXPECT_TRUE(w.isVisible());
}

// The version in the first-generation data decides: with 12 the migration is on offer, with 11 it
// is not.
TEST(DBWizard, FirstGenerationDataOffersTheMigration)
{
    const QString old = TestSupport::NewTempDir() + QStringLiteral("/HoraLog 1.12");
    QDir().mkpath(old);
    WriteFirstGeneration(old, "[DB Param]\nVersion=12\n");
    {
        // At start the migration is offered and chosen.
        TFormDBWizard w;
        // No old database and the installer flag set, so the run begins on the welcome page and
        // the next click shows the choices.
        w.PrepareForm(QString(), true);
        w.show();
        next(w);
        EXPECT_TRUE(w.RadioMigrate->isVisible());
        EXPECT_TRUE(w.RadioMigrate->isChecked());
        // The migration skips the demo and folder pages; its own page shows source and target
        // together.
        next(w);
        ASSERT_EQ(w.CurrentPage(), TFormDBWizard::pgMigration);
        EXPECT_EQ(w.ButtonNext->text(), QStringLiteral("Start"));
        EXPECT_EQ(w.EditDefaultPath->text(), defaultFolder());
        // The target is fixed to the default folder, so the user can read it but not change it.
        EXPECT_TRUE(w.EditDefaultPath->isReadOnly());
        EXPECT_EQ(w.EditV1Path->text(), old);
        next(w);
        EXPECT_EQ(w.result(), QDialog::Accepted);
        // This command has four entries where a new database has three: the folder of the old data
        // follows the target file.
        EXPECT_EQ(w.GetInstallCmd(), (QStringList{exe(), QStringLiteral("MigrateHoralogV1"),
                                                  defaultFolder() + QStringLiteral("/Horalog.sdb"), old}));
    }
    {
        // From the settings window it is offered, not chosen.
        TFormDBWizard w;
        w.PrepareSetup(MakeDatabase(TestSupport::NewTempDir() + QStringLiteral("/Horalog.sdb")));
        w.show();
        EXPECT_TRUE(w.RadioMigrate->isVisible());
        EXPECT_FALSE(w.RadioMigrate->isChecked());
        EXPECT_TRUE(w.RadioExisting->isChecked());
    }
    // The same folder is written again with just the number changed, so the version alone explains
    // the different result.
    WriteFirstGeneration(old, "[DB Param]\nVersion=11\n");
    {
        TFormDBWizard w;
        w.PrepareForm(QString(), true);
        w.show();
        next(w);
        // Checked after the click to the choice page, because on the welcome page the button would
        // be hidden in any case.
        EXPECT_FALSE(w.RadioMigrate->isVisible());
    }
    // Left in place, the data would preset the migration in a later test and send it to another
    // page after the choice.
    RemoveFirstGeneration();
}

// A search that finds something replaces the folder in the field; one that finds nothing gives
// back what stood there before.
TEST(DBWizard, DiskSearchFillsTheFolderField)
{
    RemoveFirstGeneration();
    const QString first = TestSupport::NewTempDir();
    // The first root has subfolders but no database, so the search has to finish it and go on to
    // the second.
    QDir().mkpath(first + QStringLiteral("/leer/auch leer"));
    const QString second = TestSupport::NewTempDir();
    const QString found = second + QStringLiteral("/Firma/Zeiterfassung");
    MakeDatabase(found + QStringLiteral("/Horalog.sdb"));

    TFormDBWizard w;
    // Set before the search button is clicked; this keeps the search to the two test folders.
    w.SetSearchRoots({first, second});
    // This database lies outside both roots, so the folder found cannot be mistaken for the preset
    // one.
    w.PrepareSetup(MakeDatabase(TestSupport::NewTempDir() + QStringLiteral("/Horalog.sdb")));
    w.show();
    next(w);
    ASSERT_EQ(w.CurrentPage(), TFormDBWizard::pgFolder);
    QTest::mouseClick(w.ButtonSearch, Qt::LeftButton);
    EXPECT_TRUE(w.IsSearching());
    // An upper limit of 30 seconds, so that a search that never ends fails the test instead of
    // hanging it.
    QDeadlineTimer deadline(30000);
    // The result arrives through the event loop. Waiting without processing events would never see
    // the search end.
    while (w.IsSearching() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_FALSE(w.IsSearching());
    EXPECT_EQ(w.EditFolder->text(), found);
    // The first click goes from the folder page to the restart hint, the second closes the wizard.
    next(w);
    next(w);
    EXPECT_EQ(w.DBFileName, found + QStringLiteral("/Horalog.sdb"));

    // Nothing found: the folder the user had comes back.
    TFormDBWizard w2;
    w2.SetSearchRoots({first});
    w2.PrepareSetup(found + QStringLiteral("/Horalog.sdb"));
    w2.show();
    next(w2);
    // Differs from the folder PrepareSetup filled in, so the check below proves that the user's
    // own text returns and not the preset.
    w2.EditFolder->setText(QStringLiteral("/mein/ordner"));
    QTest::mouseClick(w2.ButtonSearch, Qt::LeftButton);
    deadline = QDeadlineTimer(30000);
    while (w2.IsSearching() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(w2.EditFolder->text(), QStringLiteral("/mein/ordner"));
}

TEST(DBWizard, CancelDuringTheSearchStopsItAndClosesWithCancel)
{
    RemoveFirstGeneration();
    const QString root = TestSupport::NewTempDir();
    // 40 branches of four folders each, 160 in all and none with a database, so no early hit ends
    // the search before Cancel is clicked.
    for (int i = 0; i < 40; ++i)
        QDir().mkpath(root + QStringLiteral("/a%1/b/c/d").arg(i));
    TFormDBWizard w;
    w.SetSearchRoots({root});
    w.PrepareSetup(MakeDatabase(TestSupport::NewTempDir() + QStringLiteral("/Horalog.sdb")));
    w.show();
    next(w);
    QTest::mouseClick(w.ButtonSearch, Qt::LeftButton);
    // Clicked directly after the start, with no wait for the worker. The dialog has to stop the
    // search itself before it closes.
    QTest::mouseClick(w.ButtonCancel, Qt::LeftButton);
    EXPECT_EQ(w.result(), QDialog::Rejected);
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.IsSearching());
    EXPECT_TRUE(w.GetInstallCmd().isEmpty());
}

// Takes one picture per page and checks its layout, with first-generation data present so that the
// migration page can be reached.
TEST(DBWizard, EveryPageIsLaidOut)
{
    const QString old = TestSupport::NewTempDir() + QStringLiteral("/HoraLog 1.12");
    QDir().mkpath(old);
    WriteFirstGeneration(old, "[DB Param]\nVersion=12\n");
    const QString existing = MakeDatabase(TestSupport::NewTempDir() + QStringLiteral("/Horalog.sdb"));
    struct Shot {
        const char *file;
        std::function<void(TFormDBWizard &)> go;
    };
    // The order is fixed: the position in this list is compared with the value of TPage. A new
    // page needs its entry at the matching place.
    const Shot shots[] = {
        {"wizard-0-welcome.png", [](TFormDBWizard &w) { w.PrepareForm(QString(), true); }},
        {"wizard-1-error.png", [&](TFormDBWizard &w) { w.PrepareForm(existing, false); }},
        {"wizard-2-choice.png", [](TFormDBWizard &w) { w.PrepareForm(QString(), true); next(w); }},
        {"wizard-3-demo.png",
         [](TFormDBWizard &w) {
             w.PrepareForm(QString(), true);
             next(w);
             // With first-generation data present the migration is preset, so the new database has
             // to be chosen to reach the demo page.
             w.RadioNew->setChecked(true);
             next(w);
         }},
        {"wizard-4-folder.png", [&](TFormDBWizard &w) { w.PrepareSetup(existing); next(w); }},
        {"wizard-5-hint.png",
         [&](TFormDBWizard &w) {
             w.PrepareSetup(existing);
             next(w);
             next(w);
         }},
        {"wizard-6-migration.png",
         [](TFormDBWizard &w) {
             // Here the preset migration is wanted, and two plain clicks lead to its page.
             w.PrepareForm(QString(), true);
             next(w);
             next(w);
         }},
    };
    int page = 0;
    for (const Shot &s : shots) {
        SCOPED_TRACE(s.file);
        TFormDBWizard w;
        w.show();
        s.go(w);
        // page counts along with the loop, so the first entry must end on page 0 and the last on
        // page 6.
        EXPECT_EQ(w.CurrentPage(), static_cast<TFormDBWizard::TPage>(page++));
        ExpectLaidOut(w);
        EXPECT_TRUE(w.grab().save(ScreenshotPath(QString::fromLatin1(s.file))));
    }
    RemoveFirstGeneration();
}
