#pragma once
// The cloud sign-in "Anmeldung bei Horalog-Cloud": e-mail address and password, which may differ
// from the local login. The about box opens it while the installation is not signed in and
// reads both fields after it closed with OK.
//
// The sign-in runs on the data module's synchronisation when that one's sign-in failed (a
// success then also starts its synchronisation), otherwise on an object of the dialog's own that
// only signs in: it never starts, the data module does not see it, and the dialog frees it.
// Main thread only.
#include "cloud/client/Interfaces.h"

#include <QDialog>
#include <QTimer>

#include <memory>

class ICloudSynch;
class QLabel;
class QLineEdit;
class QPushButton;
class TCloudSynchThread;
class TDataMain;

class TFormLoginCloud : public QDialog {
    Q_OBJECT
public:
    explicit TFormLoginCloud(TDataMain *DataModule, QWidget *parent = nullptr);
    // Empties both edits; frees the dialog's own synchronisation object.
    ~TFormLoginCloud() override;

    // An e-mail address and a password of 6 to 4096 characters (no character classes asked).
    bool CheckValidCredentials() const;
    // OK is enabled exactly while the credentials are valid and no sign-in is awaited.
    void EditCheck();
    // Signs in with the two fields; closes with OK once signed in, else shows the refusal.
    void ButtonOkClick();

    // The object of the dialog's own, once a sign-in needed it; null before.
    TCloudSynchThread *OwnSynch() const { return fOwnSynch.get(); }
    // True while a sign-in was started and its result has not come.
    bool SignInPending() const { return fAwaited != nullptr; }

    // ---- Controls
    QLabel *LabelUser = nullptr;
    QLineEdit *EditUser = nullptr;
    QLabel *LabelPwd = nullptr;
    QLineEdit *EditPassWord = nullptr;
    QPushButton *ButtonOk = nullptr;
    QPushButton *ButtonCancel = nullptr;
    QLabel *LabelResult = nullptr;
    QLabel *LabelVersion = nullptr;

private:
    // The result of the sign-in numbered Attempt; an older attempt's result is ignored.
    void signInResult(int Attempt, IFirebaseAuthenticationPtr Auth);
    // While awaiting a sign-in on a synchronisation whose refusals go to its state handler:
    // a refusal shows as one more refused sign-in of that object, a success that another
    // sign-in's handler received as the object's signed-in state.
    void watchRefusal();
    void refused();
    ICloudSynch *chooseSynch();

    TDataMain *fDataModule = nullptr;
    std::unique_ptr<TCloudSynchThread> fOwnSynch;
    ICloudSynch *fAwaited = nullptr;
    bool fAwaitedIsDataModules = false;
    int fFailuresBefore = 0;
    int fAttempt = 0;
    QTimer fRefusalWatch;
};
