#pragma once
// Fixture of the master-data tests: a database made by the schema routine, the data module
// connected to it, and recorders for everything the stores call: the main window, the journal
// dialog's lists, the analysis, and the hand-over to the synchronisation.
#include "tests/data/CoreFixtures.h"
#include "data/MainData.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <functional>
#include <ostream>
#include <vector>

// Readable failure messages for commands (found by argument-dependent look-up).
inline void PrintTo(const TSyncCommandData &c, std::ostream *os)
{
    *os << "{op " << c.SyncOp << ", account " << c.AccountID.toStdString() << ", SIDs " << c.PersSID.toStdString()
        << "/" << c.CostSID.toStdString() << "/" << c.CatSID.toStdString() << ", PI";
    for (int v : c.PI)
        *os << " " << v;
    *os << ", PF " << c.PF << ", PS";
    for (const QString &s : c.PS)
        *os << " \"" << s.toStdString() << "\"";
    *os << "}";
}

namespace MasterData {

using namespace CoreFixtures;

class Fixture : public ::testing::Test {
protected:
    // Rows to put into the new database before the data module connects (SQL text).
    virtual QString InitialRows() const { return QString(); }

    void SetUp() override
    {
        file = MakeDatabase(TestSupport::NewTempDir());
        if (!InitialRows().isEmpty())
            Sql(file, InitialRows());
        dm.Now = [] { return FixedNow(); };
        ASSERT_TRUE(dm.CheckDatabase(file)) << dm.LastCheckText().toStdString();
        ASSERT_TRUE(dm.ConnectDB(false));
        Sql(file, QStringLiteral("DELETE FROM AuditTrail"));
        dm.CurrentUserName = QStringLiteral("ANNA");
        dm.AccountID = QStringLiteral("acc42");
        dm.SetMainForm(&views);
        dm.RefreshWorkCat = [this] { views.calls << QStringLiteral("RefreshWorkCat"); };
        dm.RefreshCostPos = [this] { views.calls << QStringLiteral("RefreshCostPos"); };
        dm.ActualisePers = [this] { views.calls << QStringLiteral("ActualisePers"); };
        dm.SetSyncCommandSink(&sink);
    }

    // A fresh database and fresh recorders, for the next case of a table.
    void Reset()
    {
        if (dm.IsDelayedGUIUpdateScheduled())
            runDelayedRefresh();
        dm.SetMainForm(nullptr);
        views.calls.clear();
        views.personId = -1;
        views.reloadTreeViewResult = true;
        sink.commands.clear();
        SetUp();
    }

    // Audit rows as "trigger|importance|message", one per line, oldest first.
    QString auditRows() { return Sql(file, QStringLiteral("SELECT Trigger, Importancy, Message FROM AuditTrail ORDER BY rowid")); }
    QString lastAudit()
    {
        return Sql(file, QStringLiteral("SELECT Trigger, Importancy, Message FROM AuditTrail ORDER BY rowid DESC LIMIT 1"));
    }
    QString sql(const QString &text) { return Sql(file, text); }

    // Runs the delayed refresh now, as its timer would (it also stores a batch of received changes).
    void runDelayedRefresh() { dm.TimerDelayedGUIUpdateTimer(); }

    // The recorders outlive the data module that points to them.
    RecordingMainForm views;
    RecordingSink sink;
    QString file;
    TDataMain dm;
};

inline TSyncCommandData Command(TSynchOp op)
{
    TSyncCommandData c;
    c.SyncOp = op;
    c.AccountID = QStringLiteral("acc42");
    return c;
}

} // namespace MasterData
