/*
 * Checks the ZIP writer and reader against each other and against outside tools: archives made
 * here must pass Python's zipfile and unzip, and archives made by zip and Python must open here.
 * The helpers build repeatable sample data, run those tools and turn a thrown EZipError into its
 * text. A writer's archive has to be closed before it can be read, as no file appears until then.
 * Damaged archives, wrong passwords and entry names that climb out of the target folder must end
 * in an error.
 */
#include "base/ZipArchive.h"

#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Pasted unquoted into shell command lines, so it must hold no blank or shell metacharacter, and
// not the text ZIP, which is replaced in the same command afterwards.
const QString Password = QStringLiteral("Archiv-Pass.2511x");

// A device that can be read only once, front to back, like a pipe.
class SequentialSource : public QIODevice {
public:
    explicit SequentialSource(const QByteArray &data) : fData(data) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }
    // The base class adds what it has already pulled into its own read buffer. fPos has moved past
    // those bytes, so without that term they would be missing from the count.
    qint64 bytesAvailable() const override { return fData.size() - fPos + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *data, qint64 maxlen) override
    {
        const qint64 n = qMin<qint64>(maxlen, fData.size() - fPos);
        memcpy(data, fData.constData() + fPos, size_t(n));
        fPos += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray fData;
    qint64 fPos = 0;
};

QByteArray DatabaseLike(int size, int seed)
{
    // Partly repetitive, partly noisy, like a database page file: deflate has work to do but
    // cannot shrink it to nothing.
    QByteArray b;
    b.reserve(size);
    quint32 x = 2463534242u + quint32(seed);
    while (b.size() < size) {
        x ^= x << 13; x ^= x >> 17; x ^= x << 5;
        if (x % 3 == 0)
            b.append(QByteArray::number(x % 100000)).append(";Journal;Kostenstelle;");
        else
            b.append(char(x & 0xFF));
    }
    // The last round can overshoot: starting at size - 1, up to five digits and the 22 characters
    // of text end 26 bytes too far.
    b.truncate(size);
    return b;
}

QString Sha(const QByteArray &b) { return QString::fromLatin1(QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex()); }

QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    // The marker for a file that can't be opened differs from an empty result, so comparing a
    // missing file with an empty entry still fails.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void WriteFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(data), data.size());
}

struct Entry { QString name; QByteArray data; };

// Covers text that shrinks well, an empty entry, one of 1.5 million bytes inside a folder, and a
// name outside ASCII.
QList<Entry> SampleEntries()
{
    return {
        {QStringLiteral("Problemreport.txt"), QStringLiteral("Beschreibung: Absturz beim Drucken\r\n").toUtf8().repeated(40)},
        {QStringLiteral("leer.txt"), QByteArray()},
        {QStringLiteral("Daten/Horalog.sdb"), DatabaseLike(1500000, 1)}, // several pieces
        {QStringLiteral("Übersicht März.txt"), QByteArray("Umlaute im Namen")},
    };
}

// What Python's zipfile reads from an archive: "name flag sha256" per entry, or the error.
QStringList PythonRead(const QString &zip, const QByteArray &password)
{
    // The password travels as hex so that bytes such as 0x80 reach Python unchanged; an empty one
    // is not set. testzip stops at the first entry with a bad CRC, before a result line is
    // printed, so a failure gives a single line. Exceptions are caught and printed too, leaving
    // exit code 0.
    const QString script = QStringLiteral(
        "import sys, zipfile, hashlib\n"
        "pw = bytes.fromhex(sys.argv[2])\n"
        "try:\n"
        "    with zipfile.ZipFile(sys.argv[1]) as z:\n"
        "        if pw: z.setpassword(pw)\n"
        "        bad = z.testzip()\n"
        "        if bad: print('BAD', bad); sys.exit(0)\n"
        "        for i in z.infolist():\n"
        "            print(i.filename, i.flag_bits & 1, hashlib.sha256(z.read(i)).hexdigest(), sep='|')\n"
        "except Exception as e:\n"
        "    print('ERROR', type(e).__name__)\n");
    int rc = -1;
    const QString out = TestSupport::Run(QStringLiteral("python3"),
                                         {QStringLiteral("-c"), script, zip, QString::fromLatin1(password.toHex())}, &rc);
    EXPECT_EQ(rc, 0);
    // Callers compare whole lists, which needs Run's output without a newline at the end;
    // otherwise the split would add an empty last string.
    return out.split(QLatin1Char('\n'));
}

QStringList Expected(const QList<Entry> &entries, bool encrypted)
{
    QStringList lines;
    for (const Entry &e : entries)
        lines << QStringLiteral("%1|%2|%3").arg(e.name).arg(encrypted ? 1 : 0).arg(Sha(e.data));
    return lines;
}

// -t unpacks the entries and checks their CRCs without writing files; exit code 0 means that all
// passed. On entries without encryption the password has no effect.
int UnzipTest(const QString &zip, const QString &password)
{
    int rc = -1;
    TestSupport::Run(QStringLiteral("unzip"), {QStringLiteral("-t"), QStringLiteral("-P"), password, zip}, &rc);
    return rc;
}

std::shared_ptr<IZipCryptor> Cryptor() { return std::make_shared<TPKWAREZipCryptor>(); }

// An empty result means that call threw nothing. Only EZipError is caught; another exception type
// passes through and fails the test.
template <typename Call>
QString ZipErrorOf(Call &&call)
{
    try {
        call();
    } catch (const EZipError &e) {
        return e.Message();
    }
    return QString();
}

} // namespace

TEST(ZipArchive, WrittenArchivesPassUnzipAndPythonAndReadBack)
{
    enum Source { File, Bytes, Sequential };
    struct Config { bool encrypted; TZipCompression method; Source source; bool toMemory; };
    const Config configs[] = {
        {true, TZipCompression::zcDeflate, File, false},
        {true, TZipCompression::zcDeflate, Bytes, true},
        {true, TZipCompression::zcDeflate, Sequential, false}, // needs data descriptors
        {true, TZipCompression::zcStored, File, true},
        {true, TZipCompression::zcStored, Sequential, true},
        {false, TZipCompression::zcDeflate, Sequential, false},
        {false, TZipCompression::zcStored, Bytes, false},
    };
    const QList<Entry> entries = SampleEntries();
    const QString dir = TestSupport::NewTempDir();
    for (const QString &sub : {QStringLiteral("src"), QStringLiteral("src/Daten")})
        QDir().mkpath(dir + "/" + sub);
    for (const Entry &e : entries)
        WriteFile(dir + "/src/" + e.name, e.data);

    int n = 0;
    for (const Config &c : configs) {
        const QString zip = dir + QStringLiteral("/a%1.zip").arg(n++);
        SCOPED_TRACE(zip.toStdString());
        // Declared before the writer that writes into it, so it is destroyed after it.
        QBuffer memory;
        memory.open(QIODevice::ReadWrite);
        {
            std::unique_ptr<TZipWriter> w = c.toMemory ? std::make_unique<TZipWriter>(memory)
                                                       : std::make_unique<TZipWriter>(zip);
            if (c.encrypted)
                w->SetEncryption(Cryptor(), Password);
            for (const Entry &e : entries) {
                if (c.source == File) {
                    w->AddFile(dir + "/src/" + e.name, e.name, c.method);
                } else if (c.source == Bytes) {
                    w->AddBytes(e.data, e.name, c.method);
                } else {
                    SequentialSource s(e.data);
                    w->AddStream(s, e.name, c.method);
                }
            }
            w->Close();
        }
        // The outside tools need a path, so an archive built in memory is saved under the name a
        // file archive would have.
        if (c.toMemory)
            WriteFile(zip, memory.data());

        EXPECT_EQ(PythonRead(zip, Password.toLatin1()), Expected(entries, c.encrypted));
        EXPECT_EQ(UnzipTest(zip, Password), 0);
        if (c.encrypted) {
            // A wrong password fails the one-byte check (RuntimeError) or, once in 256 archives
            // where that byte happens to match, the CRC of the garbled data (BAD, or a
            // decompression error); either way nothing is read back.
            const QStringList wrong = PythonRead(zip, "falsch");
            ASSERT_EQ(wrong.size(), 1) << wrong.join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(wrong.first().startsWith(QLatin1String("ERROR ")) || wrong.first().startsWith(QLatin1String("BAD ")))
                << wrong.first().toStdString();
            EXPECT_NE(UnzipTest(zip, QStringLiteral("falsch")), 0);
            // The stored configs give this check its force: without encryption their first entry
            // would hold the phrase byte for byte.
            EXPECT_FALSE(ReadFile(zip).contains("Beschreibung: Absturz")); // nothing readable in the clear
        }

        TZipReader r(zip);
        r.SetEncryption(Cryptor(), Password);
        ASSERT_EQ(r.FileCount(), entries.size());
        for (int i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(r.FileNames()[i], entries[i].name);
            EXPECT_EQ(r.FileInfo(i).IsEncrypted(), c.encrypted);
            // The header in front of encrypted data holds a check byte taken from the CRC. A
            // source that can be read only once yields its CRC at the end, too late for that, so
            // the entry takes the descriptor form. Unencrypted entries from the same source are
            // expected without one.
            EXPECT_EQ(r.FileInfo(i).HasDataDescriptor(), c.encrypted && c.source == Sequential);
            EXPECT_TRUE(r.Read(entries[i].name) == entries[i].data) << entries[i].name.toStdString();
        }
    }
}

// Only the euro sign tells Windows-1252 from Latin-1 here: ü and ö are 0xFC and 0xF6 in both, but
// € is 0x80 in Windows-1252 and absent from Latin-1.
TEST(ZipArchive, PasswordBecomesWindows1252BytesNotUtf8)
{
    const QString password = QStringLiteral("Grüezi€Passwörter");
    const QString zip = TestSupport::NewTempDir() + QStringLiteral("/ansi.zip");
    TZipWriter w(zip);
    w.SetEncryption(Cryptor(), password);
    w.AddBytes(QByteArray("Inhalt"), QStringLiteral("a.txt"));
    w.Close();
    const QString line = QStringLiteral("a.txt|1|") + Sha("Inhalt");
    // The literal is split after the first escape because the following e is a hex digit and would
    // be read as part of it.
    EXPECT_EQ(PythonRead(zip, QByteArray("Gr\xfc" "ezi\x80Passw\xf6rter")), QStringList{line});
    // The UTF-8 bytes are a wrong password: the one-byte check refuses them, or in one archive of
    // 256 the garbled data fails its CRC or inflation; either way the content is not read back.
    const QStringList wrong = PythonRead(zip, password.toUtf8());
    ASSERT_EQ(wrong.size(), 1) << wrong.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(wrong.first().startsWith(QLatin1String("ERROR ")) || wrong.first().startsWith(QLatin1String("BAD ")))
        << wrong.first().toStdString();
}

TEST(ZipArchive, ArchivesOfTheZipToolOpenWithOurReader)
{
    const QString dir = TestSupport::NewTempDir();
    const QString src = dir + QStringLiteral("/src");
    const QList<Entry> files = {
        {QStringLiteral("bericht.txt"), QByteArray("Arbeitszeit 08:00-12:00\n").repeated(500)},
        {QStringLiteral("leer.dat"), QByteArray()},
        {QStringLiteral("sub/db.sdb"), DatabaseLike(700000, 2)},
    };
    for (const Entry &e : files)
        WriteFile(src + "/" + e.name, e.data);

    // Info-ZIP's zip encrypts in one pass and so always puts data descriptors after encrypted
    // entries (the password check byte is then the file time's); written to a pipe it does so
    // for plain entries too.
    struct Case { const char *what; QString command; bool encrypted; bool descriptor; };
    // PW and ZIP are placeholders; the replacement is case-sensitive, so the command name zip
    // stays. -0 stores without compression, and -r also adds an entry for the folder sub, so an
    // archive can hold more entries than the list and lookup goes by name.
    const Case cases[] = {
        {"deflate", QStringLiteral("zip -q -r -P PW ZIP bericht.txt leer.dat sub"), true, true},
        {"stored", QStringLiteral("zip -q -r -0 -P PW ZIP bericht.txt leer.dat sub"), true, true},
        {"plain", QStringLiteral("zip -q -r ZIP bericht.txt leer.dat sub"), false, false},
        {"piped", QStringLiteral("zip -q - bericht.txt leer.dat sub/db.sdb | cat > ZIP"), false, true},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString zip = dir + QStringLiteral("/z%1.zip").arg(n++);
        int rc = -1;
        // cd makes the stored names relative to src. PW is replaced first: the archive path, which
        // comes in afterwards, may contain those letters by chance and must stay as it is.
        TestSupport::Run(QStringLiteral("sh"), {QStringLiteral("-c"),
                         QStringLiteral("cd '%1' && ").arg(src)
                         + QString(c.command).replace(QLatin1String("PW"), Password).replace(QLatin1String("ZIP"), zip)}, &rc);
        ASSERT_EQ(rc, 0);

        TZipReader r(zip);
        r.SetEncryption(Cryptor(), Password);
        // n has already moved on, so z0.zip is unpacked into out1.
        const QString out = dir + QStringLiteral("/out%1").arg(n);
        for (const Entry &e : files) {
            const int i = r.IndexOf(e.name);
            ASSERT_GE(i, 0) << e.name.toStdString();
            EXPECT_EQ(r.FileInfo(i).IsEncrypted(), c.encrypted);
            // The descriptor flag of the empty entry is left open; its encryption flag and content
            // are still checked.
            if (!e.data.isEmpty()) {
                EXPECT_EQ(r.FileInfo(i).HasDataDescriptor(), c.descriptor);
            }
            const QString written = r.Extract(e.name, out);
            EXPECT_EQ(written, out + "/" + e.name);
            EXPECT_TRUE(ReadFile(written) == e.data) << e.name.toStdString();
        }
        if (c.encrypted) {
            TZipReader wrong(zip);
            wrong.SetEncryption(Cryptor(), QStringLiteral("falsch"));
            const QString target = dir + QStringLiteral("/wrong%1.txt").arg(n);
            // The text is not compared, because a wrong password can be caught by the check byte
            // or, when that matches by chance, only later in the data. In both cases the target
            // must not remain.
            const QString err = ZipErrorOf([&] { wrong.ExtractToFile(QStringLiteral("bericht.txt"), target); });
            EXPECT_FALSE(err.isEmpty());
            EXPECT_FALSE(QFile::exists(target));
            // Without SetEncryption the archive still opens; the error comes with reading an
            // encrypted entry.
            TZipReader none(zip);
            EXPECT_EQ(ZipErrorOf([&] { none.Read(QStringLiteral("bericht.txt")); }),
                      QStringLiteral("Eintrag bericht.txt ist verschlüsselt, aber kein Passwort angegeben"));
        }
    }
}

TEST(ZipArchive, DamagedArchivesRaiseAndLeaveNoFileBehind)
{
    const QString dir = TestSupport::NewTempDir();
    const QByteArray data = DatabaseLike(300000, 3);
    auto make = [&](bool encrypted, TZipCompression method) {
        QBuffer b;
        b.open(QIODevice::ReadWrite);
        TZipWriter w(b);
        if (encrypted)
            w.SetEncryption(Cryptor(), Password);
        w.AddBytes(data, QStringLiteral("Horalog.sdb"), method);
        w.Close();
        return b.data();
    };
    const QByteArray plainDeflate = make(false, TZipCompression::zcDeflate);
    const QByteArray plainStored = make(false, TZipCompression::zcStored);
    const QByteArray encDeflate = make(true, TZipCompression::zcDeflate);
    // b is taken by value, so the archive passed in stays intact. XOR with 0x40 changes a single
    // bit.
    auto flip = [](QByteArray b, int pos) { b[pos] = char(b[pos] ^ 0x40); return b; };

    struct Case { const char *what; QByteArray bytes; };
    // The text is 105 bytes long, more than the 22 bytes of an end record, so it fails by content
    // and not by length. Cutting an archive in half loses the directory at its end. In an archive
    // without a comment, the last six bytes are the directory's offset (4) and the comment length
    // (2), so size - 6 hits the offset's lowest byte and the flip moves it by 64.
    const Case cases[] = {
        {"not a zip", QByteArray("Dies ist kein ZIP-Archiv, nur Text.").repeated(3)},
        {"too short", QByteArray("PK")},
        {"truncated", plainDeflate.left(plainDeflate.size() / 2)},
        {"flipped deflate byte", flip(plainDeflate, 40000)},
        {"flipped stored byte", flip(plainStored, 40000)},
        {"flipped encrypted byte", flip(encDeflate, 40000)},
        {"central directory points past its end", flip(plainStored, plainStored.size() - 6)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString zip = dir + QStringLiteral("/damaged.zip");
        WriteFile(zip, c.bytes);
        // All cases share this path, so a file left by one would also fail those after it.
        const QString target = dir + QStringLiteral("/restored.sdb");
        const QString err = ZipErrorOf([&] {
            // Both opening and extracting sit inside the call, so it does not matter which of the
            // two notices the damage.
            TZipReader r(zip);
            r.SetEncryption(Cryptor(), Password);
            r.ExtractToFile(QStringLiteral("Horalog.sdb"), target);
        });
        EXPECT_FALSE(err.isEmpty());
        EXPECT_FALSE(QFile::exists(target));
    }
    // Stored data has no structure of its own that could break, so a changed byte shows only in
    // the CRC and the message is known exactly.
    WriteFile(dir + "/s.zip", flip(plainStored, 40000));
    TZipReader r(dir + "/s.zip");
    EXPECT_EQ(ZipErrorOf([&] { r.Read(QStringLiteral("Horalog.sdb")); }),
              QStringLiteral("Eintrag Horalog.sdb ist beschädigt (CRC-Fehler)"));
    EXPECT_EQ(ZipErrorOf([&] { r.Read(QStringLiteral("fehlt.txt")); }),
              QStringLiteral("Eintrag fehlt.txt nicht im ZIP-Archiv"));
}

TEST(ZipArchive, EntryNamesThatLeaveTheTargetFolderAreRefused)
{
    // An empty safe means refused. Backslashes count as separators, a single dot is dropped, and a
    // trailing slash is kept. a/../../boese.txt goes down one level and up two, ending above the
    // target; ./ has nothing left once the dot is gone.
    struct { QString name; QString safe; } cases[] = {
        {QStringLiteral("Horalog.sdb"), QStringLiteral("Horalog.sdb")},
        {QStringLiteral("sub/./a.txt"), QStringLiteral("sub/a.txt")},
        {QStringLiteral("sub\\a.txt"), QStringLiteral("sub/a.txt")},
        {QStringLiteral("ordner/"), QStringLiteral("ordner/")},
        {QStringLiteral("../boese.txt"), QString()},
        {QStringLiteral("a/../../boese.txt"), QString()},
        {QStringLiteral("..\\boese.txt"), QString()},
        {QStringLiteral("/etc/boese.txt"), QString()},
        {QStringLiteral("C:/boese.txt"), QString()},
        {QStringLiteral(""), QString()},
        {QStringLiteral("./"), QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SafeEntryPath(c.name), c.safe) << c.name.toStdString();

    // An archive made by another tool with such names: nothing lands outside the folder.
    const QString dir = TestSupport::NewTempDir();
    const QString zip = dir + QStringLiteral("/slip.zip");
    const QString script = QStringLiteral(
        "import sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
        "    for n in ['../boese.txt', 'x/../../boese2.txt', '/tmp/boese3.txt', 'gut/ok.txt']:\n"
        "        zi = zipfile.ZipInfo('tmp'); zi.filename = n\n"
        "        z.writestr(zi, 'Inhalt')\n");
    int rc = -1;
    TestSupport::Run(QStringLiteral("python3"), {QStringLiteral("-c"), script, zip}, &rc);
    ASSERT_EQ(rc, 0);
    TZipReader r(zip);
    ASSERT_EQ(r.FileCount(), 4);
    const QString target = dir + QStringLiteral("/ziel");
    // The first three names are the bad ones, in the order the script wrote them. The archive
    // opens despite them; the refusal comes from Extract.
    for (int i = 0; i < 3; ++i) {
        const QString name = r.FileNames()[i];
        EXPECT_EQ(ZipErrorOf([&] { r.Extract(name, target); }), QStringLiteral("Unzulässiger Name im ZIP-Archiv: ") + name);
    }
    EXPECT_EQ(ReadFile(r.Extract(QStringLiteral("gut/ok.txt"), target)), QByteArray("Inhalt"));
    // Resolved against ziel, both relative names would have ended up directly in dir.
    EXPECT_FALSE(QFile::exists(dir + "/boese.txt"));
    EXPECT_FALSE(QFile::exists(dir + "/boese2.txt"));

    TZipWriter w(dir + QStringLiteral("/neu.zip"));
    EXPECT_FALSE(ZipErrorOf([&] { w.AddBytes("x", QStringLiteral("../raus.txt")); }).isEmpty());
}

TEST(ZipArchive, UnfinishedArchiveIsNotCreatedAndClosedArchiveTakesNoMoreEntries)
{
    const QString dir = TestSupport::NewTempDir();
    const QString zip = dir + QStringLiteral("/halb.zip");
    {
        // Leaves the scope without Close, so the entry already added must not produce a file.
        TZipWriter w(zip);
        w.AddBytes("Inhalt", QStringLiteral("a.txt"));
    }
    EXPECT_FALSE(QFile::exists(zip));

    WriteFile(zip, "alte Sicherung");
    {
        TZipWriter w(zip);
        w.AddBytes("Inhalt", QStringLiteral("a.txt"));
        // A missing source file raises an error in the middle of the archive, and the writer then
        // goes out of scope unclosed.
        EXPECT_FALSE(ZipErrorOf([&] { w.AddFile(dir + QStringLiteral("/fehlt.txt")); }).isEmpty());
    }
    EXPECT_EQ(ReadFile(zip), QByteArray("alte Sicherung")); // the old file stays until Close succeeds

    TZipWriter w(zip);
    w.AddBytes("Inhalt", QStringLiteral("a.txt"));
    w.Close();
    EXPECT_EQ(ZipErrorOf([&] { w.AddBytes("mehr", QStringLiteral("b.txt")); }),
              QStringLiteral("Das ZIP-Archiv ist bereits geschlossen"));
    // The archive can be read while w still exists, and the refused b.txt has left no trace.
    EXPECT_EQ(TZipReader(zip).FileNames(), QStringList{QStringLiteral("a.txt")});
}
