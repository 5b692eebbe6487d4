#include "dialogs/LoginCloudForm.h"

#include "cloud/client/FirebaseHelpers.h"
#include "cloud/sync/CloudSynch.h"
#include "data/MainData.h"
#include "dialogs/InfoStrings.h"
#include "dialogs/UiHelpers.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int MinPasswordLength = 6;
constexpr int MaxPasswordLength = 4096;
// How often a refusal that went to the state handler is looked for while a sign-in is awaited.
constexpr int RefusalWatchMs = 100;

} // namespace

TFormLoginCloud::TFormLoginCloud(TDataMain *DataModule, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint),
      fDataModule(DataModule ? DataModule : DataMain)
{
    setWindowTitle(InfoText::LoginCloudCaption);

    LabelUser = new QLabel(InfoText::LoginCloudUser, this);
    EditUser = new QLineEdit(this);
    EditUser->setValidator(new TUpperCaseValidator(EditUser));
    LabelUser->setBuddy(EditUser);
    LabelPwd = new QLabel(InfoText::LoginCloudPassword, this);
    EditPassWord = new QLineEdit(this);
    SetPasswordCharacter(EditPassWord, QLatin1Char('#'));
    EditPassWord->setMaxLength(MaxPasswordLength);
    LabelPwd->setBuddy(EditPassWord);
    const int editWidth = QFontMetrics(EditUser->font()).averageCharWidth() * 36;
    EditUser->setMinimumWidth(editWidth);
    EditPassWord->setMinimumWidth(editWidth);

    ButtonOk = new QPushButton(InfoText::LoginCloudOk, this);
    ButtonOk->setDefault(true);
    ButtonOk->setEnabled(false);
    ButtonCancel = new QPushButton(InfoText::LoginCloudCancel, this);

    LabelResult = new QLabel(this);
    LabelResult->setAlignment(Qt::AlignCenter);
    LabelResult->setWordWrap(true);
    QPalette red = LabelResult->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    LabelResult->setPalette(red);
    // Room for the refusal text from the start, so the window does not jump when it appears.
    LabelResult->setMinimumHeight(QFontMetrics(LabelResult->font()).lineSpacing() * 2);

    LabelVersion = new QLabel(InfoText::LoginCloudVersion, this);
    QFont small = LabelVersion->font();
    small.setPointSizeF(small.pointSizeF() * 0.8);
    LabelVersion->setFont(small);
    QPalette grey = LabelVersion->palette();
    grey.setColor(QPalette::WindowText, Qt::gray);
    LabelVersion->setPalette(grey);

    auto *grid = new QGridLayout;
    grid->addWidget(LabelUser, 0, 0);
    grid->addWidget(EditUser, 0, 1);
    grid->addWidget(LabelPwd, 1, 0);
    grid->addWidget(EditPassWord, 1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(LabelVersion, 0, Qt::AlignBottom);
    buttons->addStretch(1);
    buttons->addWidget(ButtonOk);
    buttons->addWidget(ButtonCancel);
    auto *layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setContentsMargins(20, 20, 20, 12);
    layout->addLayout(grid);
    layout->addWidget(LabelResult);
    layout->addLayout(buttons);

    connect(EditUser, &QLineEdit::textChanged, this, &TFormLoginCloud::EditCheck);
    connect(EditPassWord, &QLineEdit::textChanged, this, &TFormLoginCloud::EditCheck);
    connect(ButtonOk, &QPushButton::clicked, this, &TFormLoginCloud::ButtonOkClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);

    fRefusalWatch.setInterval(RefusalWatchMs);
    connect(&fRefusalWatch, &QTimer::timeout, this, &TFormLoginCloud::watchRefusal);
}

TFormLoginCloud::~TFormLoginCloud()
{
    // The credentials do not outlive the dialog.
    EditUser->clear();
    EditPassWord->clear();
    fRefusalWatch.stop();
    fAwaited = nullptr;
    // A sign-in of the own object still on its way reaches nobody: the object's callbacks
    // check that it still exists.
    fOwnSynch.reset();
}

bool TFormLoginCloud::CheckValidCredentials() const
{
    return TFirebaseHelpers::IsEMailAdress(EditUser->text()) &&
           TFirebaseHelpers::IsPasswordPolicyFulfilled(EditPassWord->text(), TPasswordPolicy(), MinPasswordLength,
                                                       MaxPasswordLength);
}

void TFormLoginCloud::EditCheck() { ButtonOk->setEnabled(!SignInPending() && CheckValidCredentials()); }

ICloudSynch *TFormLoginCloud::chooseSynch()
{
    // The data module's synchronisation when its own sign-in failed: signing it in here also
    // starts what the login prepared.
    if (fDataModule && fDataModule->CloudSynchThread &&
        fDataModule->CloudSynchThread->AuthState() == ICloudSynch::asFailed) {
        fAwaitedIsDataModules = true;
        return fDataModule->CloudSynchThread.get();
    }
    fAwaitedIsDataModules = false;
    if (!fOwnSynch) {
        // For the sign-in alone: no state or error handler, never started.
        fOwnSynch = std::make_unique<TCloudSynchThread>(fDataModule ? fDataModule->AccountID : QString(),
                                                        fDataModule ? fDataModule->DBID : QString(),
                                                        fDataModule ? fDataModule->SystemID : QString(), nullptr,
                                                        nullptr, false);
    }
    return fOwnSynch.get();
}

void TFormLoginCloud::ButtonOkClick()
{
    if (SignInPending() || !CheckValidCredentials())
        return;
    ICloudSynch *synch = chooseSynch();
    auto *thread = dynamic_cast<TCloudSynchThread *>(synch);
    fFailuresBefore = thread ? thread->SignInFailures() : 0;
    fAwaited = synch;
    const int attempt = ++fAttempt;
    LabelResult->clear();
    EditCheck();
    // A refusal on an object with a state handler goes to that handler, not to us: watch for it.
    if (thread && thread->OnSyncStateChange)
        fRefusalWatch.start();
    QPointer<TFormLoginCloud> self(this);
    synch->StartUserLogin(EditUser->text(), EditPassWord->text(), [self, attempt](IFirebaseAuthenticationPtr Auth) {
        if (self)
            self->signInResult(attempt, Auth);
    });
}

void TFormLoginCloud::signInResult(int Attempt, IFirebaseAuthenticationPtr Auth)
{
    if (Attempt != fAttempt || !fAwaited)
        return;
    const bool dataModules = fAwaitedIsDataModules;
    fAwaited = nullptr;
    fRefusalWatch.stop();
    LabelVersion->hide();
    if (!Auth) {
        refused();
        return;
    }
    // The data module's own follow-up of a sign-in (a recorded new version, a due update check)
    // is not lost because the dialog started this one.
    if (dataModules && fDataModule)
        fDataModule->OnAuthenticated(Auth);
    EditCheck();
    accept();
}

void TFormLoginCloud::watchRefusal()
{
    if (!fAwaited) {
        fRefusalWatch.stop();
        return;
    }
    // The data module may have ended its synchronisation meanwhile: nothing to wait for.
    if (fAwaitedIsDataModules && (!fDataModule || fDataModule->CloudSynchThread.get() != fAwaited)) {
        fAwaited = nullptr;
        fRefusalWatch.stop();
        EditCheck();
        return;
    }
    auto *thread = dynamic_cast<TCloudSynchThread *>(fAwaited);
    if (!thread)
        return;
    if (thread->AuthState() == ICloudSynch::asFailed && thread->SignInFailures() > fFailuresBefore) {
        fAwaited = nullptr;
        fRefusalWatch.stop();
        LabelVersion->hide();
        refused();
    } else if (thread->AuthState() == ICloudSynch::asLoggedIn) {
        // Signed in, and the result went elsewhere: the main window's reconnect started a
        // sign-in of its own meanwhile and took over the result. The installation is signed in.
        fAwaited = nullptr;
        fRefusalWatch.stop();
        LabelVersion->hide();
        EditCheck();
        accept();
    }
}

void TFormLoginCloud::refused()
{
    LabelResult->setText(InfoText::LoginCloudRefused);
    EditCheck();
}
