#pragma once
// A small ZIP reader and writer over zlib (stored and raw-deflate entries, CRC-32, local
// headers, central directory) with a pluggable cryptor for traditional PKWARE encryption.
// Used for database backups, problem reports and downloaded installer archives. Entries are
// streamed in pieces, so a large database file is never held in memory whole.
// No ZIP64: entries and archives are limited to 4 GB and 65535 entries, and say so when exceeded.
#include "base/ZipCryptor.h"

#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>

class QSaveFile;

class EZipError : public std::runtime_error {
public:
    explicit EZipError(const QString &Message) : std::runtime_error(Message.toStdString()), fMessage(Message) {}
    QString Message() const { return fMessage; }

private:
    QString fMessage;
};

enum class TZipCompression { zcStored = 0, zcDeflate = 8 };

// One entry as the central directory describes it.
struct TZipHeader {
    QString FileName;
    quint16 Flag = 0;
    quint16 CompressionMethod = 0;
    quint16 ModifiedTime = 0; // MS-DOS time and date
    quint16 ModifiedDate = 0;
    quint32 CRC32 = 0;
    quint32 CompressedSize = 0; // with the 12-byte encryption header of an encrypted entry
    quint32 UncompressedSize = 0;
    quint32 LocalHeaderOffset = 0;

    bool IsEncrypted() const { return Flag & 0x0001; }
    bool HasDataDescriptor() const { return Flag & 0x0008; }
};

// Writes a new archive. Entries added after SetEncryption are encrypted with the cryptor and
// the password. Close writes the central directory; an archive that was not closed is not
// complete (a file archive is then not created at all).
class TZipWriter {
public:
    // The archive file appears (or is replaced) only when Close succeeds.
    explicit TZipWriter(const QString &FileName);
    // An open, writable device that can seek (a file or a memory buffer); the archive starts at
    // its current position.
    explicit TZipWriter(QIODevice &Stream);
    ~TZipWriter();
    TZipWriter(const TZipWriter &) = delete;
    TZipWriter &operator=(const TZipWriter &) = delete;

    void SetEncryption(std::shared_ptr<IZipCryptor> Cryptor, const QString &Password);

    // ArchiveName empty: the file's own name.
    void AddFile(const QString &FileName, const QString &ArchiveName = QString(),
                 TZipCompression Compression = TZipCompression::zcDeflate);
    // Reads the device from its current position to its end.
    void AddStream(QIODevice &Data, const QString &ArchiveName,
                   TZipCompression Compression = TZipCompression::zcDeflate);
    void AddBytes(const QByteArray &Data, const QString &ArchiveName,
                  TZipCompression Compression = TZipCompression::zcDeflate);
    void Close();

private:
    void AddEntry(QIODevice &Data, const QString &ArchiveName, TZipCompression Compression, quint16 dosTime,
                  quint16 dosDate);
    void CheckUsable() const;
    void Write(const char *data, qint64 n);
    quint64 Position() const;

    std::unique_ptr<QSaveFile> fOwnFile;
    QIODevice *fOut = nullptr;
    qint64 fBase = 0;
    QList<TZipHeader> fEntries;
    std::shared_ptr<IZipCryptor> fCryptor;
    QString fPassword;
    bool fClosed = false;
    bool fBroken = false;
};

// Reads an existing archive through its central directory.
class TZipReader {
public:
    explicit TZipReader(const QString &FileName);
    // An open, readable device that can seek; the archive starts at position 0.
    explicit TZipReader(QIODevice &Stream);
    ~TZipReader();
    TZipReader(const TZipReader &) = delete;
    TZipReader &operator=(const TZipReader &) = delete;

    void SetEncryption(std::shared_ptr<IZipCryptor> Cryptor, const QString &Password);

    int FileCount() const { return int(fEntries.size()); }
    QStringList FileNames() const;
    // -1 when there is no entry of that name (exact, case-sensitive).
    int IndexOf(const QString &ArchiveName) const;
    const TZipHeader &FileInfo(int Index) const;

    // Streams the clear content of an entry into an open device. Throws EZipError on a wrong
    // password, damaged data or a CRC mismatch (the device may then hold part of the entry).
    void ExtractToDevice(int Index, QIODevice &Out);
    // The entry's content in memory; meant for small entries.
    QByteArray Read(const QString &ArchiveName);
    // Extracts into the folder Path under the entry's name (sub-folders are made) and returns
    // the path written. Names that would leave the folder are refused. The file appears only
    // when the entry was read without error.
    QString Extract(const QString &ArchiveName, const QString &Path);
    // Extracts into exactly this file, with the same all-or-nothing rule.
    void ExtractToFile(const QString &ArchiveName, const QString &TargetFile);

private:
    void ReadCentralDirectory();
    int RequireIndex(const QString &ArchiveName) const;

    std::unique_ptr<QIODevice> fOwnFile;
    QIODevice *fIn = nullptr;
    QList<TZipHeader> fEntries;
    quint64 fCentralDirOffset = 0;
    std::shared_ptr<IZipCryptor> fCryptor;
    QString fPassword;
};

// The relative path an entry name stands for, with "/" as separator; empty when the name is
// absolute, climbs out with "..", names a drive, or is empty. Backslashes count as separators.
QString SafeEntryPath(const QString &ArchiveName);
