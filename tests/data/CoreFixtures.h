#pragma once
// Fixtures of the core tests: databases made by the schema routine, the settings file, fake
// service programs, and snapshots that prove a file was left alone.
#include "base/DateTimeBase.h"
#include "data/MainDataSeams.h"
#include "data/SyncCommand.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "tests/support/DatabaseFixtures.h"
#include "schema/Servicedb.h"
#include "tests/support/TestSupport.h"

#include <QAtomicInt>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <gtest/gtest.h>
#include <vector>
#include <functional>
#include <QDeadlineTimer>
#include <QCoreApplication>

namespace CoreFixtures {

// Records every refresh the data module asks for, in order, in one list.
class RecordingMainForm : public IMainFormRefresh {
public:
    void JournalUpdated(qint64) override { calls << QStringLiteral("JournalUpdated"); }
    void ExpenseUpdated(qint64) override { calls << QStringLiteral("ExpenseUpdated"); }
    void ReloadCostTree() override { calls << QStringLiteral("ReloadCostTree"); }
    bool ReloadTreeView(qint64 CostId, qint64 CostGroupId, int Attribute, const QString &CostName) override
    {
        calls << QStringLiteral("ReloadTreeView(%1,%2,%3,%4)").arg(CostId).arg(CostGroupId).arg(Attribute).arg(CostName);
        return reloadTreeViewResult;
    }
    void ActualiseCostPos() override { calls << QStringLiteral("ActualiseCostPos"); }
    void ActualisePersPos() override { calls << QStringLiteral("ActualisePersPos"); }
    void ActualiseDate() override { calls << QStringLiteral("ActualiseDate"); }
    void ActualiseAuditTrail() override { calls << QStringLiteral("ActualiseAuditTrail"); }
    void ChangedTimeFormat() override { calls << QStringLiteral("ChangedTimeFormat"); }
    void UpdateSynchState(TSyncState) override { calls << QStringLiteral("UpdateSynchState"); }
    qint64 PersonID() const override { return personId; }
    void SetPersonID(qint64 Id) override { personId = Id; }
    TDateTime FirstDay() const override { return 45627.0; }
    TDateTime LastDay() const override { return 45658.0; }
    QStringList calls;
    qint64 personId = -1;
    bool reloadTreeViewResult = true;
};

// Records the commands handed to the synchronisation.
class RecordingSink : public ISyncCommandSink {
public:
    void SendCommand(const TSyncCommandData &Command) override { commands.push_back(Command); }
    std::vector<TSyncCommandData> commands;
};

// Runs the event loop until the condition holds or ten seconds passed.
inline bool WaitUntil(const std::function<bool()> &condition)
{
    QDeadlineTimer deadline(10000);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    return condition();
}

// A new database as the service program creates it: the twelve tables and the fixed rows.
inline QString MakeDatabase(const QString &folder, const QString &version = QStringLiteral("2.0"))
{
    return TestDb::MakeSchemaDatabase(QDir(folder).filePath(QStringLiteral("Horalog.sdb")), version);
}

// Writes "Horalog.ini" of this test process with the database folder.
inline void WriteIni(const QString &dbFolder, bool installFlag = false)
{
    QFile::remove(HLPaths::IniFileName());
    TIniFile ini(HLPaths::IniFileName());
    ini.WriteString(QString(), QStringLiteral("DBSLPath"), dbFolder);
    ini.WriteString(QString(), QStringLiteral("InstallFlag"), installFlag ? QStringLiteral("1") : QStringLiteral("0"));
}

using TestDb::FolderSnapshot;
using TestDb::Sql;

inline QString ControlValue(const QString &file, const QString &name)
{
    return Sql(file, QStringLiteral("SELECT CtrlVal FROM Control WHERE CtrlName = '%1'").arg(name));
}


// An executable shell script in the folder; returns its path.
inline QString WriteScript(const QString &folder, const QString &name, const QString &body)
{
    const QString path = QDir(folder).filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(("#!/bin/sh\n" + body).toUtf8());
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// The arguments a fake program recorded, one per line, one call after the other.
inline QStringList RecordedCalls(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// A fixed clock: 16 December 2024 at 10:00.
inline TDateTime FixedNow() { return QtToDateTime(QDateTime(QDate(2024, 12, 16), QTime(10, 0))); }

} // namespace CoreFixtures
