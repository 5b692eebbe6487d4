/*
 * Builds the tables of an empty database, fills the Control rows that identify it and records the
 * database folder in the settings file. TableInfoOf supplies a table's column text, SQLCmd turns
 * it into a statement, and CreateTables runs the statements one after another. InitControl writes
 * into Control, so it must come after CreateTables. The settings-file routines open no database
 * and can be called on their own.
 */
#include "schema/Servicedb.h"

#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/SystemInfo.h"
#include "base/WinCrypto.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

// Indexed by TTableName, so the order here must follow the enum; swapping two names would create a
// table with another one's columns.
const char *const TableNames[TableCount] = {
    "Cat", "CostGrp", "Journal", "Pers", "PTime", "STime", "Users", "Cost", "Expense",
    "Control", "Sync", "AuditTrail"};

QString TTableInfo::SQLCmd() const
{
    // Constraints brings its own leading comma: for Journal the text ends in "CatId INTEGER ,
    // UNIQUE(...))", and for a table without constraints just a space is left before the bracket.
    return QStringLiteral("CREATE TABLE %1 (%2 %3)")
        .arg(QLatin1String(TableNames[TableName]), Fields, Constraints);
}

void TableInfoOf(TTableName table, TTableInfo &info)
{
    info.TableName = table;
    // Journal alone sets Constraints; without the clearing, a TTableInfo used again would carry
    // its UNIQUE clause into the next table.
    info.Constraints.clear();
    switch (table) {
    case tnCat:
        info.Fields = QStringLiteral("CatId INTEGER PRIMARY KEY,CatText TEXT,ShortText TEXT NOT NULL, SyncID TEXT");
        break;
    case tnCostGrp:
        info.Fields = QStringLiteral("GroupID INTEGER PRIMARY KEY,GroupName TEXT NOT NULL,Parent INTEGER, SyncID TEXT");
        break;
    case tnJournal:
        info.Fields = QStringLiteral(
            "ActDate INTEGER NOT NULL,StartTime INTEGER NOT NULL,PersId INTEGER NOT NULL,CostId INTEGER NOT NULL,"
            "EndTime INTEGER NOT NULL,Time100Min INTEGER NOT NULL,Text TEXT,CatId INTEGER");
        info.Constraints = QStringLiteral(", UNIQUE(ActDate, StartTime, PersId)");
        break;
    case tnPers:
        info.Fields = QStringLiteral(
            "PersID INTEGER PRIMARY KEY,FirstName TEXT NOT NULL,LastName TEXT,ID TEXT,Style INTEGER NOT NULL,"
            "Address1 TEXT,Address2 TEXT,SaldoTime INTEGER,SaldoDate INTEGER,SyncID TEXT");
        break;
    case tnPTime:
        info.Fields = QStringLiteral(
            "PersID INTEGER PRIMARY KEY,Day0 INTEGER NOT NULL,Day1 INTEGER NOT NULL,Day2 INTEGER NOT NULL,"
            "Day3 INTEGER NOT NULL,Day4 INTEGER NOT NULL,Day5 INTEGER NOT NULL,Day6 INTEGER NOT NULL");
        break;
    case tnSTime:
        info.Fields = QStringLiteral("ActDate INTEGER NOT NULL,PersID INTEGER,Day INTEGER NOT NULL");
        break;
    case tnUsers:
        // SQLite compares this key by exact letter case, so "Anna" and "ANNA" would be two users;
        // the migration writes the names in capitals.
        info.Fields = QStringLiteral(
            "UserName TEXT PRIMARY KEY,PassHash TEXT,PassSalt TEXT,KeyBit INTEGER NOT NULL,PersID INTEGER NOT NULL");
        break;
    case tnCost:
        info.Fields = QStringLiteral(
            "CostId INTEGER PRIMARY KEY,CostName TEXT NOT NULL,Color INTEGER NOT NULL,GroupID INTEGER NOT NULL,"
            "Attrib INTEGER,Address TEXT,SyncID TEXT");
        break;
    case tnExpense:
        info.Fields = QStringLiteral(
            "ActDate INTEGER NOT NULL,PersId INTEGER NOT NULL,CostId INTEGER NOT NULL,BelegNo INTEGER,Text TEXT,"
            "Typ INTEGER NOT NULL,Amount INTEGER NOT NULL,Param1 INTEGER,Param2 INTEGER,Param3 FLOAT,Param4 TEXT");
        break;
    case tnControl:
        // The key is CtrlName alone, so a name has one row whatever its UserName. The REPLACE and
        // IGNORE inserts of InitControl depend on this key.
        info.Fields = QStringLiteral("CtrlName TEXT PRIMARY KEY,UserName TEXT,CtrlVal TEXT");
        break;
    case tnSync:
        info.Fields = QStringLiteral(
            "SyncID INTEGER NOT NULL,SyncOp INTEGER NOT NULL,PersSID TEXT,CostSID TEXT,CatSID TEXT,PI1 INTEGER,"
            "PI2 INTEGER,PI3 INTEGER,PI4 INTEGER,PI5 INTEGER,PI6 INTEGER,PS1 TEXT,PS2 TEXT,PS3 TEXT,PS4 TEXT,"
            "PS5 TEXT,PF1 FLOAT");
        break;
    case tnAuditTrail:
        info.Fields = QStringLiteral("TimeStamp FLOAT NOT NULL,Trigger INTEGER NOT NULL,Importancy INTEGER NOT NULL,Message TEXT");
        break;
    }
}

bool CreateTables(QSqlDatabase &db, IProgress *progress, const TLogProc &log)
{
    bool ok = true;
    if (progress)
        progress->IncreaseMax(13);
    for (int t = 0; t < TableCount; ++t) {
        TTableInfo info;
        TableInfoOf(static_cast<TTableName>(t), info);
        if (log)
            log(QStringLiteral("Erstelle Tabelle: ") + QLatin1String(TableNames[t]));
        if (progress)
            progress->ProcessMessages();
        QSqlQuery q(db);
        if (!q.exec(info.SQLCmd())) {
            if (log)
                log(QStringLiteral("FEHLER beim Erstellen der Tabelle %1: %2")
                        .arg(QLatin1String(TableNames[t]), q.lastError().text()));
            ok = false;
        }
        if (progress) {
            progress->SetPosition(12);
            progress->ProcessMessages();
        }
    }
    return ok;
}

namespace {

// Inserts the row unless one of that name exists; true when a row was inserted.
bool insertIfAbsent(QSqlDatabase &db, const QString &name, const QString &value)
{
    QSqlQuery q(db);
    // An existing row makes IGNORE do nothing and raise no error, so an affected count of 0 is
    // what tells the caller that the old value stayed.
    q.prepare(QStringLiteral("INSERT OR IGNORE INTO Control (CtrlName, CtrlVal) VALUES (:name, :val)"));
    q.bindValue(QStringLiteral(":name"), name);
    q.bindValue(QStringLiteral(":val"), value);
    ExecOrThrow(q);
    return q.numRowsAffected() > 0;
}

} // namespace

QString CreationNote()
{
    const QString when = QLocale().toString(QDateTime::currentDateTime(), QStringLiteral("dd-MMM-yyyy HH:mm"));
    return when + QStringLiteral(" on ") + HLSystem::ComputerName16() + QStringLiteral(" (") +
           HLSystem::PlatformText() + QStringLiteral(") by ") + HLSystem::UserName();
}

// Can run again on a filled database: Version is overwritten, SystemID and DBID keep their values,
// and DBUpdated is added when DBCreated is already there. No transaction is opened here, so a
// throw midway leaves the rows written before it in place unless the caller has one open.
void InitControl(QSqlDatabase &db, const TLogProc &log)
{
    auto say = [&](const QString &s) {
        if (log)
            log(s);
    };
    {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT OR REPLACE INTO Control (CtrlName, CtrlVal) VALUES (:name, :val)"));
        q.bindValue(QStringLiteral(":name"), QStringLiteral("Version"));
        q.bindValue(QStringLiteral(":val"), QStringLiteral("2.0"));
        ExecOrThrow(q);
        say(QStringLiteral("Datenbank-Versionierung für Version %1.%2 eingerichtet").arg(2).arg(0));
    }
    if (insertIfAbsent(db, QStringLiteral("SystemID"), QStringLiteral("")))
        say(QStringLiteral("System ID zurückgestellt"));

    // Made before it is known whether it is needed; if a DBID exists, the new one is dropped and
    // the database keeps its identity.
    const QString dbid = QString::fromLatin1(TWinCrypto::RandomBinary(16).toBase64());
    if (insertIfAbsent(db, QStringLiteral("DBID"), dbid))
        say(QStringLiteral("Datenbank ID auf %1 gesetzt").arg(dbid));

    const QString note = CreationNote();
    if (!insertIfAbsent(db, QStringLiteral("DBCreated"), note))
        insertIfAbsent(db, QStringLiteral("DBUpdated"), note);
}

QString ReadDatabaseDir()
{
    TIniFile ini(HLPaths::IniFileName());
    return ini.ReadString(QString(), QStringLiteral("DBSLPath"), HLPaths::DefaultDatabaseFolder());
}

void UpdateIniAfterInstall(const QString &dbFileName)
{
    TIniFile ini(HLPaths::IniFileName());
    // The folder keeps its trailing separator, as the folder lists compare it that way.
    QString folder = QFileInfo(dbFileName).absolutePath();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    const QString current = ini.ReadString(QString(), QStringLiteral("DBSLPath"));
    // Installing into the same folder again must not push it down the list, where it would crowd
    // out an older folder.
    if (current != folder) {
        // Oldest first, since an entry must be copied before it is overwritten: with A, B, C
        // stored and N installed, the result is N, A, B, and C drops out.
        ini.WriteString(QString(), QStringLiteral("DBSLPath2"), ini.ReadString(QString(), QStringLiteral("DBSLPath1")));
        ini.WriteString(QString(), QStringLiteral("DBSLPath1"), current);
        ini.WriteString(QString(), QStringLiteral("DBSLPath"), folder);
    }
    // Reset even when the folder did not change.
    ini.WriteString(QString(), QStringLiteral("InstallFlag"), QStringLiteral("0"));
}
