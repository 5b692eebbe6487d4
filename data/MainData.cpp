#include "data/MainData.h"

#include "base/SqlUtil.h"
#include "data/CoreStrings.h"
#include "platform/IniFile.h"
#include "platform/LockFileState.h"
#include "base/RunProgram.h"
#include "platform/Paths.h"
#include "base/Profiler.h"
#include "schema/DatabaseFile.h"
#include "schema/Servicedb.h"
#include "platform/SystemIdentity.h"
#include "data/Version.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QThread>
#include <QUrl>
#include <QVariant>

#include <cmath>

TDataMain *DataMain = nullptr;

namespace {

const QString DatabaseFileName = QStringLiteral("Horalog.sdb");
// How long the start waits for the service program's second run, which swaps the upgraded
// database into place.
constexpr int ServiceSwapTimeoutMs = 60000;

QString folderWithSeparator(const QString &fileName)
{
    QString folder = QFileInfo(fileName).absolutePath();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

} // namespace

TDataMain::TDataMain(QObject *parent)
    : QObject(parent),
      fPersTable(QStringLiteral("SELECT * FROM Pers ORDER BY PersID"), QStringLiteral("PersID")),
      fCatTable(QStringLiteral("SELECT * FROM Cat ORDER BY CatId"), QStringLiteral("CatId")),
      fCostTable(QStringLiteral("SELECT * FROM Cost ORDER BY CostId"), QStringLiteral("CostId")),
      // The users grid shows names and persons; the password columns stay out of the model.
      fUserTable(QStringLiteral("SELECT rowid AS RowKey, UserName, PersID, KeyBit FROM Users ORDER BY UserName"),
                 QStringLiteral("RowKey")),
      fJournalQuery(std::make_unique<TJournalQuery>()),
      fSpesenOrder(SpesenStartOrderText()),
      fSpesenQuery(std::make_unique<TSpesenQuery>()),
      fPTimeTable(QStringLiteral("SELECT * FROM PTime ORDER BY PersID"), QStringLiteral("PersID")),
      fSTimeTable(QStringLiteral("SELECT rowid AS RowKey, ActDate, PersID, Day FROM STime ORDER BY PersID, ActDate"),
                  QStringLiteral("RowKey"))
{
    static QAtomicInt counter;
    fConnectionName = QStringLiteral("HoralogMain%1").arg(counter.fetchAndAddRelaxed(1));
    QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), fConnectionName);
    fAuditTrailModel = std::make_unique<TChunkedQueryModel>();
    TimerDelayedGUIUpdate.setSingleShot(true);
    TimerDelayedGUIUpdate.setInterval(150);
    connect(&TimerDelayedGUIUpdate, &QTimer::timeout, this, &TDataMain::TimerDelayedGUIUpdateTimer);
    fJournalQuery->Model()->IndustrieMinutes = [this] { return UseIndustrieMinutes; };
}

TDataMain::~TDataMain()
{
    DataModuleDestroy();
    CloseConnection();
    fAuditTrailModel.reset();
    fJournalQuery.reset();
    fSpesenQuery.reset();
    fTableGroups.reset();
    QSqlDatabase::removeDatabase(fConnectionName);
}

QString TDataMain::GetIniFileName() { return HLPaths::IniFileName(); }

TDateTime TDataMain::CurrentTime() const { return Now ? Now() : NowDateTime(); }

QString TDataMain::ServiceProgramPath() const
{
    if (!ServiceProgram.isEmpty())
        return ServiceProgram;
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("HLService"));
}

void TDataMain::Message(TMessageType type, const QString &text)
{
    if (ShowMessage)
        ShowMessage(type, text);
    else
        qWarning("%s", qPrintable(text));
}

// ---- Connection

bool TDataMain::IsConnected() const
{
    return QSqlDatabase::database(fConnectionName, false).isOpen();
}

QSqlDatabase TDataMain::Database() const { return QSqlDatabase::database(fConnectionName, false); }

QSqlQuery &TDataMain::PreparedSql(const QString &Sql, std::initializer_list<std::pair<const char *, QVariant>> Values)
{
    std::shared_ptr<QSqlQuery> &slot = fPreparedSql[Sql];
    if (!slot) {
        auto q = std::make_shared<QSqlQuery>(Database());
        PrepareOrThrow(*q, Sql);
        slot = q;
    }
    QSqlQuery &q = *slot;
    BindSqlValues(q, Values);
    ExecOrThrow(q);
    return q;
}

bool TDataMain::OpenConnection()
{
    QSqlDatabase db = QSqlDatabase::database(fConnectionName, false);
    if (db.isOpen())
        return true;
    // "mode=rw" makes SQLite fail on a missing file instead of creating an empty database.
    const QString uri = QUrl::fromLocalFile(QFileInfo(fConnectionFile).absoluteFilePath())
                            .toString(QUrl::FullyEncoded) + QStringLiteral("?mode=rw");
    db.setDatabaseName(uri);
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
    return db.open();
}

void TDataMain::CloseConnection()
{
    // Received changes still waiting in their batch are stored before anything closes.
    CommitReceivedBatch();
    // The next connect may be another file, or this one changed by another program.
    ++fWriteGeneration;
    fNextSyncRow = 0;
    // Statements must be gone before the connection closes under them.
    CloseMasterTables();
    CloseTimePlanTables();
    if (fJournalQuery)
        fJournalQuery->Close();
    if (fSpesenQuery)
        fSpesenQuery->Close();
    fPreparedSql.clear();
    if (fAuditTrailModel)
        fAuditTrailModel->Clear();
    fAuditStatisticLoaded = false;
    fAuditTrailOpen = false;
    fTableGroups.reset();
    QSqlDatabase db = QSqlDatabase::database(fConnectionName, false);
    if (db.isOpen())
        db.close();
}

void TDataMain::DisconnectDB() { CloseConnection(); }

// ---- Database check

bool TDataMain::Refuse(TDBCheckResult result, const QString &text)
{
    // A refused file gets nothing written: close before anyone could log into it.
    CloseConnection();
    fCheckResult = result;
    fCheckText = text;
    return false;
}

bool TDataMain::ReadControlRow(const QString &name, QString *value)
{
    QSqlQuery q(Database());
    PrepareOrThrow(q, QStringLiteral("Select CtrlVal, UserName from Control where CtrlName = :CtrlName"));
    q.bindValue(QStringLiteral(":CtrlName"), name);
    ExecOrThrow(q);
    if (!q.next())
        return false;
    *value = q.value(0).toString();
    return true;
}

bool TDataMain::CheckDatabase(const QString &FileName)
{
    TProfilerScope profile(QStringLiteral("DataMain.CheckDatabase"), FileName);
    fCheckResult = dcOk;
    fCheckText.clear();
    const QFileInfo file(FileName);
    switch (CheckDatabaseAccess(FileName)) {
    case dcMissing:
        return Refuse(dcMissing, FormatText(CoreText::DBMissing, {FileName}));
    case dcReadOnly:
        return Refuse(dcReadOnly, FormatText(CoreText::DBReadOnly, {FileName}));
    default:
        break;
    }

    CloseConnection();
    fConnectionFile = file.absoluteFilePath();
    if (!OpenConnection())
        return Refuse(dcFailed, FormatText(CoreText::DBOpenFailed, {FileName, Database().lastError().text()}));
    try {
        // The same questions the service asks of a new database before it swaps it in.
        QSqlDatabase db = Database();
        const TDBCheck check = CheckDatabaseContent(db);
        switch (check.Result) {
        case dcOk:
            break;
        case dcNotADatabase:
            return Refuse(dcNotADatabase, FormatText(CoreText::DBNotADatabase, {FileName}));
        case dcNoVersion:
            return Refuse(dcNoVersion, FormatText(CoreText::DBNoVersion, {FileName}));
        case dcUnknownVersion:
            return Refuse(dcUnknownVersion, FormatText(CoreText::DBUnknownVersion, {FileName, check.Version}));
        case dcDamaged:
            return Refuse(dcDamaged, FormatText(CoreText::DBDamaged, {FileName, check.ErrorText}));
        default:
            return Refuse(dcFailed, FormatText(CoreText::DBOpenFailed, {FileName, check.ErrorText}));
        }
        DBVers = check.DBVers;

        SystemID.clear();
        DBID.clear();
        ReadControlRow(QStringLiteral("SystemID"), &SystemID);
        ReadControlRow(QStringLiteral("DBID"), &DBID);

        // A database copied from another computer takes this computer's identity; the field
        // keeps the value read until the next check. A schema that still has to be upgraded
        // is left as it is: the check after the upgrade writes the identity into the new file.
        const QString current = TInstance::GetCurrentSystemID();
        if (SystemID != current && DBVers >= 2000) {
            QSqlQuery q(Database());
            const bool prepared = q.prepare(
                QStringLiteral("INSERT OR REPLACE INTO Control (CtrlName, CtrlVal) VALUES (:CtrlName, :CtrlVal)"));
            q.bindValue(QStringLiteral(":CtrlName"), QStringLiteral("SystemID"));
            q.bindValue(QStringLiteral(":CtrlVal"), current);
            if (!prepared || !q.exec())
                return Refuse(dcFailed, FormatText(CoreText::DBOpenFailed, {FileName, q.lastError().text()}));
        }

        // The cloud account: its identifier and its key text (never logged or shown).
        AccountID.clear();
        SyncKeyText.clear();
        ReadControlRow(QStringLiteral("Synch.AccountID"), &AccountID);
        ReadControlRow(QStringLiteral("Synch.SyncKeyText"), &SyncKeyText);
        AccountID = AccountID.trimmed();
        SyncKeyText = SyncKeyText.trimmed();
        SynchFBProId.clear();
        ReadControlRow(QStringLiteral("Synch.FBID"), &SynchFBProId);
        fNewHLVersion.clear();
        ReadControlRow(QStringLiteral("VersionCheck.NewVersion"), &fNewHLVersion);
        QString nextCheck;
        qint64 nextDay = 0;
        if (ReadControlRow(QStringLiteral("VersionCheck.NextCheck"), &nextCheck)) {
            bool isNumber = false;
            nextDay = nextCheck.trimmed().toLongLong(&isNumber);
            if (!isNumber)
                nextDay = 0;
        }
        fPendingVersionCheck = nextDay < static_cast<qint64>(std::floor(CurrentTime()));
    } catch (const std::exception &e) {
        return Refuse(dcFailed, FormatText(CoreText::DBOpenFailed, {FileName, QString::fromUtf8(e.what())}));
    }
    return true;
}

// ---- Datasets

void TDataMain::OpenTableGroups()
{
    fTableGroups = std::make_unique<QSqlQuery>(Database());
    if (!fTableGroups->exec(QStringLiteral("SELECT * FROM CostGrp ORDER BY GroupID"))) {
        // The start goes on: without cost groups the program still records time.
        const QString error = fTableGroups->lastError().text();
        fTableGroups.reset();
        AuditTrail(taDB, iFatal, CoreText::TableAccessFailed, {QStringLiteral("CostGrp"), error});
        return;
    }
    // All rows are fetched at once, so the statement holds no read lock afterwards.
    fTableGroups->last();
}

void TDataMain::OpenMasterTables()
{
    const QSqlDatabase db = Database();
    const std::pair<TDataTable *, const char *> tables[] = {
        {&fCostTable, "Cost"}, {&fPersTable, "Pers"}, {&fCatTable, "Cat"}, {&fUserTable, "Users"}};
    for (const auto &t : tables) {
        try {
            t.first->Open(db);
        } catch (const std::exception &e) {
            // As for the cost groups: the start goes on, the tables stay empty.
            AuditTrail(taDB, iFatal, CoreText::TableAccessFailed,
                       {QString::fromLatin1(t.second), QString::fromUtf8(e.what())});
        }
    }
    // The caches describe the database now connected, nothing of one connected before.
    PersSID.clear();
    PersSIDRe.clear();
    SetCostOrder();
    SetCatOrder();
    SetPersOrder();
}

void TDataMain::CloseMasterTables()
{
    fCostTable.Close();
    fPersTable.Close();
    fCatTable.Close();
    fUserTable.Close();
}

bool TDataMain::ConnectDB(bool WithCheckDB)
{
    TProfilerScope profile(QStringLiteral("DataMain.ConnectDB"));
    CloseConnection();
    if (WithCheckDB && !CheckDatabase(fConnectionFile))
        return false;
    if (!OpenConnection()) {
        fCheckResult = dcFailed;
        fCheckText = FormatText(CoreText::DBOpenFailed, {fConnectionFile, Database().lastError().text()});
        return false;
    }
    CreateJournalIndexes();
    CreateTimePlanIndexes();
    OpenTableGroups();
    OpenMasterTables();
    OpenJournalQuery();
    OpenSpesenQuery();
    // The user table opens here as its store comes in.
    if (LoadSettings)
        LoadSettings();
    if (fMainForm) {
        fMainForm->ActualiseCostPos();
        fMainForm->ActualisePersPos();
        fMainForm->ActualiseAuditTrail();
        fMainForm->ActualiseDate();
        fMainForm->ReloadCostTree();
    }
    return true;
}

// ---- Start

void TDataMain::SaveDBChange(const QString &OldDBPath)
{
    TIniFile ini(GetIniFileName());
    const QString previous1 = ini.ReadString(QString(), QStringLiteral("DBSLPath1"));
    ini.WriteString(QString(), QStringLiteral("DBSLPath"), folderWithSeparator(DBFileName));
    ini.WriteString(QString(), QStringLiteral("DBSLPath2"), previous1);
    ini.WriteString(QString(), QStringLiteral("DBSLPath1"), OldDBPath);
}

void TDataMain::EndStart(const QString &message)
{
    ApplicationTerminated = true;
    CloseConnection();
    if (!message.isEmpty())
        Message(mtError, message);
}

void TDataMain::DataMainCreate()
{
    TProfilerScope profile(QStringLiteral("DataMain.Create"));
    InStartup = true;
    const TIniFile ini(GetIniFileName());
    const QString dbPath = ini.ReadString(QString(), QStringLiteral("DBSLPath"));
    bool installFlag = ini.ReadBool(QString(), QStringLiteral("InstallFlag"), false);
    DBFileName = QFileInfo(QDir(dbPath), DatabaseFileName).absoluteFilePath();
    const QString configuredFolder = folderWithSeparator(DBFileName);

    DebugMode = false;
    CurrentUserName.clear();
    CurrentWindowsUser = GetWindowsUserName();
    ApplicationTerminated = true;

    for (;;) {
        if (CheckDatabase(DBFileName)) {
            if (DBVers < 2000 && !UpgradeDatabase())
                break;
            StartOnCheckedDatabase();
            break;
        }
        if (!RunSetupWizard(installFlag, configuredFolder))
            break;
        installFlag = false;
    }
    InStartup = false;
}

bool TDataMain::UpgradeDatabase()
{
    const QString program = ServiceProgramPath();
    // The service copies the database and swaps the files: nothing of ours may stay open on it.
    CloseConnection();
    if (!QFileInfo(program).isFile()) {
        EndStart(CoreText::ServiceNotFound);
        return false;
    }
    try {
        RunAndWait(program, {QStringLiteral("Migrate"), DBFileName});
    } catch (const EOSError &e) {
        // Not started: the check below finds the old version and ends the start.
        qWarning("%s", e.what());
    }
    QCoreApplication::processEvents();
    WaitForServiceSwap();

    const bool checked = CheckDatabase(DBFileName);
    if (checked && DBVers >= 2000)
        return true;
    const QString text = checked ? CoreText::DBVersionCheckFailed : CoreText::DBCheckFailed;
    AuditTrailNoThrow(taDB, iError, text + QStringLiteral(" (") + HLVersionLongText() + QStringLiteral(" / ") +
                                        CurrentWindowsUser + QStringLiteral(")"));
    EndStart(text);
    return false;
}

void TDataMain::WaitForServiceSwap()
{
    // The service's swap run holds this lock file in the database folder for its whole run.
    // Its first run hands over to the swap run before it ends, so the lock is taken from the
    // moment RunAndWait returned until the files are swapped.
    const QString lock = QDir(QFileInfo(DBFileName).absolutePath()).filePath(HLLockFile::ServiceLockFileName);
    QDeadlineTimer deadline(ServiceSwapTimeoutMs);
    while (HLLockFile::IsHeld(lock) && !deadline.hasExpired())
        QThread::msleep(50);
}

bool TDataMain::StartOnCheckedDatabase()
{
    ApplicationTerminated = false;
    CloseConnection();
    fConnectionFile = QFileInfo(DBFileName).absoluteFilePath();
    // The sync-identifier caches start empty for the database in use.
    PersSID.clear();
    PersSIDRe.clear();
    CostSID.clear();
    CostSIDRe.clear();
    CatSID.clear();
    CatSIDRe.clear();
    CatShortText.clear();
    if (fMainForm) {
        RangeStartDate = static_cast<qint64>(std::trunc(fMainForm->FirstDay()));
        RangeEndDate = static_cast<qint64>(std::trunc(fMainForm->LastDay()));
    }
    // The journal and the expenses show all persons at first; ConnectDB opens them on the range.
    fJournalQuery->SetPersonFilter(true, -1);
    fSpesenQuery->SetPersonFilter(true, -1);
    if (!ConnectDB(false)) {
        EndStart(FormatText(CoreText::ProgramEnds, {fCheckText}));
        return false;
    }
    if (fMainForm)
        fMainForm->ReloadCostTree();
    AuditTrail(taDB, iHint, CoreText::ProgramStarted, {HLVersionLongText(), CurrentWindowsUser});
    return true;
}

bool TDataMain::RunSetupWizard(bool installFlag, const QString &configuredFolder)
{
    if (!DBWizard) {
        EndStart(FormatText(CoreText::ProgramEnds, {fCheckText}));
        return false;
    }
    CloseConnection();
    const TDBWizardResult result = DBWizard(DBFileName, installFlag);
    if (!result.Ok) {
        EndStart(QString());
        return false;
    }
    DBFileName = QFileInfo(result.DBFileName).absoluteFilePath();
    if (!result.InstallProgram.isEmpty()) {
        if (!QFileInfo(result.InstallProgram).isFile()) {
            EndStart(CoreText::ServiceNotFound);
            return false;
        }
        try {
            RunAndWait(result.InstallProgram, result.InstallArguments);
        } catch (const EOSError &e) {
            EndStart(FormatText(CoreText::ServiceStartFailed, {QString::fromUtf8(e.what())}));
            return false;
        }
    } else {
        SaveDBChange(configuredFolder);
    }
    return true;
}

// ---- Shut-down

void TDataMain::DataModuleDestroy()
{
    if (fDestroyed)
        return;
    fDestroyed = true;
    TProfilerScope profile(QStringLiteral("DataMain.Destroy"));
    // Received changes still in their batch are stored first, with the position of the
    // synchronisation: the purge runs in a transaction of its own.
    CommitReceivedBatch();
    if (CloudSynchThread) {
        // The writer ends first (a commit under way is aborted), so nothing is sent any more.
        // The commands it did not write stay in table Sync, where they have been since their
        // change; the next start sends them.
        try {
            CloudSynchThread->Stop();
        } catch (const std::exception &e) {
            AuditTrailNoThrow(taDB, iError, CoreText::SyncStopFailed, {QString::fromUtf8(e.what())});
        }
        if (fSyncSink == CloudSynchThread.get())
            SetSyncCommandSink(nullptr);
        try {
            if (IsConnected())
                PendingSyncs = static_cast<int>(ScalarInt(Database(), QStringLiteral("SELECT COUNT(*) FROM Sync"), 0));
            if (PendingSyncs > 0)
                AuditTrail(taDB, iHint, CoreText::SyncsStored, {PendingSyncs});
        } catch (const std::exception &e) {
            qWarning("Sync rows at shut-down: %s", e.what());
        }
        CloudSynchThread.reset();
    }
    try {
        AuditTrail(taDB, iHint, CoreText::ProgramEnded, {CurrentWindowsUser});
        PurgeAuditTrail(30, 366);
    } catch (const std::exception &e) {
        // Nothing may escape the shut-down; the rows are lost, the database is intact.
        qWarning("Audit trail at shut-down: %s", e.what());
    }
    CloseConnection();
    PersSID.clear();
    PersSIDRe.clear();
    CostSID.clear();
    CostSIDRe.clear();
    CatSID.clear();
    CatSIDRe.clear();
    CatShortText.clear();
    PersName.clear();
    fPersNameOf.clear();
}
