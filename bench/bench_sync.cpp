// Speed of the synchronisation against a Firestore emulator of its own, with data modules on
// copies of the benchmark database and the synchronisation made with Create4Test and the
// emulator's administrator token "owner":
//
// BM_LocalChangesUntilSyncEmpty  10,000 local journal changes while the writer runs, until table
//                                Sync is empty again; compared in the same run with the same
//                                documents committed one per commit by a bare blocking loop, and
//                                with the same changes made without synchronisation
// BM_Latency                     100 single changes on A, each after the previous one arrived on
//                                B: from the call on A until B applied it
// BM_Receive10000                10,000 documents of another installation, committed 250 at a
//                                time while the installation (a week shown) and a bare listener
//                                listen; compared with the same entries given to the data module
//                                directly by their sync ids as delayed received changes
//
// The copies of the database lie in /dev/shm: each local change is one commit of SQLite, which
// on this machine's disk waits about 10 ms for the disk and would measure the disk, not the
// synchronisation.
#include "bench/BenchCloud.h"
#include "bench/BenchDatabase.h"
#include "cloud/client/Document.h"
#include "cloud/client/Firestore.h"
#include "cloud/client/Services.h"
#include "cloud/client/StructuredQuery.h"
#include "cloud/client/WriteTransaction.h"
#include "cloud/sync/CloudSynch.h"
#include "data/MainData.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using BenchCloud::Ms;

const QString ProjectID = QStringLiteral("demo-horalog");
constexpr int DocsPerCommit = 250;

// The number of changes and received documents: 10,000, or HORALOG_BENCH_SYNC_N (rounded up to
// whole commits of received documents) to look at where the time goes with fewer.
int ChangeCount()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("HORALOG_BENCH_SYNC_N", &ok);
    if (!ok || n <= 0)
        return 10000;
    return (n + DocsPerCommit - 1) / DocsPerCommit * DocsPerCommit;
}
const int Changes = ChangeCount();
constexpr int DeadlineMs = 15 * 60 * 1000;

qint64 Day(int y, int m, int d) { return DateToDayNumber(QDate(y, m, d)); }
// The entries are booked in January 2025, after the benchmark database's journal.
const qint64 FirstDay = Day(2025, 1, 2);
const double Starts[] = {0.3125, 0.4166666666666667, 0.5416666666666666, 0.6354166666666666};
const double Ends[] = {0.40625, 0.5, 0.625, 0.7291666666666666};

// The main thread's CPU time, in ns.
qint64 ThreadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// Runs the main thread's events until Condition holds. It sleeps between events (a 5 ms timer
// wakes it for conditions that other threads change): a busy loop would count as main-thread
// CPU time in the figures that measure it, and take a core from the emulator.
bool WaitUntil(const std::function<bool()> &Condition, int Deadline = DeadlineMs)
{
    QElapsedTimer clock;
    clock.start();
    QTimer wake;
    wake.start(5);
    while (!Condition()) {
        if (clock.elapsed() > Deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// ---------------------------------------------------------------- the administrator's access

// The emulator's administrator: the bearer token "owner", always signed in; a sign-in is never
// answered (the benchmarks start the synchronisation themselves).
class TOwnerAuth : public IFirebaseAuthentication {
public:
    bool Authenticated() const override { return true; }
    QString Token() const override { return QStringLiteral("owner"); }
    bool NeedTokenRefresh() const override { return false; }
    QString GetRefreshToken() const override { return QString(); }
    quint32 GetTokenRefreshCount() const override { return 1; }
    void RefreshToken(TOnTokenRefresh, TOnRequestError) override {}
    void RefreshToken(TOnTokenRefresh, TOnRequestErrorWithOnSuccess) override {}
    bool CheckAndRefreshTokenSynchronous(bool) override { return false; }
    void SignUpWithEmailAndPassword(const QString &, const QString &, TOnUserResponse, TOnRequestError) override {}
    IFirebaseUserPtr SignUpWithEmailAndPasswordSynchronous(const QString &, const QString &) override { return nullptr; }
    void SignInWithEmailAndPassword(const QString &, const QString &, TOnUserResponse, TOnRequestError) override {}
    IFirebaseUserPtr SignInWithEmailAndPasswordSynchronous(const QString &, const QString &) override { return nullptr; }
    void SignOut() override {}
    void ChangeProfile(const QString &, const QString &, const QString &, const QString &, TOnFirebaseResp,
                       TOnRequestError) override
    {
    }
    IFirebaseResponsePtr ChangeProfileSynchronous(const QString &, const QString &, const QString &,
                                                  const QString &) override
    {
        return nullptr;
    }
    void RefreshToken(const QString &, TOnTokenRefresh, TOnRequestError) override {}
    void InstallTokenRefreshNotification(TOnTokenRefresh) override {}
    QDateTime TokenExpiryDT(TTimeZone) const override { return QDateTime::currentDateTimeUtc().addDays(1); }
    QDateTime GetLastServerTime(TTimeZone) const override { return QDateTime(); }
};

// One database object (with its listener) per configuration, as the program's configuration.
class TOwnerConfig : public IFirebaseConfiguration {
public:
    QString ProjectID() const override { return ::ProjectID; }
    IFirebaseAuthenticationPtr Auth() override { return fAuth; }
    IFirestoreDatabasePtr Database(const QString &DatabaseID) override
    {
        std::lock_guard<std::mutex> guard(fLock);
        if (!fDb)
            fDb = TFirestoreDatabase::Create(::ProjectID, fAuth, DatabaseID);
        return fDb;
    }
    void SetBucket(const QString &) override {}
    // The synchronisation uses none of the other services.
    IFirebaseStoragePtr Storage() override { return nullptr; }
    IRealTimeDBPtr RealTimeDB() override { return nullptr; }
    IFirebaseFunctionsPtr Functions() override { return nullptr; }
    IVisionMLPtr VisionML() override { return nullptr; }
    IGeminiAIPtr GeminiAI(const QString &, const QString &) override { return nullptr; }

private:
    std::mutex fLock;
    IFirebaseAuthenticationPtr fAuth = std::make_shared<TOwnerAuth>();
    IFirestoreDatabasePtr fDb;
};

QString NewAccount() { return QStringLiteral("bench") + TFirebaseHelpers::CreateAutoID(TFirebaseHelpers::FSID); }

// A copy of the benchmark database in /dev/shm.
QString ShmCopy(const QString &Name)
{
    const QString work = BenchDatabase::WorkCopy(Name);
    const QString target = QStringLiteral("/dev/shm/horalog-bench-%1.sdb").arg(Name);
    QFile::remove(target);
    QFile::remove(target + QStringLiteral("-journal"));
    if (!QFile::copy(work, target))
        throw std::runtime_error("cannot copy the benchmark database to /dev/shm");
    QFile::remove(work);
    return target;
}

// The main window as far as the data module needs it: a period.
class PeriodForm : public IMainFormRefresh {
public:
    PeriodForm(qint64 first, qint64 last) : fFirst(first), fLast(last) {}
    void JournalUpdated(qint64) override { ++journalUpdates; }
    void ExpenseUpdated(qint64) override {}
    void ReloadCostTree() override {}
    bool ReloadTreeView(qint64, qint64, int, const QString &) override { return false; }
    void ActualiseCostPos() override {}
    void ActualisePersPos() override {}
    void ActualiseDate() override {}
    void ActualiseAuditTrail() override {}
    void ChangedTimeFormat() override {}
    void UpdateSynchState(TSyncState) override {}
    qint64 PersonID() const override { return 7; }
    void SetPersonID(qint64) override {}
    TDateTime FirstDay() const override { return static_cast<TDateTime>(fFirst); }
    TDateTime LastDay() const override { return static_cast<TDateTime>(fLast); }
    int journalUpdates = 0;

private:
    qint64 fFirst, fLast;
};

// The shown week of the receiving installation: the first of the entries' weeks.
qint64 WeekStart() { return FirstDay - (QDate::fromJulianDay(FirstDay + 2415019).dayOfWeek() - 1); }

// An installation: a data module on its copy with the synchronisation, listening and writing.
class TInstallation {
public:
    TInstallation(const QString &File, const QString &Account, const QString &SystemID)
        : Form(WeekStart(), WeekStart() + 7), fConfig(std::make_shared<TOwnerConfig>())
    {
        Dm = std::make_unique<TDataMain>();
        if (!Dm->CheckDatabase(File) || !Dm->ConnectDB(false))
            throw std::runtime_error("cannot open " + File.toStdString());
        Dm->SystemID = SystemID;
        Dm->AccountID = Account;
        Dm->CurrentUserName = QStringLiteral("bench");
        Dm->SetMainForm(&Form);
        Dm->SetDateRange();
        IFirebaseConfigurationPtr config = fConfig;
        Dm->CloudSynchFactory = [config, Account, SystemID](TDataMain &DataModule) -> std::unique_ptr<ICloudSynch> {
            auto thread = TCloudSynchThread::Create4Test(config, Account, SystemID);
            thread->AttachDataModule(&DataModule);
            return thread;
        };
        Dm->StartCloudSync(QStringLiteral("bench@horalog.ch"), QStringLiteral("bench"));
        Thread = dynamic_cast<TCloudSynchThread *>(Dm->CloudSynchThread.get());
        if (!Thread)
            throw std::runtime_error("no synchronisation");
        Thread->StartSynch();
        if (!WaitUntil([this] { return Thread->ListenerConnected(); }, 120000))
            throw std::runtime_error("the listener did not connect");
    }
    ~TInstallation()
    {
        Dm->DataModuleDestroy();
        Dm.reset();
    }
    qint64 SyncRows() const
    {
        QSqlQuery q(Dm->Database());
        q.exec(QStringLiteral("SELECT COUNT(*) FROM Sync"));
        return q.next() ? q.value(0).toLongLong() : -1;
    }
    int Dispatched() const { return Thread->UpdatedGUI() + Thread->UpdatedDelayed(); }

    PeriodForm Form;
    std::unique_ptr<TDataMain> Dm;
    TCloudSynchThread *Thread = nullptr;

private:
    std::shared_ptr<TOwnerConfig> fConfig;
};

// The sync ids of persons 1..100 and cost units 1..1000 of the benchmark database.
struct TSids {
    std::vector<QString> Persons = std::vector<QString>(101);
    std::vector<QString> Costs = std::vector<QString>(1001);
};

TSids ReadSids(TDataMain &Dm)
{
    TSids s;
    QSqlQuery q(Dm.Database());
    q.exec(QStringLiteral("SELECT PersID, SyncID FROM Pers WHERE PersID <= 100"));
    while (q.next())
        s.Persons[q.value(0).toInt()] = q.value(1).toString();
    q.exec(QStringLiteral("SELECT CostId, SyncID FROM Cost WHERE CostId <= 1000"));
    while (q.next())
        s.Costs[q.value(0).toInt()] = q.value(1).toString();
    return s;
}

// The n-th of the 10,000 entries: 25 days, 100 persons, four entries a day.
struct TEntry {
    int Pers, Cost;
    qint64 Day;
    double Start, End;
};
TEntry Entry(int n)
{
    const int e = n % 4, p = 1 + (n / 4) % 100, d = n / 400;
    return {p, 1 + (p * 7 + d * 4 + e) % 1000, FirstDay + d, Starts[e], Ends[e]};
}

std::unique_ptr<TSyncCmd> EntryCommand(const TSyncSender &Sender, const QString &Account, const TSids &Sids, int n)
{
    const TEntry e = Entry(n);
    return TSyncCmd::DoJournal(Sender, Account, static_cast<TDateTime>(e.Day), e.Start, e.End, Sids.Persons[e.Pers],
                               Sids.Costs[e.Cost], QString(), QStringLiteral("Benchmark %1").arg(n), false);
}

TSyncSender Foreign(const QString &Project)
{
    TSyncSender s;
    s.DatabaseID = QStringLiteral("nR0c8oWw2eUq6ZbLk5yPsA==");
    s.UserID = QStringLiteral("Xq3bT0bHwPZk4S2cQ1mJvK8aY7d2");
    s.InstanceID = QStringLiteral("3f9a1c0e7b4d2a6f8e1c3b5d7f9a0c2e");
    s.ProjectID = Project;
    return s;
}

// A listener of an account's documents without the synchronisation: counts them and notes when
// the last arrived.
struct TBareListener {
    std::shared_ptr<TOwnerConfig> Config = std::make_shared<TOwnerConfig>();
    std::atomic<int> Count{0};
    std::atomic<bool> Connected{false};
    qint64 LastNs = -1;
    QElapsedTimer *Clock = nullptr;

    void Start(const QString &Account, QElapsedTimer &Since)
    {
        Clock = &Since;
        IFirestoreDatabasePtr db = Config->Database(QStringLiteral("(default)"));
        db->SubscribeQuery(TStructuredQuery::CreateForCollection(QStringLiteral("syncs"), false)
                               ->QueryForFieldFilter(TQueryFilter::TimestampFieldFilter(
                                   QStringLiteral("Updated"), woGreaterThan, QDateTime::fromSecsSinceEpoch(0, Qt::UTC)))
                               ->OrderBy(QStringLiteral("Updated"), odAscending),
                           [this](IFirestoreDocumentPtr) {
                               ++Count;
                               if (Clock->isValid())
                                   LastNs = Clock->nsecsElapsed();
                           },
                           nullptr, {QStringLiteral("licenses"), QLatin1Char('-') + Account});
        db->StartListener(TOnStopListenEvent(), nullptr, nullptr, [this](bool Now) { Connected = Now; }, false);
    }
    void Stop() { Config->Database(QStringLiteral("(default)"))->StopListener(true); }
};

// ---------------------------------------------------------------- 10,000 local changes

// The Firestore emulator answers every commit to a listened collection with a reset of the
// listen target and the whole result again: with the installation listening to its own
// account, N commits make it send about N*N/2 documents (10,000 commits: some 50 million,
// tens of GB), which measures the emulator, not the writer. So the listen channels of this
// benchmark go to a second, empty emulator of their own: the installation is connected and
// writes as always, and the commits go to the first. HORALOG_BENCH_SYNC_SAME_LISTEN=1 keeps the
// listen channels on the first emulator (both the bare loop and the installation then receive
// what they write; for small numbers of changes).
class TListenElsewhere {
public:
    TListenElsewhere()
    {
        if (qEnvironmentVariableIntValue("HORALOG_BENCH_SYNC_SAME_LISTEN") == 1)
            return;
        fEmulator = std::make_unique<BenchCloud::TEmulator>(QStringLiteral(HORALOG_BENCH_EMULATOR_DIR "-listen"),
                                                            QStringLiteral(HORALOG_SOURCE_DIR));
        fEmulator->Start();
        fBefore = TFirebaseServices::BaseAddress(TFirebaseServices::svcFirestoreListen);
        TFirebaseServices::SetBaseAddress(TFirebaseServices::svcFirestoreListen, fEmulator->BaseUrl());
    }
    ~TListenElsewhere()
    {
        if (!fEmulator)
            return;
        TFirebaseServices::SetBaseAddress(TFirebaseServices::svcFirestoreListen, fBefore);
        fEmulator->Stop();
    }
    TListenElsewhere(const TListenElsewhere &) = delete;
    TListenElsewhere &operator=(const TListenElsewhere &) = delete;

private:
    std::unique_ptr<BenchCloud::TEmulator> fEmulator;
    QString fBefore;
};

void BM_LocalChangesUntilSyncEmpty(benchmark::State &state)
{
    for (auto _ : state) {
        const TListenElsewhere listening;
        // The same documents, one commit each, by a bare loop of blocking commits.
        double bareSeconds = 0;
        {
            TOwnerConfig config;
            IFirestoreDatabasePtr db = config.Database(QStringLiteral("(default)"));
            const QString file = ShmCopy(QStringLiteral("sync-bare"));
            TDataMain reader;
            reader.CheckDatabase(file);
            reader.ConnectDB(false);
            const TSids sids = ReadSids(reader);
            const QString account = NewAccount();
            std::vector<std::unique_ptr<TSyncCmd>> cmds;
            for (int n = 0; n < Changes; ++n)
                cmds.push_back(EntryCommand(Foreign(ProjectID), account, sids, n));
            // The installation listens to its account while it writes; so does the bare loop.
            QElapsedTimer clock;
            TBareListener bare;
            bare.Start(account, clock);
            if (!WaitUntil([&] { return bare.Connected.load(); }, 120000)) {
                state.SkipWithError("the bare listener did not connect");
                break;
            }
            // The emulator's first commits are slow (its compiler warms up): they would count
            // against the loop measured first.
            const QString scratch = NewAccount();
            for (int n = 0; n < 200; ++n) {
                auto cmd = EntryCommand(Foreign(ProjectID), scratch, sids, n);
                IFirestoreWriteTransactionPtr t = db->BeginWriteTransaction();
                t->UpdateDoc(cmd->SyncDoc()->SaveObjectToDocument({omSupressSaveDefVal}), true);
                db->CommitWriteTransactionSynchronous(t);
            }
            // In a thread of its own, as the writer, while the main thread takes what the
            // listener hands over.
            std::atomic<bool> done{false};
            clock.start();
            std::thread loop([&] {
                for (const auto &cmd : cmds) {
                    IFirestoreWriteTransactionPtr t = db->BeginWriteTransaction();
                    t->UpdateDoc(cmd->SyncDoc()->SaveObjectToDocument({omSupressSaveDefVal}), true);
                    t->TransformDoc(cmd->SyncDoc()->DocumentName(true),
                                    TFirestoreDocTransform::Create()->SetServerTime(QStringLiteral("Updated")));
                    db->CommitWriteTransactionSynchronous(t);
                }
                bareSeconds = clock.nsecsElapsed() / 1e9;
                done = true;
            });
            WaitUntil([&] { return done.load(); }, std::numeric_limits<int>::max());
            loop.join();
            bare.Stop();
            reader.DataModuleDestroy();
            QFile::remove(file);
        }
        // The changes without synchronisation.
        double plainSeconds = 0;
        {
            const QString file = ShmCopy(QStringLiteral("sync-plain"));
            TDataMain dm;
            dm.CheckDatabase(file);
            dm.ConnectDB(false);
            dm.CurrentUserName = QStringLiteral("bench");
            QElapsedTimer clock;
            clock.start();
            for (int n = 0; n < Changes; ++n) {
                const TEntry e = Entry(n);
                dm.InsertInJournal(e.Pers, e.Cost, static_cast<TDateTime>(e.Day), e.Start, e.End,
                                   QStringLiteral("Benchmark %1").arg(n), QStringLiteral("bench"), -1, uaCloudSynch);
            }
            plainSeconds = clock.nsecsElapsed() / 1e9;
            dm.DataModuleDestroy();
            QFile::remove(file);
        }
        // The same with the synchronisation: the changes come one after the other while the
        // main thread's events run between them; then until table Sync is empty.
        const QString file = ShmCopy(QStringLiteral("sync-a"));
        auto installation = std::make_unique<TInstallation>(file, NewAccount(), QStringLiteral("sys-bench-a"));
        TInstallation &a = *installation;
        BenchCloud::TLoopProbe probe;
        qint64 longestChange = 0;
        QElapsedTimer clock;
        clock.start();
        for (int n = 0; n < Changes; ++n) {
            const TEntry e = Entry(n);
            QElapsedTimer one;
            one.start();
            a.Dm->InsertInJournal(e.Pers, e.Cost, static_cast<TDateTime>(e.Day), e.Start, e.End,
                                  QStringLiteral("Benchmark %1").arg(n), QStringLiteral("bench"), -1, uaCloudSynch);
            longestChange = std::max(longestChange, one.nsecsElapsed());
            QCoreApplication::processEvents();
        }
        const double loopSeconds = clock.nsecsElapsed() / 1e9;
        probe.Start();
        if (!WaitUntil([&] { return a.SyncRows() == 0 && a.Thread->PendingQueueCmd() == 0; })) {
            state.SkipWithError("table Sync did not empty");
            break;
        }
        probe.Stop();
        const double syncSeconds = clock.nsecsElapsed() / 1e9;
        state.SetIterationTime(syncSeconds);
        state.counters["bare_commits_s"] = bareSeconds;
        state.counters["until_sync_empty_s"] = syncSeconds;
        state.counters["ratio_to_bare"] = syncSeconds / bareSeconds;
        state.counters["changes_s"] = loopSeconds;
        state.counters["changes_without_sync_s"] = plainSeconds;
        state.counters["ratio_changes"] = loopSeconds / plainSeconds;
        state.counters["longest_change_ms"] = Ms(longestChange);
        state.counters["stall_ms"] = probe.MaxGapMs();
        installation.reset();
        QFile::remove(file);
    }
}
BENCHMARK(BM_LocalChangesUntilSyncEmpty)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// ---------------------------------------------------------------- latency

void BM_Latency(benchmark::State &state)
{
    for (auto _ : state) {
        const QString fileA = ShmCopy(QStringLiteral("latency-a"));
        const QString fileB = QStringLiteral("/dev/shm/horalog-bench-latency-b.sdb");
        QFile::remove(fileB);
        QFile::copy(fileA, fileB);
        const QString account = NewAccount();
        auto installationA = std::make_unique<TInstallation>(fileA, account, QStringLiteral("sys-bench-a"));
        auto installationB = std::make_unique<TInstallation>(fileB, account, QStringLiteral("sys-bench-b"));
        TInstallation &a = *installationA, &b = *installationB;
        std::vector<double> ms;
        for (int n = 0; n < 100; ++n) {
            const TEntry e = Entry(n);
            const int before = b.Dispatched();
            QElapsedTimer clock;
            clock.start();
            a.Dm->InsertInJournal(e.Pers, e.Cost, static_cast<TDateTime>(e.Day), e.Start, e.End,
                                  QStringLiteral("Latenz %1").arg(n), QStringLiteral("bench"), -1, uaCloudSynch);
            if (!WaitUntil([&] { return b.Dispatched() > before; }, 60000)) {
                state.SkipWithError("a change did not arrive");
                return;
            }
            ms.push_back(Ms(clock.nsecsElapsed()));
        }
        std::sort(ms.begin(), ms.end());
        state.SetIterationTime(ms[49] / 1000.0);
        state.counters["p50_ms"] = ms[49];
        state.counters["p95_ms"] = ms[94];
        state.counters["max_ms"] = ms.back();
        installationA.reset();
        installationB.reset();
        QFile::remove(fileA);
        QFile::remove(fileB);
    }
}
BENCHMARK(BM_Latency)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// ---------------------------------------------------------------- 10,000 received documents

// Commits the 10,000 documents of another installation, 250 per commit, in a thread of its own.
std::thread CommitForeign(const QString &Account, const TSids &Sids, std::atomic<bool> &Done)
{
    return std::thread([Account, Sids, &Done] {
        TOwnerConfig config;
        IFirestoreDatabasePtr db = config.Database(QStringLiteral("(default)"));
        for (int c = 0; c * DocsPerCommit < Changes; ++c) {
            IFirestoreWriteTransactionPtr t = db->BeginWriteTransaction();
            for (int n = c * DocsPerCommit; n < (c + 1) * DocsPerCommit; ++n) {
                auto cmd = EntryCommand(Foreign(ProjectID), Account, Sids, n);
                t->UpdateDoc(cmd->SyncDoc()->SaveObjectToDocument({omSupressSaveDefVal}), true);
                t->TransformDoc(cmd->SyncDoc()->DocumentName(true),
                                TFirestoreDocTransform::Create()->SetServerTime(QStringLiteral("Updated")));
            }
            db->CommitWriteTransactionSynchronous(t);
        }
        Done = true;
    });
}

void BM_Receive10000(benchmark::State &state)
{
    for (auto _ : state) {
        // The same entries given directly by their sync ids, as delayed received changes.
        double directSeconds = 0, directCpu = 0;
        {
            const QString file = ShmCopy(QStringLiteral("receive-direct"));
            TDataMain dm;
            dm.CheckDatabase(file);
            dm.ConnectDB(false);
            PeriodForm form(WeekStart(), WeekStart() + 7);
            dm.SetMainForm(&form);
            dm.SetDateRange();
            const TSids sids = ReadSids(dm);
            QElapsedTimer clock;
            clock.start();
            const qint64 cpu = ThreadCpuNs();
            for (int n = 0; n < Changes; ++n) {
                const TEntry e = Entry(n);
                dm.InsertInJournal(sids.Persons[e.Pers], sids.Costs[e.Cost], static_cast<TDateTime>(e.Day), e.Start,
                                   e.End, QStringLiteral("Benchmark %1").arg(n), QStringLiteral("doc"), QString(),
                                   uaGUIDelayed);
            }
            dm.TimerDelayedGUIUpdateTimer();
            directCpu = (ThreadCpuNs() - cpu) / 1e9;
            directSeconds = clock.nsecsElapsed() / 1e9;
            dm.DataModuleDestroy();
            QFile::remove(file);
        }
        // The bare listener alone: what receiving costs the main thread without applying.
        double bareOnlyCpu = 0;
        const QString file = ShmCopy(QStringLiteral("receive"));
        TSids sids;
        {
            TDataMain reader;
            reader.CheckDatabase(file);
            reader.ConnectDB(false);
            sids = ReadSids(reader);
            reader.DataModuleDestroy();
        }
        {
            const QString account = NewAccount();
            QElapsedTimer clock;
            TBareListener bare;
            bare.Start(account, clock);
            std::atomic<bool> done{false};
            clock.start();
            const qint64 cpu = ThreadCpuNs();
            std::thread writer = CommitForeign(account, sids, done);
            const bool all = WaitUntil([&] { return bare.Count >= Changes; });
            bareOnlyCpu = (ThreadCpuNs() - cpu) / 1e9;
            writer.join();
            bare.Stop();
            if (!all) {
                state.SkipWithError("the bare listener did not receive everything");
                break;
            }
        }
        // The installation and the bare listener.
        const QString account = NewAccount();
        auto installation = std::make_unique<TInstallation>(file, account, QStringLiteral("sys-bench-r"));
        TInstallation &r = *installation;
        QElapsedTimer clock;
        TBareListener bare;
        bare.Start(account, clock);
        BenchCloud::TLoopProbe probe;
        std::atomic<bool> done{false};
        qint64 appliedNs = -1;
        clock.start();
        probe.Start();
        const qint64 cpu = ThreadCpuNs();
        std::thread writer = CommitForeign(account, sids, done);
        const bool all = WaitUntil([&] {
            if (appliedNs < 0 && r.Dispatched() >= Changes)
                appliedNs = clock.nsecsElapsed();
            return appliedNs >= 0 && bare.Count >= Changes && !r.Dm->IsDelayedGUIUpdateScheduled();
        });
        const qint64 storedNs = clock.nsecsElapsed();
        const double liveCpu = (ThreadCpuNs() - cpu) / 1e9;
        probe.Stop();
        writer.join();
        bare.Stop();
        if (!all) {
            state.SkipWithError("the installation did not apply everything");
            break;
        }
        QSqlQuery q(r.Dm->Database());
        q.exec(QStringLiteral("SELECT COUNT(*) FROM Journal WHERE ActDate >= %1").arg(FirstDay));
        q.next();
        state.SetIterationTime(Ms(appliedNs) / 1000.0);
        state.counters["entries_stored"] = q.value(0).toDouble();
        state.counters["direct_s"] = directSeconds;
        state.counters["direct_cpu_s"] = directCpu;
        state.counters["apply_cpu_s"] = liveCpu - bareOnlyCpu;
        state.counters["ratio_apply_to_direct"] = (liveCpu - bareOnlyCpu) / directCpu;
        state.counters["bare_last_ms"] = Ms(bare.LastNs);
        state.counters["applied_last_ms"] = Ms(appliedNs);
        state.counters["stored_ms"] = Ms(storedNs);
        state.counters["ratio_last"] = double(appliedNs) / double(bare.LastNs);
        state.counters["stall_ms"] = probe.MaxGapMs();
        state.counters["week_refreshes"] = r.Form.journalUpdates;
        state.counters["docs_shown_at_once"] = r.Thread->UpdatedGUI();
        state.counters["docs_delayed"] = r.Thread->UpdatedDelayed();
        installation.reset();
        QFile::remove(file);
    }
}
BENCHMARK(BM_Receive10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    BenchCloud::StopEmulatorOnSignals();
    int exitCode = 0;
    BenchCloud::TEmulator emulator(QStringLiteral(HORALOG_BENCH_EMULATOR_DIR), QStringLiteral(HORALOG_SOURCE_DIR));
    try {
        emulator.Start();
        TFirebaseServices::SetBaseAddress(TFirebaseServices::svcFirestore, emulator.BaseUrl());
        TFirebaseServices::SetBaseAddress(TFirebaseServices::svcFirestoreListen, emulator.BaseUrl());
        qputenv("HORALOG_FIREBASE_PROJECT_ID", ProjectID.toUtf8());
        benchmark::RunSpecifiedBenchmarks();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_sync: %s\n", e.what());
        exitCode = 1;
    }
    benchmark::Shutdown();
    emulator.Stop();
    return exitCode;
}
