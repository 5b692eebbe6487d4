#pragma once
// Two installations of one cloud account in one process, against the Auth and Firestore
// emulators that the CTest fixtures started: each a data module on a database file of its own (B
// a copy of A) with a system id of its own, signed in as the same emulator user by the data
// module's own start of the synchronisation. What they store is read with the sqlite3 tool,
// what the cloud holds with Python's urllib (as the emulators' administrator "owner").
#include "cloud/client/FirebaseHelpers.h"
#include "cloud/client/Services.h"
#include "cloud/sync/CloudSynch.h"
#include "data/MainData.h"

#include "tests/support/DatabaseFixtures.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <memory>

namespace SyncE2E {

inline const QString ProjectID = QStringLiteral("demo-horalog");

inline quint16 PortOf(const char *Folder)
{
    QFile f(QString::fromUtf8(Folder) + QStringLiteral("/port"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return static_cast<quint16>(QString::fromLatin1(f.readAll()).trimmed().toUInt());
}
inline quint16 AuthPort() { return PortOf(HORALOG_AUTH_EMULATOR_DIR); }
inline quint16 FirestorePort() { return PortOf(HORALOG_FIRESTORE_EMULATOR_DIR); }
inline QString FirestoreBase() { return QStringLiteral("http://127.0.0.1:%1").arg(FirestorePort()); }

// Waits for a condition with a deadline while the main thread's events run.
inline bool WaitUntil(const std::function<bool()> &Condition, int DeadlineMs = 30000)
{
    QDeadlineTimer deadline(DeadlineMs);
    while (!Condition()) {
        if (deadline.hasExpired())
            return Condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// Runs a Python program with arguments; its standard output (trimmed).
inline QString Python(const char *Script, const QStringList &Args)
{
    int code = -1;
    const QString out =
        TestSupport::Run(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), QString::fromUtf8(Script)} + Args, &code);
    EXPECT_EQ(code, 0) << out.toStdString();
    return out;
}

// The administrator's calls to the emulators: the account service and the documents.
inline const char *const AdminScript = R"PY(
import json, sys, urllib.request, urllib.error
what, base = sys.argv[1], sys.argv[2]
def call(url, data=None, method=None, owner=True):
    headers = {"Content-Type": "application/json"}
    if owner:
        headers["Authorization"] = "Bearer owner"
    request = urllib.request.Request(url, data=None if data is None else json.dumps(data).encode("utf-8"),
                                     headers=headers, method=method)
    with urllib.request.urlopen(request, timeout=30) as answer:
        return json.loads(answer.read().decode("utf-8") or "{}")
if what == "signup":
    r = call(base + "/identitytoolkit.googleapis.com/v1/accounts:signUp?key=emulator-key",
             {"email": sys.argv[3], "password": sys.argv[4], "returnSecureToken": True}, owner=False)
    print(r["localId"])
elif what == "disable":
    call(base + "/identitytoolkit.googleapis.com/v1/projects/demo-horalog/accounts:update",
         {"localId": sys.argv[3], "disableUser": sys.argv[4] == "1"})
    print("ok")
elif what == "docs":
    docs, token = [], None
    while True:
        url = base + "/v1/projects/demo-horalog/databases/(default)/documents/licenses/-" + sys.argv[3] + "/syncs?pageSize=300"
        if token:
            url += "&pageToken=" + token
        r = call(url)
        docs += r.get("documents", [])
        token = r.get("nextPageToken")
        if not token:
            break
    print(json.dumps(docs))
elif what == "rules":
    call(base + "/emulator/v1/projects/demo-horalog:securityRules", {"rules": {"files": [{"content": sys.argv[3]}]}},
         method="PUT")
    print("ok")
)PY";

inline QString AuthBase() { return QStringLiteral("http://127.0.0.1:%1").arg(AuthPort()); }

// A new user of the Auth emulator; its user id.
inline QString SignUp(const QString &EMail, const QString &Password)
{
    return Python(AdminScript, {QStringLiteral("signup"), AuthBase(), EMail, Password});
}
inline void DisableUser(const QString &Uid, bool Disabled)
{
    Python(AdminScript, {QStringLiteral("disable"), AuthBase(), Uid, Disabled ? QStringLiteral("1") : QStringLiteral("0")});
}
// The account's sync documents as the REST interface returns them.
inline QJsonArray CloudDocs(const QString &Account)
{
    return QJsonDocument::fromJson(Python(AdminScript, {QStringLiteral("docs"), FirestoreBase(), Account}).toUtf8()).array();
}
inline void PutRules(const QString &Rules) { Python(AdminScript, {QStringLiteral("rules"), FirestoreBase(), Rules}); }
// Rules that let every signed-in user read and write, except writes to one account's documents.
inline QString RulesDenyingWritesOf(const QString &Account)
{
    return QStringLiteral(
               "rules_version = '2';\n"
               "service cloud.firestore {\n"
               "  match /databases/{database}/documents {\n"
               "    match /{path=**} {\n"
               "      allow read: if true;\n"
               "      allow write: if !(string(request.path).matches('.*/licenses/-%1/.*'));\n"
               "    }\n"
               "  }\n"
               "}\n")
        .arg(Account);
}
inline QString RulesOpen()
{
    return QStringLiteral("rules_version = '2';\nservice cloud.firestore {\n  match /databases/{database}/documents {\n"
                          "    match /{path=**} { allow read, write: if true; }\n  }\n}\n");
}

// The id of a document of the REST list.
inline QString DocId(const QJsonValue &Doc) { return Doc.toObject().value(QStringLiteral("name")).toString().section(QLatin1Char('/'), -1); }

// The states the synchronisation reported, and the refreshes the data module asked for.
class TStateRecorder : public IMainFormRefresh {
public:
    void JournalUpdated(qint64) override {}
    void ExpenseUpdated(qint64) override {}
    void ReloadCostTree() override {}
    bool ReloadTreeView(qint64, qint64, int, const QString &) override { return true; }
    void ActualiseCostPos() override {}
    void ActualisePersPos() override {}
    void ActualiseDate() override {}
    void ActualiseAuditTrail() override {}
    void ChangedTimeFormat() override {}
    void UpdateSynchState(TSyncState State) override { States.push_back(State); }
    qint64 PersonID() const override { return 1; }
    void SetPersonID(qint64) override {}
    // December 2024.
    TDateTime FirstDay() const override { return 45627.0; }
    TDateTime LastDay() const override { return 45658.0; }
    TSyncState Last() const { return States.empty() ? ssNoSynch : States.back(); }
    std::vector<TSyncState> States;
};

// Pauses short enough for tests; the order of things stays the one of the program.
inline TSyncPauses TestPauses()
{
    TSyncPauses p;
    p.DisconnectedMs = 100;
    p.RetryFirstMs = 100;
    p.RetryLongestMs = 1500;
    return p;
}

// One installation: a data module on its file, with its own system id.
class TInstallation {
public:
    TInstallation(const QString &File, const QString &SystemID, TSyncPauses Pauses = TestPauses())
        : fFile(File), fSystemID(SystemID), fPauses(Pauses)
    {
        Dm = std::make_unique<TDataMain>();
        EXPECT_TRUE(Dm->CheckDatabase(File)) << Dm->LastCheckText().toStdString();
        EXPECT_TRUE(Dm->ConnectDB(false));
        // Two installations of one computer in one process: each its own identity.
        Dm->SystemID = SystemID;
        Dm->CurrentUserName = QStringLiteral("ANNA");
        Dm->SetMainForm(&Form);
        Dm->SetDateRange();
        Dm->CloudSynchFactory = TCloudSynchThread::Factory(fPauses);
    }
    ~TInstallation() { Close(); }

    void Close()
    {
        if (!Dm)
            return;
        Dm->DataModuleDestroy();
        Dm.reset();
    }

    // The data module's own start after the login.
    void Start(const QString &EMail, const QString &Password) { Dm->StartCloudSync(EMail, Password); }
    TCloudSynchThread *Thread() const { return dynamic_cast<TCloudSynchThread *>(Dm->CloudSynchThread.get()); }
    bool WaitConnected(int DeadlineMs = 60000)
    {
        return WaitUntil([this] { return Thread() && Thread()->ListenerConnected() && Dm->IsCloudSynchRunning(); },
                         DeadlineMs);
    }
    QString Sql(const QString &Text) const { return TestDb::Sql(fFile, Text); }
    QString File() const { return fFile; }

    TStateRecorder Form;
    std::unique_ptr<TDataMain> Dm;

private:
    QString fFile;
    QString fSystemID;
    TSyncPauses fPauses;
};

// The fixture: service addresses at the emulators, a new account id and user per test, and a
// database for A (persons, cost units, a category) with B a copy of it.
class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(AuthPort(), 0) << "The Auth emulator is not running; it is started by the CTest fixture";
        ASSERT_NE(FirestorePort(), 0) << "The Firestore emulator is not running; it is started by the CTest fixture";
        TFirebaseHelpers::SetAppTerminatingForTest(false);
        qputenv("HORALOG_FIREBASE_PROJECT_ID", ProjectID.toUtf8());
        TFirebaseServices::ResetToDefaults();
        TFirebaseServices::SetApiKey(QStringLiteral("emulator-key"));
        TFirebaseServices::SetBaseAddress(TFirebaseServices::svcIdentityToolkit,
                                          AuthBase() + QStringLiteral("/identitytoolkit.googleapis.com"));
        TFirebaseServices::SetBaseAddress(TFirebaseServices::svcSecureToken,
                                          AuthBase() + QStringLiteral("/securetoken.googleapis.com"));
        PointFirestoreAt(FirestoreBase());
        Account = QStringLiteral("e2e") + TFirebaseHelpers::CreateAutoID(TFirebaseHelpers::FSID);
        EMail = QStringLiteral("sync.") + TFirebaseHelpers::CreateAutoID(TFirebaseHelpers::FSID).toLower() +
                QStringLiteral("@horalog-test.ch");
        Password = QStringLiteral("Geheim-4711");
        Uid = SignUp(EMail, Password);
        ASSERT_FALSE(Uid.isEmpty());
        const QString folder = TestSupport::NewTempDir();
        FileA = TestDb::MakeSchemaDatabase(folder + QStringLiteral("/A/Horalog.sdb"));
        TestDb::Sql(FileA, QStringLiteral(
                               "INSERT INTO Pers (PersID, FirstName, LastName, ID, Style, SyncID) VALUES "
                               "(1, 'Anna', 'Muster', '', 0, 'PersA1'), (2, 'Beat', 'Keller', '', 0, 'PersA2');"
                               "INSERT INTO Cost (CostId, CostName, Color, GroupID, Attrib, SyncID) VALUES "
                               "(1, 'Beratung', 0, 0, 0, 'CostA1');"
                               "INSERT INTO Cat (CatId, CatText, ShortText, SyncID) VALUES (1, 'Entwicklung', 'ENT', 'CatA1');"
                               "INSERT INTO Control (CtrlName, CtrlVal) VALUES ('Synch.AccountID', '%1')")
                               .arg(Account));
        if (!KeyText().isEmpty())
            TestDb::Sql(FileA, QStringLiteral("INSERT INTO Control (CtrlName, CtrlVal) VALUES ('Synch.SyncKeyText', '%1')")
                                   .arg(KeyText()));
        FileB = folder + QStringLiteral("/B/Horalog.sdb");
        QDir().mkpath(folder + QStringLiteral("/B"));
        ASSERT_TRUE(QFile::copy(FileA, FileB));
    }

    void TearDown() override
    {
        B.reset();
        A.reset();
        TFirebaseServices::ResetToDefaults();
    }

    // The sync key text both installations get (empty: none).
    virtual QString KeyText() const { return QString(); }

    static void PointFirestoreAt(const QString &Base)
    {
        TFirebaseServices::SetBaseAddress(TFirebaseServices::svcFirestore, Base);
        TFirebaseServices::SetBaseAddress(TFirebaseServices::svcFirestoreListen, Base);
    }

    // Both installations made, started and listening.
    void StartBoth()
    {
        A = std::make_unique<TInstallation>(FileA, QStringLiteral("sys-A-") + Account);
        B = std::make_unique<TInstallation>(FileB, QStringLiteral("sys-B-") + Account);
        A->Start(EMail, Password);
        B->Start(EMail, Password);
        ASSERT_TRUE(A->WaitConnected());
        ASSERT_TRUE(B->WaitConnected());
    }

    // A journal entry of the day 16 December 2024 from hour to hour + 1 on A, as a user's edit.
    bool Book(TInstallation &I, int Hour, qint64 Pers = 1, const QString &Text = QStringLiteral("Sitzung"))
    {
        return I.Dm->InsertInJournal(Pers, 1, 45642.0, Hour / 24.0, (Hour + 1) / 24.0, Text, QStringLiteral("ANNA"),
                                     1, uaCloudSynch);
    }
    // Waits until the SQL text gives Expected on the installation's file.
    // On a timeout the last answer is printed, so a wrong value can be told from a late one.
    bool WaitForSql(TInstallation &I, const QString &Text, const QString &Expected, int DeadlineMs = 30000)
    {
        QString last;
        if (WaitUntil([&] { return (last = I.Sql(Text)) == Expected; }, DeadlineMs))
            return true;
        std::cerr << "WaitForSql: \"" << Text.toStdString() << "\" still gives \"" << last.toStdString()
                  << "\", expected \"" << Expected.toStdString() << "\"\n";
        return false;
    }

    QString Account, EMail, Password, Uid, FileA, FileB;
    std::unique_ptr<TInstallation> A, B;
};

} // namespace SyncE2E
