// Every report on a copy of the database that lacks a table its statement reads: the error is
// shown once with "Fehler in:" and the report still prints, one page with a zero total.
#include "reports/RepCombForm.h"
#include "reports/RepCostUnitForm.h"
#include "reports/RepExpensForm.h"
#include "reports/RepPersonForm.h"
#include "reports/RepWorkHourForm.h"
#include "tests/reports/ReportFixture.h"

#include <functional>

using namespace ReportFixture;

namespace {

// Drives five report forms through one loop. A case names a table and a function that builds its
// form; the loop drops that table from a copy, opens the copy with a data module of its own and
// lets the function set the form up. The failing query has to report during that set-up, because
// the messages are counted before run is called. The fixture's run, writePdf and pdfText then turn
// the form into text, whose total line is compared with the case's.
class ReportErrorsTest : public Fixture {};

} // namespace

TEST_F(ReportErrorsTest, AQueryErrorIsShownAndTheReportStillPrints)
{
    struct Case {
        const char *name;
        const char *table; // dropped from the copy
        // Takes the error list as a parameter because the handler must be in place before the
        // setters run; run later replaces OnError with one that fills the fixture's own list.
        std::function<std::unique_ptr<TFormRepBasis>(TDataMain &, TSettings &, QStringList &)> make;
        QString total;
    };
    // The fixture has entries and expenses in both months, so a zero total shows that the rows did
    // not arrive, not that the period was empty.
    const QDate s(2024, 11, 1), e(2024, 12, 31);
    auto catching = [](TFormRepBasis &r, QStringList &errors) {
        r.OnError = [&errors](const QString &text) { errors << text; };
    };
    const Case cases[] = {
        {"cost unit", "Cat",
         [&](TDataMain &dm, TSettings &st, QStringList &errors) {
             auto r = std::make_unique<TFormRepCostUnit>(&dm, &st);
             catching(*r, errors);
             r->SetCost(-1, 0, true, false, false);
             r->SetDates(true, s, e, false, -1, QStringLiteral("3"));
             return std::unique_ptr<TFormRepBasis>(std::move(r));
         },
         QStringLiteral("Total 0:00")},
        {"person", "Cat",
         [&](TDataMain &dm, TSettings &st, QStringList &errors) {
             auto r = std::make_unique<TFormRepPerson>(&dm, &st);
             catching(*r, errors);
             r->SetPers(-1, true, false, false);
             r->SetDates(true, s, e);
             return std::unique_ptr<TFormRepBasis>(std::move(r));
         },
         QStringLiteral("Total 0:00")},
        {"work hours", "Cost",
         [&](TDataMain &dm, TSettings &st, QStringList &errors) {
             auto r = std::make_unique<TFormRepWorkHour>(&dm, &st);
             catching(*r, errors);
             r->SetPers(-1, false);
             r->SetDates(true, s, e);
             return std::unique_ptr<TFormRepBasis>(std::move(r));
         },
         QStringLiteral("Total 0:00 0:00 0:00")},
        {"combined", "Pers",
         [&](TDataMain &dm, TSettings &st, QStringList &errors) {
             auto r = std::make_unique<TFormRepComb>(&dm, &st);
             catching(*r, errors);
             r->SetDates(true, s, e);
             r->SetFilter(-1, -1, -1, QString(), {}, {true}, false, false, false);
             return std::unique_ptr<TFormRepBasis>(std::move(r));
         },
         QStringLiteral("Total 0:00")},
        {"expenses", "Cost",
         [&](TDataMain &dm, TSettings &st, QStringList &errors) {
             auto r = std::make_unique<TFormRepExpens>(&dm, &st);
             catching(*r, errors);
             r->SetDates(true, s, e);
             r->SetFilter(-1, -1, 0, false);
             return std::unique_ptr<TFormRepBasis>(std::move(r));
         },
         QStringLiteral("Total 0 Spesenbeleg(e) 0.00 CHF")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy of the fixture's file without the table.
        const QString copy = QDir(TestSupport::NewTempDir()).filePath(QStringLiteral("Horalog.sdb"));
        ASSERT_TRUE(QFile::copy(file, copy));
        TestDb::Sql(copy, QStringLiteral("DROP TABLE %1").arg(QLatin1String(c.table)));
        TDataMain other;
        ASSERT_TRUE(other.CheckDatabase(copy));
        ASSERT_TRUE(other.ConnectDB(false));
        // Declared before the report, whose handler refers to it, so that it is destroyed after
        // it. The same order holds for other, whose address the form is given.
        QStringList shown;
        std::unique_ptr<TFormRepBasis> report = c.make(other, settings, shown);
        // Has to end the test on a wrong count: the next checks read shown[0], which an empty list
        // does not have.
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Fehler in:"))) << shown[0].toStdString();
        EXPECT_TRUE(shown[0].contains(QLatin1String(c.table))) << shown[0].toStdString();
        const auto pages = run(*report);
        const QString pdf = writePdf(*pages, QStringLiteral("error.pdf"));
        EXPECT_EQ(pdfPageCount(pdf), 1);
        // Comparing whole lists also demands that no second line contains Total. linesMatching has
        // reduced the column gaps to single blanks, hence the plain "0:00 0:00 0:00" of the work
        // hours.
        EXPECT_EQ(linesMatching(pdfText(pdf), QStringLiteral("Total")), QStringList{c.total});
    }
}
