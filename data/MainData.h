#pragma once
// The data module: owns the main program's only database connection, checks and opens the
// database at start, keeps the audit trail, and performs every write of the main program.
// One instance, DataMain, created by the start-up. Main thread only.
//
// The implementation is split by area: MainData.cpp (start-up, check, connection),
// MainDataAudit.cpp (audit trail), MainDataControl.cpp (settings rows), MainDataUsers.cpp
// (user checks), MainDataCloud.cpp (hand-over to the synchronisation, delayed refresh),
// MainDataSID.cpp (sync-identifier maps), MainDataPersons.cpp (persons and categories),
// MainDataCost.cpp (cost units), MainDataCostGroups.cpp (cost groups and trees),
// MainDataJournal.cpp (journal), MainDataSoll.cpp (target and actual time sums, weekly and
// seasonal plans); the stores of the other tables add their own files.
#include "data/AuditTypes.h"
#include "data/DataTable.h"
#include "base/DateTimeBase.h"
#include "base/Feiertage.h"
#include "base/FormatText.h"
#include "data/ChunkedQueryModel.h"
#include "data/JournalQuery.h"
#include "data/SpesenQuery.h"
#include "data/MainDataSeams.h"
#include "data/SyncCommand.h"
#include "schema/DatabaseFile.h"

#include <QFlags>
#include <QIODevice>
#include <QSet>
#include <QHash>
#include <QModelIndex>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVector>

#include <array>
#include <functional>
#include <optional>
#include <initializer_list>
#include <map>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

class QSqlQuery;
class QSqlQueryModel;
class QStandardItemModel;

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

// A look-up of the sync-identifier maps that found no row ("Unknown PersonId 7"). The handlers
// of received changes catch it and write it to the audit trail.
class ELookupError : public std::runtime_error {
public:
    explicit ELookupError(const QString &Message) : std::runtime_error(Message.toStdString()), fMessage(Message) {}
    QString Message() const { return fMessage; }

private:
    QString fMessage;
};

// Data of the nodes of a cost tree (FillGroupTree): the item roles of QStandardItemModel items.
// The text of an item is the group's or cost unit's name.
enum TGroupTreeRole {
    GroupTreeIdRole = Qt::UserRole + 1,    // integer: group id, cost-unit id, or 0 for the root
    GroupTreeIsGroupRole,             // Boolean: true for the root and the groups
    GroupTreeImageRole,               // integer: image index (root 0, group 1, cost units 2..9)
    GroupTreeSelectedImageRole        // integer: image index when selected
};

// Time stamp of an audit row; 0 means now. A type of its own so that a braced list of numbers
// meant as format arguments can never silently turn into a time stamp.
struct TAuditTimeStamp {
    TAuditTimeStamp(TDateTime v = 0) : Value(v) {}
    TDateTime Value;
};

// Outcome of replacing a journal entry by another one.
enum class TJournalReplace { Done, Overlap, Missing, Refused };

// Outcome of replacing an expense by another one.
enum class TExpenseReplace { Done, Missing, Refused };

// The key of one journal entry and of one expense, for the deletions of a cascade.
struct TJournalKey {
    qint64 PersId = -1;
    qint64 ActDate = 0; // day number
    qint64 Start = 0;   // ticks
};
struct TExpenseKey {
    qint64 PersId = -1;
    qint64 CostId = -1;
    int Typ = 0;
    qint64 BelegNo = -1;
    qint64 ActDate = 0; // day number
};

// The cloud state the status bar and the about box show (GetCloudState).
enum TCloudState { csNoInstance, csNoEMail, csNoAccountId, csAuthPending, csAuthFailed, csAuthorized, csError };

// Progress of a cloud backup or restore: percent done, the text to show, and whether it is the
// report of a failure (which ends the operation).
using TOnDBCloudBackup = std::function<void(int Percent, const QString &Text, bool IsError)>;

class TDataMain;
// Makes the synchronisation of a data module; registered by the program's start-up (tests
// register their own). The object works on that data module only.
using TCloudSynchFactory = std::function<std::unique_ptr<ICloudSynch>(TDataMain &DataModule)>;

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
    // Full path of the service program (ServiceProgram or its default).
    QString ServiceProgramPath() const;
    // The clock of the audit trail and the due dates; empty means the local time.
    std::function<TDateTime()> Now;
    // Repaints the work-time analysis and the journal calendar in full after the program-wide
    // settings changed (registered by the main window once those views exist).
    std::function<void()> RepaintCalendarAndAnalysis;
    // The journal entry dialog's category and cost-unit lists (registered by that dialog).
    std::function<void()> RefreshWorkCat;
    std::function<void()> RefreshCostPos;
    // The work-time analysis' person rows (registered by the analysis).
    std::function<void()> ActualisePers;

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
    // For paths that must not throw (event loop, received changes, failure reports): a row that
    // cannot be stored at all goes to the program's log instead.
    void AuditTrailNoThrow(TAuditTrigger Trigger, TAuditImportancy importancy, const QString &FormatMsg,
                           std::initializer_list<TFormatArg> Args = {});
    // Counts the rows per importance in one statement. Every row stored afterwards counts itself
    // in, so EnsureAuditTrailStatistic counts only the first time after a connect or a purge.
    void LoadAuditTrailStatistic();
    void EnsureAuditTrailStatistic();
    // Deletes infos and hints older than HoldTimeInfosInDay days and errors and warnings older
    // than HoldTimeErrorsInDay days (counted from midnight); fatal rows stay.
    void PurgeAuditTrail(int HoldTimeInfosInDay, int HoldTimeErrorsInDay);
    static QString GetAuditTrailImpotancyStr(TAuditImportancy importancy);
    static QString GetAuditTrailTriggerStr(TAuditTrigger Trigger);

    // The audit-trail query of the shown period (RangeStartDate to RangeEndDate) in time order.
    // The model counts its rows (in the background when that is slow) and fetches only the
    // chunks a view shows.
    void OpenAuditTrailQuery();
    void CloseAuditTrailQuery();
    bool IsAuditTrailQueryOpen() const { return fAuditTrailOpen; }
    TChunkedQueryModel *AuditTrailModel() const { return fAuditTrailModel.get(); }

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
    // The users (name, person, rights; no password columns) in name order, for the users grid;
    // the writes above refresh it.
    TDataTable &UserTable() { return fUserTable; }
    // Empty without a user administrator, the name of the only one, "*" for several.
    QString CheckUserAdmin();
    // The first user name in name order; empty without users.
    QString FirstUser();

    // ---- Sync-identifier maps (MainDataSID.cpp)
    // Persons, categories and cost units have local ids that differ between installations and
    // a sync id (column SyncID) that is the same everywhere. The caches map both ways; a look-up
    // asks its cache first and on a miss reads the row and adds the pair to that one cache.
    // Rows without a sync id are cached under the empty text. Ids of 10000 and above (the
    // moment of an id exchange) are never cached.
    QHash<qint64, QString> PersSID, CostSID, CatSID;
    QHash<QString, qint64> PersSIDRe, CostSIDRe, CatSIDRe;
    QHash<QString, qint64> CatShortText; // short text -> category id
    // Empty the cost (category) caches and fill them from the table. A failure is audited.
    void SetCostOrder();
    void SetCatOrder();
    // The Get... look-ups throw ELookupError for a key without row; the Try... look-ups answer
    // false with an empty text or -1. Empty sync ids: see each.
    QString GetPersonSIDbyID(qint64 PersonId);
    bool TryGetPersonSIDbyID(qint64 PersonId, QString &PersonSID);
    qint64 GetPersonIDbySID(const QString &PersonSID); // an empty sync id is unknown
    bool TryGetPersonIDbySID(const QString &PersonSID, qint64 &PersonId);
    QString GetCostSIDbyID(qint64 CostId);
    bool TryGetCostSIDbyID(qint64 CostId, QString &CSID);
    qint64 GetCostIDbySID(const QString &CSID);         // an empty sync id is unknown
    bool TryGetCostIDbySID(const QString &CSID, qint64 &CostId); // empty: false at once
    QString GetCatSIDbyID(qint64 CatId);                // an id below 0 gives an empty text
    bool TryGetCatSIDbyID(qint64 CatId, QString &CategorySID);
    qint64 GetCatIDbySID(const QString &CatSID);        // an empty sync id gives -1
    bool TryGetCatIDbySID(const QString &CatSID, qint64 &CatId); // empty: false at once
    // Cost groups are not cached.
    QString GetCostGroupSID(qint64 Id);                 // empty for the top level and unknown ids
    qint64 GetCostGroupIDBySID(const QString &SID);     // empty gives -1; unknown throws
    bool TryGetCostGroupIDBySID(const QString &SID, qint64 &Id);
    bool TryGetCostGroupSIDByID(qint64 Id, QString &SID); // ids of 0 and below: false at once
    // A new sync id (22 characters).
    static QString GenerateSID();

    // ---- Persons (MainDataPersons.cpp)
    // Person tables, rebuilt by SetPersOrder from all persons in id order (k = 1, 2, ...):
    QVector<int> PersOrder; // by person id: k, -1 for ids without a person
    QVector<int> PersBSTab; // by person id: the person's hatch style, 0 without a person
    QVector<int> PersIdTab; // by k (length persons + 2): the person id
    int NoPersonal = 0;
    QStringList PersName;   // "id=First Last" per person in id order
    void SetPersOrder();
    QString GetPersName(qint64 Id) const; // "-" for an id not listed
    // Name line and address lines joined by CR LF; empty for an unknown person.
    QString GetPersAddr(qint64 Id);
    // The first person whose "First Last" equals the text ignoring case; -1 when none.
    qint64 SearchPers(const QString &PersName);
    // Moves the person table's cursor; the main window's person figures follow.
    bool GotoPersonal(qint64 PersId);
    qint64 GetFreePersId();
    qint64 CountPers();
    // New person from "First Last" (import): not audited, not sent. Returns the id.
    qint64 InsertNewPers(const QString &PersName, bool EmptySID);
    // SaldoDate is a date, SaldoTime a duration in days (hours / 24).
    bool InsertOrUpdatePersonel(const QString &PersonSID, const QString &FirstName, const QString &LastName,
                                const QString &Id, const QString &Address1, const QString &Address2,
                                TDateTime SaldoDate, double SaldoTime, int Style, qint64 PersonId,
                                const QString &Origin, TDBUpdateAction DBUpdateAction);
    // Deletes the person of that sync id. A person without sync id (import) is deleted only
    // when PersonId names it; an empty sync id never deletes anything else.
    bool DeletePersonel(const QString &PersonSID, const QString &Origin, TDBUpdateAction DBUpdateAction,
                        qint64 PersonId = -1);
    // The neighbours in id order among the cached ids; false for an unknown id.
    bool EvalSortInfoForPersId(qint64 PersId, qint64 &PrevID, qint64 &NextID);
    // Exchanges the ids of two persons in Pers, Journal, Expense, Users, PTime and STime in
    // one transaction; nothing changes when either row does not carry its expected sync id.
    // Equal ids are a programming error (std::logic_error).
    bool ExchangePersonIds(const QString &PersonSID, const QString &SwapSID, qint64 PersId, qint64 SwapId,
                           const QString &Origin, TDBUpdateAction DBUpdateAction);
    // The person table (all rows in id order) for the grids, with its cursor.
    TDataTable &PersTable() { return fPersTable; }

    // ---- Categories (MainDataPersons.cpp)
    bool InsertOrUpdateCat(const QString &CategorySID, const QString &CatText, const QString &ShortText,
                           qint64 CatId, const QString &Origin, TDBUpdateAction DBUpdateAction);
    // As DeletePersonel: a category without sync id is deleted only when CatId names it.
    bool DeleteCat(const QString &CategorySID, const QString &Origin, TDBUpdateAction DBUpdateAction,
                   qint64 CatId = -1);
    bool EvalSortInfoForCatId(qint64 CatId, qint64 &PrevID, qint64 &NextID);
    bool ExchangeCatIds(const QString &CatSID, const QString &SwapSID, qint64 CatId, qint64 SwapId,
                        const QString &Origin, TDBUpdateAction DBUpdateAction);
    QString GetWorkName(qint64 Id, bool Short); // "-" for an unknown category
    qint64 SearchWork(const QString &WorkName); // by exact short text; -1 when none
    bool GotoCategory(qint64 CatId);
    qint64 GetFreeCatId();
    qint64 CountCat();
    TDataTable &CatTable() { return fCatTable; }

    // ---- Cost units (MainDataCost.cpp)
    // The local write (cost-unit dialog) and the last step of a received change.
    bool InsertOrUpdateCost(const QString &CSID, const QString &CostName, int Color, int Attribut, qint64 CostId,
                            qint64 CostGroupId, const QString &Address, const QString &Origin, bool NewFlag,
                            bool UpdateFlag, TDBUpdateAction DBUpdateAction);
    // A received change: the group is named by its sync id (empty: the top level).
    bool InsertOrUpdateCost(const QString &CostSID, const QString &CGroupSID, const QString &CostName, int Color,
                            int Attribut, qint64 CostId, const QString &GroupPath, const QString &Address,
                            const QString &Origin, TDBUpdateAction DBUpdateAction);
    bool DeleteCost(qint64 Id, const QString &Origin, TDBUpdateAction DBUpdateAction);
    bool DeleteCost(const QString &CostSID, const QString &Origin, TDBUpdateAction DBUpdateAction);
    // A cost unit from its full path "Group/Sub/Name" (import); missing groups are created.
    // Returns the new id, -1 for a text without name.
    qint64 InsertNewCost(const QString &CostName, bool EmptySID);
    // Moves a cost unit into group Parent (0: the top level); always synchronised.
    bool ChangeCostGroup(qint64 Id, qint64 Parent);
    qint64 SearchCost(const QString &CostName);
    qint64 SearchCostWithPath(const QString &CostName);
    qint64 GetCostPosGroup(qint64 Id);                  // -1 for an unknown unit
    QString GetCostPosName(qint64 Id);                  // empty for an unknown unit
    QString GetCostPosPath(qint64 Id, bool Space = false);     // "?" for an unknown unit
    QString GetCostPosFullPath(qint64 Id, bool Space = false); // empty for an unknown unit
    // GetCostPosFullPath of every cost unit by id, from one read of the cost and group tables
    // (the reports print a path per group and must not ask once per group).
    QHash<qint64, QString> GetCostFullPaths(bool Space = false);
    int GetCostColor(qint64 Id);                        // 0 for an unknown unit
    bool GotoCostId(qint64 CostId);
    qint64 GetFreeCostId();
    qint64 GetFreeCostGroupId();
    qint64 CountCost();
    qint64 CountCostGroup();
    // The lists the dialogs offer: full paths of the active (all) cost units in id order.
    // CostIndexes (by cost id) gives Offset + the position in the list, CostNames (by list
    // position + Offset) the upper-case name, Ids (by list position + Offset) the cost id.
    QStringList FillActiveCostCenters(QVector<int> &CostIndexes, QStringList &CostNames, QVector<int> &Ids, int Offset);
    QStringList FillAllCostCenters(QVector<int> &CostIndexes, QStringList &CostNames, QVector<int> &Ids, int Offset);
    TDataTable &CostTable() { return fCostTable; }
    void RefreshCostTable();

    // ---- Cost groups (MainDataCostGroups.cpp); the local operations are always synchronised and
    // audited for the logged-in user.
    qint64 CreateNewGroup(qint64 Parent, const QString &GroupName); // -1 when refused
    bool ChangeGroupName(qint64 Id, const QString &GroupName);
    // False when the new parent is the group itself or lies below it.
    bool ChangeGroupParent(qint64 Id, qint64 ParentId);
    // False for a group that still holds groups or cost units. A deleted group's budget factor
    // (settings row "Budget") goes with it.
    bool DeleteGroup(qint64 Id);
    bool InsertOrUpdateCostGroup(const QString &CGroupSID, const QString &GroupName, const QString &CGroupParentSID,
                                 const QString &GroupPath, qint64 GroupID, const QString &Origin,
                                 TDBUpdateAction DBUpdateAction);
    bool DeleteCostGroup(const QString &CGroupSID, const QString &GroupName, const QString &Origin,
                         TDBUpdateAction DBUpdateAction);
    // Group names from the top joined by "/" ("/ " with Space).
    QString GetGroupPath(qint64 Id, bool Space = false);
    // Parent is group Id itself or one of its ancestors; Parent 0 (the top) is an ancestor of all.
    bool IfParent(qint64 Parent, qint64 Id);
    bool IfCostParent(qint64 Parent, qint64 Id);
    void RefreshGroupTable();

    // ---- Cost trees (MainDataCostGroups.cpp): the cost-unit book in a model any view can show.
    void FillGroupTree(QStandardItemModel *TreeView);
    // Only active cost units and the groups that hold one (directly or below).
    void FillGroupTreeAct(QStandardItemModel *TreeView);
    void ReleaseGroupTreeObject(QStandardItemModel *TreeView);
    // The node of the cost table's current cost unit (to select); invalid when not in the tree.
    QModelIndex ExpandTree(QStandardItemModel *TreeView);

    // ---- Journal (MainDataJournal.cpp)
    // Times are times of day (0 to 1; an end of 1.0 is 24:00, stored as 0 ticks); an end of 0,
    // stored or given, counts as the end of the day in every test and duration.
    //
    // Writes one entry with "INSERT OR REPLACE" (an entry of the same day, start and person is
    // replaced). Refused with false and a warning in the audit trail, writing nothing: a date or
    // time that is no value, a time outside the day, a start not before the end, an unknown person
    // or cost unit, and a received change (uaGUI, uaGUIDelayed) that overlaps another entry of the
    // person. A category that does not exist is kept as it is (an entry without category has -1).
    // Database errors of local writes are thrown (EDatabaseError).
    bool InsertInJournal(qint64 PersonId, qint64 CostId, TDateTime ActDate, TDateTime StartTime, TDateTime EndTime,
                         const QString &RemText, const QString &Origin, qint64 CatId,
                         TDBUpdateAction DBUpdateAction);
    // A received entry: the sync ids are mapped to local ids (an empty category sync id gives
    // -1). Never throws: an unknown sync id or any failure is audited and gives false.
    bool InsertInJournal(const QString &PersonSID, const QString &CostSID, TDateTime ActDate, TDateTime StartTime,
                         TDateTime EndTime, const QString &RemText, const QString &Origin, const QString &CatSID,
                         TDBUpdateAction DBUpdateAction);
    // True when the entry of that person, day and start was there and is deleted; false (nothing
    // audited) when there was none.
    bool DeleteFromJournal(qint64 PersonId, TDateTime ActDate, TDateTime StartTime, const QString &Origin,
                           TDBUpdateAction DBUpdateAction);
    // A received delete; never throws (as the received insert).
    bool DeleteFromJournal(const QString &PersonSID, TDateTime ActDate, TDateTime StartTime, const QString &Origin,
                           TDBUpdateAction DBUpdateAction);
    // Replaces the entry (OldPersonId, OldDate, OldStart) by a new one in one transaction: the old
    // row is removed, the new range is tested against the person's other entries (one with exactly
    // the same start and end counts as an overlap) and the new row is written. Overlap, Missing (no
    // old row) and Refused (the input checks of InsertInJournal refused; LastAuditTrailMsg says why)
    // leave the journal as it was. The delete and insert commands go to the synchronisation only
    // after the commit. Database errors are thrown (EDatabaseError) after the rollback.
    TJournalReplace ReplaceInJournal(qint64 OldPersonId, TDateTime OldDate, TDateTime OldStart, qint64 PersonId,
                                     qint64 CostId, TDateTime ActDate, TDateTime StartTime, TDateTime EndTime,
                                     const QString &RemText, const QString &Origin, qint64 CatId,
                                     TDBUpdateAction DBUpdateAction);
    // Whether the range overlaps an entry of the person on that day. Adjacent entries do not
    // overlap. With SuppressIdentical an entry with exactly the same start and end is ignored.
    bool SearchJournal(TDateTime ADate, TDateTime STime, TDateTime ETime, qint64 PersId, bool SuppressIdentical);
    // Collision class for the import: 0 no overlap; of the first overlapping entry: 1 another
    // start, -1 identical (start, end, cost unit, text and category; a line break written CR LF
    // equals one written LF), 2 same start and end but other data, 3 same start and another end.
    int SearchJournal2(TDateTime ADate, TDateTime STime, TDateTime ETime, qint64 PersId, qint64 CostId,
                       const QString &RemText, qint64 CatId);
    // Runs the journal query again (opens it when closed) and positions it: on the first row of
    // CurDate at or after CurTime, then on the first row of CurPers and CurCost when both are
    // above 0. A CurDate or CurTime of 0 or less keeps the current row's; a CurDate outside the
    // main window's period leaves the cursor on the first row.
    void RefreshJournal(TDateTime CurDate = -1, TDateTime CurTime = -1, qint64 CurPers = 0, qint64 CurCost = 0);
    // Takes the main window's period into the journal and audit-trail queries (and RangeStartDate,
    // RangeEndDate); the journal goes to its first row.
    void SetDateRange();
    // All persons, or only the main window's person. Re-runs the journal query when it is open.
    void SetJournalFilter(bool AllPersons);
    bool JournalAllPersons() const { return fJournalQuery->AllPersons(); }
    // Sort order of the journal and expense queries (Dir true: ascending); re-runs the journal.
    void SetOrder(bool Dir, TOrderTyp Typ);
    // The order text of the expense query, for the expense store's query.
    QString SpesenOrder() const { return fSpesenOrder; }
    // First day with entries and the day after the last one; false (both now) for an empty journal.
    bool GetJournalRange(TDateTime &S, TDateTime &E);
    qint64 CountJournal();
    // The journal query of the grids and the calendar, with its cursor.
    TJournalQuery &JournalQuery() { return *fJournalQuery; }
    // Null while the data module is being freed (a view still listening to the model's reset asks).
    TJournalModel *JournalModel() const { return fJournalQuery ? fJournalQuery->Model() : nullptr; }

    // ---- Expenses (MainDataExpense.cpp)
    // An expense is found by date, person, cost unit and receipt number (a receipt number below
    // 0 stands for none and only keeps apart the expenses of one person and day). Amounts and
    // the prices in Param2 are in the smallest currency unit.
    //
    // Stores one expense: the first row of that date, person, cost unit and receipt number is
    // updated (its type too), otherwise a row is inserted. Refused with false and a warning in
    // the audit trail, writing nothing: a date that is no value, and an amount, receipt number,
    // Param1 or Param2 that a sync document's 32-bit slot cannot carry. Database errors of local
    // writes are thrown (EDatabaseError).
    bool InsertOrUpdateExpense(TDateTime ActDate, int Typ, qint64 PersId, qint64 CostId, qint64 BelegNo,
                               const QString &RemText, qint64 Amount, qint64 Param1, qint64 Param2, double Param3,
                               const QString &Param4, const QString &Origin, TDBUpdateAction DBUpdateAction);
    // A received expense: the sync ids are mapped to local ids. Never throws: an unknown sync id
    // or any failure is audited and gives false.
    bool InsertOrUpdateExpense(const QString &PersonSID, const QString &CostSID, TDateTime ActDate, int Typ,
                               qint64 BelegNo, const QString &RemText, qint64 Amount, qint64 Param1, qint64 Param2,
                               double Param3, const QString &Param4, const QString &Origin,
                               TDBUpdateAction DBUpdateAction);
    // Deletes exactly one expense of that person, date, cost unit and type: for BelegNo > 0 the
    // one with that number; otherwise the one whose number is exactly BelegNo or, when none is,
    // the first one without number. False (nothing audited) when there is none.
    bool DeleteExpense(qint64 PersonId, qint64 CostId, int Typ, qint64 BelegNo, TDateTime ActDate,
                       const QString &Origin, TDBUpdateAction DBUpdateAction);
    // A received delete; never throws (as the received insert).
    bool DeleteExpense(const QString &PersonSID, const QString &CostSID, TDateTime ActDate, int Typ, qint64 BelegNo,
                       const QString &Origin, TDBUpdateAction DBUpdateAction);
    // Replaces the expense Old by a new one in one transaction: Missing (no such expense) and
    // Refused (the input checks refused; LastAuditTrailMsg says why) leave the expenses as they
    // were. The commands go to the synchronisation only after the commit. Database errors are
    // thrown (EDatabaseError) after the rollback.
    TExpenseReplace ReplaceExpense(const TExpenseKey &Old, TDateTime ActDate, int Typ, qint64 PersId, qint64 CostId,
                                   qint64 BelegNo, const QString &RemText, qint64 Amount, qint64 Param1,
                                   qint64 Param2, double Param3, const QString &Param4, const QString &Origin,
                                   TDBUpdateAction DBUpdateAction);
    // Deletes journal entries and expenses in one transaction, each audited and sent as its own
    // command (handed over after the commit). Counts the journal entries and the expenses that
    // were not found. Database errors are thrown (EDatabaseError) after the rollback, which keeps
    // every row.
    void DeleteJournalAndExpenses(const std::vector<TJournalKey> &Entries, const std::vector<TExpenseKey> &Expenses,
                                  const QString &Origin, TDBUpdateAction DBUpdateAction, int *MissingEntries = nullptr,
                                  int *MissingExpenses = nullptr);
    // Runs the expense query again (opens it when closed) and positions it: on the first row of
    // CurDate, then, when CurPers and CurCost are both 0 or more, on the row of that person, cost
    // unit and receipt number (or the end). A CurDate of 0 or less keeps the current row's; a
    // CurDate outside the main window's period leaves the cursor on the first row.
    void RefreshSpesen(TDateTime CurDate = -1, qint64 CurBeleg = -1, qint64 CurPers = -1, qint64 CurCost = -1);
    // All persons, or only the main window's person. Re-runs the expense query when it is open.
    void SetSpesenFilter(bool AllPersons);
    bool SpesenAllPersons() const { return fSpesenQuery->AllPersons(); }
    static QString GetSpesenCalc(int Typ, qint64 Param1, qint64 Param2, double Param3, const QString &Param4)
    {
        return SpesenCalcText(Typ, Param1, Param2, Param3, Param4);
    }
    // Empty for a negative number, else the number ("0" for 0).
    static QString GetBelegNoPlus(qint64 BelegNo) { return BelegNoPlusText(BelegNo); }
    qint64 CountExpenses();
    // The expense query of the grid, with its cursor.
    TSpesenQuery &FDQuerySpesen() { return *fSpesenQuery; }
    TSpesenModel *SpesenModel() const { return fSpesenQuery ? fSpesenQuery->Model() : nullptr; }

    // ---- Target and actual time sums, weekly and seasonal plans (MainDataSoll.cpp)
    // What the sums take from the program-wide settings. The settings object sets them whenever
    // it loads the settings; until then the defaults of an empty settings table hold.
    bool InhibtFDPlan = false; // "Options.InhibtFreeDayPlaner": no target time on holidays
    bool SollSPlaner = false;  // "Options.UseSaisonPlaner": the seasonal plan is in use
    // The holiday table of the main window's calendar ("Calendar.Freedays"); without it the
    // built-in holidays count.
    std::function<const TFeiertage &()> Holidays;

    // The plans are read through a cache that every write of the data module and every connect
    // renews; rows written past the data module (another program on the file) count from then.
    //
    // Target of the person on the day in ticks (10000 an hour): 0 on a holiday while InhibtFDPlan
    // is on; else, while SollSPlaner is on, the seasonal value of the day (the person's own, or
    // the general one for a person without own week); else the weekday's value of the person's
    // own week or, without one, of the standard week (PersId -1). 0 without any week.
    qint64 GetSoll(TDateTime D, qint64 PersId);
    // Moves the PTime table's cursor to the person's week (opens the table when needed).
    bool GotoPTime(qint64 PersId);
    // Sum of the standard week (0 without one); sum of the person's own week (-1 without one).
    qint64 GetFullPens();
    qint64 GetPersPens(qint64 PId);
    // The person's week as a percentage of the standard week ("48 %"), "100 %" without an own
    // week, "-" when the standard week is empty (there is nothing to compare with).
    QString CalcPartPens(qint64 PId);
    // The condition on table Cost under which an entry counts as working time (attribute bit 0
    // clear, or no attribute): every statement that sums actual time uses this text.
    static QString CountedCostCondition();
    // Work time of the person's entries on cost units counted as working time (attribute bit 0
    // clear), day numbers Start to before Ende; Start 0 counts from the beginning.
    qint64 GetIstSum(qint64 PId, qint64 Start, qint64 Ende);
    // Sum of GetSoll from Start to before Ende; Start 0 starts at the first entry of the journal
    // (of any person), or at the main window's FirstDay when the journal is empty.
    qint64 GetSollSum(qint64 PId, qint64 Start, qint64 Ende);
    // Factor times the standard target from dat to before enddat (at least the day dat), rounded.
    qint64 CalcBudgetHours(double Factor, TDateTime dat, TDateTime enddat);
    // The standard target of the current calendar year.
    qint64 CalcHoursThisYear();

    // A person's running balance ("Saldo") at the start of a reference day. The carried-forward
    // balance SaldoTime is valid at the end of its day SaldoDate, so the balance adds the actual
    // and subtracts the target time of the days after SaldoDate up to before the reference day.
    // A SaldoDate of NULL or 0 is no balance date (NoDate); one on or after the reference day
    // leaves nothing to count (NotBefore).
    enum class TSaldoKind { NoDate, NotBefore, Value };
    struct TSaldo {
        TSaldoKind Kind = TSaldoKind::NoDate;
        qint64 Ticks = 0; // the balance when Kind is Value
        bool operator==(const TSaldo &o) const { return Kind == o.Kind && Ticks == o.Ticks; }
    };
    TSaldo GetSaldo(qint64 PersId, qint64 RefDay);
    // The same for every person (by person id); the actual times of all of them come from one
    // statement.
    QHash<qint64, TSaldo> GetSaldos(qint64 RefDay);
    // The one statement of GetSaldos: each person's actual time after the balance date up to
    // before the reference day (parameter :ref).
    static QString BalanceSumsSql();
    // "     ####", "     <<<<" or the balance as a duration text.
    static QString SaldoText(const TSaldo &Saldo, bool IndustrieMinutes);
    // The weeks of table PTime and the seasonal rows of table STime (rowid as key "RowKey"),
    // for the planner; opened when first asked for.
    TDataTable &PTimeTable();
    TDataTable &STimeTable();
    // A person's week (the standard week for an empty PersonSID), Day0 Monday .. Day6 Sunday in
    // ticks. Values outside 0..240000 are refused. Never throws; failures are audited.
    bool InsertOrUpdatePTime(const QString &PersonSID, int Day0, int Day1, int Day2, int Day3, int Day4, int Day5,
                             int Day6, const QString &Origin, TDBUpdateAction DBUpdateAction);
    bool DeletePTime(const QString &PersonSID, const QString &Origin, TDBUpdateAction DBUpdateAction);
    // Sets (Day >= 0, at most 240000) the seasonal target of the person (empty: the general one)
    // on the day, replacing a value the day had, or removes it (Day < 0). A stored 0 is a day
    // without target time (holidays of the plan); only a removal lets the week count again.
    bool InsertUpdateDeleteSTime(const QString &PersonSID, TDateTime ActDate, int Day, const QString &Origin,
                                 TDBUpdateAction DBUpdateAction);
    // One day of a seasonal plan as InsertUpdateDeleteSTime takes it.
    struct TSTimeDay {
        QString PersonSID; // empty: the general plan
        qint64 ActDate = 0;
        int Day = 0;       // ticks; 0 no target time; below 0 removes the day's value
    };
    // Writes the days in the given order in one transaction, each with its audit row and, once
    // everything is stored, its command to the synchronisation; the views are refreshed once at
    // the end. All or nothing: a refused day or a database error rolls every day back, and
    // LastAuditTrailMsg says why. Progress (if set) gets the number of days written so far.
    bool WriteSTimeDays(const std::vector<TSTimeDay> &Days, const QString &Origin, TDBUpdateAction DBUpdateAction,
                        const std::function<void(int Done)> &Progress = {});

    // ---- Hand-over to the synchronisation and delayed refresh (MainDataCloud.cpp)
    // The receiver of the commands; StartCloudSync registers the synchronisation it starts
    // (null removes it). From then on the synchronisation is active: every local change builds
    // a command for it.
    void SetSyncCommandSink(ISyncCommandSink *Sink) { fSyncSink = Sink; }
    ISyncCommandSink *SyncCommandSink() const { return fSyncSink; }
    bool IsCloudSynchActive() const { return fSyncSink != nullptr; }
    // A local edit (uaCloudSynch) while the synchronisation is active: the command is written
    // to table Sync in the transaction of the change (the store's write scope, see BeginWrite)
    // and handed over once that commits; without a write scope at once. True when it was
    // taken. A row that cannot be written throws EDatabaseError and, inside a write scope,
    // takes back everything the scope wrote so far, so the change is refused as a whole.
    bool SendSyncCommand(TDBUpdateAction DBUpdateAction, const TSyncCommandData &Command);

    // ---- Cloud bookkeeping (MainDataCloud.cpp)
    // The synchronisation this data module started; null before the login and without a cloud
    // account. Made by CloudSynchFactory.
    std::unique_ptr<ICloudSynch> CloudSynchThread;
    TCloudSynchFactory CloudSynchFactory;
    // Rows of table Sync this run wrote or found at its start (commands not yet written).
    int PendingSyncs = 0;
    // After the login: with an e-mail address as user name and a cloud account, makes the
    // synchronisation, checks the cloud project, prepares it and signs in. Otherwise (and
    // after every sign-in) the update check, once it exists.
    void StartCloudSync(const QString &EMail, const QString &Pwd);
    // Signs in again with the login's credentials (the main window's reconnect timer).
    void ReconnectCloud(const QString &EMail, const QString &Pwd);
    // Result of every sign-in: shows a recorded new version or runs the update check when due.
    void OnAuthenticated(IFirebaseAuthenticationPtr Auth);
    // Errors of the synchronisation: a warning (OnError) or an error with the category's name,
    // in the audit trail; nothing while the program ends.
    void OnSyncError(TSyncErrorCategory Operation, const QString &Msg);
    // One row of table Sync (bound values); counts PendingSyncs. Throws EDatabaseError.
    void StoreSync(qint64 Id, TSynchOp SyncOp, const QString &PersSID, const QString &CostSID, const QString &CatSID,
                   const std::array<qint32, 6> &PI, const std::array<QString, 5> &PS, double PF);
    // Empties table Sync; PendingSyncs 0.
    void ClearSyncs();
    // It exists, is signed in and was started.
    bool IsCloudSynchRunning() const;
    TCloudState GetCloudState() const;
    QString GetCloudStateStr() const;
    // The signed-in user's display text (in debug mode also the cloud user id); empty otherwise.
    QString GetCloudUser() const;
    // The update check's result: schedules the next check ("VersionCheck.NextCheck", in 2 or 3
    // days with a cloud account, else in 25 to 34), audits a failed check (NewVersionNumber "?",
    // Error its reason) and records and shows a newer version ("VersionCheck.NewVersion").
    void OnVersionCheck(bool NewVersionAvailable, const QString &NewVersionNumber, const QString &Error = QString());
    // The main window's new-version button: forgets the recorded version and starts the download.
    void DownloadNewHLVersion();
    // The update check (with the sign-in's authentication, or null without one) and the download
    // of the new installer. The part of the program that checks and downloads registers them;
    // while it has not, no check runs and no download starts.
    std::function<void(IFirebaseAuthenticationPtr Auth)> StartVersionCheck;
    std::function<void()> DownloadNewVersion;

    // ---- Cloud backups of the database (MainDataBackup.cpp). Main thread only; one backup or
    // restore at a time. Every call ends with exactly one report that carries 100 or the error
    // flag (the last report); a second call while one runs gets that report at once, with the
    // error flag, and changes nothing.
    // Makes a backup document, packs the database file into the encrypted archive (the file
    // encrypted with the account's key first when it has one) and uploads it.
    void CreateAndUploadDBBackup(TOnDBCloudBackup OnDBCloudBackup);
    // Downloads the archive of backup DBBackupDocId, checks the database in it and swaps it in
    // for the current file, which stays beside it as "Back_<yyMMddhhmmss>_HL.sdb". The
    // synchronisation then listens again from the restored file's position.
    void RestoreDBFromCloudBackup(const QString &DBBackupDocId, TOnDBCloudBackup OnDBCloudRestore);
    bool IsDBCloudBackupRunning() const { return bool(fOnDBCloudBackup); }
    // Why a file cannot be put in place of the database by a restore, in German; empty when it
    // can: it opens read-only as an SQLite database whose "PRAGMA integrity_check" says "ok",
    // has every table of the schema, a "Version" of 2.x and a "DBID".
    static QString CheckRestoredDatabase(const QString &FileName);
    // The backup archive of the database file DBFile, written into Out: the file itself as
    // "Horalog.sdb", or, when the AES helper has the account's key, the file encrypted with it as
    // "Horalog.edb" (Encrypted runs once that is done); under the archive password.
    static void WriteDBBackupArchive(const QString &DBFile, QIODevice &Out, const std::function<void()> &Encrypted = {});
    // Extracts the database entry of such an archive into Folder (the encrypted one first) and
    // returns the file written. Throws EZipError with a German text (wrong password, damaged,
    // no database entry, an encrypted entry without key).
    static QString ExtractDBBackupArchive(const QString &Archive, const QString &Folder, bool &Encrypted);
    // The file operations of a restore; tests make single ones fail. Remove deletes a file
    // (empty: QFile::remove); Moving runs before each of the two moves of the swap.
    struct TRestoreFileOps {
        std::function<bool(const QString &FileName)> Remove;
        std::function<void(const QString &From, const QString &To)> Moving;
    } RestoreFileOps;
    // Shows the main window's new-version button for that version.
    std::function<void(const QString &Version)> ShowNewVersion;

    // What the synchronisation reports back on the main thread. Each runs in one transaction
    // and throws EDatabaseError when it cannot be stored.
    // Written: these rows were written to the cloud and go. Reserve: these commands are about
    // to be sent under these document ids; the ids are kept until written, so that a restart
    // sends each under the id it may already have in the cloud.
    void SyncBookkeeping(const std::vector<qint64> &Written, const std::vector<std::pair<qint64, QString>> &Reserve);
    // The cloud refused the command of the row for good: the row goes, Reason (operation, key,
    // the server's text) goes into the audit trail as an error.
    void SyncCommandParked(qint64 Row, const QString &Reason);
    // Received documents. The position is the largest "Updated" (UTC) handled; the ids of the
    // documents handled within the margin before it are kept with it, so that the next start,
    // which listens from the margin before the position, skips them.
    QDateTime SyncPosition() const { return fSyncPosition; }
    bool IsSyncDocumentApplied(const QString &DocId) const { return fAppliedDocs.contains(DocId); }
    // After the database was restored from a cloud backup: the position goes back to the one the
    // restored file holds (PositionUTC; the one case in which it moves back) and this
    // installation's own documents written after it until now are applied as if they came from
    // another one, since the restored file no longer holds their changes. Stored at once, so a
    // restart keeps the rule. Throws EDatabaseError when it cannot be stored.
    void RestartSyncPositionAt(const QDateTime &PositionUTC);
    // Whether a document of this installation with that "Updated" is to be applied (written
    // between the restored position and the restore).
    bool IsOwnSyncDocumentToApply(const QDateTime &UpdatedUTC) const
    {
        return fRestoredFrom.isValid() && UpdatedUTC > fRestoredFrom && UpdatedUTC <= fRestoredUntil;
    }
    // The same for the document DocId: not one whose change the restored file holds already
    // (its command was waiting in the file's table Sync when the backup was made).
    bool IsOwnSyncDocumentToApply(const QDateTime &UpdatedUTC, const QString &DocId) const
    {
        return IsOwnSyncDocumentToApply(UpdatedUTC) && !fRestoredHeld.contains(DocId);
    }
    // Applies one received document by Apply (the handler with Action) and moves the position,
    // in the transaction that stores the change (the batch of delayed changes, or one of its
    // own). Apply's result; an exception out of Apply moves nothing and is raised again.
    bool ApplyReceivedSync(TDBUpdateAction Action, const QDateTime &UpdatedUTC, const QString &DocId,
                           const std::function<bool()> &Apply);
    // Moves the position only (the installation's own documents, operations unknown here).
    void NoteSyncPosition(const QDateTime &UpdatedUTC, const QString &DocId);
    // Views still to be refreshed after received changes.
    TDelayedGUIUpdateSet PendingGUIUpdate;
    // Adds the bits and (re)starts the 150 ms timer, so that a burst of received changes
    // refreshes each view once, after the last change.
    void ScheduleDelayedGUIUpdate(TDelayedGUIUpdateSet Bits);
    bool IsDelayedGUIUpdateScheduled() const { return TimerDelayedGUIUpdate.isActive(); }
    // The timer's handler: refreshes the pending views and empties PendingGUIUpdate. Never
    // throws; a failure is audited.
    void TimerDelayedGUIUpdateTimer();

    // ---- Batches of local writes (MainDataBatch.cpp)
    // A long run of local writes (the import) goes into one transaction per batch instead of
    // waiting for the disk once per row. With the synchronisation active the batch is a write
    // scope: each command goes into table Sync in the batch's transaction and is handed over only
    // after its commit, so the other installations never get a change this one lost, and a crash
    // after the commit loses no command. A batch of
    // received changes still open is committed first. The caller commits before it lets anything
    // else run (a question, a box, the event loop), so no other write meets the open batch.
    // False when no transaction could begin: the writes then go one by one.
    bool BeginLocalBatch();
    // Commits the batch and hands over its commands; true without a batch. False when the commit
    // failed: the batch's rows are rolled back, its commands dropped and the failure audited.
    bool CommitLocalBatch();
    bool InLocalBatch() const { return fLocalBatch; }

    // A write of a store. For a local edit while the synchronisation is active it holds the
    // store's statements and the row of its command in table Sync in one transaction (a
    // savepoint; TDbTransaction of the store becomes one inside it): it commits when it ends
    // normally and rolls back when an exception leaves it. The outermost scope hands the
    // commands over after its commit. A commit that fails rolls back and throws EDatabaseError
    // (unless an exception is already under way). Other writes get an empty scope.
    class TWriteScope {
    public:
        TWriteScope() = default;
        TWriteScope(TWriteScope &&Other) noexcept;
        TWriteScope &operator=(TWriteScope &&) = delete;
        TWriteScope(const TWriteScope &) = delete;
        ~TWriteScope() noexcept(false);
        // Ends the scope now (the outermost one commits and hands its commands over).
        void Commit();

    private:
        friend class TDataMain;
        explicit TWriteScope(TDataMain *Owner);
        TDataMain *fOwner = nullptr;
        int fUncaught = 0;
    };

private:
    // Program-wide settings changed by another installation: reload them and redraw what shows them.
    void ApplyChangedSettings();
    // Called by every write of a store before its first statement. Received changes that wait
    // for the delayed refresh (uaGUIDelayed) are written in one transaction that the delayed
    // refresh commits; any other write first commits such a batch, so local edits and changes
    // shown at once are stored at once.
    // Returns the write scope of a local edit while the synchronisation is active (empty
    // otherwise); stores keep it until their write is done.
    [[nodiscard]] TWriteScope BeginWrite(TDBUpdateAction DBUpdateAction);
    void CommitReceivedBatch();
    TWriteScope OpenWriteScope();
    void EndWriteScope(bool Unwinding, bool RaiseHandOver);
    void RollBackWriteScope();
    void HandOverScopeCommands(bool Raise);
    qint64 NextSyncRow();
    bool PrepareCloudSync();
    void LoadStoredSyncs();
    void ReadSyncPosition();
    void WriteSyncPosition();
    void WriteInFlight();
    // Steps of a cloud backup and restore (MainDataBackup.cpp).
    void BackupReport(int Percent, const QString &Text, bool IsError, bool Final);
    void OnDBBackupDocStored(const QString &DocId);
    void OnBackupDocFailed(const QString &ErrMsg);
    void OnBackupUploaded(qint64 ObjectSize);
    void OnBackupUploadFailed(const QString &ErrMsg);
    void OnBackupObjectFound(IStorageObjectPtr Obj);
    void OnBackupDownloadFailed(const QString &ErrMsg);
    void OnDBFileRestoreDownload();
    // The database file of the connection, which a backup copies and a restore replaces.
    QString BackupDBFile() const;
    void RestoreFailedAt(int Percent, const QString &Reason, TAuditImportancy Importancy, bool Final);
    bool RemoveRestoreFile(const QString &FileName);
    // The synchronisation after the swap: position, waiting commands, listening. Throws
    // EDatabaseError, before it touched the synchronisation, when the restored file cannot
    // take the position.
    void RestartSyncAfterRestore();
    void RebuildSIDCaches();
    void OpenMasterTables();
    void CloseMasterTables();
    // Keeps a cache pair right after a row was written or deleted, also while the full rebuild
    // waits for the delayed refresh.
    void CachePersPair(qint64 Id, const QString &SID);
    void CacheCatPair(qint64 Id, const QString &SID);
    void CacheCostPair(qint64 Id, const QString &SID);
    void UncacheCost(qint64 Id, const QString &SID);
    void UncacheCat(qint64 Id, const QString &SID);
    void UncachePers(qint64 Id, const QString &SID);
    bool WritePersonRow(qint64 PersonId, const QString &PersonSID, const QString &FirstName, const QString &LastName,
                        const QString &Id, const QString &Address1, const QString &Address2, TDateTime SaldoDate,
                        double SaldoTime, int Style, TDBUpdateAction DBUpdateAction, const QString &AuditFormat,
                        std::initializer_list<TFormatArg> AuditArgs);
    bool WriteCatRow(const QString &CategorySID, const QString &CatText, const QString &ShortText, qint64 CatId,
                     TDBUpdateAction DBUpdateAction, const QString &AuditFormat,
                     std::initializer_list<TFormatArg> AuditArgs);
    void AfterCatChange(TDBUpdateAction DBUpdateAction);
    void AfterPersChange(TDBUpdateAction DBUpdateAction);
    // The id exchanges of persons and categories: the three moves in one transaction.
    bool ExchangeIds(bool Persons, const QString &SID, const QString &SwapSID, qint64 Id, qint64 SwapId,
                     const QString &Origin);
    QStringList FillCostCenters(bool ActiveOnly, const QString &Operation, QVector<int> &CostIndexes,
                                QStringList &CostNames, QVector<int> &Ids, int Offset);
    void FillTree(QStandardItemModel *TreeView, bool ActiveOnly);
    void AfterCostGroupChange(TDBUpdateAction DBUpdateAction);
    void SendCostGroup(qint64 Id, const QString &SID, const QString &Name, qint64 Parent, const QString &ParentSID,
                       bool ToDelete);
    bool GroupHasChildren(qint64 Id);
    void ForgetGroupBudget(qint64 Id);
    // The input checks of a local or received expense write: a refusal is audited as a warning.
    bool CheckExpenseInput(TAuditTrigger Trigger, qint64 PersId, TDateTime ActDate, qint64 BelegNo, qint64 Amount,
                           qint64 Param1, qint64 Param2, const QString &Origin);
    void OpenSpesenQuery();
    // A statement prepared once per connection and run again with new values: the writes of a
    // burst of received changes run the same few statements thousands of times. Values are bound
    // as RunSql binds them. Not for statements that may run inside one another.
    QSqlQuery &PreparedSql(const QString &Sql, std::initializer_list<std::pair<const char *, QVariant>> Values);
    // Runs the expense query again on the current period, filter and order, from its first row.
    void RerunSpesenQuery();
    // Runs Body in one transaction with the commands it makes held back; they are handed over
    // in order only after the commit, and dropped with a rollback. Body returns whether to commit.
    bool InOneTransaction(TDBUpdateAction DBUpdateAction, const std::function<bool()> &Body);
    // Journal and target sums
    void OpenJournalQuery();
    void CreateJournalIndexes();
    // The input checks of a local or received journal write: a refusal is audited as a warning.
    bool CheckJournalInput(TAuditTrigger Trigger, qint64 PersonId, qint64 CostId, TDateTime ActDate,
                           TDateTime StartTime, TDateTime EndTime, const QString &Origin);
    bool InShownPeriod(qint64 Day) const;
    // The weeks and seasonal values GetSoll reads, kept in memory until the next write of the
    // data module or the next connect (the analysis asks for thousands of days per repaint).
    struct TTimePlanCache {
        quint64 Generation = 0;
        bool Loaded = false;
        QHash<qint64, std::array<qint64, 7>> Weeks;          // PersID -> Monday .. Sunday
        QHash<qint64, QHash<qint64, qint64>> Seasonal;       // PersID -> day number -> target
    };
    // What GetSoll needs for one person.
    struct TSollPlan;
    const TTimePlanCache &TimePlans();
    TSollPlan LoadSollPlan(qint64 PersId);
    qint64 SumSoll(const TSollPlan &Plan, qint64 From, qint64 To) const;
    qint64 StandardSollSum(qint64 From, qint64 To);
    qint64 PersonIdOfPlan(const QString &PersonSID);
    // One seasonal day without refresh: false (audited) when refused; database errors throw.
    bool WriteSTimeDay(const TSTimeDay &Day, const QString &Origin, TDBUpdateAction DBUpdateAction);
    void CreateTimePlanIndexes();
    void AfterTimePlanChange(TDataTable &Table, TDBUpdateAction DBUpdateAction);
    void CloseTimePlanTables();
    QString ControlUserName(TControlScope Scope) const;
    void WriteBareControlRow(const QString &CtrlName, const QString &Value);

    TDateTime CurrentTime() const;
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
    std::unique_ptr<TChunkedQueryModel> fAuditTrailModel;
    bool fAuditStatisticLoaded = false;
    ISyncCommandSink *fSyncSink = nullptr;
    // The open write scope: its depth, and the commands it hands over after its commit.
    // fWriteScopeLive: how many of its savepoints exist (a rollback of an outer level takes the
    // inner ones along).
    int fWriteScopeDepth = 0;
    int fWriteScopeLive = 0;
    struct TScopeCommand {
        TSyncCommandData Command;
        qint64 Row = 0;
        int Level = 0; // the level that wrote its row
    };
    std::vector<TScopeCommand> fScopeCommands;
    // The next row number of table Sync (0: not read yet); never reused within a run.
    qint64 fNextSyncRow = 0;
    // Commands on their way: row of table Sync -> document id (Control "Synch.InFlight").
    std::map<qint64, QString> fInFlight;
    // The position of the received documents and the ids handled within the margin before it
    // (id -> its "Updated" in ms since 1970); fPositionPending: not stored yet.
    QDateTime fSyncPosition;
    QHash<QString, qint64> fAppliedDocs;
    std::multimap<qint64, QString> fAppliedByTime; // the same ordered by time, for the pruning
    // The span of this installation's own documents a restore lets through (empty: none).
    QDateTime fRestoredFrom, fRestoredUntil;
    bool fPositionPending = false;
    QTimer TimerDelayedGUIUpdate;
    bool fReceivedBatch = false;
    // While set, sync commands are collected here instead of sent (a write that may still roll back).
    std::vector<TSyncCommandData> *fHeldCommands = nullptr;
    bool fLocalBatch = false;
    // The write scope of a batch of local writes while the synchronisation is active.
    std::optional<TWriteScope> fBatchScope;
    QHash<qint64, QString> fPersNameOf; // the names of PersName by id
    TDataTable fPersTable;
    TDataTable fCatTable;
    TDataTable fCostTable;
    TDataTable fUserTable;
    std::unique_ptr<TJournalQuery> fJournalQuery;
    QString fSpesenOrder;
    std::unique_ptr<TSpesenQuery> fSpesenQuery;
    QHash<QString, std::shared_ptr<QSqlQuery>> fPreparedSql;
    TDataTable fPTimeTable;
    TDataTable fSTimeTable;
    // The receiver of the running cloud backup or restore (empty: none runs), the archive being
    // uploaded or downloaded, and what a restore keeps between its steps.
    TOnDBCloudBackup fOnDBCloudBackup;
    std::shared_ptr<QIODevice> fZipFileStream;
    QString fRestoreDocId;
    QDateTime fRestoreDocPosition; // the backup document's LastSynchTime (UTC); invalid: none
    // Ids of this installation's documents whose changes the restored file holds.
    QSet<QString> fRestoredHeld;
    // Counts the writes and connects; a cache built at another count is stale.
    quint64 fWriteGeneration = 0;
    TTimePlanCache fTimePlans;
};

// The program's data module; set by the start-up, null before and after.
extern TDataMain *DataMain;
