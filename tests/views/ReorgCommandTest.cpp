// "&Datenbank reorganisieren..." in the main window: No changes nothing; Yes records the start,
// hands the service program "Reorg" and the database file and ends the program without storing
// the window settings; a service that cannot be started leaves Horalog running with a message.
#include "tests/data/CoreFixtures.h"
#include "data/MainData.h"
#include "views/MainForm.h"

#include <gtest/gtest.h>

using namespace CoreFixtures;

namespace {

class ReorgCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = TestSupport::NewTempDir();
        file = MakeDatabase(folder);
        ASSERT_TRUE(dm.CheckDatabase(file)) << dm.LastCheckText().toStdString();
        ASSERT_TRUE(dm.ConnectDB(false));
        dm.DBFileName = file; // what the start-up records for the file it opened
        dm.ServiceProgram = QDir(folder).filePath(QStringLiteral("bin/HLService"));
        DataMain = &dm;
        form = std::make_unique<TFormMain>();
        form->SetUser(QStringLiteral("SERVICE"), 0x3C3FFFF, 1, true);
        form->AskReorg = [this](const QString &text) {
            questions << text;
            return answer;
        };
        form->StartProgram = [this](const QString &program, const QStringList &arguments) {
            started << (QStringList{program} + arguments);
        };
        form->ShowMessage = [this](TMessageType type, const QString &text) {
            messages << QStringLiteral("%1|%2").arg(int(type)).arg(text);
        };
        form->Terminate = [this] { ++terminated; };
    }
    void TearDown() override
    {
        form.reset();
        DataMain = nullptr;
    }
    QString reorgAudit() const
    {
        return Sql(file, QStringLiteral("SELECT Trigger, Importancy, Message FROM AuditTrail "
                                        "WHERE Message LIKE '%Reorgani%' ORDER BY rowid"));
    }
    QString displayRows() const
    {
        return Sql(file, QStringLiteral("SELECT count(*) FROM Control WHERE CtrlName LIKE 'Display.%'"));
    }
    QString folder, file;
    TDataMain dm;
    std::unique_ptr<TFormMain> form;
    bool answer = false;
    QStringList questions, messages;
    QList<QStringList> started;
    int terminated = 0;
};

} // namespace

TEST_F(ReorgCommand, NoLeavesEverythingAsItWas)
{
    form->MenuReorg->trigger();
    EXPECT_EQ(questions, QStringList{QStringLiteral("Soll Horalog beendet und der Reorganizer gestartet werden?")});
    EXPECT_TRUE(started.isEmpty());
    EXPECT_EQ(terminated, 0);
    EXPECT_EQ(reorgAudit(), QString());
}

TEST_F(ReorgCommand, YesRecordsStartsTheServiceAndEndsWithoutWindowSettings)
{
    answer = true;
    form->MenuReorg->trigger();
    EXPECT_EQ(reorgAudit(), QStringLiteral("0|3|Datenbank-Reorganisation gestartet für ") + file);
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started[0], (QStringList{dm.ServiceProgramPath(), QStringLiteral("Reorg"), file}));
    EXPECT_EQ(terminated, 1);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(displayRows(), QStringLiteral("0"));

    // Closing the window the usual way would have stored them.
    form->close();
    EXPECT_NE(displayRows(), QStringLiteral("0"));
}

TEST_F(ReorgCommand, AServiceThatCannotStartLeavesHoralogRunning)
{
    answer = true;
    form->StartProgram = nullptr; // the real start, of a program that is not there
    form->MenuReorg->trigger();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("%1|Der Reorganizer konnte nicht gestartet werden: ").arg(int(mtError))))
        << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains(dm.ServiceProgramPath())) << messages[0].toStdString();
    const QStringList rows = reorgAudit().split(QLatin1Char('\n'));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0], QStringLiteral("0|3|Datenbank-Reorganisation gestartet für ") + file);
    EXPECT_EQ(rows[1], QStringLiteral("0|1|") + messages[0].section(QLatin1Char('|'), 1));
    EXPECT_EQ(terminated, 0);
    EXPECT_TRUE(form->MenuReorg->isEnabled());
}
