// The about box's connection to the cloud account: offered only to a user administrator while the
// installation is not signed in; the account and its key stored at the first connection (the key
// never shown); after the sign-in the restore offer and the alignment of the local user, checked
// in table Users with the sqlite3 tool. Also the debug memo's lines of an existing
// synchronisation with its counters of received changes.
#include "tests/dialogs/AccountFixtures.h"
#include "tests/data/CoreFixtures.h"
#include "cloud/client/Services.h"
#include "cloud/sync/CloudSynch.h"
#include "data/MainData.h"
#include "data/UserRights.h"
#include "dialogs/InfoForm.h"
#include "dialogs/LoginCloudForm.h"
#include "tests/cloud/sync/ForeignDocs.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

using AccountFixtures::TAnswers;
using AccountFixtures::TMessages;
using AccountFixtures::TModule;
using namespace UserRights;

namespace {

// The two masks differ only in the right to administer users, so a different outcome can be traced
// to that right alone.
const quint32 AdminMask = Bit(rbUserAdmin) | Bit(rbCalendarView);
const quint32 PlainMask = Bit(rbCalendarView);
// Held in capitals as table Users stores it. The tests type it in lower case, so the expected rows
// also check the conversion.
const QString CloudUser = QStringLiteral("ANNA@BEISPIEL.CH");
const QString CloudPassword = QStringLiteral("Wolke-2024");
// The key comes before "#", the vector after it. The refusal test passes the same first part alone
// and expects an error.
const QString Key = QStringLiteral("q83vEjRWeJCrze8SNFZ4kKvN7xI0VniQq83vEjRWeJA=#AAECAwQFBgcICQoLDA0ODw==");

// The main window as the about box reads it: the logged-in user's rights and person.
class TMain : public CoreFixtures::RecordingMainForm {
public:
    // Differs from person 1, which the tests pass to AddNewUser. A row in Users with person 2 was
    // therefore added by the about box from the logged-in user.
    TMain() { personId = 2; }
    quint32 KeyLevel() const override { return keyLevel; }
    quint32 keyLevel = AdminMask;
};

// A synchronisation in a given sign-in state, without network.
class TSignedState : public ICloudSynch {
public:
    explicit TSignedState(TAuthState State) : fState(State) {}
    bool CheckFBID(const QString &) const override { return true; }
    QString ProjectID() const override { return QStringLiteral("demo-horalog"); }
    void SetLastUTCSynch(const QDateTime &) override {}
    QDateTime LastUTCSynch() const override { return QDateTime(); }
    void AttachHandlers() override {}
    void StartUserLogin(const QString &, const QString &, TOnAuthenticated) override {}
    TAuthState AuthState() const override { return fState; }
    // Follows the sign-in state: only asLoggedIn counts as started, while pending and failed do
    // not.
    bool Started() const override { return fState == asLoggedIn; }
    QString AuthUID() const override { return QStringLiteral("uid-1"); }
    QString UserInfo() const override { return CloudUser; }
    void ChangeOwnPassword(const QString &, TOnFirebaseResp, TOnRequestError) override {}
    void Stop() override {}
    void SendCommand(const TSyncCommandData &) override {}

private:
    TAuthState fState;
};

// An about box over a data module with a main window; every box and question answered by the
// test. The sign-in dialog "signs in" with the cloud credentials typed into it, or is cancelled.
struct TConnect {
    // Declared first and so destroyed last: the box works on m.dm. The main window below dies
    // before the module, which is why the destructor has to detach it.
    TModule m;
    TMain main;
    TMessages messages;
    TAnswers answers;
    std::unique_ptr<TFormInfo> box;
    int signIns = 0;
    // False makes the sign-in dialog return Rejected before anything is typed.
    bool signInAccepted = true;
    QString accountEntered = QStringLiteral("acc-9");
    QString keyEntered = Key;
    int accountAsked = 0;
    int restoreOffered = 0;
    // What the restore hook reports back: true stands for a restored backup and ends up in
    // DBRestored.
    bool restoreResult = false;

    // Replaces each dialog of the box by a hook that counts and answers at once. ShowRestore stays
    // unset, so a test without offerRestore() goes straight from the sign-in to the alignment of
    // the local user.
    TConnect()
    {
        m.dm.SetMainForm(&main);
        box = std::make_unique<TFormInfo>(&m.dm);
        box->ShowMessage = messages.hook();
        box->AskQuestion = answers.hook();
        box->AskAccount = [this](QString &AccountID, QString &SyncKeyText) {
            ++accountAsked;
            AccountID = accountEntered;
            SyncKeyText = keyEntered;
            return true;
        };
        box->ExecuteLoginCloud = [this](TFormLoginCloud &Dialog) {
            ++signIns;
            if (!signInAccepted)
                return int(QDialog::Rejected);
            // keyClicks adds to the text already there, so a prefilled user name would be mixed
            // with the typed one.
            Dialog.EditUser->clear();
            Dialog.EditPassWord->clear();
            QTest::keyClicks(Dialog.EditUser, CloudUser.toLower());
            QTest::keyClicks(Dialog.EditPassWord, CloudPassword);
            return int(QDialog::Accepted);
        };
    }
    ~TConnect()
    {
        // The box goes first because it uses the module, then the synchronisation, and last the
        // link to the main window, which is destroyed before m.
        box.reset();
        m.dm.CloudSynchThread.reset();
        m.dm.SetMainForm(nullptr);
    }
    void offerRestore()
    {
        box->ShowRestore = [this](QWidget *Parent) {
            ++restoreOffered;
            EXPECT_EQ(Parent, box.get());
            return restoreResult;
        };
    }
    QString users() const { return m.sql(QStringLiteral("SELECT UserName, KeyBit, PersID FROM Users ORDER BY UserName")); }
    // Gives an empty text when the user has no row, so comparing before and after also detects a
    // newly added user.
    QString hashOf(const QString &User) const
    {
        return m.sql(QStringLiteral("SELECT PassHash FROM Users WHERE UserName = '%1'").arg(User));
    }
};

} // namespace

TEST(CloudConnect, OfferedOnlyToAUserAdministratorWhileNotSignedIn)
{
    struct Case {
        const char *name;
        quint32 keyLevel;
        bool withMain;
        // An int rather than the enum, so that -1 can stand for no synchronisation object at all.
        int thread; // -1 none, else the sign-in state
        bool offered;
    };
    // The last but one right-related row sets every bit of 0x7FFFFFF except user administration,
    // to show that no combination of other rights replaces it. The row without a main window keeps
    // AdminMask, because there the rights have no source to be read from.
    const Case cases[] = {
        {"administrator, no synchronisation", AdminMask, true, -1, true},
        {"administrator, sign-in failed", AdminMask, true, ICloudSynch::asFailed, true},
        {"administrator, sign-in pending", AdminMask, true, ICloudSynch::asPending, true},
        {"administrator, signed in", AdminMask, true, ICloudSynch::asLoggedIn, false},
        {"no user administration right", PlainMask, true, -1, false},
        {"every right but user administration", 0x7FFFFFF & ~Bit(rbUserAdmin), true, -1, false},
        {"no main window", AdminMask, false, -1, false},
    };
    for (const Case &t : cases) {
        TModule m;
        TMain main;
        main.keyLevel = t.keyLevel;
        m.dm.AccountID = QStringLiteral("acc-1");
        if (t.withMain)
            m.dm.SetMainForm(&main);
        if (t.thread >= 0)
            m.dm.CloudSynchThread = std::make_unique<TSignedState>(ICloudSynch::TAuthState(t.thread));
        TFormInfo box(&m.dm);
        bool visible = false;
        // Runs in place of the modal loop. The box itself is never shown, so isVisible() would be
        // false in each case; isVisibleTo() tells whether the button would appear together with
        // the box.
        box.Execute = [&](TFormInfo &b) { visible = b.ButtonConnectCloud->isVisibleTo(&b); };
        box.ShowInfo();
        EXPECT_EQ(visible, t.offered) << t.name;
        EXPECT_EQ(box.ButtonConnectCloud->text(), QStringLiteral("Mit Horalog-Cloud verbinden...")) << t.name;
        // Reached another way, the command does nothing for a user without the right.
        if (t.keyLevel != AdminMask) {
            // Both hooks count into the same variable. With AccountID already set to acc-1, a
            // connection would skip the account question and go to the sign-in, so counting only
            // the first hook would miss it.
            int asked = 0;
            box.AskAccount = [&](QString &, QString &) { return ++asked, false; };
            box.ExecuteLoginCloud = [&](TFormLoginCloud &) { return ++asked, int(QDialog::Rejected); };
            box.ConnectCloudClick();
            EXPECT_EQ(asked, 0) << t.name;
        }
        // The main window is declared after the module and dies before it, so the module must let
        // go of it at the end of each round.
        m.dm.CloudSynchThread.reset();
        m.dm.SetMainForm(nullptr);
    }
}

TEST(CloudConnect, TheFirstConnectionStoresTheAccountAndItsKeyWhichNeverShows)
{
    TConnect c;
    c.offerRestore();
    // The local user already has the cloud password, so the alignment finds nothing to ask and the
    // test sees only the storing of the account.
    c.m.dm.AddNewUser(CloudUser, CloudPassword, AdminMask, 1, false);
    c.box->ConnectCloudClick();
    EXPECT_EQ(c.accountAsked, 1);
    // ifnull turns a missing user into an empty text after the "|". The expected
    // "Synch.AccountID=acc-9|" thus says that the setting belongs to no single user.
    EXPECT_EQ(c.m.sql(QStringLiteral("SELECT CtrlName || '=' || CtrlVal || '|' || ifnull(UserName, '') FROM Control "
                                     "WHERE CtrlName LIKE 'Synch.%' ORDER BY CtrlName")),
              QStringLiteral("Synch.AccountID=acc-9|\nSynch.SyncKeyText=") + Key + QLatin1Char('|'));
    EXPECT_EQ(c.m.dm.AccountID, QStringLiteral("acc-9"));
    EXPECT_EQ(c.m.dm.SyncKeyText, Key);
    EXPECT_EQ(c.signIns, 1);
    EXPECT_TRUE(c.m.dm.ValidUserEMail);
    EXPECT_EQ(c.restoreOffered, 1);
    // The password fits: nothing is asked.
    EXPECT_TRUE(c.answers.asked.isEmpty());
    EXPECT_TRUE(c.messages.texts.isEmpty()) << c.messages.texts.join(QLatin1Char('\n')).toStdString();
    // The key stays out of the audit trail and out of the box.
    EXPECT_FALSE(c.m.sql(QStringLiteral("SELECT group_concat(Message, ' ') FROM AuditTrail")).contains(Key.left(8)));
    for (QPlainTextEdit *memo : c.box->findChildren<QPlainTextEdit *>())
        EXPECT_FALSE(memo->toPlainText().contains(Key.left(8)));

    // Connected once: the next use signs in only.
    c.box->ConnectCloudClick();
    // The account is known now, so the account question and the restore offer keep their count of
    // 1 and only the sign-ins rise to 2.
    EXPECT_EQ(c.accountAsked, 1);
    EXPECT_EQ(c.signIns, 2);
    EXPECT_EQ(c.restoreOffered, 1);
}

TEST(CloudConnect, AnAccountOrKeyThatCannotBeUsedIsRefusedAndNothingIsStored)
{
    struct Case {
        const char *name;
        QString account;
        QString key;
        QString message;
    };
    const QString badAccount =
        QStringLiteral("Die Konto-ID darf nur Buchstaben, Ziffern, \"-\" und \"_\" enthalten (höchstens 128 Zeichen).");
    // The account is checked against a limit of 128 characters, so 129 is the shortest length
    // refused for its size. The first three cases leave the key empty, which is allowed, and so
    // can fail only because of the account.
    const Case cases[] = {
        {"a path in the account", QStringLiteral("acc/../other"), QString(), badAccount},
        {"blanks only", QStringLiteral("   "), QString(), badAccount},
        {"too long", QString(129, QLatin1Char('a')), QString(), badAccount},
        {"a key without vector", QStringLiteral("acc-9"), QStringLiteral("q83vEjRWeJCrze8SNFZ4kKvN7xI0VniQq83vEjRWeJA="),
         QStringLiteral("Der Synchronisations-Schlüssel ist ungültig. Bitte prüfen Sie die Eingabe.")},
    };
    for (const Case &t : cases) {
        TConnect c;
        c.accountEntered = t.account;
        c.keyEntered = t.key;
        c.box->ConnectCloudClick();
        EXPECT_EQ(c.messages.texts, QStringList{t.message}) << t.name;
        // A refused key must not leave the valid account acc-9 behind either: neither of the two
        // settings may be stored.
        EXPECT_EQ(c.m.sql(QStringLiteral("SELECT COUNT(*) FROM Control WHERE CtrlName LIKE 'Synch.%'")),
                  QStringLiteral("0"))
            << t.name;
        EXPECT_TRUE(c.m.dm.AccountID.isEmpty()) << t.name;
        EXPECT_EQ(c.signIns, 0) << t.name;
        // Only for cases with a key: an empty text is contained in every text, and the check would
        // fail without reason.
        if (!t.key.isEmpty())
            EXPECT_FALSE(c.messages.texts.join(QString()).contains(t.key.left(8))) << t.name;
    }
    // A connection without key is allowed: the texts then travel unencrypted.
    TConnect c;
    c.keyEntered.clear();
    c.box->ConnectCloudClick();
    EXPECT_TRUE(c.messages.texts.isEmpty());
    EXPECT_EQ(c.m.dm.AccountID, QStringLiteral("acc-9"));
    EXPECT_EQ(c.signIns, 1);
}

TEST(CloudConnect, TheLocalUserIsAlignedWithTheCloudCredentialsAsAnswered)
{
    // The state of the local user before the connection: no row, a row with another password, or a
    // row with the cloud password.
    enum TLocal { Missing, OtherPassword, SamePassword };
    struct Case {
        const char *name;
        TLocal local;
        bool yes;
        QStringList asked;
        QString users;     // Users after, as sqlite3 shows them
        bool hashChanged;  // the user's stored hash differs from before (none before: a new user)
        bool cloudPasses;  // the cloud password opens the local user afterwards
    };
    const QString overwrite = QStringLiteral(
        "Ihre Anmeldedaten für den lokalen Benutzer stimmen nicht mit der Horalog Cloud überein. Wollen Sie das "
        "Passwort lokal überschreiben");
    const QString add = QStringLiteral("Möchten Sie die verwendeten Horalog Cloud Anmeldedaten als neuen Benutzer erfassen?");
    // Expected rows as name, rights and person. A user added by the box takes the caller's
    // AdminMask and person 2; an existing one keeps PlainMask and person 1, because overwriting
    // changes the password only.
    const QString admin = QStringLiteral("ADMIN|%1|1").arg(AdminMask);
    const QString anna = QStringLiteral("ANNA@BEISPIEL.CH|%1|2").arg(AdminMask);
    const QString annaOwn = QStringLiteral("ANNA@BEISPIEL.CH|%1|1").arg(PlainMask);
    const Case cases[] = {
        {"missing, Yes adds her with the caller's rights and person", Missing, true, {add}, admin + "\n" + anna, true, true},
        {"missing, No adds nobody", Missing, false, {add}, admin, false, false},
        {"other password, Yes overwrites it", OtherPassword, true, {overwrite}, admin + "\n" + annaOwn, true, true},
        {"other password, No keeps it", OtherPassword, false, {overwrite}, admin + "\n" + annaOwn, false, false},
        {"same password, nothing asked", SamePassword, true, {}, admin + "\n" + annaOwn, false, true},
    };
    for (const Case &t : cases) {
        TConnect c;
        // A second user who must come out unchanged in each case. ADMIN sorts before ANNA, hence
        // the order of the expected rows.
        c.m.dm.AddNewUser(QStringLiteral("ADMIN"), QStringLiteral("admin-1"), AdminMask, 1, false);
        if (t.local != Missing)
            c.m.dm.AddNewUser(CloudUser, t.local == SamePassword ? CloudPassword : QStringLiteral("lokal-77"), PlainMask,
                              1, false);
        // Taken after the local user was set up and before the connection, so a difference can
        // come only from the box.
        const QString hashBefore = c.hashOf(CloudUser);
        // One answer is laid ready for each case. With the same password it stays unused, which
        // the empty list of expected questions confirms.
        c.answers.answers = {t.yes};
        c.box->ConnectCloudClick();
        EXPECT_EQ(c.answers.asked, t.asked) << t.name;
        EXPECT_EQ(c.users(), t.users) << t.name;
        // For the missing user with Yes, the text before is empty and the one after is a hash, so
        // this counts as changed. With No both are empty.
        EXPECT_EQ(c.hashOf(CloudUser) != hashBefore, t.hashChanged) << t.name;
        quint32 key = 0;
        qint64 pers = 0;
        // Tests the result in the way a login does: after Yes the cloud password must open the
        // local user, after No it must not, whether the user is missing or kept the old password.
        EXPECT_EQ(c.m.dm.CheckUserAuthorization(CloudUser, CloudPassword, key, pers) == cuarPassed, t.cloudPasses)
            << t.name;
        EXPECT_TRUE(c.messages.texts.isEmpty()) << t.name;
        EXPECT_FALSE(c.box->DBRestored) << t.name;
    }
}

TEST(CloudConnect, NoAlignmentAfterARestoreACancelledSignInOrALaterConnection)
{
    {
        // A restored backup brings its own users.
        TConnect c;
        c.offerRestore();
        // The restore reports success, so the box must neither ask about the local user nor write
        // one: Users stays empty.
        c.restoreResult = true;
        c.box->ConnectCloudClick();
        EXPECT_EQ(c.restoreOffered, 1);
        EXPECT_TRUE(c.box->DBRestored);
        EXPECT_TRUE(c.answers.asked.isEmpty());
        EXPECT_EQ(c.m.sql(QStringLiteral("SELECT COUNT(*) FROM Users")), QStringLiteral("0"));
    }
    {
        // Cancelled: no restore offer, no question, the e-mail state stays.
        TConnect c;
        c.offerRestore();
        c.signInAccepted = false;
        c.box->ConnectCloudClick();
        EXPECT_EQ(c.signIns, 1);
        EXPECT_EQ(c.restoreOffered, 0);
        EXPECT_TRUE(c.answers.asked.isEmpty());
        // An accepted sign-in sets this flag, as the first-connection test shows; a cancelled one
        // must leave it as it was.
        EXPECT_FALSE(c.m.dm.ValidUserEMail);
    }
    {
        // An installation connected before: sign-in only.
        TConnect c;
        c.offerRestore();
        // A known account is what marks a later connection. The restore hook is set all the same,
        // so that its count of 0 proves the offer was skipped and not just unavailable.
        c.m.dm.AccountID = QStringLiteral("acc-1");
        c.box->ConnectCloudClick();
        EXPECT_EQ(c.accountAsked, 0);
        EXPECT_EQ(c.signIns, 1);
        EXPECT_EQ(c.restoreOffered, 0);
        EXPECT_TRUE(c.answers.asked.isEmpty());
    }
    {
        // Without the backup dialog's hook: straight to the alignment.
        TConnect c;
        // Users is empty here, so the alignment has to put one question; No ends it without adding
        // anybody.
        c.answers.answers = {false};
        c.box->ConnectCloudClick();
        EXPECT_EQ(c.answers.asked.size(), 1);
    }
}

TEST(CloudConnect, AFailingUserChangeIsReported)
{
    // The Users table refuses every write: both answers Yes end in their error box.
    struct Case {
        const char *name;
        bool userExists;
        QString message;
    };
    const Case cases[] = {
        {"password change", true, QStringLiteral("Fehler bei Änderung des Benutzerpassworts")},
        {"new user", false, QStringLiteral("Fehler bei Eintragung eines neuen Benutzers")},
    };
    for (const Case &t : cases) {
        TConnect c;
        if (t.userExists)
            c.m.dm.AddNewUser(CloudUser, QStringLiteral("lokal-77"), PlainMask, 1, false);
        // The triggers come after AddNewUser, whose own insert they would refuse. RAISE(ABORT)
        // makes the statement fail, and blocking both inserts and updates covers the password
        // change as well as the new user.
        c.m.sql(QStringLiteral("CREATE TRIGGER NoInsert BEFORE INSERT ON Users BEGIN SELECT RAISE(ABORT, 'gesperrt'); END;"
                               "CREATE TRIGGER NoUpdate BEFORE UPDATE ON Users BEGIN SELECT RAISE(ABORT, 'gesperrt'); END;"));
        c.answers.answers = {true};
        c.box->ConnectCloudClick();
        EXPECT_EQ(c.messages.texts, QStringList{t.message}) << t.name;
        // Comparing whole lists demands exactly one box, of the error type, so a success message
        // after the failure would be noticed.
        EXPECT_EQ(c.messages.types, QList<TMessageType>{mtError}) << t.name;
    }
}

TEST(CloudConnect, TheDebugMemoShowsTheSynchronisationAndItsReceivedChanges)
{
    // Global to the process, so it is reset at the end, after the inner block has destroyed the
    // module and the synchronisation.
    TFirebaseServices::SetApiKey(QStringLiteral("test-key"));
    {
        TModule m;
        m.dm.AccountID = QStringLiteral("acc-7");
        m.dm.DebugMode = true;
        auto owned = std::make_unique<TCloudSynchThread>(m.dm.AccountID, QStringLiteral("DB-other"),
                                                         QStringLiteral("sys-me"), nullptr, nullptr, false);
        // The module takes ownership with the move below. This pointer stays usable for setting
        // handlers and feeding documents until the module's CloudSynchThread is reset.
        TCloudSynchThread *thread = owned.get();
        m.dm.CloudSynchThread = std::move(owned);
        // Every handler applies: the counters count what arrives, per kind.
        thread->OnInsertInJournal = [](auto &&...) { return true; };
        thread->OnInsertOrUpdateExpense = [](auto &&...) { return true; };
        thread->OnInsertOrUpdatePersonel = [](auto &&...) { return true; };
        thread->OnInsertOrUpdateCost = [](auto &&...) { return true; };
        thread->OnInsertOrUpdateCostGroup = [](auto &&...) { return true; };
        thread->OnInsertOrUpdateCat = [](auto &&...) { return true; };
        thread->OnInsertOrUpdatePTime = [](auto &&...) { return true; };
        thread->OnUpdateControl = [](auto &&...) { return true; };
        // Another installation's changes, a different number of each kind.
        const TSynchOp ops[] = {soInsertJournal,      soInsertOrUpdateExpense, soInsertOrUpdatePersonel,
                                soInsertOrUpdateCost, soInsertOrUpdateCostGroup, soInsertOrUpdateCat,
                                soInsertOrUpdatePTime, soUpdateControl};
        // Each document is one second newer than the one before. After 36 of them the time is
        // 09:00:36 UTC, which the LastSynch line must show in local time.
        QDateTime updated(QDate(2024, 12, 16), QTime(9, 0), Qt::UTC);
        int sent = 0;
        // Kind 0 is sent once, kind 7 eight times: 1 + 2 + ... + 8 = 36. As no two kinds share a
        // number, two counters swapped in the memo would be noticed.
        for (int kind = 0; kind < 8; ++kind)
            for (int n = 0; n <= kind; ++n) {
                updated = updated.addSecs(1);
                // Fed in directly as if received, so no network is needed.
                thread->OnSyncDocChanged(SyncTest::ForeignDocument(ops[kind], m.dm.AccountID, updated));
                ++sent;
            }
        ASSERT_EQ(sent, 36);
        TFormInfo box(&m.dm);
        box.FillDebugMemo();
        const QStringList lines = box.MemoDebug->toPlainText().split(QLatin1Char('\n'));
        ASSERT_EQ(lines.size(), 15) << box.MemoDebug->toPlainText().toStdString();
        EXPECT_EQ(lines[7], QStringLiteral("Account ID: acc-7"));
        EXPECT_EQ(lines[8], QStringLiteral("Crypto Key: <no>"));
        EXPECT_EQ(lines[9], QStringLiteral("UID: "));
        // Date and time are checked apart: the date follows the short format of the current
        // locale, the time has the fixed form HH:mm:ss.
        const QDateTime local = updated.toLocalTime();
        EXPECT_TRUE(lines[10].startsWith(QStringLiteral("LastSynch: ") +
                                         QLocale().toString(local.date(), QLocale::ShortFormat)))
            << lines[10].toStdString();
        EXPECT_TRUE(lines[10].endsWith(local.toString(QStringLiteral("HH:mm:ss")))) << lines[10].toStdString();
        EXPECT_EQ(lines[11], QStringLiteral("Sending Sync: pending=0, processed=0"));
        // The counters appear in the order of the ops array, so each value is its index plus one.
        EXPECT_EQ(lines[12], QStringLiteral("Rcv: Jour=1,Exps=2,Pers=3,Cost=4,CGrp=5,Cat=6,PSTm=7,Ctrl=8"));
        EXPECT_EQ(lines[13], QStringLiteral("Upd: 36 (Delayed: 0)"));
        // No sign-in was started, so the state is still pending even though documents have been
        // handled.
        EXPECT_EQ(lines[14], QStringLiteral("AuthState: Pending"));

        // All of it fits without scrolling.
        box.show();
        // Lets Qt finish the layout first; positions and the scroll bar's visibility mean nothing
        // before that.
        QCoreApplication::processEvents();
        AccountFixtures::ExpectControlsLaidOut(box);
        EXPECT_FALSE(box.MemoDebug->verticalScrollBar()->isVisible());
        EXPECT_TRUE(box.grab().save(TestSupport::ScreenshotPath(QStringLiteral("info-box-debug-synch.png"))));
        box.hide();
        m.dm.CloudSynchThread.reset();
    }
    TFirebaseServices::ResetToDefaults();
}

TEST(CloudConnect, Pictures)
{
    TConnect c;
    c.m.dm.AccountID = QStringLiteral("acc-1");
    c.m.dm.ValidUserEMail = true;
    c.m.dm.SystemID = QStringLiteral("sys-1");
    // The box is opened with show() instead of ShowInfo(), so its memo and the state of the button
    // are prepared by explicit calls.
    c.box->FillCloudMemo();
    c.box->UpdateConnectCommand();
    c.box->show();
    QCoreApplication::processEvents();
    AccountFixtures::ExpectControlsLaidOut(*c.box);
    EXPECT_TRUE(c.box->grab().save(TestSupport::ScreenshotPath(QStringLiteral("info-box-connect.png"))));
    c.box->hide();

    // Signed in: the user line, no command.
    TConnect s;
    s.m.dm.AccountID = QStringLiteral("acc-1");
    s.m.dm.CloudSynchThread = std::make_unique<TSignedState>(ICloudSynch::asLoggedIn);
    s.box->FillCloudMemo();
    s.box->UpdateConnectCommand();
    // Label and value are separated by a tab. The second line takes its user from UserInfo() of
    // the synchronisation.
    EXPECT_EQ(s.box->MemoCloud->toPlainText(),
              QStringLiteral("Horalog-Cloud \tVerbunden mit Production\nAngemeldet \tANNA@BEISPIEL.CH"));
    // Asked relative to the box, which is not shown until the next step.
    EXPECT_FALSE(s.box->ButtonConnectCloud->isVisibleTo(s.box.get()));
    s.box->show();
    QCoreApplication::processEvents();
    AccountFixtures::ExpectControlsLaidOut(*s.box);
    EXPECT_TRUE(s.box->grab().save(TestSupport::ScreenshotPath(QStringLiteral("info-box-signed-in.png"))));
    s.box->hide();

    // The account's dialog and the sign-in dialog.
    TFormLoginCloud login(&c.m.dm, c.box.get());
    QTest::keyClicks(login.EditUser, CloudUser.toLower());
    QTest::keyClicks(login.EditPassWord, CloudPassword);
    // Set by hand, as no sign-in is attempted: the picture and the layout check need the long
    // refusal text in place.
    login.LabelResult->setText(QStringLiteral("Ihre Anmeldeinformationen passen nicht zur Cloud Datenbank"));
    login.show();
    QCoreApplication::processEvents();
    AccountFixtures::ExpectControlsLaidOut(login);
    EXPECT_TRUE(login.grab().save(TestSupport::ScreenshotPath(QStringLiteral("login-cloud-refused.png"))));
}

TEST(CloudConnect, TheAccountDialogTakesTheKeyHidden)
{
    TConnect a;
    // Without the hook the box opens its own account dialog, which is what this test is about. The
    // sign-in that follows is cancelled, so the run ends there.
    a.box->AskAccount = nullptr;
    a.signInAccepted = false;
    // Each flag starts with the opposite of the expected value. If the timer's function never ran,
    // all three checks at the end would fail.
    bool okBefore = true, okAfter = false, hidden = false;
    // Queued before ConnectCloudClick, which blocks while the modal dialog is open. The dialog's
    // own event loop then runs this function and operates it from inside.
    QTimer::singleShot(0, [&] {
        QWidget *dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Horalog-Cloud Konto"));
        // The fields are told apart by their order: the account first, the key second.
        const auto edits = dialog->findChildren<QLineEdit *>();
        ASSERT_EQ(edits.size(), 2);
        QPushButton *ok = nullptr;
        for (QPushButton *b : dialog->findChildren<QPushButton *>())
            if (b->text() == QStringLiteral("&Ok"))
                ok = b;
        ASSERT_NE(ok, nullptr);
        // Read before typing: with no account entered, Ok must be disabled.
        okBefore = ok->isEnabled();
        QTest::keyClicks(edits[0], QStringLiteral("acc-9"));
        QTest::keyClicks(edits[1], Key);
        okAfter = ok->isEnabled();
        hidden = edits[1]->echoMode() == QLineEdit::Password;
        QCoreApplication::processEvents();
        AccountFixtures::ExpectControlsLaidOut(*dialog);
        EXPECT_TRUE(dialog->grab().save(TestSupport::ScreenshotPath(QStringLiteral("cloud-account.png"))));
        // Closes the dialog and lets the blocked ConnectCloudClick go on with the entered values.
        ok->click();
    });
    a.box->ConnectCloudClick();
    EXPECT_FALSE(okBefore);
    EXPECT_TRUE(okAfter);
    EXPECT_TRUE(hidden);
    // Account and key are kept although the sign-in was cancelled: they are taken over before the
    // sign-in dialog appears.
    EXPECT_EQ(a.m.dm.AccountID, QStringLiteral("acc-9"));
    EXPECT_EQ(a.m.dm.SyncKeyText, Key);
    EXPECT_EQ(a.signIns, 1);
}
