#include "schema/DatabaseFile.h"

#include <QAtomicInt>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUrl>
#include <QVariant>

namespace {

void readVersion(QSqlDatabase &db, TDatabaseProbe &probe)
{
    QSqlQuery q(db);
    // SQLite opens any file lazily; the first statement tells whether it is a database.
    if (!q.prepare(QStringLiteral("SELECT CtrlVal FROM Control WHERE CtrlName = :name")))
        return;
    q.bindValue(QStringLiteral(":name"), QStringLiteral("Version"));
    if (!q.exec())
        return;
    probe.Opens = true;
    if (q.next()) {
        probe.HasVersion = true;
        bool ok = false;
        const double v = q.value(0).toString().trimmed().toDouble(&ok);
        probe.Version = ok ? v : 0;
    }
}

} // namespace

TDatabaseProbe ProbeDatabaseFile(const QString &FileName)
{
    TDatabaseProbe probe;
    const QFileInfo fi(FileName);
    probe.Exists = fi.isFile();
    if (!probe.Exists)
        return probe;

    static QAtomicInt counter;
    const QString name = QStringLiteral("HLProbe%1").arg(counter.fetchAndAddRelaxed(1));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        // "mode=ro": SQLite neither creates the file nor writes to it.
        db.setDatabaseName(QUrl::fromLocalFile(fi.absoluteFilePath()).toString(QUrl::FullyEncoded) +
                           QStringLiteral("?mode=ro"));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            readVersion(db, probe);
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return probe;
}

bool IsUsableDatabaseFile(const QString &FileName)
{
    const TDatabaseProbe probe = ProbeDatabaseFile(FileName);
    return probe.Exists && probe.Opens && probe.HasVersion;
}

bool IsValidDatabaseFile(const QString &FileName)
{
    const TDatabaseProbe probe = ProbeDatabaseFile(FileName);
    return probe.Exists && probe.Opens && probe.HasVersion && probe.Version >= 2;
}

QString BackupFileNameOf(const QDateTime &Time)
{
    return QStringLiteral("Back_%1_HL.sdb").arg(Time.toString(QStringLiteral("yyMMddHHmmss")));
}

QString FreeBackupFileName(const QString &Folder, const QDateTime &Time)
{
    for (int s = 0; s < 3600; ++s) {
        const QString name = Folder + BackupFileNameOf(Time.addSecs(s));
        const QFileInfo fi(name);
        if (!fi.exists() && !fi.isSymLink())
            return name;
    }
    return Folder + BackupFileNameOf(Time); // a move to it fails and says why
}

bool IsBackupFileName(const QString &FileName)
{
    return FileName.size() >= 12 && FileName.startsWith(QLatin1String("Back_")) && FileName.endsWith(QLatin1String("_HL.sdb"));
}

QDateTime BackupTimeOf(const QString &FileName)
{
    if (!IsBackupFileName(FileName))
        return QDateTime();
    static const QRegularExpression digits(QStringLiteral("^Back_(\\d{2})(\\d{2})(\\d{2})(\\d{2})(\\d{2})(\\d{2})"));
    const QRegularExpressionMatch m = digits.match(FileName);
    if (!m.hasMatch())
        return QDateTime();
    const QDate date(2000 + m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time);
}
