/*
 * Creates, changes and deletes the program's user accounts in one dialog with two modes.
 * PrepareNew offers presets for the rights, PrepareMutate shows every right as a tick; both set
 * fModify, which the password field and the OK button read later. OK checks the input, stores it
 * through the data module and then informs the running session and, for the user's own account,
 * the cloud. The row numbers of the person and user lists are indexes into fPersId and fUserKey,
 * so each list and its array are filled together. fApplying keeps the right rules from triggering
 * themselves while ticks are set by code.
 */
#include "dialogs/NewUserForm.h"

#include "data/CoreStrings.h"
#include "cloud/client/FirebaseHelpers.h"
#include "base/FormatText.h"
#include "platform/Help.h"
#include "data/MainData.h"
#include "data/Settings.h"
#include "base/SqlUtil.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace UserRights;

// One hook for the class, not one per dialog, for the cloud password results. While it is empty,
// they appear in a message box without a parent.
TMessageHook TFormNewUser::CloudResultMessage;

namespace {
// The background of the password field while it is empty.
const QColor LightSalmon(255, 160, 122);
} // namespace

TFormNewUser::TFormNewUser(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(CoreText::UserCaption);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    EditName = new QLineEdit(this);
    // ButtonOkClick trims and upper-cases the text once more, so the stored name does not rest on
    // this validator alone.
    EditName->setValidator(new TUpperCaseValidator(EditName));
    EditPassword = new QLineEdit(this);
    EditPassword->setEchoMode(QLineEdit::Password);
    ListPersons = new QListWidget(this);
    LabelRights = new QLabel(CoreText::UserRightsLabel, this);

    RightsPages = new QTabWidget(this);
    // The tabs are added in the order of TRightsList, so a list's value is also its tab index;
    // PrepareMutate and ButtonOkClick rely on that. The lists start without a parent because the
    // tab widget takes them over.
    for (int list = 0; list < RightsListCount; ++list) {
        RightsLists[list] = new QListWidget;
        RightsPages->addTab(RightsLists[list], RightsListName(static_cast<TRightsList>(list)));
    }
    // fItems is indexed by the bit of the right, whichever tab the item lands on. The lists must
    // exist already, and since itemChanged is not connected yet, setting the ticks runs no rules.
    for (int bit = 0; bit < RightCount; ++bit) {
        auto *item = new QListWidgetItem(RightItemText(bit), RightsLists[RightInfo(bit).List]);
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        item->setCheckState(Qt::Unchecked);
        fItems[bit] = item;
    }

    GroupPreset = new QGroupBox(CoreText::UserPresetGroup, this);
    // The four radio buttons share one parent, which makes Qt keep them mutually exclusive.
    RadioSimple = new QRadioButton(CoreText::UserPresetSimple, GroupPreset);
    RadioStandard = new QRadioButton(CoreText::UserPresetStandard, GroupPreset);
    RadioAdmin = new QRadioButton(CoreText::UserPresetAdmin, GroupPreset);
    RadioCopy = new QRadioButton(CoreText::UserPresetCopy, GroupPreset);
    ListUsers = new QListWidget(GroupPreset);
    auto *pl = new QGridLayout(GroupPreset);
    pl->addWidget(RadioSimple, 0, 0, 1, 2);
    pl->addWidget(RadioStandard, 1, 0, 1, 2);
    pl->addWidget(RadioAdmin, 2, 0, 1, 2);
    pl->addWidget(RadioCopy, 3, 0);
    pl->addWidget(ListUsers, 3, 1, 2, 1);
    pl->setRowStretch(4, 1);
    pl->setColumnStretch(1, 1);

    ButtonHelp = new QPushButton(CoreText::UserHelp, this);
    ButtonDelete = new QPushButton(CoreText::UserDelete, this);
    ButtonOk = new QPushButton(CoreText::UserOk, this);
    ButtonOk->setDefault(true);
    ButtonCancel = new QPushButton(CoreText::UserCancel, this);

    // Name, password and person on top, the rights below over the full width: every tab
    // of the rights and every item stays readable.
    auto *top = new QGridLayout;
    top->addWidget(new QLabel(CoreText::UserName, this), 0, 0);
    top->addWidget(EditName, 0, 1);
    top->addWidget(new QLabel(CoreText::UserPassword, this), 1, 0);
    top->addWidget(EditPassword, 1, 1);
    top->addWidget(new QLabel(CoreText::UserPerson, this), 0, 2, 2, 1, Qt::AlignTop);
    top->addWidget(ListPersons, 0, 3, 3, 1);
    top->setColumnStretch(1, 1);
    top->setColumnStretch(3, 1);
    top->setRowStretch(2, 1);
    // Room for five text lines and 8 pixels for the frame: a font height of 16 gives 88 pixels.
    ListPersons->setFixedHeight(ListPersons->fontMetrics().height() * 5 + 8);
    ListUsers->setFixedHeight(ListUsers->fontMetrics().height() * 5 + 8);
    RightsPages->setMinimumWidth(RightsPages->tabBar()->sizeHint().width() + 8);
    // Room for seven rights below the tab bar: with rows of 18 pixels, 126 + 16 = 142 plus the
    // bar. The journal list must already hold an item, as sizeHintForRow returns -1 for an empty
    // list.
    RightsPages->setMinimumHeight(RightsPages->tabBar()->sizeHint().height() +
                                  RightsLists[rlJournal]->sizeHintForRow(0) * 7 + 16);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(ButtonHelp);
    buttons->addWidget(ButtonDelete);
    buttons->addStretch(1);
    buttons->addWidget(ButtonOk);
    buttons->addWidget(ButtonCancel);
    auto *main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addWidget(LabelRights);
    main->addWidget(RightsPages, 1);
    main->addWidget(GroupPreset);
    main->addLayout(buttons);

    // Connected after the items are filled. A change of a tick and a change of an item's flags
    // both emit this signal, so applyRules guards against its own changes.
    for (QListWidget *list : RightsLists)
        connect(list, &QListWidget::itemChanged, this, [this] { applyRules(); });
    connect(EditPassword, &QLineEdit::textChanged, this, [this] {
        fPwdModified = true;
        updatePasswordColour();
    });
    // Reports changes only; PrepareNew therefore sets the initial state of the list itself.
    connect(RadioCopy, &QRadioButton::toggled, ListUsers, &QWidget::setEnabled);
    connect(ButtonOk, &QPushButton::clicked, this, &TFormNewUser::ButtonOkClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &TFormNewUser::reject);
    connect(ButtonDelete, &QPushButton::clicked, this, &TFormNewUser::ButtonDeleteClick);
    connect(ButtonHelp, &QPushButton::clicked, this, &TFormNewUser::ButtonHelpClick);
}

// A module set for this dialog wins over the program's global one. The list filling and the OK and
// Delete buttons use the result unchecked, so one of the two must exist before the dialog is
// prepared.
TDataMain *TFormNewUser::dataModule() const { return fDataModule ? fDataModule : DataMain; }

// The hook, when set, replaces the message box altogether; ask below works the same way.
void TFormNewUser::message(TMessageType type, const QString &text)
{
    if (ShowMessage)
        ShowMessage(type, text);
    else
        ShowMessageBox(this, type, text);
}

bool TFormNewUser::ask(TMessageType type, const QString &text)
{
    return AskQuestion ? AskQuestion(type, text) : AskQuestionBox(this, type, text);
}

// Ignores case. With no data module or no current user the answer is false, so an empty name does
// not match either.
bool TFormNewUser::isLoggedInUser(const QString &name) const
{
    const TDataMain *dm = dataModule();
    return dm && !dm->CurrentUserName.isEmpty() && name.compare(dm->CurrentUserName, Qt::CaseInsensitive) == 0;
}

// Tells only that an account id is known, not that the synchronisation is running; that is asked
// through CloudSynchRunning.
bool TFormNewUser::hasCloudAccount() const
{
    const TDataMain *dm = dataModule();
    return dm && !dm->AccountID.isEmpty();
}

// ---- Opening

void TFormNewUser::fillPersons(qint64 selected)
{
    ListPersons->clear();
    fPersId.clear();
    QSqlQuery q(dataModule()->Database());
    PrepareOrThrow(q, QStringLiteral("SELECT PersID, FirstName, LastName FROM Pers ORDER BY PersID"));
    ExecOrThrow(q);
    while (q.next()) {
        fPersId << q.value(0).toLongLong();
        ListPersons->addItem(q.value(1).toString() + QLatin1Char(' ') + q.value(2).toString());
    }
    // An id that is not in the table, such as the -1 of PrepareNew, gives row -1: nothing is
    // selected, and OK then insists on a choice.
    const int row = fPersId.indexOf(selected);
    ListPersons->setCurrentRow(row);
    if (row < 0)
        ListPersons->clearSelection();
}

void TFormNewUser::fillUsers()
{
    ListUsers->clear();
    fUserKey.clear();
    QSqlQuery q(dataModule()->Database());
    PrepareOrThrow(q, QStringLiteral("SELECT Username, KeyBit FROM Users"));
    ExecOrThrow(q);
    while (q.next()) {
        ListUsers->addItem(q.value(0).toString());
        // Read as 64 bits and then cut to 32, so a mask with the top bit set survives: a stored
        // 2147483648, or its signed form -2147483648, both yield bit 31.
        fUserKey << static_cast<quint32>(q.value(1).toLongLong());
    }
    // Preselects a user, so that choosing the copy option has a mask to copy at once.
    if (ListUsers->count() > 0)
        ListUsers->setCurrentRow(0);
}

void TFormNewUser::PrepareNew()
{
    // Set first, because ShowRights and updatePasswordColour below read it. The steps that follow
    // also undo what an earlier PrepareMutate left behind, such as the read-only name and its grey
    // background.
    fModify = false;
    EditName->clear();
    EditName->setReadOnly(false);
    EditName->setPalette(QPalette());
    EditPassword->clear();
    EditPassword->setReadOnly(false);
    EditPassword->setToolTip(QString());
    fKeyFlag = PresetNewDialog;
    fillPersons(-1);
    ShowRights(fKeyFlag);
    ButtonDelete->hide();
    LabelRights->hide();
    // The ticks are filled but hidden: a new account gets its mask from PresetRights, not from
    // them.
    RightsPages->hide();
    GroupPreset->show();
    RadioStandard->setChecked(true);
    fillUsers();
    ListUsers->setEnabled(RadioCopy->isChecked());
    // Clearing a filled field emits textChanged and sets the flag, so it is reset after the
    // clearing. The colour needs its own call, since clearing an empty field emits nothing and the
    // placeholder depends on the mode.
    fPwdModified = false;
    updatePasswordColour();
    EditName->setFocus();
}

void TFormNewUser::PrepareMutate(const QString &UName, quint32 Key, qint64 Pers)
{
    fModify = true;
    EditName->setText(UName);
    // The name identifies the account for the update, so it cannot be edited here; the button
    // colour makes that visible.
    EditName->setReadOnly(true);
    QPalette face = EditName->palette();
    face.setColor(QPalette::Base, face.color(QPalette::Button));
    EditName->setPalette(face);
    EditPassword->clear();
    fKeyFlag = Key;
    fillPersons(Pers);
    ButtonDelete->show();
    GroupPreset->hide();
    LabelRights->show();
    RightsPages->show();
    // Without settings the categories count as switched off. Hiding the tab leaves its ticks in
    // place, so the user's category rights are still collected and stored.
    const bool categories = ProgramSettings && ProgramSettings->UseWorkCat;
    RightsPages->setTabVisible(rlCategory, categories);
    // Must follow the setting of the name, which the password field's rules read at the end of
    // ShowRights.
    ShowRights(Key);
    fPwdModified = false;
    updatePasswordColour();
}

int TFormNewUser::New()
{
    PrepareNew();
    return exec();
}

// Like New, returns Accepted only after a successful database action. Saving and deleting both end
// that way, so the caller should reload its user list in either case.
int TFormNewUser::Mutate(const QString &UName, quint32 Key, qint64 Pers)
{
    PrepareMutate(UName, Key, Pers);
    return exec();
}

// ---- Rights

void TFormNewUser::ShowRights(quint32 Key)
{
    const TRightTicks ticks = TicksFromMask(Key);
    {
        // Without the guard the first changed tick would run the rules on a half-loaded mask. They
        // run once, after all ticks are in place.
        fApplying = true;
        for (int bit = 0; bit < RightCount; ++bit)
            fItems[bit]->setCheckState(ticks[bit] ? Qt::Checked : Qt::Unchecked);
        fApplying = false;
    }
    applyRules();
    refreshPasswordField();
}

void TFormNewUser::applyRules()
{
    if (fApplying)
        return;
    // Writing ticks and flags back emits itemChanged for each change; the guard turns those nested
    // calls into immediate returns.
    fApplying = true;
    TRightTicks ticks;
    for (int bit = 0; bit < RightCount; ++bit)
        ticks[bit] = fItems[bit]->checkState() == Qt::Checked;
    const TRightEnabled enabled = ApplyEnablingRules(ticks);
    for (int bit = 0; bit < RightCount; ++bit) {
        fItems[bit]->setCheckState(ticks[bit] ? Qt::Checked : Qt::Unchecked);
        // The flags are built anew for each item. A right that is not enabled turns grey but keeps
        // its tick, and CollectRights still counts it.
        Qt::ItemFlags flags = Qt::ItemIsUserCheckable;
        if (enabled[bit])
            flags |= Qt::ItemIsEnabled;
        fItems[bit]->setFlags(flags);
    }
    fApplying = false;
}

quint32 TFormNewUser::CollectRights() const
{
    TRightTicks ticks;
    for (int bit = 0; bit < RightCount; ++bit)
        ticks[bit] = fItems[bit]->checkState() == Qt::Checked;
    return MaskFromTicks(ticks);
}

quint32 TFormNewUser::PresetRights() const
{
    if (RadioSimple->isChecked())
        return PresetSimple;
    if (RadioStandard->isChecked())
        return PresetStandard;
    if (RadioAdmin->isChecked())
        return PresetAdministrator;
    // The row serves as index into fUserKey, which fillUsers filled in the same order. With no
    // user to copy from, the result is 0.
    if (RadioCopy->isChecked() && ListUsers->currentRow() >= 0 && ListUsers->currentRow() < fUserKey.size())
        return fUserKey[ListUsers->currentRow()];
    return 0;
}

// ---- Password field

void TFormNewUser::refreshPasswordField()
{
    // Starts from an editable field without a hint, so a restriction from an earlier user does not
    // linger.
    EditPassword->setReadOnly(false);
    EditPassword->setToolTip(QString());
    if (!fModify)
        return;
    const QString name = EditName->text();
    // With a cloud account, the password of another user whose name is an e-mail address is
    // locked. In the remaining cases the field stays editable, and while the synchronisation is
    // not running it merely carries a hint; a missing CloudSynchRunning hook counts as not
    // running.
    if (hasCloudAccount() && TFirebaseHelpers::IsEMailAdress(name) && !isLoggedInUser(name)) {
        EditPassword->setReadOnly(true);
        EditPassword->setToolTip(CoreText::UserPwdOnlyCloudUser);
    } else if (hasCloudAccount() && !(CloudSynchRunning && CloudSynchRunning())) {
        EditPassword->setToolTip(CoreText::UserPwdOnlyActiveCloud);
    }
}

void TFormNewUser::updatePasswordColour()
{
    QPalette p = EditPassword->palette();
    const bool empty = EditPassword->text().isEmpty();
    // Takes the normal colour from the application's palette, because the field's own palette may
    // still hold the salmon of an earlier call.
    p.setColor(QPalette::Base, empty ? LightSalmon : QApplication::palette().color(QPalette::Base));
    p.setColor(QPalette::PlaceholderText, Qt::gray);
    EditPassword->setPalette(p);
    EditPassword->setPlaceholderText(fModify ? CoreText::UserPwdUnchanged : CoreText::UserPwdNone);
}

// ---- Buttons

void TFormNewUser::ButtonOkClick()
{
    TDataMain *dm = dataModule();
    // Brings the name into its stored form before any check, so " anna " is looked up and saved as
    // "ANNA".
    const QString name = EditName->text().trimmed().toUpper();
    if (name.isEmpty()) {
        message(mtError, CoreText::UserEnterName);
        EditName->setFocus();
        return;
    }
    const int personRow = ListPersons->currentRow();
    // A list can have a current row that is not selected, so both are checked. The range test
    // comes first because currentItem is null without a current row.
    if (personRow < 0 || personRow >= fPersId.size() || !ListPersons->currentItem()->isSelected()) {
        message(mtError, CoreText::UserChoosePerson);
        ListPersons->setFocus();
        return;
    }
    const qint64 persId = fPersId[personRow];
    const quint32 mask = fModify ? CollectRights() : PresetRights();

    // At least one user administrator: the mask to be stored must keep the right when this
    // user is the only administrator, or when there is none at all.
    if (!IsAdministrator(mask)) {
        // The result is compared as the name of the only administrator; empty means there is none.
        // If it is ANNA, taking the right from ANNA is refused while BERT may be saved without it.
        // In an empty user table the first account has to be an administrator.
        const QString admins = dm->CheckUserAdmin();
        const bool onlyAdmin = fModify && admins.compare(name, Qt::CaseInsensitive) == 0;
        if (admins.isEmpty() || onlyAdmin) {
            message(mtError, CoreText::UserAdminNeeded);
            if (fModify) {
                RightsPages->setCurrentIndex(rlExtras);
                // Ticks the right again and shows its tab, so that the user can simply press OK
                // once more. The change also runs the right rules.
                fItems[rbUserAdmin]->setCheckState(Qt::Checked);
            }
            return;
        }
    }

    const QString password = EditPassword->text();
    // A new account is never created without a password.
    if (!fModify && password.isEmpty()) {
        message(mtError, CoreText::UserEnterPassword);
        EditPassword->setFocus();
        return;
    }

    bool stored = false;
    try {
        if (fModify) {
            // An empty field is passed as null instead of an empty text, which means that the old
            // password stays.
            stored = dm->ChangeUser(name, mask, persId, password.isEmpty() ? nullptr : &password);
        } else {
            QString salt, hash;
            quint32 existingKey = 0;
            qint64 existingPers = 0;
            // Serves only to learn whether the name is taken; the values it fills in are not used.
            // It sits inside the try block, so a database error is reported like a failed save.
            if (dm->GetUser(name, salt, hash, existingKey, existingPers)) {
                message(mtError, FormatText(CoreText::UserExists, {name}));
                EditName->setFocus();
                return;
            }
            stored = dm->AddNewUser(name, password, mask, persId, false);
        }
    } catch (const std::exception &e) {
        message(mtError, FormatText(CoreText::UserNotSaved, {name}) + QLatin1Char('\n') + QString::fromUtf8(e.what()));
        return;
    }
    // A refused save is treated like an exception, just without details: the dialog stays open
    // with the input intact.
    if (!stored) {
        message(mtError, FormatText(CoreText::UserNotSaved, {name}));
        return;
    }
    fKeyFlag = mask;

    // Changing one's own account takes effect in the running session at once. The last argument,
    // false, tells this apart from the call at login.
    if (isLoggedInUser(name) && SetUser)
        SetUser(name, mask, persId, false);
    // Runs after the local save, and only for the logged-in user's own e-mail account while the
    // synchronisation is running. The two result handlers below log and show the outcome; a
    // failure there does not undo the local password.
    if (!password.isEmpty() && hasCloudAccount() && TFirebaseHelpers::IsEMailAdress(name) && isLoggedInUser(name) &&
        CloudSynchRunning && CloudSynchRunning() && ChangeCloudPassword)
        ChangeCloudPassword(password);
    accept();
}

void TFormNewUser::ButtonDeleteClick()
{
    TDataMain *dm = dataModule();
    const QString name = EditName->text();
    // The only administrator cannot be deleted. This and the next check come before the question,
    // so the user is not asked to confirm something that is then refused.
    if (dm->CheckUserAdmin().compare(name, Qt::CaseInsensitive) == 0) {
        message(mtError, CoreText::UserAdminNeeded);
        return;
    }
    // Whoever is logged in keeps his own account; another administrator may remove it.
    if (isLoggedInUser(name)) {
        message(mtError, FormatText(CoreText::UserDeleteSelf, {name}));
        return;
    }
    if (!ask(mtWarning, FormatText(CoreText::UserDeleteQuestion, {name})))
        return;
    try {
        // Both a false result and an exception keep the dialog open, so accept is reached only
        // after a real deletion.
        if (!dm->DeleteUser(name)) {
            message(mtError, FormatText(CoreText::UserNotSaved, {name}));
            return;
        }
    } catch (const std::exception &e) {
        message(mtError, FormatText(CoreText::UserNotSaved, {name}) + QLatin1Char('\n') + QString::fromUtf8(e.what()));
        return;
    }
    accept();
}

void TFormNewUser::ButtonHelpClick()
{
    const QString topic = QStringLiteral("userset.htm");
    if (!HLHelp::ShowTopic(topic))
        message(mtInformation, FormatText(CoreText::HelpMissing, {topic}));
}

// ---- Cloud password results

void TFormNewUser::OnPasswordChanged(const QString &UserName, const QString &RequestId)
{
    const QString text = FormatText(CoreText::CloudPwdChanged, {UserName});
    // Uses the program's global data module, not one set for a dialog. The request id goes to the
    // audit trail only; the user sees the plain text. Without a data module the entry is skipped
    // but the message still appears.
    if (DataMain)
        DataMain->AuditTrail(taUser, iWarning, text + QStringLiteral(" (") + RequestId + QStringLiteral(")"));
    if (CloudResultMessage)
        CloudResultMessage(mtInformation, text);
    else
        ShowMessageBox(nullptr, mtInformation, text);
}

void TFormNewUser::OnPasswordChangeFailed(const QString &UserName, const QString &Error)
{
    // The error text is part of the message here, so the audit trail and the user get the same
    // wording.
    const QString text = FormatText(CoreText::CloudPwdChangeFailed, {UserName, Error});
    if (DataMain)
        DataMain->AuditTrail(taUser, iError, text);
    if (CloudResultMessage)
        CloudResultMessage(mtError, text);
    else
        ShowMessageBox(nullptr, mtError, text);
}
