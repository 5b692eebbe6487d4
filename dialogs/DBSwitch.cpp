/*
 * Lists the database files of a folder and moves the data module from one database file to
 * another. Apply closes the connection, swaps a chosen backup into the place of the folder's
 * database if needed, and opens the result through Reconnect. When a step is refused, it reports
 * the reason and opens the file that was in use before. File moves, clock and messages go through
 * replaceable hooks, and the connection state lives in the data module.
 */
#include "dialogs/DBSwitch.h"

#include "data/CoreStrings.h"
#include "schema/DatabaseFile.h"
#include "base/FormatText.h"
#include "data/MainData.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

const QString DatabaseFile = QStringLiteral("Horalog.sdb");

QString withSeparator(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// The first character of the locale's short date format that is no field letter.
QString separatorOf(const QString &format, const QString &fields, const QString &fallback)
{
    // For "dd.MM.yy" with the fields "dMyY" both d are skipped and the first full stop is
    // returned. A format with nothing but field letters, spaces and quotes gives the fallback.
    for (const QChar c : format)
        if (!fields.contains(c) && c != QLatin1Char(' ') && c != QLatin1Char('\''))
            return QString(c);
    return fallback;
}

} // namespace

QString BackupTimeText(const QDateTime &Time)
{
    const QLocale locale;
    const QString date = separatorOf(locale.dateFormat(QLocale::ShortFormat), QStringLiteral("dMyY"), QStringLiteral("/"));
    const QString time = separatorOf(locale.timeFormat(QLocale::ShortFormat), QStringLiteral("hHmsaApAP"), QStringLiteral(":"));
    const QDate d = Time.date();
    const QTime t = Time.time();
    // Some locales end their short month names with a full stop ("Sept."); between the date
    // separators it would double them.
    QString month = locale.monthName(d.month(), QLocale::ShortFormat);
    if (month.endsWith(QLatin1Char('.')))
        month.chop(1);
    // Each arg() call fills the lowest markers still open: the day %1, the pair of date separator
    // and month %2 and %3, the year %4, and so on. The separators %2 and %6 occur twice. With "."
    // and ":" 5 March 2024, 14:07:09, becomes "05.Mar.24 14:07:09" where the short month name is
    // "Mar".
    return QStringLiteral("%1%2%3%2%4 %5%6%7%6%8")
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(date, month)
        .arg(d.year() % 100, 2, 10, QLatin1Char('0'))
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(time)
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.second(), 2, 10, QLatin1Char('0'));
}

QList<TDBFileEntry> ListDatabaseFiles(const QString &Folder)
{
    QList<TDBFileEntry> list;
    const QDir dir(Folder);
    // The database has to stay the first entry: TFrameDBSwitch::fillFileList looks only there to
    // decide whether the folder has one.
    if (QFileInfo(dir.filePath(DatabaseFile)).isFile())
        list.append({DatabaseFile, DatabaseFile});
    QStringList backups = dir.entryList({QStringLiteral("Back_*_HL.sdb")}, QDir::Files | QDir::Hidden);
    // The wildcard accepts any text between its two fixed parts, so the names are checked a second
    // time and those that IsBackupFileName rejects are dropped.
    backups.erase(std::remove_if(backups.begin(), backups.end(), [](const QString &n) { return !IsBackupFileName(n); }),
                  backups.end());
    std::sort(backups.begin(), backups.end(), std::greater<QString>());
    for (const QString &name : backups) {
        // A name that yields no valid time is still listed, only without the time in brackets.
        const QDateTime t = BackupTimeOf(name);
        list.append({name, t.isValid() ? name + QStringLiteral(" (") + BackupTimeText(t) + QLatin1Char(')') : name});
    }
    return list;
}

// Keeps a reference to the data module, which must outlive this object. SwapFiles gets a working
// default here because Apply calls it without asking whether it is set; the other hooks may stay
// empty.
TDBSwitch::TDBSwitch(TDataMain &DataModule) : fDataModule(DataModule)
{
    SwapFiles = [](const QString &newFile, const QString &databaseFile, const QString &backupFile) {
        return TDatabaseSwap().Run(newFile, databaseFile, backupFile);
    };
}

void TDBSwitch::Message(const QString &text)
{
    if (ShowMessage)
        ShowMessage(mtError, text);
    else
        qWarning("%s", qPrintable(text));
}

// DBFileName is set before the check and keeps the new path even when the check or the connection
// fails. A caller that gets false must therefore reconnect to the earlier file itself. A failed
// check skips the connection attempt.
bool TDBSwitch::Reconnect(const QString &DBFile)
{
    fDataModule.DBFileName = DBFile;
    return fDataModule.CheckDatabase(DBFile) && fDataModule.ConnectDB(false);
}

TDBSwitch::TResult TDBSwitch::Apply(const QString &Folder, const QString &FileName)
{
    // Copied before anything else, because Reconnect overwrites DBFileName and each way back needs
    // the old path.
    const QString previousFile = fDataModule.DBFileName;
    const QString oldFolder = withSeparator(QFileInfo(previousFile).absolutePath());
    // cleanPath removes a trailing slash, so the separator is added after it: "/data/hl/" becomes
    // "/data/hl" and then "/data/hl/" again.
    const QString newFolder = withSeparator(QDir::cleanPath(Folder));
    const QString target = newFolder + DatabaseFile;
    const auto backToPrevious = [&] {
        if (!Reconnect(previousFile))
            Message(FormatText(CoreText::SwitchFailed, {fDataModule.LastCheckText()}));
    };

    QString source, newBackup;
    bool swapped = false;
    try {
        fDataModule.DisconnectDB();
        // Choosing the folder's own database moves no file; only the connection changes. The
        // checks and the swap below are for backups.
        if (FileName != DatabaseFile) {
            source = newFolder + FileName;
            if (!IsValidDatabaseFile(source)) {
                Message(FormatText(CoreText::SwitchInvalidBackup, {source}));
                backToPrevious();
                return srInvalidBackup;
            }
            newBackup = FreeBackupFileName(newFolder, Now ? Now() : QDateTime::currentDateTime());
            if (!QFileInfo(target).isFile()) {
                // Nothing to keep as the new backup: the restore is refused as the first move
                // of a missing file would be.
                Message(FormatText(CoreText::SwitchRenameFailed,
                                   {target, newBackup, QString::fromLocal8Bit(std::strerror(ENOENT))}));
                backToPrevious();
                return srRefused;
            }
            const TSwapResult swap = SwapFiles(source, target, newBackup);
            if (!swap.Ok) {
                // The swap names the move that failed. Where it leaves a name empty, the message
                // falls back to the chosen backup and the database file.
                Message(FormatText(CoreText::SwitchRenameFailed,
                                   {swap.From.isEmpty() ? source : swap.From, swap.To.isEmpty() ? target : swap.To,
                                    swap.Error}));
                backToPrevious();
                return srRefused;
            }
            swapped = true;
        }
        if (!Reconnect(target)) {
            Message(FormatText(CoreText::SwitchFailed, {fDataModule.LastCheckText()}));
            // Files are moved back only if this call moved them. The undo passes the same three
            // names in another order: the kept database returns to its place and the restored file
            // to the name it was chosen by.
            if (swapped) {
                // The program cannot work on the restored file: the folder gets its database
                // back, and the restored file its backup name again.
                const TSwapResult undo = SwapFiles(newBackup, target, source);
                if (!undo.Ok)
                    Message(FormatText(CoreText::SwitchRenameFailed, {undo.From, undo.To, undo.Error}));
            }
            backToPrevious();
            return srRefused;
        }
        // By now DBFileName names the new database, so the folder left behind has to be passed in
        // separately.
        fDataModule.SaveDBChange(oldFolder);
        return srSwitched;
    } catch (const std::exception &e) {
        Message(FormatText(CoreText::SwitchFailed, {QString::fromUtf8(e.what())}));
        backToPrevious();
        return srRefused;
    }
}
