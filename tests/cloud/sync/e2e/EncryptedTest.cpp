// With a sync key on both installations the texts travel encrypted: the other installation
// reads them, the cloud holds no clear text, and the openssl tool decrypts the stored "Blob" with
// the key and the document's own vector (its id's bytes XOR the key's vector).
#include "tests/cloud/sync/e2e/EndToEndSupport.h"

using namespace SyncE2E;

namespace {

QByteArray Bytes(int n, int seed)
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char((i * 31 + seed * 11 + 5) & 0xFF);
    return b;
}

const QByteArray Key = Bytes(32, 3);
const QByteArray IV = Bytes(16, 4);

const char *const Decrypt = R"PY(
import subprocess, sys
alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-"
doc_id, key_hex, iv_hex, blob = sys.argv[1:5]
bits, count, raw = 0, 0, bytearray()
for ch in doc_id:
    bits = (bits << 6) | alphabet.index(ch)
    count += 6
    if count >= 8:
        count -= 8
        raw.append((bits >> count) & 0xFF)
vector = bytes(a ^ b for a, b in zip(raw[:16], bytes.fromhex(iv_hex)))
clear = subprocess.run(["openssl", "enc", "-d", "-aes-256-cbc", "-a", "-A", "-K", key_hex, "-iv", vector.hex()],
                       input=blob.encode(), capture_output=True, check=True).stdout
print(clear.decode("utf-8"))
)PY";

class Encrypted : public EndToEnd {
protected:
    QString KeyText() const override
    {
        return QString::fromLatin1(Key.toBase64()) + QLatin1Char('#') + QString::fromLatin1(IV.toBase64());
    }
};

} // namespace

TEST_F(Encrypted, TheOtherInstallationReadsWhatTheCloudHoldsOnlyEncrypted)
{
    StartBoth();
    const QString text = QString::fromUtf8("Vertrauliche Sitzung bei Müller");
    ASSERT_TRUE(Book(*A, 8, 1, text));
    ASSERT_TRUE(WaitForSql(*B, QStringLiteral("SELECT Text FROM Journal"), text));
    const QJsonArray docs = CloudDocs(Account);
    ASSERT_EQ(docs.size(), 1);
    const QString blob = docs[0].toObject().value(QStringLiteral("fields")).toObject().value(QStringLiteral("Blob"))
                             .toObject().value(QStringLiteral("stringValue")).toString();
    ASSERT_FALSE(blob.isEmpty());
    EXPECT_FALSE(blob.contains(QStringLiteral("Sitzung")));
    EXPECT_FALSE(QByteArray::fromBase64(blob.toLatin1()).contains("Sitzung"));
    EXPECT_EQ(Python(Decrypt, {DocId(docs[0]), QString::fromLatin1(Key.toHex()), QString::fromLatin1(IV.toHex()), blob}),
              text);
    // The key text is in no audit entry of either installation.
    EXPECT_FALSE(A->Sql(QStringLiteral("SELECT group_concat(Message) FROM AuditTrail")).contains(KeyText().left(20)));
    EXPECT_FALSE(B->Sql(QStringLiteral("SELECT group_concat(Message) FROM AuditTrail")).contains(KeyText().left(20)));
}
