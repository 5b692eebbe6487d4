// The import of exported rows on a database with the sample's master data: separators by file
// name, line breaks, the hours check, collisions with stored entries, the questions for unknown
// master data, receipt numbers, lines that stop the import, and batches that are stored before
// every question.
#include "base/Cp1252.h"
#include "data/MainData.h"
#include "dialogs/ImportRun.h"
#include "tests/data/CoreFixtures.h"
#include "tests/dialogs/ImportFixtures.h"
#include "tests/reports/ExportFixture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace ExportFixture;
using ImportFixtures::ScriptedAsker;

namespace {

// Fixture of the import tests: a new temporary folder with its own database and master data per
// test, and import() as the short way to write a file and run it. The asker and the list of lines
// keep their contents over several imports in one test, so a test that compares them exactly
// clears them first or looks at the last entry; written is set anew by import().
class ImportRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order matters: the path needs the folder, the data module opens that path, and the
        // master data goes into the opened database. sql() later uses the same path.
        folder = TestSupport::NewTempDir();
        db = QDir(folder).filePath(QStringLiteral("Horalog.sdb"));
        OpenEmpty(dm, db);
        sample = FillMasterData(dm);
    }
    // Writes the lines (CR LF, Windows-1252) and imports them.
    TImportRun::TResult import(const QStringList &fileLines, const QString &name = QStringLiteral("import.csv"))
    {
        // A second import under the same name writes to the same path, so a test can import
        // several times without collecting files.
        const QString file = QDir(folder).filePath(name);
        TestDb::WriteFile(file, StrToCp1252(fileLines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
        TImportRun run(dm, asker);
        // A fixed day keeps the tests independent of the clock. The test of two-digit years rests
        // on 2026 as the current year.
        run.Today = QDate(2026, 12, 18);
        run.BatchLines = batchLines;
        // The lambda writes into the fixture's list through this, so the lines of one run follow
        // those of the run before.
        run.AddLine = [this](const QString &line) { lines << line; };
        const TImportRun::TResult result = run.Run(file);
        // Holds the rows this one run stored, not the rows in the table: replacing an entry counts
        // 1, skipping an identical one counts 0.
        written = run.Written();
        return result;
    }
    // Reads the database by its file path and not through dm, so it sees what has been committed
    // and not what an open batch still holds.
    QString sql(const QString &statement) { return TestDb::Sql(db, statement); }

    TDataMain dm;
    QString folder, db;
    TSample sample;
    ScriptedAsker asker;
    QStringList lines;
    qint64 written = 0;
    // More than any file of these tests has lines. A batch therefore does not end because of its
    // size unless a test sets a smaller number or builds its own run.
    int batchLines = 256;
};

// The quotation marks belong to the constant, because it is put into the line as it stands.
const QString Beratung = QStringLiteral("\"Projekte/Kunde A/Beratung\"");

// A journal line of the sample's person Jürg Müller on the cost unit Beratung.
QString journal(const QString &date, const QString &from, const QString &to, const QString &hours,
                const QString &text = QStringLiteral("\"Text\""), const QString &cat = QStringLiteral("BER"),
                const QString &person = QStringLiteral("\"Jürg Müller\""), const QString &cost = Beratung)
{
    // The order here is the column order of the file, which differs from the order of the
    // parameters. Nothing is quoted on the way: a caller whose value contains a comma must bring
    // its own quotes, as the hours "8,5" do, or the line gets one field more.
    return QStringList{date, from, to, hours, text, person, cost, cat}.join(QLatin1Char(','));
}

} // namespace

TEST_F(ImportRunTest, TheFileNameChoosesTheSeparator)
{
    // The csv names are read with commas, whatever the case of the extension, and txt and dat with
    // tabs. The dates differ from case to case, so no row collides with one stored before. The dat
    // line also shows that text fields may come without quotes and that the category may be empty.
    struct {
        QString name;
        QString line;
        bool written;
    } cases[] = {
        {"a.csv", journal("04.03.24", "08:00:00", "09:00:00", "1:00"), true},
        {"b.CSV", journal("05.03.24", "08:00:00", "09:00:00", "1:00"), true},
        {"c.txt", QStringList{"06.03.24", "08:00:00", "09:00:00", "1:00", "\"a,b\"", "\"Jürg Müller\"", Beratung, "BER"}
                      .join(QLatin1Char('\t')), true},
        {"d.dat", QStringList{"07.03.24", "08:00:00", "09:00:00", "1:00", "x", "Jürg Müller", "Büro", ""}
                      .join(QLatin1Char('\t')), true},
        // Commas in a file read with tabs: one field.
        {"e.txt", journal("08.03.24", "08:00:00", "09:00:00", "1:00"), false},
    };
    for (const auto &c : cases) {
        // Without this the error of one case would count for the next. It also means that after
        // the loop the list holds just the error of the last case, the one checked at the end.
        asker.errors.clear();
        import({c.line}, c.name);
        EXPECT_EQ(written, c.written ? 1 : 0) << c.name.toStdString();
        EXPECT_EQ(asker.errors.isEmpty(), c.written) << c.name.toStdString();
    }
    // The quotes around a,b are removed, and the comma between them is kept as text.
    EXPECT_EQ(sql(QStringLiteral("SELECT Text FROM Journal WHERE ActDate = %1").arg(Day(2024, 3, 6))), QStringLiteral("a,b"));
    EXPECT_TRUE(asker.errors.value(0).startsWith(QStringLiteral("Zeile 1 hat 1 Felder; erwartet werden 7 oder 8.")))
        << asker.errors.value(0).toStdString();
}

TEST_F(ImportRunTest, BarsBecomeLineBreaksAndMidnightEndsTheDay)
{
    EXPECT_EQ(import({journal("04.03.24", "22:00:00", "00:00:00", "", "\"Zeile 1|Zeile 2\"")}), TImportRun::irFinished);
    // Times are stored as numbers in the form HHMMSS, so 22:00:00 is 220000 and midnight as the
    // end is 0. The duration is still counted to the end of the day: two hours, stored as 20000.
    // The text is compared as hex because its CR LF would otherwise be hard to tell from a line
    // break in the query's output.
    EXPECT_EQ(sql("SELECT StartTime, EndTime, Time100Min, hex(Text) FROM Journal"),
              QStringLiteral("220000|0|20000|") + QString::fromLatin1(QByteArray("Zeile 1\r\nZeile 2").toHex().toUpper()));
    EXPECT_EQ(lines.last(), QStringLiteral("1 Einträge importiert"));
}

TEST_F(ImportRunTest, HoursAreCheckedAgainstTheTimes)
{
    // From 08:00 to 16:30 are 8.5 hours, and the column may say so as 8:30, 8.5 or 8,5. A
    // difference of 0.004 passes on both sides, one of 0.005 is reported. An empty field and 0
    // switch the check off.
    struct {
        QString hours;
        bool passes;
    } cases[] = {{"8:30", true},  {"8.5", true},  {"\"8,5\"", true},   {"8.504", true}, {"8.496", true},
                 {"", true},      {"0", true},    {"8.505", false}, {"8:00", false}, {"24:00", false}};
    // Each case gets the next day in March, so a row that passed does not collide with the next
    // one, which has the same times.
    int day = 1;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.hours.toStdString());
        asker.okCancel.clear();
        const QString date = QStringLiteral("%1.03.24").arg(day++, 2, 10, QLatin1Char('0'));
        import({journal(date, "08:00:00", "16:30:00", c.hours)});
        EXPECT_EQ(written, c.passes ? 1 : 0);
        // A failed check asks once. The line is left out even though the import goes on, which is
        // why written is 0 above.
        EXPECT_EQ(asker.okCancel, c.passes ? QStringList() : QStringList{QStringLiteral("Fehler in Zeitrechnung in Zeile:1")});
    }
}

TEST_F(ImportRunTest, ACommentLineAtTheTopCountsNotAndCancelStops)
{
    // False is the answer Cancel.
    asker.onOkCancel = [](const QString &) { return false; };
    const auto result = import({";Kommentar", "", journal("04.03.24", "08:00:00", "09:00:00", "2:00"),
                                journal("05.03.24", "08:00:00", "09:00:00", "1:00")});
    EXPECT_EQ(result, TImportRun::irStopped);
    EXPECT_EQ(asker.okCancel, QStringList{QStringLiteral("Fehler in Zeitrechnung in Zeile:1")});
    // The second journal line is valid, but the run ended before it.
    EXPECT_EQ(sql("SELECT COUNT(*) FROM Journal"), QStringLiteral("0"));
    // Stopped: no summary.
    EXPECT_FALSE(lines.last().endsWith(QStringLiteral("Einträge importiert")));
}

TEST_F(ImportRunTest, StoredEntriesAreSkippedReplacedOrReported)
{
    // Everything below compares with this entry, so the test ends here if it was not stored.
    ASSERT_EQ(import({journal("04.03.24", "08:00:00", "12:00:00", "4:00", "\"alt\"")}), TImportRun::irFinished);
    // The audit count is the proof that skipping leaves no trace: an update with the same values
    // could go unnoticed in the journal, but not here.
    const QString audit = sql("SELECT COUNT(*) FROM AuditTrail");
    // The same entry: skipped without a message.
    import({journal("04.03.24", "08:00:00", "12:00:00", "4:00", "\"alt\"")});
    EXPECT_EQ(written, 0);
    EXPECT_EQ(sql("SELECT COUNT(*) FROM AuditTrail"), audit);
    // Another text, another end: the stored entry is replaced.
    import({journal("04.03.24", "08:00:00", "12:00:00", "4:00", "\"neu\"")});
    EXPECT_EQ(written, 1);
    import({journal("04.03.24", "08:00:00", "11:00:00", "3:00", "\"kürzer\"")});
    EXPECT_EQ(written, 1);
    // One row comes back, so both imports changed the stored entry and did not add another.
    // Person, day and start are the same in all of them; text and end are what changed.
    EXPECT_EQ(sql("SELECT StartTime, EndTime, Text FROM Journal"), QStringLiteral("80000|110000|kürzer"));
    // Another start in the stored range: reported; OK goes on with the next line.
    import({journal("04.03.24", "10:00:00", "13:00:00", "3:00"), journal("04.03.24", "11:00:00", "12:00:00", "1:00")});
    // The stored entry now runs from 8 to 11. The line from 10 to 13 starts inside it and is
    // refused; the line from 11 to 12 starts exactly where it ends, which is no overlap, and is
    // written.
    EXPECT_EQ(written, 1);
    ASSERT_EQ(asker.okCancel.size(), 1);
    EXPECT_EQ(asker.okCancel[0], QStringLiteral("Journal enthält bereits einen anderen Eintrag zu dieser Zeit\r04.03.24 "
                                                "10:00:00 für diese Person\rJürg Müller in Zeile 1\rSoll diese Zeile "
                                                "ignoriert und weiter importiert werden?"));
    // The same start but an end reaching into the next entry: reported, the stored one stays.
    asker.okCancel.clear();
    import({journal("04.03.24", "08:00:00", "11:30:00", "3:30")});
    // An end at 11:30 would reach half an hour into the entry from 11 to 12. The equal start alone
    // is therefore not enough for a replacement; the new range must also be free of other entries.
    EXPECT_EQ(written, 0);
    EXPECT_EQ(asker.okCancel.size(), 1);
    EXPECT_EQ(sql("SELECT StartTime, EndTime FROM Journal ORDER BY StartTime"),
              QStringLiteral("80000|110000\n110000|120000"));
}

TEST_F(ImportRunTest, UnknownMasterDataIsAskedForInTurn)
{
    // One row per combination of answers, with the questions expected for it and the rows written.
    struct Case {
        const char *what;
        TImportAnswer category, cost, person;
        QStringList asked; // first words of the questions
        int written;
    };
    // The questions come in the order category, cost unit, person. The person is asked for only
    // after Yes to both others, so the first three cases expect two questions, and their answer
    // for the person is not used. One No is enough to lose the line.
    const Case cases[] = {
        // A declined category skips the line, but the cost unit is still asked for.
        {"No, No", TImportAnswer::No, TImportAnswer::No, TImportAnswer::Yes, {"Kategorie", "Kostenstelle"}, 0},
        {"No, Yes", TImportAnswer::No, TImportAnswer::Yes, TImportAnswer::Yes, {"Kategorie", "Kostenstelle"}, 0},
        {"Yes, No", TImportAnswer::Yes, TImportAnswer::No, TImportAnswer::Yes, {"Kategorie", "Kostenstelle"}, 0},
        {"Yes, Yes, No", TImportAnswer::Yes, TImportAnswer::Yes, TImportAnswer::No,
         {"Kategorie", "Kostenstelle", "Personal"}, 0},
        {"all Yes", TImportAnswer::Yes, TImportAnswer::Yes, TImportAnswer::Yes, {"Kategorie", "Kostenstelle", "Personal"}, 1},
    };
    // The number goes into the names of category, folder, cost unit and person, so each case meets
    // master data that no case before can have created.
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ++n;
        asker.questions.clear();
        // Chooses the answer by the word in the question and not by a counter, so a wrong order of
        // questions shows up in the comparison below and does not shift the answers.
        asker.onQuestion = [&c](const QString &text) {
            return text.contains(QStringLiteral("Kategorie")) ? c.category
                   : text.contains(QStringLiteral("Kostenstelle")) ? c.cost
                                                                   : c.person;
        };
        const QString cat = QStringLiteral("K%1").arg(n), cost = QStringLiteral("\"Neu/Ordner %1/Einheit\"").arg(n),
                      person = QStringLiteral("\"Neue Person %1\"").arg(n);
        import({journal(QStringLiteral("0%1.03.24").arg(n), "08:00:00", "09:00:00", "1:00", "\"x\"", cat, person, cost)});
        QStringList asked;
        // Takes the second word: "Unbekannte Kategorie in Zeile 1" gives "Kategorie".
        for (const QString &q : asker.questions)
            asked << q.section(QLatin1Char(' '), 1, 1);
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(written, c.written);
    }
    // The list was cleared at the start of the last case, so these are the three questions of case
    // 5, where everything was answered with Yes.
    EXPECT_EQ(asker.questions[0], QStringLiteral("Unbekannte Kategorie in Zeile 1\nSoll die Kategorie \"K5\" neu angelegt werden?"));
    EXPECT_EQ(asker.questions[1], QStringLiteral("Unbekannte Kostenstelle in Zeile 1\nSoll die Kostenstelle "
                                                 "\"Neu/Ordner 5/Einheit\" neu angelegt werden?"));
    EXPECT_EQ(asker.questions[2], QStringLiteral("Unbekanntes Personal in Zeile 1\nSoll der Mitarbeiter \"Neue Person 5\" neu angelegt werden?"));
    // The inputs are not cleared between the cases, hence last(). The entry joins the parts of the
    // input with bars; its last part is the short text K5 again.
    EXPECT_EQ(asker.inputs.last(), QStringLiteral("Kategorientext für K5|Geben Sie einen Kategorientext ein:|K5"));
    // The new person is split at the first blank; the cost unit lies in its new folders.
    EXPECT_EQ(sql("SELECT FirstName || '/' || LastName FROM Pers WHERE LastName LIKE 'Person%'"),
              QStringLiteral("Neue/Person 5"));
    // Searching by path and building the path from the result must lead back to the same text,
    // which fails if a folder was created at the wrong level.
    EXPECT_EQ(dm.GetCostPosFullPath(dm.SearchCostWithPath(QStringLiteral("Neu/Ordner 5/Einheit"))),
              QStringLiteral("Neu/Ordner 5/Einheit"));
    // Each creation is audited as the user's and carries a sync id.
    EXPECT_EQ(sql("SELECT COUNT(*) FROM AuditTrail WHERE Trigger = 0 AND Message LIKE 'Kategorieneintrag für K5 > K5 (%) erstellt durch TESTER'"),
              QStringLiteral("1"));
    EXPECT_EQ(sql("SELECT length(SyncID) FROM Cat WHERE ShortText = 'K5'"), QStringLiteral("22"));
}

TEST_F(ImportRunTest, LinesThatCannotBeWrittenAreReportedWithTheirLine)
{
    import({journal("04.03.24", "08:00:00", "09:00:00", "1:00"),
            journal("04.03.24", "12:00:00", "10:00:00", ""),
            // An amount that the sync documents cannot carry: the data module refuses it.
            "EXP0,04.03.24,\"x\",\"Jürg Müller\"," + Beratung + ",\"1\",30000000.00,0,0.00,0,\"\"",
            journal("05.03.24", "08:00:00", "09:00:00", "1:00")});
    EXPECT_EQ(written, 2);
    ASSERT_EQ(asker.okCancel.size(), 2);
    // An end before the start is refused here, unlike the end 00:00:00, which counts as the end of
    // the day.
    EXPECT_EQ(asker.okCancel[0], QStringLiteral("Das Ende liegt nicht nach dem Anfang in Zeile 2 (12:00:00 bis 10:00:00)."
                                                "\nSoll diese Zeile ignoriert und weiter importiert werden?"));
    EXPECT_TRUE(asker.okCancel[1].startsWith(QStringLiteral("Zeile 3 kann nicht gespeichert werden: ")))
        << asker.okCancel[1].toStdString();
    // Both are in the list too, and only the two rows written are counted.
    EXPECT_TRUE(lines.filter(QStringLiteral("in Zeile 2 (12:00:00 bis 10:00:00)")).size() == 1);
    EXPECT_TRUE(lines.filter(QStringLiteral("Zeile 3 kann nicht gespeichert werden")).size() == 1);
    EXPECT_EQ(lines.last(), QStringLiteral("2 Einträge importiert"));
}

TEST_F(ImportRunTest, AnUnreadableLineStopsTheImportAndKeepsTheRowsBefore)
{
    struct {
        QString line;
        QString message;
    } cases[] = {
        {journal("31.02.24", "08:00:00", "09:00:00", "1:00"), "Zeile 2, Feld 1: \"31.02.24\" ist kein gültiges Datum."},
        {journal("02.03.24", "8 Uhr", "09:00:00", "1:00"), "Zeile 2, Feld 2: \"8 Uhr\" ist keine gültige Uhrzeit."},
        {journal("02.03.24", "08:00:00", "09:00:00", "eins"), "Zeile 2, Feld 4: \"eins\" ist keine gültige Stundenzahl."},
        {"EXP0,02.03.24,\"x\",\"Jürg Müller\"," + Beratung + ",\"1\",zwölf,0,0.00,0,\"\"",
         "Zeile 2, Feld 7: \"zwölf\" ist kein gültiger Betrag."},
        {"EXP2,02.03.24,\"x\",\"Jürg Müller\"," + Beratung + ",\"1\",1.00,0,0.00,weit,\"km\"",
         "Zeile 2, Feld 10: \"weit\" ist keine gültige Zahl."},
        {"EXP0,02.03.24,\"x\"", "Zeile 2 hat 3 Felder; erwartet werden 11."},
        {"02.03.24,08:00:00,09:00:00", "Zeile 2 hat 3 Felder; erwartet werden 7 oder 8."},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        asker.errors.clear();
        lines.clear();
        // A valid line in front with a new day in January per case: it must survive the stop, and
        // it must not collide with the one of the case before.
        const QString first = journal(QStringLiteral("%1.01.24").arg(++n, 2, 10, QLatin1Char('0')), "08:00:00", "09:00:00", "1:00");
        // Unlike a line that merely cannot be stored, an unreadable one leaves no choice: the run
        // stops without a question, and the valid third line is not imported.
        EXPECT_EQ(import({first, c.line, journal("20.03.24", "08:00:00", "09:00:00", "1:00")}), TImportRun::irStopped);
        EXPECT_EQ(asker.errors, QStringList{c.message + QStringLiteral(
                                                "\nDer Import wurde abgebrochen; die Einträge vor dieser Zeile sind gespeichert.")});
        // The list gets the bare message, without the sentence about the import having been
        // stopped that the dialog adds.
        EXPECT_TRUE(lines.contains(c.message));
        EXPECT_EQ(written, 1);
        // The messages of the cases all differ, so the count stays 1 although the earlier cases
        // have left their own entries in the same table.
        EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM AuditTrail WHERE Trigger = 0 AND Importancy = 1 AND "
                                     "Message LIKE '%") + c.message + QStringLiteral("%'")),
                  QStringLiteral("1"));
    }
    // One row per case, the line in front. Had one of the runs gone on, the row of 20 March would
    // make it more.
    EXPECT_EQ(sql("SELECT COUNT(*) FROM Journal"), QString::number(n));
    // A file that cannot be read.
    asker.errors.clear();
    // Built by hand because import() would create the file first. No receiver for lines is set
    // here, so the run also has to manage without one.
    TImportRun run(dm, asker);
    EXPECT_EQ(run.Run(QDir(folder).filePath(QStringLiteral("fehlt.csv"))), TImportRun::irStopped);
    ASSERT_EQ(asker.errors.size(), 1);
    // What follows the colon is the reason for the failure, which may differ between systems, so
    // only the beginning is compared.
    EXPECT_TRUE(asker.errors[0].startsWith(QStringLiteral("Die Datei \"") + QDir(folder).filePath(QStringLiteral("fehlt.csv")) +
                                           QStringLiteral("\" kann nicht gelesen werden: ")));
}

TEST_F(ImportRunTest, TwoDigitYearsAndLongTexts)
{
    // Long enough to show that the text is stored at full length and not cut.
    const QString text(3000, QLatin1Char('y'));
    import({journal("01.03.24", "08:00:00", "09:00:00", "1:00", "\"" + text + "\""),
            journal("01.03.76", "08:00:00", "09:00:00", "1:00")});
    EXPECT_EQ(written, 2);
    // With 2026 as the current year, 24 becomes 2024 and 76 becomes 1976, although 2076 would be
    // just as near. Sorted by date the 1976 row comes first, with the four characters of the
    // default text.
    EXPECT_EQ(sql("SELECT ActDate, length(Text) FROM Journal ORDER BY ActDate"),
              QStringLiteral("%1|4\n%2|3000").arg(Day(1976, 3, 1)).arg(Day(2024, 3, 1)));
}

TEST_F(ImportRunTest, ExpensesWithoutReceiptNumberNeverReplaceAnother)
{
    const QString who = QStringLiteral("TESTER");
    const TDateTime day = static_cast<TDateTime>(Day(2024, 3, 5));
    // Two stored expenses to meet: one without a receipt number, held as -1, and one with the real
    // number 544. The amount 2000 is the 20.00 of the import lines.
    ASSERT_TRUE(dm.InsertOrUpdateExpense(day, 0, Juerg, sample.beratung, -1, QStringLiteral("Taxi"), 2000, 0, 0, 0,
                                         QString(), who, uaCloudSynch));
    ASSERT_TRUE(dm.InsertOrUpdateExpense(day, 0, Juerg, sample.beratung, 544, QStringLiteral("Beleg"), 1000, 0, 0, 0,
                                         QString(), who, uaCloudSynch));
    // The amounts are passed with leading blanks, so reading them has to cope with the padding.
    auto line = [](const QString &beleg, const QString &text, const QString &amount) {
        return "EXP0,05.03.24,\"" + text + "\",\"Jürg Müller\"," + Beratung + ",\"" + beleg + "\"," + amount +
               ",0,  0.00,0,\"\"";
    };
    import({line("-1", "Taxi", " 20.00"), line("-1", "Bus", "  3.00"), line("-1", "Bus", "  3.00"),
            line("-2", "Zug", " 12.00"), line("544", "Beleg", " 10.00"), line("544", "Beleg neu", " 11.00")});
    // The stored taxi is the same expense; the bus gets -2, the train -3; 544 is updated.
    EXPECT_EQ(written, 3);
    // The negative numbers of the file are not kept. The train comes as -2, but the bus, which
    // came as -1, has taken that number two lines earlier, so the train gets the next one down.
    EXPECT_EQ(sql("SELECT BelegNo, Text, Amount FROM Expense ORDER BY BelegNo DESC"),
              QStringLiteral("544|Beleg neu|1100\n-1|Taxi|2000\n-2|Bus|300\n-3|Zug|1200"));
    // Again: all of them are stored already.
    const QString audit = sql("SELECT COUNT(*) FROM AuditTrail");
    import({line("-1", "Taxi", " 20.00"), line("-1", "Bus", "  3.00"), line("-2", "Zug", " 12.00"),
            line("544", "Beleg neu", " 11.00")});
    // The train is stored as -3 and comes as -2 again, and is still recognised: without a receipt
    // number the contents decide, not the number in the file.
    EXPECT_EQ(written, 0);
    EXPECT_EQ(sql("SELECT COUNT(*) FROM AuditTrail"), audit);
}

TEST_F(ImportRunTest, RowsAreStoredBeforeEveryQuestionAndStayAfterCancel)
{
    // Far more than the five lines of the file, so the size of the batch cannot be what stores the
    // rows; the question must do it.
    batchLines = 1000;
    QStringList visible;
    asker.onQuestion = [&](const QString &) {
        // Another program on the file sees what was written before the question.
        visible << sql("SELECT COUNT(*) FROM Journal");
        return TImportAnswer::Cancel;
    };
    const auto result = import({journal("01.03.24", "08:00:00", "09:00:00", "1:00"),
                                journal("02.03.24", "08:00:00", "09:00:00", "1:00"),
                                journal("03.03.24", "08:00:00", "09:00:00", "1:00"),
                                journal("04.03.24", "08:00:00", "09:00:00", "1:00", "\"x\"", "BER", "\"Nie Da\""),
                                journal("05.03.24", "08:00:00", "09:00:00", "1:00")});
    EXPECT_EQ(result, TImportRun::irStopped);
    EXPECT_EQ(visible, QStringList{QStringLiteral("3")});
    EXPECT_EQ(sql("SELECT COUNT(*) FROM Journal"), QStringLiteral("3"));
    // The cancelled run must not leave its batch open, or later changes through dm would be held
    // back with it.
    EXPECT_FALSE(dm.InLocalBatch());
}

TEST_F(ImportRunTest, CommandsOfABatchGoOutAfterItsCommit)
{
    CoreFixtures::RecordingSink sink;
    // The data module gets the address of a local object, while dm itself lives as long as the
    // fixture. The sink is therefore taken out again at the end of the test.
    dm.SetSyncCommandSink(&sink);
    batchLines = 2;
    std::vector<size_t> sentAtCheck;
    QStringList rows;
    for (int d = 1; d <= 5; ++d)
        rows << journal(QStringLiteral("%1.03.24").arg(d, 2, 10, QLatin1Char('0')), "08:00:00", "09:00:00", "1:00");
    // Written by hand because import() offers no way to set Idle. No line break follows the fifth
    // row, and it must be read all the same.
    TestDb::WriteFile(QDir(folder).filePath(QStringLiteral("b.csv")), StrToCp1252(rows.join(QStringLiteral("\r\n"))));
    TImportRun run(dm, asker);
    run.BatchLines = 2;
    run.Idle = [&] {
        // Between batches: every command of the rows written so far is out, nothing is held.
        sentAtCheck.push_back(sink.commands.size());
        EXPECT_FALSE(dm.InLocalBatch());
        return true;
    };
    EXPECT_EQ(run.Run(QDir(folder).filePath(QStringLiteral("b.csv"))), TImportRun::irFinished);
    // Five rows in batches of two: Idle is called after rows 2 and 4, with as many commands sent.
    // The last batch holds one row and is followed by the end of the run, not by another call, so
    // its command shows up only in the total of 5.
    EXPECT_EQ(sentAtCheck, (std::vector<size_t>{2, 4}));
    EXPECT_EQ(sink.commands.size(), 5u);
    dm.SetSyncCommandSink(nullptr);
}

TEST_F(ImportRunTest, ABatchWhoseCommandsCannotBeWrittenAheadStoresNothing)
{
    // The command of each row goes into table Sync in the batch's own transaction: when that
    // fails, the rows go too, so no entry is ever stored that the other installations never get.
    CoreFixtures::RecordingSink sink;
    dm.SetSyncCommandSink(&sink);
    // From here on an insert into Sync fails. RAISE(ABORT) undoes the failing statement alone, so
    // the rows of the journal disappear only if the import rolls back its transaction.
    sql("CREATE TRIGGER RefuseSync BEFORE INSERT ON Sync BEGIN SELECT RAISE(ABORT, 'Sync voll'); END");
    const QString before = sql("SELECT COUNT(*) FROM Journal");
    const auto result = import({journal("01.03.24", "08:00:00", "09:00:00", "1:00"),
                                journal("02.03.24", "08:00:00", "09:00:00", "1:00")});
    EXPECT_NE(result, TImportRun::irFinished);
    EXPECT_EQ(sql("SELECT COUNT(*) FROM Journal"), before);
    // Commands go out after the commit. As there was none, the sink must have received nothing,
    // not even for the first row.
    EXPECT_TRUE(sink.commands.empty());
    EXPECT_FALSE(dm.InLocalBatch());
    dm.SetSyncCommandSink(nullptr);
}
