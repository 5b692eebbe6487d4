// Speed of the master-data stores on the benchmark database: the exchange of two person ids
// over all six tables (a million journal rows), a burst of received cost units and one of
// received expenses, each with the one delayed refresh at its end, and the filling of the cost
// tree.
#include "bench/BenchDatabase.h"
#include "data/MainData.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QVariant>
#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace {

void exec(TDataMain &dm, const QString &sql)
{
    QSqlQuery q(dm.Database());
    if (!q.exec(sql))
        throw std::runtime_error(sql.toStdString());
}

qint64 scalar(TDataMain &dm, const QString &sql)
{
    QSqlQuery q(dm.Database());
    if (!q.exec(sql) || !q.next())
        throw std::runtime_error(sql.toStdString());
    return q.value(0).toLongLong();
}

std::unique_ptr<TDataMain> openDataModule(const QString &file)
{
    auto dm = std::make_unique<TDataMain>();
    if (!dm->CheckDatabase(file) || !dm->ConnectDB(false))
        throw std::runtime_error("cannot open the benchmark database");
    dm->CurrentUserName = QStringLiteral("bench");
    return dm;
}

// The main window as far as a refresh costs: a reload of the cost tree fills a tree model.
class TreeReloadingForm : public IMainFormRefresh {
public:
    explicit TreeReloadingForm(TDataMain &dm) : fDm(dm) {}
    void JournalUpdated(qint64) override {}
    void ExpenseUpdated(qint64) override {}
    void ReloadCostTree() override
    {
        fDm.FillGroupTree(&tree);
        ++reloads;
    }
    bool ReloadTreeView(qint64, qint64, int, const QString &) override { return true; }
    void ActualiseCostPos() override {}
    void ActualisePersPos() override {}
    void ActualiseDate() override {}
    void ActualiseAuditTrail() override {}
    void ChangedTimeFormat() override {}
    void UpdateSynchState(TSyncState) override {}
    qint64 PersonID() const override { return 3; }
    void SetPersonID(qint64) override {}
    TDateTime FirstDay() const override { return 45627; }
    TDateTime LastDay() const override { return 45658; }
    QStandardItemModel tree;
    int reloads = 0;

private:
    TDataMain &fDm;
};

// Exchange of persons 3 and 5: Pers, Journal, Expense, Users, PTime and STime in one
// transaction. Argument 1: with indexes on Journal.PersId and Expense.PersId (the schema has none).
void BM_ExchangePersonIds(benchmark::State &state)
{
    const bool withIndex = state.range(0) != 0;
    const QString file = BenchDatabase::WorkCopy(QStringLiteral("masterdata"));
    auto dm = openDataModule(file);
    if (withIndex) {
        exec(*dm, QStringLiteral("CREATE INDEX BenchJournalPers ON Journal (PersId)"));
        exec(*dm, QStringLiteral("CREATE INDEX BenchExpensePers ON Expense (PersId)"));
    }
    const qint64 journalRows = scalar(*dm, QStringLiteral("SELECT COUNT(*) FROM Journal"));
    const qint64 moved = scalar(*dm, QStringLiteral("SELECT COUNT(*) FROM Journal WHERE PersId IN (3, 5)"));
    for (auto _ : state) {
        state.PauseTiming();
        const QString sid3 = dm->GetPersonSIDbyID(3);
        const QString sid5 = dm->GetPersonSIDbyID(5);
        state.ResumeTiming();
        if (!dm->ExchangePersonIds(sid3, sid5, 3, 5, QStringLiteral("bench"), uaCloudSynch))
            state.SkipWithError("exchange refused");
    }
    state.counters["journal_rows"] = static_cast<double>(journalRows);
    state.counters["rows_moved"] = static_cast<double>(moved);
    dm->DisconnectDB(); // the shut-down's purge of the audit trail is not measured here
    dm.reset();
    QFile::remove(file);
}
BENCHMARK(BM_ExchangePersonIds)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

// A burst of 1000 received cost units (uaGUIDelayed), then the one delayed refresh that the
// timer runs 150 ms after the last, with the cost tree reloaded. Argument 0: new units;
// 1: changes of existing units.
void BM_ReceiveCostUnits(benchmark::State &state)
{
    const bool changes = state.range(0) != 0;
    const QString file = BenchDatabase::WorkCopy(QStringLiteral("masterdata"));
    auto dm = openDataModule(file);
    TreeReloadingForm form(*dm);
    dm->SetMainForm(&form);

    struct Unit {
        QString sid, groupSid;
        qint64 id;
    };
    std::vector<Unit> units;
    {
        QSqlQuery q(dm->Database());
        q.exec(QStringLiteral("SELECT c.CostId, c.SyncID, g.SyncID FROM Cost c JOIN CostGrp g ON g.GroupID = c.GroupID "
                              "ORDER BY c.CostId LIMIT 1000"));
        std::vector<QString> groupSids;
        while (q.next()) {
            if (changes)
                units.push_back({q.value(1).toString(), q.value(2).toString(), q.value(0).toLongLong()});
            groupSids.push_back(q.value(2).toString());
        }
        if (!changes) {
            const qint64 first = dm->GetFreeCostId();
            for (size_t i = 0; i < groupSids.size(); ++i)
                units.push_back({QStringLiteral("BenchUnit%1").arg(i, 4, 10, QLatin1Char('0')), groupSids[i],
                                 first + static_cast<qint64>(i)});
        }
    }
    int round = 0;
    for (auto _ : state) {
        ++round;
        for (const Unit &u : units) {
            if (!dm->InsertOrUpdateCost(u.sid, u.groupSid, QStringLiteral("Empfangen %1 %2").arg(u.id).arg(round), 0xC0C0C0, 0,
                                        u.id, QString(), QString(), QStringLiteral("doc"), uaGUIDelayed)) {
                state.SkipWithError("received unit refused");
                break;
            }
        }
        dm->TimerDelayedGUIUpdateTimer();
        state.PauseTiming();
        if (!changes) {
            exec(*dm, QStringLiteral("DELETE FROM Cost WHERE SyncID LIKE 'BenchUnit%'"));
            dm->SetCostOrder();
        }
        state.ResumeTiming();
    }
    state.counters["units"] = static_cast<double>(units.size());
    state.counters["tree_reloads_per_burst"] = static_cast<double>(form.reloads) / state.iterations();
    dm->SetMainForm(nullptr);
    dm->DisconnectDB(); // the shut-down's purge of the audit trail is not measured here
    dm.reset();
    QFile::remove(file);
}
BENCHMARK(BM_ReceiveCostUnits)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

// A burst of 10,000 received expenses (uaGUIDelayed) on the 50,000 of the benchmark database,
// then the one delayed refresh that stores the batch and re-runs the expense query of the month.
void BM_ReceiveExpenses(benchmark::State &state)
{
    const QString file = BenchDatabase::WorkCopy(QStringLiteral("expenses"));
    auto dm = openDataModule(file);
    TreeReloadingForm form(*dm);
    dm->SetMainForm(&form);
    dm->SetDateRange();
    std::vector<QString> persons, costs;
    {
        QSqlQuery q(dm->Database());
        q.exec(QStringLiteral("SELECT SyncID FROM Pers ORDER BY PersID"));
        while (q.next())
            persons.push_back(q.value(0).toString());
        q.exec(QStringLiteral("SELECT SyncID FROM Cost ORDER BY CostId"));
        while (q.next())
            costs.push_back(q.value(0).toString());
    }
    constexpr int Count = 10000;
    const qint64 before = scalar(*dm, QStringLiteral("SELECT COUNT(*) FROM Expense"));
    double refreshMs = 0;
    for (auto _ : state) {
        for (int i = 0; i < Count; ++i) {
            // New receipt numbers: each one is a new expense, found by the look-up first.
            if (!dm->InsertOrUpdateExpense(persons[i % persons.size()], costs[(i * 7) % costs.size()],
                                           static_cast<TDateTime>(45627 + i % 31), i % 4, 900000 + i,
                                           QStringLiteral("Empfangen %1").arg(i), 1000 + i, 1, 250, 12.5,
                                           QStringLiteral("km"), QStringLiteral("doc"), uaGUIDelayed)) {
                state.SkipWithError("received expense refused");
                break;
            }
        }
        QElapsedTimer refresh;
        refresh.start();
        dm->TimerDelayedGUIUpdateTimer();
        refreshMs += refresh.nsecsElapsed() / 1e6;
        state.PauseTiming();
        exec(*dm, QStringLiteral("DELETE FROM Expense WHERE BelegNo >= 900000"));
        state.ResumeTiming();
    }
    state.counters["expenses_before"] = static_cast<double>(before);
    state.counters["received"] = Count;
    state.counters["refresh_ms"] = refreshMs / state.iterations();
    dm->SetMainForm(nullptr);
    dm->DisconnectDB();
    dm.reset();
    QFile::remove(file);
}
BENCHMARK(BM_ReceiveExpenses)->Unit(benchmark::kMillisecond)->Iterations(3);

// The cost tree of the benchmark database: 100 groups, 1000 units.
void BM_FillGroupTree(benchmark::State &state)
{
    const bool activeOnly = state.range(0) != 0;
    auto dm = openDataModule(BenchDatabase::CachedDatabase());
    QStandardItemModel tree;
    for (auto _ : state) {
        if (activeOnly)
            dm->FillGroupTreeAct(&tree);
        else
            dm->FillGroupTree(&tree);
    }
    state.counters["groups"] = static_cast<double>(dm->CountCostGroup());
    state.counters["units"] = static_cast<double>(dm->CountCost());
    dm->DisconnectDB();
}
BENCHMARK(BM_FillGroupTree)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    BenchDatabase::CachedDatabase();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
