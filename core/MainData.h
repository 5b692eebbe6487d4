#pragma once
// The data module: owns the main program's only database connection, checks and opens the
// database at start, keeps the audit trail, and performs every write of the main program.
// One instance, DataMain, created by the start-up. Main thread only.
//
// The implementation is split by area: MainData.cpp (start-up, check, connection),
// MainDataAudit.cpp (audit trail), MainDataControl.cpp (settings rows), MainDataUsers.cpp
// (user checks), MainDataCloud.cpp (hand-over to the synchronisation, delayed refresh); the
// stores of the other tables add their own files.
#include "AuditTypes.h"
#include "DateTimeBase.h"
#include "FormatText.h"
#include "MainDataSeams.h"
#include "SyncCommand.h"

#include <QFlags>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QTimer>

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

// Whose setting a Control row is. There is one row per name whatever the scope: writing a name
// for one user replaces the row even when another user had written it.
// csGlobal             read: the row of that name; write: rows of the synchronised containers
//                      go through UpdateControl (and to the cloud), any other row as csAll
// csAll                read: the row of that name; write: the row without a user name
// csCurrentUser        the row of that name that belongs to the logged-in user
// csCurrentWindowsUser the row of that name that belongs to the operating-system user
enum TControlScope { csGlobal, csAll, csCurrentUser, csCurrentWindowsUser };

// Result of the password check of the login.
enum TCheckUserAuthRes { cuarUserNotFound = 0, cuarCredentialNotFit = 1, cuarPassed = 2 };

// Views that the delayed refresh after received changes brings up to date, in the order the
// refresh handles them.
enum TDelayedGUIUpdate {
    duJournal = 0x001,
    duExpense = 0x002,
    duCat = 0x004,
    duDate = 0x008,
    duPersonal = 0x010,
    duCost = 0x020,
    duCostGroup = 0x040,
    duPTime = 0x080,
    duControl = 0x100
};
Q_DECLARE_FLAGS(TDelayedGUIUpdateSet, TDelayedGUIUpdate)
Q_DECLARE_OPERATORS_FOR_FLAGS(TDelayedGUIUpdateSet)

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
    // Reloads the program-wide settings from table Control and shows them in the settings
    // window (its LoadIni and LoadSettings); registered once that window exists. Called after a
    // reconnect and for settings received from other installations.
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
    // Repaints the work-time analysis and the journal calendar in full after the program-wide
    // settings changed (registered by the main window once those views exist).
    std::function<void()> RepaintCalendarAndAnalysis;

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

    // ---- Settings rows in table Control (MainDataControl.cpp)
    // The row "ContainerName.ControlName" of the scope; Default when there is none. The typed
    // readers give Default also for a text that is not a value of their type. Booleans are
    // stored as "-1" and "0"; any integer text (0 false, others true) and "true"/"false" in
    // any letter case read as Booleans. An unknown scope throws std::invalid_argument.
    QString ReadControlString(const QString &ContainerName, const QString &ControlName, const QString &Default,
                              TControlScope Scope);
    int ReadControlInteger(const QString &ContainerName, const QString &ControlName, int Default, TControlScope Scope);
    qint64 ReadControlLargeInt(const QString &ContainerName, const QString &ControlName, qint64 Default,
                               TControlScope Scope);
    bool ReadControlBool(const QString &ContainerName, const QString &ControlName, bool Default, TControlScope Scope);
    // Database errors throw EDatabaseError, except for csGlobal rows of the synchronised
    // containers, which UpdateControl writes (it audits its failures).
    void WriteControlString(const QString &ContainerName, const QString &ControlName, const QString &Value,
                            TControlScope Scope);
    void WriteControlInteger(const QString &ContainerName, const QString &ControlName, int Value, TControlScope Scope);
    void WriteControlLargeInt(const QString &ContainerName, const QString &ControlName, qint64 Value,
                              TControlScope Scope);
    void WriteControlBool(const QString &ContainerName, const QString &ControlName, bool Value, TControlScope Scope);
    // Deletes the row of that name, whoever it belongs to.
    void PurgeControlString(const QString &ContainerName, const QString &ControlName);
    // The synchronised write of one row, also the handler of rows received from other
    // installations. False when refused, unchanged (the same value, letter case ignored) or
    // failed; nothing is written, audited or sent then, except the refusal or failure entry.
    bool UpdateControl(const QString &CtrlName, const QString &UserName, const QString &CtrlValue,
                       const QString &Origin, TDBUpdateAction DBUpdateAction);
    // The next automatic expense receipt number ("1" without one stored); a stored value that
    // is no integer throws EConvertError.
    QString GetAutoReferenceNumber();
    void SetAutoReferenceNumber(qint64 No);
    // Budget factor of a cost group; 0 when it has none.
    double GetCostGroupBudgetPensum(qint64 Id);
    void SetCostGroupBudgetPensum(qint64 Id, double Val);

    // ---- Users (MainDataUsers.cpp); nothing here is audited or synchronised
    // True when a user of exactly that name exists (letter case counts); its salt and hash
    // texts, rights mask and person. Otherwise salt and hash are empty and the numbers 0.
    bool GetUser(const QString &UserName, QString &PassSalt, QString &PassHash, quint32 &KeyBit, qint64 &PersID);
    // The login's password check. KeyBit and PersID are returned also for a wrong password.
    TCheckUserAuthRes CheckUserAuthorization(const QString &UserName, const QString &Password, quint32 &KeyBit,
                                             qint64 &PersID);
    // A new user with a fresh salt; a name that exists throws EDatabaseError. SaveLastLogin
    // offers the name at the next login of this operating-system user.
    bool AddNewUser(const QString &UserName, const QString &Password, quint32 KeyBit, qint64 PersID,
                    bool SaveLastLogin);
    // A new salt and hash for the user; false when there is no such user.
    bool ChangeUserPwd(const QString &UserName, const QString &Password, bool SaveLastLogin);
    // New rights and person of a user and, when NewPassword is given, a new salt and hash, all
    // in one transaction. False when there is no such user (nothing changed).
    bool ChangeUser(const QString &UserName, quint32 KeyBit, qint64 PersID, const QString *NewPassword = nullptr);
    // Deletes the user's row; false when there is no such user.
    bool DeleteUser(const QString &UserName);
    // Empty without a user administrator, the name of the only one, "*" for several.
    QString CheckUserAdmin();
    // The first user name in name order; empty without users.
    QString FirstUser();

    // ---- Hand-over to the synchronisation and delayed refresh (MainDataCloud.cpp)
    // The synchronisation registers itself here once it exists (null removes it). From then on
    // the synchronisation is active: every local change builds a command for it.
    void SetSyncCommandSink(ISyncCommandSink *Sink) { fSyncSink = Sink; }
    ISyncCommandSink *SyncCommandSink() const { return fSyncSink; }
    bool IsCloudSynchActive() const { return fSyncSink != nullptr; }
    // Hands the command over when the change is a local edit (uaCloudSynch) and the
    // synchronisation is active; true when it was handed over.
    bool SendSyncCommand(TDBUpdateAction DBUpdateAction, const TSyncCommandData &Command);
    // Views still to be refreshed after received changes.
    TDelayedGUIUpdateSet PendingGUIUpdate;
    // Adds the bits and (re)starts the 150 ms timer, so that a burst of received changes
    // refreshes each view once, after the last change.
    void ScheduleDelayedGUIUpdate(TDelayedGUIUpdateSet Bits);
    bool IsDelayedGUIUpdateScheduled() const { return TimerDelayedGUIUpdate.isActive(); }
    // The timer's handler: refreshes the pending views and empties PendingGUIUpdate. Never
    // throws; a failure is audited.
    void TimerDelayedGUIUpdateTimer();

private:
    // Program-wide settings changed by another installation: reload them and redraw what shows them.
    void ApplyChangedSettings();
    QString ControlUserName(TControlScope Scope) const;
    void WriteBareControlRow(const QString &CtrlName, const QString &Value);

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
    ISyncCommandSink *fSyncSink = nullptr;
    QTimer TimerDelayedGUIUpdate;
};

// The program's data module; set by the start-up, null before and after.
extern TDataMain *DataMain;
