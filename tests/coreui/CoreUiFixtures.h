#pragma once
// Helpers of the tests of the set-up wizard and the database switch.
#include "IniFile.h"
#include "Paths.h"
#include "Registry.h"
#include "Servicedb.h"
#include "TestSupport.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QWidget>
#include <gtest/gtest.h>

namespace CoreUiFixtures {

// A database as the service program makes it, with a marker row in Cat to tell files apart.
inline QString MakeDatabase(const QString &file, const QString &marker = QString(),
                            const QString &version = QStringLiteral("2.0"))
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    // Qt keeps connections by name for the whole process, and adding a name again replaces the
    // older connection. The counter gives "uifixture0", "uifixture1" and so on.
    static QAtomicInt counter;
    const QString name = QStringLiteral("uifixture%1").arg(counter.fetchAndAddRelaxed(1));
    {
        // The inner block ends the life of db and its queries before removeDatabase, which Qt
        // requires to be called with no such object left on the connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        EXPECT_TRUE(db.open());
        EXPECT_TRUE(CreateTables(db, nullptr, nullptr));
        InitControl(db, nullptr);
        QSqlQuery q(db);
        // An empty version removes the row altogether, for a database that names no version. The
        // update in the other branch needs the row to exist already: with no matching row it would
        // succeed and change nothing.
        if (version.isEmpty()) {
            EXPECT_TRUE(q.exec(QStringLiteral("DELETE FROM Control WHERE CtrlName = 'Version'")));
        } else {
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

// The first generation's traces: the registry stand-in naming the data folder, and "VERS.DB".
inline void WriteFirstGeneration(const QString &dataFolder, const QByteArray &versDb, const QString &versName = QStringLiteral("VERS.DB"))
{
    WriteFile(TRegistry::FileName(),
              "[Software\\Brandvik Business Solution\\Hora Log]\nDBPath=" + dataFolder.toUtf8() + "\n");
    // Empty content writes no version file, but one already in the folder stays.
    if (!versDb.isEmpty())
        WriteFile(QDir(dataFolder).filePath(versName), versDb);
}

inline void RemoveFirstGeneration() { QFile::remove(TRegistry::FileName()); }

inline void WriteIni(const QString &current, const QString &previous1 = QString(), const QString &previous2 = QString())
{
    // Starting from no file keeps keys of an earlier test out. Previous paths that are not given
    // are still written, as empty values.
    QFile::remove(HLPaths::IniFileName());
    TIniFile ini(HLPaths::IniFileName());
    ini.WriteString(QString(), QStringLiteral("DBSLPath"), current);
    ini.WriteString(QString(), QStringLiteral("DBSLPath1"), previous1);
    ini.WriteString(QString(), QStringLiteral("DBSLPath2"), previous2);
}

inline QStringList ReadLines(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // "a\nb\n" splits into "a", "b" and an empty last part, which is dropped; further blank lines
    // at the end are kept. An empty file gives an empty list, just like one that cannot be opened.
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

inline QString IniValue(const QString &key) { return TIniFile(HLPaths::IniFileName()).ReadString(QString(), key); }

// One line per file, sorted by name, with the SHA-256 of its content, so equal texts mean equal
// names and contents. Subfolders are not looked into, and a file that cannot be read has an empty
// digest.
inline QString FolderSnapshot(const QString &folder)
{
    QString out;
    for (const QFileInfo &fi : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
        QFile f(fi.absoluteFilePath());
        QByteArray digest;
        if (f.open(QIODevice::ReadOnly))
            digest = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
        out += fi.fileName() + QLatin1Char(' ') + QString::fromLatin1(digest) + QLatin1Char('\n');
    }
    return out;
}

inline QString ScreenshotPath(const QString &name)
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
    QDir().mkpath(dir);
    return QDir(dir).filePath(name);
}

// Every visible control lies inside the window and has the room it asks for.
inline void ExpectLaidOut(QWidget &window)
{
    const QRect area = window.rect();
    for (QWidget *w : window.findChildren<QWidget *>()) {
        // isVisibleTo leaves out controls on hidden pages, and the second condition those that
        // belong to a window of their own, whose position says nothing about this one.
        if (!w->isVisibleTo(&window) || w->window() != &window)
            continue;
        const QRect r(w->mapTo(&window, QPoint(0, 0)), w->size());
        EXPECT_TRUE(area.contains(r)) << w->metaObject()->className() << " " << w->objectName().toStdString();
        // A widget without a hint of its own returns -1, which any size satisfies.
        EXPECT_GE(w->width(), w->minimumSizeHint().width()) << w->metaObject()->className();
        EXPECT_GE(w->height(), w->minimumSizeHint().height()) << w->metaObject()->className();
    }
}

} // namespace CoreUiFixtures
