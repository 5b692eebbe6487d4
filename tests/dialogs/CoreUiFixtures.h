#pragma once
// Helpers of the tests of the set-up wizard and the database switch.
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "tests/support/DatabaseFixtures.h"
#include "schema/Servicedb.h"
#include "tests/support/TestSupport.h"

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
    return TestDb::MakeSchemaDatabase(file, version, marker);
}

using TestDb::FolderSnapshot;
using TestDb::Marker;
using TestDb::Sql;
using TestDb::WriteFile;


// The first generation's traces: the registry stand-in naming the data folder, and "VERS.DB".
inline void WriteFirstGeneration(const QString &dataFolder, const QByteArray &versDb, const QString &versName = QStringLiteral("VERS.DB"))
{
    WriteFile(TRegistry::FileName(),
              "[Software\\Brandvik Business Solution\\Hora Log]\nDBPath=" + dataFolder.toUtf8() + "\n");
    if (!versDb.isEmpty())
        WriteFile(QDir(dataFolder).filePath(versName), versDb);
}

inline void RemoveFirstGeneration() { QFile::remove(TRegistry::FileName()); }

inline void WriteIni(const QString &current, const QString &previous1 = QString(), const QString &previous2 = QString())
{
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
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

inline QString IniValue(const QString &key) { return TIniFile(HLPaths::IniFileName()).ReadString(QString(), key); }


using TestSupport::ScreenshotPath;

using TestSupport::ExpectLaidOut;

} // namespace CoreUiFixtures
