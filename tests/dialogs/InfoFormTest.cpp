// The about box: the debug access code typed into the box (wrong keys start over, the code
// switches on and off), the debug memo's lines against the sqlite3 tool's counts with and without
// an active synchronisation (the key never shows), the cloud memo by what the installation lacks,
// and the pictures of both modes.
#include "tests/dialogs/AccountFixtures.h"
#include "cloud/client/Services.h"
#include "cloud/sync/CloudSynch.h"
#include "data/MainData.h"
#include "data/Version.h"
#include "dialogs/InfoForm.h"
#include "platform/SystemIdentity.h"

#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <vector>

using AccountFixtures::TModule;

namespace {

// A key that is none of the access code's.
int otherKey()
{
    // The code is asked for and not written out, so the tests stay valid when it changes.
    const auto code = TFormInfo::DebugAccessCode();
    for (int key = Qt::Key_A; key <= Qt::Key_Z; ++key)
        if (key != code[0] && key != code[1] && key != code[2])
            return key;
    // Three keys cannot use up 26 letters, so the loop finds one; this return merely completes the
    // function.
    return Qt::Key_F12;
}

// Empty lines stay in the list, so positions in it are positions in the memo.
QStringList memoLines(const QPlainTextEdit *memo) { return memo->toPlainText().split(QLatin1Char('\n')); }

} // namespace

TEST(InfoForm, TheAccessCodeIsThreeKeysAndAnyOtherKeyStartsOver)
{
    // Gives the keys of the code short names for the table below, with x as a key outside it.
    const auto code = TFormInfo::DebugAccessCode();
    const int a = code[0], b = code[1], c = code[2], x = otherKey();
    struct Case {
        const char *name;
        std::vector<int> keys;
        bool debugMode;
        int step;
        int switchedOn; // times the main window's columns were shown
    };
    // A wrong key sets the step back to 0 and is itself not taken as a new beginning. With a, a,
    // b, c the second a is wrong, and b and c then meet step 0, where a is expected, so the mode
    // stays off. After a, b, x the full code is needed again. Completing the code also returns the
    // step to 0, so the next entry can switch off.
    const Case cases[] = {
        {"the code switches on", {a, b, c}, true, 0, 1},
        {"entered again it switches off", {a, b, c, a, b, c}, false, 0, 1},
        {"two keys only advance", {a, b}, false, 2, 0},
        {"a wrong first key", {x, a, b, c}, true, 0, 1},
        {"a wrong key in between starts over", {a, x, b, c}, false, 0, 0},
        {"a wrong last key starts over", {a, b, x, c}, false, 0, 0},
        {"a repeated key is a wrong key", {a, a, b, c}, false, 0, 0},
        {"after a wrong key the whole code counts", {a, b, x, a, b, c}, true, 0, 1},
    };
    for (const Case &t : cases) {
        // The debug mode is kept in the data module and not in the box, so each case needs a
        // module of its own to start with the mode off.
        TModule m;
        TFormInfo box(&m.dm);
        int columnsShown = 0;
        // Stands in for the main window and counts how often it is told to show its columns.
        box.ShowSyncIdColumns = [&] { ++columnsShown; };
        // The keys go to the control with the focus; the box sees each of them once on its way up.
        box.ButtonOk->setFocus();
        for (int key : t.keys)
            QTest::keyClick(box.ButtonOk, static_cast<Qt::Key>(key));
        EXPECT_EQ(m.dm.DebugMode, t.debugMode) << t.name;
        EXPECT_EQ(box.DebugModeStep, t.step) << t.name;
        // The box is not shown in this test. isVisibleTo asks whether the memo would be visible if
        // the box were, where isVisible would say no in both modes.
        EXPECT_EQ(box.MemoDebug->isVisibleTo(&box), t.debugMode) << t.name;
        EXPECT_EQ(box.LabelVersion->text(), t.debugMode ? HLVersionLongText() : HLVersionShortText()) << t.name;
        // Once switched on, the main window's columns stay: switching off does not call again.
        EXPECT_EQ(columnsShown, t.switchedOn) << t.name;
    }
}

TEST(InfoForm, SwitchedOnTheDebugViewIsHighlightedAndFilled)
{
    TModule m;
    TFormInfo box(&m.dm);
    // The state before the code, so that the checks below prove a change.
    EXPECT_FALSE(box.ShapeDebug->isVisibleTo(&box));
    EXPECT_EQ(box.LabelVersion->text(), QStringLiteral("V 2.0.2"));
    const auto code = TFormInfo::DebugAccessCode();
    for (int key : code)
        QTest::keyClick(&box, static_cast<Qt::Key>(key));
    ASSERT_TRUE(m.dm.DebugMode);
    EXPECT_TRUE(box.ShapeDebug->isVisibleTo(&box));
    EXPECT_EQ(box.LabelVersion->text(), QStringLiteral("V 2.0.2.2511"));
    // Kept for the comparison with the second box, whose frame must have another colour.
    const QColor highlight = box.ShapeDebug->palette().color(QPalette::Window);
    EXPECT_FALSE(box.MemoDebug->toPlainText().isEmpty());

    // A box opened while the debug mode is on shows it at once, without the highlight.
    TFormInfo again(&m.dm);
    // No key was pressed in this box: it takes the mode from the data module while it is being
    // constructed.
    EXPECT_TRUE(again.MemoDebug->isVisibleTo(&again));
    EXPECT_EQ(again.LabelVersion->text(), QStringLiteral("V 2.0.2.2511"));
    EXPECT_NE(again.ShapeDebug->palette().color(QPalette::Window), highlight);
}

TEST(InfoForm, TheDebugMemoWithoutSynchronisation)
{
    TModule m;
    // Puts different numbers of rows into most tables, so that a count shown under the wrong name
    // is noticed. No person is inserted: the two counted below are there from the start.
    m.sql(QStringLiteral("INSERT INTO Cat (CatID, CatText, ShortText) VALUES (1, 'Planung', 'P'), (2, 'Bau', 'B');"
                         "INSERT INTO CostGrp (GroupID, GroupName, Parent) VALUES (1, 'Intern', 0);"
                         "INSERT INTO Cost (CostId, CostName, Color, GroupID, Attrib) VALUES (1, 'A', 0, 1, 0), "
                         "(2, 'B', 0, 0, 0), (3, 'C', 0, 0, 0);"
                         "INSERT INTO Journal (ActDate, StartTime, PersId, CostId, EndTime, Time100Min, Text, CatId) "
                         "VALUES (45000, 80000, 1, 1, 90000, 10000, 'x', -1), (45001, 80000, 2, 2, 90000, 10000, 'y', -1);"
                         "INSERT INTO Expense (ActDate, PersId, CostId, BelegNo, Text, Typ, Amount, Param1, Param2, Param3, "
                         "Param4) VALUES (45000, 1, 1, 7, 'Taxi', 0, 1000, 0, 0, 0, '')"));
    // The counts as the sqlite3 tool sees them.
    const QStringList counts =
        m.sql(QStringLiteral("SELECT (SELECT COUNT(*) FROM Pers) || ' ' || (SELECT COUNT(*) FROM Cost) || ' ' || "
                             "(SELECT COUNT(*) FROM CostGrp) || ' ' || (SELECT COUNT(*) FROM Cat) || ' ' || "
                             "(SELECT COUNT(*) FROM Journal) || ' ' || (SELECT COUNT(*) FROM Expense)"))
            .split(QLatin1Char(' '));
    // Checks the test's own data first. If this fails, the rows are not as expected and comparing
    // the memo would say nothing about the box.
    ASSERT_EQ(counts, QStringList({"2", "3", "1", "2", "2", "1"}));
    // Set directly, as the entry of the code is tested elsewhere. It happens before the box is
    // built because the box reads the mode then.
    m.dm.DebugMode = true;
    TFormInfo box(&m.dm);
    box.FillDebugMemo();
    const QStringList expected{
        QCoreApplication::applicationFilePath(),
        QStringLiteral("System ID: %1 @ %2").arg(TInstance::GetCurrentSystemID(), m.dm.SynchFBProId),
        QStringLiteral("DB: ") + m.file,
        QStringLiteral("DB ID: %1, Vers: %2").arg(m.dm.DBID).arg(m.dm.DBVers),
        QStringLiteral("Ini: ") + TDataMain::GetIniFileName(),
        QStringLiteral("Statistic of Usage: Person=2, CostCenter=3, CostGroup=1"),
        QStringLiteral("  Cat=2, Journal recs=2, Expense recs=1"),
        QStringLiteral("No active cloud synchronization"),
    };
    // The whole memo is compared, so an additional line, a missing one or another order fails too.
    EXPECT_EQ(memoLines(box.MemoDebug), expected);
    // The expected lines are built from the module's own values, so an empty id would appear on
    // both sides and go unnoticed. This check and the one on the version rule that out.
    EXPECT_FALSE(m.dm.DBID.isEmpty());
    EXPECT_EQ(m.dm.DBVers, 2000);
    // Nothing to follow: the memo is not refreshed.
    EXPECT_FALSE(box.TimerDebugUpdate.isActive());
}

TEST(InfoForm, WithSynchronisationTheMemoSaysOnlyWhetherAKeyIsSet)
{
    struct Case {
        QString key;
        QString line;
    };
    // With a key and without one. In the second case the search for pieces of the key further down
    // has nothing to look for, and the line for the key is what counts.
    const Case cases[] = {
        {QStringLiteral("q83vEjRWeJCrze8SNFZ4kKvN7xI0VniQq83vEjRWeJA=#AAECAwQFBgcICQoLDA0ODw=="),
         QStringLiteral("Crypto Key: <set>")},
        {QString(), QStringLiteral("Crypto Key: <no>")},
    };
    // Set for the whole process and not for one module, so it is put back after the loop and does
    // not reach other tests.
    TFirebaseServices::SetApiKey(QStringLiteral("test-key"));
    for (const Case &t : cases) {
        TModule m;
        m.dm.AccountID = QStringLiteral("acc-7");
        m.dm.SyncKeyText = t.key;
        // A synchronisation that exists (never started, no network).
        m.dm.CloudSynchThread = std::make_unique<TCloudSynchThread>(m.dm.AccountID, m.dm.DBID, m.dm.SystemID, nullptr,
                                                                    nullptr, false);
        m.dm.DebugMode = true;
        {
            // The inner block ends the life of the box, and of its timer, before the
            // synchronisation is removed.
            TFormInfo box(&m.dm);
            // The memo follows the synchronisation every five seconds.
            EXPECT_TRUE(box.TimerDebugUpdate.isActive());
            EXPECT_EQ(box.TimerDebugUpdate.interval(), 5000);
            box.FillDebugMemo();
            const QStringList lines = memoLines(box.MemoDebug);
            // Ends the test before the positions below are used on a memo that is too short.
            ASSERT_GE(lines.size(), 9);
            // The seven lines in front are the general ones. The account and the key follow from
            // position 7, where the memo without synchronisation has its closing line.
            EXPECT_EQ(lines.mid(7, 2), QStringList({QStringLiteral("Account ID: acc-7"), t.line}));
            EXPECT_FALSE(lines.contains(QStringLiteral("No active cloud synchronization")));
            // No piece of the key shows anywhere in the box's memo.
            for (int i = 0; i + 6 <= t.key.size(); ++i)
                EXPECT_FALSE(box.MemoDebug->toPlainText().contains(t.key.mid(i, 6))) << i;
            // Switching off stops the refresh.
            for (int key : TFormInfo::DebugAccessCode())
                box.FormKeyDown(key);
            // The mode was on from the beginning, so entering the code once switched it off. The
            // keys went straight to the handler, without a widget that has the focus.
            EXPECT_FALSE(m.dm.DebugMode);
            EXPECT_FALSE(box.TimerDebugUpdate.isActive());
        }
        m.dm.CloudSynchThread.reset();
    }
    TFirebaseServices::ResetToDefaults();
}

TEST(InfoForm, TheCloudMemoNamesWhatTheInstallationLacks)
{
    struct Case {
        const char *name;
        QString account;
        bool validEMail;
        bool systemId;
        QString memo;
    };
    // The middle cases take away one thing each. In the last one everything is set, but no
    // synchronisation object was created, and that is what the memo reports. Without an account
    // the cloud is not in use, so the memo stays empty and is hidden.
    const Case cases[] = {
        {"no cloud account", QString(), true, true, QString()},
        {"no e-mail user", QStringLiteral("acc"), false, true, QStringLiteral("Horalog-Cloud \tKein gültiger Benutzernamen")},
        {"no system id", QStringLiteral("acc"), true, false, QStringLiteral("Horalog-Cloud \tKeine gültige Identifikation")},
        {"everything but the synchronisation", QStringLiteral("acc"), true, true,
         QStringLiteral("Horalog-Cloud \tFehler in Cloud Synchronisation")},
    };
    for (const Case &t : cases) {
        TModule m;
        m.dm.AccountID = t.account;
        m.dm.ValidUserEMail = t.validEMail;
        m.dm.SystemID = t.systemId ? TInstance::GetCurrentSystemID() : QString();
        TFormInfo box(&m.dm);
        QStringList order;
        // Records its call in the same list as Execute, so the order of the two can be checked:
        // the hint has to be gone before the box appears.
        box.CancelHint = [&] { order << QStringLiteral("hint"); };
        QString shown;
        bool visible = false;
        // Takes the place of showing the box, so the test does not wait for a user. The memo is
        // read in here because this is the moment at which a user would see it.
        box.Execute = [&](TFormInfo &b) {
            order << QStringLiteral("shown");
            shown = b.MemoCloud->toPlainText();
            visible = b.MemoCloud->isVisibleTo(&b);
        };
        box.ShowInfo();
        EXPECT_EQ(order, QStringList({"hint", "shown"})) << t.name;
        EXPECT_EQ(shown, t.memo) << t.name;
        EXPECT_EQ(visible, !t.memo.isEmpty()) << t.name;
    }
}

TEST(InfoForm, Pictures)
{
    TModule m;
    // An account without a synchronisation gives the cloud memo a line, so the picture shows the
    // box with that memo in use.
    m.dm.AccountID = QStringLiteral("acc");
    m.dm.ValidUserEMail = true;
    {
        TFormInfo box(&m.dm);
        // Called directly because the test shows the box itself and does not go through ShowInfo.
        box.FillCloudMemo();
        box.show();
        // Lets the pending layout and paint events run, so that the controls have their final
        // places before they are checked and grabbed.
        QCoreApplication::processEvents();
        AccountFixtures::ExpectControlsLaidOut(box);
        EXPECT_TRUE(box.grab().save(TestSupport::ScreenshotPath(QStringLiteral("info-box.png"))));
        for (int key : TFormInfo::DebugAccessCode())
            QTest::keyClick(&box, static_cast<Qt::Key>(key));
        // Without the debug mode the second picture would show the normal view under the wrong
        // name, so the test ends here.
        ASSERT_TRUE(m.dm.DebugMode);
        // Switching the mode changes what is visible, so the layout has to settle a second time.
        QCoreApplication::processEvents();
        AccountFixtures::ExpectControlsLaidOut(box);
        // Every line of the memo fits without scrolling.
        EXPECT_FALSE(box.MemoDebug->verticalScrollBar()->isVisible());
        EXPECT_TRUE(box.grab().save(TestSupport::ScreenshotPath(QStringLiteral("info-box-debug.png"))));
    }
}
