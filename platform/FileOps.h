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

// Gives the file a second name To in the same folder (a hard link); never replaces an existing
// To. Fails where the file system has no hard links (error receives the system's text and
// LinkUnsupported the reason).
bool HardLink(const QString &From, const QString &To, QString *error = nullptr, bool *LinkUnsupported = nullptr);

// Copies From to To, which must not exist yet: the copy is written under a work name beside To,
// flushed to disk and only then given its name, so that To never holds half a file.
bool CopyNoReplace(const QString &From, const QString &To, QString *error = nullptr);

// Moves From over To in one step: at every instant To is either the old or the new file.
bool MoveReplace(const QString &From, const QString &To, QString *error = nullptr);

// Flushes a file's content, or a folder's list of names, to the disk.
bool SyncFile(const QString &FileName, QString *error = nullptr);
bool SyncFolder(const QString &Folder, QString *error = nullptr);

// The entry of Folder whose name equals Name ignoring case, or empty. Data taken over from
// Windows may spell its file names in any case.
QString FindFileIgnoringCase(const QString &Folder, const QString &Name);

} // namespace HLFiles
