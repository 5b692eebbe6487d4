/*
 * Shows a logo first and then, in the same window, asks for user name and password. EndShowLogo
 * starts a short timer whose handler swaps the page and fills in the last user name. OK has the
 * data module check the input, and a passed check runs through CompleteLogin, which hands the
 * user, the main window, the tip and the cloud sign-in to optional callbacks in that order. The
 * window is hidden at the end, not closed, and cancelling hides it as well before the program
 * ends.
 */
#include "dialogs/LoginForm.h"

#include "data/BuiltInLogo.h"
#include "data/CoreStrings.h"
#include "data/MainData.h"
#include "base/Profiler.h"
#include "dialogs/UiHelpers.h"
#include "data/UserRights.h"
#include "data/Version.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

TFormLogin *FormLogin = nullptr;

namespace {
// The window has a fixed size, and the logo's space is derived from the width: 420 - 40 gives 380
// wide, and 380 * 3 / 10 gives 114 high.
constexpr int LoginWidth = 420;
constexpr int LoginHeight = 200;
} // namespace

TFormLogin::TFormLogin(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(CoreText::LoginCaption);
    setFixedSize(LoginWidth, LoginHeight);

    ImageLogo = new QLabel(this);
    ImageLogo->setAlignment(Qt::AlignCenter);
    {
        // Scaled proportionally into the window, with a little room around it.
        const QImage logo = HoralogLogoImage(LoginWidth - 40, (LoginWidth - 40) * 3 / 10);
        ImageLogo->setPixmap(QPixmap::fromImage(logo));
    }

    PanelInput = new QWidget(this);
    LabelUser = new QLabel(CoreText::LoginUser, PanelInput);
    LabelPwd = new QLabel(CoreText::LoginPassword, PanelInput);
    EditUser = new QLineEdit(PanelInput);
    EditUser->setValidator(new TUpperCaseValidator(EditUser));
    EditPassWord = new QLineEdit(PanelInput);
    SetPasswordCharacter(EditPassWord, QLatin1Char('#'));
    LabelUser->setBuddy(EditUser);
    LabelPwd->setBuddy(EditPassWord);
    ButtonOk = new QPushButton(CoreText::LoginOk, PanelInput);
    ButtonOk->setDefault(true);
    ButtonCancel = new QPushButton(CoreText::LoginCancel, PanelInput);
    LabelResult = new QLabel(PanelInput);
    LabelResult->setAlignment(Qt::AlignCenter);
    QPalette red = LabelResult->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    LabelResult->setPalette(red);
    LabelVersion = new QLabel(HLVersionShortText() + QLatin1Char(' ') + CoreText::LoginBuildKind, PanelInput);
    QFont small = LabelVersion->font();
    small.setPointSizeF(small.pointSizeF() * 0.8);
    LabelVersion->setFont(small);
    // Colours LabelVersion, so it has to come after that label was made.
    ShowBuildKind(HLDevelopmentBuild);

    auto *grid = new QGridLayout(PanelInput);
    grid->setContentsMargins(24, 24, 24, 8);
    grid->addWidget(LabelUser, 0, 0);
    grid->addWidget(EditUser, 0, 1, 1, 2);
    grid->addWidget(LabelPwd, 1, 0);
    grid->addWidget(EditPassWord, 1, 1, 1, 2);
    grid->addWidget(LabelResult, 2, 0, 1, 3);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ButtonOk);
    buttons->addWidget(ButtonCancel);
    grid->addLayout(buttons, 3, 0, 1, 3);
    // Row 4 is empty and takes the spare height, which keeps the version text at the bottom edge.
    grid->setRowStretch(4, 1);
    grid->addWidget(LabelVersion, 5, 0, 1, 3, Qt::AlignRight);
    grid->setColumnStretch(1, 1);

    fPages = new QStackedLayout(this);
    fPages->addWidget(ImageLogo);
    fPages->addWidget(PanelInput);
    fPages->setCurrentWidget(ImageLogo);

    Timer = new QTimer(this);
    Timer->setInterval(100);
    connect(Timer, &QTimer::timeout, this, &TFormLogin::TimerTimer);
    connect(ButtonOk, &QPushButton::clicked, this, &TFormLogin::ButtonOkClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &TFormLogin::ButtonCancelClick);

    // The splash shows on the window colour (white), the input on the colour of buttons.
    setAutoFillBackground(true);
    setBackground(QPalette::Base);
}

TFormLogin::~TFormLogin()
{
    // Cleared only when it points to this object, so destroying one login window does not lose
    // another that was registered since.
    if (FormLogin == this)
        FormLogin = nullptr;
}

// A module set on this window takes precedence over the global one. The result can be null, and
// callers check it or rely on an earlier check.
TDataMain *TFormLogin::dataModule() const { return fDataModule ? fDataModule : DataMain; }

void TFormLogin::setBackground(QPalette::ColorRole role)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, QApplication::palette().color(role));
    setPalette(p);
}

void TFormLogin::showEvent(QShowEvent *event)
{
    // Centred again at each showing, on the area the taskbar leaves free. With 1920 x 1040 free at
    // the origin, the centre (959, 519) less the window's own (209, 99) puts the corner at (750,
    // 420).
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    QDialog::showEvent(event);
}

bool TFormLogin::InSplash() const { return fPages->currentWidget() == ImageLogo; }

void TFormLogin::ShowBuildKind(bool DevelopmentBuild)
{
    QPalette palette = LabelVersion->palette();
    // The grey of disabled text of the window, not of the label, whose own colour this sets.
    palette.setColor(QPalette::WindowText, DevelopmentBuild ? QColor(220, 20, 60)
                                                            : this->palette().color(QPalette::Disabled, QPalette::WindowText));
    LabelVersion->setPalette(palette);
}

// Returns at once; the logo stays until the timer fires about 100 ms later.
void TFormLogin::EndShowLogo() { Timer->start(); }

void TFormLogin::TimerTimer()
{
    // The timer repeats by default. Without this stop the page change would run again every 100 ms
    // and overwrite the name being typed.
    Timer->stop();
    setBackground(QPalette::Button);
    fPages->setCurrentWidget(PanelInput);
    LoadUserIni();
    if (!EditUser->text().isEmpty())
        EditPassWord->setFocus();
    else
        EditUser->setFocus();
}

void TFormLogin::LoadUserIni()
{
    TDataMain *dm = dataModule();
    EditUser->setText(dm ? dm->ReadControlString(QStringLiteral("LastLogin"), QStringLiteral("User"), QString(),
                                                 csCurrentWindowsUser)
                         : QString());
}

void TFormLogin::ButtonOkClick()
{
    TProfilerScope profile(QStringLiteral("Login.Ok"));
    TDataMain *dm = dataModule();
    if (!dm)
        return;
    quint32 key = 0;
    qint64 persId = 0;
    // key and persId are filled by the check and used in the passed case alone. An unknown user
    // empties both fields, while a wrong password keeps the name so that just the password is
    // typed again.
    switch (dm->CheckUserAuthorization(EditUser->text(), EditPassWord->text(), key, persId)) {
    case cuarUserNotFound:
        LabelResult->setText(CoreText::LoginUserUnknown);
        EditUser->clear();
        EditPassWord->clear();
        EditUser->setFocus();
        break;
    case cuarCredentialNotFit:
        LabelResult->setText(CoreText::LoginCredentialWrong);
        EditPassWord->clear();
        break;
    case cuarPassed:
        CompleteLogin(key, persId);
        break;
    }
}

// Needs a data module; ButtonOkClick has returned before this call when there is none.
void TFormLogin::CompleteLogin(quint32 Key, qint64 PersId)
{
    TDataMain *dm = dataModule();
    LabelResult->clear();
    // Without any user administrator in the database, whoever logs in may administer users
    // for this login, so that the rights can be repaired. The stored mask stays as it is.
    quint32 key = Key;
    if (dm->CheckUserAdmin().isEmpty())
        key |= UserRights::Bit(UserRights::rbUserAdmin);
    const QString name = EditUser->text();
    // The user is set before the audit entry and the main window, so both come after the rights
    // are in force.
    if (SetUser)
        SetUser(name, key, PersId, true);
    dm->AuditTrail(taUser, iHint, CoreText::LoginAudit, {name});
    if (ShowMainForm)
        ShowMainForm();
    if (ShowAutoTip)
        ShowAutoTip();
    // The password is read from the field here, so the field must not be cleared earlier in this
    // method.
    if (StartCloudSync)
        StartCloudSync(name, EditPassWord->text());
    hide();
}

void TFormLogin::ButtonCancelClick()
{
    hide();
    // Without a callback the quit is queued, so this click handler finishes before the event loop
    // ends.
    if (Terminate)
        Terminate();
    else
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

void TFormLogin::reject()
{
    // Esc in the splash phase does nothing; afterwards it is "Abbrechen".
    if (!InSplash())
        ButtonCancelClick();
}

// A close request such as Alt+F4 is refused in both phases; the window goes away through OK,
// cancel or Esc.
void TFormLogin::closeEvent(QCloseEvent *event) { event->ignore(); }
