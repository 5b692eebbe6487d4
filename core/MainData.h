#pragma once
// The data module: owns the main program's only database connection, checks and opens the
// database at start, keeps the audit trail, and performs every write of the main program.
// One instance, DataMain, created by the start-up. Main thread only.
//
// The implementation is split by area: MainData.cpp (start-up, check, connection),
// MainDataAudit.cpp (audit trail); the stores of the other tables add their own files.
#include "AuditTypes.h"
#include "DateTimeBase.h"
#include "FormatText.h"
#include "MainDataSeams.h"

#include <QObject>
#include <QSqlDatabase>
#include <QString>

#include <array>
#include <functional>
#include <initializer_list>
#include <memory>

class QSqlQuery;
class QSqlQueryModel;

// Why CheckDatabase refused a database file.
enum TDBCheckResult {
    dcOk,
    dcMissing,        // no such file
    dcReadOnly,       // the file or its folder cannot be written
    dcNotADatabase,   // not SQLite, or no table Control
    dcNoVersion,      // no Control row "Version"
    dcUnknownVersion, // a schema newer than this program knows (3.0 and above)
    dcFailed          // any other failure of the database layer
};

// Time stamp of an audit row; 0 means now. A type of its own so that a braced list of numbers
// meant as format arguments can never silently turn into a time stamp.
struct TAuditTimeStamp {
    TAuditTimeStamp(TDateTime v = 0) : Value(v) {}
    TDateTime Value;
};

class TDataMain : public QObject {
    Q_OBJECT
public:
    explicit TDataMain(QObject *parent = nullptr);
    // Runs DataModuleDestroy when it has not run yet and closes the connection.
    ~TDataMain() override;

    // ---- State
    QString DBFileName;          // full path of the database file in use
    int DBVers = 0;              // schema version x 1000, read by CheckDatabase
    QString SystemID;            // Control "SystemID" as the last CheckDatabase read it
    QString DBID;                // Control "DBID"
    QString AccountID;           // cloud account; empty without one
    QString SyncKeyText;         // the account's key text; never logged or shown
    QString SynchFBProId;        // Control "Synch.FBID"
    bool ValidUserEMail = false;
    bool InStartup = false;
    bool ApplicationTerminated = false; // the start found no usable database
    qint64 RangeStartDate = 0;   // period of the journal, expense and audit queries
    qint64 RangeEndDate = 0;     // (day numbers, end exclusive)
    QString CurrentUserName;
    QString CurrentWindowsUser;
    bool UseIndustrieMinutes = false;
    bool DebugMode = false;
    QString LastAuditTrailMsg;   // the last message passed to AuditTrail, stored or not
    std::array<int, AuditImportancyCount> AuditTrailStatistic{};

    // ---- Seams the upper layers register (all optional)
    void SetMainForm(IMainFormRefresh *form) { fMainForm = form; }
    IMainFormRefresh *MainForm() const { return fMainForm; }
    // The settings window's LoadSettings, once that window exists.
    std::function<void()> LoadSettings;
    // The database set-up wizard. Without it a database that fails the check ends the
    // program with a message that says why.
    TDBWizardHook DBWizard;
    // Message boxes; without it messages go to the debug output.
    TMessageHook ShowMessage;
    // The service program; empty means "HLService" in this program's folder.
    QString ServiceProgram;
    // The clock of the audit trail and the due dates; empty means the local time.
    std::function<TDateTime()> Now;

    // ---- Start-up and connection (MainData.cpp)
    // Full path of "Horalog.ini" in the user's settings folder.
    static QString GetIniFileName();
    // Reads the settings file, checks the database (upgrading an old schema through the
    // service program, or going through the set-up wizard) and opens it. Ends with
    // ApplicationTerminated set when no usable database resulted.
    void DataMainCreate();
    // Shut-down: the final audit row, the purge of old audit rows, the connection closed.
    void DataModuleDestroy();
    // Opens the connection on the file and reads its fixed Control rows. A file that fails
    // (see TDBCheckResult) is left exactly as it was and the connection is closed again.
    bool CheckDatabase(const QString &FileName);
    TDBCheckResult LastCheckResult() const { return fCheckResult; }
    // German text of why the last check failed; empty after a successful one.
    QString LastCheckText() const { return fCheckText; }
    // Re-opens the connection on the database file and opens the datasets.
    bool ConnectDB(bool WithCheckDB);
    void DisconnectDB();
    bool IsConnected() const;
    // The connection, for the queries of other stores and views.
    QSqlDatabase Database() const;
    // Records a switch to DBFileName in the settings file; OldDBPath becomes the previous folder.
    void SaveDBChange(const QString &OldDBPath);

    // Result of the update-check rows read by CheckDatabase.
    const QString &NewHLVersion() const { return fNewHLVersion; }
    bool PendingVersionCheck() const { return fPendingVersionCheck; }

    // The cost-group table as opened by ConnectDB (all rows fetched); null before.
    QSqlQuery *FDTableGroups() const { return fTableGroups.get(); }

    // ---- Audit trail (MainDataAudit.cpp)
    // Appends one row. Returns true when a row (this one or the fallback row) was stored,
    // false when no connection is open. A failed fallback insert throws EDatabaseError.
    bool AuditTrail(TAuditTrigger Trigger, TAuditImportancy importancy, const QString &Msg,
                    TAuditTimeStamp TimeStamp = {});
    // The same with a message formatted from FormatMsg and Args (%s, %d).
    bool AuditTrail(TAuditTrigger Trigger, TAuditImportancy importancy, const QString &FormatMsg,
                    std::initializer_list<TFormatArg> Args, TAuditTimeStamp TimeStamp = {});
    void LoadAuditTrailStatistic();
    // Deletes infos and hints older than HoldTimeInfosInDay days and errors and warnings older
    // than HoldTimeErrorsInDay days (counted from midnight); fatal rows stay.
    void PurgeAuditTrail(int HoldTimeInfosInDay, int HoldTimeErrorsInDay);
    static QString GetAuditTrailImpotancyStr(TAuditImportancy importancy);
    static QString GetAuditTrailTriggerStr(TAuditTrigger Trigger);

    // The audit-trail query of the shown period (RangeStartDate to RangeEndDate). The model
    // fetches its rows in chunks as a view scrolls.
    void OpenAuditTrailQuery();
    void CloseAuditTrailQuery();
    bool IsAuditTrailQueryOpen() const { return fAuditTrailOpen; }
    QSqlQueryModel *AuditTrailModel() const { return fAuditTrailModel.get(); }

private:
    TDateTime CurrentTime() const;
    QString ServiceProgramPath() const;
    bool OpenConnection();
    void CloseConnection();
    bool Refuse(TDBCheckResult result, const QString &text);
    bool ReadControlRow(const QString &name, QString *value);
    bool StartOnCheckedDatabase();
    bool UpgradeDatabase();
    void WaitForServiceSwap();
    bool RunSetupWizard(bool installFlag, const QString &configuredFolder);
    void EndStart(const QString &message);
    void Message(TMessageType type, const QString &text);
    void OpenTableGroups();
    bool InsertAuditRow(TDateTime ts, int trigger, int importancy, const QString &msg, QString *error);

    QString fConnectionName;
    QString fConnectionFile; // the database path set in the connection
    IMainFormRefresh *fMainForm = nullptr;
    TDBCheckResult fCheckResult = dcOk;
    QString fCheckText;
    QString fNewHLVersion;
    bool fPendingVersionCheck = false;
    bool fDestroyed = false;
    bool fAuditTrailOpen = false;
    std::unique_ptr<QSqlQuery> fTableGroups;
    std::unique_ptr<QSqlQueryModel> fAuditTrailModel;
};

// The program's data module; set by the start-up, null before and after.
extern TDataMain *DataMain;
