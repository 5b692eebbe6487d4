#include "platform/SingleInstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

namespace {
const QByteArray RaiseMessage = QByteArrayLiteral("raise\n");
}

TSingleInstance::TSingleInstance(const QString &name, const QString &folder, QObject *parent)
    : QObject(parent), fName(name), fFolder(folder.isEmpty() ? DefaultFolder() : folder)
{
}

TSingleInstance::~TSingleInstance() { Release(); }

QString TSingleInstance::DefaultFolder()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return dir;
}

QString TSingleInstance::LockFileName() const { return QDir(fFolder).filePath(fName + QStringLiteral(".lock")); }

QString TSingleInstance::ServerName() const { return QDir(fFolder).filePath(fName + QStringLiteral(".sock")); }

bool TSingleInstance::IsHeld() const { return fLock && fLock->isLocked(); }

bool TSingleInstance::TryAcquire()
{
    if (IsHeld())
        return true;
    QDir().mkpath(fFolder);
    fLock = std::make_unique<QLockFile>(LockFileName());
    // The lock lives as long as the program runs; it must never count as stale by its age.
    // A lock left by a process that died is still recognised as stale by its process id.
    fLock->setStaleLockTime(0);
    if (!fLock->tryLock(0)) {
        fLock.reset();
        return false;
    }
    fServer = new QLocalServer(this);
    fServer->setSocketOptions(QLocalServer::UserAccessOption);
    // We hold the lock, so a socket file left here belongs to a process that is gone.
    QLocalServer::removeServer(ServerName());
    connect(fServer, &QLocalServer::newConnection, this, &TSingleInstance::onNewConnection);
    if (!fServer->listen(ServerName()))
        qWarning("Single instance: cannot listen on %s: %s", qPrintable(ServerName()),
                 qPrintable(fServer->errorString()));
    return true;
}

void TSingleInstance::onNewConnection()
{
    while (QLocalSocket *socket = fServer->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto readMessage = [this, socket]() {
            // Only a short fixed message is expected; anything longer is not ours.
            if (socket->bytesAvailable() > 64) {
                socket->abort();
                return;
            }
            if (!socket->canReadLine())
                return;
            const QByteArray line = socket->readLine(64);
            if (line == RaiseMessage)
                emit RaiseRequested();
        };
        connect(socket, &QLocalSocket::readyRead, this, readMessage);
        readMessage();
    }
}

bool TSingleInstance::SendRaise(int timeoutMs) const
{
    QLocalSocket socket;
    socket.connectToServer(ServerName());
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(RaiseMessage);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return true;
}

void TSingleInstance::Release()
{
    if (fServer) {
        fServer->close();
        delete fServer;
        fServer = nullptr;
    }
    if (fLock) {
        fLock->unlock();
        fLock.reset();
    }
}
