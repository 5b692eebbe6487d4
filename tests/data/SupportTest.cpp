/*
 * Checks small helpers that stand apart from the master data: printf-like text formatting, a
 * nesting counter for profiled sections, the version texts, the start of external programs and a
 * transaction that undoes itself. The tests that run a program successfully write a shell script
 * into a fresh temporary directory; the script records its arguments in calls.txt, and
 * RecordedCalls reads them back for comparison. The transaction test opens its own named
 * connection and, once that is closed, reads the file again with Sql to see what was really kept.
 */
#include "tests/data/CoreFixtures.h"
#include "data/DbTransaction.h"
#include "base/FormatText.h"
#include "base/RunProgram.h"
#include "base/Profiler.h"
#include "data/Version.h"

#include <QDeadlineTimer>
#include <QSqlError>
#include <QThread>

using namespace CoreFixtures;

TEST(FormatText, FillsTextsAndNumbersLikeTheMessagesNeedThem)
{
    struct Case {
        QString format;
        std::initializer_list<TFormatArg> args;
        QString expected;
    };
    // The plain array matters: args just points to its braced values, and these live as long as
    // the array, whereas a std::vector<Case> would be left with dangling lists. A precision on %d
    // counts digits without the sign, so -7 with %.3d gives -007; a %d inside an inserted text is
    // not expanded again; surplus arguments are ignored.
    const Case cases[] = {
        {QStringLiteral("%d Fehler "), {3}, QStringLiteral("3 Fehler ")},
        {QStringLiteral("Horalog %s gestartet von WinUser %s"), {QStringLiteral("V 2.0.2"), QStringLiteral("anna")},
         QStringLiteral("Horalog V 2.0.2 gestartet von WinUser anna")},
        {QStringLiteral("%6d:%2d"), {12, 5}, QStringLiteral("    12: 5")},
        {QStringLiteral("%-4s|"), {QStringLiteral("ab")}, QStringLiteral("ab  |")},
        {QStringLiteral("%4.2f"), {8.5}, QStringLiteral("8.50")},
        {QStringLiteral("%.3d"), {-7}, QStringLiteral("-007")},
        {QStringLiteral("%x / %.8X"), {255, 3054}, QStringLiteral("FF / 00000BEE")},
        {QStringLiteral("100%% sicher, %s"), {QStringLiteral("%d bleibt")}, QStringLiteral("100% sicher, %d bleibt")},
        {QStringLiteral("%d"), {qint64(1) << 40}, QStringLiteral("1099511627776")},
        {QStringLiteral("ohne"), {QStringLiteral("überzählig")}, QStringLiteral("ohne")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatText(c.format, c.args), c.expected) << c.format.toStdString();
}

TEST(FormatText, WrongArgumentsAreProgrammingErrors)
{
    EXPECT_THROW(FormatText(QStringLiteral("%d"), {QStringLiteral("drei")}), EFormatError);
    EXPECT_THROW(FormatText(QStringLiteral("%s"), {3}), EFormatError);
    // Too few arguments throw, while too many are accepted above.
    EXPECT_THROW(FormatText(QStringLiteral("%s und %s"), {QStringLiteral("eins")}), EFormatError);
    EXPECT_THROW(FormatText(QStringLiteral("50%"), {}), EFormatError);
    EXPECT_THROW(FormatText(QStringLiteral("%q"), {1}), EFormatError);
}

TEST(Profiler, CountsNestedSectionsOnEveryPath)
{
    // Depths are compared with the starting value, so sections that are already open do not
    // matter.
    const int base = TProfiler::Depth();
    TProfiler::Start(QStringLiteral("HLProg"));
    EXPECT_EQ(TProfiler::Depth(), base + 1);
    {
        TProfilerScope scope(QStringLiteral("DataMain.ConnectDB"));
        EXPECT_EQ(TProfiler::Depth(), base + 2);
        EXPECT_EQ(TProfiler::IndentStr(), QString((base + 2) * 2, QLatin1Char(' ')));
    }
    try {
        // Unwinding destroys the scope, so the section ends even though the exception skips the
        // rest of the block.
        TProfilerScope scope(QStringLiteral("Abbruch"));
        throw std::runtime_error("weg");
    } catch (const std::exception &) {
    }
    EXPECT_EQ(TProfiler::Depth(), base + 1);
    TProfiler::Ende(QStringLiteral("HLProg"));
    EXPECT_EQ(TProfiler::Depth(), base);
}

TEST(Version, Texts)
{
    EXPECT_EQ(HLVersionShortText(), QStringLiteral("V 2.0.2"));
    EXPECT_EQ(HLVersionLongText(), QStringLiteral("V 2.0.2.2511"));
}

TEST(RunAndWait, PassesArgumentsVerbatimAndReturnsTheExitCode)
{
    const QString dir = TestSupport::NewTempDir();
    // The script writes one argument per line beside itself, so an argument that was split, joined
    // or expanded changes the list.
    const QString script = WriteScript(dir, QStringLiteral("echo args"),
        QStringLiteral("for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/calls.txt\"\nexit 7\n"));
    // Nothing in the arguments is interpreted by a shell.
    const QStringList args{QStringLiteral("Migrate"), QStringLiteral("/pfad mit Leerzeichen/\"Horalog\".sdb"),
                           QStringLiteral("$(touch /tmp/horalog-never); `id`"), QStringLiteral("a;b|c&d")};
    EXPECT_EQ(RunAndWait(script, args), 7);
    EXPECT_EQ(RecordedCalls(dir + QStringLiteral("/calls.txt")), args);
    EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/horalog-never")));
}

TEST(RunAndWait, AProgramThatCannotStartThrows)
{
    const QString dir = TestSupport::NewTempDir();
    EXPECT_THROW(RunAndWait(dir + QStringLiteral("/HLService"), {}), EOSError);
    EXPECT_THROW(RunProgram(dir + QStringLiteral("/HLService"), {}), EOSError);
    // A file without execute permission cannot start either.
    QFile f(dir + QStringLiteral("/plain"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n");
    f.close();
    EXPECT_THROW(RunAndWait(f.fileName(), {}), EOSError);
}

TEST(RunProgram, ReturnsAtOnceWhileTheProgramGoesOn)
{
    const QString dir = TestSupport::NewTempDir();
    // The program waits for a file that only appears after RunProgram returned.
    const QString script = WriteScript(dir, QStringLiteral("reorg"),
        QStringLiteral("d=\"$(dirname \"$0\")\"\nwhile [ ! -e \"$d/go\" ]; do sleep 0.05; done\nprintf '%s\\n' \"$@\" > \"$d/calls.txt\"\n"));
    // If RunProgram waited for the end, the test would hang here, because the script loops until
    // the file go exists.
    RunProgram(script, {QStringLiteral("Reorg"), dir + QStringLiteral("/Horalog.sdb")});
    QFile go(dir + QStringLiteral("/go"));
    ASSERT_TRUE(go.open(QIODevice::WriteOnly));
    go.close();
    QDeadlineTimer deadline(30000);
    // Waits for both lines, since the file can be seen before the script has finished writing; the
    // 30 seconds keep a failure from running forever.
    while (RecordedCalls(dir + QStringLiteral("/calls.txt")).size() < 2 && !deadline.hasExpired())
        QThread::msleep(20);
    EXPECT_EQ(RecordedCalls(dir + QStringLiteral("/calls.txt")),
              (QStringList{QStringLiteral("Reorg"), dir + QStringLiteral("/Horalog.sdb")}));
}

TEST(DbTransaction, RollsBackUnlessCommitted)
{
    const QString file = MakeDatabase(TestSupport::NewTempDir());
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("txtest"));
    db.setDatabaseName(file);
    ASSERT_TRUE(db.open());
    // Turns a failed statement into an exception, which is what makes the transaction's scope end
    // before commit.
    auto insert = [&](int id) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO Cat (CatId, CatText, ShortText) VALUES (:id, 'x', 'x')"));
        q.bindValue(QStringLiteral(":id"), id);
        if (!q.exec())
            throw EDatabaseError(q.lastError().text().toStdString());
    };
    try {
        TDbTransaction tx(db);
        insert(1);
        insert(1); // the key exists: the whole change must go
        tx.commit();
    } catch (const EDatabaseError &) {
    }
    {
        TDbTransaction tx(db);
        insert(2);
        insert(3);
        // A second transaction on the same connection cannot begin while this one is open.
        EXPECT_THROW(TDbTransaction inner(db), EDatabaseError);
        tx.commit();
        EXPECT_TRUE(tx.committed());
    }
    {
        TDbTransaction tx(db);
        insert(4); // left without commit
    }
    db.close();
    // The handle must be dropped before removeDatabase, as Qt expects no open use of a connection
    // it removes.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("txtest"));
    // 1 went with the failed insert, 4 with the missing commit.
    EXPECT_EQ(Sql(file, QStringLiteral("SELECT group_concat(CatId) FROM Cat")), QStringLiteral("2,3"));
}
