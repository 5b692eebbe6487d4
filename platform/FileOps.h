#pragma once
// File moves for the database files. A move never replaces an existing file: the database
// folder holds backups that nothing may overwrite by accident.
#include <QString>

namespace HLFiles {

// Moves From to To in one step (both in the same file system). Fails when To exists; error
// receives the operating system's text then.
bool MoveNoReplace(const QString &From, const QString &To, QString *error = nullptr);

// The operating system's text for the last error of this thread.
QString LastSystemErrorText();

// The entry of Folder whose name equals Name ignoring case, or empty. Data taken over from
// Windows may spell its file names in any case.
QString FindFileIgnoringCase(const QString &Folder, const QString &Name);

} // namespace HLFiles
