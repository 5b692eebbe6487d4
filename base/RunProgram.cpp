/*
 * Starts other programs through QProcess, either waiting for the exit code or detached, and reads
 * the login name. A failed start becomes an EOSError.
 */
#include "base/RunProgram.h"

#include "platform/SystemInfo.h"

#include <QProcess>

int RunAndWait(const QString &program, const QStringList &arguments)
{
    QProcess process;
    // The started program writes where we write; nothing waits on pipes it might keep open.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    // With the null device as input, a program that reads gets end of file at once instead of
    // waiting.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForStarted(-1))
        throw EOSError(QStringLiteral("%1: %2").arg(program, process.errorString()).toStdString());
    process.waitForFinished(-1);
    // The exit code means something only after a normal exit.
    if (process.exitStatus() != QProcess::NormalExit)
        return -1;
    return process.exitCode();
}

void RunProgram(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    // The detached program outlives the local QProcess object.
    if (!process.startDetached())
        throw EOSError(QStringLiteral("%1: %2").arg(program, process.errorString()).toStdString());
}

QString GetWindowsUserName()
{
    try {
        return HLSystem::UserName();
    } catch (const std::exception &) {
        return QString();
    }
}
