/*
 * Checks TIniFile against files on disk: text it wrote is compared as raw text and read back
 * through a second object, and text written by hand is parsed. The tests share no state, since
 * they work in temporary folders of their own.
 */
#include "platform/IniFile.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {
QString readAll(const QString &f)
{
    QFile file(f);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}
} // namespace

TEST(IniFile, WritesAndReadsTheSectionWithTheEmptyName)
{
    const QString f = TestSupport::NewTempDir() + "/sub/Horalog.ini";
    {
        // The scope ends the writer before the file is read, so the checks see what reached the
        // disk.
        TIniFile ini(f);
        ini.WriteString("", "DBSLPath", "/data/Zürich db/");
        ini.WriteBool("", "InstallFlag", true);
        ini.WriteString("Other", "DBSLPath", "elsewhere");
    }
    const QString text = readAll(f);
    EXPECT_TRUE(text.startsWith("[]\nDBSLPath=/data/Zürich db/\nInstallFlag=1\n")) << text.toStdString();

    TIniFile again(f);
    EXPECT_EQ(again.ReadString("", "dbslpath"), "/data/Zürich db/");
    EXPECT_TRUE(again.ReadBool("", "InstallFlag"));
    EXPECT_EQ(again.ReadString("other", "DBSLPath"), "elsewhere");
    EXPECT_EQ(again.ReadString("", "Missing", "dflt"), "dflt");
    EXPECT_FALSE(again.ValueExists("", "Missing"));
}

TEST(IniFile, MissingFileReadsEmptyAndForeignLinesAreIgnored)
{
    const QString dir = TestSupport::NewTempDir();
    TIniFile none(dir + "/absent.ini");
    EXPECT_EQ(none.ReadString("", "DBSLPath"), "");
    EXPECT_FALSE(none.ReadBool("", "InstallFlag"));

    QFile f(dir + "/hand.ini");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // stray=1 stands before the first header and so belongs to no section, not even the one with
    // the empty name.
    f.write("stray=1\n; comment\n[]\r\n DBSLPath = /x/ \r\nnoequals\nInstallFlag=0\n");
    f.close();
    TIniFile ini(dir + "/hand.ini");
    EXPECT_EQ(ini.ReadString("", "DBSLPath"), "/x/");
    EXPECT_FALSE(ini.ValueExists("", "stray"));
    // The default is true, so false can only come from the stored 0.
    EXPECT_FALSE(ini.ReadBool("", "InstallFlag", true));
}

TEST(IniFile, ValueWithLineBreakCannotInjectAKey)
{
    const QString f = TestSupport::NewTempDir() + "/x.ini";
    // The line break comes back as a blank, so the text stays one value instead of becoming a
    // second line with a key.
    TIniFile(f).WriteString("", "DBSLPath", "/a\nInstallFlag=1");
    TIniFile ini(f);
    EXPECT_FALSE(ini.ValueExists("", "InstallFlag"));
    EXPECT_EQ(ini.ReadString("", "DBSLPath"), "/a InstallFlag=1");
}
