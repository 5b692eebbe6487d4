// Settings rows: every setting except the database folder is a row of table Control, named
// "Container.Key", plus the bare rows "Expenses" (last automatic receipt number) and "Budget"
// (budget factors of the cost groups).
#include "data/MainData.h"
#include "base/SqlUtil.h"

#include "data/CoreStrings.h"
#include "base/Conversions.h"
#include "schema/Servicedb.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

// The containers whose global rows every installation of a cloud account shares.
const QStringList SynchronisedContainers = {QStringLiteral("Calendar"), QStringLiteral("Printer"),
                                            QStringLiteral("Options"), QStringLiteral("Expenses")};

// A row of a synchronised container: "Container.Key" with a key. The bare row "Expenses" is
// not one of them; it counts this installation's receipt numbers.
bool isSynchronisedRowName(const QString &CtrlName)
{
    const int dot = CtrlName.indexOf(QLatin1Char('.'));
    return dot > 0 && dot < CtrlName.size() - 1 && SynchronisedContainers.contains(CtrlName.left(dot));
}

QString rowName(const QString &ContainerName, const QString &ControlName)
{
    return ContainerName + QLatin1Char('.') + ControlName;
}

// Rows without a user are stored with NULL as user name, as the schema routine writes the
// fixed rows, so that the "unchanged" test of UpdateControl finds them.
QVariant userNameValue(const QString &UserName) { return UserName.isEmpty() ? QVariant() : QVariant(UserName); }

bool isKnownScope(TControlScope Scope)
{
    switch (Scope) {
    case csGlobal:
    case csAll:
    case csCurrentUser:
    case csCurrentWindowsUser:
        return true;
    }
    return false;
}

// The "Budget" row as a list of "GroupId=Value" items. Blanks around items are dropped.
QStringList budgetItems(const QString &Text)
{
    QStringList items;
    for (const QString &part : Text.split(QLatin1Char(','))) {
        const QString item = part.trimmed();
        if (!item.isEmpty())
            items << item;
    }
    return items;
}

// Index of the first item with that name, -1 when there is none.
int budgetItemIndex(const QStringList &Items, const QString &Name)
{
    for (int i = 0; i < Items.size(); ++i) {
        const int eq = Items[i].indexOf(QLatin1Char('='));
        if (eq >= 0 && Items[i].left(eq).trimmed() == Name)
            return i;
    }
    return -1;
}

constexpr double BudgetScale = 100000.0;

} // namespace

QString TDataMain::ControlUserName(TControlScope Scope) const
{
    return Scope == csCurrentWindowsUser ? CurrentWindowsUser : CurrentUserName;
}

// ---- Reading

QString TDataMain::ReadControlString(const QString &ContainerName, const QString &ControlName,
                                     const QString &Default, TControlScope Scope)
{
    if (!isKnownScope(Scope))
        throw std::invalid_argument(CoreText::UnexpectedScope.toStdString());
    QSqlQuery q(Database());
    if (Scope == csGlobal || Scope == csAll) {
        PrepareOrThrow(q, QStringLiteral("SELECT CtrlVal FROM Control WHERE CtrlName = :CName"));
    } else {
        PrepareOrThrow(q, QStringLiteral("SELECT CtrlVal FROM Control WHERE (CtrlName = :CName) AND (UserName = :UName)"));
        q.bindValue(QStringLiteral(":UName"), userNameValue(ControlUserName(Scope)));
    }
    q.bindValue(QStringLiteral(":CName"), rowName(ContainerName, ControlName));
    ExecOrThrow(q);
    if (!q.next())
        return Default;
    return q.value(0).toString();
}

int TDataMain::ReadControlInteger(const QString &ContainerName, const QString &ControlName, int Default,
                                  TControlScope Scope)
{
    bool ok = false;
    const int value = ReadControlString(ContainerName, ControlName, QString(), Scope).toInt(&ok);
    return ok ? value : Default;
}

qint64 TDataMain::ReadControlLargeInt(const QString &ContainerName, const QString &ControlName, qint64 Default,
                                      TControlScope Scope)
{
    bool ok = false;
    const qint64 value = ReadControlString(ContainerName, ControlName, QString(), Scope).toLongLong(&ok);
    return ok ? value : Default;
}

bool TDataMain::ReadControlBool(const QString &ContainerName, const QString &ControlName, bool Default,
                                TControlScope Scope)
{
    const QString text = ReadControlString(ContainerName, ControlName, QString(), Scope).trimmed();
    bool ok = false;
    const qint64 number = text.toLongLong(&ok);
    if (ok)
        return number != 0;
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    return Default;
}

// ---- Writing

void TDataMain::WriteControlString(const QString &ContainerName, const QString &ControlName, const QString &Value,
                                   TControlScope Scope)
{
    if (!isKnownScope(Scope))
        throw std::invalid_argument(CoreText::UnexpectedScope.toStdString());
    const QString name = rowName(ContainerName, ControlName);
    if (Scope == csGlobal && SynchronisedContainers.contains(ContainerName)) {
        UpdateControl(name, QString(), Value, CurrentUserName, uaCloudSynch);
        return;
    }
    QSqlQuery q(Database());
    if (Scope == csGlobal || Scope == csAll) {
        PrepareOrThrow(q, QStringLiteral("INSERT OR REPLACE INTO Control (CtrlName, CtrlVal) VALUES (:CName, :CVal)"));
    } else {
        PrepareOrThrow(q, QStringLiteral(
            "INSERT OR REPLACE INTO Control (CtrlName, UserName, CtrlVal) VALUES (:CName, :UName, :CVal)"));
        q.bindValue(QStringLiteral(":UName"), userNameValue(ControlUserName(Scope)));
    }
    q.bindValue(QStringLiteral(":CName"), name);
    q.bindValue(QStringLiteral(":CVal"), Value);
    ExecOrThrow(q);
}

void TDataMain::WriteControlInteger(const QString &ContainerName, const QString &ControlName, int Value,
                                    TControlScope Scope)
{
    WriteControlString(ContainerName, ControlName, QString::number(Value), Scope);
}

void TDataMain::WriteControlLargeInt(const QString &ContainerName, const QString &ControlName, qint64 Value,
                                     TControlScope Scope)
{
    WriteControlString(ContainerName, ControlName, QString::number(Value), Scope);
}

void TDataMain::WriteControlBool(const QString &ContainerName, const QString &ControlName, bool Value,
                                 TControlScope Scope)
{
    WriteControlString(ContainerName, ControlName, Value ? QStringLiteral("-1") : QStringLiteral("0"), Scope);
}

void TDataMain::PurgeControlString(const QString &ContainerName, const QString &ControlName)
{
    QSqlQuery q(Database());
    PrepareOrThrow(q, QStringLiteral("DELETE FROM Control WHERE CtrlName = :CName"));
    q.bindValue(QStringLiteral(":CName"), rowName(ContainerName, ControlName));
    ExecOrThrow(q);
}

void TDataMain::WriteBareControlRow(const QString &CtrlName, const QString &Value)
{
    QSqlQuery q(Database());
    PrepareOrThrow(q, QStringLiteral("INSERT OR REPLACE INTO Control (CtrlName, CtrlVal) VALUES (:CName, :CVal)"));
    q.bindValue(QStringLiteral(":CName"), CtrlName);
    q.bindValue(QStringLiteral(":CVal"), Value);
    ExecOrThrow(q);
}

// ---- The synchronised write

bool TDataMain::UpdateControl(const QString &CtrlName, const QString &UserName, const QString &CtrlValue,
                              const QString &Origin, TDBUpdateAction DBUpdateAction)
{
    // "Synch..." rows are the synchronisation's own bookkeeping. A row from another
    // installation may only change the shared global settings: never the database's identity
    // or schema version, a bare row, or anybody's personal rows.
    const bool refused = CtrlName.startsWith(QLatin1String("Synch"), Qt::CaseInsensitive) ||
                         (IsReceivedChange(DBUpdateAction) &&
                          (!UserName.isEmpty() || !isSynchronisedRowName(CtrlName)));
    if (refused) {
        AuditTrail(taDB, iFatal, CoreText::ControlChangeRefused, {CtrlName, UserName});
        return false;
    }
    try {
        // The row and its command in table Sync are stored together; the command is handed
        // over by the commit below, whose failure is this change's failure.
        // Received rows keep going one by one, without the batch of received changes.
        TWriteScope scope = DBUpdateAction == uaCloudSynch ? BeginWrite(DBUpdateAction) : TWriteScope();
        {
            QSqlQuery q(Database());
            if (UserName.isEmpty()) {
                PrepareOrThrow(q, QStringLiteral(
                    "SELECT CtrlVal FROM Control WHERE (CtrlName = :CName) and (UserName IS NULL)"));
            } else {
                PrepareOrThrow(q, QStringLiteral(
                    "SELECT CtrlVal FROM Control WHERE (CtrlName = :CName) and (UserName = :UName)"));
                q.bindValue(QStringLiteral(":UName"), UserName);
            }
            q.bindValue(QStringLiteral(":CName"), CtrlName);
            ExecOrThrow(q);
            if (q.next() && q.value(0).toString().compare(CtrlValue, Qt::CaseInsensitive) == 0)
                return false;
        }
        {
            QSqlQuery q(Database());
            PrepareOrThrow(q, QStringLiteral(
                "INSERT OR REPLACE INTO Control (CtrlName, UserName, CtrlVal) VALUES (:CName, :UName, :CVal)"));
            q.bindValue(QStringLiteral(":CName"), CtrlName);
            q.bindValue(QStringLiteral(":UName"), userNameValue(UserName));
            q.bindValue(QStringLiteral(":CVal"), CtrlValue);
            ExecOrThrow(q);
        }
        AuditTrail(AuditTriggerOf(DBUpdateAction), iInfo, CoreText::ControlChanged,
                   {CtrlName, UserName, CtrlValue.left(200), Origin});

        TSyncCommandData command;
        command.SyncOp = soUpdateControl;
        command.AccountID = AccountID;
        command.PS[0] = CtrlName;
        command.PS[1] = UserName;
        command.PS[2] = CtrlValue;
        SendSyncCommand(DBUpdateAction, command);
        scope.Commit();

        if (DBUpdateAction == uaGUI)
            ApplyChangedSettings();
        else if (DBUpdateAction == uaGUIDelayed)
            ScheduleDelayedGUIUpdate(duControl);
    } catch (const std::exception &e) {
        AuditTrail(taDB, iFatal, CoreText::ControlChangeFailed, {CtrlName, QString::fromUtf8(e.what())});
        return false;
    }
    return true;
}

void TDataMain::ApplyChangedSettings()
{
    if (LoadSettings)
        LoadSettings();
    if (fMainForm)
        fMainForm->ChangedTimeFormat();
    if (RepaintCalendarAndAnalysis)
        RepaintCalendarAndAnalysis();
}

// ---- Bare rows

QString TDataMain::GetAutoReferenceNumber()
{
    QString text;
    if (!ReadControlRow(QStringLiteral("Expenses"), &text))
        return QStringLiteral("1");
    bool ok = false;
    const qint64 last = text.toLongLong(&ok);
    if (!ok || last == std::numeric_limits<qint64>::max())
        throw EConvertError(FormatText(CoreText::ReceiptNumberNotInteger, {text}));
    return QString::number(last + 1);
}

void TDataMain::SetAutoReferenceNumber(qint64 No)
{
    WriteBareControlRow(QStringLiteral("Expenses"), QString::number(No));
}

double TDataMain::GetCostGroupBudgetPensum(qint64 Id)
{
    QString text;
    if (!ReadControlRow(QStringLiteral("Budget"), &text))
        return 0;
    const QStringList items = budgetItems(text);
    const int index = budgetItemIndex(items, QString::number(Id));
    if (index < 0)
        return 0;
    const QString &item = items[index];
    bool ok = false;
    const qint64 value = item.mid(item.indexOf(QLatin1Char('=')) + 1).toLongLong(&ok);
    return ok ? value / BudgetScale : 0;
}

void TDataMain::SetCostGroupBudgetPensum(qint64 Id, double Val)
{
    // Halves to even, as every stored rounding of the program. Beyond 2^53 a double no longer
    // holds whole numbers; no budget comes near that.
    const double scaled = std::nearbyint(Val * BudgetScale);
    if (!std::isfinite(scaled) || std::fabs(scaled) > 9007199254740992.0)
        throw std::invalid_argument(CoreText::BudgetFactorInvalid.toStdString());
    QString text;
    ReadControlRow(QStringLiteral("Budget"), &text);
    QStringList items = budgetItems(text);
    const QString name = QString::number(Id);
    const QString item = name + QLatin1Char('=') + QString::number(static_cast<qint64>(scaled));
    const int index = budgetItemIndex(items, name);
    if (index >= 0)
        items[index] = item;
    else
        items << item;
    WriteBareControlRow(QStringLiteral("Budget"), items.join(QLatin1Char(',')));
}
