#pragma once
// A sync document of another installation as the listener hands it over: operation and account
// only, the rest left at its defaults (enough for the counters of received changes).
#include "cloud/client/Document.h"
#include "cloud/sync/CloudSynch.h"

#include <QDateTime>

namespace SyncTest {

inline IFirestoreDocumentPtr ForeignDocument(TSynchOp Op, const QString &AccountID, const QDateTime &Updated,
                                             const QString &DatabaseID = QStringLiteral("DB-other"))
{
    TSyncSender other;
    other.DatabaseID = DatabaseID;
    other.InstanceID = QStringLiteral("sys-other");
    other.ProjectID = QStringLiteral("demo-horalog");
    TSyncCommandData data;
    data.SyncOp = Op;
    data.AccountID = AccountID;
    const auto cmd = TSyncCmd::FromCommandData(other, data);
    cmd->SyncDoc()->Updated = Updated;
    return TFirestoreDocument::CreateFromJSONObj(cmd->SyncDoc()->SaveObjectToDocument({omSupressSaveDefVal})->AsJSON());
}

} // namespace SyncTest
