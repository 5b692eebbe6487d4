#pragma once
// The login window "Anmeldung - Horalog". During the start it is the splash screen with the
// product picture; after EndShowLogo and one 100 ms tick it asks for user name and password,
// checks them against table Users and on success hands the user to the main window, writes the
// login to the audit trail, shows the main window and the daily tip, starts the cloud
// synchronisation and hides itself. It stays alive, hidden, until the program ends: its two
// edits hold the credentials of the current login, which the main window's cloud reconnect,
// the settings window at exit and the problem report read. Main thread only.
#include <QDialog>

#include <functional>

class QCloseEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;
class QTimer;
class TDataMain;

class TFormLogin : public QDialog {
    Q_OBJECT
public:
    explicit TFormLogin(QWidget *parent = nullptr);
    ~TFormLogin() override;

    // The data module of the check; the program's DataMain unless set.
    void SetDataModule(TDataMain *DataModule) { fDataModule = DataModule; }

    // Ends the splash phase: the input appears at the next tick of the 100 ms timer. Called
    // once by the start-up after every start-up window exists.
    void EndShowLogo();
    // The version label's colour by the build kind: the system's grey text in a production
    // build, crimson in a development build (the constructor sets it for this build).
    void ShowBuildKind(bool DevelopmentBuild);
    // The timer's tick: the input instead of the picture, the last user name, the focus.
    void TimerTimer();
    // The user name of the last login of this operating-system user.
    void LoadUserIni();
    // The login check ("&Ok", Enter).
    void ButtonOkClick();
    // "Abbrechen" (Esc): the program ends without a login.
    void ButtonCancelClick();
    // What a passed check does; Key and PersId are the user's stored mask and person.
    void CompleteLogin(quint32 Key, qint64 PersId);
    bool InSplash() const;

    // ---- Seams, registered by the start-up (all optional)
    // Makes the user the current one with his rights (TFormMain::SetUser, start = true).
    std::function<void(const QString &Name, quint32 Key, qint64 PersId, bool Start)> SetUser;
    std::function<void()> ShowMainForm;
    // The daily tip when automatic tips are on.
    std::function<void()> ShowAutoTip;
    // The cloud synchronisation (or the update check) after the login.
    std::function<void(const QString &EMail, const QString &Password)> StartCloudSync;
    // Ends the program; default: the application quits.
    std::function<void()> Terminate;

    // ---- Controls
    QLabel *ImageLogo = nullptr;
    QWidget *PanelInput = nullptr;
    QLabel *LabelUser = nullptr;
    QLabel *LabelPwd = nullptr;
    QLineEdit *EditUser = nullptr;
    QLineEdit *EditPassWord = nullptr;
    QPushButton *ButtonOk = nullptr;
    QPushButton *ButtonCancel = nullptr;
    QLabel *LabelResult = nullptr;
    QLabel *LabelVersion = nullptr;
    QTimer *Timer = nullptr;

public slots:
    void reject() override;

protected:
    // The window closes only through its buttons.
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    TDataMain *dataModule() const;
    void setBackground(QPalette::ColorRole role);

    TDataMain *fDataModule = nullptr;
    QStackedLayout *fPages = nullptr;
};

// The program's login window; set by the start-up, null before and after.
extern TFormLogin *FormLogin;
