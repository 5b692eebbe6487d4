/*
 * Checks TRegistry, which answers registry-style key and value queries from a text file. The tests
 * replace or remove the file at TRegistry::FileName(), a path they share, so each sets up the
 * state it needs before it opens a key. Reads go to the key last opened with success, and yield
 * the default or an empty string when no key is open or the value is missing.
 */
#include "platform/Registry.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

void writeRegistry(const QByteArray &text)
{
    QDir().mkpath(QFileInfo(TRegistry::FileName()).absolutePath());
    QFile f(TRegistry::FileName());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

} // namespace

TEST(Registry, WithoutTheFileNoKeyExists)
{
    // The file may remain from another test, since none of them removes it afterwards.
    QFile::remove(TRegistry::FileName());
    TRegistry reg;
    EXPECT_FALSE(reg.OpenKeyReadOnly(QStringLiteral("Software\\Brandvik Business Solution\\Hora Log")));
    EXPECT_EQ(reg.ReadString(QStringLiteral("DBPath")), QString());
    EXPECT_FALSE(reg.ValueExists(QStringLiteral("DBPath")));
}

TEST(Registry, KeysAndValuesCompareLikeTheRegistry)
{
    // The first header begins with a backslash, the second does not, and keys without one open
    // both.
    writeRegistry("[\\Software\\Brandvik Business Solution\\Hora Log]\n"
                  "DBPath=/home/anna/HoraLog Daten\n"
                  "Zahl=12\n"
                  "Text=zwölf\n"
                  "\n"
                  "[Software\\Brandvik Business Solution\\Hora Log\\Calendar]\n"
                  "Freedays=1.1.;2.1.\n");
    struct Case {
        QString key;
        bool opens;
        QString dbPath;
    };
    // The fourth case is a parent that has no header of its own, so it does not open although keys
    // below it exist.
    const Case cases[] = {
        {QStringLiteral("Software\\Brandvik Business Solution\\Hora Log"), true, QStringLiteral("/home/anna/HoraLog Daten")},
        {QStringLiteral("\\SOFTWARE\\brandvik business solution\\HORA LOG\\"), true, QStringLiteral("/home/anna/HoraLog Daten")},
        {QStringLiteral("Software\\Brandvik Business Solution\\Hora Log\\Calendar"), true, QString()},
        {QStringLiteral("Software\\Brandvik Business Solution"), false, QString()},
        {QString(), false, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        TRegistry reg;
        EXPECT_EQ(reg.OpenKeyReadOnly(c.key), c.opens);
        EXPECT_EQ(reg.ReadString(QStringLiteral("dbpath")), c.dbPath);
    }
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("Software\\Brandvik Business Solution\\Hora Log")));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Zahl")), 12);
    // zwölf is no number, so the default -1 comes back.
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Text"), -1), -1);
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Fehlt"), 7), 7);
    EXPECT_FALSE(reg.ValueExists(QStringLiteral("Freedays"))); // a value of the sub-key, not of this one
    // A failed open keeps the key that is open.
    EXPECT_FALSE(reg.OpenKeyReadOnly(QStringLiteral("Software\\Andere")));
    EXPECT_EQ(reg.ReadString(QStringLiteral("DBPath")), QStringLiteral("/home/anna/HoraLog Daten"));
    reg.CloseKey();
    EXPECT_EQ(reg.ReadString(QStringLiteral("DBPath")), QString());
}
