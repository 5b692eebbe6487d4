// The export of journal rows: the row writer's CSV, TXT and HTML against golden files, read back
// by Python's csv module and HTML parser and by xmllint, and the print dialog's export with its
// file name rules, the overwrite question, the row selection of its tabs and its failures.
#include "data/MainData.h"
#include "data/Settings.h"
#include "dialogs/PopupCostForm.h"
#include "reports/ExportRows.h"
#include "reports/PrintForm.h"
#include "tests/data/CoreFixtures.h"
#include "tests/reports/ExportFixture.h"
#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <QComboBox>
#include <QDateEdit>
#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <gtest/gtest.h>

using namespace ExportFixture;

namespace {

// The path is compiled in and points into the source tree, so the tests find the golden files from
// any working directory. A regenerating run writes to this folder too and so changes files among
// the sources.
const QString GoldenFolder = QStringLiteral(HORALOG_TEST_SOURCE_DIR "/reports/golden");

// HTML pages end with the time of the export. Both the writer's Now and the dialog's ExportClock
// take this function, so that the foot reads "31.03.24 18:05:09" in each run; with the real clock
// the HTML golden files could not match.
QDateTime fixedClock() { return QDateTime(QDate(2024, 3, 31), QTime(18, 5, 9)); }

// The period of most tests. It leaves out the sample's entry and expense of 2 April, so the
// journal gives six of its seven rows and the expenses four of five. FieldText ends up in the
// second table row of the journal page.
TExportCriteria march(TExportKind kind, bool expenses = false)
{
    TExportCriteria c;
    c.Expenses = expenses;
    c.Kind = kind;
    c.Start = QDate(2024, 3, 1);
    c.End = QDate(2024, 3, 31);
    c.UseWorkCat = true;
    c.FieldText = QStringLiteral("Alle");
    return c;
}

// Python's csv module on the file in Windows-1252, strict: the rows as lists of fields.
QList<QStringList> pythonCsv(const QString &file, QChar separator)
{
    // newline='' hands the line ends to the csv module untouched, and strict=True makes bad
    // quoting raise instead of being read leniently. A byte that cp1252 does not define raises as
    // well, so each of these faults shows as an exit code other than 0. json.dumps escapes what is
    // not ASCII, so umlauts survive whatever encoding the pipe has.
    const QString script = QStringLiteral(
        "import csv, json, sys\n"
        "with open(sys.argv[1], encoding='cp1252', errors='strict', newline='') as f:\n"
        "    rows = list(csv.reader(f, delimiter=sys.argv[2], strict=True))\n"
        "print(json.dumps(rows))\n");
    int rc = -1;
    const QString out = TestSupport::Run(QStringLiteral("python3"), {QStringLiteral("-c"), script, file, QString(separator)}, &rc);
    // EXPECT and not ASSERT, because ASSERT macros return without a value and do not compile in a
    // function that returns one. If the script fails and prints no JSON array, the result is an
    // empty list, and a caller that compares rows fails too.
    EXPECT_EQ(rc, 0) << out.toStdString();
    QList<QStringList> rows;
    for (const QJsonValue &row : QJsonDocument::fromJson(out.toUtf8()).array()) {
        QStringList fields;
        for (const QJsonValue &field : row.toArray())
            fields << field.toString();
        rows << fields;
    }
    return rows;
}

// The sample's March journal as a spreadsheet reads it back (text fields as the export writes
// them: line breaks as "|", tabs as blanks, characters without a byte as "?").
QList<QStringList> expectedJournal(bool withCat, bool tabs)
{
    // An end at 24:00 reads 00:00:00 while the duration still says 24:00. Meier has no first name,
    // which leaves the blank before the last name. The category is " - " where CatId is NULL, but
    // empty for -1 and for the deleted id. The emoji takes two UTF-16 units in the QString and yet
    // becomes a single "?".
    QList<QStringList> rows = {
        {"04.03.24", "08:00:00", "12:00:00", "4:00", "Er sagte \"Grüezi\", dann ging er", "Jürg Müller",
         "Projekte/Kunde A/Beratung", "BER"},
        {"04.03.24", "13:00:00", "17:30:00", "4:30", "Semikolon; Tab Ende", "Jürg Müller", "Büro", "E,T"},
        {"05.03.24", "00:00:00", "00:00:00", "24:00", "Zeile 1|Zeile 2|Zeile 3|Zeile 4", " Meier", "Büro", " - "},
        {"05.03.24", "22:00:00", "00:00:00", "2:00", "   führende Blanks äöüß é €", "Jürg Müller",
         "Projekte/Kunde A/Beratung", ""},
        {"06.03.24", "09:00:00", "10:15:00", "1:15", "? außerhalb ?", " Meier", "Projekte/Kunde A/Beratung", ""},
        {"06.03.24", "10:15:00", "11:00:00", "0:45", "", " Meier", "Büro", "BER"},
    };
    Q_UNUSED(tabs)
    if (!withCat)
        for (QStringList &row : rows)
            row.removeLast();
    return rows;
}

// The sample's March expenses as a spreadsheet reads them back.
QList<QStringList> expectedExpenses(bool comma)
{
    // Amounts are stored in hundredths and written at least six characters wide: 2500 gives "
    // 25.00", 70 gives "  0.70" and 10500 gives "105.00". The receipt numbers -1 and -2, which
    // stand for none, appear as they are.
    QList<QStringList> rows = {
        {"EXP0", "05.03.24", "Pauschale Verpflegung", "Jürg Müller", "Projekte/Kunde A/Beratung", "544", " 25.00", "0",
         "  0.00", "0", ""},
        {"EXP1", "05.03.24", "Parkhaus", "Jürg Müller", "Projekte/Kunde A/Beratung", "-1", " 13.50", "3", "  4.50", "0",
         ""},
        {"EXP2", "05.03.24", "Fahrt Kunde|zurück", "Jürg Müller", "Projekte/Kunde A/Beratung", "-2", " 50.00", "0",
         "  0.70", "71.43", "km"},
        {"EXP3", "06.03.24", "Hotel, \"Zürich\"", " Meier", "Büro", "545", "105.00", "0", "100.00", "1.05", "EUR"},
    };
    // Only columns 6, 8 and 9 hold decimal numbers. The replacement must stay within them, because
    // the points in the dates of column 1 do not change with the locale. A plain "0" has no point
    // and stays as it is.
    if (comma)
        for (QStringList &row : rows)
            for (const int f : {6, 8, 9})
                row[f].replace(QLatin1Char('.'), QLatin1Char(','));
    return rows;
}

// Python's HTML parser on the page: its title and every table row as its cells' texts and
// background colours.
QJsonObject htmlPage(const QString &file)
{
    // The same list object sits in the row and in self.cell, so text that arrives in several
    // pieces, or inside nested font tags, still adds up in its cell. The parser resolves character
    // references itself: "&#937;" comes back as the letter. Text outside of td and title is
    // dropped, and a cell without bgcolor gets an empty string.
    const QString script = QStringLiteral(
        "import json, sys\n"
        "from html.parser import HTMLParser\n"
        "class P(HTMLParser):\n"
        "    def __init__(self):\n"
        "        super().__init__(); self.rows = []; self.cell = None; self.title = ''; self.inTitle = False\n"
        "    def handle_starttag(self, tag, attrs):\n"
        "        a = dict(attrs)\n"
        "        if tag == 'tr': self.rows.append([])\n"
        "        if tag == 'td': self.cell = [ '', a.get('bgcolor', '') ]; self.rows[-1].append(self.cell)\n"
        "        if tag == 'title': self.inTitle = True\n"
        "    def handle_endtag(self, tag):\n"
        "        if tag == 'td': self.cell = None\n"
        "        if tag == 'title': self.inTitle = False\n"
        "    def handle_data(self, data):\n"
        "        if self.cell is not None: self.cell[0] += data\n"
        "        if self.inTitle: self.title += data\n"
        "p = P()\n"
        "p.feed(open(sys.argv[1], encoding='cp1252').read())\n"
        "print(json.dumps({'title': p.title, 'rows': p.rows}))\n");
    int rc = -1;
    const QString out = TestSupport::Run(QStringLiteral("python3"), {QStringLiteral("-c"), script, file}, &rc);
    EXPECT_EQ(rc, 0) << out.toStdString();
    return QJsonDocument::fromJson(out.toUtf8()).object();
}

// xmllint's HTML parser on the page: its exit code and what it complains about.
QString xmllint(const QString &file, int &rc)
{
    QProcess p;
    // --noout keeps the parsed tree out of the output, so what is returned holds only complaints.
    // A test can therefore compare it with the empty string.
    p.start(QStringLiteral("xmllint"), {QStringLiteral("--html"), QStringLiteral("--noout"), file});
    p.waitForFinished(60000);
    // An exit code means something only after a normal exit; a crash is reported as -1 so that it
    // cannot pass for success.
    rc = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardError() + p.readAllStandardOutput());
}

// GoogleTest makes a new object for each test, so each one has its own folder, database file and
// sample, and may drop tables or replace files without touching the others.
class ExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = TestSupport::NewTempDir();
        // The order matters: the schema file has to exist and be connected before FillSample can
        // insert into it. The ids of the cost units are handed out during the filling, so tests
        // take them from sample and not from constants.
        OpenEmpty(dm, QDir(folder).filePath(QStringLiteral("Horalog.sdb")));
        sample = FillSample(dm);
    }

    // The local QFile is closed when the function returns, so callers can read the file back at
    // once, even from another process. WriteOnly truncates, which lets a loop use one name again
    // and again.
    TExportResult write(const TExportCriteria &c, const QString &name)
    {
        TExportRowWriter writer(dm, c);
        writer.Now = fixedClock;
        QFile out(QDir(folder).filePath(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        return writer.Write(out);
    }
    QString path(const QString &name) const { return QDir(folder).filePath(name); }

    TDataMain dm;
    QString folder;
    TSample sample;
};

} // namespace

// No locale is set here, so the files are made under the default in force. LocaleScope puts de_CH
// back when it ends, so tests that ran before leave that default behind.
TEST_F(ExportTest, GoldenFilesUnderSwissGerman)
{
    // It is enough that the variable exists; its value is not looked at. In such a run the
    // comparison below reads back what was written a moment before, so it says nothing about the
    // change: compare the golden files with their former state instead.
    const bool regenerate = qEnvironmentVariableIsSet("HORALOG_REGENERATE_GOLDEN");
    struct {
        TExportKind kind;
        bool expenses;
        QString name;
    } cases[] = {{ekCsv, false, "journal.csv"}, {ekTxt, false, "journal.txt"},  {ekHtml, false, "journal.htm"},
                 {ekCsv, true, "expenses.csv"}, {ekTxt, true, "expenses.txt"}, {ekHtml, true, "expenses.htm"}};
    for (const auto &c : cases) {
        const TExportResult r = write(march(c.kind, c.expenses), c.name);
        EXPECT_TRUE(r.Ok) << r.Error.toStdString();
        EXPECT_EQ(r.Rows, c.expenses ? 4 : 6);
        const QByteArray bytes = ReadBytes(path(c.name));
        const QString golden = QDir(GoldenFolder).filePath(c.name);
        if (regenerate) {
            // The file object lives only in this block. It is closed, and its buffer written out,
            // before the golden file is read for the comparison.
            QFile g(golden);
            ASSERT_TRUE(g.open(QIODevice::WriteOnly));
            g.write(bytes);
        }
        EXPECT_EQ(bytes, ReadBytes(golden)) << c.name.toStdString();
        // CR LF after every line and nowhere else.
        EXPECT_TRUE(bytes.endsWith("\r\n"));
        // Each CR LF contains one LF, so equal counts mean that no LF stands without a CR before
        // it. A line break of a journal text that reached a CSV unchanged as a bare LF would show
        // up here.
        EXPECT_EQ(bytes.count("\n"), bytes.count("\r\n")) << c.name.toStdString();
    }
}

TEST_F(ExportTest, SpreadsheetsReadTheFieldsUnderBothLocales)
{
    for (const QString &locale : {QStringLiteral("de_CH"), QStringLiteral("de_DE")}) {
        // The scope must be a named variable: a temporary would put de_CH back at the end of this
        // statement, and the rest of the loop would run under the wrong locale.
        LocaleScope scope(locale);
        for (const bool withCat : {true, false}) {
            for (const TExportKind kind : {ekCsv, ekTxt}) {
                SCOPED_TRACE((locale + (withCat ? " cat " : " ") + (kind == ekCsv ? "csv" : "txt")).toStdString());
                TExportCriteria c = march(kind);
                c.UseWorkCat = withCat;
                // The emoji is a surrogate pair but counts as one character without a byte, so
                // together with the Greek letter the count is 2, not 3. It does not depend on the
                // locale, the separator or the category column.
                const TExportResult r = write(c, QStringLiteral("j.out"));
                EXPECT_TRUE(r.Ok);
                // The two characters of the text "Ω außerhalb 😀".
                EXPECT_EQ(r.Unmapped, 2);
                // Comma and tab files are compared with the same rows. A tab inside a text becomes
                // a blank with either separator, so "Tab\tEnde" reads "Tab Ende" in both.
                const QList<QStringList> rows =
                    pythonCsv(path(QStringLiteral("j.out")), kind == ekCsv ? QLatin1Char(',') : QLatin1Char('\t'));
                EXPECT_EQ(rows, expectedJournal(withCat, kind == ekTxt));
                for (const QStringList &row : rows)
                    EXPECT_EQ(row.size(), withCat ? 8 : 7);
            }
        }
    }
}

TEST_F(ExportTest, SpreadsheetsReadElevenExpenseFieldsUnderBothLocales)
{
    for (const QString &locale : {QStringLiteral("de_CH"), QStringLiteral("de_DE")}) {
        LocaleScope scope(locale);
        for (const TExportKind kind : {ekCsv, ekTxt}) {
            SCOPED_TRACE((locale + (kind == ekCsv ? " csv" : " txt")).toStdString());
            const TExportResult r = write(march(kind, true), QStringLiteral("e.out"));
            EXPECT_TRUE(r.Ok);
            // The expense texts hold umlauts and quotes but nothing outside Windows-1252.
            EXPECT_EQ(r.Unmapped, 0);
            // Under de_DE the amounts have a decimal comma, which is also the separator of the
            // CSV. Only the quotes around "105,00" keep such a row at eleven fields; without them
            // it would fall into more. In the tab file the comma needs no quotes.
            EXPECT_EQ(pythonCsv(path(QStringLiteral("e.out")), kind == ekCsv ? QLatin1Char(',') : QLatin1Char('\t')),
                      expectedExpenses(locale == QLatin1String("de_DE")));
        }
    }
}

TEST_F(ExportTest, DecimalHoursAndUnquotedFieldsStayReadableUnderGermanGermany)
{
    // Decimal hours keep the point even under de_DE, unlike the amounts of the expenses. 4:30
    // becomes 4.50, 1:15 becomes 1.25 and 0:45 becomes 0.75.
    LocaleScope scope(QStringLiteral("de_DE"));
    TExportCriteria c = march(ekCsv);
    c.DecimalHours = true;
    ASSERT_TRUE(write(c, QStringLiteral("d.csv")).Ok);
    const QList<QStringList> rows = pythonCsv(path(QStringLiteral("d.csv")), QLatin1Char(','));
    ASSERT_EQ(rows.size(), 6);
    QStringList hours;
    for (const QStringList &row : rows)
        hours << row[3];
    EXPECT_EQ(hours, (QStringList{"4.00", "4.50", "24.00", "2.00", "1.25", "0.75"}));
}

TEST_F(ExportTest, HtmlPageParsesAndAlternatesItsRows)
{
    ASSERT_TRUE(write(march(ekHtml), QStringLiteral("j.htm")).Ok);
    int rc = -1;
    EXPECT_EQ(xmllint(path(QStringLiteral("j.htm")), rc), QString());
    EXPECT_EQ(rc, 0);
    const QJsonObject page = htmlPage(path(QStringLiteral("j.htm")));
    EXPECT_EQ(page.value(QStringLiteral("title")).toString(), QStringLiteral("Journal vom 01.03.24 bis 31.03.24"));
    const QJsonArray rows = page.value(QStringLiteral("rows")).toArray();
    // Heads, the cost field's text, six rows, the rule, the total, the foot.
    ASSERT_EQ(rows.size(), 11);
    QStringList heads;
    for (const QJsonValue &cell : rows[0].toArray())
        heads << cell.toArray()[0].toString().trimmed();
    EXPECT_EQ(heads, (QStringList{"Datum", "Von", "Bis", "Personal", "Text", "Kat.", "Zeit"}));
    // The row of the cost field's text spans the table.
    EXPECT_EQ(rows[1].toArray()[0].toArray()[0].toString(), QStringLiteral("Alle"));
    const QList<QStringList> expected = expectedJournal(true, false);
    // Sample row r stands in table row r + 2, below the heads and the cost field's text. An added
    // or missing row above would shift the fixed indices further down as well, which is why the
    // count of 11 is asserted first.
    for (int r = 0; r < 6; ++r) {
        const QJsonArray cells = rows[r + 2].toArray();
        ASSERT_EQ(cells.size(), 7) << r;
        QStringList texts;
        for (const QJsonValue &cell : cells) {
            texts << cell.toArray()[0].toString().simplified();
            // White first, then grey, alternately; the time cell too.
            EXPECT_EQ(cell.toArray()[1].toString(), r % 2 == 0 ? QString() : QStringLiteral("#C0C0C0")) << r;
        }
        // The page orders its columns differently from the CSV: date, from, to, person, text,
        // category and time are the CSV fields 0, 1, 2, 5, 4, 7 and 3. Column 4 is left out here
        // because its text differs from the CSV, which has "?" and "|"; two of these texts are
        // checked after the loop.
        const QStringList &e = expected[r];
        EXPECT_EQ(texts[0], e[0]);
        EXPECT_EQ(texts[1], e[1]);
        EXPECT_EQ(texts[2], e[2]);
        EXPECT_EQ(texts[3], e[5].trimmed());
        EXPECT_EQ(texts[6], e[3]); // the duration as in the CSV
        // simplified() has cut the " - " of an entry without category to "-", so the expected
        // value is cut likewise. The other categories compare as they are.
        EXPECT_EQ(texts[5], e[7].trimmed() == QLatin1String("-") ? QStringLiteral("-") : e[7]);
    }
    // Texts keep what Windows-1252 cannot write, as numeric references; line breaks stay breaks.
    EXPECT_EQ(rows[6].toArray()[4].toArray()[0].toString(), QStringLiteral("Ω außerhalb 😀"));
    // Table row 4 is the third entry, the one with CR LF, LF and CR in its text. simplified()
    // turns whatever breaks the page has into single blanks, so the check holds for the words and
    // not for the kind of break.
    EXPECT_EQ(rows[4].toArray()[4].toArray()[0].toString().simplified(),
              QStringLiteral("Zeile 1 Zeile 2 Zeile 3 Zeile 4"));
    // The total is 4:00 + 4:30 + 24:00 + 2:00 + 1:15 + 0:45 = 36:30. It is padded with blanks to
    // nine characters, and the cell is compared untrimmed so that the padding is checked too.
    const QJsonArray total = rows[9].toArray();
    ASSERT_EQ(total.size(), 2);
    EXPECT_EQ(total[0].toArray()[0].toString(), QStringLiteral("Total:"));
    EXPECT_EQ(total[1].toArray()[0].toString(), QStringLiteral("    36:30"));
    const QJsonArray foot = rows[10].toArray();
    EXPECT_EQ(foot[0].toArray()[0].toString().trimmed(), QStringLiteral("31.03.24 18:05:09"));
    EXPECT_EQ(foot[1].toArray()[0].toString().trimmed(), QStringLiteral("Kostenstellenausdruck"));
}

TEST_F(ExportTest, ExpensePageParsesWithItsTotal)
{
    ASSERT_TRUE(write(march(ekHtml, true), QStringLiteral("e.htm")).Ok);
    int rc = -1;
    const QString lint = xmllint(path(QStringLiteral("e.htm")), rc);
    EXPECT_EQ(rc, 0);
    // The page's foot opens a font in the table that it never closes, as the format has it
    // (browsers show it alike); that is the parser's only complaint.
    EXPECT_EQ(lint.count(QStringLiteral("parser error")), 1) << lint.toStdString();
    EXPECT_TRUE(lint.contains(QStringLiteral("Opening and ending tag mismatch: table and font"))) << lint.toStdString();
    const QJsonObject page = htmlPage(path(QStringLiteral("e.htm")));
    EXPECT_EQ(page.value(QStringLiteral("title")).toString(), QStringLiteral("Spesen-Report vom 01.03.24 bis 31.03.24"));
    const QJsonArray rows = page.value(QStringLiteral("rows")).toArray();
    // Heads, four rows, the rule, the total, the foot.
    ASSERT_EQ(rows.size(), 8);
    const QList<QStringList> expected = expectedExpenses(false);
    // This page has no row for the cost field's text, so expense r stands in table row r + 1. Its
    // five columns are the CSV fields 1, 4, 3, 2 and 6; the "|" of the CSV is a line break here,
    // which simplified() makes a blank.
    for (int r = 0; r < 4; ++r) {
        QStringList texts;
        for (const QJsonValue &cell : rows[r + 1].toArray())
            texts << cell.toArray()[0].toString().simplified();
        EXPECT_EQ(texts, (QStringList{expected[r][1], expected[r][4], expected[r][3].trimmed(),
                                      QString(expected[r][2]).replace(QLatin1Char('|'), QLatin1Char(' ')),
                                      expected[r][6].trimmed()}));
    }
    // 25.00 + 13.50 + 50.00 + 105.00 = 193.50; the expense of 2 April is not in it.
    EXPECT_EQ(rows[6].toArray()[1].toArray()[0].toString(), QStringLiteral("193.50"));
}

TEST_F(ExportTest, AnExportWithoutRowsIsEmptyOrAPageWithItsHeadsAndNoTotal)
{
    TExportCriteria c = march(ekCsv);
    // A single day before the sample's first entry. Start and end may be equal, as both days
    // belong to the period.
    c.Start = c.End = QDate(2023, 1, 1);
    for (const TExportKind kind : {ekCsv, ekTxt}) {
        c.Kind = kind;
        const TExportResult r = write(c, QStringLiteral("leer"));
        EXPECT_TRUE(r.Ok);
        EXPECT_EQ(r.Rows, 0);
        EXPECT_EQ(ReadBytes(path(QStringLiteral("leer"))), QByteArray());
    }
    // CSV and TXT have no heading line, so without rows they are files of zero bytes. The page
    // keeps its frame: the black heads and a total line of 0:00, padded to nine characters like
    // any other total. Only the data rows, which begin with the markup of the last check, are
    // missing.
    c.Kind = ekHtml;
    ASSERT_TRUE(write(c, QStringLiteral("leer.htm")).Ok);
    const QByteArray page = ReadBytes(path(QStringLiteral("leer.htm")));
    EXPECT_TRUE(page.contains("<td width=50 bgcolor=\"#000000\"><font color=\"#FFFFFF\" face=\"Arial\"> Datum </font></td>"));
    EXPECT_TRUE(page.contains("<td align=\"right\"><font size=\"4\" face=\"Arial\">     0:00</font></td></tr>\r\n"));
    EXPECT_FALSE(page.contains("<tr><td><font face=\"Arial\">"));
}

TEST_F(ExportTest, QuotingOfEveryFieldKind)
{
    // Whether a field is quoted depends on the value before its characters are replaced. "a\tb" in
    // a tab file gets quotes although the tab has become a blank, and "x\ny" gets them although
    // the break is already "|". A comma calls for quotes only when it is the separator, and an
    // empty value stays empty.
    struct {
        QString value;
        QChar sep;
        QString field;
    } cases[] = {
        {"  12.50", ',', "  12.50"},
        {"  12,50", ',', "\"  12,50\""},
        {"  12,50", '\t', "  12,50"},
        {"E,T", ',', "\"E,T\""},
        {"a\tb", '\t', "\"a b\""},
        {"7\"", ',', "\"7\"\"\""},
        {"x\ny", ',', "\"x|y\""},
        {" - ", ',', " - "},
        {"", ',', ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ExportFormat::Field(c.value, c.sep), c.field) << c.value.toStdString();
    // Texts are quoted without condition, so an empty one gives two quotes. CR LF counts as one
    // break and LF CR as two. Control characters and tabs each become a blank, hence the two
    // blanks for "\x01\t".
    struct {
        QString text;
        QString quoted;
    } texts[] = {
        {"a\r\nb", "\"a|b\""},   {"a\rb", "\"a|b\""},  {"a\nb", "\"a|b\""},      {"a\r\n\r\nb", "\"a||b\""},
        {"a\n\rb", "\"a||b\""},  {"\"", "\"\"\"\""},   {"a\x01\tb", "\"a  b\""}, {"", "\"\""},
        {"€ ä", "\"€ ä\""},
    };
    for (const auto &t : texts)
        EXPECT_EQ(ExportFormat::QuoteExportText(t.text), t.quoted) << t.text.toStdString();
    // The euro sign has a byte in Windows-1252 and stays. The emoji has none and becomes one
    // decimal reference for the whole code point, not one for each half of its surrogate pair.
    EXPECT_EQ(ExportFormat::Html(u"<a & b>\r\nΩ 😀 €"), QStringLiteral("&lt;a &amp; b&gt;\r\n&#937; &#128512; €"));
}

TEST_F(ExportTest, TimesOfDayToTheSecondInTheLongFormatWithoutZone)
{
    // The cases take an hour as 10000 ticks: 81667 is 8.1667 hours, or 08:10:00. The result is
    // rounded to the second, not cut: 239997 is 1.08 seconds before midnight, or 23:59:58.92, and
    // gives 23:59:59. A full day of 240000 wraps to 00:00:00.
    struct {
        qint64 ticks;
        QString text;
    } cases[] = {{0, "00:00:00"},         {240000, "00:00:00"}, {80000, "08:00:00"},
                 {81667, "08:10:00"},     {1, "00:00:00"},      {239997, "23:59:59"}};
    for (const QString &locale : {QStringLiteral("de_CH"), QStringLiteral("de_DE")}) {
        LocaleScope scope(locale);
        for (const auto &c : cases)
            EXPECT_EQ(ExportFormat::TimeOfDay(c.ticks), c.text) << c.ticks;
    }
}

// ---- The print dialog's export

namespace {

// Answers the dialog's questions to the main window from plain members that a test can set before
// it opens the dialog. The defaults mean no restriction to own entries and no selected cost node.
class MainStub : public CoreFixtures::RecordingMainForm {
public:
    TDateTime FirstDay() const override { return static_cast<TDateTime>(Day(2024, 3, 1)); }
    TDateTime LastDay() const override { return static_cast<TDateTime>(Day(2024, 4, 1)); }
    quint32 KeyLevel() const override { return 0xFFFFFFFF; }
    bool PrintOwnOnly() const override { return ownOnly; }
    int ActivePage() const override { return page; }
    bool SelectedCostNode(qint64 &Id, bool &IsFolder) const override
    {
        Id = node;
        IsFolder = folder;
        // Ids of nodes begin above 0, so the default of 0 reports that nothing is selected.
        return node > 0;
    }
    bool ownOnly = false;
    int page = 0;
    qint64 node = 0;
    bool folder = false;
};

class DialogExportTest : public ExportTest {
protected:
    void SetUp() override
    {
        // The base must go first: it opens the database and fills the sample, and the forms made
        // below work on that data module.
        ExportTest::SetUp();
        settings.UseWorkCat = true;
        // The global points to a member of this test object, so TearDown has to clear it before
        // the object dies.
        ProgramSettings = &settings;
        // Meier counts as the user's own person; the test of the own entries rests on this.
        main.personId = Meier;
        dm.SetMainForm(&main);
        // The print form is given the picker as a raw pointer, so the picker is made first and
        // must outlive it.
        picker = std::make_unique<TFormPopupCost>(&dm);
        form = std::make_unique<TFormPrint>(&dm, nullptr, picker.get());
        // These callbacks replace the file dialog, the question and the message box, so that
        // nothing waits for a user. An empty name is handed on as empty, because path() would join
        // it to the folder.
        form->ChooseExportFile = [this](int &filter) {
            filter = chosenFilter;
            return chosenName.isEmpty() ? QString() : path(chosenName);
        };
        form->AskQuestion = [this](const QString &text) {
            questions << text;
            return answer;
        };
        form->ShowMessage = [this](TMessageType, const QString &text) { messages << text; };
        form->ExportClock = fixedClock;
    }
    void TearDown() override
    {
        // The reverse of SetUp: the form goes before the picker it points to. The data module
        // belongs to the base class and outlives the stub and the settings, so it must let go of
        // the stub here.
        form.reset();
        picker.reset();
        dm.SetMainForm(nullptr);
        ProgramSettings = nullptr;
    }
    // Opens the dialog in export mode, lets the test set criteria, presses "&Export".
    QList<QStringList> exportRows(const std::function<void()> &criteria = {}, const QString &name = "x.csv")
    {
        // Preparing the form anew makes each call start from the default criteria. The table of
        // cases further down relies on it: "without dates" ticks a box that must not stay ticked
        // for the case after it.
        form->PrepareForm(false);
        if (criteria)
            criteria();
        chosenName = name;
        form->ButtonAction->click();
        // The click returns only when the export is done, so the file can be read at once. It is
        // read with commas, so this helper fits only while chosenFilter is ekCsv and a file of
        // that name exists afterwards.
        return pythonCsv(path(name), QLatin1Char(','));
    }
    static QStringList column(const QList<QStringList> &rows, int c)
    {
        QStringList values;
        // value() gives an empty string for a row that is too short, so a missing field shows up
        // as a difference and not as an assertion in Qt.
        for (const QStringList &row : rows)
            values << row.value(c);
        return values;
    }

    TSettings settings;
    MainStub main;
    std::unique_ptr<TFormPopupCost> picker;
    std::unique_ptr<TFormPrint> form;
    QString chosenName;
    int chosenFilter = ekCsv;
    bool answer = true;
    QStringList questions, messages;
};

} // namespace

TEST_F(DialogExportTest, TheFilterChoosesTheKindAndOnlyANameWithoutExtensionGetsOne)
{
    // The contents follow the filter and not the extension: "daten.txt" under the CSV filter holds
    // commas, and "tabelle.CSV" under the TXT filter holds tabs. An extension that the user typed
    // is kept, capitals included. The written names are all different, so the overwrite question
    // must not come up.
    struct {
        QString name;
        int filter;
        QString written;
        QByteArray start;
    } cases[] = {
        {"daten", ekCsv, "daten.csv", "04.03.24,08:00:00"},
        {"daten.txt", ekCsv, "daten.txt", "04.03.24,08:00:00"},
        {"tabelle", ekTxt, "tabelle.txt", "04.03.24\t08:00:00"},
        {"tabelle.CSV", ekTxt, "tabelle.CSV", "04.03.24\t08:00:00"},
        {"seite", ekHtml, "seite.htm", "<html><head>"},
    };
    for (const auto &c : cases) {
        chosenFilter = c.filter;
        form->PrepareForm(false);
        chosenName = c.name;
        form->ButtonAction->click();
        EXPECT_TRUE(ReadBytes(path(c.written)).startsWith(c.start)) << c.written.toStdString();
    }
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_FALSE(form->isVisible()); // the dialog closes after the export
}

TEST_F(DialogExportTest, AnExistingFileIsReplacedOnlyAfterYes)
{
    TestDb::WriteFile(path(QStringLiteral("alt.csv")), "alt");
    answer = false;
    // The returned rows are of no interest here: after "no" they are just the word "alt" of the
    // old file.
    exportRows({}, QStringLiteral("alt.csv"));
    EXPECT_EQ(questions, QStringList{QStringLiteral("Die Datei ist bereits vorhanden, Soll sie überschrieben werden?")});
    EXPECT_EQ(ReadBytes(path(QStringLiteral("alt.csv"))), QByteArray("alt"));
    answer = true;
    EXPECT_EQ(exportRows({}, QStringLiteral("alt.csv")).size(), 6);
    // Nothing is left under a temporary name.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).filter(QStringLiteral("alt")), QStringList{QStringLiteral("alt.csv")});
}

TEST_F(DialogExportTest, TheTabsCriteriaSelectTheRows)
{
    struct Case {
        const char *what;
        std::function<void()> criteria;
        QStringList dates;   // of the rows written
        QStringList persons;
    };
    const QStringList all = {"04.03.24", "04.03.24", "05.03.24", "05.03.24", "06.03.24", "06.03.24"};
    // Of the six March rows, Jürg has two on the 4th and one on the 5th, Meier one on the 5th and
    // two on the 6th. An empty list of persons means that they are not checked. "Without dates" is
    // the only case that brings in 2 April.
    const Case cases[] = {
        {"all", {}, all, {}},
        {"one person on Personal",
         [this] {
             form->PageControl->setCurrentWidget(form->TabSheetPersonal);
             form->ComboBoxPers->setCurrentIndex(2); // " Meier"
         },
         {"05.03.24", "06.03.24", "06.03.24"},
         {" Meier", " Meier", " Meier"}},
        {"one cost unit",
         [this] { form->ComboBoxCost->setCurrentIndex(form->ComboBoxCost->findData(sample.buero)); },
         {"04.03.24", "05.03.24", "06.03.24"},
         {"Jürg Müller", " Meier", " Meier"}},
        {"a person unticked", [this] { form->CheckListBoxPersonal->item(0)->setCheckState(Qt::Unchecked); },
         {"05.03.24", "06.03.24", "06.03.24"}, {}},
        {"without dates", [this] { form->CheckBoxFullTime->setChecked(true); },
         all + QStringList{"02.04.24"}, {}},
        {"a shorter period", [this] { form->DateEdit2->setDate(QDate(2024, 3, 4)); }, {"04.03.24", "04.03.24"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QList<QStringList> rows = exportRows(c.criteria);
        EXPECT_EQ(column(rows, 0), c.dates);
        if (!c.persons.isEmpty()) {
            EXPECT_EQ(column(rows, 5), c.persons);
        }
    }
}

TEST_F(DialogExportTest, OwnEntriesOnlyWithThatRight)
{
    main.ownOnly = true;
    const QList<QStringList> rows = exportRows();
    EXPECT_EQ(column(rows, 5), (QStringList{" Meier", " Meier", " Meier"}));
}

TEST_F(DialogExportTest, ACostFolderExportsTheUnitsOfItsWholeSubtreeAndNamesItInTheHeading)
{
    // The main window's cost page shows the folder "Projekte" (the unit lies one folder below).
    main.page = 1;
    main.node = sample.folderProjects;
    main.folder = true;
    const QList<QStringList> rows = exportRows();
    // The three entries of "Büro" drop out because that unit lies at the top, outside the folder.
    EXPECT_EQ(column(rows, 6), QStringList(3, QStringLiteral("Projekte/Kunde A/Beratung")));
    chosenFilter = ekHtml;
    form->PrepareForm(false);
    chosenName = QStringLiteral("ordner.htm");
    form->ButtonAction->click();
    EXPECT_TRUE(ReadBytes(path(chosenName)).contains("<font size=\"4\" face=\"Arial\">Projekte</font></td></tr>"));
}

TEST_F(DialogExportTest, CharactersWithoutAByteAreCountedInOneMessage)
{
    exportRows();
    EXPECT_EQ(messages, QStringList{QStringLiteral(
                            "2 Zeichen ohne Entsprechung im Zeichensatz Windows-1252 wurden als \"?\" geschrieben.")});
    // The page writes such characters as numeric references and loses nothing, so the same rows
    // must give no message there.
    messages.clear();
    chosenFilter = ekHtml;
    form->PrepareForm(false);
    chosenName = QStringLiteral("ohne.htm");
    form->ButtonAction->click();
    EXPECT_TRUE(messages.isEmpty());
    // The literal is split because a hex escape takes in all hex digits that follow: in one piece,
    // the "e" of "erhalb" would become part of it.
    EXPECT_TRUE(ReadBytes(path(chosenName)).contains("&#937; au\xdf" "erhalb &#128512;"));
}

TEST_F(DialogExportTest, FailuresLeaveNoPartialFileAndSayWhy)
{
    // A folder that does not exist: the file cannot be made.
    form->PrepareForm(false);
    chosenName = QStringLiteral("fehlt/x.csv");
    form->ButtonAction->click();
    EXPECT_EQ(messages, QStringList{QStringLiteral("Fehler beim Erzeugen oder Schreiben der Datei : ") + path(chosenName)});

    // A query that fails (the categories' table is gone): a message, an audit entry, and the file
    // of that name as it was.
    messages.clear();
    TestDb::WriteFile(path(QStringLiteral("alt.csv")), "alt");
    QSqlQuery drop(dm.Database());
    // The sample is complete by now, so only the export's own query meets the missing table. As
    // answer is true, the user has even agreed to replace the file, and its old bytes must still
    // survive the failure.
    ASSERT_TRUE(drop.exec(QStringLiteral("DROP TABLE Cat"))) << drop.lastError().text().toStdString();
    form->PrepareForm(false);
    chosenName = QStringLiteral("alt.csv");
    form->ButtonAction->click();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(
        QStringLiteral("Die Zeilen für den Export können nicht gelesen werden; es wurde keine Datei geschrieben: ")))
        << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains(QStringLiteral("Cat")));
    EXPECT_EQ(ReadBytes(path(QStringLiteral("alt.csv"))), QByteArray("alt"));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).filter(QStringLiteral("alt")), QStringList{QStringLiteral("alt.csv")});
    // The audit entry is read from the database file by path and comes back with its columns
    // joined by "|", so the leading 1 is the Importancy.
    const QString audit = TestDb::Sql(path(QStringLiteral("Horalog.sdb")), QStringLiteral("SELECT Importancy, Message FROM AuditTrail "
                                                                   "WHERE Message LIKE 'Export nach%'"));
    EXPECT_TRUE(audit.startsWith(QStringLiteral("1|Export nach \"") + path(QStringLiteral("alt.csv"))))
        << audit.toStdString();
}

TEST_F(DialogExportTest, TheDialogInExportModeCanExportFromEveryTab)
{
    form->PrepareForm(false);
    // The form must really be shown: isVisible() is false for any button of a hidden form, and the
    // check of ButtonPageSet would then prove nothing.
    form->show();
    QCoreApplication::processEvents();
    for (QWidget *tab : {form->TabSheetCostPos, form->TabSheetPersonal, form->TabSheetSpesen}) {
        form->PageControl->setCurrentWidget(tab);
        EXPECT_TRUE(form->ButtonAction->isEnabled()) << tab->objectName().toStdString();
    }
    EXPECT_FALSE(form->ButtonPageSet->isVisible());
    // Back to the first tab, with the events handled once more, so that the layout check and the
    // picture see that page after the switch has taken effect.
    form->PageControl->setCurrentWidget(form->TabSheetCostPos);
    QCoreApplication::processEvents();
    TestSupport::ExpectLaidOut(*form);
    form->grab().save(TestSupport::ScreenshotPath(QStringLiteral("export.png")));
    form->hide();
}

// The demo database of the service program and its exports of the month of the demo entries,
// all persons, in every kind under both locales, left in build/test-output/exports to be read.
TEST(ExportDemo, TheMonthOfTheDemoEntriesInEveryKindAndLocale)
{
    const QString folder = QStringLiteral(HORALOG_EXPORTS_OUTPUT_DIR);
    // Leftovers have to go first: QFile::rename does not overwrite an existing file, so the
    // demo.sdb of an earlier run would make the renaming below fail. Nothing is removed at the
    // end, as the files are meant to be looked at.
    QDir(folder).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString made = QDir(folder).filePath(QStringLiteral("Horalog.sdb"));
    int exitCode = -1;
    TestSupport::Run(QCoreApplication::applicationDirPath() + QStringLiteral("/HLService"),
                     {QStringLiteral("InstallDemoHoralog"), made}, &exitCode);
    ASSERT_EQ(exitCode, 0);
    const QString file = QDir(folder).filePath(QStringLiteral("demo.sdb"));
    ASSERT_TRUE(QFile::rename(made, file));
    TDataMain dm;
    ASSERT_TRUE(dm.CheckDatabase(file)) << dm.LastCheckText().toStdString();
    ASSERT_TRUE(dm.ConnectDB(false));
    dm.CurrentUserName = QStringLiteral("SERVICE");
    TSettings settings;
    settings.SetDataModule(&dm);
    settings.LoadIni();
    const QDate first = DayNumberToDate(TestDb::Sql(file, QStringLiteral("SELECT MIN(ActDate) FROM Journal")).toLongLong());
    const QDate last = DayNumberToDate(TestDb::Sql(file, QStringLiteral("SELECT MAX(ActDate) FROM Journal")).toLongLong());
    TExportCriteria c;
    // The period is widened to whole months, from the first day of the earliest entry's month to
    // the last day of the latest one's. If the entries cross a month's end, both months are
    // exported.
    c.Start = QDate(first.year(), first.month(), 1);
    c.End = QDate(last.year(), last.month(), last.daysInMonth());
    c.UseWorkCat = settings.UseWorkCat;
    c.DecimalHours = dm.UseIndustrieMinutes;
    c.FieldText = QStringLiteral("Alle");
    // Both ends are included, as in the export. The counts come straight from the tables and so
    // check the writer independently of its own query.
    const QString period = QStringLiteral("(ActDate >= %1) AND (ActDate <= %2)")
                               .arg(DateToDayNumber(c.Start)).arg(DateToDayNumber(c.End));
    const int journalRows = TestDb::Sql(file, QStringLiteral("SELECT COUNT(*) FROM Journal WHERE ") + period).toInt();
    const int expenseRows = TestDb::Sql(file, QStringLiteral("SELECT COUNT(*) FROM Expense WHERE ") + period).toInt();
    // Without rows the comparisons below would hold for empty files too.
    ASSERT_GT(journalRows, 0);
    ASSERT_GT(expenseRows, 0);
    for (const QString &locale : {QStringLiteral("de_CH"), QStringLiteral("de_DE")}) {
        LocaleScope scope(locale);
        for (const bool expenses : {false, true}) {
            for (const TExportKind kind : {ekCsv, ekTxt, ekHtml}) {
                c.Expenses = expenses;
                c.Kind = kind;
                const QString name = QDir(folder).filePath(
                    (expenses ? QStringLiteral("expenses-") : QStringLiteral("journal-")) + locale +
                    (kind == ekCsv ? QStringLiteral(".csv") : kind == ekTxt ? QStringLiteral(".txt") : QStringLiteral(".htm")));
                SCOPED_TRACE(name.toStdString());
                QFile out(name);
                ASSERT_TRUE(out.open(QIODevice::WriteOnly));
                TExportRowWriter writer(dm, c);
                const TExportResult r = writer.Write(out);
                // The checks below run in other processes, so the buffered data must be on disk
                // before they start.
                out.close();
                EXPECT_TRUE(r.Ok);
                EXPECT_EQ(r.Rows, expenses ? expenseRows : journalRows);
                if (kind == ekHtml) {
                    // Only the exit code counts here, since the expense page draws a complaint
                    // that leaves it at 0.
                    int rc = -1;
                    xmllint(name, rc);
                    EXPECT_EQ(rc, 0);
                    continue;
                }
                const QList<QStringList> rows = pythonCsv(name, kind == ekCsv ? QLatin1Char(',') : QLatin1Char('\t'));
                EXPECT_EQ(rows.size(), expenses ? expenseRows : journalRows);
                for (const QStringList &row : rows)
                    EXPECT_EQ(row.size(), expenses ? 11 : c.UseWorkCat ? 8 : 7);
            }
        }
    }
}
