/*
 * Each check ends the search with false as soon as it fails, in the order registry value,
 * directory, version file, version number, so Folder is written only when all of them have passed.
 */
#include "dialogs/FirstGeneration.h"

#include "platform/FileOps.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"

#include <QFileInfo>

bool FindFirstGenerationData(QString *Folder)
{
    TRegistry registry;
    if (!registry.OpenKeyReadOnly(FirstGenerationKey))
        return false;
    const QString folder = registry.ReadString(QStringLiteral("DBPath")).trimmed();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;
    // Files that come from Windows may be spelt in any case.
    const QString versionFile = HLFiles::FindFileIgnoringCase(folder, QStringLiteral("VERS.DB"));
    if (versionFile.isEmpty())
        return false;
    const TIniFile vers(versionFile);
    if (vers.ReadInteger(QStringLiteral("DB Param"), QStringLiteral("Version"), 0) != 12)
        return false;
    // Folder may be null for a caller that only wants the yes or no.
    if (Folder)
        *Folder = folder;
    return true;
}
