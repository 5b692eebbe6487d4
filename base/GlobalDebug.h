#pragma once
// A best-effort channel for diagnostic lines: each line goes over TCP to a logger program that
// listens on the local machine (not part of Horalog). Nothing depends on the logger being there:
// while no connection exists the lines are dropped, and a missing logger costs at most one short
// connection attempt per interval.
//
// Line: application code, class code, module ("TDataMain" loses its "T"), "|", message; every
// character below 32 removed; UTF-8; ended by CR LF.
//
// Threads: a sender is used on the thread that made it (the program's main thread); it has no lock.
#include "base/GlobalTypes.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class QTcpSocket;

class TGlobalDebugSender {
public:
    static constexpr quint16 DefaultPort = 6014;
    static constexpr int DefaultRetryIntervalMs = 5000;
    static constexpr int ConnectTimeoutMs = 10;

    // Milliseconds of a monotonic clock; tests give their own.
    using TClock = std::function<qint64()>;

    explicit TGlobalDebugSender(TAppType AppType, const QString &Host = QStringLiteral("localhost"),
                                quint16 Port = DefaultPort, int RetryIntervalMs = DefaultRetryIntervalMs,
                                TClock Clock = TClock());
    ~TGlobalDebugSender();
    TGlobalDebugSender(const TGlobalDebugSender &) = delete;
    TGlobalDebugSender &operator=(const TGlobalDebugSender &) = delete;

    // Builds the line and sends it when a connection exists or can be made now. Never raises.
    void OutputDebugStr(TClassType ClassType, const QString &Modul, const QString &Msg);

    // The line as it goes on the wire, CR LF included.
    static QByteArray BuildLine(TAppType AppType, TClassType ClassType, const QString &Modul, const QString &Msg);
    // The program type of a file name (without folder): the family's names, ignoring case, and
    // this program's own "Horalog" and "HLService" with or without ".exe"; "Test.exe" or "UTC_" in
    // the name (exact case) is a test program; anything else is undefined.
    static TAppType AppTypeOfProgram(const QString &FileName);

    TAppType AppType() const { return fAppType; }
    // Text of the last failed connection attempt; empty while none failed.
    QString LastOpenErrMsg() const { return fLastOpenErrMsg; }
    // Connection attempts made so far.
    int ConnectAttempts() const { return fConnectAttempts; }

private:
    void DropClient();

    const TAppType fAppType;
    const QString fHost;
    const quint16 fPort;
    const int fRetryIntervalMs;
    TClock fClock;
    std::unique_ptr<QTcpSocket> fIdTCPClient;
    bool fTried = false;
    qint64 fLastOpenTryTC = 0;
    QString fLastOpenErrMsg;
    int fConnectAttempts = 0;
};

// The program's sender, made at program start by TDebugSenderInstance; null before and after.
extern TGlobalDebugSender *DebugSender;

// Makes the process-wide DebugSender for the running program and frees it when it goes out of
// scope. Made in main() once the application object exists; an undefined program announces itself
// with an error line ("Undefined Application registred:" and the file name).
class TDebugSenderInstance {
public:
    // ProgramFileName: the running program's file name, without folder.
    explicit TDebugSenderInstance(const QString &ProgramFileName, const QString &Host = QStringLiteral("localhost"),
                                  quint16 Port = TGlobalDebugSender::DefaultPort);
    ~TDebugSenderInstance();
    TDebugSenderInstance(const TDebugSenderInstance &) = delete;
    TDebugSenderInstance &operator=(const TDebugSenderInstance &) = delete;

private:
    std::unique_ptr<TGlobalDebugSender> fSender;
};
