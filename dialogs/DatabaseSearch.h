#pragma once
// The search for an existing "Horalog.sdb" on the disks: the user's home folder, /media and
// /mnt (where other disks are mounted), one after the other, each depth first; the first root
// with a hit ends the search. Folders whose names begin with a full stop are skipped and
// symbolic links are never followed (no loops, no detours into other trees). The search runs
// on a worker thread and can be stopped at any time.
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <thread>

class TDatabaseSearch : public QObject {
    Q_OBJECT
public:
    explicit TDatabaseSearch(QObject *parent = nullptr);
    // Stops the search and waits for the worker.
    ~TDatabaseSearch() override;

    // Home, /media and /mnt.
    static QStringList DefaultRoots();
    void SetRoots(const QStringList &Roots) { fRoots = Roots; }

    // Starts a new search (a running one is stopped first). Finished follows on the main thread.
    void Start();
    // Asks the worker to stop after the entry it is looking at; Finished still follows.
    void Stop();
    // Stops and waits for the worker; no Finished follows.
    void Cancel();
    bool IsRunning() const { return fRunning; }
    // The folder the worker looks at right now.
    QString CurrentFolder() const;

    // The search itself, on the calling thread: the folder that holds the file, or empty.
    // Entered is called for every folder searched. Stop is looked at after each entry.
    static QString SearchRoots(const QStringList &Roots, const std::atomic<bool> &Stop,
                               const std::function<void(const QString &)> &Entered);

signals:
    // Folder: where "Horalog.sdb" was found; empty when nothing was found or the search was
    // stopped (Stopped tells which).
    void Finished(const QString &Folder, bool Stopped);

private:
    void join();

    QStringList fRoots;
    std::thread fWorker;
    std::atomic<bool> fStop{false};
    std::atomic<bool> fRunning{false};
    int fGeneration = 0; // main thread only
    mutable QMutex fCurrentLock;
    QString fCurrent;
};
