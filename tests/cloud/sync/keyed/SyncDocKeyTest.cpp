// The sync document with a sync key: the texts are encrypted with AES-256-CBC under a vector of
// each document's own (its id's bytes XOR the key's vector). Checked against the openssl tool
// and an id decoder written here in Python, not with the program's own helpers. The AES helper is
// process-wide, so these tests run in a program of their own; each sets the key it needs.
#include "tests/cloud/sync/SyncTestSupport.h"

#include "base/WinCrypto.h"
#include "tests/support/TestSupport.h"

#include <QByteArray>

using namespace SyncTest;

namespace {

QByteArray Bytes(int n, int seed)
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char((i * 29 + seed * 7 + 3) & 0xFF);
    return b;
}

const QByteArray Key = Bytes(32, 1);
const QByteArray IV = Bytes(16, 2);

void UseKey(const QByteArray &key, const QByteArray &iv)
{
    TSymmetricCrypto::GetSingleton().SetKeyAndIV(QString::fromLatin1(key.toBase64()) + QLatin1Char('#') +
                                                  QString::fromLatin1(iv.toBase64()));
}

std::shared_ptr<TSyncDoc> NewDoc(const TSyncDoc::TPS &texts)
{
    const TSyncSender s = SenderA();
    auto doc = std::make_shared<TSyncDoc>(Account, s.DatabaseID, s.UserID, s.InstanceID, s.ProjectID, s.Database);
    doc->SetPS(texts);
    return doc;
}

QString BlobOf(TSyncDoc &doc) { return QString::fromStdString(StoredFields(doc).value("Blob", TJSON())["stringValue"]); }

// Decodes the document id with the ID64 alphabet, XORs its first 16 bytes with the key's vector
// and lets openssl decrypt the Base64 text; prints the byte count of the id and the clear bytes
// as hex.
const char *const Decrypt = R"PY(
import subprocess, sys
alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-"
doc_id, key_hex, iv_hex, blob = sys.argv[1:5]
bits = 0
count = 0
raw = bytearray()
for ch in doc_id:
    bits = (bits << 6) | alphabet.index(ch)
    count += 6
    if count >= 8:
        count -= 8
        raw.append((bits >> count) & 0xFF)
vector = bytes(a ^ b for a, b in zip(raw[:16], bytes.fromhex(iv_hex)))
clear = subprocess.run(["openssl", "enc", "-d", "-aes-256-cbc", "-a", "-A", "-K", key_hex, "-iv", vector.hex()],
                       input=blob.encode(), capture_output=True, check=True).stdout
print(len(raw), clear.hex())
)PY";

} // namespace

TEST(SyncDocKey, OpensslDecryptsTheBlobWithTheDocumentsOwnVector)
{
    UseKey(Key, IV);
    ASSERT_TRUE(TSymmetricCrypto::IsCryptoUsed());
    const TSyncDoc::TPS texts = {QString::fromUtf8("Sitzung mit Müller"), "", "Bern", "", ""};
    auto doc = NewDoc(texts);
    const QString blob = BlobOf(*doc);
    ASSERT_FALSE(blob.isEmpty());
    int code = -1;
    const QString out = TestSupport::Run(QStringLiteral("python3"),
                                         {QStringLiteral("-c"), QString::fromLatin1(Decrypt), doc->SynclID(),
                                          QString::fromLatin1(Key.toHex()), QString::fromLatin1(IV.toHex()), blob},
                                         &code);
    ASSERT_EQ(code, 0) << out.toStdString();
    const QByteArray packed = QString::fromUtf8("Sitzung mit Müller\x17\x17" "Bern").toUtf8();
    EXPECT_EQ(out, QStringLiteral("18 ") + QString::fromLatin1(packed.toHex()));

    // The receiver gets the texts back.
    EXPECT_EQ(Received(*doc)->GetPS(), texts);
}

TEST(SyncDocKey, EqualTextsInTwoDocumentsAreTwoCipherTexts)
{
    UseKey(Key, IV);
    auto first = NewDoc({"Besprechung"});
    auto second = NewDoc({"Besprechung"});
    const QString a = BlobOf(*first), b = BlobOf(*second);
    EXPECT_NE(a, b);
    EXPECT_NE(a, QStringLiteral("Besprechung"));
    EXPECT_EQ(Received(*first)->Text(), "Besprechung");
    EXPECT_EQ(Received(*second)->Text(), "Besprechung");
    // No texts: no "Blob", with a key as without.
    auto empty = NewDoc({});
    EXPECT_FALSE(StoredFields(*empty).contains("Blob"));
    EXPECT_EQ(Received(*empty)->GetPS(), TSyncDoc::TPS{});
}

// A Blob that does not decrypt under this installation's key raises out of the load and leaves
// no text, neither clear nor cipher, and no other value that a caller could apply.
TEST(SyncDocKey, BlobsThatDoNotDecryptAreRefused)
{
    const QString longText = QStringLiteral("Kundenbesuch Bahnhofstrasse 1, Besprechung der Offerte 2025");
    struct Case {
        const char *name;
        std::function<IFirestoreDocumentPtr()> document; // made under the key Key/IV
        std::string message;
    };
    const std::string failed = "Entschlüsselung fehlgeschlagen: falscher Schlüssel oder beschädigte Daten";
    auto saved = [](const std::shared_ptr<TSyncDoc> &doc) {
        doc->PersSID = "P1";
        doc->PI = {45678, 80000, 90000};
        return TFirestoreDocument::CreateFromJSONObj(
            TJSON::parse(JSONText(doc->SaveObjectToDocument({omSupressSaveDefVal})->AsJSON())));
    };
    auto withBlob = [&](const QString &id, const QString &blob) {
        UseKey(Key, IV);
        auto doc = std::make_shared<TSyncDoc>(Account, "D", "U", "I", QStringLiteral("demo-horalog"),
                                              QStringLiteral("(default)"), id);
        const IFirestoreDocumentPtr out = saved(doc);
        out->AddOrUpdateField("Blob", TFirestoreValue::SetString(blob));
        return out;
    };
    const Case cases[] = {
        {"another key",
         [&] {
             UseKey(Bytes(32, 9), IV);
             return saved(NewDoc({longText, "x"}));
         },
         failed},
        {"another vector",
         [&] {
             UseKey(Key, Bytes(16, 9));
             return saved(NewDoc({longText, "x"}));
         },
         failed},
        {"clear text of a sender without key", [&] { return withBlob(QString(), "Sitzung\x17" "Bern"); }, failed},
        {"clear text that is Base64", [&] { return withBlob(QString(), "Test"); }, failed},
        {"broken Base64", [&] { return withBlob(QString(), "AAAA*AAAAAAAAAAAAAAAAAAAAA=="); }, failed},
        {"id of fewer than 16 bytes", [&] { return withBlob(QStringLiteral("ABCDEFGHIJKLMNOPQRST"), "AAAAAAAAAAAAAAAAAAAAAA=="); },
         "Too small ID"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const IFirestoreDocumentPtr wire = c.document();
        UseKey(Key, IV);
        TSyncDoc doc;
        EXPECT_EQ(MessageOf<std::exception>([&] { doc.LoadObjectFromDocument(wire, {}); }), c.message);
        EXPECT_TRUE(doc.Blob.isEmpty());
        EXPECT_EQ(doc.GetPS(), TSyncDoc::TPS{});
        EXPECT_TRUE(doc.PersSID.isEmpty());
        EXPECT_EQ(doc.PI, TSyncDoc::TPI{});
        EXPECT_ANY_THROW(TSyncDoc::LoadFromDocument(wire));
    }
}
