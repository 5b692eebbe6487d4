#pragma once
// The users dialog "Benutzer": creates, changes and deletes the local login accounts of table
// Users and sets their rights (UserRights.h). Created per use by the main window, shown
// modally and released. It never lets the last user administrator lose that right: neither by
// unticking it nor by deleting the user. Users are never synchronised; nothing here is audited
// except the results of a cloud password change. Main thread only.
#include "data/MainDataSeams.h"
#include "dialogs/UiHelpers.h"
#include "data/UserRights.h"

#include <QDialog>

#include <array>
#include <functional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QRadioButton;
class QTabWidget;
class TDataMain;

class TFormNewUser : public QDialog {
    Q_OBJECT
public:
    explicit TFormNewUser(QWidget *parent = nullptr);

    // The data module of the reads and writes; the program's DataMain unless set.
    void SetDataModule(TDataMain *DataModule) { fDataModule = DataModule; }

    // A new user: empty name and password, the presets to choose from. Modal.
    int New();
    // An existing user with his mask and person. Modal.
    int Mutate(const QString &UName, quint32 Key, qint64 Pers);
    // What the two do before the dialog runs (tests show the dialog themselves).
    void PrepareNew();
    void PrepareMutate(const QString &UName, quint32 Key, qint64 Pers);

    // Ticks every item from the mask, applies the enabling rules, refreshes the password field.
    void ShowRights(quint32 Key);
    // The mask of the ticks (ticked items, unticked inverted items).
    quint32 CollectRights() const;
    // The mask a new user gets: the chosen preset, the chosen user's mask, or 0.
    quint32 PresetRights() const;

    void ButtonOkClick();
    void ButtonDeleteClick();
    void ButtonHelpClick();

    bool Modify() const { return fModify; }
    quint32 KeyFlag() const { return fKeyFlag; }
    bool PasswordModified() const { return fPwdModified; }
    // The check-list item of a rights bit.
    QListWidgetItem *RightItem(int bit) const { return fItems[bit]; }

    // Results of the cloud password change (on the main thread, possibly after the dialog
    // closed): audit entry and message.
    static void OnPasswordChanged(const QString &UserName, const QString &RequestId);
    static void OnPasswordChangeFailed(const QString &UserName, const QString &Error);
    // Message of those results; a message box unless a test sets it.
    static TMessageHook CloudResultMessage;

    // ---- Seams
    TMessageHook ShowMessage;
    TQuestionHook AskQuestion;
    // The main window follows the logged-in user's own new rights (TFormMain::SetUser with
    // start = false: pages, filters, category tab).
    std::function<void(const QString &Name, quint32 Key, qint64 PersId, bool Start)> SetUser;
    // The synchronisation is signed in and running.
    std::function<bool()> CloudSynchRunning;
    // Changes the cloud account's password of the logged-in cloud user; the results come back
    // through OnPasswordChanged and OnPasswordChangeFailed.
    std::function<void(const QString &NewPassword)> ChangeCloudPassword;

    // ---- Controls
    QLineEdit *EditName = nullptr;
    QLineEdit *EditPassword = nullptr;
    QListWidget *ListPersons = nullptr;
    QLabel *LabelRights = nullptr;
    QTabWidget *RightsPages = nullptr;
    std::array<QListWidget *, UserRights::RightsListCount> RightsLists{};
    QGroupBox *GroupPreset = nullptr;
    QRadioButton *RadioSimple = nullptr;
    QRadioButton *RadioStandard = nullptr;
    QRadioButton *RadioAdmin = nullptr;
    QRadioButton *RadioCopy = nullptr;
    QListWidget *ListUsers = nullptr;
    QPushButton *ButtonHelp = nullptr;
    QPushButton *ButtonDelete = nullptr;
    QPushButton *ButtonOk = nullptr;
    QPushButton *ButtonCancel = nullptr;

private:
    TDataMain *dataModule() const;
    void message(TMessageType type, const QString &text);
    bool ask(TMessageType type, const QString &text);
    void fillPersons(qint64 selected);
    void fillUsers();
    void applyRules();
    void refreshPasswordField();
    void updatePasswordColour();
    bool isLoggedInUser(const QString &name) const;
    bool hasCloudAccount() const;

    TDataMain *fDataModule = nullptr;
    bool fModify = false;
    quint32 fKeyFlag = UserRights::PresetNewDialog;
    bool fPwdModified = false;
    bool fApplying = false;
    std::array<QListWidgetItem *, UserRights::RightCount> fItems{};
    // Person ids of the person list and masks of the user list, by row.
    QList<qint64> fPersId;
    QList<quint32> fUserKey;
};
