/*
 * Exercises switching the program to another database file by driving the frame against real files
 * in temporary folders. A test builds its databases, opens one through Module, writes the settings
 * file and then creates Frame, which reads those settings while it is constructed, so the order
 * matters. Choices go through the frame's combo boxes and ApplyDBChange, and messages, program
 * end, file swapping and the setup wizard are replaced by hooks. Results are then read back from
 * the open connection, the files on disk, the settings and the recorded messages.
 */
#include "tests/dialogs/CoreUiFixtures.h"
#include "data/CoreStrings.h"
#include "dialogs/DBSwitchFrame.h"
#include "base/FormatText.h"
#include "data/MainData.h"

#include <QComboBox>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>
#include <QToolButton>

using namespace CoreUiFixtures;

namespace {

// A folder name that needs escaping wherever a path becomes a URI.
QString newFolder(const QString &name = QStringLiteral("Daten #1 100%"))
{
    // The trailing slash is part of the result: the tests append file names directly and compare
    // the same text with combo entries and settings values.
    const QString f = TestSupport::NewTempDir() + QLatin1Char('/') + name + QLatin1Char('/');
    QDir().mkpath(f);
    return f;
}

struct Messages {
    QStringList texts;
    // The returned hook holds a pointer to this object, so the object must stay at its address for
    // as long as the hook may be called. The message type is dropped; tests compare texts alone.
    TMessageHook hook()
    {
        return [this](TMessageType, const QString &text) { texts << text; };
    }
};

// The data module, started on a database as at program start.
struct Module {
    // Opens the given file in the order the constructor shows: name set, file checked, then
    // connected. The file must exist with a valid schema beforehand. EXPECT is used because the
    // ASSERT macros return from the function, which a constructor does not allow, so a failed
    // start is reported but the test runs on.
    TDataMain dm;
    explicit Module(const QString &file)
    {
        dm.DBFileName = file;
        EXPECT_TRUE(dm.CheckDatabase(file)) << dm.LastCheckText().toStdString();
        EXPECT_TRUE(dm.ConnectDB(false));
    }
    // Reads the marker row through the module's own connection, so it tells which database is
    // really open, whereas Marker(path) looks at a file by name. A failed query or a missing row
    // gives an empty string, which then fails the comparison with the expected marker.
    QString marker()
    {
        QSqlQuery q(dm.Database());
        if (!q.exec(QStringLiteral("SELECT CatText FROM Cat WHERE CatId = 99")) || !q.next())
            return QString();
        return q.value(0).toString();
    }
};

struct Frame {
    TFrameDBSwitch frame;
    Messages messages;
    int terminated = 0;
    explicit Frame(TDataMain &dm)
    {
        // The hooks are in place before LoadIni, so a message raised while the settings load is
        // recorded too. WriteIni must therefore have run before a Frame is constructed.
        frame.SetDataModule(&dm);
        frame.ShowMessage = messages.hook();
        frame.Terminate = [this] { ++terminated; };
        frame.LoadIni();
    }
    QStringList files() const
    {
        QStringList out;
        for (int i = 0; i < frame.ComboBoxDBFile->count(); ++i)
            out << frame.ComboBoxDBFile->itemText(i);
        return out;
    }
    // Setting the index from code does not emit activated(), the signal for a user's choice, so
    // the change handler is called directly. A folder that is not in the list gives index -1,
    // which clears the selection.
    void chooseFolder(const QString &folder)
    {
        frame.ComboBoxDBDir->setCurrentIndex(frame.ComboBoxDBDir->findText(folder));
        frame.ComboBoxDBDirChange();
    }
    // Compares the item data, which holds the bare file name, because the visible text of a backup
    // may carry its time, as in "Back_250312101500_HL.sdb (12.März.25 10:15:00)". If no entry
    // matches, the selection stays as it was and the handler still runs.
    void chooseFile(const QString &name)
    {
        for (int i = 0; i < frame.ComboBoxDBFile->count(); ++i)
            if (frame.ComboBoxDBFile->itemData(i).toString() == name)
                frame.ComboBoxDBFile->setCurrentIndex(i);
        frame.ComboBoxDBFileChange();
    }
};

} // namespace

// The digits in a backup name are year, month, day, hour, minute and second, two each:
// 250312101500 becomes 12 March 2025, 10:15:00. Names whose digits give no valid time are still
// listed, without a time and ahead of the dated ones. The text file and the journal must not
// appear.
TEST(DBSwitch, FileListShowsTheDatabaseThenBackupsNewestFirst)
{
    const QString folder = newFolder();
    MakeDatabase(folder + QStringLiteral("Horalog.sdb"));
    for (const char *name : {"Back_250312101500_HL.sdb", "Back_250313080000_HL.sdb", "Back_251301000000_HL.sdb",
                             "Back_Sicherung_HL.sdb", "Notizen.txt", "Horalog.sdb-journal"})
        WriteFile(folder + QLatin1String(name), "x");
    const QList<TDBFileEntry> list = ListDatabaseFiles(folder);
    QStringList texts;
    for (const TDBFileEntry &e : list)
        texts << e.Text;
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Horalog.sdb"),
                                  QStringLiteral("Back_Sicherung_HL.sdb"), // no time in its name
                                  QStringLiteral("Back_251301000000_HL.sdb"), // month 13: no time
                                  QString::fromUtf8("Back_250313080000_HL.sdb (13.März.25 08:00:00)"),
                                  QString::fromUtf8("Back_250312101500_HL.sdb (12.März.25 10:15:00)")}));
    // The entry keeps the plain name apart from the displayed text, so that the file can still be
    // found on disk.
    EXPECT_EQ(list.at(3).FileName, QStringLiteral("Back_250313080000_HL.sdb"));
    // Months whose short names end in a full stop do not double the separator.
    EXPECT_EQ(BackupTimeText(QDateTime(QDate(2025, 9, 1), QTime(7, 5, 9))), QStringLiteral("01.Sept.25 07:05:09"));
}

TEST(DBSwitch, FolderListComesFromTheSettingsFile)
{
    const QString a = newFolder(QStringLiteral("a"));
    const QString b = newFolder(QStringLiteral("b"));
    const QString file = MakeDatabase(a + QStringLiteral("Horalog.sdb"));
    Module m(file);
    // The arguments fill DBSLPath, DBSLPath1 and DBSLPath2 in that order, which is also the order
    // of the folder list.
    WriteIni(a, b, QString());
    Frame f(m.dm);
    ASSERT_EQ(f.frame.ComboBoxDBDir->count(), 2); // an empty DBSLPath2 is left out
    EXPECT_EQ(f.frame.ComboBoxDBDir->itemText(0), a);
    EXPECT_EQ(f.frame.ComboBoxDBDir->itemText(1), b);
    EXPECT_EQ(f.frame.ComboBoxDBDir->currentIndex(), 0);
    // No handler has been called yet: loading the settings alone must fill the file list and
    // select the open database, and that selection must not count as a change.
    EXPECT_EQ(f.files(), QStringList{QStringLiteral("Horalog.sdb")});
    EXPECT_EQ(f.frame.ComboBoxDBFile->currentIndex(), 0);
    EXPECT_FALSE(f.frame.DBFileChanged());
}

TEST(DBSwitch, FolderWithoutDatabaseIsReportedAndListsOnlyItsBackups)
{
    const QString current = newFolder(QStringLiteral("jetzt"));
    const QString other = newFolder(QStringLiteral("ohne Datenbank"));
    MakeDatabase(other + QStringLiteral("Back_250312101500_HL.sdb"));
    MakeDatabase(other + QStringLiteral("Back_250313080000_HL.sdb"));
    Module m(MakeDatabase(current + QStringLiteral("Horalog.sdb")));
    WriteIni(current, other);
    Frame f(m.dm);
    // Taken before the folder is chosen, so that anything the choice itself creates there would
    // show up in the comparison below.
    const QString before = FolderSnapshot(other);
    f.chooseFolder(other);
    EXPECT_EQ(f.messages.texts, QStringList{FormatText(CoreText::SwitchDBNotFound, {other + QStringLiteral("Horalog.sdb")})});
    EXPECT_FALSE(f.frame.DBFileChanged());
    EXPECT_EQ(f.files().size(), 2);
    EXPECT_TRUE(f.files().at(0).startsWith(QStringLiteral("Back_250313080000_HL.sdb")));
    // With no database to preselect, nothing is selected; a backup must not become the choice
    // unless the user picks it.
    EXPECT_EQ(f.frame.ComboBoxDBFile->currentIndex(), -1);
    EXPECT_EQ(FolderSnapshot(other), before); // no empty "Horalog.sdb" appeared
    EXPECT_TRUE(m.dm.IsConnected());
}

TEST(DBSwitch, SwitchingToAnotherFolderMovesTheFoldersDown)
{
    const QString a = newFolder(QStringLiteral("a"));
    const QString b = newFolder(QStringLiteral("b"));
    const QString c = newFolder(QStringLiteral("c"));
    Module m(MakeDatabase(a + QStringLiteral("Horalog.sdb"), QStringLiteral("A")));
    MakeDatabase(b + QStringLiteral("Horalog.sdb"), QStringLiteral("B"));
    WriteIni(a, b, c);
    Frame f(m.dm);
    // Created after the frame has loaded its settings, so the count covers just the choice of the
    // folder.
    QSignalSpy changed(&f.frame, &TFrameDBSwitch::DBFileChangedSet);
    f.chooseFolder(b);
    EXPECT_TRUE(f.messages.texts.isEmpty());
    EXPECT_TRUE(f.frame.DBFileChanged());
    EXPECT_EQ(changed.count(), 1);
    ASSERT_TRUE(f.frame.ApplyDBChange());
    EXPECT_EQ(m.dm.DBFileName, b + QStringLiteral("Horalog.sdb"));
    EXPECT_TRUE(m.dm.IsConnected());
    EXPECT_EQ(m.marker(), QStringLiteral("B"));
    // The chosen folder goes to the front and the earlier values move down one place: a, b, c
    // becomes b, a, b. The last one, c, drops out, and b stays in the list twice because
    // duplicates are not merged.
    EXPECT_EQ(IniValue(QStringLiteral("DBSLPath")), b);
    EXPECT_EQ(IniValue(QStringLiteral("DBSLPath1")), a);
    EXPECT_EQ(IniValue(QStringLiteral("DBSLPath2")), b); // the former DBSLPath1
}

TEST(DBSwitch, RestoringABackupNeverLeavesTheFolderWithoutItsDatabase)
{
    const QString folder = newFolder();
    const QString db = MakeDatabase(folder + QStringLiteral("Horalog.sdb"), QStringLiteral("heute"));
    MakeDatabase(folder + QStringLiteral("Back_250312101500_HL.sdb"), QStringLiteral("März"));
    Module m(db);
    WriteIni(folder);
    Frame f(m.dm);
    // At every step of the swap, where a crash could stop it, "Horalog.sdb" is a complete
    // database: the old one until the last step, the restored one after it.
    QStringList seen;
    // Runs the real swap but reads the marker from the database's path at each point the swap
    // reports. Because the file is opened by name each time, a moment in which it is absent or
    // incomplete could not yield the expected marker.
    f.frame.SwapFiles = [&](const QString &newFile, const QString &databaseFile, const QString &backupFile) {
        TDatabaseSwap swap;
        swap.Reached = [&](const char *point) {
            seen << QStringLiteral("%1=%2").arg(QString::fromLatin1(point), Marker(databaseFile));
        };
        return swap.Run(newFile, databaseFile, backupFile);
    };
    f.chooseFile(QStringLiteral("Back_250312101500_HL.sdb"));
    ASSERT_TRUE(f.frame.ApplyDBChange()) << f.messages.texts.join('\n').toStdString();
    // The expected list fixes both the order of the steps and the moment of change: the first
    // three points still show the old content, and the restored content appears at the last one.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("new settled=heute"), QStringLiteral("old settled=heute"),
                                 QStringLiteral("backup made=heute"), QString::fromUtf8("replaced=März")}));
    EXPECT_EQ(m.marker(), QString::fromUtf8("März"));
}

TEST(DBSwitch, RestoringABackupInTheCurrentFolderSwapsByTwoMoves)
{
    const QString folder = newFolder();
    const QString db = MakeDatabase(folder + QStringLiteral("Horalog.sdb"), QStringLiteral("heute"));
    MakeDatabase(folder + QStringLiteral("Back_250312101500_HL.sdb"), QStringLiteral("März"));
    Module m(db);
    WriteIni(folder, QStringLiteral("/früher/"));
    Frame f(m.dm);
    f.chooseFile(QStringLiteral("Back_250312101500_HL.sdb"));
    EXPECT_TRUE(f.frame.DBFileChanged());
    ASSERT_TRUE(f.frame.ApplyDBChange()) << f.messages.texts.join('\n').toStdString();
    EXPECT_TRUE(f.messages.texts.isEmpty());
    EXPECT_EQ(m.marker(), QString::fromUtf8("März"));
    // Checks the file by its path as well as the open connection, since a connection could still
    // be reading the former file after a rename.
    EXPECT_EQ(Marker(db), QString::fromUtf8("März"));
    // The restored backup is moved, not copied, so its old name must be gone.
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("Back_250312101500_HL.sdb")));
    // The former database remains as a new backup.
    const QStringList backups = QDir(folder).entryList({QStringLiteral("Back_*_HL.sdb")});
    // The new backup's name is not known in advance, so it is found by pattern. Exactly one match
    // means the former database was kept and the restored backup left no second copy; it also
    // guards the index below.
    ASSERT_EQ(backups.size(), 1);
    EXPECT_EQ(Marker(folder + backups[0]), QStringLiteral("heute"));
    EXPECT_EQ(IniValue(QStringLiteral("DBSLPath")), folder);
    // The folders move down even when the folder stays the same: folder, "/früher/" becomes
    // folder, folder, "/früher/".
    EXPECT_EQ(IniValue(QStringLiteral("DBSLPath1")), folder);
    EXPECT_EQ(IniValue(QStringLiteral("DBSLPath2")), QStringLiteral("/früher/"));
}

// Runs one restore per row, each failing at a different stage: the check of the backup, the move
// of the old database to a backup name, or the move of the backup to the database's name. After
// each, the folder, the settings and the open connection must be unchanged.
TEST(DBSwitch, FailedRestoresLeaveEveryFileAndTheOpenDatabaseAsTheyWere)
{
    struct Case {
        const char *name;
        bool folderHasDatabase;
        QString backupVersion; // empty: no "Version" row
        bool secondMoveFails;
        // True where the backup itself is rejected: its entry leaves the list, although the file
        // stays on disk. In the other rows the backup is sound and a move fails.
        bool entryRemoved;
    };
    const Case cases[] = {
        {"backup without version", true, QString(), false, true},
        {"backup of an old schema", true, QStringLiteral("1.5"), false, true},
        {"folder without Horalog.sdb", false, QStringLiteral("2.0"), false, false},
        {"second move fails", true, QStringLiteral("2.0"), true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString current = newFolder(QStringLiteral("jetzt"));
        const QString folder = newFolder();
        // The open database lies in a different folder from the restore, so a failure must also
        // bring the module back to a file outside the folder being changed.
        Module m(MakeDatabase(current + QStringLiteral("Horalog.sdb"), QStringLiteral("in Gebrauch")));
        if (c.folderHasDatabase)
            MakeDatabase(folder + QStringLiteral("Horalog.sdb"), QStringLiteral("dort"));
        const QString backup = folder + QStringLiteral("Back_250312101500_HL.sdb");
        MakeDatabase(backup, QStringLiteral("Sicherung"), c.backupVersion);
        WriteIni(current, folder);
        const QString iniBefore = IniValue(QStringLiteral("DBSLPath")) + IniValue(QStringLiteral("DBSLPath1"));
        Frame f(m.dm);
        if (c.secondMoveFails)
            // The new file cannot take the database's name: the swap gives up the backup name it
            // just made and reports the second move.
            f.frame.SwapFiles = [](const QString &newFile, const QString &databaseFile, const QString &) {
                TSwapResult r;
                r.From = newFile;
                r.To = databaseFile;
                r.Error = QStringLiteral("Zugriff verweigert");
                return r;
            };
        f.chooseFolder(folder);
        // Choosing a folder without a database already reports once. Clearing that leaves exactly
        // the message of ApplyDBChange for the size check below.
        if (!c.folderHasDatabase)
            f.messages.texts.clear(); // the "not found" of choosing the folder
        f.chooseFile(QStringLiteral("Back_250312101500_HL.sdb"));
        // Taken after the choices and right before the attempt, so the comparison covers
        // ApplyDBChange alone.
        const QString before = FolderSnapshot(folder);

        EXPECT_FALSE(f.frame.ApplyDBChange());
        ASSERT_EQ(f.messages.texts.size(), 1);
        if (c.entryRemoved) {
            EXPECT_EQ(f.messages.texts[0], FormatText(CoreText::SwitchInvalidBackup, {backup}));
            EXPECT_FALSE(f.files().join(' ').contains(QStringLiteral("Back_250312101500_HL.sdb")));
            // Once the rejected entry is gone the selection falls back to the first entry, here
            // Horalog.sdb, or to -1 if the list is empty.
            EXPECT_EQ(f.frame.ComboBoxDBFile->currentIndex(), f.files().isEmpty() ? -1 : 0);
        } else if (c.secondMoveFails) {
            EXPECT_EQ(f.messages.texts[0], FormatText(CoreText::SwitchRenameFailed,
                                                      {backup, folder + QStringLiteral("Horalog.sdb"),
                                                       QStringLiteral("Zugriff verweigert")}));
        } else {
            // Compared by its beginning, because the backup name the old database would have
            // received is made during the attempt and cannot be predicted here.
            EXPECT_TRUE(f.messages.texts[0].startsWith(QStringLiteral("Fehler beim Umbenennen von ") + folder +
                                                       QStringLiteral("Horalog.sdb auf ") + folder + QStringLiteral("Back_")));
        }
        EXPECT_EQ(FolderSnapshot(folder), before);
        EXPECT_EQ(m.dm.DBFileName, current + QStringLiteral("Horalog.sdb"));
        EXPECT_TRUE(m.dm.IsConnected());
        EXPECT_EQ(m.marker(), QStringLiteral("in Gebrauch"));
        EXPECT_EQ(IniValue(QStringLiteral("DBSLPath")) + IniValue(QStringLiteral("DBSLPath1")), iniBefore);
    }
}

// Covers the three outcomes of the wizard. Cancelling changes nothing, an existing database is
// entered in the settings, and a new one is handed to the service program. The last two end the
// program, which the Terminate hook merely counts.
TEST(DBSwitch, WizardButtonEndsTheProgramAfterItsChoice)
{
    struct Case {
        const char *name;
        bool ok;
        bool install;
    };
    for (const Case &c : {Case{"cancelled", false, false}, Case{"existing database", true, false},
                          Case{"new database", true, true}}) {
        SCOPED_TRACE(c.name);
        const QString current = newFolder(QStringLiteral("jetzt"));
        const QString chosen = newFolder(QStringLiteral("gewählt"));
        Module m(MakeDatabase(current + QStringLiteral("Horalog.sdb")));
        WriteIni(current);
        Frame f(m.dm);
        // A stand-in for the service program that records its arguments.
        const QString bin = TestSupport::NewTempDir();
        const QString service = bin + QStringLiteral("/HLService");
        // The script writes each argument on a line of its own to calls.txt beside itself, so a
        // path with spaces remains one line. It needs a POSIX shell and the execute permission set
        // next.
        WriteFile(service, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/calls.txt\"\n");
        QFile(service).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QString askedWith;
        // Stands in for the dialog: it notes the file it was offered and returns the row's result.
        // InstallProgram stays unset unless a new database is wanted, which is how the two
        // accepted outcomes differ.
        f.frame.SetupWizard = [&](const QString &currentFile) {
            askedWith = currentFile;
            TDBWizardResult r;
            r.Ok = c.ok;
            r.DBFileName = chosen + QStringLiteral("Horalog.sdb");
            if (c.install) {
                r.InstallProgram = service;
                r.InstallArguments = {QStringLiteral("InstallDemoHoralog"), r.DBFileName};
            }
            return r;
        };
        QTest::mouseClick(f.frame.SpeedButtonDBDir, Qt::LeftButton);
        EXPECT_EQ(askedWith, current + QStringLiteral("Horalog.sdb"));
        EXPECT_EQ(f.terminated, c.ok ? 1 : 0);
        // Looked for right after the click, so the service must have finished by the time the
        // click handler returns.
        EXPECT_EQ(QFileInfo::exists(bin + QStringLiteral("/calls.txt")), c.install);
        if (c.install) {
            EXPECT_EQ(ReadLines(bin + QStringLiteral("/calls.txt")),
                      (QStringList{QStringLiteral("InstallDemoHoralog"), chosen + QStringLiteral("Horalog.sdb")}));
            EXPECT_FALSE(m.dm.IsConnected()); // closed for the service
            EXPECT_EQ(IniValue(QStringLiteral("DBSLPath")), current); // the service records its folder itself
        } else if (c.ok) {
            EXPECT_EQ(IniValue(QStringLiteral("DBSLPath")), chosen);
            EXPECT_EQ(IniValue(QStringLiteral("DBSLPath1")), current);
        } else {
            EXPECT_EQ(IniValue(QStringLiteral("DBSLPath")), current);
            EXPECT_TRUE(m.dm.IsConnected());
        }
    }
}

TEST(DBSwitch, FrameIsLaidOut)
{
    const QString folder = newFolder();
    MakeDatabase(folder + QStringLiteral("Horalog.sdb"));
    MakeDatabase(folder + QStringLiteral("Back_250312101500_HL.sdb"));
    Module m(folder + QStringLiteral("Horalog.sdb"));
    WriteIni(folder, QStringLiteral("/home/anna/Horalog/"), QStringLiteral("/media/stick/Horalog/"));
    Frame f(m.dm);
    f.frame.resize(480, 200);
    // The frame has to be shown before the check, because Qt settles the geometry of a layout's
    // widgets when the window is shown. The fixed size set above keeps the check and the
    // screenshot comparable between runs.
    f.frame.show();
    ExpectLaidOut(f.frame);
    EXPECT_TRUE(f.frame.grab().save(ScreenshotPath(QStringLiteral("database-switch.png"))));
}
