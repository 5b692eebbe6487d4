#pragma once
// Helpers of the sync document and command tests: two senders, a document's stored fields as
// JSON, a command read back into the data module's slot form, and the round trip of a document
// through its JSON text as a receiver gets it.
#include "cloud/sync/CloudSynch.h"
#include "cloud/client/FirebaseHelpers.h"
#include "tests/cloud/client/FirestoreTestUtil.h"

#include <QString>
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace SyncTest {

inline const QString Account = QStringLiteral("acc42");

inline TSyncSender SenderA()
{
    TSyncSender s;
    s.DatabaseID = QStringLiteral("DBa+/Zg==");
    s.UserID = QStringLiteral("uidAnna");
    s.InstanceID = QStringLiteral("0123456789abcdef0123456789abcdef");
    s.ProjectID = QStringLiteral("demo-horalog");
    return s;
}

inline TSyncSender SenderB()
{
    TSyncSender s;
    s.DatabaseID = QStringLiteral("DBb//Qw==");
    s.UserID = QStringLiteral("uidBeat");
    s.InstanceID = QStringLiteral("fedcba9876543210fedcba9876543210");
    s.ProjectID = QStringLiteral("demo-other");
    return s;
}

// The "fields" object of the document the writer would commit (default values left out).
inline TJSON StoredFields(TSyncDoc &Doc)
{
    const IFirestoreDocumentPtr saved = Doc.SaveObjectToDocument({omSupressSaveDefVal});
    return saved->AsJSON().value("fields", TJSON::object());
}

// The same without "Updated", which differs between documents made one after the other.
inline TJSON PayloadFields(TSyncDoc &Doc)
{
    TJSON f = StoredFields(Doc);
    f.erase("Updated");
    return f;
}

// What a receiver makes of the saved document: its JSON text parsed and loaded.
inline std::shared_ptr<TSyncDoc> Received(TSyncDoc &Doc)
{
    const IFirestoreDocumentPtr saved = Doc.SaveObjectToDocument({omSupressSaveDefVal});
    const IFirestoreDocumentPtr wire = TFirestoreDocument::CreateFromJSONObj(TJSON::parse(JSONText(saved->AsJSON())));
    return TSyncDoc::LoadFromDocument(wire);
}

// A command's operation and parameter slots in the data module's form.
inline TSyncCommandData SlotsOf(const TSyncCmd &Cmd)
{
    TSyncCommandData d;
    d.SyncOp = Cmd.SyncOp();
    d.AccountID = Cmd.SyncDoc()->DocumentPathWithinDatabase().value(1).mid(1);
    d.PersSID = Cmd.PersSID();
    d.CostSID = Cmd.CostSID();
    d.CatSID = Cmd.CatSID();
    d.PI = Cmd.PI();
    d.PF = Cmd.PF();
    d.PS = Cmd.PS();
    return d;
}

inline std::string Describe(const TSyncCommandData &c)
{
    std::string s = "op " + std::to_string(int(c.SyncOp)) + " acc " + c.AccountID.toStdString() + " SIDs " +
                    c.PersSID.toStdString() + "/" + c.CostSID.toStdString() + "/" + c.CatSID.toStdString() + " PI";
    for (int v : c.PI)
        s += " " + std::to_string(v);
    s += " PF " + std::to_string(c.PF) + " PS";
    for (const QString &t : c.PS)
        s += " \"" + t.toStdString() + "\"";
    return s;
}

} // namespace SyncTest
