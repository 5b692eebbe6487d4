#pragma once
// Shared set-up of the tests against the Firestore emulator that the CTest fixture started (its
// port is in HORALOG_FIRESTORE_EMULATOR_DIR/port): the service address pointed at it, a database
// client of project "demo-horalog" whose requests carry the emulator's administrator token
// "owner", a collection of its own per test (tests run in parallel on one emulator), and
// collectors for what asynchronous operations deliver.
#include "cloud/client/Firestore.h"
#include "cloud/client/Document.h"
#include "cloud/client/FirebaseHelpers.h"
#include "cloud/client/Services.h"

#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QThread>
#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>

namespace EmulatorTest {

inline const QString ProjectID = QStringLiteral("demo-horalog");

// Waits for a condition with a deadline while the main thread's events run.
inline bool WaitUntil(const std::function<bool()> &Condition, int DeadlineMs = 20000)
{
    QDeadlineTimer deadline(DeadlineMs);
    while (!Condition()) {
        if (deadline.hasExpired())
            return Condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

// The message of the exception of type E that Action raises; "<no exception>" when none.
template <class E>
std::string MessageOf(const std::function<void()> &Action)
{
    try {
        Action();
    } catch (const E &e) {
        return e.what();
    }
    return "<no exception>";
}

// The signed-in state the emulator expects of an administrator: the bearer token "owner".
// Account operations are not part of these tests.
class TOwnerAuth : public IFirebaseAuthentication {
public:
    bool Authenticated() const override { return true; }
    QString Token() const override { return QStringLiteral("owner"); }
    bool NeedTokenRefresh() const override { return false; }
    QString GetRefreshToken() const override { return QString(); }
    quint32 GetTokenRefreshCount() const override { return 1; }
    void RefreshToken(TOnTokenRefresh, TOnRequestError) override { Unused(); }
    void RefreshToken(TOnTokenRefresh, TOnRequestErrorWithOnSuccess) override { Unused(); }
    bool CheckAndRefreshTokenSynchronous(bool) override { return false; }
    void SignUpWithEmailAndPassword(const QString &, const QString &, TOnUserResponse, TOnRequestError) override
    {
        Unused();
    }
    IFirebaseUserPtr SignUpWithEmailAndPasswordSynchronous(const QString &, const QString &) override
    {
        Unused();
    }
    void SignInWithEmailAndPassword(const QString &, const QString &, TOnUserResponse, TOnRequestError) override
    {
        Unused();
    }
    IFirebaseUserPtr SignInWithEmailAndPasswordSynchronous(const QString &, const QString &) override
    {
        Unused();
    }
    void SignOut() override { Unused(); }
    void ChangeProfile(const QString &, const QString &, const QString &, const QString &, TOnFirebaseResp,
                       TOnRequestError) override
    {
        Unused();
    }
    IFirebaseResponsePtr ChangeProfileSynchronous(const QString &, const QString &, const QString &,
                                                  const QString &) override
    {
        Unused();
    }
    void RefreshToken(const QString &, TOnTokenRefresh, TOnRequestError) override { Unused(); }
    void InstallTokenRefreshNotification(TOnTokenRefresh) override { Unused(); }
    QDateTime TokenExpiryDT(TTimeZone) const override { return QDateTime::currentDateTimeUtc().addDays(1); }
    QDateTime GetLastServerTime(TTimeZone) const override { return QDateTime(); }

private:
    [[noreturn]] static void Unused() { throw std::logic_error("account operation in a Firestore test"); }
};

// What one asynchronous operation delivered. Callbacks run on the main thread only.
struct TOutcome {
    int Results = 0;
    int Errors = 0;
    QString Info;
    QString ErrorText;
    IFirestoreDocumentPtr Document;
    IFirestoreDocumentsPtr Documents;
    IFirestoreCommitTransactionPtr Commit;
    IFirebaseResponsePtr Response;
    TFirestoreReadTransaction Transaction;
    QString DeletedPath;
    bool OnMainThread = true;

    void Seen() { OnMainThread = OnMainThread && TFirebaseHelpers::IsMainThread(); }
    TOnDocument OnDocument()
    {
        return [this](const QString &info, IFirestoreDocumentPtr doc) {
            Seen();
            ++Results;
            Info = info;
            Document = doc;
        };
    }
    TOnDocuments OnDocuments()
    {
        return [this](const QString &info, IFirestoreDocumentsPtr docs) {
            Seen();
            ++Results;
            Info = info;
            Documents = docs;
        };
    }
    TOnCommitWriteTransaction OnCommit()
    {
        return [this](IFirestoreCommitTransactionPtr commit) {
            Seen();
            ++Results;
            Commit = commit;
        };
    }
    TOnBeginReadTransaction OnTransaction()
    {
        return [this](const TFirestoreReadTransaction &transaction) {
            Seen();
            ++Results;
            Transaction = transaction;
        };
    }
    TOnDeletedDocument OnDeleted()
    {
        return [this](const QString &path, const QDateTime &) {
            Seen();
            ++Results;
            DeletedPath = path;
        };
    }
    TOnFirebaseResp OnResponse()
    {
        return [this](const QString &info, IFirebaseResponsePtr resp) {
            Seen();
            ++Results;
            Info = info;
            Response = resp;
        };
    }
    TOnRequestError OnError()
    {
        return [this](const QString &info, const QString &msg) {
            Seen();
            ++Errors;
            Info = info;
            ErrorText = msg;
        };
    }
    // Waits until the operation delivered once (and lets a second delivery show up in the
    // counts, which the tests check stay at one).
    bool Wait() { return WaitUntil([this] { return Results + Errors > 0; }); }
};

// Collects the cloud client's debug lines while it lives.
class TLogLines {
public:
    TLogLines()
    {
        {
            std::lock_guard<std::mutex> guard(Lock());
            Lines().clear();
        }
        QLoggingCategory::setFilterRules(QStringLiteral("horalog.cloud.debug=true"));
        fPrevious = qInstallMessageHandler(&TLogLines::Catch);
    }
    ~TLogLines() { qInstallMessageHandler(fPrevious); }
    QStringList All() const
    {
        std::lock_guard<std::mutex> guard(Lock());
        return Lines();
    }

private:
    static std::mutex &Lock()
    {
        static std::mutex m;
        return m;
    }
    static QStringList &Lines()
    {
        static QStringList l;
        return l;
    }
    static void Catch(QtMsgType, const QMessageLogContext &, const QString &msg)
    {
        std::lock_guard<std::mutex> guard(Lock());
        Lines() << msg;
    }
    QtMessageHandler fPrevious = nullptr;
};

class FirestoreEmulator : public ::testing::Test {
protected:
    void SetUp() override
    {
        QFile portFile(QStringLiteral(HORALOG_FIRESTORE_EMULATOR_DIR "/port"));
        ASSERT_TRUE(portFile.open(QIODevice::ReadOnly))
            << "The Firestore emulator is not running (no " << portFile.fileName().toStdString()
            << "); it is started by the CTest fixture firestore_emulator_start";
        const QString port = QString::fromLatin1(portFile.readAll()).trimmed();
        ASSERT_FALSE(port.isEmpty());
        TFirebaseHelpers::SetAppTerminatingForTest(false);
        TFirebaseServices::ResetToDefaults();
        TFirebaseServices::SetBaseAddress(TFirebaseServices::svcFirestore, QStringLiteral("http://127.0.0.1:") + port);
        Auth = std::make_shared<TOwnerAuth>();
        Db = TFirestoreDatabase::Create(ProjectID, Auth);
        Coll = QStringLiteral("t") + TFirebaseHelpers::CreateAutoID(TFirebaseHelpers::FSID);
    }

    void TearDown() override { TFirebaseServices::ResetToDefaults(); }

    // The full resource name of a document of this test's collection.
    QString FullName(const TRequestResourceParam &Path) const
    {
        return TFirestoreDocument::GetDocFullPath(Path, ProjectID, QStringLiteral("(default)"));
    }

    // A new document at Coll/Id with the given fields.
    std::shared_ptr<TFirestoreDocument> NewDoc(const QString &Id,
                                               std::initializer_list<std::pair<QString, TJSON>> Fields = {}) const
    {
        auto doc = TFirestoreDocument::Create({Coll, Id}, ProjectID);
        for (const auto &f : Fields)
            doc->AddOrUpdateField(f.first, f.second);
        return doc;
    }

    std::shared_ptr<TOwnerAuth> Auth;
    std::shared_ptr<TFirestoreDatabase> Db;
    QString Coll;
};

} // namespace EmulatorTest
