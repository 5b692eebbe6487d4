/*
 * Runs the search for a first generation data folder against prepared pairs of registry entry and
 * VERS.DB content, then against an entry that points to a folder which does not exist. The
 * registry entry outlives a single round, so each round removes it before setting up its own
 * state, and the test removes it once more at its end.
 */
#include "tests/dialogs/CoreUiFixtures.h"
#include "dialogs/FirstGeneration.h"

using namespace CoreUiFixtures;

TEST(FirstGeneration, FoundOnlyWithTheRegistryKeyAndVersion12)
{
    struct Case {
        const char *name;
        bool registry;
        QByteArray versDb;
        QString versName;
        bool found;
    };
    const Case cases[] = {
        {"no registry key", false, "[DB Param]\nVersion=12\n", QStringLiteral("VERS.DB"), false},
        {"version 12", true, "[DB Param]\nVersion=12\n", QStringLiteral("VERS.DB"), true},
        {"version 12, file name spelt otherwise", true, "[DB Param]\r\nVersion=12\r\n", QStringLiteral("Vers.DB"), true},
        {"version 11", true, "[DB Param]\nVersion=11\n", QStringLiteral("VERS.DB"), false},
        {"version not a number", true, "[DB Param]\nVersion=zwölf\n", QStringLiteral("VERS.DB"), false},
        {"no DB Param section", true, "[Calendar]\nVersion=12\n", QStringLiteral("VERS.DB"), false},
        {"no VERS.DB", true, QByteArray(), QStringLiteral("VERS.DB"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString data = TestSupport::NewTempDir() + QStringLiteral("/Hora Log Daten");
        QDir().mkpath(data);
        RemoveFirstGeneration();
        // The file is written without the registry entry too, so the first case fails for want of
        // the entry and not for want of the file.
        if (c.registry)
            WriteFirstGeneration(data, c.versDb, c.versName);
        else
            WriteFile(QDir(data).filePath(c.versName), c.versDb);
        // The preset text shows that a failed search leaves the caller's string alone: after
        // version 11 it still reads "unverändert", after version 12 it holds the data path.
        QString folder = QStringLiteral("unverändert");
        EXPECT_EQ(FindFirstGenerationData(&folder), c.found);
        EXPECT_EQ(folder, c.found ? data : QStringLiteral("unverändert"));
    }
    // The registry names a folder that is gone.
    WriteFirstGeneration(TestSupport::NewTempDir() + QStringLiteral("/weg"), QByteArray());
    // With null passed for the folder, a failing search must not write through the pointer.
    EXPECT_FALSE(FindFirstGenerationData(nullptr));
    RemoveFirstGeneration();
}
