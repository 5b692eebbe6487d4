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
