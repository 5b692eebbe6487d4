#pragma once
// The database of the report tests, made through the data module: three persons (one part
// time, one with a balance date), six cost units in nested folders (one not counted as work,
// one inactive), three categories and the rows of a deleted fourth, November and December 2024
// of entries (one ending at 24:00, one on a Sunday, one with a long text) and a folder budget.
// The reports are run on it, written as PDF and read back with pdftotext and pdfinfo; the
// expected figures come from the sqlite3 tool on the same file.
#include "base/Conversions.h"
#include "data/MainData.h"
#include "data/Settings.h"
#include "reports/RepBasisForm.h"
#include "tests/data/CoreFixtures.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPdfWriter>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace ReportFixture {

inline qint64 Day(int y, int m, int d) { return DateToDayNumber(QDate(y, m, d)); }
inline TDateTime At(int h, int m = 0) { return (h * 10000 + m * 10000 / 60) / 240000.0; }

// Ids of the fixture.
enum : qint64 { Anna = 1, Beat = 2, Carla = 3 };
enum : qint64 { Projekte = 1, Kunden = 2, Intern = 3 };
enum : qint64 { Alpha = 1, BetaC = 2, Gamma = 3, Ferien = 4, Schulung = 5, Allgemein = 6 };
enum : qint64 { CatDev = 1, CatSales = 2, CatTest = 3, CatDoc = 4 };

// The fixed time of the reports' footers and of the letter's date.
inline QDateTime ReportClock() { return QDateTime(QDate(2025, 1, 7), QTime(9, 5, 1)); }

// The text of one journal entry in the fixture that is long enough to wrap.
inline QString LongText()
{
    return QStringLiteral("Abnahme der Schnittstelle mit dem Kunden besprochen, Protokoll geschrieben, offene Punkte "
                          "nachgeführt und die nächsten Schritte für die Einführung im Januar festgelegt");
}

class Fixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QStringLiteral("de_CH")));
        folder = TestSupport::NewTempDir();
        file = CoreFixtures::MakeDatabase(folder);
        dm.Now = [] { return CoreFixtures::FixedNow(); };
        ASSERT_TRUE(dm.CheckDatabase(file));
        ASSERT_TRUE(dm.ConnectDB(false));
        dm.CurrentUserName = QStringLiteral("TEST");
        dm.SetMainForm(&views);
        DataMain = &dm;
        ProgramSettings = &settings;
        Fill();
    }
    void TearDown() override
    {
        dm.SetMainForm(nullptr);
        DataMain = nullptr;
        ProgramSettings = nullptr;
    }

    void Fill()
    {
        // Persons: Anna full time with a balance of 2:30 at the end of October, Beat half time,
        // Carla without balance date.
        ASSERT_TRUE(dm.InsertOrUpdatePersonel(TDataMain::GenerateSID(), QStringLiteral("Anna"), QStringLiteral("Meier"),
                                              QStringLiteral("756.1"), QStringLiteral("\"Bahnhofstrasse 1\""),
                                              QStringLiteral("8000 Zürich;044 000 00 00"), Day(2024, 10, 31),
                                              2.5 / 24, 1, Anna, QStringLiteral("TEST"), uaCloudSynch));
        ASSERT_TRUE(dm.InsertOrUpdatePersonel(TDataMain::GenerateSID(), QStringLiteral("Beat"), QStringLiteral("Keller"),
                                              QString(), QString(), QString(), 0, 0, 2, Beat, QStringLiteral("TEST"),
                                              uaCloudSynch));
        ASSERT_TRUE(dm.InsertOrUpdatePersonel(TDataMain::GenerateSID(), QStringLiteral("Carla"), QStringLiteral("Frei"),
                                              QString(), QString(), QString(), 0, 0, 3, Carla, QStringLiteral("TEST"),
                                              uaCloudSynch));
        // The standard week 8 hours Monday to Friday; Beat's own week 4 hours.
        ASSERT_TRUE(dm.InsertOrUpdatePTime(QString(), 80000, 80000, 80000, 80000, 80000, 0, 0, QStringLiteral("TEST"),
                                           uaCloudSynch));
        ASSERT_TRUE(dm.InsertOrUpdatePTime(dm.GetPersonSIDbyID(Beat), 40000, 40000, 40000, 40000, 40000, 0, 0,
                                           QStringLiteral("TEST"), uaCloudSynch));
        // Folders: Projekte / Kunden, Intern.
        ASSERT_EQ(dm.CreateNewGroup(0, QStringLiteral("Projekte")), Projekte);
        ASSERT_EQ(dm.CreateNewGroup(Projekte, QStringLiteral("Kunden")), Kunden);
        ASSERT_EQ(dm.CreateNewGroup(0, QStringLiteral("Intern")), Intern);
        struct Cost {
            qint64 id;
            const char *name;
            qint64 group;
            int attrib;
        };
        const Cost costs[] = {{Alpha, "Alpha", Projekte, 0}, {BetaC, "Beta", Kunden, 0},
                              {Gamma, "Gamma", Kunden, 2},   {Ferien, "Ferien", Intern, 1},
                              {Schulung, "Schulung", Intern, 0}, {Allgemein, "Allgemein", 0, 0}};
        for (const Cost &c : costs)
            ASSERT_TRUE(dm.InsertOrUpdateCost(TDataMain::GenerateSID(), QString::fromUtf8(c.name), 0, c.attrib, c.id,
                                              c.group, QString(), QStringLiteral("TEST"), true, false, uaCloudSynch));
        struct Cat {
            qint64 id;
            const char *text;
            const char *shortText;
        };
        const Cat cats[] = {{CatDev, "Entwicklung", "FuE"}, {CatSales, "Verkauf", "Vek"},
                            {CatTest, "Software Test", "VuV"}, {CatDoc, "Dokumentation", "Dok"}};
        for (const Cat &c : cats)
            ASSERT_TRUE(dm.InsertOrUpdateCat(TDataMain::GenerateSID(), QString::fromUtf8(c.text),
                                             QString::fromUtf8(c.shortText), c.id, QStringLiteral("TEST"), uaCloudSynch));

        const qint64 cyclesCost[] = {Alpha, BetaC, Gamma};
        const qint64 cyclesCat[] = {CatDev, CatTest, CatDoc, CatSales, -1};
        int n = 0;
        for (QDate d(2024, 11, 1); d <= QDate(2024, 12, 31); d = d.addDays(1)) {
            if (d.dayOfWeek() > 5)
                continue;
            const TDateTime day = static_cast<TDateTime>(DateToDayNumber(d));
            ++n;
            // Anna: mornings on the project units, afternoons on Schulung or Allgemein.
            journal(Anna, cyclesCost[n % 3], day, At(8), At(12), QStringLiteral("Projektarbeit %1").arg(n),
                    cyclesCat[n % 5]);
            journal(Anna, n % 2 ? Schulung : Allgemein, day, At(13), At(17), QStringLiteral("Intern %1").arg(n),
                    CatDoc);
            // Beat: half days on Beta, Friday afternoons on holidays (no work time).
            journal(Beat, BetaC, day, At(8), At(12), QStringLiteral("Kundenauftrag abc %1").arg(n), CatSales);
            if (d.dayOfWeek() == 5)
                journal(Beat, Ferien, day, At(13), At(14, 30), QStringLiteral("Ferien"), -1);
            // Carla: Tuesdays and Thursdays in November only.
            if (d.month() == 11 && (d.dayOfWeek() == 2 || d.dayOfWeek() == 4))
                journal(Carla, Allgemein, day, At(9), At(11, 30), QStringLiteral("ABC Ablage"), CatDev);
        }
        // A Sunday, an evening ending at 24:00 and a long text.
        journal(Anna, Alpha, Day(2024, 12, 1), At(10), At(12), QStringLiteral("Sonntagseinsatz"), CatDev);
        journal(Anna, Alpha, Day(2024, 12, 20), At(20), 1.0, QStringLiteral("Abendeinsatz bis Mitternacht"), CatDev);
        journal(Carla, BetaC, Day(2024, 11, 27), At(14), At(16, 15), LongText(), CatTest);
        // Category 2 is deleted under its rows.
        ASSERT_TRUE(dm.DeleteCat(dm.GetCatSIDbyID(CatSales), QStringLiteral("TEST"), uaCloudSynch, CatSales));
        // A budget of 1.5 standard weeks' worth on the folder Projekte.
        dm.SetCostGroupBudgetPensum(Projekte, 1.5);

        // Expenses of the four types; two unnumbered twins of one person, day and cost unit,
        // kept apart by negative receipt numbers as the expense dialog does.
        expense(Day(2024, 12, 4), 0, Anna, Alpha, 101, QStringLiteral("Material"), 12000, 0, 0, 0, QString());
        expense(Day(2024, 12, 10), 1, Anna, BetaC, 102, QStringLiteral("Kopien"), 1500, 5, 300, 0, QString());
        expense(Day(2024, 12, 12), 2, Beat, Schulung, 103, QStringLiteral("Fahrt zur Schulung"), 8435, 0, 70, 120.5,
                QStringLiteral("km"));
        expense(Day(2024, 12, 18), 3, Beat, Allgemein, 104, QStringLiteral("Apéro"), 4285, 0, 2935, 1.46,
                QStringLiteral("EUR"));
        expense(Day(2024, 11, 20), 0, Carla, Allgemein, -1, QStringLiteral("Parkgebühr"), 2500, 0, 0, 0, QString());
        expense(Day(2024, 11, 20), 0, Carla, Allgemein, -2, QStringLiteral("Parkgebühr"), 2500, 0, 0, 0, QString());
    }

    void expense(qint64 day, int typ, qint64 pers, qint64 cost, qint64 receipt, const QString &text, qint64 amount,
                 qint64 p1, qint64 p2, double p3, const QString &p4)
    {
        ASSERT_TRUE(dm.InsertOrUpdateExpense(static_cast<TDateTime>(day), typ, pers, cost, receipt, text, amount, p1, p2,
                                             p3, p4, QStringLiteral("TEST"), uaNone))
            << text.toStdString();
    }

    void journal(qint64 pers, qint64 cost, TDateTime day, TDateTime start, TDateTime end, const QString &text,
                 qint64 cat)
    {
        ASSERT_TRUE(dm.InsertInJournal(pers, cost, day, start, end, text, QStringLiteral("TEST"), cat, uaNone))
            << text.toStdString();
    }

    // ---- Running and reading reports

    // Lays the report out at the fixed clock with the settings' text lines and columns.
    std::shared_ptr<const TReportPages> run(TFormRepBasis &report)
    {
        report.QuickRep.Clock = [] { return ReportClock(); };
        report.OnError = [this](const QString &text) { errors << text; };
        report.SetLogo(settings.TextLines, settings.DTPrint, settings.TimePrint);
        return report.Prepare();
    }
    // Writes the pages as PDF into the test's folder; returns the path.
    QString writePdf(const TReportPages &pages, const QString &name)
    {
        const QString path = QDir(folder).filePath(name);
        QPdfWriter writer(path);
        writer.setResolution(300);
        EXPECT_TRUE(ReplayReportPages(pages, writer));
        return path;
    }
    static QString pdfText(const QString &path)
    {
        return TestSupport::Run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    }
    static int pdfPageCount(const QString &path)
    {
        const QString info = TestSupport::Run(QStringLiteral("pdfinfo"), {path});
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }
    // The lines of a text that match the pattern, each reduced to its single-blank form.
    static QStringList linesMatching(const QString &text, const QString &pattern)
    {
        QStringList out;
        const QRegularExpression re(pattern);
        for (QString line : text.split(QLatin1Char('\n'))) {
            line = line.simplified();
            if (re.match(line).hasMatch())
                out << line;
        }
        return out;
    }
    // Every page ends where the next body band would not have fitted above the page footer,
    // and the PDF has as many pages as the page list.
    static void expectBreaksWhereBandsFill(const TFormRepBasis &report, const TReportPages &pages)
    {
        const QRectF paint = report.QuickRep.PageLayout.paintRect(QPageLayout::Millimeter);
        const double limit = ReportUnits::MmToPixels(paint.bottom()) - report.PageFooterBand.Height;
        struct Extent {
            double top = 1e9, bottom = -1e9;
        };
        auto bodyBands = [](const TReportPage &page) {
            std::map<int, Extent> bands;
            for (const TReportItem &item : page.Items) {
                if (item.Band == TReportBandType::PageHeader || item.Band == TReportBandType::Title ||
                    item.Band == TReportBandType::ColumnHeader || item.Band == TReportBandType::PageFooter)
                    continue;
                Extent &e = bands[item.BandNo];
                e.top = std::min(e.top, item.Rect.top());
                e.bottom = std::max(e.bottom, item.Rect.bottom());
            }
            return bands;
        };
        for (int p = 0; p + 1 < pages.Count(); ++p) {
            const auto here = bodyBands(pages.Pages[static_cast<size_t>(p)]);
            const auto next = bodyBands(pages.Pages[static_cast<size_t>(p + 1)]);
            ASSERT_FALSE(here.empty()) << "page " << p + 1;
            ASSERT_FALSE(next.empty()) << "page " << p + 2;
            const double bottom = here.rbegin()->second.bottom;
            const Extent &first = next.begin()->second;
            EXPECT_LE(bottom, limit + 0.01) << "page " << p + 1;
            EXPECT_GT(bottom + (first.bottom - first.top), limit) << "page " << p + 1 << " broke early";
        }
    }

    // The text equals the reviewed one in the golden folder; HORALOG_UPDATE_GOLDEN=1 writes it
    // anew (review the difference before committing it).
    static void expectGolden(const QString &text, const QString &name)
    {
        const QString path = QDir(QStringLiteral(HORALOG_REPORTS_GOLDEN_DIR)).filePath(name);
        if (qEnvironmentVariableIntValue("HORALOG_UPDATE_GOLDEN") == 1) {
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(text.toUtf8());
            return;
        }
        const QString golden = TestDb::ReadText(path);
        ASSERT_FALSE(golden.isEmpty()) << "no golden text " << path.toStdString();
        const QStringList want = golden.split(QLatin1Char('\n'));
        const QStringList got = text.split(QLatin1Char('\n'));
        for (int i = 0; i < std::max(want.size(), got.size()); ++i)
            ASSERT_EQ(got.value(i), want.value(i)) << name.toStdString() << " line " << i + 1;
    }

    QString sql(const QString &text) { return TestDb::Sql(file, text); }
    qint64 sqlInt(const QString &text) { return sql(text).toLongLong(); }
    static QString dur(qint64 ticks, bool decimal = false) { return TFormRepBasis::DurationText(decimal, ticks); }

    QString folder;
    QString file;
    CoreFixtures::RecordingMainForm views;
    TDataMain dm;
    TSettings settings;
    QStringList errors;
};

} // namespace ReportFixture
