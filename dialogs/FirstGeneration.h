#pragma once
// Finds the data of the product's first generation (version 1.12): its data folder is the value
// "DBPath" of the registry key "Software\Brandvik Business Solution\Hora Log" of the current
// user, and the data counts as found when that folder holds "VERS.DB" whose section "DB Param"
// has "Version" = 12.
#include "platform/Registry.h"

#include <QString>

// True when first-generation data was found; Folder receives its data folder (as stored).
bool FindFirstGenerationData(QString *Folder);
