// The login window driven by keys as a user would: splash, input, the three results.
#include "tests/dialogs/AccountFixtures.h"
#include "dialogs/LoginForm.h"
#include "data/Version.h"

#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTest>

using namespace AccountFixtures;
using namespace CoreUiFixtures;

namespace {

// What the login handed on, in order.
struct TLoginRecorder {
    // Filled in the order the hooks fire, so one comparison of the list checks the sequence and
    // also shows a call too many.
    QStringList calls;
    QString user;
    quint32 key = 0;
    // Starts at -1, which no test here uses as a person, so a login that handed nothing on cannot
    // pass for one with person 1 or 2.
    qint64 person = -1;
    // The hooks capture this recorder by address, so it has to stay in place for as long as the
    // form may call them.
    void wire(TFormLogin &login)
    {
        login.SetUser = [this](const QString &name, quint32 k, qint64 p, bool start) {
            calls << QStringLiteral("SetUser(%1)").arg(start ? QStringLiteral("start") : QStringLiteral("again"));
            user = name;
            key = k;
            person = p;
        };
        login.ShowMainForm = [this] { calls << QStringLiteral("ShowMainForm"); };
        login.ShowAutoTip = [this] { calls << QStringLiteral("ShowAutoTip"); };
        login.StartCloudSync = [this](const QString &mail, const QString &pwd) {
            calls << QStringLiteral("StartCloudSync(%1,%2)").arg(mail, pwd);
        };
        login.Terminate = [this] { calls << QStringLiteral("Terminate"); };
    }
};

// The login of a data module, shown and past its splash.
struct TLogin {
    TFormLogin form;
    TLoginRecorder rec;
    // The hooks are in place before the window is shown, and EndShowLogo comes after show, because
    // the splash does not end before it is called.
    explicit TLogin(TDataMain &dm)
    {
        form.SetDataModule(&dm);
        rec.wire(form);
        form.show();
        form.EndShowLogo();
        // The splash ends through a timer, so the event loop has to run until then. The limit of
        // ten seconds turns a splash that never ends into a failed check instead of a hanging
        // test.
        QDeadlineTimer deadline(10000);
        while (form.InSplash() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // EXPECT rather than ASSERT, since GoogleTest's ASSERT macros return from the function and
        // cannot be used in a constructor.
        EXPECT_FALSE(form.InSplash());
    }
    // Return in the password field submits the login. The keys are added to what the fields hold,
    // so this suits the first attempt; a retry types the password alone, because the name stays
    // after a wrong one.
    void type(const QString &user, const QString &password)
    {
        form.EditUser->setFocus();
        QTest::keyClicks(form.EditUser, user);
        QTest::keyClicks(form.EditPassWord, password);
        QTest::keyClick(form.EditPassWord, Qt::Key_Return);
    }
};

} // namespace

TEST(LoginForm, SplashFirstThenTheInputWithTheFocusWhereTheUserTypesNext)
{
    struct Case {
        QString stored; // "LastLogin.User" of this operating-system user; empty: none
        QString storedForOther;
        QString shown;
        bool focusInPassword;
    };
    const Case cases[] = {
        {QString(), QString(), QString(), false},
        {QStringLiteral("ANNA"), QString(), QStringLiteral("ANNA"), true},
        // Another operating-system user's last login is not offered.
        {QString(), QStringLiteral("BRUNO"), QString(), false},
    };
    // Each case gets its own database and form, so a stored last login cannot leak into the next
    // case.
    for (const Case &c : cases) {
        TModule m;
        // Written before the form gets the data module, so the entry is there whenever the form
        // reads it.
        if (!c.stored.isEmpty())
            m.dm.WriteControlString(QStringLiteral("LastLogin"), QStringLiteral("User"), c.stored, csCurrentWindowsUser);
        // Written by SQL because the row must belong to a user other than the current one. The
        // name column holds section and key joined by a dot.
        if (!c.storedForOther.isEmpty())
            m.sql(QStringLiteral("INSERT INTO Control (CtrlName, UserName, CtrlVal) VALUES ('LastLogin.User', 'other', '%1')")
                      .arg(c.storedForOther));
        // The form is built by hand here, since TLogin would already have run past the splash that
        // the next checks look at.
        TFormLogin form;
        form.SetDataModule(&m.dm);
        form.show();
        EXPECT_TRUE(form.InSplash());
        EXPECT_FALSE(form.PanelInput->isVisible());
        EXPECT_TRUE(form.ImageLogo->isVisible());
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Anmeldung - Horalog"));
        // Nothing ends the splash before EndShowLogo: its timer does not run yet.
        QCoreApplication::processEvents();
        EXPECT_FALSE(form.Timer->isActive());
        EXPECT_TRUE(form.InSplash());
        form.EndShowLogo();
        QDeadlineTimer deadline(10000);
        while (form.InSplash() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Stops the test here if the splash is still up, as the checks below describe the input
        // panel and would only add follow-up failures.
        ASSERT_FALSE(form.InSplash());
        EXPECT_TRUE(form.PanelInput->isVisible());
        EXPECT_FALSE(form.ImageLogo->isVisible());
        EXPECT_FALSE(form.Timer->isActive());
        EXPECT_EQ(form.EditUser->text(), c.shown);
        QWidget *expected = c.focusInPassword ? static_cast<QWidget *>(form.EditPassWord) : form.EditUser;
        // QWidget::focusWidget names the child that gets the keys once the window is active, so
        // the check also holds where the test window is not activated.
        EXPECT_TRUE(form.focusWidget() == expected) << c.stored.toStdString();
    }
}

TEST(LoginForm, CaptionsUpperCaseNameAndMaskedPassword)
{
    TModule m;
    TLogin login(m.dm);
    TFormLogin &f = login.form;
    EXPECT_EQ(f.LabelUser->text(), QStringLiteral("Benutzer:"));
    EXPECT_EQ(f.LabelPwd->text(), QStringLiteral("Kennwort:"));
    EXPECT_EQ(f.ButtonOk->text(), QStringLiteral("&Ok"));
    EXPECT_EQ(f.ButtonCancel->text(), QStringLiteral("Abbrechen"));
    EXPECT_EQ(f.LabelVersion->text(), QStringLiteral("V 2.0.2 Production"));
    EXPECT_FALSE(f.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(f.windowFlags() & Qt::WindowStaysOnTopHint);

    QTest::keyClicks(f.EditUser, QStringLiteral("anna.meier@beispiel.ch"));
    EXPECT_EQ(f.EditUser->text(), QStringLiteral("ANNA.MEIER@BEISPIEL.CH"));
    QTest::keyClicks(f.EditPassWord, QStringLiteral("Geheim 1"));
    EXPECT_EQ(f.EditPassWord->text(), QStringLiteral("Geheim 1")); // the password keeps its case
    EXPECT_EQ(f.EditPassWord->echoMode(), QLineEdit::Password);
    // The mask character comes from the style, which is asked with the field itself as the widget,
    // so a style set for this one field counts.
    EXPECT_EQ(f.EditPassWord->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, f.EditPassWord),
              int('#'));
    EXPECT_TRUE(f.grab().save(ScreenshotPath(QStringLiteral("login_input.png"))));
}

TEST(LoginForm, TheBuildKindIsGreyInAProductionBuildAndCrimsonInADevelopmentBuild)
{
    TModule m;
    TLogin login(m.dm);
    TFormLogin &f = login.form;
    // Taken from the form's palette rather than written as a fixed colour, so the test follows the
    // theme it runs under.
    const QColor grey = f.palette().color(QPalette::Disabled, QPalette::WindowText);
    const QColor crimson(220, 20, 60);
    // If the theme's disabled text were crimson, the comparisons below could not tell the two
    // kinds apart.
    ASSERT_NE(grey, crimson);
    // This build's own kind.
    EXPECT_EQ(f.LabelVersion->palette().color(QPalette::WindowText), HLDevelopmentBuild ? crimson : grey);
    // ShowBuildKind is called directly so that one build can show both colours. The text stays the
    // same, as the colour alone marks the kind.
    f.ShowBuildKind(true);
    EXPECT_EQ(f.LabelVersion->palette().color(QPalette::WindowText), crimson);
    EXPECT_EQ(f.LabelVersion->text(), QStringLiteral("V 2.0.2 Production"));
    ASSERT_TRUE(f.PanelInput->isVisible());
    EXPECT_TRUE(f.grab().save(ScreenshotPath(QStringLiteral("login_development_build.png"))));
    // Going back to grey proves that the colour is set for both values and not just switched on
    // once.
    f.ShowBuildKind(false);
    EXPECT_EQ(f.LabelVersion->palette().color(QPalette::WindowText), grey);
}

TEST(LoginForm, TheThreeResultsOfTheCheck)
{
    struct Case {
        QString user, password;
        QString result;        // LabelResult afterwards
        QString userAfter, passwordAfter;
        bool passed;
    };
    // An unknown name empties both fields, while a wrong password empties the password alone and
    // leaves the name for the next try.
    const Case cases[] = {
        {QStringLiteral("karl"), QStringLiteral("blau"), QStringLiteral("Benutzer Identifikation unbekannt"),
         QString(), QString(), false},
        {QStringLiteral("anna"), QStringLiteral("gelb"), QStringLiteral("Ungültiger Benutzer / Password"),
         QStringLiteral("ANNA"), QString(), false},
        // The password is compared exactly.
        {QStringLiteral("anna"), QStringLiteral("Blau"), QStringLiteral("Ungültiger Benutzer / Password"),
         QStringLiteral("ANNA"), QString(), false},
        {QStringLiteral("anna"), QStringLiteral("blau"), QString(), QStringLiteral("ANNA"), QStringLiteral("blau"), true},
    };
    for (const Case &c : cases) {
        TModule m;
        ASSERT_TRUE(m.dm.AddNewUser(QStringLiteral("ANNA"), QStringLiteral("blau"), 0x1F11EA7, 2, false));
        // SERVICE has bit 3 set in its mask and so counts as an administrator. Without such a user
        // the login would add bit 3 to ANNA's mask, and the check for 0x1F11EA7 below would fail.
        ASSERT_TRUE(m.dm.AddNewUser(QStringLiteral("SERVICE"), QStringLiteral("stempeln"), 0x3C3FFFF, 1, false));
        TLogin login(m.dm);
        login.type(c.user, c.password);
        TFormLogin &f = login.form;
        EXPECT_EQ(f.LabelResult->text(), c.result) << c.user.toStdString();
        EXPECT_EQ(f.EditUser->text(), c.userAfter);
        EXPECT_EQ(f.EditPassWord->text(), c.passwordAfter);
        EXPECT_EQ(f.isVisible(), !c.passed);
        // Comes back as one line per row with the columns joined by "|", and as an empty string
        // when there is no row.
        const QString audit = m.sql(QStringLiteral("SELECT Trigger, Importancy, Message FROM AuditTrail"));
        if (!c.passed) {
            if (c.password == QLatin1String("gelb")) {
                EXPECT_TRUE(f.grab().save(ScreenshotPath(QStringLiteral("login_wrong_password.png"))));
            }
            // A refused login calls none of the hooks, so neither the main window nor the cloud
            // sign-in is started.
            EXPECT_TRUE(login.rec.calls.isEmpty());
            EXPECT_EQ(audit, QString()); // failed checks leave no trace
            if (c.userAfter.isEmpty()) {
                EXPECT_TRUE(f.focusWidget() == f.EditUser);
            }
            continue;
        }
        // The user is set before the main window is shown, and the cloud sign-in comes last. It
        // gets the name in upper case as the field holds it, and the password as typed.
        EXPECT_EQ(login.rec.calls, (QStringList{QStringLiteral("SetUser(start)"), QStringLiteral("ShowMainForm"),
                                                QStringLiteral("ShowAutoTip"),
                                                QStringLiteral("StartCloudSync(ANNA,blau)")}));
        EXPECT_EQ(login.rec.user, QStringLiteral("ANNA"));
        EXPECT_EQ(login.rec.key, 0x1F11EA7u);
        EXPECT_EQ(login.rec.person, 2);
        EXPECT_EQ(audit, QStringLiteral("0|4|Benutzer ANNA angemeldet"));
        // The hidden window keeps the credentials of the current login.
        EXPECT_EQ(f.EditUser->text(), QStringLiteral("ANNA"));
        EXPECT_EQ(f.EditPassWord->text(), QStringLiteral("blau"));
    }
}

TEST(LoginForm, RetriesAreUnlimitedAndTheLastOnePasses)
{
    TModule m;
    ASSERT_TRUE(m.dm.AddNewUser(QStringLiteral("ANNA"), QStringLiteral("blau"), 0x3C3FFFF, 2, false));
    TLogin login(m.dm);
    login.type(QStringLiteral("anna"), QStringLiteral("rot"));
    // With the attempt above this makes six wrong passwords. Each round first checks the message
    // of the attempt before it. A refused check empties the password field; otherwise the second
    // round would submit "rotrot" and the final "blau" could not match.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(login.form.LabelResult->text(), QStringLiteral("Ungültiger Benutzer / Password"));
        QTest::keyClicks(login.form.EditPassWord, QStringLiteral("rot"));
        QTest::keyClick(login.form.EditPassWord, Qt::Key_Return);
    }
    QTest::keyClicks(login.form.EditPassWord, QStringLiteral("blau"));
    QTest::keyClick(login.form.EditPassWord, Qt::Key_Return);
    EXPECT_FALSE(login.form.isVisible());
    // The message of the last refusal is cleared when the login passes.
    EXPECT_EQ(login.form.LabelResult->text(), QString());
    EXPECT_EQ(login.rec.user, QStringLiteral("ANNA"));
}

TEST(LoginForm, WithoutAnyAdministratorTheLoginGetsUserAdministrationForThisLoginOnly)
{
    struct Case {
        quint32 stored;
        quint32 otherUser; // mask of a second user; 0: none
        quint32 handedOn;
    };
    // Bit 3 is the right to administer users. 0x1F11EA7 ends in binary 0111, so the bit is clear
    // and the login hands on 0x1F11EAF; 0x3C3FFFF has it set already and stays as it is.
    const Case cases[] = {
        {0x1F11EA7, 0, 0x1F11EA7 | 0x8},        // nobody administers: + bit 3
        {0x1F11EA7, 0x1F11EA7, 0x1F11EA7 | 0x8},
        {0x1F11EA7, 0x3C3FFFF, 0x1F11EA7},      // someone else does: unchanged
        {0x3C3FFFF, 0, 0x3C3FFFF},
    };
    for (const Case &c : cases) {
        TModule m;
        ASSERT_TRUE(m.dm.AddNewUser(QStringLiteral("ANNA"), QStringLiteral("blau"), c.stored, 2, false));
        if (c.otherUser) {
            ASSERT_TRUE(m.dm.AddNewUser(QStringLiteral("BRUNO"), QStringLiteral("gelb"), c.otherUser, 1, false));
        }
        TLogin login(m.dm);
        login.type(QStringLiteral("anna"), QStringLiteral("blau"));
        EXPECT_EQ(login.rec.key, c.handedOn);
        // The stored mask must not change, or the right lent for one login would become permanent.
        // SQLite prints it in decimal, 32579239 for 0x1F11EA7.
        EXPECT_EQ(m.sql(QStringLiteral("SELECT KeyBit FROM Users WHERE UserName = 'ANNA'")), QString::number(c.stored));
    }
}

TEST(LoginForm, EscapeEndsTheProgramOnlyOnceTheInputIsShown)
{
    TModule m;
    TFormLogin form;
    form.SetDataModule(&m.dm);
    TLoginRecorder rec;
    rec.wire(form);
    form.show();
    // During the splash the key goes to the window itself, as the input fields are still hidden.
    // It must neither close the window nor reach the Terminate hook.
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_TRUE(rec.calls.isEmpty());
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.grab().save(ScreenshotPath(QStringLiteral("login_splash.png"))));
    form.EndShowLogo();
    QDeadlineTimer deadline(10000);
    while (form.InSplash() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QTest::keyClick(form.EditUser, Qt::Key_Escape);
    // Comparing the whole list also shows that Terminate came once and that no login hook ran
    // before it.
    EXPECT_EQ(rec.calls, QStringList{QStringLiteral("Terminate")});
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(m.sql(QStringLiteral("SELECT count(*) FROM AuditTrail")), QStringLiteral("0"));
}

TEST(LoginForm, IsLaidOut)
{
    TModule m;
    TLogin login(m.dm);
    // Checked after the splash, when the input panel and its controls are visible.
    ExpectControlsLaidOut(login.form);
}
