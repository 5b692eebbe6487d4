#pragma once
// One running Horalog per user. The first process holds a lock file in the user's runtime
// folder and listens on a local socket beside it; a second process finds the lock taken, asks
// the first one through the socket to bring its window to the front, and ends.
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLockFile;

class TSingleInstance : public QObject {
    Q_OBJECT
public:
    // name: the base name of the lock and the socket ("Horalog2EXE");
    // folder: where both live; empty means the user's runtime folder.
    explicit TSingleInstance(const QString &name, const QString &folder = QString(),
                             QObject *parent = nullptr);
    ~TSingleInstance() override;

    // The user's runtime folder (XDG_RUNTIME_DIR or Qt's fallback for it).
    static QString DefaultFolder();

    // True when this process is the first one: the lock is held from now on and the socket
    // listens. False when another live process holds the lock.
    bool TryAcquire();
    bool IsHeld() const;

    // Asks the running instance to raise its window. False when nobody answered in time.
    bool SendRaise(int timeoutMs = 3000) const;

    // Stops listening and gives the lock up. Called only after everything that must finish
    // before a new instance may start has finished.
    void Release();

    QString LockFileName() const;
    QString ServerName() const;

signals:
    // A second instance asked this one to come to the front (main thread).
    void RaiseRequested();

private:
    void onNewConnection();

    QString fName;
    QString fFolder;
    std::unique_ptr<QLockFile> fLock;
    QLocalServer *fServer = nullptr;
};
