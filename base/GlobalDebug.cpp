/*
 * Sends diagnostic lines over one TCP connection that is opened on demand, and drops them when
 * there is none. OutputDebugStr connects if needed, lets BuildLine compose the bytes and writes
 * them; DropClient discards a dead connection so that a later call can try anew.
 * TDebugSenderInstance owns the sender and publishes it through the global DebugSender pointer
 * while it lives.
 */
#include "base/GlobalDebug.h"

#include <QTcpSocket>

#include <chrono>

TGlobalDebugSender *DebugSender = nullptr;

namespace {

qint64 SteadyMs()
{
    // A steady clock is used so that setting the system time cannot stretch or cut the retry
    // interval.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool IsName(const QString &FileName, const char *Name)
{
    return FileName.compare(QLatin1String(Name), Qt::CaseInsensitive) == 0;
}

} // namespace

TGlobalDebugSender::TGlobalDebugSender(TAppType AppType, const QString &Host, quint16 Port, int RetryIntervalMs,
                                       TClock Clock)
    : fAppType(AppType), fHost(Host), fPort(Port), fRetryIntervalMs(RetryIntervalMs),
      fClock(Clock ? std::move(Clock) : TClock(SteadyMs))
{
}

TGlobalDebugSender::~TGlobalDebugSender() = default;

QByteArray TGlobalDebugSender::BuildLine(TAppType AppType, TClassType ClassType, const QString &Modul,
                                         const QString &Msg)
{
    QString module = Modul;
    // The size check leaves a module named just "T" as it is.
    if (module.size() >= 2 && (module[0] == QLatin1Char('T') || module[0] == QLatin1Char('t')))
        module.remove(0, 1);
    const QString raw = TGlobalHelper::ClassTypeToId(ClassType) + module + QLatin1Char('|') + Msg;
    QString line;
    line.reserve(raw.size() + 1);
    line += TGlobalHelper::AppTypeToId(AppType);
    // Line breaks inside the message vanish here too, so one call always gives one line; the
    // closing CR LF is added after the filter.
    for (QChar c : raw)
        if (c.unicode() >= 32)
            line += c;
    return line.toUtf8() + "\r\n";
}

TAppType TGlobalDebugSender::AppTypeOfProgram(const QString &FileName)
{
    if (IsName(FileName, "HL2DBService.exe") || IsName(FileName, "HLService") || IsName(FileName, "HLService.exe"))
        return atHLService;
    if (IsName(FileName, "Horalog.exe") || IsName(FileName, "Horalog"))
        return atWinClient;
    if (IsName(FileName, "HL2DBMaintain.dll"))
        return atDBMaintain;
    if (IsName(FileName, "HL2Logger.exe"))
        return atLogger;
    if (FileName.contains(QLatin1String("Test.exe")) || FileName.contains(QLatin1String("UTC_")))
        return atTestApp;
    return atUndef;
}

void TGlobalDebugSender::DropClient()
{
    if (fIdTCPClient) {
        // abort() closes at once without waiting for unsent data. The null pointer left by the
        // reset is what makes OutputDebugStr consider a new attempt.
        fIdTCPClient->abort();
        fIdTCPClient.reset();
    }
}

void TGlobalDebugSender::OutputDebugStr(TClassType ClassType, const QString &Modul, const QString &Msg)
{
    if (!fIdTCPClient) {
        const qint64 now = fClock();
        // fTried lets the first call through whatever the clock reads. With an interval of 5000,
        // an attempt at 1000 blocks further ones up to and including 6000.
        if (fTried && now - fLastOpenTryTC <= fRetryIntervalMs)
            return;
        fTried = true;
        fLastOpenTryTC = now;
        ++fConnectAttempts;
        fIdTCPClient = std::make_unique<QTcpSocket>();
        fIdTCPClient->connectToHost(fHost, fPort);
        // A failure is only recorded here; the state check below discards the socket.
        if (!fIdTCPClient->waitForConnected(ConnectTimeoutMs))
            fLastOpenErrMsg = fIdTCPClient->errorString();
    }
    if (fIdTCPClient->state() != QAbstractSocket::ConnectedState) {
        // Lost or never made: the line is dropped; a later one may try again after the interval.
        DropClient();
        return;
    }
    fIdTCPClient->write(BuildLine(fAppType, ClassType, Modul, Msg));
    fIdTCPClient->flush();
    // Writing may reveal that the other side has gone; dropping the socket now lets the next line
    // start afresh.
    if (fIdTCPClient->state() != QAbstractSocket::ConnectedState)
        DropClient();
}

TDebugSenderInstance::TDebugSenderInstance(const QString &ProgramFileName, const QString &Host, quint16 Port)
    : fSender(std::make_unique<TGlobalDebugSender>(TGlobalDebugSender::AppTypeOfProgram(ProgramFileName), Host, Port))
{
    DebugSender = fSender.get();
    if (fSender->AppType() == atUndef)
        fSender->OutputDebugStr(ctError, QStringLiteral("GlobalDebug"),
                                QStringLiteral("Undefined Application registred:") + ProgramFileName);
}

TDebugSenderInstance::~TDebugSenderInstance()
{
    // Clears the pointer only while it still refers to this sender, so another instance's sender
    // stays published. fSender itself is freed after this body.
    if (DebugSender == fSender.get())
        DebugSender = nullptr;
}
