#pragma once
// A small database for the export and import tests, made through the data module: persons with
// an umlaut and with only a last name, categories (one with a comma in its code, one deleted
// after use), a cost unit two folders deep and one at the top, and journal entries whose texts
// hold quotes, commas, semicolons, tabs, every kind of line break, leading blanks, umlauts, the
// euro sign, characters Windows-1252 has no byte for, and nothing; whole days and days ending at
// 24:00; categories NULL, -1 and a deleted id; expenses of the four types, three of them of one
// person and day with the receipt numbers 544, -1 and -2, a rate of 1.05 and 71.43 km.
#include "base/Conversions.h"
#include "base/DateTimeBase.h"
#include "data/MainData.h"
#include "tests/support/DatabaseFixtures.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <gtest/gtest.h>

namespace ExportFixture {

inline qint64 Day(int y, int m, int d) { return DateToDayNumber(QDate(y, m, d)); }
inline TDateTime Time(int h, int m) { return (h * 60 + m) / 1440.0; }

// Sets the default locale for a scope and puts de_CH back.
struct LocaleScope {
    explicit LocaleScope(const QString &name) { QLocale::setDefault(QLocale(name)); }
    ~LocaleScope() { QLocale::setDefault(QLocale(QStringLiteral("de_CH"))); }
};

inline QByteArray ReadBytes(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An empty database as the schema routine makes it, opened by the data module.
inline void OpenEmpty(TDataMain &dm, const QString &file)
{
    TestDb::MakeSchemaDatabase(file);
    ASSERT_TRUE(dm.CheckDatabase(file));
    ASSERT_TRUE(dm.ConnectDB(false));
    dm.CurrentUserName = QStringLiteral("TESTER");
}

// Ids of the sample's master data.
constexpr qint64 Juerg = 1, Meier = 2;
constexpr qint64 CatBer = 1, CatEt = 2, CatGone = 3;

struct TSample {
    qint64 beratung = -1; // Projekte/Kunde A/Beratung
    qint64 buero = -1;    // Büro, at the top
    qint64 folderProjects = -1, folderCustomer = -1;
};

// The persons, categories, folders and cost units of the sample; the category "W" is still there.
inline TSample FillMasterData(TDataMain &dm, QString *goneSid = nullptr)
{
    TSample s;
    const QString who = QStringLiteral("TESTER");
    EXPECT_TRUE(dm.InsertOrUpdatePersonel(TDataMain::GenerateSID(), QStringLiteral("Jürg"), QStringLiteral("Müller"),
                                          QString(), QString(), QString(), 0, 0, 0, Juerg, who, uaCloudSynch));
    EXPECT_TRUE(dm.InsertOrUpdatePersonel(TDataMain::GenerateSID(), QString(), QStringLiteral("Meier"), QString(),
                                          QString(), QString(), 0, 0, 0, Meier, who, uaCloudSynch));
    EXPECT_TRUE(dm.InsertOrUpdateCat(TDataMain::GenerateSID(), QStringLiteral("Beratung"), QStringLiteral("BER"),
                                     CatBer, who, uaCloudSynch));
    EXPECT_TRUE(dm.InsertOrUpdateCat(TDataMain::GenerateSID(), QStringLiteral("Entwicklung, Test"),
                                     QStringLiteral("E,T"), CatEt, who, uaCloudSynch));
    const QString sid = TDataMain::GenerateSID();
    if (goneSid)
        *goneSid = sid;
    EXPECT_TRUE(dm.InsertOrUpdateCat(sid, QStringLiteral("Weg"), QStringLiteral("W"), CatGone, who, uaCloudSynch));
    s.folderProjects = dm.CreateNewGroup(0, QStringLiteral("Projekte"));
    s.folderCustomer = dm.CreateNewGroup(s.folderProjects, QStringLiteral("Kunde A"));
    s.beratung = dm.GetFreeCostId();
    EXPECT_TRUE(dm.InsertOrUpdateCost(TDataMain::GenerateSID(), QStringLiteral("Beratung"), 0, 0, s.beratung,
                                      s.folderCustomer, QString(), who, true, false, uaCloudSynch));
    s.buero = dm.GetFreeCostId();
    EXPECT_TRUE(dm.InsertOrUpdateCost(TDataMain::GenerateSID(), QStringLiteral("Büro"), 0, 0, s.buero, 0, QString(),
                                      who, true, false, uaCloudSynch));
    return s;
}

// The master data, the journal of March 2024 (and one entry in April) and the expenses.
inline TSample FillSample(TDataMain &dm)
{
    QString goneSid;
    const TSample s = FillMasterData(dm, &goneSid);
    const QString who = QStringLiteral("TESTER");
    struct {
        qint64 day;
        TDateTime start, end;
        qint64 pers, cost, cat;
        QString text;
    } rows[] = {
        {Day(2024, 3, 4), Time(8, 0), Time(12, 0), Juerg, s.beratung, CatBer,
         QStringLiteral("Er sagte \"Grüezi\", dann ging er")},
        {Day(2024, 3, 4), Time(13, 0), Time(17, 30), Juerg, s.buero, CatEt, QStringLiteral("Semikolon; Tab\tEnde")},
        {Day(2024, 3, 5), Time(0, 0), 1.0, Meier, s.buero, -1,
         QStringLiteral("Zeile 1\r\nZeile 2\nZeile 3\rZeile 4")},
        {Day(2024, 3, 5), Time(22, 0), 1.0, Juerg, s.beratung, -1, QStringLiteral("   führende Blanks äöüß é €")},
        {Day(2024, 3, 6), Time(9, 0), Time(10, 15), Meier, s.beratung, CatGone,
         QStringLiteral("Ω außerhalb 😀")},
        {Day(2024, 3, 6), Time(10, 15), Time(11, 0), Meier, s.buero, CatBer, QString()},
        {Day(2024, 4, 2), Time(8, 0), Time(9, 0), Juerg, s.buero, CatBer, QStringLiteral("April")},
    };
    for (const auto &r : rows)
        EXPECT_TRUE(dm.InsertInJournal(r.pers, r.cost, static_cast<TDateTime>(r.day), r.start, r.end, r.text, who,
                                       r.cat, uaCloudSynch))
            << dm.LastAuditTrailMsg.toStdString();
    // An entry taken over from old data has no category at all.
    QSqlQuery q(dm.Database());
    EXPECT_TRUE(q.exec(QStringLiteral("UPDATE Journal SET CatId = NULL WHERE ActDate = %1 AND StartTime = 0")
                           .arg(Day(2024, 3, 5))));
    // A category deleted after use leaves its id in the entries.
    EXPECT_TRUE(dm.DeleteCat(goneSid, who, uaCloudSynch));
    // Expenses of every type; three of one person, day and cost unit, two without receipt number.
    struct {
        qint64 day, pers, cost, beleg;
        int typ;
        QString text;
        qint64 amount, p1, p2;
        double p3;
        QString p4;
    } expenses[] = {
        {Day(2024, 3, 5), Juerg, s.beratung, 544, 0, QStringLiteral("Pauschale Verpflegung"), 2500, 0, 0, 0, QString()},
        {Day(2024, 3, 5), Juerg, s.beratung, -1, 1, QStringLiteral("Parkhaus"), 1350, 3, 450, 0, QString()},
        {Day(2024, 3, 5), Juerg, s.beratung, -2, 2, QStringLiteral("Fahrt Kunde\nzurück"), 5000, 0, 70, 71.43,
         QStringLiteral("km")},
        {Day(2024, 3, 6), Meier, s.buero, 545, 3, QStringLiteral("Hotel, \"Zürich\""), 10500, 0, 10000, 1.05,
         QStringLiteral("EUR")},
        {Day(2024, 4, 2), Meier, s.buero, 546, 0, QStringLiteral("April"), 100, 0, 0, 0, QString()},
    };
    for (const auto &e : expenses)
        EXPECT_TRUE(dm.InsertOrUpdateExpense(static_cast<TDateTime>(e.day), e.typ, e.pers, e.cost, e.beleg, e.text,
                                             e.amount, e.p1, e.p2, e.p3, e.p4, who, uaCloudSynch))
            << dm.LastAuditTrailMsg.toStdString();
    return s;
}

} // namespace ExportFixture
