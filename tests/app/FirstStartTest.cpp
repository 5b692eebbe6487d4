// The first start of the program on a machine without settings: the data module finds no
// database, the set-up wizard is driven like a user would (Enter on "Weiter >" throughout), the
// real service program creates the demo database, and the program opens it.
#include "tests/dialogs/CoreUiFixtures.h"
#include "dialogs/DBWizardForm.h"
#include "dialogs/LoginForm.h"
#include "ServiceBuildSettings.h"
#include "data/MainData.h"
#include "views/MainForm.h"
#include "app/Startup.h"
#include "tests/support/ParadoxWriter.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace CoreUiFixtures;

namespace {

TFormDBWizard *visibleWizard()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *wizard = qobject_cast<TFormDBWizard *>(w); wizard && wizard->isVisible())
            return wizard;
    return nullptr;
}

// Plays the user who only confirms the presets of the set-up wizard (Enter on "Weiter >" on
// every page) while it lives; pages receives the header of each page seen.
class TWizardConfirmer {
public:
    TWizardConfirmer()
    {
        fTimer.setInterval(20);
        QObject::connect(&fTimer, &QTimer::timeout, [this] {
            TFormDBWizard *w = visibleWizard();
            if (!w)
                return;
            if (fDeadline.hasExpired()) {
                w->reject();
                return;
            }
            pages << w->LabelHeader->text();
            QTest::keyClick(w, Qt::Key_Return);
        });
        fTimer.start();
    }
    QStringList pages;

private:
    QDeadlineTimer fDeadline{60000};
    QTimer fTimer;
};

// Starts the program while the user confirms the wizard's presets; the service program runs with
// short ticks and writes its messages to the error output. Pages receives the headers seen.
THoralogStartup::TStartResult startConfirmingTheWizard(THoralogStartup &program, QStringList *pages)
{
    qputenv("HORALOG_TEST_FAST", "1");
    TWizardConfirmer user;
    const THoralogStartup::TStartResult result = program.Start();
    *pages = user.pages;
    qunsetenv("HORALOG_TEST_FAST");
    return result;
}

} // namespace

TEST(FirstStart, WizardCreatesTheDemoDatabaseThroughTheServiceAndTheProgramOpensIt)
{
    // No settings file, and nothing in the folder a missing setting points to.
    QFile::remove(HLPaths::IniFileName());
    RemoveFirstGeneration();
    const QString savedCurrent = QDir::currentPath();
    QDir::setCurrent(TestSupport::NewTempDir());

    QStringList messages;
    THoralogStartup program({TestSupport::NewTempDir(), [&](TMessageType, const QString &t) { messages << t; },
                             RunStartupDBWizard});
    // The user only confirms the presets: a new database with demo data in the default folder.
    QStringList pages;
    const THoralogStartup::TStartResult result = startConfirmingTheWizard(program, &pages);

    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    EXPECT_EQ(pages, (QStringList{QStringLiteral("Willkommen zur Datenbankinstallierung"),
                                  QStringLiteral("Neue Datenbank erstellen?"), QStringLiteral("Erstelle die Datenbank"),
                                  QStringLiteral(" Select Database Directory")}));
    ASSERT_EQ(result, THoralogStartup::srRunning);
    const QString file = HLPaths::DefaultDatabaseFolder() + QStringLiteral("/Horalog.sdb");
    EXPECT_EQ(program.DataModule()->DBFileName, file);
    EXPECT_TRUE(program.DataModule()->IsConnected());
    // The login follows the wizard; the main window waits for it.
    EXPECT_FALSE(program.MainForm()->isVisible());
    ASSERT_TRUE(program.LoginForm()->isVisible());
    EXPECT_EQ(Sql(file, QStringLiteral("SELECT count(*) FROM Journal")), QStringLiteral("16"));
    EXPECT_EQ(Sql(file, QStringLiteral("SELECT count(*) FROM Users")), QStringLiteral("3"));
    EXPECT_TRUE(QFileInfo::exists(HLPaths::DefaultDatabaseFolder() + QStringLiteral("/Install.Log")));
    EXPECT_EQ(IniValue(QStringLiteral("DBSLPath")), HLPaths::DefaultDatabaseFolder() + QStringLiteral("/"));

    // A user of the demo database logs in, typing his name in lower case.
    TFormLogin *login = program.LoginForm();
    QDeadlineTimer splash(30000);
    while (login->InSplash() && !splash.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_FALSE(login->InSplash());
    QTest::keyClicks(login->EditUser, QString::fromLatin1(HORALOG_DEMO_USER1_NAME).toLower());
    QTest::keyClicks(login->EditPassWord, QStringLiteral(HORALOG_DEMO_USER1_PASSWORD));
    QTest::keyClick(login->EditPassWord, Qt::Key_Return);
    EXPECT_EQ(login->LabelResult->text(), QString());
    EXPECT_TRUE(program.MainForm()->isVisible());
    EXPECT_FALSE(login->isVisible());
    EXPECT_EQ(program.DataModule()->CurrentUserName, QStringLiteral(HORALOG_DEMO_USER1_NAME));
    EXPECT_EQ(Sql(file, QStringLiteral("SELECT Message FROM AuditTrail WHERE Message LIKE 'Benutzer %'")),
              QStringLiteral("Benutzer " HORALOG_DEMO_USER1_NAME " angemeldet"));
    program.Shutdown();
    QDir::setCurrent(savedCurrent);
}

TEST(FirstStart, WizardTakesOverHoralog112DataAndAMigratedUserLogsIn)
{
    QFile::remove(HLPaths::IniFileName());
    // Version 1.12's data folder, written by pxlib, where its registry entry points.
    const QString data = TestSupport::NewTempDir() + QStringLiteral("/HoraLog");
    PxWriter::TTable pers = FirstGen::PersTab();
    pers.Rows = {{PxWriter::I(7), PxWriter::T(QStringLiteral("Rita")), PxWriter::T(QStringLiteral("Schär")), PxWriter::N(),
                  PxWriter::N(), PxWriter::N(), PxWriter::I(1), PxWriter::N(), PxWriter::N()}};
    PxWriter::TTable users = FirstGen::UserTab();
    users.Rows = {{PxWriter::T(QStringLiteral("Rita")), PxWriter::T(QStringLiteral("Ferien")), PxWriter::I(63176703),
                   PxWriter::I(7)}};
    ASSERT_EQ(FirstGen::WriteFolder(data, {{QStringLiteral("PersTab.db"), pers}, {QStringLiteral("UserTab.db"), users}}),
              QString());
    WriteFirstGeneration(data, QByteArray());
    const QString savedCurrent = QDir::currentPath();
    QDir::setCurrent(TestSupport::NewTempDir());

    QStringList messages;
    THoralogStartup program({TestSupport::NewTempDir(), [&](TMessageType, const QString &t) { messages << t; },
                             RunStartupDBWizard});
    // The user confirms the presets: the wizard found the old data and offers to take it over.
    QStringList pages;
    const THoralogStartup::TStartResult result = startConfirmingTheWizard(program, &pages);
    RemoveFirstGeneration();

    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    EXPECT_EQ(pages, (QStringList{QStringLiteral("Willkommen zur Datenbankinstallierung"),
                                  QStringLiteral("Neue Datenbank erstellen?"), QString()})); // the migration page has no header
    ASSERT_EQ(result, THoralogStartup::srRunning);
    const QString folder = HLPaths::DefaultDatabaseFolder();
    const QString file = folder + QStringLiteral("/Horalog.sdb");
    EXPECT_EQ(program.DataModule()->DBFileName, file);
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/MigrateV1_12.Log")));
    EXPECT_EQ(Sql(file, QStringLiteral("SELECT UserName || '|' || PersID FROM Users")), QStringLiteral("RITA|1"));
    EXPECT_EQ(Sql(file, QStringLiteral("SELECT FirstName || ' ' || LastName FROM Pers")), QStringLiteral("Rita Schär"));

    // Rita logs in with her old password in lower case, her name typed as she always did.
    TFormLogin *login = program.LoginForm();
    QDeadlineTimer splash(30000);
    while (login->InSplash() && !splash.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_FALSE(login->InSplash());
    QTest::keyClicks(login->EditUser, QStringLiteral("Rita"));
    QTest::keyClicks(login->EditPassWord, QStringLiteral("ferien"));
    QTest::keyClick(login->EditPassWord, Qt::Key_Return);
    EXPECT_EQ(login->LabelResult->text(), QString());
    EXPECT_TRUE(program.MainForm()->isVisible());
    EXPECT_EQ(program.DataModule()->CurrentUserName, QStringLiteral("RITA"));
    program.Shutdown();
    QDir::setCurrent(savedCurrent);
}
