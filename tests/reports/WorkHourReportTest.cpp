// The work-hours report on the fixture database: totals and balances against the oracle of the
// work-time analysis, the lines of single days, the letter layout and the golden text.
#include "reports/RepWorkHourForm.h"
#include "tests/reports/ReportFixture.h"

using namespace ReportFixture;

namespace {

// Both days belong to the period. The queries and the oracle take a half-open range instead, so
// the tests pass the day number of the end plus 1.
const QDate December(2024, 12, 1);
const QDate EndOfDecember(2024, 12, 31);

class WorkHourReportTest : public Fixture {
protected:
    // Runs the report, keeps its pages in lastPages and returns the text read back from the
    // written PDF, so the tests compare what a reader would see. The page count of the PDF must
    // equal that of the engine.
    QString render(TFormRepWorkHour &report, const QString &name)
    {
        lastPages = run(report);
        const QString pdf = writePdf(*lastPages, name);
        EXPECT_EQ(pdfPageCount(pdf), lastPages->Count());
        return pdfText(pdf);
    }
    // The analysis oracle's row of a person for the period First .. before Next: name, actual,
    // target, difference, balance at Next.
    QStringList oracle(qint64 first, qint64 next, qint64 pers)
    {
        // Starts at a failing value, so the check below holds only if the run reports 0.
        int exitCode = -1;
        const QString out = TestSupport::Run(QStringLiteral("python3"),
                                             {QStringLiteral(HORALOG_TESTS_DIR "/views/analysis_oracle.py"), file,
                                              QString::number(first), QString::number(next), QString::number(pers)},
                                             &exitCode);
        EXPECT_EQ(exitCode, 0);
        // Callers index the result directly and need all five fields. The balance is the last one
        // and may carry the white space that ends the output, which is why they call simplified()
        // on it.
        return out.split(QLatin1Char('|'));
    }
    // Bit 1 of Attrib marks a cost unit that is no work. SUM over no rows is NULL, which COALESCE
    // turns into 0.
    qint64 nonWork(qint64 pers, qint64 first, qint64 next)
    {
        return sqlInt(QStringLiteral("SELECT COALESCE(SUM(j.Time100Min), 0) FROM Journal j JOIN Cost c ON c.CostId = j.CostId "
                                     "WHERE j.PersId = %1 AND j.ActDate >= %2 AND j.ActDate < %3 AND (c.Attrib & 1) = 1")
                          .arg(pers).arg(first).arg(next));
    }
    // An oracle's duration as the report's columns print it.
    static QString bare(QString duration) { return duration.remove(QLatin1Char(' ')); }
    // Pages of the latest render call, for checks on bands and items that the PDF text can't show;
    // null until then.
    std::shared_ptr<const TReportPages> lastPages;
};

} // namespace

// Builds the expected lines per person from the oracle and the total line from the database, then
// compares them in order with the lines filtered out of the PDF text.
TEST_F(WorkHourReportTest, EveryPersonsSumsAndBalancesEqualTheOracle)
{
    TFormRepWorkHour report(&dm, &settings);
    report.SetPers(-1, false);
    report.SetDates(true, December, EndOfDecember);
    const QString text = render(report, QStringLiteral("all.pdf"));
    ASSERT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    // The first day after the period, so that d < next still takes in 31 December.
    const qint64 first = DateToDayNumber(December), next = DateToDayNumber(EndOfDecember) + 1;
    QStringList expected;
    qint64 totalIst = 0, totalSol = 0, totalNIst = 0;
    // Carla has no entries in December and gets no section.
    for (const qint64 pers : {Anna, Beat}) {
        const QStringList row = oracle(first, next, pers);
        // The oracle gives the balance at the end of its range, so a range of just 30 November
        // yields the opening balance of 1 December.
        const QStringList before = oracle(first - 1, first, pers);
        ASSERT_EQ(row.size(), 5);
        const qint64 nist = nonWork(pers, first, next);
        // The non-work hours come first and are left out when they are 0, so a line has either
        // four or three durations after the name.
        expected << (row[0] + (nist ? QStringLiteral(" ") + dur(nist) : QString()) + QLatin1Char(' ') + bare(row[1]) +
                     QLatin1Char(' ') + bare(row[2]) + QLatin1Char(' ') + bare(row[3]))
                 << QStringLiteral("Saldo am 01.12.24 : %1 Saldo am 31.12.24 : %2")
                        .arg(before[4].simplified(), row[4].simplified());
        totalNIst += nist;
        totalIst += sqlInt(QStringLiteral("SELECT SUM(j.Time100Min) FROM Journal j JOIN Cost c ON c.CostId = j.CostId "
                                          "WHERE j.PersId = %1 AND j.ActDate >= %2 AND j.ActDate < %3 AND (c.Attrib & 1) = 0")
                               .arg(pers).arg(first).arg(next));
    }
    // The oracle returns its targets as text, so the total is added up from GetSoll, day by day
    // for both persons.
    for (const qint64 pers : {Anna, Beat})
        for (qint64 d = first; d < next; ++d)
            totalSol += dm.GetSoll(static_cast<TDateTime>(d), pers);
    // The difference is work minus target; non-work hours have a column of their own and don't
    // reduce the deficit.
    expected << QStringLiteral("Total %1 %2 %3 %4").arg(dur(totalNIst), dur(totalIst), dur(totalSol), dur(totalIst - totalSol));
    // A name followed by a digit or a minus is a line of sums, a name alone the heading of a
    // section. Carla is in both patterns so that a section printed for her by mistake would fail
    // the comparison.
    EXPECT_EQ(linesMatching(text, QStringLiteral("^(Anna Meier|Beat Keller|Carla Frei|Total) [-0-9]|^Saldo am")), expected);
    EXPECT_EQ(linesMatching(text, QStringLiteral("^(Anna Meier|Beat Keller|Carla Frei)$")),
              (QStringList{QStringLiteral("Anna Meier"), QStringLiteral("Beat Keller")}));
    // Works on the pages render has just stored, so it must follow that call.
    expectBreaksWhereBandsFill(report, *lastPages);
}

// Each case prints the whole of December for one person and picks out the lines that begin with
// its day.
TEST_F(WorkHourReportTest, LinesOfSingleDays)
{
    // Carla: a day with only holidays, and otherwise no entries in December.
    journal(Carla, Ferien, Day(2024, 12, 2), At(9), At(17), QStringLiteral("Ferien"), -1);
    struct Case {
        qint64 pers;
        QDate day;
        QString line; // empty: the day has no line
    };
    // The columns are date, start, end, non-work hours if there are any, work, target and
    // difference. On 20 December 12:00 - 8:00 gives 4:00; on Beat's 6 December the 1:30 of
    // holidays stays out of 4:00 - 4:00 = 0:00.
    const Case cases[] = {
        // Two entries: the first start, the last end, the sum.
        {Anna, QDate(2024, 12, 3), QStringLiteral("03.12.24 08:00 17:00 8:00 8:00 0:00")},
        // The entry that ends at midnight.
        {Anna, QDate(2024, 12, 20), QStringLiteral("20.12.24 08:00 24:00 12:00 8:00 4:00")},
        // A Sunday with an entry and no target.
        {Anna, QDate(2024, 12, 1), QStringLiteral("01.12.24 10:00 12:00 2:00 0:00 2:00")},
        // A Saturday without entries and target: no line.
        {Anna, QDate(2024, 12, 7), QString()},
        // Only a cost unit that is no work: no start or end, the non-work hours, the target.
        {Carla, QDate(2024, 12, 2), QStringLiteral("02.12.24 --:-- --:-- 8:00 0:00 8:00 -8:00")},
        // A working day without entries: its target.
        {Carla, QDate(2024, 12, 3), QStringLiteral("03.12.24 --:-- --:-- 0:00 8:00 -8:00")},
        // Work and holidays on one day; the part-time target.
        {Beat, QDate(2024, 12, 6), QStringLiteral("06.12.24 08:00 12:00 1:30 4:00 4:00 0:00")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.day.toString().toStdString());
        TFormRepWorkHour report(&dm, &settings);
        report.SetPers(c.pers, false);
        report.SetDates(true, December, EndOfDecember);
        const QString text = render(report, QStringLiteral("days.pdf"));
        // The date is formatted with the default locale, as the expected lines show it, and
        // escaped because its dots would otherwise match any character.
        const QStringList lines = linesMatching(text, QLatin1Char('^') + QRegularExpression::escape(
                                                          QLocale().toString(c.day, QLocale::ShortFormat)));
        // Compares whole lists, so a day printed twice fails as well as a missing one.
        EXPECT_EQ(lines, c.line.isEmpty() ? QStringList() : QStringList{c.line});
    }
}

// A report for one person shows the opening and closing balance and, where there is one, the last
// settlement. The three persons cover the different forms these lines take.
TEST_F(WorkHourReportTest, OnePersonsBalancesAndLastSettlement)
{
    // Carla's balance date lies inside the period: nothing to count before it.
    sql(QStringLiteral("UPDATE Pers SET SaldoDate = %1, SaldoTime = 10000 WHERE PersID = %2").arg(Day(2024, 12, 15)).arg(Carla));
    dm.SetPersOrder();
    struct Case {
        qint64 pers;
        QStringList lines;
    };
    const qint64 first = DateToDayNumber(December), next = DateToDayNumber(EndOfDecember) + 1;
    // Anna was settled before the period, so both of her balances are numbers. Beat gets ####
    // twice and no settlement line. Carla's balance date, the 15th, is later than 1 December, so
    // her opening balance prints as <<<< while the closing one is a number. Her SaldoTime of 10000
    // prints as 1:00, so 10000 units are one hour.
    const Case cases[] = {
        {Anna,
         {QStringLiteral("Saldo am 01.12.24 : ") + oracle(first - 1, first, Anna)[4].simplified(),
          QStringLiteral("Saldo am 31.12.24 : ") + oracle(first, next, Anna)[4].simplified(),
          QStringLiteral("Letzter Saldoausgleich am 31.10.24 (Saldo: 2:30)")}},
        {Beat, {QStringLiteral("Saldo am 01.12.24 : ####"), QStringLiteral("Saldo am 31.12.24 : ####")}},
        {Carla,
         {QStringLiteral("Saldo am 01.12.24 : <<<<"),
          QStringLiteral("Saldo am 31.12.24 : ") + oracle(first, next, Carla)[4].simplified(),
          QStringLiteral("Letzter Saldoausgleich am 15.12.24 (Saldo: 1:00)")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pers);
        TFormRepWorkHour report(&dm, &settings);
        report.SetPers(c.pers, false);
        report.SetDates(true, December, EndOfDecember);
        const QString text = render(report, QStringLiteral("one.pdf"));
        // The pattern covers all three kinds of line, so an unexpected settlement line for Beat
        // would show up here too.
        EXPECT_EQ(linesMatching(text, QStringLiteral("^(Saldo am|Letzter Saldoausgleich)")), c.lines);
        // One person: no section of its own.
        for (const TReportPage &page : lastPages->Pages)
            for (const TReportItem &item : page.Items)
                EXPECT_TRUE(item.Band != TReportBandType::GroupHeader && item.Band != TReportBandType::GroupFooter);
    }
}

TEST_F(WorkHourReportTest, OnePersonWithoutEntriesShowsTheDeficitOfItsTargets)
{
    TFormRepWorkHour report(&dm, &settings);
    report.SetPers(Carla, false);
    report.SetDates(true, December, EndOfDecember);
    const QString text = render(report, QStringLiteral("carla.pdf"));
    const qint64 first = DateToDayNumber(December), next = DateToDayNumber(EndOfDecember) + 1;
    const QStringList row = oracle(first, next, Carla);
    int workingDays = 0;
    // Counts Monday to Friday without regard to public holidays: December 2024 has 31 days less 5
    // Sundays and 4 Saturdays, so 22 lines are expected, 25 December among them.
    for (QDate d = December; d <= EndOfDecember; d = d.addDays(1))
        workingDays += d.dayOfWeek() <= 5 ? 1 : 0;
    EXPECT_EQ(linesMatching(text, QStringLiteral("^\\d\\d\\.12\\.24 --:-- --:-- 0:00 8:00 -8:00$")).size(), workingDays);
    // At 8:00 a day the 22 lines add up to a target of 176 hours and a difference of the same size
    // below zero. No non-work hours are printed, as there are none.
    EXPECT_EQ(linesMatching(text, QStringLiteral("^Total")),
              QStringList{QStringLiteral("Total 0:00 %1 %2").arg(bare(row[2]), bare(row[3]))});
}

TEST_F(WorkHourReportTest, WithoutPeriodTheLastDayWithEntriesIsIn)
{
    TFormRepWorkHour report(&dm, &settings);
    report.SetPers(Anna, false);
    // With the flag off the two dates must have no effect, so they lie far outside the entries:
    // had they been used, no line of 2024 could appear.
    report.SetDates(false, QDate(2030, 1, 1), QDate(2030, 1, 2));
    EXPECT_EQ(report.TitleStr, QStringLiteral("Arbeitsstunden"));
    const QString text = render(report, QStringLiteral("all.pdf"));
    // Day lines, not the footer's date and time.
    const QStringList days = linesMatching(text, QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d\\d (\\d\\d:\\d\\d|--:--) "));
    // first() and last() must not be called on an empty list, so the test stops here if nothing
    // matched.
    ASSERT_FALSE(days.isEmpty());
    EXPECT_TRUE(days.first().startsWith(QStringLiteral("01.11.24 ")));
    EXPECT_TRUE(days.last().startsWith(QStringLiteral("31.12.24 "))) << days.join(QLatin1Char('\n')).toStdString();
}

TEST_F(WorkHourReportTest, TheLetterCarriesTheAddressAndTodaysDate)
{
    TFormRepWorkHour report(&dm, &settings);
    report.SetPers(Anna, true);
    report.SetDates(true, December, EndOfDecember);
    // Uses run instead of render because positions and alignment are read from the page items. The
    // two pointers below point into these pages, which therefore have to stay alive until the last
    // check.
    const auto pages = run(report);
    const TReportItem *address = nullptr, *title = nullptr;
    for (const TReportItem &item : pages->Pages[0].Items) {
        if (item.Name == QStringLiteral("QRLabelPersAdr"))
            address = &item;
        if (item.Name == QStringLiteral("QRLabelTitle"))
            title = &item;
    }
    ASSERT_TRUE(address && title);
    // Three address lines, four empty ones and then the date. The date is a fixed text, so the
    // test depends on the fixture's today being 7 January 2025.
    EXPECT_EQ(address->Lines, (QStringList{QStringLiteral("Anna Meier"), QStringLiteral("Bahnhofstrasse 1"),
                                           QStringLiteral("8000 Zürich"), QString(), QString(), QString(), QString(),
                                           QStringLiteral("Dienstag, 7. Januar 2025")}));
    // Item rectangles count from the edge of the page, so the left margin of 10 mm is taken off
    // first. The address is 255 wide and starts at band - 255, which puts it flush with the right
    // edge. Vertically the two items are compared with each other, so margin and page header
    // cancel out: 100 - 280 = -180.
    const double band = report.QuickRep.BandWidth();
    const double left = ReportUnits::MmToPixels(10);
    EXPECT_DOUBLE_EQ(address->Rect.left() - left, band - 255);
    EXPECT_DOUBLE_EQ(address->Rect.width(), 255);
    // The title band (below the page header of 80) is 350 high, the title 280 down in it.
    EXPECT_DOUBLE_EQ(address->Rect.top() - title->Rect.top(), 100 - 280);
    EXPECT_EQ(title->Alignment & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    EXPECT_EQ(report.TitleBand.Height, 350);

    // "Alle" has no letter: the normal title band without address.
    report.SetPers(-1, true);
    // The same report object is run again, which also shows that the taller title band of the
    // letter is taken back.
    report.SetDates(true, December, EndOfDecember);
    const auto normal = run(report);
    for (const TReportItem &item : normal->Pages[0].Items)
        EXPECT_NE(item.Name, QStringLiteral("QRLabelPersAdr"));
    EXPECT_EQ(report.TitleBand.Height, 63);
}

TEST_F(WorkHourReportTest, GoldenText)
{
    // Set before the report is constructed from these settings.
    settings.TimePrint = true;
    TFormRepWorkHour report(&dm, &settings);
    report.SetPers(Anna, true);
    // Two whole weeks, Monday to Sunday, which include the entry of the 20th that ends at
    // midnight. As a letter the text contains today's date too, so the golden file relies on the
    // fixture's fixed day.
    report.SetDates(true, QDate(2024, 12, 16), QDate(2024, 12, 29));
    expectGolden(render(report, QStringLiteral("golden.pdf")), QStringLiteral("Arbeitsstundenausdruck.txt"));
}
