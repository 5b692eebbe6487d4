// The problem report: the send rule, the archive as unzip, Python's zipfile and openssl read it
// (entries and their order, the database copy plain and AES-encrypted), the texts of the archive
// line by line, the upload with its failure and a window closed while the upload stalls, and a
// report that cannot be built. Uploads and the save dialog go through the window's seams.
#include "tests/dialogs/AccountFixtures.h"
#include "base/WinCrypto.h"
#include "base/ZipArchive.h"
#include "base/ZipCryptor.h"
#include "cloud/client/FirebaseHelpers.h"
#include "data/MainData.h"
#include "dialogs/BugReportForm.h"
#include "dialogs/LoginForm.h"
#include "platform/SystemIdentity.h"

#include <QBuffer>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <memory>

using CoreUiFixtures::Sql;

namespace {

// The moment every window here takes for now. It appears as 05.03.26 14:07:09 in the system
// information and as 2603051407 in the name of the uploaded object.
const QDateTime Clock(QDate(2026, 3, 5), QTime(14, 7, 9));
const QString SupportMail = QStringLiteral(HORALOG_SUPPORT_MAIL_FOR_TESTS);

// A file that cannot be opened gives the same empty array as an empty file.
QByteArray ReadAll(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The AES helper is one object per process; the tests that need a key make their own.
struct TTestCrypto : TSymmetricCrypto {
    // 256 bits, to match the aes-256-cbc that openssl is called with when the test decrypts the
    // database.
    TTestCrypto() { GenerateAESKeyAndIV(256); }
};

// Names of the entries in their order, and each entry extracted into Folder, read by Python's
// zipfile with the archive password.
QStringList PythonZipEntries(const QString &zip, const QString &folder)
{
    // Bit 0 of an entry's flags marks it as encrypted. A plain or uncompressed entry stops the
    // script through its asserts, and so does a wrong password, so the exit code covers all three.
    // The password is turned into bytes as code page 1252.
    const QString script = QStringLiteral(
        "import sys, zipfile, os\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "for i in z.infolist():\n"
        "    assert i.flag_bits & 1, i.filename\n"
        "    assert i.compress_type == zipfile.ZIP_DEFLATED, i.filename\n"
        "    open(os.path.join(sys.argv[3], i.filename), 'wb').write(z.read(i, pwd=sys.argv[2].encode('cp1252')))\n"
        "    print(i.filename)\n");
    int code = -1;
    const QString out = TestSupport::Run(QStringLiteral("python3"), {QStringLiteral("-c"), script, zip, ArchivePassword(), folder}, &code);
    EXPECT_EQ(code, 0) << out.toStdString();
    // Splitting an empty text would give a list with one empty name, hence the separate case.
    return out.isEmpty() ? QStringList() : out.split(QLatin1Char('\n'));
}

// The archive's names in their order as unzip lists them; every entry extracted by unzip -P.
QStringList UnzipEntries(const QString &zip, const QString &folder)
{
    // The -o lets unzip overwrite without asking; a question would have nobody to answer it.
    int code = -1;
    TestSupport::Run(QStringLiteral("unzip"), {QStringLiteral("-P"), ArchivePassword(), QStringLiteral("-o"), zip,
                                               QStringLiteral("-d"), folder},
                     &code);
    EXPECT_EQ(code, 0);
    // -Z1 prints bare names, one per line, in the order of the archive's directory, and needs no
    // password.
    const QString list = TestSupport::Run(QStringLiteral("unzip"), {QStringLiteral("-Z1"), zip}, &code);
    EXPECT_EQ(code, 0);
    return list.split(QLatin1Char('\n'));
}

// Signed in, the synchronisation's thread left out of the report.
TReportCloudInfo SignedIn()
{
    // Only the state is set; the other fields keep their defaults. Authorized is the state in
    // which the window uploads instead of opening the save dialog.
    TReportCloudInfo info;
    info.State = TReportCloudState::Authorized;
    return info;
}

// Problem-report files this process left in the temporary folder.
QStringList TempArchives()
{
    // Looks in the temporary folder of the moment, which SetUp has moved into the test's own
    // folder.
    return QDir(QDir::tempPath()).entryList({QStringLiteral("HLReport-*.zip")}, QDir::Files);
}

// An upload that only records what it was given; the test plays the storage's answer.
struct TFakeUpload {
    int started = 0;
    int cancelled = 0;
    // Shared with the window, so the stream can still be read here after the window is gone.
    std::shared_ptr<QIODevice> stream;
    QString objectName, contentType;
    // Taken at the start, since the archive file may be deleted by the time a test wants to
    // compare.
    QByteArray contentAtStart;
    TReportUploadCallbacks callbacks;
    // The returned function and the cancel function both point to this object, so it has to live
    // as long as the window may still start or cancel an upload.
    TReportUploader uploader(bool cancellable = true)
    {
        return [this, cancellable](std::shared_ptr<QIODevice> Stream, const QString &ObjectName,
                                   const QString &ContentType, TReportUploadCallbacks Callbacks) -> TReportUploadCancel {
            ++started;
            stream = Stream;
            objectName = ObjectName;
            contentType = ContentType;
            // peek leaves the read position at the start, so a later readAll still gets the whole
            // archive.
            contentAtStart = Stream->peek(Stream->size());
            callbacks = std::move(Callbacks);
            // An empty function stands for an uploader that cannot be stopped; the window has to
            // cope with that too.
            if (!cancellable)
                return {};
            return [this] { ++cancelled; };
        };
    }
};

// The window as the user sees it once the pending layout work is done.
void picture(TfrmBugReport &form, const QString &name)
{
    // Hiding fields or setting a longer text only posts the new layout. Without handling these
    // events first, the checks below would measure the old sizes.
    QCoreApplication::processEvents();
    AccountFixtures::ExpectControlsLaidOut(form);
    // The progress text wraps; all of its lines are shown.
    EXPECT_LE(form.lblProgress->heightForWidth(form.lblProgress->width()), form.lblProgress->height())
        << form.ProgressText().toStdString();
    EXPECT_TRUE(form.grab().save(TestSupport::ScreenshotPath(name)));
}

// Gives each test a connected database, a private temporary folder and a window whose clock, key
// and save dialog are replaced. The members are destroyed in reverse order, so the window, which
// holds a pointer to dm, goes before dm in any case.
struct TReport : ::testing::Test {
    QString folder = TestSupport::NewTempDir();
    QString file;
    TDataMain dm;
    QStringList saveCalls;     // the filters the save dialog was opened with
    QStringList progressAtSave; // the progress text while the save dialog is open
    QString saveTo;            // what the save dialog answers; empty: cancelled
    std::unique_ptr<TfrmBugReport> form;

    // Read while the fixture is constructed, before SetUp changes the variable. Kept apart from
    // the value because an unset variable and an empty one must be restored differently.
    const bool hadTmp = qEnvironmentVariableIsSet("TMPDIR");
    const QByteArray previousTmp = qgetenv("TMPDIR");

    void SetUp() override
    {
        // A temporary folder of this test's own, so that the leftovers it looks for are its own
        // also while other tests run beside it.
        const QString tmp = folder + QStringLiteral("/tmp");
        ASSERT_TRUE(QDir().mkpath(tmp));
        qputenv("TMPDIR", tmp.toLocal8Bit());
        // Qt takes the folder from TMPDIR on Unix. If it did not follow the change, the searches
        // for leftover archives would look in the wrong place and find nothing.
        ASSERT_EQ(QDir::tempPath(), tmp);
        file = CoreUiFixtures::MakeDatabase(folder + QStringLiteral("/Horalog.sdb"));
        dm.DBFileName = file;
        ASSERT_TRUE(dm.CheckDatabase(file)) << dm.LastCheckText().toStdString();
        ASSERT_TRUE(dm.ConnectDB(false));
        // Not a mail address, which is why the cloud state reads "No User EMail" unless a test
        // sets another name.
        dm.CurrentUserName = QStringLiteral("ANNA");
        dm.CurrentWindowsUser = QStringLiteral("anna");
        // From here on audit() shows only rows written by the test.
        Sql(file, QStringLiteral("DELETE FROM AuditTrail"));
        saveTo = folder + QStringLiteral("/Report.hlpr");
        // Comes last because the window is given the module that the steps above prepare.
        form = make();
    }
    // GoogleTest calls this even if an assertion in SetUp failed, so TMPDIR is put back in that
    // case too.
    void TearDown() override
    {
        form.reset();
        if (hadTmp)
            qputenv("TMPDIR", previousTmp);
        else
            qunsetenv("TMPDIR");
    }
    // Tests that upload set Uploader and CloudInfo themselves afterwards; without them a report
    // ends in the save dialog.
    std::unique_ptr<TfrmBugReport> make()
    {
        auto f = std::make_unique<TfrmBugReport>(&dm);
        f->Now = [] { return Clock; };
        // Without a key the database goes into the archive as plain Horalog.sdb, with one as
        // Horalog.edb.
        f->Crypto = nullptr;
        // Stands in for the dialog: nothing opens, the call is recorded and saveTo is the answer.
        // saveTo is read at the time of the call, so a test may change it after the window was
        // made.
        f->ChooseSaveFile = [this](QWidget *Parent, const QString &Filter, const QString &Suffix) {
            saveCalls << Filter + QLatin1Char(' ') + Suffix;
            // Has to be read now, since the window shows another text once the dialog has
            // returned.
            progressAtSave << static_cast<TfrmBugReport *>(Parent)->ProgressText();
            return saveTo;
        };
        return f;
    }
    // A complete report of a sporadic fault, typed as a user does.
    void fill(TfrmBugReport &f)
    {
        // Typed keys add to what is already in the field, so fill a window once only.
        QTest::keyClicks(f.memSummary, QStringLiteral("Absturz beim Speichern"));
        QTest::keyClicks(f.memErrorDesc, QStringLiteral("Nach OK verschwindet das Fenster"));
        QTest::keyClicks(f.memExpectedBehavior, QStringLiteral("Der Eintrag bleibt"));
        // The kinds are 0 reproducible, 1 sporadic and 2 once.
        f.rbErrorKind[1]->click();
        // The window may have filled in the login name already.
        f.edtAuthor->clear();
        QTest::keyClicks(f.edtAuthor, QStringLiteral("anna@example.com"));
        // A day before the fixed clock, so the time of the fault cannot be confused with the time
        // of the report.
        f.DateTimePicker->setDateTime(QDateTime(QDate(2026, 3, 4), QTime(9, 30, 0)));
    }
    void send(TfrmBugReport &f)
    {
        // A disabled button swallows the click, and the test would then fail later with a less
        // clear message. The assertion ends only this helper, not the calling test.
        ASSERT_TRUE(f.btnSend->isEnabled());
        QTest::mouseClick(f.btnSend, Qt::LeftButton);
    }
    QString audit() const
    {
        // One line per row in the order of writing, such as "0|1|text" with Trigger 0 and
        // Importancy 1.
        return Sql(file, QStringLiteral("SELECT Trigger, Importancy, Message FROM AuditTrail ORDER BY rowid"));
    }
    void expectFinished(TfrmBugReport &f, const QString &text)
    {
        EXPECT_EQ(f.ProgressText(), text);
        EXPECT_EQ(f.ProgressValue(), f.ProgressMaximum());
        // isHidden asks for the button's own state and so also works in tests that never show the
        // window; isVisible would be false there anyway.
        EXPECT_TRUE(f.btnSend->isHidden());
        EXPECT_EQ(f.btnCancel->text(), QStringLiteral("Schliessen"));
    }
};

TEST_F(TReport, SendRuleFollowsEveryField)
{
    struct TCase {
        const char *name;
        QString summary, desc, steps, author;
        int kind; // -1 none
        bool enabled;
    };
    const QString mail = QStringLiteral("anna@example.com");
    const QString s = QStringLiteral("Titel"), d = QStringLiteral("Beschrieb"), st = QStringLiteral("1. Start");
    // Starting from a complete report, each refused row breaks one condition. The steps count for
    // kind 0 only, and a summary of nothing but white space counts as empty.
    const TCase cases[] = {
        {"complete sporadic", s, d, {}, mail, 1, true},
        {"complete once", s, d, {}, mail, 2, true},
        {"empty summary", {}, d, {}, mail, 1, false},
        {"blank summary", QStringLiteral("  \n "), d, {}, mail, 1, false},
        {"empty description", s, {}, {}, mail, 1, false},
        {"no kind chosen", s, d, {}, mail, -1, false},
        {"reproducible without steps", s, d, {}, mail, 0, false},
        {"reproducible with steps", s, d, st, mail, 0, true},
        {"reporter no address", s, d, {}, QStringLiteral("anna"), 1, false},
        {"reporter empty", s, d, {}, QString(), 1, false},
        {"reporter with blank", s, d, {}, QStringLiteral("anna @example.com"), 1, false},
    };
    for (const TCase &c : cases) {
        // A new window for each row: once a radio button is chosen, a click cannot bring back the
        // state with none chosen.
        auto f = make();
        f->memSummary->setPlainText(c.summary);
        f->memErrorDesc->setPlainText(c.desc);
        f->memStepsToReproduce->setPlainText(c.steps);
        if (c.kind >= 0)
            f->rbErrorKind[c.kind]->click();
        f->edtAuthor->setText(c.author);
        EXPECT_EQ(f->btnSend->isEnabled(), c.enabled) << c.name;
    }
}

TEST_F(TReport, StepsOnlyForReproducibleFaults)
{
    // Shown first because isVisible is false for every control of a window that is not on screen.
    form->show();
    EXPECT_FALSE(form->btnSend->isEnabled());
    EXPECT_FALSE(form->memStepsToReproduce->isVisible());
    EXPECT_TRUE(form->chbAddDatabase->isChecked());
    fill(*form);
    EXPECT_TRUE(form->btnSend->isEnabled());

    QTest::mouseClick(form->rbErrorKind[0], Qt::LeftButton);
    EXPECT_TRUE(form->memStepsToReproduce->isVisible());
    EXPECT_TRUE(form->lblStepsToReproduce->isVisible());
    // The report was complete a moment ago; choosing the reproducible kind alone makes the steps
    // mandatory.
    EXPECT_FALSE(form->btnSend->isEnabled());
    QTest::keyClicks(form->memStepsToReproduce, QStringLiteral("Neu, OK"));
    EXPECT_TRUE(form->btnSend->isEnabled());
    picture(*form, QStringLiteral("bugreport-reproducible.png"));

    // The typed steps stay behind in the hidden field and no longer matter for the rule.
    QTest::mouseClick(form->rbErrorKind[2], Qt::LeftButton);
    EXPECT_FALSE(form->memStepsToReproduce->isVisible());
    EXPECT_TRUE(form->btnSend->isEnabled());
    // With the rule broken the handler builds nothing, also when called directly.
    form->edtAuthor->setText(QStringLiteral("anna"));
    EXPECT_FALSE(form->btnSend->isEnabled());
    form->btnSendClick();
    EXPECT_TRUE(saveCalls.isEmpty());
    EXPECT_TRUE(TempArchives().isEmpty());
}

TEST_F(TReport, LoginNameAsReporterOnlyWhenItIsAnAddress)
{
    TFormLogin login;
    // The window looks at FormLogin while it is being built, so each name needs a new window. The
    // pointer is set back to null at the end because login lives only in this test.
    FormLogin = &login;
    login.EditUser->setText(QStringLiteral("ANNA@EXAMPLE.COM"));
    EXPECT_EQ(make()->edtAuthor->text(), QStringLiteral("ANNA@EXAMPLE.COM"));
    login.EditUser->setText(QStringLiteral("ANNA"));
    EXPECT_EQ(make()->edtAuthor->text(), QString());
    FormLogin = nullptr;
}

TEST_F(TReport, SavedArchiveHoldsTextsAndDatabase)
{
    fill(*form);
    // Typed as a line break in the field, it has to arrive in the report as CR LF like the other
    // line ends.
    QTest::keyClick(form->memErrorDesc, Qt::Key_Return);
    QTest::keyClicks(form->memErrorDesc, QStringLiteral("zweite Zeile"));
    form->show();
    send(*form);

    // The recorded entry is the filter, a blank and the suffix.
    EXPECT_EQ(saveCalls, QStringList{QStringLiteral("Horalog ProblemReport (*.hlpr) hlpr")});
    EXPECT_EQ(progressAtSave, QStringList{QStringLiteral("Speichern des Fehlerreports als Datei")});
    expectFinished(*form, QStringLiteral("Bitte senden Sie die erstellte Datei an unseren Kundendienst via Mail: ") +
                              SupportMail);
    // After a successful save the temporary archive is gone and the window has forgotten its name.
    EXPECT_TRUE(TempArchives().isEmpty());
    EXPECT_TRUE(form->TempFilename().isEmpty());
    // The database is closed while it is copied into the archive and must be open again
    // afterwards.
    EXPECT_TRUE(dm.IsConnected());
    picture(*form, QStringLiteral("bugreport-saved.png"));

    // Each tool extracts into a folder of its own, so files left by one cannot hide a failure of
    // the other.
    const QString python = TestSupport::NewTempDir();
    EXPECT_EQ(PythonZipEntries(saveTo, python),
              (QStringList{QStringLiteral("Problemreport.txt"), QStringLiteral("SystemInfo.txt"), QStringLiteral("Horalog.sdb")}));
    const QString unzip = TestSupport::NewTempDir();
    EXPECT_EQ(UnzipEntries(saveTo, unzip),
              (QStringList{QStringLiteral("Problemreport.txt"), QStringLiteral("SystemInfo.txt"), QStringLiteral("Horalog.sdb")}));
    // Byte for byte the same, including the audit row about the report, because that row is
    // written before the copy is made.
    EXPECT_EQ(ReadAll(unzip + QStringLiteral("/Horalog.sdb")), ReadAll(file));
    EXPECT_EQ(ReadAll(python + QStringLiteral("/Horalog.sdb")), ReadAll(file));

    const QByteArray report = ReadAll(python + QStringLiteral("/Problemreport.txt"));
    // Compared as a whole, so a missing separator, a wrong line end or a changed order fails. For
    // a sporadic fault the date follows the kind directly, without a separator between them.
    EXPECT_EQ(report, QByteArray("Fehlertitel in einem Satz\r\n"
                                 "Absturz beim Speichern\r\n"
                                 "_______\r\n"
                                 "Fehlerbeschrieb: Was ist genau passiert?\r\n"
                                 "Nach OK verschwindet das Fenster\r\n"
                                 "zweite Zeile\r\n"
                                 "_______\r\n"
                                 "Welches Verhalten von Horalog haben Sie erwartet?\r\n"
                                 "Der Eintrag bleibt\r\n"
                                 "_______\r\n"
                                 "Sporadisch\r\n"
                                 "Datum/Zeit des letzten Fehlerfall\r\n"
                                 "04.03.26 09:30:00\r\n"
                                 "_______\r\n"
                                 "Wer hat den Fehler gemeldet?\r\n"
                                 "anna@example.com\r\n"));
    const QByteArray info = ReadAll(python + QStringLiteral("/SystemInfo.txt"));
    // These three bytes are the UTF-8 byte order mark; the text has to start with its first line.
    EXPECT_FALSE(info.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(info.startsWith("HL Version: V 2.0.2.2511\r\n"));

    // The archive's path in the warning, written before the database was closed.
    const QStringList rows = audit().split(QLatin1Char('\n'));
    // Exactly one row with Importancy 2. Only the start of the archive's name is compared, since
    // the rest is not known here.
    ASSERT_EQ(rows.size(), 1) << audit().toStdString();
    EXPECT_TRUE(rows[0].startsWith(QStringLiteral("0|2|Fehlermeldungs-Report: ") + QDir::tempPath() +
                                   QStringLiteral("/HLReport-")))
        << rows[0].toStdString();
}

TEST_F(TReport, ReproducibleStepsAndNoDatabaseWhenUnticked)
{
    fill(*form);
    // Replaces the sporadic kind that fill has chosen.
    form->rbErrorKind[0]->click();
    QTest::keyClicks(form->memStepsToReproduce, QStringLiteral("Neu"));
    form->chbAddDatabase->setChecked(false);
    send(*form);

    const QString out = TestSupport::NewTempDir();
    EXPECT_EQ(PythonZipEntries(saveTo, out), (QStringList{QStringLiteral("Problemreport.txt"), QStringLiteral("SystemInfo.txt")}));
    const QString report = QString::fromUtf8(ReadAll(out + QStringLiteral("/Problemreport.txt")));
    // Unlike the sporadic kind, the reproducible one adds the question and the steps, and a
    // separator before the date.
    EXPECT_TRUE(report.contains(QStringLiteral(
        "_______\r\nReproduzierbar\r\nSchritte um den Fehler zu reproduzieren: Was haben Sie gemacht vor dem "
        "Fehler?\r\nNeu\r\n_______\r\nDatum/Zeit des letzten Fehlerfall\r\n")))
        << report.toStdString();
}

TEST_F(TReport, DatabaseEncryptedWithTheAccountKey)
{
    TTestCrypto crypto;
    form->Crypto = &crypto;
    fill(*form);
    send(*form);

    const QString out = TestSupport::NewTempDir();
    // The entry's ending tells the reader that the database is encrypted: edb instead of sdb.
    EXPECT_EQ(PythonZipEntries(saveTo, out),
              (QStringList{QStringLiteral("Problemreport.txt"), QStringLiteral("SystemInfo.txt"), QStringLiteral("Horalog.edb")}));
    const QString clear = out + QStringLiteral("/clear.sdb");
    int code = -1;
    // openssl takes the key and the initialisation vector as hex digits, while the helper hands
    // them out as Base64.
    const QByteArray key = QByteArray::fromBase64(crypto.KeyAsBase64().toLatin1()).toHex();
    const QByteArray iv = QByteArray::fromBase64(crypto.IVAsBase64().toLatin1()).toHex();
    // With the key given by -K, openssl expects no salt header in front of the data, and it
    // removes and checks the padding at the end. Exit code 0 together with equal bytes therefore
    // shows that the entry is plain AES-CBC output.
    TestSupport::Run(QStringLiteral("openssl"),
                     {QStringLiteral("enc"), QStringLiteral("-d"), QStringLiteral("-aes-256-cbc"), QStringLiteral("-K"),
                      QString::fromLatin1(key), QStringLiteral("-iv"), QString::fromLatin1(iv), QStringLiteral("-in"),
                      out + QStringLiteral("/Horalog.edb"), QStringLiteral("-out"), clear},
                     &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ReadAll(clear), ReadAll(file));
    EXPECT_NE(ReadAll(out + QStringLiteral("/Horalog.edb")), ReadAll(file));
}

TEST_F(TReport, SystemInfoWithoutSynchronisation)
{
    dm.SynchFBProId = QStringLiteral("demo-horalog");
    // All five values are filled in by one arg call, so a percent sign in a path would not be
    // taken for a further placeholder.
    const QString expected = QStringLiteral("HL Version: V 2.0.2.2511\r\n"
                                            "DB File: %1\r\n"
                                            "DB ID: %2\r\n"
                                            "DB Version: 2000\r\n"
                                            "Ini File: %3\r\n"
                                            "Cloud state: Off - No User EMail\r\n"
                                            "System ID: %4\r\n"
                                            "Synch FBID: demo-horalog\r\n"
                                            "Crypto Key: <no>\r\n"
                                            "Windows User: anna\r\n"
                                            "BuildConfigAndPlatform: %5\r\n"
                                            "Report written at 05.03.26 14:07:09\r\n")
                                 .arg(file, dm.DBID, TDataMain::GetIniFileName(), TInstance::GetCurrentSystemID(),
                                      TFirebaseHelpers::GetConfigAndPlatform());
    // With an empty id the comparison below would also succeed if the line had lost its value.
    ASSERT_FALSE(dm.DBID.isEmpty());
    EXPECT_EQ(form->SystemInfoText(), expected);

    // Without a thread the state says what is missing, in this order.
    struct TCase {
        QString user, account, system, line;
    };
    // The first row has an account and an instance, yet the missing address is what gets reported.
    // With all three present but no thread, only the general error is left.
    const TCase cases[] = {
        {QStringLiteral("ANNA"), QStringLiteral("acc"), QStringLiteral("sys"), QStringLiteral("Cloud state: Off - No User EMail")},
        {QStringLiteral("A@B.CH"), QString(), QStringLiteral("sys"), QStringLiteral("Cloud state: Off - No Account ID")},
        {QStringLiteral("A@B.CH"), QStringLiteral("acc"), QString(), QStringLiteral("Cloud state: Off - No Instance")},
        {QStringLiteral("A@B.CH"), QStringLiteral("acc"), QStringLiteral("sys"), QStringLiteral("Cloud state: Error")},
    };
    for (const TCase &c : cases) {
        dm.CurrentUserName = c.user;
        dm.AccountID = c.account;
        dm.SystemID = c.system;
        // The cloud state is the sixth line, index 5. value gives an empty text if the report is
        // shorter, so a missing line fails the comparison without stopping the test.
        EXPECT_EQ(form->SystemInfoText().split(QStringLiteral("\r\n")).value(5), c.line) << c.user.toStdString();
    }
}

TEST_F(TReport, SystemInfoWithSynchronisationThread)
{
    // Only the fact that a key is set may be reported, as <yes>; the loop at the end searches the
    // text for pieces of this value.
    const QString key = QStringLiteral("q83vEjRWeJCrze8SNFZ4kA==#AAECAwQFBgcICQoLDA0ODw==");
    dm.SyncKeyText = key;
    dm.DBID = QStringLiteral("database-id");
    dm.SynchFBProId = QStringLiteral("demo-horalog");
    // Each counter has a number of its own, so two exchanged counters would show in the lines
    // below.
    form->CloudInfo = [] {
        TReportCloudInfo info;
        info.State = TReportCloudState::Authorized;
        info.CloudUser = QStringLiteral("anna@example.com");
        info.ThreadExists = true;
        info.AccountID = QStringLiteral("acc42");
        info.ProjectID = QStringLiteral("demo-horalog");
        info.AuthUID = QStringLiteral("uid-7");
        // One hour before the clock, handed over in UTC. The report has to show it in local time
        // again, as 13:07:09.
        info.LastUTCSynch = Clock.addSecs(-3600).toUTC();
        info.PendingQueueCmd = 3;
        info.TotalProcessedQueueCmd = 120;
        info.RcvJournal = 11;
        info.RcvExpense = 12;
        info.RcvPerson = 13;
        info.RcvCost = 14;
        info.RcvCostGroup = 15;
        info.RcvCat = 16;
        info.RcvPTime = 17;
        info.HasReceiveCounters = true;
        info.UpdImmediate = 8;
        info.UpdDelayed = 9;
        info.AuthState = QStringLiteral("LoggedIn");
        return info;
    };
    const QString text = form->SystemInfoText();
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    // The user line is added right after the state and moves the following lines down by one, so
    // the key line is found at index 9 instead of 8.
    EXPECT_EQ(lines.mid(5, 2), (QStringList{QStringLiteral("Cloud state: Connected to Production"),
                                            QStringLiteral("Cloud user: anna@example.com")}));
    EXPECT_EQ(lines.value(9), QStringLiteral("Crypto Key: <yes>"));
    // The text ends with a line break, hence the empty last element.
    EXPECT_EQ(lines.mid(12), (QStringList{QStringLiteral("Account ID: acc42"), QStringLiteral("FBID: demo-horalog"),
                                          QStringLiteral("UID: uid-7"), QStringLiteral("LastSynch: 05.03.26 13:07:09"),
                                          QStringLiteral("Sending Sync: pending=3, processed=120"),
                                          QStringLiteral("Rcv: Jour=11,Exps=12,Pers=13,Cost=14,CGrp=15,Cat=16,PSTime=17"),
                                          QStringLiteral("Upd: 8 (Delayed: 9)"), QStringLiteral("AuthState: LoggedIn"),
                                          QStringLiteral("Report written at 05.03.26 14:07:09"), QString()}));
    // Nothing of the key: neither part of it nor any six characters in a row (the database id,
    // random Base64 as well, is fixed here so that it cannot share a run with the key by chance).
    for (int i = 0; i + 6 <= key.size(); ++i)
        EXPECT_FALSE(text.contains(key.mid(i, 6))) << key.mid(i, 6).toStdString();
}

TEST_F(TReport, UploadedWhileSignedIn)
{
    dm.AccountID = QStringLiteral("acc42");
    TFakeUpload upload;
    form->Uploader = upload.uploader();
    form->CloudInfo = SignedIn;
    fill(*form);
    send(*form);
    ASSERT_EQ(upload.started, 1);
    // Folder by account, then PR with year, month, day, hour and minute of the fixed clock; the
    // seconds are dropped.
    EXPECT_EQ(upload.objectName, QStringLiteral("reports/acc42/PR2603051407.hlpr"));
    EXPECT_EQ(upload.contentType, QStringLiteral("application/zip"));
    // The upload gets the finished archive from its first byte, and the temporary file still
    // exists at this point.
    EXPECT_EQ(upload.contentAtStart, ReadAll(form->TempFilename()));
    // Blocked while the upload runs, so a second click cannot start another one.
    EXPECT_FALSE(form->btnSend->isEnabled());
    // The storage reads the whole stream, reports its progress, then the success.
    upload.callbacks.Progress(upload.stream->size() / 2, upload.stream->size());
    // Half of the bytes have been sent, yet the bar is already past 700: building the archive
    // takes up the first part of the scale and the upload shares the rest.
    EXPECT_GT(form->ProgressValue(), 700);
    EXPECT_LT(form->ProgressValue(), 800);
    upload.callbacks.Done();
    expectFinished(*form, QStringLiteral("Fehlerreport ist in Horalog-Cloud gepeichert und wird in den nächsten Tagen "
                                         "vom Kundendienst analysiert."));
    EXPECT_TRUE(saveCalls.isEmpty());
    EXPECT_TRUE(TempArchives().isEmpty());
    // A finished upload must not be cancelled afterwards.
    EXPECT_EQ(upload.cancelled, 0);
}

TEST_F(TReport, NotSignedInSavesAtOnce)
{
    TFakeUpload upload;
    form->Uploader = upload.uploader();
    // A running thread is not enough: with any state other than a successful sign-in, such as this
    // one, the report goes to the save dialog.
    form->CloudInfo = [] {
        TReportCloudInfo info;
        info.State = TReportCloudState::AuthFailed;
        info.ThreadExists = true;
        return info;
    };
    fill(*form);
    send(*form);
    EXPECT_EQ(upload.started, 0);
    EXPECT_EQ(saveCalls.size(), 1);
}

TEST_F(TReport, FailedUploadIsAuditedAndOffersTheSaveDialog)
{
    TFakeUpload upload;
    form->Uploader = upload.uploader();
    form->CloudInfo = SignedIn;
    saveTo.clear(); // the user cancels the save dialog
    fill(*form);
    // Shown because the test asks for the visibility of the button later.
    form->show();
    send(*form);
    ASSERT_EQ(upload.started, 1);
    // Noted while the window still knows it, to follow the file until the window closes.
    const QString temp = form->TempFilename();
    upload.callbacks.Failed(QStringLiteral("Service Unavailable"));

    const QString text = QStringLiteral("Hochladen des Fehlerreports in Horalog-Cloud ist fehlgeschlagen:  Service Unavailable");
    // A failed upload opens the save dialog by itself, without another click by the user.
    EXPECT_EQ(progressAtSave, QStringList{QStringLiteral("Speichern des Fehlerreports als Datei")});
    // While the dialog was open the text spoke of saving; after the cancel the reason of the
    // failure is shown again.
    EXPECT_EQ(form->ProgressText(), text);
    // The line break in front shows that another row comes before this one. The failure has
    // Importancy 1, where the note about the created archive has 2.
    EXPECT_TRUE(audit().endsWith(QStringLiteral("\n0|1|") + text)) << audit().toStdString();
    // After a failure the button comes back, unlike after a finished report, where it is hidden.
    EXPECT_TRUE(form->btnSend->isVisible());
    EXPECT_TRUE(form->btnSend->isEnabled());
    picture(*form, QStringLiteral("bugreport-upload-failed.png"));
    // A callback arriving twice changes nothing.
    upload.callbacks.Failed(QStringLiteral("again"));
    EXPECT_EQ(saveCalls.size(), 1);

    // The archive waits for another try until the window closes.
    EXPECT_TRUE(QFile::exists(temp));
    // The same button that closes the window here also gives up the waiting archive.
    QTest::mouseClick(form->btnCancel, Qt::LeftButton);
    EXPECT_FALSE(QFile::exists(temp));
    EXPECT_TRUE(TempArchives().isEmpty());
}

TEST_F(TReport, ClosedDuringStalledUpload)
{
    for (const bool cancellable : {true, false}) {
        SCOPED_TRACE(cancellable ? "cancellable" : "not cancellable");
        TFakeUpload upload;
        // Assigning the new window destroys the one before it. upload belongs to this round, so
        // the window is also destroyed before the round ends.
        form = make();
        form->Uploader = upload.uploader(cancellable);
        form->CloudInfo = SignedIn;
        fill(*form);
        form->show();
        send(*form);
        ASSERT_EQ(upload.started, 1);
        const QString temp = form->TempFilename();
        EXPECT_TRUE(form->IsUploading());

        QTest::mouseClick(form->btnCancel, Qt::LeftButton);
        EXPECT_FALSE(form->isVisible());
        // From here on no window exists any more, and the callbacks kept in upload must notice
        // that.
        form.reset();
        EXPECT_EQ(upload.cancelled, cancellable ? 1 : 0);
        // The file disappears even if the uploader cannot be cancelled and may still be reading.
        EXPECT_FALSE(QFile::exists(temp));
        EXPECT_TRUE(TempArchives().isEmpty());
        EXPECT_TRUE(dm.IsConnected());

        // The upload still reads the whole archive, and its late answers reach nobody.
        ASSERT_TRUE(upload.stream->isOpen());
        QBuffer copy;
        // QBuffer accepts new data only while it is closed, so the content is set before opening.
        copy.setData(upload.stream->readAll());
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        // Nothing had been read from the stream before, so the rest of it is the whole archive.
        EXPECT_EQ(copy.data(), upload.contentAtStart);
        TZipReader reader(copy);
        // The two texts and the database, whose box is ticked in a new window.
        EXPECT_EQ(reader.FileNames().size(), 3);
        upload.callbacks.Progress(1, 2);
        upload.callbacks.Done();
        upload.callbacks.Failed(QStringLiteral("late"));
        // Counted over both rounds: closing the window must not lead to the save dialog, and
        // neither must a late failure.
        EXPECT_TRUE(saveCalls.isEmpty());
        EXPECT_FALSE(audit().contains(QStringLiteral("late")));
    }
}

TEST_F(TReport, UnreadableDatabaseLeavesTheWindowUsable)
{
    fill(*form);
    form->show();
    const QString realFile = dm.DBFileName;
    // Only the name changes while the connection stays open, so the report fails at the point
    // where it reads the file.
    dm.DBFileName = folder + QStringLiteral("/gone/Horalog.sdb");
    send(*form);

    EXPECT_TRUE(form->ProgressText().startsWith(QStringLiteral("Der Fehlerreport konnte nicht erstellt werden: ")))
        << form->ProgressText().toStdString();
    EXPECT_TRUE(form->ProgressText().contains(QStringLiteral("/gone/Horalog.sdb")));
    // Back to the start, so the window does not look as if half of the report had been made.
    EXPECT_EQ(form->ProgressValue(), 0);
    // The connection must be restored on the way out of a failure too, otherwise the program would
    // go on without its database.
    EXPECT_TRUE(dm.IsConnected());
    EXPECT_TRUE(form->TempFilename().isEmpty());
    EXPECT_TRUE(TempArchives().isEmpty());
    EXPECT_TRUE(saveCalls.isEmpty());
    EXPECT_TRUE(audit().endsWith(QStringLiteral("|1|") + form->ProgressText())) << audit().toStdString();
    EXPECT_TRUE(form->btnSend->isEnabled());
    picture(*form, QStringLiteral("bugreport-build-failed.png"));

    // Once the file is there again, the same window sends.
    dm.DBFileName = realFile;
    send(*form);
    EXPECT_EQ(saveCalls.size(), 1);
    // The signature that opens a ZIP file's first entry, enough to show that a real archive was
    // written.
    EXPECT_EQ(ReadAll(saveTo).left(4), QByteArray("PK\x03\x04", 4));
}

TEST_F(TReport, SavedFileReplacesAnExistingOne)
{
    // Larger than one copy block, so the copy goes round more than once.
    Sql(file, QStringLiteral("CREATE TABLE Filler (B BLOB); INSERT INTO Filler VALUES (randomblob(2500000))"));
    // The chosen file already exists. QFile::copy, for one, refuses to overwrite, so the window
    // has to deal with this case itself.
    CoreUiFixtures::WriteFile(saveTo, "old content");
    fill(*form);
    send(*form);
    TZipReader reader(saveTo);
    // The entries are encrypted one by one, so the reader needs the method and the password before
    // it extracts.
    reader.SetEncryption(std::make_shared<TPKWAREZipCryptor>(), ArchivePassword());
    // Random bytes hardly compress, so the 2,500,000 put into the table keep the archive above 2
    // MiB, which is 2,097,152 bytes.
    EXPECT_GT(QFileInfo(saveTo).size(), 2 * 1024 * 1024);
    const QString out = TestSupport::NewTempDir() + QStringLiteral("/db.sdb");
    reader.ExtractToFile(QStringLiteral("Horalog.sdb"), out);
    EXPECT_EQ(ReadAll(out), ReadAll(file));
}

TEST_F(TReport, FreshWindowPicture)
{
    // At the smallest size allowed the controls have the least room, so a layout that does not fit
    // shows up here first.
    form->resize(form->minimumSize());
    form->show();
    picture(*form, QStringLiteral("bugreport-new.png"));
}

} // namespace
