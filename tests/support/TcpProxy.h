#pragma once
// A TCP relay on 127.0.0.1 in front of a local server, for tests of what a client does when its
// connection breaks or falls silent. It runs in a thread of its own, passes bytes both ways and
// records them, and on request drops every connection, refuses new ones, or holds back what the
// server sends (the connection stays open and silent).
#include <QByteArray>
#include <QString>

#include <memory>

class QThread;

namespace TestSupport {

class TTcpProxy {
public:
    explicit TTcpProxy(quint16 TargetPort);
    ~TTcpProxy();

    // "http://127.0.0.1:PORT"
    QString BaseUrl() const;

    // Aborts every open connection; returns when they are closed.
    void DropAll();
    // New connections are closed at once while set.
    void SetRefuse(bool Refuse);
    // While set, nothing the server sends reaches the client; it is passed on when cleared.
    void SetHoldServerData(bool Hold);

    // Everything the clients sent, and everything the server sent, in order of arrival.
    QByteArray ClientData() const;
    QByteArray ServerData() const;
    int ConnectionCount() const;
    // Connections that the client closed (not the relay or the server).
    int ClosedByClient() const;
    int OpenConnections() const;

    struct TState;

private:
    std::shared_ptr<TState> fState;
    QThread *fThread = nullptr;
    class TRelay *fRelay = nullptr;
};

} // namespace TestSupport
