#include "schema/DatabaseFile.h"

#include "schema/Servicedb.h"

#include <QAtomicInt>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QVariant>

#include <cmath>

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

// SQLite's primary result code of a failed statement (the driver may report an extended one).
int sqliteCode(const QSqlError &err) { return err.nativeErrorCode().toInt() & 0xff; }

constexpr int SqliteCorrupt = 11;
constexpr int SqliteNotADatabase = 26;

// Windows marks a file read-only even for its administrators; the nearest thing here is a file
// without any write permission bit, which also root should not write to.
bool writableForUs(const QString &path)
{
    const QFileInfo fi(path);
    constexpr auto anyWrite = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    return fi.isWritable() && (fi.permissions() & anyWrite);
}

// A connection of its own that reads a file and never creates or writes it.
class TReadOnlyConnection {
public:
    explicit TReadOnlyConnection(const QString &FileName)
    {
        static QAtomicInt counter;
        fName = QStringLiteral("HLCheck%1").arg(counter.fetchAndAddRelaxed(1));
        fDb = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), fName);
        fDb.setDatabaseName(QUrl::fromLocalFile(QFileInfo(FileName).absoluteFilePath()).toString(QUrl::FullyEncoded) +
                            QStringLiteral("?mode=ro"));
        fDb.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_OPEN_READONLY"));
    }
    ~TReadOnlyConnection()
    {
        fDb.close();
        fDb = QSqlDatabase();
        QSqlDatabase::removeDatabase(fName);
    }
    bool Open() { return fDb.open(); }
    QSqlDatabase &Db() { return fDb; }

private:
    QString fName;
    QSqlDatabase fDb;
};

} // namespace

TDBCheckResult CheckDatabaseAccess(const QString &FileName)
{
    const QFileInfo file(FileName);
    if (!file.isFile())
        return dcMissing;
    if (!writableForUs(file.absoluteFilePath()) || !writableForUs(file.absolutePath()))
        return dcReadOnly;
    return dcOk;
}

TDBCheck CheckDatabaseContent(QSqlDatabase &db)
{
    TDBCheck check;
    QSqlQuery q(db);
    bool ran = q.prepare(QStringLiteral("SELECT CtrlVal FROM Control WHERE CtrlName = :CtrlName"));
    if (ran) {
        q.bindValue(QStringLiteral(":CtrlName"), QStringLiteral("Version"));
        ran = q.exec();
    }
    if (!ran) {
        // SQLite opens any file lazily; the first statement tells a file that is no database,
        // a database without our tables, or a damaged one.
        const QSqlError err = q.lastError();
        check.ErrorText = err.text();
        if (sqliteCode(err) == SqliteNotADatabase || err.databaseText().contains(QLatin1String("no such table")))
            check.Result = dcNotADatabase;
        else if (sqliteCode(err) == SqliteCorrupt)
            check.Result = dcDamaged;
        else
            check.Result = dcFailed;
        return check;
    }
    if (!q.next()) {
        check.Result = dcNoVersion;
        return check;
    }
    check.Version = q.value(0).toString().trimmed();
    q.finish();
    // The version is written with a full stop whatever the locale; QString::toDouble always
    // reads it that way. Anything that is no number reads as 0.
    bool ok = false;
    double v = check.Version.toDouble(&ok);
    if (!ok || !std::isfinite(v) || v < 0)
        v = 0;
    if (v >= 3.0) {
        check.Result = dcUnknownVersion;
        return check;
    }
    // A small margin keeps "2.999" from becoming 2998 through binary rounding.
    check.DBVers = static_cast<int>(std::trunc(v * 1000 + 1e-6));
    return check;
}

QStringList MissingTables(QSqlDatabase &db)
{
    QSqlQuery tables(db);
    PrepareOrThrow(tables, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"));
    ExecOrThrow(tables);
    QStringList present;
    while (tables.next())
        present << tables.value(0).toString();
    QStringList missing;
    for (const char *name : TableNames)
        if (!present.contains(QLatin1String(name), Qt::CaseInsensitive))
            missing << QLatin1String(name);
    return missing;
}

bool QuickCheckDatabase(QSqlDatabase &db, QString *Finding)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA quick_check(1)"))) {
        if (Finding)
            *Finding = q.lastError().text();
        return false;
    }
    const QString first = q.next() ? q.value(0).toString() : QString();
    if (first == QLatin1String("ok"))
        return true;
    if (Finding)
        *Finding = first;
    return false;
}

TDBCheck CheckDatabaseFile(const QString &FileName, bool Thorough)
{
    TDBCheck check;
    check.Result = CheckDatabaseAccess(FileName);
    if (check.Result != dcOk)
        return check;
    TReadOnlyConnection conn(FileName);
    if (!conn.Open()) {
        check.Result = dcFailed;
        check.ErrorText = conn.Db().lastError().text();
        return check;
    }
    check = CheckDatabaseContent(conn.Db());
    if (check.Result != dcOk || !Thorough)
        return check;
    try {
        // An older schema gets the tables of this one by its upgrade.
        const QStringList missing = check.DBVers >= 2000 ? MissingTables(conn.Db()) : QStringList();
        if (!missing.isEmpty()) {
            check.Result = dcDamaged;
            check.ErrorText = QStringLiteral("no such table: ") + missing.join(QStringLiteral(", "));
            return check;
        }
    } catch (const EDatabaseError &e) {
        check.Result = dcDamaged;
        check.ErrorText = QString::fromUtf8(e.what());
        return check;
    }
    QString finding;
    if (!QuickCheckDatabase(conn.Db(), &finding)) {
        check.Result = dcDamaged;
        check.ErrorText = finding;
    }
    return check;
}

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
