// The cloud sign-in dialog without a cloud: captions, the upper-case e-mail and the "#"
// password, OK only for valid credentials, and a sign-in that cannot reach the service shown as
// refused with the dialog still open. Signing in at the Auth emulator: tests/dialogs/cloud.
#include "tests/dialogs/AccountFixtures.h"
#include "cloud/client/Services.h"
#include "cloud/sync/CloudSynch.h"
#include "dialogs/LoginCloudForm.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QTcpServer>

using AccountFixtures::TModule;

TEST(LoginCloudForm, CaptionsUpperCaseAddressAndHiddenPassword)
{
    TModule m;
    TFormLoginCloud f(&m.dm);
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Anmeldung bei Horalog-Cloud"));
    EXPECT_EQ(f.LabelUser->text(), QStringLiteral("Benutzer:"));
    EXPECT_EQ(f.LabelPwd->text(), QStringLiteral("Kennwort:"));
    EXPECT_EQ(f.ButtonOk->text(), QStringLiteral("&Ok"));
    EXPECT_EQ(f.ButtonCancel->text(), QStringLiteral("Abbrechen"));
    EXPECT_EQ(f.LabelVersion->text(), QStringLiteral("Production"));
    EXPECT_TRUE(f.LabelResult->text().isEmpty());
    EXPECT_FALSE(f.ButtonOk->isEnabled());
    EXPECT_TRUE(f.ButtonOk->isDefault());
    EXPECT_FALSE(f.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(f.windowFlags() & Qt::WindowStaysOnTopHint);

    QTest::keyClicks(f.EditUser, QStringLiteral("anna.meier@beispiel.ch"));
    EXPECT_EQ(f.EditUser->text(), QStringLiteral("ANNA.MEIER@BEISPIEL.CH"));
    QTest::keyClicks(f.EditPassWord, QStringLiteral("Geheim 1"));
    EXPECT_EQ(f.EditPassWord->text(), QStringLiteral("Geheim 1"));
    EXPECT_EQ(f.EditPassWord->echoMode(), QLineEdit::Password);
    EXPECT_EQ(f.EditPassWord->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, f.EditPassWord),
              int('#'));
    f.show();
    QCoreApplication::processEvents();
    AccountFixtures::ExpectControlsLaidOut(f);
    EXPECT_TRUE(f.grab().save(TestSupport::ScreenshotPath(QStringLiteral("login-cloud.png"))));
}

TEST(LoginCloudForm, OkOnlyForAnAddressAndSixTo4096Characters)
{
    struct Case {
        const char *name;
        QString user;
        QString password;
        bool ok;
    };
    const QString mail = QStringLiteral("anna@beispiel.ch");
    const Case cases[] = {
        {"five characters", mail, QStringLiteral("12345"), false},
        {"six characters", mail, QStringLiteral("123456"), true},
        {"no character classes asked", mail, QStringLiteral("aaaaaa"), true},
        {"4096 characters", mail, QString(4096, QLatin1Char('x')), true},
        {"no e-mail address", QStringLiteral("anna"), QStringLiteral("123456"), false},
        {"no domain", QStringLiteral("anna@"), QStringLiteral("123456"), false},
        {"empty", QString(), QString(), false},
    };
    for (const Case &t : cases) {
        TModule m;
        TFormLoginCloud f(&m.dm);
        QTest::keyClicks(f.EditUser, t.user);
        f.EditPassWord->setText(t.password);
        EXPECT_EQ(f.CheckValidCredentials(), t.ok) << t.name;
        EXPECT_EQ(f.ButtonOk->isEnabled(), t.ok) << t.name;
    }
    // One character more than allowed cannot even be entered.
    TModule m;
    TFormLoginCloud f(&m.dm);
    f.EditPassWord->setText(QString(4097, QLatin1Char('x')));
    EXPECT_EQ(f.EditPassWord->text().size(), 4096);
    // Typed one by one: the fifth keeps OK disabled, the sixth enables it.
    f.EditPassWord->clear();
    QTest::keyClicks(f.EditUser, QStringLiteral("anna@beispiel.ch"));
    QTest::keyClicks(f.EditPassWord, QStringLiteral("12345"));
    EXPECT_FALSE(f.ButtonOk->isEnabled());
    QTest::keyClick(f.EditPassWord, Qt::Key_6);
    EXPECT_TRUE(f.ButtonOk->isEnabled());
}

TEST(LoginCloudForm, ASignInThatCannotReachTheServiceIsRefusedAndTheDialogStaysOpen)
{
    // A port nobody answers on: the sign-in fails as a refused one does.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    TFirebaseServices::SetApiKey(QStringLiteral("test-key"));
    TFirebaseServices::SetBaseAddress(TFirebaseServices::svcIdentityToolkit,
                                      QStringLiteral("http://127.0.0.1:%1/identitytoolkit.googleapis.com").arg(port));
    {
        TModule m;
        m.dm.AccountID = QStringLiteral("acc-3");
        QPointer<TCloudSynchThread> own;
        {
            TFormLoginCloud f(&m.dm);
            f.show();
            QTest::keyClicks(f.EditUser, QStringLiteral("anna@beispiel.ch"));
            QTest::keyClicks(f.EditPassWord, QStringLiteral("geheim-1"));
            QTest::mouseClick(f.ButtonOk, Qt::LeftButton);
            // The dialog's own object, since the data module has none.
            own = f.OwnSynch();
            ASSERT_FALSE(own.isNull());
            EXPECT_EQ(own->AccountElement(), QStringLiteral("-acc-3"));
            EXPECT_FALSE(own->Started());
            // No second sign-in while one is on its way.
            EXPECT_TRUE(f.SignInPending());
            EXPECT_FALSE(f.ButtonOk->isEnabled());
            ASSERT_TRUE(QTest::qWaitFor([&] { return !f.SignInPending(); }, 30000));
            EXPECT_EQ(f.LabelResult->text(), QStringLiteral("Ihre Anmeldeinformationen passen nicht zur Cloud Datenbank"));
            EXPECT_TRUE(f.isVisible());
            EXPECT_EQ(f.result(), 0);
            EXPECT_FALSE(f.LabelVersion->isVisible());
            EXPECT_TRUE(f.ButtonOk->isEnabled());
            EXPECT_FALSE(own->Started());
            // The data module saw nothing of it.
            EXPECT_EQ(m.dm.CloudSynchThread, nullptr);
            EXPECT_EQ(m.dm.GetCloudState(), csNoEMail);
        }
        // Freed with the dialog.
        EXPECT_TRUE(own.isNull());
    }
    TFirebaseServices::ResetToDefaults();
}
