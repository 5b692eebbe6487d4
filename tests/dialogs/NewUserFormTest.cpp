// The users dialog: the rights mask behind the ticks, the presets, the enabling rules, and the
// rows it writes to table Users (checked with the sqlite3 shell).
#include "tests/dialogs/AccountFixtures.h"
#include "dialogs/NewUserForm.h"
#include "data/Settings.h"
#include "data/UserRights.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

using namespace AccountFixtures;
using namespace CoreUiFixtures;
using namespace UserRights;

namespace {

// A database with ANNA (standard rights, person 2) and SERVICE (administrator, person 1).
struct TUsers : TModule {
    // SERVICE is the one administrator, which the tests on the last administrator rely on. EXPECT
    // is used because ASSERT cannot return from a constructor.
    TUsers()
    {
        EXPECT_TRUE(dm.AddNewUser(QStringLiteral("ANNA"), QStringLiteral("blau"), PresetStandard, 2, false));
        EXPECT_TRUE(dm.AddNewUser(QStringLiteral("SERVICE"), QStringLiteral("stempeln"), PresetAdministrator, 1, false));
        // The dialog reports a change through SetUser when it concerns the logged-in user, so
        // changes to ANNA stay silent and changes to SERVICE do not.
        dm.CurrentUserName = QStringLiteral("SERVICE");
    }
    // Gives "NAME|mask|person" with the mask in decimal, or an empty string when the user does not
    // exist. The name goes into the SQL text as it is, so it must not contain a quote.
    QString row(const QString &name) const
    {
        return sql(QStringLiteral("SELECT UserName, KeyBit, PersID FROM Users WHERE UserName = '%1'").arg(name));
    }
    // Hash and salt in one string: if it is unchanged, the password was neither replaced nor
    // hashed again with a new salt.
    QString hash(const QString &name) const
    {
        return sql(QStringLiteral("SELECT PassHash || PassSalt FROM Users WHERE UserName = '%1'").arg(name));
    }
    // Goes through the check of the data module instead of comparing hashes, so it proves that the
    // stored password can really be used. The mask and person it returns are not needed here.
    bool canLogIn(const QString &name, const QString &password)
    {
        quint32 key = 0;
        qint64 pers = 0;
        return dm.CheckUserAuthorization(name, password, key, pers) == cuarPassed;
    }
};

struct TDialog {
    TFormNewUser form;
    TMessages messages;
    TAnswers answers;
    QStringList setUser;
    // Messages and questions are recorded instead of shown, since a modal box would block the
    // test. The hooks are set before a test prepares or shows the form.
    explicit TDialog(TDataMain &dm)
    {
        form.SetDataModule(&dm);
        form.ShowMessage = messages.hook();
        form.AskQuestion = answers.hook();
        form.SetUser = [this](const QString &n, quint32 k, qint64 p, bool start) {
            // The mask is written in hexadecimal and the start flag as 0 or 1, for example
            // "SERVICE 3c3fff7 1 0".
            setUser << QStringLiteral("%1 %2 %3 %4").arg(n).arg(k, 0, 16).arg(p).arg(start);
        };
    }
    // Changing the check state of the item sets off the enabling rules as a click would, so a call
    // may also untick and disable other items.
    void tick(int bit, bool on)
    {
        QListWidgetItem *item = form.RightItem(bit);
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    bool ticked(int bit) const { return form.RightItem(bit)->checkState() == Qt::Checked; }
    bool enabled(int bit) const { return form.RightItem(bit)->flags() & Qt::ItemIsEnabled; }
};

} // namespace

TEST(NewUserForm, TheItemsStandForTheirBitsAndTheFourInvertedOnesMeanTheOpposite)
{
    TUsers u;
    TDialog d(u.dm);
    // Every right granted: every item ticked, the inverted ones because their bits are clear.
    const quint32 all = PresetAdministrator | Bit(rbLockOldEntries);
    d.form.PrepareMutate(QStringLiteral("ANNA"), all, 2);
    for (int bit = 0; bit < RightCount; ++bit) {
        EXPECT_TRUE(d.ticked(bit)) << bit;
        // The item must sit in the list of the page that RightInfo names for its bit.
        EXPECT_EQ(d.form.RightItem(bit)->listWidget(), d.form.RightsLists[RightInfo(bit).List]) << bit;
        EXPECT_EQ(d.form.RightItem(bit)->text(), RightItemText(bit));
    }
    EXPECT_EQ(d.form.CollectRights(), all);
    // Toggling one bit takes exactly that right away: a normal bit by clearing it, an
    // inverted one by setting it.
    for (int bit = 0; bit < RightCount; ++bit) {
        // The exclusive or clears a normal bit, which is set in the full mask, and sets an
        // inverted one, which is clear there. Only the toggled item is checked, because the
        // enabling rules may untick others along with it.
        d.form.PrepareMutate(QStringLiteral("ANNA"), all ^ Bit(bit), 2);
        EXPECT_FALSE(d.ticked(bit)) << bit;
    }
    // These are bits 18 to 21, the four listed below.
    EXPECT_EQ(InvertedBits, 0x3C0000u);
    const int inverted[] = {rbNoPrint, rbCalendarOne, rbAnalyseOne, rbPrintExpOne};
    for (int bit : inverted)
        EXPECT_TRUE(RightInfo(bit).Inverted) << bit;
    // A bool adds 0 or 1, so this counts the inverted rights and rules out a fifth one beyond the
    // four named above.
    int count = 0;
    for (int bit = 0; bit < RightCount; ++bit)
        count += RightInfo(bit).Inverted;
    EXPECT_EQ(count, 4);
    // The order of the tabs matters because the values used as list numbers, such as rlJournal and
    // rlExtras, also serve as page indexes.
    EXPECT_EQ(d.form.RightsPages->count(), 6);
    const QStringList tabs = {QStringLiteral("Journal / Kalender"), QStringLiteral("Kostenstellen"),
                              QStringLiteral("Personal / Arbeitszeit"), QStringLiteral("Kategorie"),
                              QStringLiteral("Extras"), QStringLiteral("Spesen")};
    for (int i = 0; i < tabs.size(); ++i)
        EXPECT_EQ(d.form.RightsPages->tabText(i), tabs[i]);
}

TEST(NewUserForm, PresetMasksSurviveShowingAndCollecting)
{
    struct Case {
        quint32 mask;
        QList<int> bits;
    };
    // The bits are spelled out so that a changed constant is noticed. For the standard preset,
    // bits 0, 1, 2, 5 and 7 give 0xA7, bits 9 to 12 give 0x1E00, bit 16 gives 0x10000 and bits 20
    // to 24 give 0x1F00000, together 0x1F11EA7.
    const Case cases[] = {
        {PresetSimple, {2, 5, 16, 19, 20, 21, 22, 24, 26}},
        {PresetStandard, {0, 1, 2, 5, 7, 9, 10, 11, 12, 16, 20, 21, 22, 23, 24}},
        {PresetAdministrator, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 22, 23, 24, 25}},
    };
    TUsers u;
    TDialog d(u.dm);
    for (const Case &c : cases) {
        quint32 fromBits = 0;
        for (int b : c.bits)
            fromBits |= Bit(b);
        EXPECT_EQ(fromBits, c.mask);
        // One dialog serves all cases, so this also shows that PrepareMutate leaves no ticks or
        // disabled items behind from the mask before.
        d.form.PrepareMutate(QStringLiteral("ANNA"), c.mask, 2);
        EXPECT_EQ(d.form.CollectRights(), c.mask) << std::hex << c.mask;
    }
    EXPECT_EQ(PresetAdministrator, 63176703u);
    EXPECT_EQ(PresetNewDialog, Bit(0) | Bit(1) | Bit(2) | Bit(5) | Bit(19) | Bit(21));
    // The mask before any choice grants no work-time analysis, so shown as ticks it also loses
    // the analysis of all persons (bit 20 set); new users get a preset, never this mask.
    d.form.PrepareMutate(QStringLiteral("ANNA"), PresetNewDialog, 2);
    // In numbers, 0x280027 goes in and 0x380027 comes out.
    EXPECT_EQ(d.form.CollectRights(), PresetNewDialog | Bit(rbAnalyseOne));
}

TEST(NewUserForm, EnablingRulesUntickWhatTheirConditionNoLongerAllows)
{
    struct Case {
        quint32 start;
        int untick;           // the item the user unticks
        QList<int> unticked;  // items that the rules untick and disable with it
        quint32 collected;
    };
    // The first case in numbers: 0x3C3FFFF without bit 2 is 0x3C3FFFB, and setting the inverted
    // bit 19 gives 0x3CBFFFB. A dependent right that is lost clears its bit if it is normal and
    // sets it if it is inverted.
    const Case cases[] = {
        // Unticking "Kalenderansicht" also unticks "Kalenderansicht für alle", which sets bit 19.
        {PresetAdministrator, rbCalendarView, {rbCalendarOne}, (PresetAdministrator & ~Bit(2)) | Bit(19)},
        {PresetAdministrator, rbJournalAll, {rbChangeAll, rbNewDeleteAll}, PresetAdministrator & ~(Bit(4) | Bit(8) | Bit(6))},
        {PresetAdministrator, rbDeleteOwn, {rbNewDeleteAll}, PresetAdministrator & ~(Bit(5) | Bit(6))},
        {PresetAdministrator, rbCostView, {rbCostChange, rbCostNewDelete}, PresetAdministrator & ~(Bit(0) | Bit(11) | Bit(12))},
        {PresetAdministrator, rbPersonalView, {rbPersonalChange, rbPersonalNewDelete}, PresetAdministrator & ~(Bit(1) | Bit(13) | Bit(14))},
        {PresetAdministrator, rbAnalysisView, {rbAnalyseOne}, (PresetAdministrator & ~Bit(16)) | Bit(20)},
        {PresetAdministrator, rbExport, {rbImport}, PresetAdministrator & ~(Bit(9) | Bit(10))},
        // Without export and printing, "für alle Mitarbeiter" goes too (bit 21 set).
        {PresetAdministrator & ~Bit(9) & ~Bit(10), rbNoPrint, {rbPrintExpOne}, (PresetAdministrator & ~(Bit(9) | Bit(10))) | Bit(18) | Bit(21)},
        {PresetAdministrator, rbExpenseView, {rbExpenseAll, rbExpenseEdit, rbExpenseForOthers}, PresetAdministrator & ~(Bit(22) | Bit(23) | Bit(24) | Bit(25))},
        {PresetAdministrator, rbExpenseAll, {rbExpenseForOthers}, PresetAdministrator & ~(Bit(23) | Bit(25))},
    };
    TUsers u;
    TDialog d(u.dm);
    for (const Case &c : cases) {
        d.form.PrepareMutate(QStringLiteral("ANNA"), c.start, 2);
        d.tick(c.untick, false);
        for (int bit : c.unticked) {
            EXPECT_FALSE(d.ticked(bit)) << c.untick << " -> " << bit;
            EXPECT_FALSE(d.enabled(bit)) << c.untick << " -> " << bit;
        }
        // The whole mask is compared, so a rule that took away a right not listed in the case
        // would show here.
        EXPECT_EQ(d.form.CollectRights(), c.collected) << "untick " << c.untick;
        // Ticking the condition again enables the dependent item, but does not tick it.
        d.tick(c.untick, true);
        for (int bit : c.unticked) {
            EXPECT_FALSE(d.ticked(bit)) << bit;
        }
        // Only the first dependent item is checked, since a later one may hang on an item that is
        // still unticked. After "rbExpenseView" is ticked again, rbExpenseForOthers still waits
        // for rbExpenseAll.
        EXPECT_TRUE(d.enabled(c.unticked.first())) << c.untick;
    }
}

TEST(NewUserForm, NewUserWithEachPresetIsStoredInUpperCaseAndCanLogIn)
{
    struct Case {
        // A pointer to member names the radio button, because the cases are set up before any
        // dialog exists; it is applied to the form of the round below.
        QRadioButton *TFormNewUser::*preset;
        int copyRow; // with "Übernehme Rechte von:" the user of this row
        quint32 stored;
    };
    const Case cases[] = {
        {&TFormNewUser::RadioSimple, -1, PresetSimple},
        {&TFormNewUser::RadioStandard, -1, PresetStandard},
        {&TFormNewUser::RadioAdmin, -1, PresetAdministrator},
        {&TFormNewUser::RadioCopy, 0, 0}, // filled below from the listed user
    };
    for (const Case &c : cases) {
        TUsers u;
        TDialog d(u.dm);
        d.form.PrepareNew();
        d.form.show();
        // Before OK the form holds the mask for a new dialog, although the standard preset is
        // already selected. The stored mask must therefore come from the chosen preset and not
        // from this start value.
        EXPECT_EQ(d.form.KeyFlag(), PresetNewDialog);
        EXPECT_TRUE(d.form.RadioStandard->isChecked());
        EXPECT_FALSE(d.form.ButtonDelete->isVisible());
        EXPECT_TRUE(d.form.GroupPreset->isVisible());
        // A new user gets rights by preset, so the pages with the single rights stay hidden and
        // the preset group is shown in their place.
        EXPECT_FALSE(d.form.RightsPages->isVisible());
        EXPECT_EQ(d.form.ListUsers->count(), 2);
        EXPECT_EQ(d.form.ListPersons->count(), 2);
        EXPECT_EQ(d.form.ListPersons->item(1)->text(), QStringLiteral("Anna Meier"));
        // No person is preselected; OK without a choice is refused, as the next test shows.
        EXPECT_TRUE(d.form.ListPersons->selectedItems().isEmpty());
        QTest::keyClicks(d.form.EditName, QStringLiteral("carla"));
        QTest::keyClicks(d.form.EditPassword, QStringLiteral("Rot 7"));
        (d.form.*c.preset)->click();
        quint32 expected = c.stored;
        // The expected mask is read from the table for whichever user the row shows, so the test
        // does not depend on the order of the list.
        if (c.copyRow >= 0) {
            d.form.ListUsers->setCurrentRow(c.copyRow);
            const QString source = d.form.ListUsers->item(c.copyRow)->text();
            expected = u.sql(QStringLiteral("SELECT KeyBit FROM Users WHERE UserName = '%1'").arg(source)).toUInt();
        }
        // Row 1 is Anna Meier, as checked above, and her person number is 2, which is the last
        // column expected below.
        d.form.ListPersons->setCurrentRow(1);
        QTest::mouseClick(d.form.ButtonOk, Qt::LeftButton);
        EXPECT_TRUE(d.messages.texts.isEmpty()) << d.messages.texts.join('\n').toStdString();
        EXPECT_EQ(d.form.result(), QDialog::Accepted);
        EXPECT_EQ(u.row(QStringLiteral("CARLA")), QStringLiteral("CARLA|%1|2").arg(expected));
        EXPECT_TRUE(u.canLogIn(QStringLiteral("CARLA"), QStringLiteral("Rot 7")));
        EXPECT_TRUE(d.setUser.isEmpty()); // not the logged-in user
        // Users are never audited or synchronised.
        EXPECT_EQ(u.sql(QStringLiteral("SELECT count(*) FROM AuditTrail")), QStringLiteral("0"));
    }
}

TEST(NewUserForm, RefusalsStoreNothingAndKeepTheDialogOpen)
{
    struct Case {
        QString name, password;
        int person;
        QString message;
    };
    // Each of the first four cases lacks one thing and fills in the rest, so the message can be
    // traced to it. A name of blanks counts as no name.
    const Case cases[] = {
        {QString(), QStringLiteral("x"), 0, QStringLiteral("Bitte Name eingeben!")},
        {QStringLiteral("   "), QStringLiteral("x"), 0, QStringLiteral("Bitte Name eingeben!")},
        {QStringLiteral("carla"), QStringLiteral("x"), -1, QStringLiteral("Bitte Person auswählen!")},
        // A new account always gets a password.
        {QStringLiteral("carla"), QString(), 0, QStringLiteral("Bitte Kennwort eingeben!")},
        // The name exists already (typed in lower case).
        {QStringLiteral("anna"), QStringLiteral("x"), 0, QStringLiteral("Ein Benutzer mit dem Namen ANNA ist bereits vorhanden.")},
    };
    for (const Case &c : cases) {
        TUsers u;
        // A copy of the whole table, so that a changed row shows up as well as an added one.
        const QString before = u.sql(QStringLiteral("SELECT * FROM Users ORDER BY UserName"));
        TDialog d(u.dm);
        d.form.PrepareNew();
        d.form.show();
        QTest::keyClicks(d.form.EditName, c.name);
        QTest::keyClicks(d.form.EditPassword, c.password);
        if (c.person >= 0)
            d.form.ListPersons->setCurrentRow(c.person);
        QTest::mouseClick(d.form.ButtonOk, Qt::LeftButton);
        // Exactly one message is expected, as the first failed check ends the attempt.
        EXPECT_EQ(d.messages.texts, QStringList{c.message}) << c.name.toStdString();
        EXPECT_TRUE(d.form.isVisible());
        EXPECT_EQ(u.sql(QStringLiteral("SELECT * FROM Users ORDER BY UserName")), before);
    }
}

TEST(NewUserForm, TheLastAdministratorKeepsTheRight)
{
    struct Case {
        bool secondAdmin;
        bool refused;
    };
    for (const Case c : {Case{false, true}, Case{true, false}}) {
        TUsers u;
        if (c.secondAdmin) {
            ASSERT_TRUE(u.dm.AddNewUser(QStringLiteral("BRUNO"), QStringLiteral("gelb"), PresetAdministrator, 1, false));
        }
        TDialog d(u.dm);
        d.form.PrepareMutate(QStringLiteral("SERVICE"), PresetAdministrator, 1);
        d.form.show();
        // Starts on another page, so that the jump to the page with the refused right can be seen
        // below.
        d.form.RightsPages->setCurrentIndex(rlJournal);
        d.tick(rbUserAdmin, false);
        QTest::mouseClick(d.form.ButtonOk, Qt::LeftButton);
        if (c.refused) {
            EXPECT_EQ(d.messages.texts,
                      QStringList{QStringLiteral("Mindestens ein Benutzer mit Administratorrechten wird benötigt")});
            // The refusal puts the tick back and turns to the page where it sits, so the user sees
            // which right is meant.
            EXPECT_TRUE(d.ticked(rbUserAdmin));
            EXPECT_EQ(d.form.RightsPages->currentIndex(), int(rlExtras));
            EXPECT_TRUE(d.form.isVisible());
            EXPECT_EQ(u.row(QStringLiteral("SERVICE")), QStringLiteral("SERVICE|63176703|1"));
            EXPECT_TRUE(d.setUser.isEmpty());
        } else {
            EXPECT_TRUE(d.messages.texts.isEmpty());
            // Without bit 3 the mask 0x3C3FFFF becomes 0x3C3FFF7. BRUNO still administers, so the
            // change is accepted.
            EXPECT_EQ(u.row(QStringLiteral("SERVICE")), QStringLiteral("SERVICE|%1|1").arg(PresetAdministrator & ~Bit(3)));
            // The logged-in user's own rights: the main window follows at once.
            EXPECT_EQ(d.setUser, QStringList{QStringLiteral("SERVICE 3c3fff7 1 0")});
        }
    }
}

TEST(NewUserForm, ChangingAUserKeepsOrReplacesThePassword)
{
    TUsers u;
    // Taken before the first change, to compare with after an OK that left the password field
    // empty.
    const QString annaBefore = u.hash(QStringLiteral("ANNA"));
    {
        TDialog d(u.dm);
        d.form.PrepareMutate(QStringLiteral("ANNA"), PresetStandard, 2);
        d.form.show();
        EXPECT_TRUE(d.form.EditName->isReadOnly());
        EXPECT_EQ(d.form.EditPassword->placeholderText(), QStringLiteral("Unverändert"));
        // This background marks a password that stays as it is; typing into the field takes the
        // colour away, as the second block checks.
        EXPECT_EQ(d.form.EditPassword->palette().color(QPalette::Base), QColor(255, 160, 122));
        // Row 0 belongs to person 1, so the stored row changes from person 2 to person 1.
        d.form.ListPersons->setCurrentRow(0);
        d.tick(rbSettings, false);
        QTest::mouseClick(d.form.ButtonOk, Qt::LeftButton);
        EXPECT_TRUE(d.messages.texts.isEmpty());
        // Both changes arrive together: bit 7 is cleared, which turns 0x1F11EA7 into 0x1F11E27,
        // and the person is now 1.
        EXPECT_EQ(u.row(QStringLiteral("ANNA")), QStringLiteral("ANNA|%1|1").arg(PresetStandard & ~Bit(7)));
        EXPECT_EQ(u.hash(QStringLiteral("ANNA")), annaBefore); // empty field: password unchanged
        EXPECT_TRUE(u.canLogIn(QStringLiteral("ANNA"), QStringLiteral("blau")));
    }
    {
        TDialog d(u.dm);
        d.form.PrepareMutate(QStringLiteral("ANNA"), PresetStandard, 1);
        d.form.show();
        QTest::keyClicks(d.form.EditPassword, QStringLiteral("gr"));
        d.form.EditPassword->insert(QStringLiteral("ün")); // keys beyond ASCII arrive as text
        EXPECT_TRUE(d.form.PasswordModified());
        EXPECT_NE(d.form.EditPassword->palette().color(QPalette::Base), QColor(255, 160, 122));
        QTest::mouseClick(d.form.ButtonOk, Qt::LeftButton);
        // The new password replaces the old one, so the old one must stop working.
        EXPECT_FALSE(u.canLogIn(QStringLiteral("ANNA"), QStringLiteral("blau")));
        EXPECT_TRUE(u.canLogIn(QStringLiteral("ANNA"), QStringLiteral("grün")));
    }
}

TEST(NewUserForm, DeletingAsksAndNeverRemovesTheLastAdministratorOrTheLoggedInUser)
{
    struct Case {
        QString user;
        QString loggedIn;
        QList<bool> answers;
        QString message; // empty: the question was asked
        bool deleted;
    };
    // Each refusal is set up so that just one rule can cause it: SERVICE is deleted while ANNA is
    // logged in, and ANNA is deleted while SERVICE remains as administrator.
    const Case cases[] = {
        {QStringLiteral("SERVICE"), QStringLiteral("ANNA"), {true},
         QStringLiteral("Mindestens ein Benutzer mit Administratorrechten wird benötigt"), false},
        {QStringLiteral("ANNA"), QStringLiteral("ANNA"), {true},
         QStringLiteral("Der angemeldete Benutzer ANNA kann sich nicht selbst löschen."), false},
        {QStringLiteral("ANNA"), QStringLiteral("SERVICE"), {false}, QString(), false},
        {QStringLiteral("ANNA"), QStringLiteral("SERVICE"), {true}, QString(), true},
    };
    for (const Case &c : cases) {
        TUsers u;
        u.dm.CurrentUserName = c.loggedIn;
        TDialog d(u.dm);
        // The refused cases have a yes ready as well. Should the question be asked there by
        // mistake, the user would be deleted and the check of the row would fail.
        d.answers.answers = c.answers;
        d.form.PrepareMutate(c.user, c.user == QLatin1String("ANNA") ? PresetStandard : PresetAdministrator, 1);
        d.form.show();
        EXPECT_TRUE(d.form.ButtonDelete->isVisible());
        QTest::mouseClick(d.form.ButtonDelete, Qt::LeftButton);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(d.messages.texts.isEmpty());
            EXPECT_EQ(d.answers.asked, QStringList{QStringLiteral("Wollen Sie den Benutzer ANNA definitiv löschen?")});
        } else {
            EXPECT_EQ(d.messages.texts, QStringList{c.message});
            EXPECT_TRUE(d.answers.asked.isEmpty());
        }
        EXPECT_EQ(u.row(c.user).isEmpty(), c.deleted) << c.user.toStdString();
        // The dialog closes after a deletion and stays open after a refusal or a no.
        EXPECT_EQ(d.form.isVisible(), !c.deleted);
    }
}

TEST(NewUserForm, PasswordFieldFollowsTheCloudAccount)
{
    struct Case {
        QString account;
        QString user, loggedIn;
        bool running;
        bool readOnly;
        QString hint;
    };
    const QString mail = QStringLiteral("ANNA@BEISPIEL.CH");
    // The cloud rules apply when there is an account and the user name is an e-mail address, so
    // plain ANNA is free to edit. The logged-in name is compared without regard to case. With the
    // synchronisation stopped, the user's own field can still be edited but carries a hint.
    const Case cases[] = {
        {QString(), mail, QStringLiteral("SERVICE"), false, false, QString()},
        {QStringLiteral("acc1"), mail, QStringLiteral("SERVICE"), true, true,
         QStringLiteral("Das Passwort kann nur vom eingelogten Cloud User geändert werden!")},
        {QStringLiteral("acc1"), mail, QStringLiteral("anna@beispiel.ch"), false, false,
         QStringLiteral("Das Passwort kann nur aktiver Cloud Verbindung geändert werden!")},
        {QStringLiteral("acc1"), mail, QStringLiteral("anna@beispiel.ch"), true, false, QString()},
        {QStringLiteral("acc1"), QStringLiteral("ANNA"), QStringLiteral("SERVICE"), true, false, QString()},
    };
    for (const Case &c : cases) {
        TUsers u;
        ASSERT_TRUE(u.dm.AddNewUser(mail, QStringLiteral("blau"), PresetStandard, 2, false));
        u.dm.AccountID = c.account;
        u.dm.CurrentUserName = c.loggedIn;
        TDialog d(u.dm);
        QStringList cloudChanges;
        // Both hooks stand in for the running synchronisation, and are set before PrepareMutate,
        // which decides on the field and its hint.
        d.form.CloudSynchRunning = [&] { return c.running; };
        d.form.ChangeCloudPassword = [&](const QString &pwd) { cloudChanges << pwd; };
        d.form.PrepareMutate(c.user, PresetStandard, 2);
        EXPECT_EQ(d.form.EditPassword->isReadOnly(), c.readOnly) << c.user.toStdString();
        EXPECT_EQ(d.form.EditPassword->toolTip(), c.hint);
        // A read-only field takes no keys, so there is nothing to store in this case.
        if (c.readOnly)
            continue;
        d.form.show();
        QTest::keyClicks(d.form.EditPassword, QStringLiteral("neu"));
        QTest::mouseClick(d.form.ButtonOk, Qt::LeftButton);
        // The local password changes in each case that can be edited, whether or not the cloud is
        // told about it.
        EXPECT_TRUE(u.canLogIn(c.user, QStringLiteral("neu")));
        // Only the logged-in cloud user with a running synchronisation changes the cloud password.
        const bool cloud = !c.account.isEmpty() && c.user == mail && c.running &&
                           c.loggedIn.compare(mail, Qt::CaseInsensitive) == 0;
        EXPECT_EQ(cloudChanges, cloud ? QStringList{QStringLiteral("neu")} : QStringList()) << c.loggedIn.toStdString();
    }
}

TEST(NewUserForm, CloudPasswordResultsAreAuditedAndShown)
{
    TUsers u;
    // The two handlers are static and work without an open dialog, so they find the data module
    // through this global pointer.
    DataMain = &u.dm;
    TMessages messages;
    TFormNewUser::CloudResultMessage = messages.hook();
    TFormNewUser::OnPasswordChanged(QStringLiteral("anna@beispiel.ch"), QStringLiteral("req-7"));
    TFormNewUser::OnPasswordChangeFailed(QStringLiteral("anna@beispiel.ch"), QStringLiteral("WEAK_PASSWORD"));
    // Both globals point to objects of this test, and are cleared before those go out of scope so
    // that later tests do not reach them.
    TFormNewUser::CloudResultMessage = nullptr;
    DataMain = nullptr;
    // The request number goes into the audit text but not into the message to the user, while the
    // error code appears in both. Ordering by rowid gives the rows in the order they were written.
    EXPECT_EQ(u.sql(QStringLiteral("SELECT Trigger, Importancy, Message FROM AuditTrail ORDER BY rowid")),
              QStringLiteral("0|2|Cloud-Passwort für Benutzer anna@beispiel.ch geändert (req-7)\n"
                             "0|1|Fehler beim Wechsel des Cloud-Passworts für anna@beispiel.ch: WEAK_PASSWORD"));
    EXPECT_EQ(messages.texts, (QStringList{QStringLiteral("Cloud-Passwort für Benutzer anna@beispiel.ch geändert"),
                                           QStringLiteral("Fehler beim Wechsel des Cloud-Passworts für anna@beispiel.ch: WEAK_PASSWORD")}));
}

TEST(NewUserForm, CategoryTabOnlyWhileCategoriesAreUsed)
{
    TUsers u;
    TSettings settings;
    ProgramSettings = &settings;
    TDialog d(u.dm);
    for (bool used : {false, true}) {
        // The setting is changed before PrepareMutate, which applies it. Since the same dialog is
        // used twice, the tab must come back after it was hidden.
        settings.UseWorkCat = used;
        d.form.PrepareMutate(QStringLiteral("ANNA"), PresetStandard, 2);
        // The tab is hidden rather than removed, so the indexes of the pages behind it stay the
        // same.
        EXPECT_EQ(d.form.RightsPages->isTabVisible(rlCategory), used);
    }
    ProgramSettings = nullptr;
}

TEST(NewUserForm, BothFacesAreLaidOutAndGrabbed)
{
    TUsers u;
    TSettings settings;
    // With categories in use the category tab is visible too, so the loop below can lay out and
    // grab each of the six pages.
    settings.UseWorkCat = true;
    ProgramSettings = &settings;
    {
        TDialog d(u.dm);
        d.form.PrepareNew();
        d.form.show();
        ExpectControlsLaidOut(d.form);
        EXPECT_TRUE(d.form.grab().save(ScreenshotPath(QStringLiteral("users_new.png"))));
    }
    {
        TDialog d(u.dm);
        d.form.PrepareMutate(QStringLiteral("ANNA"), PresetStandard, 2);
        d.form.show();
        for (int i = 0; i < d.form.RightsPages->count(); ++i) {
            d.form.RightsPages->setCurrentIndex(i);
            // Lets the newly chosen page be laid out before its controls are measured.
            QCoreApplication::processEvents();
            ExpectControlsLaidOut(d.form);
            EXPECT_TRUE(d.form.grab().save(ScreenshotPath(QStringLiteral("users_change_%1.png").arg(i))));
        }
    }
    // The settings are local to this test, so the global pointer must not outlive them.
    ProgramSettings = nullptr;
}
