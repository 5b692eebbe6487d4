// Sync documents on the wire, against Google's Firestore emulator: committed as the writer does
// (the mapped document and the server time of "Updated" in one commit), read back by Python's
// urllib from the REST interface and checked field by field, and loaded again by the client.
#include "tests/cloud/firestore_emulator/EmulatorSupport.h"
#include "tests/cloud/sync/SyncTestSupport.h"

#include "cloud/client/WriteTransaction.h"

#include <set>

using namespace EmulatorTest;

namespace {

// Sends the commit body to the emulator, then reads the document back; prints the commit's
// answer and the document as the REST interface returns them, one per line.
const char *const CommitAndFetch = R"PY(
import json, sys, urllib.request
base, document, body = sys.argv[1:4]
def call(url, data=None):
    headers = {"Authorization": "Bearer owner", "Content-Type": "application/json"}
    request = urllib.request.Request(url, data=data, headers=headers)
    with urllib.request.urlopen(request, timeout=20) as answer:
        return json.loads(answer.read().decode("utf-8"))
commit = call(base + "/projects/demo-horalog/databases/(default)/documents:commit", body.encode("utf-8"))
print(json.dumps(commit))
print(json.dumps(call(base + "/" + document)))
)PY";

// Fixture that takes two ways to one document: the client builds and later loads it, while a
// Python process commits it and reads it raw, so an error made alike in the client's writing and
// reading still shows.
class SyncWire : public FirestoreEmulator {
protected:
    // The base set-up comes first. The account gets a random id for each test, so documents left
    // by an earlier run lie under another path and cannot be mistaken for this one's.
    void SetUp() override
    {
        FirestoreEmulator::SetUp();
        Account = QStringLiteral("t") + TFirebaseHelpers::CreateAutoID(TFirebaseHelpers::FSID);
        Sender = SyncTest::SenderA();
        Sender.ProjectID = ProjectID;
        QFile portFile(QStringLiteral(HORALOG_FIRESTORE_EMULATOR_DIR "/port"));
        ASSERT_TRUE(portFile.open(QIODevice::ReadOnly));
        // The port goes into a URL, where a line end from the file would break the address.
        Port = QString::fromLatin1(portFile.readAll()).trimmed();
    }

    // Commits the command as the writer does (the mapped document, then the server time of
    // "Updated", in one commit), sent by Python; gives the commit's answer and the stored document.
    std::pair<TJSON, TJSON> WriteAndRead(TSyncCmd &Cmd)
    {
        // The transaction only collects the writes here. It is not committed through the client;
        // its array of writes becomes the body that Python posts.
        IFirestoreWriteTransactionPtr t = Db->BeginWriteTransaction();
        // Members at their default value are left out of the document, which is why the cases
        // below expect different sets of fields.
        t->UpdateDoc(Cmd.SyncDoc()->SaveObjectToDocument({omSupressSaveDefVal}));
        // Second in the list of writes, so the server time is found in the commit's answer under
        // writeResults index 1.
        t->TransformDoc(Cmd.SyncDoc()->DocumentName(true), TFirestoreDocTransform::Create()->SetServerTime("Updated"));
        const TJSON body = {{"writes", t->GetWritesObjArray()}};
        int code = -1;
        const QString out = TestSupport::Run(
            QStringLiteral("python3"),
            {QStringLiteral("-c"), QString::fromLatin1(CommitAndFetch), QStringLiteral("http://127.0.0.1:%1/v1").arg(Port),
             Cmd.SyncDoc()->DocumentName(true), QString::fromStdString(JSONText(body))},
            &code);
        EXPECT_EQ(code, 0) << out.toStdString();
        const QStringList lines = out.split(QLatin1Char('\n'));
        // A failed request ends the script before it has printed both lines. The empty objects
        // then stop the caller at its check for "fields", before it reads further into the answer.
        if (lines.size() != 2)
            return {TJSON::object(), TJSON::object()};
        return {TJSON::parse(lines[0].toStdString()), TJSON::parse(lines[1].toStdString())};
    }

    QString Account;
    TSyncSender Sender;
    QString Port;
};

// One command and the exact fields it must leave in the cloud. The command is built by a function
// because the sender and account are known only after SetUp.
struct Case {
    const char *name;
    std::function<std::unique_ptr<TSyncCmd>(const TSyncSender &, const QString &)> make;
    std::set<std::string> fields; // the stored fields
};

} // namespace

TEST_F(SyncWire, CommittedDocumentsReadBackFieldByField)
{
    // A stored text does not keep this character: the checks below expect a space in its place, so
    // the last name of the person case must come back as "Keller Meier".
    const QString sep(QChar(0x17));
    const Case cases[] = {
        {"journal entry ending at 24:00",
         [](const TSyncSender &s, const QString &acc) {
             // Times are fractions of a day: 8.5 / 24 is 08:30, and 1.0 is 24:00 of the same day,
             // not 0. SynchOp is absent from the expected fields because operation 0 is the
             // default.
             return TSyncCmd::DoJournal(s, acc, 45678, 8.5 / 24, 1.0, "P1", "C1", "K1", QString::fromUtf8("Sitzung «Ä»"),
                                        false);
         },
         {"Updated", "Created", "DBID", "Instance", "PersSID", "CostSID", "CatSID", "PI", "Blob"}},
        {"operation 0 with nothing else",
         [](const TSyncSender &s, const QString &acc) {
             // Works on a copy, so the fixture's sender keeps its user id for the other cases.
             // Without a user id, "Created" is not stored; PI is expected even here.
             TSyncSender anonymous = s;
             anonymous.UserID.clear();
             return TSyncCmd::DoJournal(anonymous, acc, 0, 0, 0, "", "", "", "", false);
         },
         {"Updated", "DBID", "Instance", "PI"}},
        {"person with every text and a negative balance",
         [sep](const TSyncSender &s, const QString &acc) {
             // The empty text between filled ones must keep its place when the texts are packed
             // and read back; -2.0 / 24 is a balance of minus two hours.
             return TSyncCmd::DoPersonel(s, acc, "P3", "Claudia", "Keller" + sep + "Meier", "", "Weg 1",
                                         QString::fromUtf8("8000 Zürich"), 45000, -2.0 / 24, 4, 3, true);
         },
         {"Updated", "Created", "DBID", "Instance", "SynchOp", "PersSID", "PI", "Blob"}},
        {"week with Sunday in the float",
         [](const TSyncSender &s, const QString &acc) {
             // PI holds six integers, so a week of seven days needs one more place: Sunday goes
             // into the double PF.
             return TSyncCmd::DoPTime(s, acc, "P1", 80000, 80000, 80000, 80000, 80000, 0, 25000, false);
         },
         {"Updated", "Created", "DBID", "Instance", "SynchOp", "PersSID", "PI", "PF"}},
    };
    // A failed ASSERT in the loop ends the whole test, so later cases do not run; the trace names
    // the case that failed.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<TSyncCmd> cmd = c.make(Sender, Account);
        // A reference to the command's own document, so cmd has to live until the end of the pass.
        const TSyncDoc &sent = *cmd->SyncDoc();
        const auto [commit, wire] = WriteAndRead(*cmd);
        ASSERT_TRUE(wire.contains("fields")) << JSONText(wire);
        EXPECT_EQ(wire.at("name").get<std::string>(),
                  QStringLiteral("projects/demo-horalog/databases/(default)/documents/licenses/-%1/syncs/%2")
                      .arg(Account, sent.SynclID())
                      .toStdString());
        const TJSON &fields = wire.at("fields");
        std::set<std::string> names;
        for (auto it = fields.begin(); it != fields.end(); ++it)
            names.insert(it.key());
        // Compares whole sets: a default value stored by mistake fails as much as a missing field.
        EXPECT_EQ(names, c.fields);

        // The REST interface wraps each value in an object whose single key names its type, such
        // as {"stringValue": "P1"}; the first key is therefore the type.
        auto member = [&](const char *field) { return fields.at(field).begin().key(); };
        for (const char *text : {"Created", "DBID", "Instance", "PersSID", "CostSID", "CatSID", "Blob"})
            if (fields.contains(text)) {
                EXPECT_EQ(member(text), "stringValue") << text;
            }
        EXPECT_EQ(member("Updated"), "timestampValue");
        // The server's time, as the commit's transform set it.
        const TJSON &serverTime = commit.at("writeResults").at(1).at("transformResults").at(0).at("timestampValue");
        EXPECT_EQ(fields.at("Updated").at("timestampValue"), serverTime);
        if (fields.contains("SynchOp")) {
            // The REST interface gives 64-bit integers as JSON strings, hence the comparison with
            // text here and for PI.
            EXPECT_EQ(fields.at("SynchOp").at("integerValue"), std::to_string(int(sent.SynchOp)));
        }
        const TJSON &values = fields.at("PI").at("arrayValue").at("values");
        // Has to stop the test on a mismatch, because the loop below indexes six values without
        // checking.
        ASSERT_EQ(values.size(), 6u);
        for (std::size_t i = 0; i < 6; ++i)
            EXPECT_EQ(values[i]["integerValue"], std::to_string(sent.PI[i])) << i;
        if (fields.contains("PF")) {
            EXPECT_EQ(fields.at("PF").at("doubleValue").get<double>(), sent.PF);
        }
        if (fields.contains("Blob")) {
            // Changes a copy, so the sent document stays as it was for the comparisons further
            // down.
            TSyncDoc::TPS texts = sent.GetPS();
            for (QString &t : texts)
                t.replace(sep, QStringLiteral(" "));
            EXPECT_EQ(QString::fromStdString(fields.at("Blob")["stringValue"]), TSyncDoc::Pack(texts));
        }

        // The client's own read gives the values put in, and the server's time.
        const IFirestoreDocumentsPtr read = Db->GetSynchronous(sent.DocumentPathWithinDatabase());
        ASSERT_TRUE(read);
        ASSERT_EQ(read->Count(), 1);
        const std::shared_ptr<TSyncDoc> got = TSyncDoc::LoadFromDocument(read->Document(0));
        EXPECT_EQ(got->SynclID(), sent.SynclID());
        // Compared with the time from the commit's answer, since the server and not the sender
        // sets "Updated".
        EXPECT_EQ(got->Updated, TFirebaseHelpers::DecodeRFC3339DateTime(QString::fromStdString(serverTime)));
        EXPECT_TRUE(got->Updated.isValid());
        // From here on the comparisons run for every case, stored or not: a field left out of the
        // document must load as the default it had when sent.
        EXPECT_EQ(got->Created, sent.Created);
        EXPECT_EQ(got->DBID, sent.DBID);
        EXPECT_EQ(got->Instance, sent.Instance);
        EXPECT_EQ(got->SynchOp, sent.SynchOp);
        EXPECT_EQ(got->PersSID, sent.PersSID);
        EXPECT_EQ(got->CostSID, sent.CostSID);
        EXPECT_EQ(got->CatSID, sent.CatSID);
        EXPECT_EQ(got->PI, sent.PI);
        EXPECT_EQ(got->PF, sent.PF);
        // Built anew outside the check of "Blob", so that a document stored without one is also
        // compared, text by text.
        TSyncDoc::TPS expected = sent.GetPS();
        for (QString &t : expected)
            t.replace(sep, QStringLiteral(" "));
        EXPECT_EQ(got->GetPS(), expected);
    }
}
