/*
 * Walks folder trees on a worker thread until a folder directly holds the database file, and
 * reports the result on the object's own thread. Start launches the worker, which queues its
 * result back; the queued call joins the worker and then emits Finished. fStop ends the walk,
 * while fRunning and fGeneration decide whether a queued result still counts. fCurrent is shared
 * by both threads and is touched only under fCurrentLock.
 */
#include "dialogs/DatabaseSearch.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaObject>

namespace {

const QString DatabaseFile = QStringLiteral("Horalog.sdb");

bool holdsDatabase(const QString &folder)
{
    const QFileInfo fi(QDir(folder).filePath(DatabaseFile));
    return fi.isFile() && !fi.isSymLink();
}

QString searchFolder(const QString &folder, const std::atomic<bool> &stop,
                     const std::function<void(const QString &)> &entered)
{
    if (entered)
        entered(folder);
    if (holdsDatabase(folder))
        return folder;
    // Sub-folders only, sorted so that the search runs the same way every time. NoSymLinks keeps
    // the walk inside the tree it started in.
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden, QDir::Name);
    for (const QFileInfo &entry : entries) {
        // Each level tests the flag again before its next entry, so a stop deep in the tree
        // unwinds through all callers.
        if (stop)
            return QString();
        if (entry.fileName().startsWith(QLatin1Char('.')) || entry.isSymLink() || !entry.isReadable())
            continue;
        const QString hit = searchFolder(entry.absoluteFilePath(), stop, entered);
        if (!hit.isEmpty())
            return hit;
    }
    return QString();
}

} // namespace

TDatabaseSearch::TDatabaseSearch(QObject *parent) : QObject(parent), fRoots(DefaultRoots()) {}

TDatabaseSearch::~TDatabaseSearch() { Cancel(); }

QStringList TDatabaseSearch::DefaultRoots()
{
    return {QDir::homePath(), QStringLiteral("/media"), QStringLiteral("/mnt")};
}

QString TDatabaseSearch::SearchRoots(const QStringList &Roots, const std::atomic<bool> &Stop,
                                     const std::function<void(const QString &)> &Entered)
{
    for (const QString &root : Roots) {
        if (Stop)
            return QString();
        const QFileInfo fi(root);
        // A root that does not exist, such as a missing /mnt, is passed over and the next one is
        // tried.
        if (!fi.isDir() || fi.isSymLink())
            continue;
        const QString hit = searchFolder(QDir::cleanPath(fi.absoluteFilePath()), Stop, Entered);
        if (!hit.isEmpty())
            return hit;
    }
    return QString();
}

void TDatabaseSearch::join()
{
    if (fWorker.joinable())
        fWorker.join();
}

void TDatabaseSearch::Start()
{
    // The old worker must be joined before fStop is reset, or it would walk on; assigning to a
    // std::thread that is still joinable would also end the program.
    Cancel();
    fStop = false;
    fRunning = true;
    // If search 1 has queued its result when search 2 starts, fRunning is true again, and only 1
    // != 2 rejects the old result.
    const int generation = ++fGeneration;
    const QStringList roots = fRoots;
    fWorker = std::thread([this, roots, generation] {
        const QString hit = SearchRoots(roots, fStop, [this](const QString &folder) {
            QMutexLocker lock(&fCurrentLock);
            fCurrent = folder;
        });
        const bool stopped = fStop;
        // Finished is delivered on the object's own (main) thread; Cancel waits for this worker
        // before the object goes away.
        QMetaObject::invokeMethod(
            this,
            [this, hit, stopped, generation] {
                // A search that was cancelled or replaced meanwhile reports nothing.
                if (!fRunning || generation != fGeneration)
                    return;
                fRunning = false;
                // Joined before the signal, so a slot may call Start at once.
                join();
                emit Finished(hit, stopped);
            },
            Qt::QueuedConnection);
    });
}

// Leaves fRunning set, so the queued result still passes its check and Finished is emitted.
void TDatabaseSearch::Stop() { fStop = true; }

void TDatabaseSearch::Cancel()
{
    fStop = true;
    fRunning = false;
    join();
}

QString TDatabaseSearch::CurrentFolder() const
{
    QMutexLocker lock(&fCurrentLock);
    return fCurrent;
}
