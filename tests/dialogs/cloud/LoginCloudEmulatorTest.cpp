// The cloud sign-in dialog against the Auth and Firestore emulators of the CTest fixtures:
// refused ("INVALID_PASSWORD"), corrected, closed with OK, on the dialog's own object and on the
// data module's synchronisation whose sign-in failed (its refusals go to the main window's state
// handler); and after the dialog and its own object are gone, the data module's local edits
// still go out under the installation's identity.
#include "dialogs/LoginCloudForm.h"

#include "tests/cloud/sync/e2e/EndToEndSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace SyncE2E;

namespace {

const QString Refused = QStringLiteral("Ihre Anmeldeinformationen passen nicht zur Cloud Datenbank");

class LoginCloud : public EndToEnd {
protected:
    // Types the credentials as the user does and presses OK; true once the sign-in's result came.
    bool SignIn(TFormLoginCloud &Dialog, const QString &Pwd)
    {
        Dialog.EditUser->clear();
        Dialog.EditPassWord->clear();
        QTest::keyClicks(Dialog.EditUser, EMail);
        QTest::keyClicks(Dialog.EditPassWord, Pwd);
        EXPECT_TRUE(Dialog.ButtonOk->isEnabled());
        QTest::mouseClick(Dialog.ButtonOk, Qt::LeftButton);
        return WaitUntil([&] { return !Dialog.SignInPending(); });
    }
};

} // namespace

TEST_F(LoginCloud, RefusedCorrectedAndClosedWithOkOnItsOwnObject)
{
    A = std::make_unique<TInstallation>(FileA, QStringLiteral("sys-A-") + Account);
    // The login of this installation never started a synchronisation.
    ASSERT_EQ(A->Dm->CloudSynchThread, nullptr);
    QPointer<TCloudSynchThread> own;
    {
        TFormLoginCloud dialog(A->Dm.get());
        dialog.show();
        ASSERT_TRUE(SignIn(dialog, QStringLiteral("falsch-123")));
        own = dialog.OwnSynch();
        ASSERT_FALSE(own.isNull());
        EXPECT_TRUE(own->AuthFailReason().contains(QStringLiteral("INVALID_PASSWORD"))) << own->AuthFailReason().toStdString();
        EXPECT_EQ(dialog.LabelResult->text(), Refused);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(dialog.grab().save(TestSupport::ScreenshotPath(QStringLiteral("login-cloud-emulator-refused.png"))));

        ASSERT_TRUE(SignIn(dialog, Password));
        EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.OwnSynch(), own.data()); // one object for every try
        EXPECT_EQ(own->AuthState(), ICloudSynch::asLoggedIn);
        EXPECT_EQ(own->AuthUID(), Uid);
        // Signed in for the about box's steps only: nothing started, the data module untouched.
        EXPECT_FALSE(own->Started());
        EXPECT_EQ(A->Dm->CloudSynchThread, nullptr);
        EXPECT_EQ(dialog.EditUser->text(), EMail.toUpper());
        EXPECT_TRUE(dialog.CheckValidCredentials());
    }
    EXPECT_TRUE(own.isNull());
}

TEST_F(LoginCloud, OnTheDataModulesFailedSynchronisationTheRefusalShowsAndTheCorrectionStartsIt)
{
    A = std::make_unique<TInstallation>(FileA, QStringLiteral("sys-A-") + Account);
    // The login's password is not the cloud's: the data module's sign-in fails, reported to the
    // main window's state handler.
    A->Start(EMail, QStringLiteral("lokal-4711"));
    ASSERT_TRUE(WaitUntil([&] { return A->Dm->GetCloudState() == csAuthFailed; }));
    const size_t statesBefore = A->Form.States.size();
    EXPECT_EQ(A->Form.Last(), ssHLCloudNotConnected);

    TFormLoginCloud dialog(A->Dm.get());
    dialog.show();
    ASSERT_TRUE(SignIn(dialog, QStringLiteral("falsch-123")));
    EXPECT_EQ(dialog.LabelResult->text(), Refused);
    EXPECT_TRUE(dialog.isVisible());
    // The refusal still went to the one receiver the synchronisation reports to.
    EXPECT_GT(A->Form.States.size(), statesBefore);
    // The data module's object was used, none of the dialog's own was made.
    EXPECT_EQ(dialog.OwnSynch(), nullptr);
    EXPECT_EQ(A->Thread()->SignInFailures(), 2);

    ASSERT_TRUE(SignIn(dialog, Password));
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
    EXPECT_EQ(dialog.OwnSynch(), nullptr);
    // Signed in, the synchronisation the login prepared runs and a local edit goes out.
    ASSERT_TRUE(A->WaitConnected());
    EXPECT_EQ(A->Dm->GetCloudState(), csAuthorized);
    ASSERT_TRUE(Book(*A, 8));
    ASSERT_TRUE(WaitForSql(*A, QStringLiteral("SELECT COUNT(*) FROM Sync"), QStringLiteral("0")));
    EXPECT_EQ(CloudDocs(Account).size(), 1);
}

TEST_F(LoginCloud, ASignInThatTheReconnectTakesOverStillClosesTheDialog)
{
    A = std::make_unique<TInstallation>(FileA, QStringLiteral("sys-A-") + Account);
    A->Start(EMail, QStringLiteral("lokal-4711"));
    ASSERT_TRUE(WaitUntil([&] { return A->Dm->GetCloudState() == csAuthFailed; }));
    TFormLoginCloud dialog(A->Dm.get());
    dialog.show();
    QTest::keyClicks(dialog.EditUser, EMail);
    QTest::keyClicks(dialog.EditPassWord, Password);
    QTest::mouseClick(dialog.ButtonOk, Qt::LeftButton);
    ASSERT_TRUE(dialog.SignInPending());
    // The main window's reconnect timer fires meanwhile: the sign-in's result goes to the data
    // module now, not to the dialog.
    A->Dm->ReconnectCloud(EMail, Password);
    ASSERT_TRUE(WaitUntil([&] { return !dialog.SignInPending(); }));
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
    EXPECT_TRUE(dialog.LabelResult->text().isEmpty());
    ASSERT_TRUE(A->WaitConnected());
}

TEST_F(LoginCloud, AfterTheDialogAndItsOwnObjectAreGoneLocalEditsGoOutAsTheInstallations)
{
    A = std::make_unique<TInstallation>(FileA, QStringLiteral("sys-A-") + Account);
    A->Start(EMail, Password);
    ASSERT_TRUE(A->WaitConnected());
    {
        // Signed in already: the dialog signs in on an object of its own.
        TFormLoginCloud dialog(A->Dm.get());
        dialog.show();
        ASSERT_TRUE(SignIn(dialog, Password));
        ASSERT_EQ(dialog.result(), int(QDialog::Accepted));
        ASSERT_NE(dialog.OwnSynch(), nullptr);
        EXPECT_NE(static_cast<ICloudSynch *>(dialog.OwnSynch()), A->Dm->CloudSynchThread.get());
    }
    ASSERT_TRUE(Book(*A, 9));
    ASSERT_TRUE(WaitForSql(*A, QStringLiteral("SELECT COUNT(*) FROM Sync"), QStringLiteral("0")));
    const QJsonArray docs = CloudDocs(Account);
    ASSERT_EQ(docs.size(), 1);
    const QJsonObject fields = docs[0].toObject().value(QStringLiteral("fields")).toObject();
    EXPECT_EQ(fields.value(QStringLiteral("Instance")).toObject().value(QStringLiteral("stringValue")).toString(),
              QStringLiteral("sys-A-") + Account);
    EXPECT_EQ(fields.value(QStringLiteral("DBID")).toObject().value(QStringLiteral("stringValue")).toString(),
              A->Dm->DBID);
    EXPECT_TRUE(A->Dm->IsCloudSynchRunning());
}
