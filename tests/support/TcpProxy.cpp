/*
 * Relays TCP connections on the loopback address to a target port while counting them and
 * recording their bytes. TTcpProxy is what a test calls from its own thread; a TRelay, living in a
 * second thread, accepts each client, opens a server socket to match it and moves the data between
 * the two. Both share one TState behind a mutex, which is all that the counters and the refuse
 * switch need. Work on the sockets is instead sent to the relay thread with a blocking call, so it
 * is finished when the caller goes on.
 */
#include "tests/support/TcpProxy.h"

#include <QHostAddress>
#include <QSet>
#include <QMetaObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <mutex>

namespace TestSupport {

// Owned jointly by proxy and relay through a shared pointer; its fields are read and written only
// with Lock held.
struct TTcpProxy::TState {
    mutable std::mutex Lock;
    QByteArray ClientData;
    QByteArray ServerData;
    // Accepted connections only; a refused one returns before it is counted.
    int Connections = 0;
    int ClosedByClient = 0;
    int Open = 0;
    bool Refuse = false;
    bool Hold = false;
};

// Lives in the relay thread.
class TRelay : public QTcpServer {
public:
    TRelay(std::shared_ptr<TTcpProxy::TState> State, quint16 TargetPort)
        : fState(std::move(State)), fTargetPort(TargetPort)
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting clients, so the queue is emptied.
            while (QTcpSocket *client = nextPendingConnection())
                Accept(client);
        });
    }

    // Pairs still open when the relay ends: their sockets are its children and go with it.
    ~TRelay() override
    {
        qDeleteAll(fPairs);
        fPairs.clear();
    }

    void DropAll()
    {
        // Close takes the pair out of fPairs, so the loop walks a copy.
        const auto pairs = fPairs;
        for (TPair *p : pairs)
            Close(p, false);
    }

    void Release()
    {
        for (TPair *p : fPairs)
            Flush(p);
    }

private:
    struct TPair {
        QPointer<QTcpSocket> Client;
        QPointer<QTcpSocket> Server;
        QByteArray ToServer; // until the server connection is up
        QByteArray Held;     // server data held back
        bool Closed = false;
    };

    bool Hold() const
    {
        std::lock_guard<std::mutex> guard(fState->Lock);
        return fState->Hold;
    }

    void Accept(QTcpSocket *client)
    {
        {
            std::lock_guard<std::mutex> guard(fState->Lock);
            if (fState->Refuse) {
                client->abort();
                client->deleteLater();
                return;
            }
            // The lock ends before the sockets are wired up: their slots take the same mutex,
            // which is not recursive.
            ++fState->Connections;
            ++fState->Open;
        }
        auto *p = new TPair;
        p->Client = client;
        p->Server = new QTcpSocket(this);
        fPairs.insert(p);
        connect(p->Server, &QTcpSocket::connected, this, [p] {
            if (!p->ToServer.isEmpty())
                p->Server->write(p->ToServer);
            p->ToServer.clear();
        });
        connect(client, &QTcpSocket::readyRead, this, [this, p] {
            const QByteArray data = p->Client->readAll();
            {
                // Recorded on arrival, even if the server connection is not up yet.
                std::lock_guard<std::mutex> guard(fState->Lock);
                fState->ClientData += data;
            }
            if (p->Server->state() == QAbstractSocket::ConnectedState)
                p->Server->write(data);
            else
                p->ToServer += data;
        });
        connect(p->Server, &QTcpSocket::readyRead, this, [this, p] {
            // Server data goes through Held even when nothing is held back, so older bytes leave
            // before newer ones.
            p->Held += p->Server->readAll();
            if (!Hold())
                Flush(p);
        });
        connect(client, &QTcpSocket::disconnected, this, [this, p] { Close(p, true); });
        connect(p->Server, &QTcpSocket::disconnected, this, [this, p] {
            // What the server sent last still goes to the client unless held back; the client's
            // side is closed gracefully, after what is written to it.
            if (!Hold()) {
                Flush(p);
                Close(p, false, true);
            }
        });
        // Started last, when the slots that react to its signals are in place.
        p->Server->connectToHost(QHostAddress::LocalHost, fTargetPort);
    }

    void Flush(TPair *p)
    {
        if (p->Held.isEmpty() || !p->Client)
            return;
        {
            // Recorded before it is written, so a test that sees bytes arrive at the client also
            // finds them in ServerData(). Data still held is not in there.
            std::lock_guard<std::mutex> guard(fState->Lock);
            fState->ServerData += p->Held;
        }
        p->Client->write(p->Held);
        p->Held.clear();
    }

    void Close(TPair *p, bool ByClient, bool Graceful = false)
    {
        if (p->Closed)
            return;
        // Set before the teardown, so a second call in the middle of it cannot count the pair
        // twice.
        p->Closed = true;
        {
            std::lock_guard<std::mutex> guard(fState->Lock);
            --fState->Open;
            if (ByClient)
                ++fState->ClosedByClient;
        }
        fPairs.remove(p);
        // Must come before the aborts: these emit disconnected, and the slots hold a pointer to
        // the pair that is deleted below.
        if (p->Client)
            QObject::disconnect(p->Client, nullptr, this, nullptr);
        if (p->Server)
            QObject::disconnect(p->Server, nullptr, this, nullptr);
        if (p->Client) {
            if (Graceful) {
                QTcpSocket *client = p->Client;
                connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
                client->disconnectFromHost();
                // A socket that is already unconnected emits no further signal and is deleted here
                // instead.
                if (client->state() == QAbstractSocket::UnconnectedState)
                    client->deleteLater();
            } else {
                p->Client->abort();
                p->Client->deleteLater();
            }
        }
        if (p->Server) {
            p->Server->abort();
            // Deferred, because Close may be running inside a signal of this very socket.
            p->Server->deleteLater();
        }
        delete p;
    }

    std::shared_ptr<TTcpProxy::TState> fState;
    quint16 fTargetPort;
    QSet<TPair *> fPairs;
};

TTcpProxy::TTcpProxy(quint16 TargetPort) : fState(std::make_shared<TState>())
{
    fRelay = new TRelay(fState, TargetPort);
    // Port 0 lets the system pick a free port. Listening before the thread starts makes the port
    // known to BaseUrl() once the constructor returns.
    fRelay->listen(QHostAddress::LocalHost, 0);
    fThread = new QThread;
    fRelay->moveToThread(fThread);
    QObject::connect(fThread, &QThread::finished, fRelay, &QObject::deleteLater);
    fThread->start();
}

TTcpProxy::~TTcpProxy()
{
    // The sockets are closed while the relay's event loop still runs; only then may the thread be
    // stopped.
    QMetaObject::invokeMethod(fRelay, [this] { fRelay->DropAll(); }, Qt::BlockingQueuedConnection);
    fThread->quit();
    fThread->wait();
    delete fThread;
}

QString TTcpProxy::BaseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(fRelay->serverPort()); }

void TTcpProxy::DropAll()
{
    QMetaObject::invokeMethod(fRelay, [this] { fRelay->DropAll(); }, Qt::BlockingQueuedConnection);
}

void TTcpProxy::SetRefuse(bool Refuse)
{
    std::lock_guard<std::mutex> guard(fState->Lock);
    fState->Refuse = Refuse;
}

void TTcpProxy::SetHoldServerData(bool Hold)
{
    {
        std::lock_guard<std::mutex> guard(fState->Lock);
        fState->Hold = Hold;
    }
    // Called after the lock is given up: Flush takes it in the relay thread while this thread
    // waits, and would otherwise block for good.
    if (!Hold)
        QMetaObject::invokeMethod(fRelay, [this] { fRelay->Release(); }, Qt::BlockingQueuedConnection);
}

QByteArray TTcpProxy::ClientData() const
{
    std::lock_guard<std::mutex> guard(fState->Lock);
    return fState->ClientData;
}

QByteArray TTcpProxy::ServerData() const
{
    std::lock_guard<std::mutex> guard(fState->Lock);
    return fState->ServerData;
}

int TTcpProxy::ConnectionCount() const
{
    std::lock_guard<std::mutex> guard(fState->Lock);
    return fState->Connections;
}

int TTcpProxy::ClosedByClient() const
{
    std::lock_guard<std::mutex> guard(fState->Lock);
    return fState->ClosedByClient;
}

int TTcpProxy::OpenConnections() const
{
    std::lock_guard<std::mutex> guard(fState->Lock);
    return fState->Open;
}

} // namespace TestSupport
