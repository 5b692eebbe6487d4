// Cloud backups against the emulators (sign-in, backup documents) and the storage test server
// (archives): what a backup stores is opened with unzip and Python's zipfile (and decrypted with
// the openssl tool), a restore is judged by the sqlite3 tool on the files it leaves, and after a
// restore the synchronisation brings the restored file up to what the account holds.
#include "tests/cloud/sync/e2e/EndToEndSupport.h"

#include "base/ZipCryptor.h"
#include "tests/support/StorageTestServer.h"

#include <QRegularExpression>

#include <set>

using namespace SyncE2E;
using TestSupport::TStorageTestServer;

namespace {

// The fixture exports this name through the environment for the program, and the tests use it
// again to look into the storage server directly. Both sides must agree, or HasObject and
// PutObject would work on a bucket the program never touches.
const QString Bucket = QStringLiteral("horalog-test.appspot.com");

// One progress call as it arrived. The comparison covers all three fields, so a test can hold a
// whole recorded sequence against an expected vector, and a missing, extra or reordered step
// fails.
struct TReport {
    int Percent;
    QString Text;
    bool IsError;
    bool operator==(const TReport &o) const { return Percent == o.Percent && Text == o.Text && IsError == o.IsError; }
};
// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of TReport. Without it a failed comparison would print raw bytes; with it a report reads like 40
// "Datenbank komprimiert".
void PrintTo(const TReport &r, std::ostream *os)
{
    *os << r.Percent << " \"" << r.Text.toStdString() << "\"" << (r.IsError ? " error" : "");
}

// A file that cannot be opened gives the same empty result as an empty file, so two unreadable
// files would compare equal. That is why the first test asserts that its snapshot is not empty
// before it compares anything with it.
QByteArray ReadAll(const QString &File)
{
    QFile f(File);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The names of the files in the folder (not below), sorted.
QStringList FilesIn(const QString &Folder)
{
    // Hidden files and subfolders are listed as well, so a work folder or a dot file left beside
    // the database changes the result. With Dirs set, NoDotAndDotDot is needed to keep "." and
    // ".." out.
    QStringList names = QDir(Folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot | QDir::Dirs);
    names.sort();
    return names;
}

// Prints the names of all entries, then the compression method and the encryption bit of the
// first, and writes that first entry to the third argument. A second entry would lengthen the
// printed line, so comparing it with "Horalog.sdb 8 1" also proves there is just one. The password
// is encoded because zipfile takes it as bytes.
const char *const ZipfileScript = R"PY(
import sys, zipfile
archive, password, out = sys.argv[1], sys.argv[2], sys.argv[3]
with zipfile.ZipFile(archive) as z:
    infos = z.infolist()
    print(" ".join(i.filename for i in infos), infos[0].compress_type, infos[0].flag_bits & 1)
    with open(out, "wb") as f:
        f.write(z.read(infos[0].filename, pwd=password.encode("utf-8")))
)PY";

class Backups : public EndToEnd {
protected:
    // The order matters: the bucket variable is there before the base set-up runs, for whatever
    // reads it in there, and the storage address is set afterwards, so that nothing the base
    // set-up does can replace it.
    void SetUp() override
    {
        qputenv("HORALOG_STORAGE_BUCKET", Bucket.toUtf8());
        EndToEnd::SetUp();
        TFirebaseServices::SetBaseAddress(TFirebaseServices::svcStorage, Storage.BaseUrl());
        Folder = TestSupport::NewTempDir();
    }
    // The variable stays until the base tear-down is through and is then removed, because the
    // environment belongs to the whole process and would otherwise reach later tests.
    void TearDown() override
    {
        EndToEnd::TearDown();
        qunsetenv("HORALOG_STORAGE_BUCKET");
    }

    // The token can be read only from a connected installation's configuration, so the wait comes
    // before AcceptTokensOf. The system name given here is the one the backup document later shows
    // as its InstanceID.
    void StartA()
    {
        A = std::make_unique<TInstallation>(FileA, QStringLiteral("sys-A-") + Account);
        A->Start(EMail, Password);
        ASSERT_TRUE(A->WaitConnected());
        AcceptTokensOf(*A);
    }
    // The list grows with each call and is handed over whole, so accepting a second installation
    // keeps the first one's token valid. A test that starts its installations without StartA has
    // to call this itself before it uses the storage.
    void AcceptTokensOf(TInstallation &I)
    {
        Tokens << I.Thread()->Config()->Auth()->Token();
        Storage.SetAcceptedTokens(Tokens);
    }

    // Runs a backup on the installation to its last report. Snapshot (when given) receives the
    // database file as the archive was made of it: at 40 the archive is complete and the
    // connection still closed.
    std::vector<TReport> Backup(TInstallation &I, const QString &Snapshot = QString())
    {
        // The callback writes into this local vector, so the function must not return while
        // reports can still come; the wait below for the end of the run sees to that.
        std::vector<TReport> reports;
        const QString file = I.File();
        I.Dm->CreateAndUploadDBBackup([&reports, file, Snapshot](int Percent, const QString &Text, bool IsError) {
            reports.push_back({Percent, Text, IsError});
            if (Percent == 40 && !IsError && !Snapshot.isEmpty()) {
                // QFile::copy refuses to overwrite, so an older snapshot has to go first. The
                // moment matters too: the audit rows that name the archive's size go into this
                // same database later, and a copy taken then would no longer match the archived
                // file.
                QFile::remove(Snapshot);
                QFile::copy(file, Snapshot);
            }
        });
        EXPECT_TRUE(WaitUntil([&] { return !I.Dm->IsDBCloudBackupRunning(); }, 60000));
        return reports;
    }
    std::vector<TReport> Restore(TInstallation &I, const QString &DocId)
    {
        // Works like Backup and waits on the same flag, which covers backups and restores alike.
        // When it returns, the last report is the outcome: callers look at its percent, text and
        // error mark.
        std::vector<TReport> reports;
        I.Dm->RestoreDBFromCloudBackup(DocId, [&reports](int Percent, const QString &Text, bool IsError) {
            reports.push_back({Percent, Text, IsError});
        });
        EXPECT_TRUE(WaitUntil([&] { return !I.Dm->IsDBCloudBackupRunning(); }, 60000));
        return reports;
    }
    // The account's backup documents as the thread lists them.
    std::unique_ptr<TDBBackupDocList> List(TInstallation &I, QString *ErrMsg = nullptr)
    {
        // Stays null when the thread delivers no list, as for an account without backups; the
        // reason is then in ErrMsg. Callers therefore test the pointer before they ask for the
        // size.
        std::unique_ptr<TDBBackupDocList> result;
        bool done = false;
        I.Thread()->RequestListOfDBBackups([&](std::unique_ptr<TDBBackupDocList> List, const QString &Error) {
            result = std::move(List);
            if (ErrMsg)
                *ErrMsg = Error;
            // Set last, so that the waiting loop sees the flag only when the list and the error
            // text are in place.
            done = true;
        });
        EXPECT_TRUE(WaitUntil([&] { return done; }));
        return result;
    }
    QString ObjectName(const QString &DocId) const
    {
        // For an account x1 and a document D this gives dbBackups/-x1/D.hldb. The two-argument
        // form of arg fills both places in one pass, so a percent sign inside the account name
        // would not be taken for a placeholder.
        return QStringLiteral("dbBackups/-%1/%2.hldb").arg(Account, DocId);
    }
    // The id of the (only) backup a report list names: the audit row "... (ID: <id>)".
    QString LastBackupId(TInstallation &I)
    {
        // Takes the newest matching row, so it must be called after a backup and before the next
        // one. The audit row is the source because the progress reports do not carry the id.
        const QString msg = I.Sql(QStringLiteral("SELECT Message FROM AuditTrail WHERE Message LIKE "
                                                 "'Datenbanksicherung angelegt (ID: %' ORDER BY rowid DESC LIMIT 1"));
        // From "Datenbanksicherung angelegt (ID: Ab3)" the section after "(ID: " is "Ab3)", and
        // chopping one character leaves "Ab3".
        return msg.section(QStringLiteral("(ID: "), 1).chopped(1);
    }
    // One line per booking, fields parted by a bar: a booking at 8 reads 1|80000|Sitzung. The rows
    // are ordered by start time alone, so the tests book at different hours to get a fixed order.
    QString Journal(TInstallation &I)
    {
        return I.Sql(QStringLiteral("SELECT PersId, StartTime, Text FROM Journal ORDER BY StartTime"));
    }

    // GoogleTest makes a new fixture object for each test, so every test begins with its own
    // storage server, and the accepted tokens of one test do not carry over to another.
    TStorageTestServer Storage;
    QStringList Tokens;
    QString Folder;
};

} // namespace

TEST_F(Backups, ABackupHoldsTheDatabaseFileAndIsListedWithItsSize)
{
    StartA();
    ASSERT_TRUE(Book(*A, 8));
    // The position the backup document names: A's own document came back.
    ASSERT_TRUE(WaitUntil([&] { return A->Dm->SyncPosition().isValid(); }));
    const QString snapshot = Folder + QStringLiteral("/snapshot.sdb");
    const std::vector<TReport> reports = Backup(*A, snapshot);
    // Without a sync key there are four steps. With a key a fifth, at 30, comes between the first
    // two, which the KeyedBackups test checks.
    EXPECT_EQ(reports, (std::vector<TReport>{{10, QStringLiteral("Datenbanksicherung angelegt"), false},
                                             {40, QStringLiteral("Datenbank komprimiert"), false},
                                             {50, QStringLiteral("Datenbanksicherungsdatei erstellt"), false},
                                             {100, QStringLiteral("Datenbanksicherung hochgeladen"), false}}));
    const QString id = LastBackupId(*A);
    ASSERT_EQ(id.size(), 24);
    ASSERT_TRUE(Storage.HasObject(Bucket, ObjectName(id))) << Storage.ObjectNames(Bucket).join(' ').toStdString();
    EXPECT_EQ(Storage.ContentType(Bucket, ObjectName(id)), QStringLiteral("application/zip"));
    const QByteArray archive = Storage.Content(Bucket, ObjectName(id));
    const QString archiveFile = Folder + QStringLiteral("/backup.hldb");
    TestDb::WriteFile(archiveFile, archive);

    // The entry is the database file as it was, for unzip and for Python.
    const QByteArray original = ReadAll(snapshot);
    ASSERT_FALSE(original.isEmpty());
    int code = -1;
    // The option -Z1 lists bare entry names only, so equality with one name shows that the archive
    // has a single entry and no folder path.
    EXPECT_EQ(TestSupport::Run(QStringLiteral("unzip"), {QStringLiteral("-Z1"), archiveFile}, &code),
              QStringLiteral("Horalog.sdb"));
    const QString unzipped = Folder + QStringLiteral("/unzip");
    // The option -o overwrites without asking; a prompt would leave the tool waiting for an answer
    // nobody gives.
    TestSupport::Run(QStringLiteral("unzip"),
                     {QStringLiteral("-P"), ArchivePassword(), QStringLiteral("-o"), archiveFile, QStringLiteral("-d"), unzipped},
                     &code);
    EXPECT_EQ(code, 0);
    // Compared inside EXPECT_TRUE on purpose of output: EXPECT_EQ would print both database files
    // when they differ.
    EXPECT_TRUE(ReadAll(unzipped + QStringLiteral("/Horalog.sdb")) == original);
    const QString pythonOut = Folder + QStringLiteral("/python.sdb");
    // One entry, deflated (8), encrypted (flag bit 0).
    EXPECT_EQ(Python(ZipfileScript, {archiveFile, ArchivePassword(), pythonOut}), QStringLiteral("Horalog.sdb 8 1"));
    EXPECT_TRUE(ReadAll(pythonOut) == original);
    // Without the password nothing comes out.
    TestSupport::Run(QStringLiteral("unzip"),
                     {QStringLiteral("-P"), QStringLiteral("falsch"), QStringLiteral("-o"), archiveFile,
                      QStringLiteral("-d"), Folder + QStringLiteral("/wrong")},
                     &code);
    EXPECT_NE(code, 0);

    // The document tells who made it and what it holds; its size is the archive's.
    QString error;
    const std::unique_ptr<TDBBackupDocList> list = List(*A, &error);
    ASSERT_TRUE(list) << error.toStdString();
    ASSERT_EQ(list->size(), 1u);
    const TDBBackupDoc &doc = *list->front();
    EXPECT_EQ(doc.DocId(), id);
    EXPECT_EQ(doc.StorageSize, archive.size());
    EXPECT_EQ(doc.UID, Uid);
    EXPECT_EQ(doc.UserEMail, EMail);
    EXPECT_EQ(doc.InstanceID, QStringLiteral("sys-A-") + Account);
    EXPECT_EQ(doc.DBID, A->Dm->DBID);
    // The first number is the one booking made above; a count taken from another table or written
    // into the wrong field would upset the row of numbers.
    EXPECT_EQ(std::vector<int>({doc.NoJournal, doc.NoExpenses, doc.NoCost, doc.NoCostGroup, doc.NoPersonal, doc.NoCat}),
              std::vector<int>({1, 0, 1, 0, 2, 1}));
    EXPECT_GT(doc.LastSynchTime, 0.0);
    // The pattern also matches "Datenbanksicherungsdatei", so all three rows are caught. The
    // placeholder %2 stands twice in the expected text, and a single arg call fills both places,
    // because arg replaces every occurrence of the lowest number left.
    EXPECT_EQ(A->Sql(QStringLiteral("SELECT Trigger, Importancy, Message FROM AuditTrail WHERE Message LIKE "
                                    "'Datenbanksicherung%' ORDER BY rowid")),
              QStringLiteral("0|3|Datenbanksicherung angelegt (ID: %1)\n"
                             "0|3|Datenbanksicherungsdatei erstellt: %2\n"
                             "0|3|Datenbanksicherungsdatei erstellt: %2")
                  .arg(id)
                  .arg(archive.size()));
}

TEST_F(Backups, AFailedUploadLeavesTheDocumentWithoutSizeAndSaysSo)
{
    StartA();
    // The fault sits in the storage server only. The backup document goes to the emulator and is
    // still written, which is how a document without an archive comes about.
    Storage.InjectFault(TStorageTestServer::ServerError, 3);
    const std::vector<TReport> reports = Backup(*A);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(),
              (TReport{100, QStringLiteral("Datenbanksicherung fehlgeschlagen: Datei wurde nicht abgelegt"), true}));
    EXPECT_TRUE(Storage.ObjectNames(Bucket).isEmpty());
    const std::unique_ptr<TDBBackupDocList> list = List(*A);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 1u);
    // The size is what tells a finished backup from a failed one: the document exists in both
    // cases, but here it still says 0, while after a good upload it equals the archive's length.
    EXPECT_EQ(list->front()->StorageSize, 0);
    EXPECT_EQ(list->front()->StorageSizeStr(), QStringLiteral("0 Bytes"));
    // The audit row carries the storage's own reason after "Storage: ", whereas the progress
    // report above only says that the file was not stored.
    EXPECT_TRUE(A->Sql(QStringLiteral("SELECT Importancy || ' ' || Message FROM AuditTrail WHERE Message LIKE "
                                      "'Datenbanksicherung fehlgeschlagen%'"))
                    .startsWith(QStringLiteral("1 Datenbanksicherung fehlgeschlagen: Storage: ")));
}

TEST_F(Backups, TheListReadsEveryPage)
{
    StartA();
    QString error;
    // With no documents the list is null, not empty, and the text explains it.
    EXPECT_FALSE(List(*A, &error));
    EXPECT_EQ(error, QStringLiteral("Keine Datenbanksicherungen in der Cloud"));
    // Five documents read two at a time.
    int stored = 0;
    // Each document gets its own NoJournal, 1 to 5, which serves as a mark to recognise it by in
    // the list. The wait below is needed before listing, and also because the callbacks count in a
    // local variable.
    for (int i = 0; i < 5; ++i)
        A->Thread()->StoreNewDBBackupDoc(i + 1, 0, 0, 0, 0, 0, [&](const QString &, IFirestoreDocumentPtr) { ++stored; },
                                         [](const QString &, const QString &ErrMsg) { ADD_FAILURE() << ErrMsg.toStdString(); });
    ASSERT_TRUE(WaitUntil([&] { return stored == 5; }));
    // Five documents at two a page need three reads: 2, 2 and 1. The marks 1 to 5 show that no
    // page was lost, and five different ids in a list of five show that none was read twice.
    A->Thread()->DBBackupPageSize = 2;
    const std::unique_ptr<TDBBackupDocList> list = List(*A, &error);
    ASSERT_TRUE(list) << error.toStdString();
    EXPECT_TRUE(error.isEmpty());
    std::set<int> journals;
    std::set<QString> ids;
    for (const auto &doc : *list) {
        journals.insert(doc->NoJournal);
        ids.insert(doc->DocId());
    }
    EXPECT_EQ(list->size(), 5u);
    EXPECT_EQ(journals, (std::set<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(ids.size(), 5u);
}

TEST_F(Backups, ARestoreReplacesTheDatabaseOnlyWithASoundBackup)
{
    StartA();
    ASSERT_TRUE(Book(*A, 8));
    ASSERT_TRUE(Backup(*A).back().Percent == 100);
    const QString good = LastBackupId(*A);
    const QByteArray goodArchive = Storage.Content(Bucket, ObjectName(good));
    ASSERT_FALSE(goodArchive.isEmpty());
    // Booked after the backup, so the current file and the backup differ by this row. Without it,
    // a swap that should not have happened would go unnoticed in the journal.
    ASSERT_TRUE(Book(*A, 9));
    const QString dbFolder = QFileInfo(FileA).absolutePath();
    const QString before = Journal(*A);
    ASSERT_EQ(before, QStringLiteral("1|80000|Sitzung\n1|90000|Sitzung"));

    // Archives made by the tools: another password, an encrypted file without a key here, a cut
    // archive, a file that is no database, a database without identifier.
    const QString work = Folder + QStringLiteral("/archives");
    QDir().mkpath(work);
    int archives = 0;
    // The option -j drops the folder, so the entry is named like the file alone. The counter gives
    // each archive a fresh name, since zip adds to an archive that already exists.
    auto zipped = [&](const QString &Entry, const QString &Password) {
        const QString out = work + QStringLiteral("/archive%1.zip").arg(++archives);
        int code = -1;
        TestSupport::Run(QStringLiteral("zip"), {QStringLiteral("-j"), QStringLiteral("-P"), Password, out, Entry}, &code);
        EXPECT_EQ(code, 0);
        return ReadAll(out);
    };
    const QString copy = work + QStringLiteral("/Horalog.sdb");
    QFile::copy(FileA, copy);
    const QByteArray otherPassword = zipped(copy, QStringLiteral("anderes-Passwort"));
    const QString edb = work + QStringLiteral("/Horalog.edb");
    // The key is 64 hex digits, 32 bytes, and the vector 32 digits, 16 bytes, as AES-256-CBC
    // needs. Their values do not matter, because this account has no key and the restore is
    // expected to stop before decrypting.
    TestSupport::Run(QStringLiteral("openssl"), {QStringLiteral("enc"), QStringLiteral("-aes-256-cbc"), QStringLiteral("-K"),
                                                 QString(64, QLatin1Char('1')), QStringLiteral("-iv"), QString(32, QLatin1Char('2')),
                                                 QStringLiteral("-in"), copy, QStringLiteral("-out"), edb});
    const QByteArray withoutKey = zipped(edb, ArchivePassword());
    const QString textDir = work + QStringLiteral("/text");
    QDir().mkpath(textDir);
    TestDb::WriteFile(textDir + QStringLiteral("/Horalog.sdb"), "Dies ist keine Datenbank, nur Text.\n");
    const QByteArray noDatabase = zipped(textDir + QStringLiteral("/Horalog.sdb"), ArchivePassword());
    const QString noIdDir = work + QStringLiteral("/noid");
    TestDb::MakeSchemaDatabase(noIdDir + QStringLiteral("/Horalog.sdb"));
    // The schema stays complete and only the identifier goes, so the refusal can come only from
    // the check for it and not from the one for a Horalog database.
    TestDb::Sql(noIdDir + QStringLiteral("/Horalog.sdb"), QStringLiteral("DELETE FROM Control WHERE CtrlName = 'DBID'"));
    const QByteArray noDBID = zipped(noIdDir + QStringLiteral("/Horalog.sdb"), ArchivePassword());
    // A database whose index no longer matches its table: SQLite's structure is fine, its content not.
    const QString brokenDir = work + QStringLiteral("/broken");
    QDir().mkpath(brokenDir);
    QFile::copy(FileA, brokenDir + QStringLiteral("/Horalog.sdb"));
    // The index is filled with values of Text, then its stored definition is changed to CostId
    // without rebuilding it. The entries now disagree with the table, which needs rows to show:
    // the two bookings copied from FileA. The assertion below proves the damage before the restore
    // is judged by it.
    TestDb::Sql(brokenDir + QStringLiteral("/Horalog.sdb"),
                QStringLiteral("CREATE INDEX BrokenIdx ON Journal(Text); PRAGMA writable_schema = ON; "
                               "UPDATE sqlite_master SET sql = 'CREATE INDEX BrokenIdx ON Journal(CostId)' "
                               "WHERE name = 'BrokenIdx'; PRAGMA writable_schema = OFF;"));
    ASSERT_NE(TestDb::Integrity(brokenDir + QStringLiteral("/Horalog.sdb")), QStringLiteral("ok"));
    const QByteArray inconsistent = zipped(brokenDir + QStringLiteral("/Horalog.sdb"), ArchivePassword());

    const QString failed = QStringLiteral("Datenbanksicherung zurückspeichern fehlgeschlagen: ");
    // Text is only the start of the expected message, since some go on with details, as after "ist
    // beschädigt: ".
    struct TCase {
        const char *Name;
        QByteArray Archive;
        QString Text;
    };
    // A ZIP keeps its directory at the end, so the first half of a good archive has none and
    // cannot be read as one. An empty Archive means that nothing is put on the server, which makes
    // the missing object case.
    const std::vector<TCase> refused = {
        {"wrong password", otherPassword, failed + QStringLiteral("Falsches Passwort für Eintrag Horalog.sdb")},
        {"missing key", withoutKey,
         failed + QStringLiteral("Die Sicherung ist verschlüsselt, aber für dieses Konto ist kein Schlüssel hinterlegt")},
        {"damaged", goodArchive.left(goodArchive.size() / 2),
         failed + QStringLiteral("Die Datei ist kein ZIP-Archiv oder ist beschädigt")},
        {"no database", noDatabase, failed + QStringLiteral("Die Sicherung enthält keine Horalog-Datenbank")},
        {"no identifier", noDBID, failed + QStringLiteral("Die Datenbank der Sicherung hat keine Datenbank-ID")},
        {"inconsistent", inconsistent, failed + QStringLiteral("Die Datenbank der Sicherung ist beschädigt: ")},
        {"missing object", QByteArray(), failed + QStringLiteral("Datei wurde nicht abgelegt")},
    };
    const QStringList filesBefore = FilesIn(dbFolder);
    int n = 0;
    for (const TCase &c : refused) {
        // The number is padded to eleven digits: 13 letters and 00000000001 give 24 characters,
        // the length the first test finds in a real backup id.
        const QString id = QStringLiteral("RefusedBackup%1").arg(++n, 11, 10, QLatin1Char('0'));
        if (!c.Archive.isEmpty())
            Storage.PutObject(Bucket, ObjectName(id), c.Archive, QStringLiteral("application/zip"));
        const std::vector<TReport> reports = Restore(*A, id);
        ASSERT_FALSE(reports.empty()) << c.Name;
        EXPECT_TRUE(reports.back().IsError) << c.Name;
        EXPECT_EQ(reports.back().Percent, 100) << c.Name;
        EXPECT_TRUE(reports.back().Text.startsWith(c.Text)) << c.Name << ": " << reports.back().Text.toStdString();
        // Nothing swapped, nothing left behind.
        EXPECT_EQ(Journal(*A), before) << c.Name;
        EXPECT_EQ(FilesIn(dbFolder), filesBefore) << c.Name;
        EXPECT_EQ(TestDb::Integrity(FileA), QStringLiteral("ok")) << c.Name;
        // The connection is open again: the failure is in the audit trail (a failed download
        // with the storage's reason, which the progress text leaves out).
        const QString audited = A->Sql(QStringLiteral("SELECT Trigger, Importancy, Message FROM AuditTrail "
                                                      "ORDER BY rowid DESC LIMIT 1"));
        EXPECT_TRUE(audited.startsWith(QStringLiteral("0|0|") + failed) || audited.startsWith(QStringLiteral("0|1|") + failed))
            << c.Name << ": " << audited.toStdString();
        // The section from the third field on is the whole message, even if it contained a bar
        // itself. The missing object is left out because its audit text differs from the progress
        // text.
        if (!c.Archive.isEmpty())
            EXPECT_EQ(audited.section(QLatin1Char('|'), 2), reports.back().Text) << c.Name;
    }

    // The restored file cannot take the database's name: the previous one stays, no backup name.
    Storage.PutObject(Bucket, ObjectName(QStringLiteral("SecondMoveFails00000001")), goodArchive,
                      QStringLiteral("application/zip"));
    // Deletes the restored file just as it is to take the database's name, so the rename has no
    // source and fails; moves to other names are untouched. Any move to FileA that passes this
    // hook loses its source, the previous database included if it were put back this way.
    A->Dm->RestoreFileOps.Moving = [&](const QString &From, const QString &To) {
        if (To == FileA)
            QFile::remove(From);
    };
    std::vector<TReport> reports = Restore(*A, QStringLiteral("SecondMoveFails00000001"));
    A->Dm->RestoreFileOps.Moving = nullptr;
    ASSERT_FALSE(reports.empty());
    EXPECT_TRUE(reports.back().IsError);
    EXPECT_TRUE(reports.back().Text.startsWith(failed + QStringLiteral("Datei ")));
    EXPECT_TRUE(reports.back().Text.endsWith(QStringLiteral(" nicht umbennbar nach ") + FileA))
        << reports.back().Text.toStdString();
    EXPECT_EQ(Journal(*A), before);
    // An unchanged folder shows that the previous file carries its old name again and no Back_
    // copy is left from the half-done swap.
    EXPECT_EQ(FilesIn(dbFolder), filesBefore);

    // The downloaded archive cannot be deleted: said at 80, and the restore goes on.
    A->Dm->RestoreFileOps.Remove = [](const QString &File) {
        // Reports failure for the download without touching it and really deletes other files, so
        // just the one step fails.
        return !File.endsWith(QLatin1String(".HLCloud")) && QFile::remove(File);
    };
    reports = Restore(*A, good);
    A->Dm->RestoreFileOps.Remove = nullptr;
    const QString download = FileA + QStringLiteral(".HLCloud");
    QStringList backups = QDir(dbFolder).entryList({QStringLiteral("Back_*_HL.sdb")}, QDir::Files);
    ASSERT_EQ(backups.size(), 1) << FilesIn(dbFolder).join(' ').toStdString();
    const QString backupFile = dbFolder + QLatin1Char('/') + backups[0];
    const QString done = QStringLiteral("Datenbanksicherung wiederhergestellt und vorherige umbennant ") + backupFile;
    // A report with the error mark need not be the end: the one at 80 is a warning here, and the
    // last one at 100 decides whether the restore succeeded.
    EXPECT_EQ(reports, (std::vector<TReport>{
                           {10, QStringLiteral("Laden der Datenbanksicherung aus der Cloud"), false},
                           {50, QStringLiteral("Datenbanksicherung aus der Cloud geladen"), false},
                           {80, failed + QStringLiteral("Datei %1 nicht löschbar").arg(download), true},
                           {100, done, false}}));
    EXPECT_EQ(Journal(*A), QStringLiteral("1|80000|Sitzung"));
    // The renamed file holds both bookings, so what was written after the backup is still at hand
    // there although the restored database lacks it.
    EXPECT_EQ(TestDb::Sql(backupFile, QStringLiteral("SELECT PersId, StartTime, Text FROM Journal ORDER BY StartTime")),
              before);
    EXPECT_TRUE(QFileInfo::exists(download));
    EXPECT_EQ(A->Sql(QStringLiteral("SELECT Trigger, Importancy, Message FROM AuditTrail WHERE Message LIKE "
                                    "'Datenbanksicherung zurückgespeichert%'")),
              QStringLiteral("0|3|Datenbanksicherung zurückgespeichert: ") + done);
    // Cleared away so that the check at the end, that a plain restore leaves no download, does not
    // stumble over this one.
    QFile::remove(download);

    // A plain restore: the steps of the user's progress bar, and the previous file kept.
    ASSERT_TRUE(Book(*A, 10));
    reports = Restore(*A, good);
    backups = QDir(dbFolder).entryList({QStringLiteral("Back_*_HL.sdb")}, QDir::Files);
    // One from each restore that went through; the refused ones and the failed rename added none.
    ASSERT_EQ(backups.size(), 2);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports[2], (TReport{80, QStringLiteral("Datenbanksicherung aus der Cloud dekomprimiert"), false}));
    EXPECT_EQ(reports.back().Percent, 100);
    EXPECT_FALSE(reports.back().IsError);
    EXPECT_EQ(Journal(*A), QStringLiteral("1|80000|Sitzung"));
    EXPECT_FALSE(QFileInfo::exists(download));
    EXPECT_EQ(TestDb::Integrity(FileA), QStringLiteral("ok"));
}

TEST_F(Backups, OneBackupOrRestoreAtATime)
{
    StartA();
    std::vector<TReport> first, second;
    A->Dm->CreateAndUploadDBBackup([&](int Percent, const QString &Text, bool IsError) {
        first.push_back({Percent, Text, IsError});
    });
    // Asked for while the backup is still running, so it is turned down before the id matters; no
    // backup of that name exists. The refusal comes within the call itself, which is why it is
    // compared at once, without waiting.
    A->Dm->RestoreDBFromCloudBackup(QStringLiteral("AnyBackup"), [&](int Percent, const QString &Text, bool IsError) {
        second.push_back({Percent, Text, IsError});
    });
    EXPECT_EQ(second, (std::vector<TReport>{{100,
                                             QStringLiteral("Datenbanksicherung zurückspeichern fehlgeschlagen: Eine "
                                                            "Datenbanksicherung oder Wiederherstellung läuft bereits"),
                                             true}}));
    // The running backup must end before the test does, since its callback writes into a local
    // vector. Its last report then shows that the refused restore did not disturb it.
    ASSERT_TRUE(WaitUntil([&] { return !A->Dm->IsDBCloudBackupRunning(); }, 60000));
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.back(), (TReport{100, QStringLiteral("Datenbanksicherung hochgeladen"), false}));
}

// A backs up; B and A book; A restores the backup: the restored file gets both bookings from
// the cloud (its own one too, which the file no longer holds), each once, and nothing goes out
// twice.
TEST_F(Backups, AfterARestoreTheInstallationGetsWhatWasWrittenSinceOnce)
{
    StartBoth();
    AcceptTokensOf(*A);
    ASSERT_TRUE(Book(*A, 8));
    ASSERT_TRUE(WaitForSql(*B, QStringLiteral("SELECT COUNT(*) FROM Journal"), QStringLiteral("1")));
    // A's position covers its own document before the backup is made.
    ASSERT_TRUE(WaitUntil([&] { return A->Dm->SyncPosition().isValid(); }));
    ASSERT_EQ(Backup(*A).back(), (TReport{100, QStringLiteral("Datenbanksicherung hochgeladen"), false}));
    const QString backup = LastBackupId(*A);

    ASSERT_TRUE(Book(*B, 9, 2, QStringLiteral("von B")));
    ASSERT_TRUE(Book(*A, 10, 1, QStringLiteral("von A")));
    const QString all = QStringLiteral("1|80000|Sitzung\n2|90000|von B\n1|100000|von A");
    ASSERT_TRUE(WaitForSql(*A, QStringLiteral("SELECT PersId, StartTime, Text FROM Journal ORDER BY StartTime"), all));
    ASSERT_TRUE(WaitForSql(*B, QStringLiteral("SELECT PersId, StartTime, Text FROM Journal ORDER BY StartTime"), all));
    // A's booking at 10 must have left for the cloud before the file is replaced. Were it still
    // waiting in the Sync table, the restore would take away its only copy in use.
    ASSERT_TRUE(WaitForSql(*A, QStringLiteral("SELECT COUNT(*) FROM Sync"), QStringLiteral("0")));

    const std::vector<TReport> reports = Restore(*A, backup);
    ASSERT_FALSE(reports.empty());
    ASSERT_FALSE(reports.back().IsError) << reports.back().Text.toStdString();
    EXPECT_TRUE(WaitForSql(*A, QStringLiteral("SELECT PersId, StartTime, Text FROM Journal ORDER BY StartTime"), all))
        << Journal(*A).toStdString();
    // Each document of the account was applied at most once to the restored file, and only the
    // two written after the backup at all.
    const QJsonArray docs = CloudDocs(Account);
    ASSERT_EQ(docs.size(), 3);
    // Counted in the restored file, whose audit trail goes back to the moment of the backup. The
    // booking at 8 was already in it and counts 0, those at 9 and 10 count 1 each, which makes 2.
    int applied = 0;
    for (const QJsonValue &doc : docs) {
        const QString count = A->Sql(
            QStringLiteral("SELECT COUNT(*) FROM AuditTrail WHERE Trigger = 2 AND Message LIKE '%durch %1%'").arg(DocId(doc)));
        EXPECT_TRUE(count == QLatin1String("0") || count == QLatin1String("1")) << count.toStdString();
        applied += count.toInt();
    }
    EXPECT_EQ(applied, 2);
    // Nothing went out again, and B is as it was.
    EXPECT_TRUE(WaitForSql(*A, QStringLiteral("SELECT COUNT(*) FROM Sync"), QStringLiteral("0")));
    // Still the three from before, so the booking A took back from the cloud was not sent out
    // again as a new one.
    EXPECT_EQ(CloudDocs(Account).size(), 3);
    EXPECT_EQ(B->Sql(QStringLiteral("SELECT PersId, StartTime, Text FROM Journal ORDER BY StartTime")), all);
    // The span of A's own documents the restore let through is kept for a restart.
    EXPECT_FALSE(A->Sql(QStringLiteral("SELECT CtrlVal FROM Control WHERE CtrlName = 'Synch.Restored'")).isEmpty());
}

namespace {

// Fixed bytes, so that a test can work out the same key again for openssl. With seed 5 they start
// 66, 73, 80; byte 28 would be 262 and wraps to 6.
QByteArray KeyBytes(int n, int seed)
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char((i * 7 + seed * 13 + 1) & 0xFF);
    return b;
}

// The same with the account's sync key: the archive holds the file encrypted with it.
class KeyedBackups : public Backups {
protected:
    // Key and vector in base64, 44 and 24 characters, parted by a # that base64 never uses, so the
    // split is unambiguous.
    QString KeyText() const override
    {
        return QString::fromLatin1(KeyBytes(32, 5).toBase64()) + QLatin1Char('#') +
               QString::fromLatin1(KeyBytes(16, 6).toBase64());
    }
};

} // namespace

TEST_F(KeyedBackups, TheArchiveHoldsTheFileEncryptedWithTheKeyAndARestoreDecryptsIt)
{
    StartA();
    ASSERT_TRUE(Book(*A, 8));
    const QString snapshot = Folder + QStringLiteral("/snapshot.sdb");
    const std::vector<TReport> reports = Backup(*A, snapshot);
    ASSERT_EQ(reports.size(), 5u);
    EXPECT_EQ(reports[1], (TReport{30, QStringLiteral("Datenbank verschlüsselt"), false}));
    EXPECT_EQ(reports.back(), (TReport{100, QStringLiteral("Datenbanksicherung hochgeladen"), false}));
    const QString id = LastBackupId(*A);
    const QString archiveFile = Folder + QStringLiteral("/backup.hldb");
    TestDb::WriteFile(archiveFile, Storage.Content(Bucket, ObjectName(id)));

    // unzip gives the encrypted entry; openssl decrypts it with the key and vector to the file.
    int code = -1;
    EXPECT_EQ(TestSupport::Run(QStringLiteral("unzip"), {QStringLiteral("-Z1"), archiveFile}, &code),
              QStringLiteral("Horalog.edb"));
    const QString unzipped = Folder + QStringLiteral("/unzip");
    TestSupport::Run(QStringLiteral("unzip"),
                     {QStringLiteral("-P"), ArchivePassword(), QStringLiteral("-o"), archiveFile, QStringLiteral("-d"), unzipped},
                     &code);
    ASSERT_EQ(code, 0);
    const QByteArray original = ReadAll(snapshot);
    // An unencrypted SQLite file begins with this text, so finding it would mean that the entry
    // holds the plain database under the encrypted name.
    EXPECT_FALSE(ReadAll(unzipped + QStringLiteral("/Horalog.edb")).contains("SQLite format 3"));
    const QString decrypted = Folder + QStringLiteral("/decrypted.sdb");
    // The options -K and -iv take the raw key and vector in hex, with no password derivation, so
    // the result proves that the program encrypts with exactly the bytes given in KeyText.
    TestSupport::Run(QStringLiteral("openssl"),
                     {QStringLiteral("enc"), QStringLiteral("-d"), QStringLiteral("-aes-256-cbc"), QStringLiteral("-K"),
                      QString::fromLatin1(KeyBytes(32, 5).toHex()), QStringLiteral("-iv"),
                      QString::fromLatin1(KeyBytes(16, 6).toHex()), QStringLiteral("-in"),
                      unzipped + QStringLiteral("/Horalog.edb"), QStringLiteral("-out"), decrypted},
                     &code);
    ASSERT_EQ(code, 0);
    EXPECT_TRUE(ReadAll(decrypted) == original);
    const QString pythonOut = Folder + QStringLiteral("/python.edb");
    // The flags are the same as without a key: the ZIP password is applied on top of the AES
    // encryption, so both are needed to get at the database.
    EXPECT_EQ(Python(ZipfileScript, {archiveFile, ArchivePassword(), pythonOut}), QStringLiteral("Horalog.edb 8 1"));
    EXPECT_TRUE(ReadAll(pythonOut) == ReadAll(unzipped + QStringLiteral("/Horalog.edb")));

    // Back to the backup: decrypted at 90, nothing of the work left beside the database.
    ASSERT_TRUE(Book(*A, 9));
    const std::vector<TReport> restore = Restore(*A, id);
    ASSERT_EQ(restore.size(), 5u);
    // The extra step comes after unpacking at 80 and before the final report, the reverse of the
    // backup, where encryption precedes packing.
    EXPECT_EQ(restore[3], (TReport{90, QStringLiteral("Datenbanksicherung aus der Cloud enschlüsselt"), false}));
    EXPECT_FALSE(restore.back().IsError) << restore.back().Text.toStdString();
    EXPECT_EQ(Journal(*A), QStringLiteral("1|80000|Sitzung"));
    QStringList left = FilesIn(QFileInfo(FileA).absolutePath());
    // The lookahead drops names that start with Back_, because the previous database is meant to
    // stay. What remains must be the database alone, with neither the download nor the encrypted
    // file beside it.
    left = left.filter(QRegularExpression(QStringLiteral("^(?!Back_).*")));
    EXPECT_EQ(left, QStringList{QStringLiteral("Horalog.sdb")});
}
