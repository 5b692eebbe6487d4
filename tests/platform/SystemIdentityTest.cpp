/*
 * Checks the text that identifies an installation and the MD5 made from it. The text joins the
 * mainboard values, the id of the root volume and the user id; SystemInfoFrom takes the two
 * folders and the user id as arguments, so the tests can use made-up ones. Expected values come
 * from independent tools such as stat, python3 and id, which must be installed. Failed reads do
 * not stop the text but become part of it, so they change the identity too.
 */
#include "platform/SystemIdentity.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

void writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

// The root file system id as the independent "stat" tool prints it (16 hex digits), folded
// to the 32 bits the identity uses.
QString foldedFsid(const QString &path)
{
    // With -f stat describes the file system, and %i prints its id in hex.
    const QString hex = TestSupport::Run(QStringLiteral("stat"), {QStringLiteral("-f"), QStringLiteral("-c"), QStringLiteral("%i"), path});
    bool ok = false;
    const quint64 v = hex.toULongLong(&ok, 16);
    EXPECT_TRUE(ok) << hex.toStdString();
    // Upper and lower half are combined by XOR: 0123456789abcdef gives 01234567 ^ 89abcdef =
    // 88888888.
    const quint32 folded = static_cast<quint32>(v >> 32) ^ static_cast<quint32>(v & 0xffffffffu);
    // Padded to eight digits, so ab becomes 000000AB.
    return QStringLiteral("%1").arg(folded, 8, 16, QLatin1Char('0')).toUpper();
}

} // namespace

TEST(SystemIdentity, BoardValuesThenBlankThenRootVolumeId)
{
    const QString board = TestSupport::NewTempDir();
    writeFile(board + QStringLiteral("/board_vendor"), "ASUSTeK COMPUTER INC.\n");
    writeFile(board + QStringLiteral("/board_name"), "PRIME B450M-A\n");
    writeFile(board + QStringLiteral("/board_version"), "Rev X.0x\n");
    writeFile(board + QStringLiteral("/board_serial"), "190436776801234\n");
    const QString root = TestSupport::NewTempDir();

    const QString info = TInstance::SystemInfoFrom(board, root, 1000);
    // The board values lose their line ends and follow each other without a separator; one blank
    // ends them, before the volume part.
    EXPECT_EQ(info, QStringLiteral("ASUSTeK COMPUTER INC.PRIME B450M-ARev X.0x190436776801234 /:") + foldedFsid(root) +
                        QStringLiteral(" UID 1000"));
}

TEST(SystemIdentity, MissingValuesAreEmptyAndFailuresBecomePartOfTheText)
{
    const QString root = TestSupport::NewTempDir();
    const QString fsid = foldedFsid(root);
    struct Case {
        const char *name;
        QStringList files;       // written with content "V<index>"
        QString directoryEntry;  // an entry that exists but cannot be read as a file
        QString expected;        // before the volume part
    };
    // A failed read ends the board part: the message takes the place of the closing blank, and
    // values read before it stay. With an unreadable vendor the Va of board_name is therefore
    // missing, as the vendor comes first.
    const Case cases[] = {
        {"no board folder at all", {}, QString(), QStringLiteral(" ")},
        {"only vendor and serial", {QStringLiteral("board_vendor"), QStringLiteral("board_serial")}, QString(),
         QStringLiteral("VaVb ")},
        {"unreadable serial", {QStringLiteral("board_vendor"), QStringLiteral("board_name")},
         QStringLiteral("board_serial"), QStringLiteral("VaVbGet MotherbordInfo failed: Is a directory")},
        {"unreadable vendor", {QStringLiteral("board_name")}, QStringLiteral("board_vendor"),
         QStringLiteral("Get MotherbordInfo failed: Is a directory")},
    };
    for (const Case &c : cases) {
        // The folder id is created below just when a case puts something in it, so the first case
        // runs without one.
        const QString board = TestSupport::NewTempDir() + QStringLiteral("/id");
        if (!c.files.isEmpty() || !c.directoryEntry.isEmpty())
            QDir().mkpath(board);
        char letter = 'a';
        // The letter advances with each file in list order, so the first holds Va and the second
        // Vb.
        for (const QString &f : c.files)
            writeFile(board + QLatin1Char('/') + f, QByteArray("V") + letter++ + '\n');
        if (!c.directoryEntry.isEmpty())
            QDir().mkpath(board + QLatin1Char('/') + c.directoryEntry);
        EXPECT_EQ(TInstance::SystemInfoFrom(board, root, 0), c.expected + QStringLiteral("/:") + fsid + QStringLiteral(" UID 0"))
            << c.name;
    }
    // Both parts missing: the board part is just the blank, and the error text replaces the volume
    // part including its /: prefix.
    EXPECT_EQ(TInstance::SystemInfoFrom(TestSupport::NewTempDir() + QStringLiteral("/none"),
                                        TestSupport::NewTempDir() + QStringLiteral("/missing-root"), 1001),
              QStringLiteral(" Get MainHDSerialNo failed: No such file or directory UID 1001"));
}

TEST(SystemIdentity, IdentifierIsLowerCaseMd5OfTheUtf8Text)
{
    const QString texts[] = {QStringLiteral("Bäckerei AG Mainboard 4711 /:0A1B2C3D"), QStringLiteral(" /:00000000")};
    // Python hashes the raw UTF-8 bytes from its input, so the umlaut checks the encoding as well.
    for (const QString &text : texts) {
        const QString viaPython = TestSupport::Run(
            QStringLiteral("python3"),
            {QStringLiteral("-c"), QStringLiteral("import hashlib,sys; print(hashlib.md5(sys.stdin.buffer.read()).hexdigest())")},
            nullptr, text.toUtf8());
        EXPECT_EQ(TInstance::SystemIDOf(text), viaPython);
    }
    const QString id = TInstance::GetCurrentSystemID();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(id).hasMatch()) << id.toStdString();
    EXPECT_EQ(id, TInstance::SystemIDOf(TInstance::GetCurrentSystemInfo()));
}

// The database folder is per system user: two users of one computer are two installations and
// must not take each other's documents for their own. One user keeps one identity.
TEST(SystemIdentity, EachSystemUserOfOneComputerIsAnInstallationOfItsOwn)
{
    const QString board = TestSupport::NewTempDir();
    writeFile(board + QStringLiteral("/board_vendor"), "Vendor\n");
    writeFile(board + QStringLiteral("/board_serial"), "4711\n");
    const QString root = TestSupport::NewTempDir();

    // Board and root are the same, so the user id alone makes the difference.
    const QString anna = TInstance::SystemIDOf(TInstance::SystemInfoFrom(board, root, 1000));
    const QString beat = TInstance::SystemIDOf(TInstance::SystemInfoFrom(board, root, 1001));
    EXPECT_NE(anna, beat);
    EXPECT_EQ(anna, TInstance::SystemIDOf(TInstance::SystemInfoFrom(board, root, 1000)));

    // This process's identity names its effective user, as the id tool reports it.
    const QString uid = TestSupport::Run(QStringLiteral("id"), {QStringLiteral("-u")});
    EXPECT_TRUE(TInstance::GetCurrentSystemInfo().endsWith(QStringLiteral(" UID ") + uid))
        << TInstance::GetCurrentSystemInfo().toStdString();
    EXPECT_EQ(TInstance::GetCurrentSystemID(), TInstance::GetCurrentSystemID());
}
