#pragma once
// Files and databases for tests of the programs' folders: a database as the schema routine makes
// it, files written and read whole, and a snapshot of a folder that shows any change to it.
// Header only; the test programs that include it link the schema library.
#include "schema/Servicedb.h"
#include "tests/support/TestSupport.h"

#include <QAtomicInt>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace TestDb {

// A database as the schema routine makes it: the twelve tables and the fixed rows, the given
// "Version" (empty: no "Version" row at all) and, when marker is set, a row in Cat (id 99) that
// lets a test tell files apart.
inline QString MakeSchemaDatabase(const QString &file, const QString &version = QStringLiteral("2.0"),
                                  const QString &marker = QString())
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    static QAtomicInt counter;
    const QString name = QStringLiteral("testdb%1").arg(counter.fetchAndAddRelaxed(1));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        EXPECT_TRUE(db.open());
        EXPECT_TRUE(CreateTables(db, nullptr, nullptr));
        InitControl(db, nullptr);
        QSqlQuery q(db);
        if (version.isEmpty()) {
            EXPECT_TRUE(q.exec(QStringLiteral("DELETE FROM Control WHERE CtrlName = 'Version'")));
        } else if (version != QLatin1String("2.0")) {
            q.prepare(QStringLiteral("UPDATE Control SET CtrlVal = :v WHERE CtrlName = 'Version'"));
            q.bindValue(QStringLiteral(":v"), version);
            EXPECT_TRUE(q.exec());
        }
        if (!marker.isEmpty()) {
            QSqlQuery m(db);
            m.prepare(QStringLiteral("INSERT INTO Cat (CatId, CatText, ShortText) VALUES (99, :t, 'M')"));
            m.bindValue(QStringLiteral(":t"), marker);
            EXPECT_TRUE(m.exec());
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return file;
}

inline QString Sql(const QString &file, const QString &sql) { return TestSupport::Sqlite(file, sql); }

inline QString Marker(const QString &file) { return Sql(file, QStringLiteral("SELECT CatText FROM Cat WHERE CatId = 99")); }

inline void WriteFile(const QString &file, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

inline QString ReadText(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

// SQLite's own verdict on a file, by the sqlite3 command-line shell: "ok" for a sound database.
inline QString Integrity(const QString &file) { return Sql(file, QStringLiteral("PRAGMA integrity_check")); }

// Rows in Journal, so that a change of them spans many pages of the file.
inline void FillJournal(const QString &file, int rows)
{
    Sql(file, QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < %1) "
                             "INSERT INTO Journal (ActDate, StartTime, PersId, CostId, EndTime, Time100Min, Text, CatId) "
                             "SELECT 45000 + x, 80000, 1, 1, 120000, 40000, printf('%0100d', x), 1 FROM n")
                  .arg(rows));
}

// What a writer leaves when it is killed in the middle of a transaction: the sqlite3 shell
// changes many rows (and the marker row 99 of Cat to "halb") with a cache so small that changed
// pages reach the file before the commit, and is killed while the transaction is open. The
// file then holds half the change and the rollback journal beside it the pages as they were.
// True when the file alone is torn (SQLite's check fails on a copy without its journal).
inline bool LeaveHotJournal(const QString &file)
{
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), {file});
    if (!shell.waitForStarted(10000))
        return false;
    shell.write("PRAGMA cache_size = 2;\nBEGIN;\n"
                "UPDATE Journal SET Text = printf('%0120d', ActDate * 7);\n"
                "DELETE FROM Journal WHERE ActDate % 3 = 0;\n"
                "UPDATE Cat SET CatText = 'halb' WHERE CatId = 99;\n"
                "SELECT 'bereit';\n");
    bool ready = false;
    while (!ready && shell.waitForReadyRead(30000))
        ready = shell.readAllStandardOutput().contains("bereit");
    shell.kill();
    shell.waitForFinished(10000);
    if (!ready || !QFileInfo::exists(file + QStringLiteral("-journal")))
        return false;
    const QString alone = TestSupport::NewTempDir() + QStringLiteral("/torn.sdb");
    QFile::copy(file, alone);
    return Integrity(alone) != QLatin1String("ok");
}

// Everything a test can see of a folder: names, sizes, times and content digests; with
// recursive also of the folders below it.
inline QString FolderSnapshot(const QString &folder, bool recursive = false)
{
    QString out;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &fi : entries) {
        QFile f(fi.absoluteFilePath());
        QByteArray digest;
        if (fi.isFile() && f.open(QIODevice::ReadOnly))
            digest = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
        out += QStringLiteral("%1 %2 %3 %4\n")
                   .arg(fi.fileName())
                   .arg(fi.size())
                   .arg(fi.lastModified().toMSecsSinceEpoch())
                   .arg(QString::fromLatin1(digest));
        if (recursive && fi.isDir() && !fi.isSymLink())
            out += FolderSnapshot(fi.absoluteFilePath(), true);
    }
    return out;
}

} // namespace TestDb
