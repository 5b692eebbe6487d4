// The daily tips: the first start, the number stored on closing and read back by the next
// window, the wrap after tip 17, stored numbers outside the tips, switching the automatic tips
// off, the texts as shown, the product page, and a picture of the window with its longest tip.
// Stored rows are read with the sqlite3 shell.
#include "tests/dialogs/AccountFixtures.h"
#include "data/MainData.h"
#include "dialogs/TipForm.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QUrl>

using AccountFixtures::TModule;

namespace {

// Returns the value of a Control row that belongs to no user; a NULL and an empty UserName both
// count as none. The name is put straight into the quoted SQL text, so pass plain names without an
// apostrophe. A missing row comes back as an empty string, which the first test relies on.
QString tipRow(const TModule &m, const char *name)
{
    return m.sql(QStringLiteral("SELECT CtrlVal FROM Control WHERE CtrlName = '%1' AND IFNULL(UserName, '') = ''")
                     .arg(QLatin1String(name)));
}

} // namespace

TEST(TipForm, AFirstStartShowsTipOneAndClosingStoresTheNext)
{
    TModule m;
    // Proves the database starts without a stored number, so the tip 1 seen below is the default
    // and not a value read back.
    ASSERT_EQ(tipRow(m, "Tip.TipNo"), QString());
    {
        TFormTip tip(&m.dm);
        tip.ShowAutoTip();
        EXPECT_TRUE(tip.isVisible());
        // A child widget reports visible only while its window is shown, so this check has to
        // follow ShowAutoTip.
        EXPECT_TRUE(tip.CheckBoxHideTip->isVisible());
        EXPECT_FALSE(tip.CheckBoxHideTip->isChecked());
        EXPECT_EQ(tip.LabelTipNo->text(), QStringLiteral("Tip Nummer 1"));
        EXPECT_EQ(tip.LabelTitle->text(), QStringLiteral("Verschieben und Kopieren von\nJournaleinträgen im Kalender"));
        QTest::mouseClick(tip.ButtonClose, Qt::LeftButton);
        EXPECT_FALSE(tip.isVisible());
    }
    EXPECT_EQ(tipRow(m, "Tip.TipNo"), QStringLiteral("2"));
    // An unticked box is stored as -1 and a ticked one as 0: the row says whether automatic tips
    // are on, the reverse of the box.
    EXPECT_EQ(tipRow(m, "Tip.TipAuto"), QStringLiteral("-1"));

    // The next start's automatic tip is the second one.
    TFormTip next(&m.dm);
    next.ShowAutoTip();
    EXPECT_TRUE(next.isVisible());
    EXPECT_EQ(next.LabelTipNo->text(), QStringLiteral("Tip Nummer 2"));
    EXPECT_EQ(next.LabelTitle->text(), QStringLiteral("Journaleinträge anschliessen\nmit der Leertaste"));
}

TEST(TipForm, NextAfterSeventeenIsOneAndStoresNothing)
{
    TModule m;
    // The two name parts are stored joined by a dot, so this is the row that tipRow reads as
    // Tip.TipNo.
    m.dm.WriteControlInteger(QStringLiteral("Tip"), QStringLiteral("TipNo"), 16, csAll);
    TFormTip tip(&m.dm);
    tip.ShowTip();
    EXPECT_EQ(tip.LabelTipNo->text(), QStringLiteral("Tip Nummer 16"));
    // Starting from 16, three clicks give 17, then 1 by the wrap, then 2.
    const QString shown[] = {QStringLiteral("Tip Nummer 17"), QStringLiteral("Tip Nummer 1"),
                             QStringLiteral("Tip Nummer 2")};
    for (const QString &expected : shown) {
        QTest::mouseClick(tip.ButtonNextTip, Qt::LeftButton);
        EXPECT_EQ(tip.LabelTipNo->text(), expected);
    }
    EXPECT_EQ(tip.LabelTitle->text(), TFormTip::TipTitle(2));
    // The first window has moved on to tip 2 but was not closed, so the row still holds the 16
    // written above.
    EXPECT_EQ(tipRow(m, "Tip.TipNo"), QStringLiteral("16"));
    // Closing after tip 17 stores 1.
    TFormTip last(&m.dm);
    // This window is never shown, yet it starts from the stored 16: one step leads to 17, and
    // closing stores the number after it, wrapped to 1.
    last.ButtonNextTipClick();
    last.ButtonCloseClick();
    EXPECT_EQ(tipRow(m, "Tip.TipNo"), QStringLiteral("1"));
}

TEST(TipForm, AStoredNumberOutsideTheTipsShowsTipOne)
{
    // 0 and 18 lie just outside the range 1 to 17, -3 is negative and Sieben is no number; 17 is
    // the last one accepted. Both arrays are matched by index, and the loop bound must grow with
    // them.
    const char *stored[] = {"0", "18", "-3", "Sieben", "17"};
    const char *expected[] = {"Tip Nummer 1", "Tip Nummer 1", "Tip Nummer 1", "Tip Nummer 1", "Tip Nummer 17"};
    for (int i = 0; i < 5; ++i) {
        TModule m;
        // Written as a string because one of the cases cannot be passed as an integer.
        m.dm.WriteControlString(QStringLiteral("Tip"), QStringLiteral("TipNo"), QString::fromLatin1(stored[i]), csAll);
        TFormTip tip(&m.dm);
        tip.ShowTip();
        EXPECT_EQ(tip.LabelTipNo->text(), QString::fromLatin1(expected[i])) << stored[i];
    }
}

TEST(TipForm, TickingTheBoxStopsTheAutomaticTipsButNotTheMenu)
{
    TModule m;
    {
        TFormTip tip(&m.dm);
        tip.ShowAutoTip();
        QTest::mouseClick(tip.CheckBoxHideTip, Qt::LeftButton);
        ASSERT_TRUE(tip.CheckBoxHideTip->isChecked());
        QTest::mouseClick(tip.ButtonClose, Qt::LeftButton);
    }
    EXPECT_EQ(tipRow(m, "Tip.TipAuto"), QStringLiteral("0"));
    TFormTip tip(&m.dm);
    // The choice is already loaded by the constructor, before either show method runs.
    EXPECT_FALSE(tip.TipAuto);
    tip.ShowAutoTip();
    EXPECT_FALSE(tip.isVisible());
    // From the menu the tip comes all the same, without the box.
    tip.ShowTip();
    EXPECT_TRUE(tip.isVisible());
    EXPECT_FALSE(tip.CheckBoxHideTip->isVisible());
    // The first window showed tip 1 and stored 2. The automatic call that stayed hidden used up no
    // tip.
    EXPECT_EQ(tip.LabelTipNo->text(), QStringLiteral("Tip Nummer 2"));
    // Closing from the menu keeps the choice the box holds.
    tip.ButtonCloseClick();
    EXPECT_EQ(tipRow(m, "Tip.TipAuto"), QStringLiteral("0"));
    EXPECT_EQ(tipRow(m, "Tip.TipNo"), QStringLiteral("3"));
}

TEST(TipForm, TextsBreakAtTheirMarksAndShowOneAmpersand)
{
    // The line counts are the pieces left after splitting at line feeds, so a title with one break
    // counts as 2. aLine must equal a whole line of the text, because a string list's contains
    // compares complete entries.
    struct Case {
        int no;
        int titleLines;
        int textLines;
        QString aLine;
    };
    const Case cases[] = {
        {1, 2, 4, QStringLiteral("der Maus (Drag & Drop). Kopieren Sie Ein-")},
        {6, 2, 5, QStringLiteral("Logo. Bildgrösse: 140 X 35;; Format: *.gif,")},
        {9, 1, 5, QStringLiteral("-> Einstellungen -> Feiertage)")},
        {10, 2, 8, QStringLiteral("verwenden!)")},
        {17, 1, 7, QStringLiteral("\"Kostenstelle für Eingabe aktiviert\".")},
    };
    for (const Case &t : cases) {
        const QStringList title = TFormTip::TipTitle(t.no).split(QLatin1Char('\n'));
        const QStringList text = TFormTip::TipText(t.no).split(QLatin1Char('\n'));
        EXPECT_EQ(title.size(), t.titleLines) << t.no;
        EXPECT_EQ(text.size(), t.textLines) << t.no;
        EXPECT_TRUE(text.contains(t.aLine)) << t.no;
    }
    for (int no = 1; no <= TFormTip::TipCount; ++no) {
        EXPECT_FALSE(TFormTip::TipText(no).contains(QStringLiteral("&&"))) << no;
        // With a carriage return left before a line feed, the split lines would end in it and no
        // longer match aLine.
        EXPECT_FALSE(TFormTip::TipText(no).contains(QLatin1Char('\r'))) << no;
        EXPECT_FALSE(TFormTip::TipTitle(no).contains(QLatin1Char('\r'))) << no;
    }
}

TEST(TipForm, TheProductPageOpensInTheBrowser)
{
    TModule m;
    TFormTip tip(&m.dm);
    QList<QUrl> opened;
    // Replaces the opener so that the address lands in the list and no browser starts during the
    // test.
    tip.OpenUrl = [&](const QUrl &url) {
        opened << url;
        return true;
    };
    tip.GoWWWBrandvik();
    // Stops the test here if nothing was opened, since first() must not be called on an empty
    // list.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first(), QUrl(TFormTip::ProductPage()));
    // Two empty addresses would also compare equal, so validity is checked separately.
    EXPECT_TRUE(opened.first().isValid());
    EXPECT_TRUE(opened.first().scheme() == QStringLiteral("https") || opened.first().scheme() == QStringLiteral("http"));
}

TEST(TipForm, TheWindowHoldsEveryTipAndStaysOnTop)
{
    TModule m;
    TFormTip tip(&m.dm);
    EXPECT_TRUE(tip.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(tip.isModal());
    EXPECT_TRUE(tip.ButtonClose->isDefault());
    // The automatic form is measured first because it also has to fit the check box.
    tip.ShowAutoTip();
    QCoreApplication::processEvents();
    const QSize size = tip.size();
    // The database is fresh, so the window starts at tip 1, and the single step at the end of each
    // pass keeps it level with no. The picture at 10 therefore shows tip 10, whose text has eight
    // lines.
    for (int no = 1; no <= TFormTip::TipCount; ++no) {
        QCoreApplication::processEvents();
        // The window keeps its size, and each label has the room its tip asks for.
        EXPECT_EQ(tip.size(), size) << no;
        EXPECT_GE(tip.LabelTitle->width(), tip.LabelTitle->sizeHint().width()) << no;
        EXPECT_GE(tip.LabelTitle->height(), tip.LabelTitle->sizeHint().height()) << no;
        EXPECT_GE(tip.LabelText->width(), tip.LabelText->sizeHint().width()) << no;
        EXPECT_GE(tip.LabelText->height(), tip.LabelText->sizeHint().height()) << no;
        AccountFixtures::ExpectControlsLaidOut(tip);
        if (no == 10) {
            EXPECT_TRUE(tip.grab().save(TestSupport::ScreenshotPath(QStringLiteral("tip-window.png"))));
        }
        tip.ButtonNextTipClick();
    }
    // Shows the same window again in its menu form, to check that the layout also holds without
    // the check box.
    tip.hide();
    tip.ShowTip();
    QCoreApplication::processEvents();
    AccountFixtures::ExpectControlsLaidOut(tip);
    EXPECT_TRUE(tip.grab().save(TestSupport::ScreenshotPath(QStringLiteral("tip-window-menu.png"))));
}
