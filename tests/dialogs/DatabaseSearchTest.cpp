/*
 * Checks the search for the folder that holds Horalog.sdb, first as a plain function and then as a
 * worker. The tests of SearchRoots pass their own stop flag and a callback that notes each folder
 * entered, which makes the order of the walk visible. The tests of the object start the search and
 * let the event loop deliver the Finished signal, or cancel it and expect silence.
 */
#include "tests/dialogs/CoreUiFixtures.h"
#include "dialogs/DatabaseSearch.h"

#include <QSignalSpy>

#include <unistd.h>

using namespace CoreUiFixtures;

namespace {

// A single letter is enough as content, because a hit depends on the name of the file and not on a
// valid database.
void touchDatabase(const QString &folder) { WriteFile(folder + QStringLiteral("/Horalog.sdb"), "x"); }

void link(const QString &target, const QString &name)
{
    // symlink() does not create missing folders, so the parent of the link has to exist first.
    QDir().mkpath(QFileInfo(name).absolutePath());
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(name).constData()), 0);
}

} // namespace

TEST(DatabaseSearch, DepthFirstFirstRootWithAHitSkippingHiddenFoldersAndLinks)
{
    const QString base = TestSupport::NewTempDir();
    const QString home = base + QStringLiteral("/home");
    const QString media = base + QStringLiteral("/media");
    const QString mnt = base + QStringLiteral("/mnt");
    // home: only hits that must not count - hidden, behind links, a link named like the file
    touchDatabase(home + QStringLiteral("/.versteckt"));
    // Lies outside all the roots, so only someone following a link could come upon it.
    touchDatabase(base + QStringLiteral("/anderswo"));
    link(base + QStringLiteral("/anderswo"), home + QStringLiteral("/verknüpft"));
    link(home, home + QStringLiteral("/schleife/zurück")); // a loop
    QDir().mkpath(home + QStringLiteral("/leer"));
    link(base + QStringLiteral("/anderswo/Horalog.sdb"), home + QStringLiteral("/leer/Horalog.sdb"));
    // media: two hits; depth first in name order finds the one below "a"
    touchDatabase(media + QStringLiteral("/a/tief/drin"));
    touchDatabase(media + QStringLiteral("/b"));
    // mnt: a hit that is never reached
    touchDatabase(mnt + QStringLiteral("/stick"));

    std::atomic<bool> stop{false};
    QStringList entered;
    // The second root does not exist; it must be passed over without ending the search.
    const QString hit = TDatabaseSearch::SearchRoots({home, base + QStringLiteral("/fehlt"), media, mnt}, stop,
                                                     [&](const QString &f) { entered << f; });
    EXPECT_EQ(hit, media + QStringLiteral("/a/tief/drin"));
    // The folder with the hit is reported as entered too, and after it the walk stops.
    EXPECT_EQ(entered.last(), hit);
    for (const QString &f : entered) {
        EXPECT_FALSE(f.contains(QStringLiteral("/.versteckt"))) << f.toStdString();
        EXPECT_FALSE(f.contains(QStringLiteral("verknüpft"))) << f.toStdString();
        EXPECT_FALSE(f.contains(QStringLiteral("zurück"))) << f.toStdString();
        EXPECT_FALSE(f.startsWith(mnt)) << f.toStdString();
        EXPECT_FALSE(f.startsWith(media + QStringLiteral("/b"))) << f.toStdString();
    }
    // Proves that the folder was entered and the link inside it rejected, not that the folder was
    // left out.
    EXPECT_TRUE(entered.contains(home + QStringLiteral("/leer")));

    // Nothing anywhere: empty.
    const QString none = TestSupport::NewTempDir();
    QDir().mkpath(none + QStringLiteral("/a/b"));
    // The callback may be null. The stop flag is still false, so the empty result means that
    // nothing was found.
    EXPECT_EQ(TDatabaseSearch::SearchRoots({none}, stop, nullptr), QString());
}

TEST(DatabaseSearch, AStopEndsTheSearchAtTheNextEntry)
{
    const QString root = TestSupport::NewTempDir();
    for (int i = 0; i < 5; ++i)
        QDir().mkpath(root + QStringLiteral("/ordner%1/unter").arg(i));
    // The hit lies behind the point where the search is stopped; an empty result therefore shows
    // that the walk really ended early.
    touchDatabase(root + QStringLiteral("/ordner4/unter"));
    std::atomic<bool> stop{false};
    QStringList entered;
    const QString hit = TDatabaseSearch::SearchRoots({root}, stop, [&](const QString &f) {
        entered << f;
        // The flag is set while ordner1 is being reported, so ordner1 still appears in the list
        // but its subfolder no longer does.
        if (f.endsWith(QStringLiteral("ordner1")))
            stop = true;
    });
    EXPECT_EQ(hit, QString());
    EXPECT_EQ(entered.last(), root + QStringLiteral("/ordner1"));
    EXPECT_EQ(entered.size(), 4); // root, ordner0, ordner0/unter, ordner1
}

TEST(DatabaseSearch, WorkerReportsOnTheMainThread)
{
    const QString root = TestSupport::NewTempDir();
    touchDatabase(root + QStringLiteral("/Firma/Daten"));
    TDatabaseSearch search;
    search.SetRoots({TestSupport::NewTempDir(), root});
    QSignalSpy spy(&search, &TDatabaseSearch::Finished);
    search.Start();
    // wait() counts only signals that arrive while it runs. The report comes through the event
    // loop, so even a very fast worker cannot be missed between Start() and here.
    ASSERT_TRUE(spy.wait(30000));
    EXPECT_FALSE(search.IsRunning());
    EXPECT_EQ(spy.at(0).at(0).toString(), root + QStringLiteral("/Firma/Daten"));
    EXPECT_FALSE(spy.at(0).at(1).toBool());
    EXPECT_EQ(search.CurrentFolder(), root + QStringLiteral("/Firma/Daten"));
}

TEST(DatabaseSearch, ACancelledSearchReportsNothing)
{
    const QString root = TestSupport::NewTempDir();
    touchDatabase(root + QStringLiteral("/x"));
    TDatabaseSearch search;
    search.SetRoots({root});
    QSignalSpy spy(&search, &TDatabaseSearch::Finished);
    search.Start();
    search.Cancel(); // waits for the worker; whatever it posted is in the queue now
    // Gives a report that was already posted the chance to arrive, so that a count of 0 means it
    // was suppressed and not just late.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 0);
    EXPECT_FALSE(search.IsRunning());

    // A new search after it reports normally, once.
    search.Start();
    ASSERT_TRUE(spy.wait(30000));
    // Exactly one: the report of the cancelled run must not turn up late beside the new one.
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), root + QStringLiteral("/x"));
}
