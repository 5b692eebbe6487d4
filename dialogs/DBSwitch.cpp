#include "dialogs/DBSwitch.h"

#include "data/CoreStrings.h"
#include "schema/DatabaseFile.h"
#include "platform/FileOps.h"
#include "base/FormatText.h"
#include "data/MainData.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>

namespace {

const QString DatabaseFile = QStringLiteral("Horalog.sdb");

QString withSeparator(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// The first character of the locale's short date format that is no field letter.
QString separatorOf(const QString &format, const QString &fields, const QString &fallback)
{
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
    if (QFileInfo(dir.filePath(DatabaseFile)).isFile())
        list.append({DatabaseFile, DatabaseFile});
    QStringList backups = dir.entryList({QStringLiteral("Back_*_HL.sdb")}, QDir::Files | QDir::Hidden);
    backups.erase(std::remove_if(backups.begin(), backups.end(), [](const QString &n) { return !IsBackupFileName(n); }),
                  backups.end());
    std::sort(backups.begin(), backups.end(), std::greater<QString>());
    for (const QString &name : backups) {
        const QDateTime t = BackupTimeOf(name);
        list.append({name, t.isValid() ? name + QStringLiteral(" (") + BackupTimeText(t) + QLatin1Char(')') : name});
    }
    return list;
}

TDBSwitch::TDBSwitch(TDataMain &DataModule) : fDataModule(DataModule)
{
    MoveFile = [](const QString &from, const QString &to, QString *error) { return HLFiles::MoveNoReplace(from, to, error); };
}

void TDBSwitch::Message(const QString &text)
{
    if (ShowMessage)
        ShowMessage(mtError, text);
    else
        qWarning("%s", qPrintable(text));
}

bool TDBSwitch::Reconnect(const QString &DBFile)
{
    fDataModule.DBFileName = DBFile;
    return fDataModule.CheckDatabase(DBFile) && fDataModule.ConnectDB(false);
}

TDBSwitch::TResult TDBSwitch::Apply(const QString &Folder, const QString &FileName)
{
    const QString previousFile = fDataModule.DBFileName;
    const QString oldFolder = withSeparator(QFileInfo(previousFile).absolutePath());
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
        if (FileName != DatabaseFile) {
            source = newFolder + FileName;
            if (!IsValidDatabaseFile(source)) {
                Message(FormatText(CoreText::SwitchInvalidBackup, {source}));
                backToPrevious();
                return srInvalidBackup;
            }
            newBackup = FreeBackupFileName(newFolder, Now ? Now() : QDateTime::currentDateTime());
            QString error;
            if (!MoveFile(target, newBackup, &error)) {
                Message(FormatText(CoreText::SwitchRenameFailed, {target, newBackup, error}));
                backToPrevious();
                return srRefused;
            }
            if (!MoveFile(source, target, &error)) {
                Message(FormatText(CoreText::SwitchRenameFailed, {source, target, error}));
                // Without the undo the folder would be left without its database.
                QString undoError;
                if (!MoveFile(newBackup, target, &undoError))
                    Message(FormatText(CoreText::SwitchRenameFailed, {newBackup, target, undoError}));
                backToPrevious();
                return srRefused;
            }
            swapped = true;
        }
        if (!Reconnect(target)) {
            Message(FormatText(CoreText::SwitchFailed, {fDataModule.LastCheckText()}));
            if (swapped) {
                // The program cannot work on the restored file: the folder gets its database back.
                QString ignored;
                MoveFile(target, source, &ignored);
                MoveFile(newBackup, target, &ignored);
            }
            backToPrevious();
            return srRefused;
        }
        fDataModule.SaveDBChange(oldFolder);
        return srSwitched;
    } catch (const std::exception &e) {
        Message(FormatText(CoreText::SwitchFailed, {QString::fromUtf8(e.what())}));
        backToPrevious();
        return srRefused;
    }
}
