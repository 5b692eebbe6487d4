#pragma once
// The data module calls up into the windows only through these seams; the windows register
// themselves at start-up. Without a registered window the data module works headless (tests).
// All of them are called on the main thread only.
#include "base/DateTimeBase.h"

#include <QString>
#include <QStringList>

#include <functional>

// Connection state of the cloud synchronisation as the main window shows it. The state may come
// in as a number from another thread; the fixed type keeps any number a valid value, which the
// window shows as unknown.
enum TSyncState : int { ssNoSynch, ssHLCloudNotConnected, ssHLCloudConnected, ssError };

// The main window's refresh operations and the period it shows.
class IMainFormRefresh {
public:
    virtual ~IMainFormRefresh() = default;

    // A journal or expense row of that day changed.
    virtual void JournalUpdated(qint64 UpdateDate) = 0;
    virtual void ExpenseUpdated(qint64 UpdateDate) = 0;
    virtual void ReloadCostTree() = 0;
    // Updates one cost unit's node in place; true when the caller must reload the whole tree.
    virtual bool ReloadTreeView(qint64 CostId, qint64 CostGroupId, int Attribute, const QString &CostName) = 0;
    virtual void ActualiseCostPos() = 0;
    virtual void ActualisePersPos() = 0;
    virtual void ActualiseDate() = 0;
    virtual void ActualiseAuditTrail() = 0;
    virtual void ChangedTimeFormat() = 0;
    virtual void UpdateSynchState(TSyncState State) = 0;

    // The person the journal views show (the main window's PersonID); an exchange of person
    // ids moves it along with the person.
    virtual qint64 PersonID() const = 0;
    virtual void SetPersonID(qint64 Id) = 0;

    // First day of the shown period and the day after its last day.
    virtual TDateTime FirstDay() const = 0;
    virtual TDateTime LastDay() const = 0;
    // The first day the views display (in the month view the Monday on or before FirstDay);
    // the journal is positioned there after received changes.
    virtual TDateTime StartDay() const { return FirstDay(); }

    // What the search and the print dialog read of the logged-in user and the window: the
    // rights mask, whether the views show only the own person (CalendarOne) and whether
    // printing and export are limited to the own entries (PrintExpOne), the active page (-1
    // unknown) and the selected node of the cost tree (false when none).
    virtual quint32 KeyLevel() const { return 0; }
    virtual bool OwnPersonOnly() const { return false; }
    virtual bool PrintOwnOnly() const { return false; }
    virtual int ActivePage() const { return -1; }
    virtual bool SelectedCostNode(qint64 &Id, bool &IsFolder) const { return false; }
};

// Message boxes. The start-up registers one that shows a box; tests register a recorder.
enum TMessageType { mtError, mtWarning, mtInformation };
using TMessageHook = std::function<void(TMessageType type, const QString &text)>;

// What the database set-up wizard decided.
struct TDBWizardResult {
    bool Ok = false;          // false: the user cancelled
    QString DBFileName;       // the database file chosen
    // The service program to run and wait for (creating or migrating the database);
    // empty when an existing database was chosen.
    QString InstallProgram;
    QStringList InstallArguments;
};

// Shows the wizard for a database file that failed the check. installFlag: the installer asked
// for the set-up. The caller hides the splash window around it.
using TDBWizardHook = std::function<TDBWizardResult(const QString &dbFileName, bool installFlag)>;

class QColor;
class QModelIndex;
class QStandardItemModel;

// What the master-data dialogs (persons, cost units, budgets, expenses) read of the main window
// and change in it, registered by the start-up; a member left empty reads as false, 0, none.
struct TMainWindowLink {
    // Whether the main window's "Neuer Eintrag" is enabled (it follows the user's rights).
    std::function<bool()> NewEntryEnabled;
    // The logged-in user's rights mask and person.
    std::function<quint32()> KeyLevel;
    std::function<qint64()> PersonID;
    // Whether the cloud synchronisation runs (its thread started).
    std::function<bool()> IsCloudSynchRunning;
    // The main window's cost tree (filled by TDataMain::FillGroupTree), the node selected in its
    // tree view, and a new selection.
    std::function<QStandardItemModel *()> CostTree;
    std::function<QModelIndex()> SelectedCostNode;
    std::function<void(const QModelIndex &Node)> SelectCostNode;
    // The colours of the cost page's title.
    std::function<void(const QColor &Text, const QColor &Background)> SetCostTitleColour;
};
