#pragma once
// The data module on a new database for the tests of the person, cost-unit, budget and expense
// dialogs: persons, cost units in folders, recorders for the commands handed to the
// synchronisation, for message boxes and for the answers to the questions of a cascade.
#include "tests/dialogs/AccountFixtures.h"
#include "data/MainData.h"
#include "dialogs/UiHelpers.h"

#include <QWidget>

#include <vector>

namespace MasterDialogs {

using AccountFixtures::TMessages;
using CoreUiFixtures::Sql;

struct TSink : ISyncCommandSink {
    void SendCommand(const TSyncCommandData &Command) override { commands.push_back(Command); }
    QList<int> ops() const
    {
        QList<int> list;
        for (const auto &c : commands)
            list << c.SyncOp;
        return list;
    }
    std::vector<TSyncCommandData> commands;
};

// Answers the questions of a cascade in turn (Abort when none is left) and records them.
struct TCascadeAnswers {
    QList<TCascadeAnswer> answers;
    QStringList asked;
    TCascadeAsker hook()
    {
        return [this](const QString &text) {
            asked << text;
            return answers.isEmpty() ? caAbort : answers.takeFirst();
        };
    }
};

// Persons 1 "Anna Muster" and 2 "Beat Keller"; folder 1 "Intern" with folder 2 "IT" below it;
// cost units 1 "Beratung" (top level), 2 "Support" (in IT), 3 "Alt" (inactive, in Intern).
struct TMaster {
    QString folder = TestSupport::NewTempDir();
    QString file;
    TDataMain dm;
    TSink sink;
    TMessages messages;

    TMaster()
    {
        file = CoreUiFixtures::MakeDatabase(folder + QStringLiteral("/Horalog.sdb"));
        Sql(file, QStringLiteral(
                      "INSERT INTO Pers (PersID, FirstName, LastName, ID, Style, SyncID) VALUES "
                      "(1, 'Anna', 'Muster', '', 0, 'P1'), (2, 'Beat', 'Keller', '', 1, 'P2');"
                      "INSERT INTO CostGrp (GroupID, GroupName, Parent, SyncID) VALUES (1, 'Intern', 0, 'G1'), "
                      "(2, 'IT', 1, 'G2');"
                      "INSERT INTO Cost (CostId, CostName, Color, GroupID, Attrib, SyncID) VALUES "
                      "(1, 'Beratung', 255, 0, 0, 'C1'), (2, 'Support', 65280, 2, 0, 'C2'), (3, 'Alt', 0, 1, 2, 'C3')"));
        dm.DBFileName = file;
        EXPECT_TRUE(dm.CheckDatabase(file)) << dm.LastCheckText().toStdString();
        EXPECT_TRUE(dm.ConnectDB(false));
        dm.CurrentUserName = QStringLiteral("ANNA");
        dm.AccountID = QStringLiteral("acc42");
        dm.SetSyncCommandSink(&sink);
        Sql(file, QStringLiteral("DELETE FROM AuditTrail"));
    }
    ~TMaster() { dm.SetSyncCommandSink(nullptr); }
    QString sql(const QString &text) const { return Sql(file, text); }
    QString audit() const { return sql(QStringLiteral("SELECT Trigger, Importancy, Message FROM AuditTrail ORDER BY rowid")); }
    void entry(qint64 pers, qint64 cost, qint64 day, qint64 start, const QString &text)
    {
        sql(QStringLiteral("INSERT INTO Journal (ActDate, StartTime, PersId, CostId, EndTime, Time100Min, Text, CatId) "
                           "VALUES (%1, %2, %3, %4, %5, 10000, '%6', -1)")
                .arg(day).arg(start).arg(pers).arg(cost).arg(start + 10000).arg(text));
    }
    void expense(qint64 pers, qint64 cost, qint64 day, qint64 beleg, const QString &text, int typ = 0,
                 qint64 amount = 1000)
    {
        sql(QStringLiteral("INSERT INTO Expense (ActDate, PersId, CostId, BelegNo, Text, Typ, Amount, Param1, Param2, "
                           "Param3, Param4) VALUES (%1, %2, %3, %4, '%5', %6, %7, 0, 0, 0, '')")
                .arg(day).arg(pers).arg(cost).arg(beleg).arg(text).arg(typ).arg(amount));
    }
};

// Saves the window's picture under the test's screenshot folder and checks that it is laid out.
inline void Grab(QWidget &window, const QString &name)
{
    window.adjustSize();
    window.show();
    QApplication::processEvents();
    AccountFixtures::ExpectControlsLaidOut(window);
    EXPECT_TRUE(window.grab().save(TestSupport::ScreenshotPath(name + QStringLiteral(".png"))));
    window.hide();
}

} // namespace MasterDialogs
