// Speed of the master-data dialogs on the benchmark database: deleting a person with "All"
// (about 10,400 journal entries and 500 expenses, each audited and handed to a sink), and
// creating the expense dialog and preparing a new expense with 900 active cost units and 100
// persons in its lists.
#include "bench/BenchDatabase.h"
#include "data/MainData.h"
#include "dialogs/EditExpForm.h"
#include "dialogs/EditPersForm.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QSqlQuery>
#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>

namespace {

// Counts the commands and drops them, so the time includes producing them but no sending.
struct CountingSink : ISyncCommandSink {
    void SendCommand(const TSyncCommandData &) override { ++commands; }
    qint64 commands = 0;
};

// Returns the first column of the first row. A statement that fails or yields no row throws rather
// than passing as zero.
qint64 scalar(TDataMain &dm, const QString &sql)
{
    QSqlQuery q(dm.Database());
    if (!q.exec(sql) || !q.next())
        throw std::runtime_error(sql.toStdString());
    return q.value(0).toLongLong();
}

// Checks the file before connecting and throws if either step fails, so no benchmark runs on a
// database that isn't open. The caller must disconnect.
std::unique_ptr<TDataMain> openDataModule(const QString &file)
{
    auto dm = std::make_unique<TDataMain>();
    if (!dm->CheckDatabase(file) || !dm->ConnectDB(false))
        throw std::runtime_error("cannot open the benchmark database");
    dm->CurrentUserName = QStringLiteral("bench");
    dm->AccountID = QStringLiteral("bench");
    return dm;
}

void BM_DeletePersonWithAll(benchmark::State &state)
{
    constexpr qint64 Person = 7;
    qint64 entries = 0, expenses = 0, commands = 0;
    for (auto _ : state) {
        // The deletion uses up its data, so each iteration gets a fresh work copy and data module;
        // the clock stands still for that.
        state.PauseTiming();
        const QString file = BenchDatabase::WorkCopy(QStringLiteral("dialogs"));
        auto dm = openDataModule(file);
        CountingSink sink;
        dm->SetSyncCommandSink(&sink);
        entries = scalar(*dm, QStringLiteral("SELECT COUNT(*) FROM Journal WHERE PersId = %1").arg(Person));
        expenses = scalar(*dm, QStringLiteral("SELECT COUNT(*) FROM Expense WHERE PersId = %1").arg(Person));
        TFormEditPers form(dm.get());
        // Answers the cascade question at once, so no dialog waits for a user. A message is
        // likewise kept in failure instead of being shown.
        form.AskCascade = [](const QString &) { return caAll; };
        QString failure;
        form.ShowMessage = [&failure](TMessageType, const QString &text) { failure = text; };
        if (!dm->PersTable().Locate(Person) || !form.PrepareMutatePersTableRow())
            throw std::runtime_error("no such person");
        state.ResumeTiming();

        // The only timed statement: the click handler with the whole cascade behind it.
        form.ButtonDelClick();

        state.PauseTiming();
        // A refusal would look like a very fast deletion, so a message or a person row that is
        // still there turns the result into an error.
        if (!failure.isEmpty())
            state.SkipWithError(failure.toStdString().c_str());
        else if (scalar(*dm, QStringLiteral("SELECT COUNT(*) FROM Pers WHERE PersID = %1").arg(Person)) != 0)
            state.SkipWithError("the person is still there");
        commands = sink.commands;
        dm->SetSyncCommandSink(nullptr);
        dm->DisconnectDB();
        dm.reset();
        QFile::remove(file);
        state.ResumeTiming();
    }
    state.counters["journal_entries"] = static_cast<double>(entries);
    state.counters["expenses"] = static_cast<double>(expenses);
    state.counters["commands"] = static_cast<double>(commands);
}
BENCHMARK(BM_DeletePersonWithAll)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ExpenseDialogNew(benchmark::State &state)
{
    // No work copy is needed: the loop prepares the form but never saves the expense.
    auto dm = openDataModule(BenchDatabase::CachedDatabase());
    TMainWindowLink link;
    // Fixed answers replace the main window the form would ask: bit 25 alone, 33,554,432, as the
    // key level, and person 3.
    link.KeyLevel = [] { return quint32(1) << 25; };
    link.PersonID = [] { return qint64(3); };
    int costs = 0, persons = 0;
    for (auto _ : state) {
        // The form is created and destroyed in each iteration, so both count along with
        // PrepareNew.
        TFormEditExp form(dm.get(), link);
        form.PrepareNew();
        costs = form.ComboBoxCost->count();
        persons = form.PersList.size();
    }
    state.counters["active_cost_units"] = costs;
    state.counters["persons"] = persons;
    dm->DisconnectDB();
}
BENCHMARK(BM_ExpenseDialogNew)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Must come before QApplication, whose constructor picks the platform plugin. A value set by
    // the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The result is dropped; the call gets any work on the cached file done before a benchmark
    // starts its clock.
    BenchDatabase::CachedDatabase();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
