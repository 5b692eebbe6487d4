/*
 * Writes and reads ZIP archives with 32-bit sizes and offsets, holding stored or deflated entries
 * that may be encrypted one by one. The writer sends an entry straight to its output and remembers
 * the header in fEntries; Close turns that list into the central directory, without which the
 * reader finds nothing. The reader loads this directory in its constructors and later seeks to an
 * entry by the offset noted there. Both directions move data in chunks through zlib into a sink
 * that keeps the running sizes. Calls on one object share the device position and the cryptor, so
 * they must follow one another.
 */
#include "base/ZipArchive.h"

#include "base/Cp1252.h"
#include "base/CryptoStrings.h"
#include "base/WinCrypto.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <zlib.h>

namespace {

// These are compared as little-endian numbers: 0x04034b50 stands in the file as the bytes 50 4B 03
// 04, that is "PK" followed by 3 and 4.
constexpr quint32 SigLocal = 0x04034b50;
constexpr quint32 SigCentral = 0x02014b50;
constexpr quint32 SigEnd = 0x06054b50;
constexpr quint32 SigDescriptor = 0x08074b50;
constexpr quint32 SigZip64Locator = 0x07064b50;
constexpr quint16 FlagEncrypted = 0x0001;
constexpr quint16 FlagStrongEncryption = 0x0040;
constexpr quint16 FlagDescriptor = 0x0008;
constexpr quint16 FlagUtf8 = 0x0800;
// These bytes count as part of the compressed size when writing and reading: 100 stored bytes give
// a CompressedSize of 112 once encrypted.
constexpr int EncryptionHeaderLength = 12;
constexpr qint64 ChunkSize = 256 * 1024;
constexpr quint64 Max32 = 0xFFFFFFFFu;

QString Text(const char *utf8) { return QString::fromUtf8(utf8); }

// The format is little-endian. Shifting the bytes out one by one makes the result independent of
// the byte order of the machine.
void Put16(QByteArray &b, quint16 v)
{
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
}
void Put32(QByteArray &b, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}
// Reads through unsigned char because plain char may be signed: a byte such as 0xE4 would
// otherwise widen to a negative number and set the upper bits of the result. Going byte by byte
// also allows p to be unaligned.
quint16 Get16(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return quint16(u[0] | (u[1] << 8));
}
quint32 Get32(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return quint32(u[0]) | (quint32(u[1]) << 8) | (quint32(u[2]) << 16) | (quint32(u[3]) << 24);
}

// Packs local time into the two DOS fields, with seconds in steps of two and years counted from
// 1980. 15 March 2024, 13:26:43 gives time 0x6B55 (13, 26, 21) and date 0x586F (44, 3, 15), which
// reads back as 13:26:42. Seven bits hold the year, hence the clamping to 1980..2107; an invalid
// time becomes the start of 1980.
void DosDateTime(const QDateTime &dt, quint16 &time, quint16 &date)
{
    QDateTime t = dt.toLocalTime();
    if (!t.isValid() || t.date().year() < 1980)
        t = QDateTime(QDate(1980, 1, 1), QTime(0, 0));
    if (t.date().year() > 2107)
        t = QDateTime(QDate(2107, 12, 31), QTime(23, 59, 58));
    time = quint16((t.time().hour() << 11) | (t.time().minute() << 5) | (t.time().second() / 2));
    date = quint16(((t.date().year() - 1980) << 9) | (t.date().month() << 5) | t.date().day());
}

// Decides whether an entry needs the UTF-8 flag. ASCII names have the same bytes in Latin-1 and
// UTF-8, so they can go without it and toLatin1 loses nothing.
bool IsAscii(const QString &s)
{
    for (const QChar c : s)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

QString DecodeName(const QByteArray &raw, quint16 flag)
{
    if (flag & FlagUtf8)
        return QString::fromUtf8(raw);
    // Without the UTF-8 flag the name is in the writer's code page: tools on Linux write
    // UTF-8 anyway, Windows tools an ANSI page.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Strict decoding serves as the test: a lone 0xE4, "ä" in the Windows page, is not valid UTF-8
    // and falls through to Cp1252, while plain ASCII passes here with the same result either way.
    QString s = utf8.decode(raw);
    if (!utf8.hasError())
        return s;
    return Cp1252ToStr(raw);
}

// Loops because a device may deliver less than was asked for. Reaching the end early is an error
// here, since callers ask for lengths that the archive itself announced.
void ReadExactly(QIODevice &in, char *data, qint64 n)
{
    qint64 done = 0;
    while (done < n) {
        const qint64 r = in.read(data + done, n - done);
        if (r < 0)
            throw EZipError(Text(ZipText::ReadFailed).arg(in.errorString()));
        if (r == 0)
            throw EZipError(Text(ZipText::Damaged).arg(QStringLiteral("unerwartetes Dateiende")));
        done += r;
    }
}

// A write that accepts nothing counts as a failure too; otherwise the loop would spin forever on a
// full device.
void WriteAll(QIODevice &out, const char *data, qint64 n)
{
    qint64 done = 0;
    while (done < n) {
        const qint64 w = out.write(data + done, n - done);
        if (w <= 0)
            throw EZipError(Text(ZipText::WriteFailed).arg(out.errorString()));
        done += w;
    }
}

// Owns one zlib compression stream for one entry. Copying is forbidden because two objects would
// both end the same zlib state.
class Deflater {
public:
    Deflater()
    {
        // The negative window size asks zlib for raw deflate data without its own header and
        // checksum, which is what a ZIP entry holds; the CRC is kept by AddEntry instead.
        if (deflateInit2(&fZ, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw EZipError(Text(ZipText::Deflate).arg(QString::fromLatin1(fZ.msg ? fZ.msg : "deflateInit")));
    }
    ~Deflater() { deflateEnd(&fZ); }
    Deflater(const Deflater &) = delete;
    Deflater &operator=(const Deflater &) = delete;

    // Compresses n bytes and hands each filled piece of buf to sink. The piece is only valid
    // during that call, as the next round overwrites buf. The last call must pass finish, possibly
    // with n = 0, and nothing may be fed after it.
    template <typename Emit>
    void Feed(const char *in, qint64 n, bool finish, QByteArray &buf, Emit &&sink)
    {
        fZ.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in));
        fZ.avail_in = uInt(n);
        const int flush = finish ? Z_FINISH : Z_NO_FLUSH;
        for (;;) {
            fZ.next_out = reinterpret_cast<Bytef *>(buf.data());
            fZ.avail_out = uInt(buf.size());
            const int rc = deflate(&fZ, flush);
            if (rc == Z_STREAM_ERROR)
                throw EZipError(Text(ZipText::Deflate).arg(QString::fromLatin1(fZ.msg ? fZ.msg : "deflate")));
            const qint64 produced = buf.size() - fZ.avail_out;
            if (produced > 0)
                sink(buf.data(), produced);
            // While data is still coming, room left in the output means zlib has taken the whole
            // input. When finishing, only Z_STREAM_END counts, because zlib may need several
            // rounds to empty its buffers.
            if (finish ? rc == Z_STREAM_END : fZ.avail_out != 0)
                break;
        }
    }

private:
    z_stream fZ{};
};

// Counterpart of Deflater for one entry. It remembers whether the end mark of the deflate data was
// seen, so that the caller can tell complete data from data that was cut off.
class Inflater {
public:
    explicit Inflater(const QString &name) : fName(name)
    {
        if (inflateInit2(&fZ, -MAX_WBITS) != Z_OK)
            throw EZipError(Text(ZipText::Inflate).arg(fName));
    }
    ~Inflater() { inflateEnd(&fZ); }
    Inflater(const Inflater &) = delete;
    Inflater &operator=(const Inflater &) = delete;
    bool Finished() const { return fEnd; }

    template <typename Emit>
    void Feed(const char *in, qint64 n, QByteArray &buf, Emit &&sink)
    {
        fZ.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in));
        fZ.avail_in = uInt(n);
        // One input chunk can expand to many output buffers, so the loop also runs on without
        // input while the last round filled the buffer to the brim. Input after the end mark is
        // ignored.
        while (!fEnd && (fZ.avail_in > 0 || fPending)) {
            fZ.next_out = reinterpret_cast<Bytef *>(buf.data());
            fZ.avail_out = uInt(buf.size());
            const int rc = inflate(&fZ, Z_NO_FLUSH);
            // Z_BUF_ERROR without input only means that zlib had nothing more to give, which
            // happens when the output ended exactly at the edge of the buffer. It must not be
            // reported as damage.
            if (rc != Z_OK && rc != Z_STREAM_END && !(rc == Z_BUF_ERROR && fZ.avail_in == 0))
                throw EZipError(Text(ZipText::Inflate).arg(fName));
            const qint64 produced = buf.size() - fZ.avail_out;
            fPending = fZ.avail_out == 0; // output full: more may be waiting inside zlib
            if (produced > 0)
                sink(buf.data(), produced);
            if (rc == Z_STREAM_END)
                fEnd = true;
            else if (produced == 0 && fZ.avail_in == 0)
                break;
        }
    }

private:
    z_stream fZ{};
    QString fName;
    bool fEnd = false;
    bool fPending = false;
};

} // namespace

// Turns an archive name into a clean relative path, or an empty string if it must not be used.
// "a\.\b//c" becomes "a/b/c", while "/a", "C:/a", "a/../b" and "./" give an empty string. AddEntry
// uses it as a test only; Extract builds the target path from it.
QString SafeEntryPath(const QString &ArchiveName)
{
    QString name = ArchiveName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')))
        return QString();
    // Refuses drive letters. A relative form such as "C:a" is caught as well, since it would leave
    // the target folder on Windows.
    if (name.size() >= 2 && name[1] == QLatin1Char(':'))
        return QString();
    QStringList parts;
    // Any ".." is refused rather than resolved, even where it would stay inside the folder. A null
    // character could cut the path short in system calls.
    for (const QString &p : name.split(QLatin1Char('/'))) {
        if (p == QLatin1String("..") || p.contains(QChar(0)))
            return QString();
        if (p.isEmpty() || p == QLatin1String("."))
            continue;
        parts << p;
    }
    if (parts.isEmpty())
        return QString();
    QString result = parts.join(QLatin1Char('/'));
    // The split dropped the trailing slash, but it marks a folder entry and Extract depends on it.
    if (name.endsWith(QLatin1Char('/')))
        result += QLatin1Char('/');
    return result;
}

// ---------------------------------------------------------------------------------------------
// TZipWriter

TZipWriter::TZipWriter(const QString &FileName) : fOwnFile(std::make_unique<QSaveFile>(FileName))
{
    if (!fOwnFile->open(QIODevice::WriteOnly))
        throw EZipError(Text(ZipText::CannotWrite).arg(FileName, fOwnFile->errorString()));
    fOut = fOwnFile.get();
}

// The stream stays the caller's and must outlive the writer. It has to be seekable because
// AddEntry goes back to fill in sizes. Offsets count from the position found here, so the archive
// may start behind other data.
TZipWriter::TZipWriter(QIODevice &Stream) : fOut(&Stream)
{
    if (!Stream.isOpen() || !Stream.isWritable() || Stream.isSequential())
        throw EZipError(Text(ZipText::NotSeekable));
    fBase = Stream.pos();
}

// Without a successful Close the QSaveFile is dropped and an existing target file stays as it was.
// A caller's stream keeps the entries written so far, but gets no directory.
TZipWriter::~TZipWriter()
{
    if (fOwnFile && !fClosed)
        fOwnFile->cancelWriting();
}

// Applies to entries added afterwards; a null Cryptor means they are written unencrypted. One
// archive can therefore mix both kinds.
void TZipWriter::SetEncryption(std::shared_ptr<IZipCryptor> Cryptor, const QString &Password)
{
    fCryptor = std::move(Cryptor);
    fPassword = Password;
}

// Guards the public operations. fBroken stays set when AddEntry or Close throws midway, so the
// writer cannot go on and produce a directory that covers a half-written entry.
void TZipWriter::CheckUsable() const
{
    if (fClosed)
        throw EZipError(Text(ZipText::Closed));
    if (fBroken)
        throw EZipError(Text(ZipText::Damaged).arg(QStringLiteral("unvollständig nach einem Fehler")));
}

quint64 TZipWriter::Position() const
{
    return quint64(fOut->pos() - fBase);
}

void TZipWriter::Write(const char *data, qint64 n)
{
    WriteAll(*fOut, data, n);
}

// Opens the file before AddEntry runs, so a file that cannot be opened leaves the writer usable.
// An empty ArchiveName stands for the file name without its folder.
void TZipWriter::AddFile(const QString &FileName, const QString &ArchiveName, TZipCompression Compression)
{
    CheckUsable();
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EZipError(Text(ZipText::CannotOpen).arg(FileName, f.errorString()));
    quint16 t, d;
    DosDateTime(QFileInfo(f).lastModified(), t, d);
    AddEntry(f, ArchiveName.isEmpty() ? QFileInfo(FileName).fileName() : ArchiveName, Compression, t, d);
}

void TZipWriter::AddStream(QIODevice &Data, const QString &ArchiveName, TZipCompression Compression)
{
    CheckUsable();
    if (!Data.isOpen() || !Data.isReadable())
        throw EZipError(Text(ZipText::ReadFailed).arg(Data.errorString()));
    quint16 t, d;
    DosDateTime(QDateTime::currentDateTime(), t, d);
    AddEntry(Data, ArchiveName, Compression, t, d);
}

void TZipWriter::AddBytes(const QByteArray &Data, const QString &ArchiveName, TZipCompression Compression)
{
    CheckUsable();
    QBuffer buf;
    buf.setData(Data);
    buf.open(QIODevice::ReadOnly);
    quint16 t, d;
    DosDateTime(QDateTime::currentDateTime(), t, d);
    AddEntry(buf, ArchiveName, Compression, t, d);
}

// Writes local header, optional encryption header, data and then the sizes for one entry. Name and
// entry count are checked before fBroken is set, so those two refusals do no harm to the archive.
// Names are not checked for duplicates.
void TZipWriter::AddEntry(QIODevice &Data, const QString &ArchiveName, TZipCompression Compression, quint16 dosTime,
                          quint16 dosDate)
{
    if (SafeEntryPath(ArchiveName).isEmpty())
        throw EZipError(Text(ZipText::BadName).arg(ArchiveName));
    if (fEntries.size() >= 0xFFFF)
        throw EZipError(Text(ZipText::TooManyEntries));

    // From here on a failure leaves a half-written entry behind.
    fBroken = true;

    const bool encrypt = fCryptor != nullptr;
    const bool canReread = !Data.isSequential();
    // The entry holds the input from its current position to its end, not from 0. The pre-pass
    // below must come back to this place.
    const qint64 dataStart = Data.pos();
    TZipHeader h;
    h.FileName = ArchiveName;
    h.CompressionMethod = quint16(Compression);
    h.ModifiedTime = dosTime;
    h.ModifiedDate = dosDate;
    if (!IsAscii(ArchiveName))
        h.Flag |= FlagUtf8;

    // The last byte of the encryption header lets a reader test the password. It is the top
    // byte of the CRC, which must then be known before the data: a pre-pass over re-readable
    // input. Input that can be read only once gets a data descriptor after its data instead,
    // and the header carries the top byte of the file time, as the format provides.
    quint32 preCrc = 0;
    if (encrypt) {
        h.Flag |= FlagEncrypted;
        if (canReread) {
            QByteArray chunk(ChunkSize, Qt::Uninitialized);
            quint32 crc = quint32(crc32(0, nullptr, 0));
            for (;;) {
                const qint64 n = Data.read(chunk.data(), ChunkSize);
                if (n < 0)
                    throw EZipError(Text(ZipText::ReadFailed).arg(Data.errorString()));
                if (n == 0)
                    break;
                crc = quint32(crc32(crc, reinterpret_cast<const Bytef *>(chunk.constData()), uInt(n)));
            }
            preCrc = crc;
            if (!Data.seek(dataStart))
                throw EZipError(Text(ZipText::ReadFailed).arg(Data.errorString()));
        } else {
            h.Flag |= FlagDescriptor;
        }
    }

    // The offset field has 32 bits, so an entry cannot start beyond 4 GiB from the start of the
    // archive.
    const quint64 headerPos = Position();
    if (headerPos > Max32)
        throw EZipError(Text(ZipText::Zip64));
    h.LocalHeaderOffset = quint32(headerPos);
    const QByteArray name = h.Flag & FlagUtf8 ? ArchiveName.toUtf8() : ArchiveName.toLatin1();

    QByteArray local;
    Put32(local, SigLocal);
    Put16(local, 20);
    Put16(local, h.Flag);
    Put16(local, h.CompressionMethod);
    Put16(local, h.ModifiedTime);
    Put16(local, h.ModifiedDate);
    Put32(local, encrypt && canReread ? preCrc : 0); // patched below when not yet known
    Put32(local, 0);
    Put32(local, 0);
    Put16(local, quint16(name.size()));
    Put16(local, 0);
    local.append(name);
    Write(local.constData(), local.size());

    quint64 compressed = 0;
    quint64 uncompressed = 0;
    quint32 crc = quint32(crc32(0, nullptr, 0));

    // Last station for every byte of entry data: encrypt, write, count. It encrypts in place, so
    // the CRC of stored data must be taken before the buffer gets here. The encryption header
    // passes through as well and is thereby counted in the compressed size.
    auto sink = [&](char *p, qint64 n) {
        if (encrypt)
            fCryptor->Encrypt(p, n);
        Write(p, n);
        compressed += quint64(n);
        if (compressed > Max32)
            throw EZipError(Text(ZipText::TooLarge).arg(ArchiveName));
    };

    if (encrypt) {
        fCryptor->Init(fPassword, true);
        QByteArray head = TWinCrypto::RandomBinary(EncryptionHeaderLength);
        // Overwrites the last random byte with the check byte that ExtractToDevice compares. A CRC
        // of 0xCBF43926 gives 0xCB; with a descriptor, the time 0x6B55 gives 0x6B.
        head[EncryptionHeaderLength - 1] = char(h.Flag & FlagDescriptor ? (dosTime >> 8) : (preCrc >> 24));
        sink(head.data(), head.size());
    }

    QByteArray in(ChunkSize, Qt::Uninitialized);
    QByteArray out(ChunkSize, Qt::Uninitialized);
    std::unique_ptr<Deflater> deflater;
    if (Compression == TZipCompression::zcDeflate)
        deflater = std::make_unique<Deflater>();
    for (;;) {
        const qint64 n = Data.read(in.data(), ChunkSize);
        if (n < 0)
            throw EZipError(Text(ZipText::ReadFailed).arg(Data.errorString()));
        if (n > 0) {
            crc = quint32(crc32(crc, reinterpret_cast<const Bytef *>(in.constData()), uInt(n)));
            uncompressed += quint64(n);
            if (uncompressed > Max32)
                throw EZipError(Text(ZipText::TooLarge).arg(ArchiveName));
        }
        // The round with n = 0 is needed for deflate: it flushes what zlib still holds and writes
        // the end mark, also for empty input.
        if (deflater)
            deflater->Feed(in.constData(), n, n == 0, out, sink);
        else if (n > 0)
            sink(in.data(), n);
        if (n == 0)
            break;
    }
    if (encrypt && canReread && crc != preCrc) // the source changed while we read it
        throw EZipError(Text(ZipText::ReadFailed).arg(ArchiveName));

    h.CRC32 = crc;
    h.CompressedSize = quint32(compressed);
    h.UncompressedSize = quint32(uncompressed);

    if (h.Flag & FlagDescriptor) {
        QByteArray dd;
        Put32(dd, SigDescriptor);
        Put32(dd, h.CRC32);
        Put32(dd, h.CompressedSize);
        Put32(dd, h.UncompressedSize);
        Write(dd.constData(), dd.size());
    } else {
        // The sizes are known only now, so they are written over the zeros in the local header.
        // Afterwards the position must return to the end of the data, where the next entry or the
        // directory begins.
        const qint64 end = fOut->pos();
        QByteArray sizes;
        Put32(sizes, h.CRC32);
        Put32(sizes, h.CompressedSize);
        Put32(sizes, h.UncompressedSize);
        // CRC and both sizes start at byte 14 of the local header: 4 for the signature plus five
        // 16-bit fields.
        if (!fOut->seek(fBase + qint64(h.LocalHeaderOffset) + 14))
            throw EZipError(Text(ZipText::WriteFailed).arg(fOut->errorString()));
        Write(sizes.constData(), sizes.size());
        if (!fOut->seek(end))
            throw EZipError(Text(ZipText::WriteFailed).arg(fOut->errorString()));
    }
    fEntries.append(h);
    fBroken = false;
}

// Writes the directory and the end record in one piece and, for an own file, makes it appear under
// its name. No entries can be added afterwards and a second call throws. An archive without
// entries is just the 22-byte end record.
void TZipWriter::Close()
{
    CheckUsable();
    fBroken = true;
    const quint64 cdStart = Position();
    QByteArray cd;
    for (const TZipHeader &h : fEntries) {
        // Must choose the same encoding as AddEntry did, so that the names in the local header and
        // in the directory match.
        const QByteArray name = h.Flag & FlagUtf8 ? h.FileName.toUtf8() : h.FileName.toLatin1();
        Put32(cd, SigCentral);
        Put16(cd, 20); // made by: MS-DOS/FAT, version 2.0
        Put16(cd, 20);
        Put16(cd, h.Flag);
        Put16(cd, h.CompressionMethod);
        Put16(cd, h.ModifiedTime);
        Put16(cd, h.ModifiedDate);
        Put32(cd, h.CRC32);
        Put32(cd, h.CompressedSize);
        Put32(cd, h.UncompressedSize);
        Put16(cd, quint16(name.size()));
        Put16(cd, 0); // extra
        Put16(cd, 0); // comment
        Put16(cd, 0); // disk
        Put16(cd, 0); // internal attributes
        Put32(cd, 0); // external attributes
        Put32(cd, h.LocalHeaderOffset);
        cd.append(name);
    }
    if (cdStart + quint64(cd.size()) > Max32)
        throw EZipError(Text(ZipText::Zip64));
    Put32(cd, SigEnd);
    Put16(cd, 0);
    Put16(cd, 0);
    Put16(cd, quint16(fEntries.size()));
    Put16(cd, quint16(fEntries.size()));
    // The size of the directory alone: cd already holds the signature and four 16-bit fields of
    // the end record, 12 bytes that do not belong to it.
    Put32(cd, quint32(cd.size() - 4 - 2 - 2 - 2 - 2));
    Put32(cd, quint32(cdStart));
    Put16(cd, 0);
    Write(cd.constData(), cd.size());
    if (fOwnFile) {
        if (!fOwnFile->commit())
            throw EZipError(Text(ZipText::CannotWrite).arg(fOwnFile->fileName(), fOwnFile->errorString()));
    }
    fBroken = false;
    fClosed = true;
}

// ---------------------------------------------------------------------------------------------
// TZipReader

TZipReader::TZipReader(const QString &FileName)
{
    auto f = std::make_unique<QFile>(FileName);
    if (!f->open(QIODevice::ReadOnly))
        throw EZipError(Text(ZipText::CannotOpen).arg(FileName, f->errorString()));
    fOwnFile = std::move(f);
    fIn = fOwnFile.get();
    ReadCentralDirectory();
}

// The stream is only borrowed and must outlive the reader. Offsets are taken from position 0 of
// the stream, whatever its current position.
TZipReader::TZipReader(QIODevice &Stream) : fIn(&Stream)
{
    if (!Stream.isOpen() || !Stream.isReadable() || Stream.isSequential())
        throw EZipError(Text(ZipText::NotSeekable));
    ReadCentralDirectory();
}

TZipReader::~TZipReader() = default;

void TZipReader::SetEncryption(std::shared_ptr<IZipCryptor> Cryptor, const QString &Password)
{
    fCryptor = std::move(Cryptor);
    fPassword = Password;
}

// Finds the end record, checks it and loads the directory into fEntries. Lengths and offsets come
// from the file, so they are compared with the real size before anything is read or allocated by
// them.
void TZipReader::ReadCentralDirectory()
{
    const qint64 size = fIn->size();
    if (size < 22)
        throw EZipError(Text(ZipText::NotAZip));
    // The end record has 22 bytes and may be followed by a comment of up to 65535, so it must
    // begin within the last 65557 bytes.
    const qint64 tailLen = qMin<qint64>(size, 22 + 0xFFFF);
    const qint64 tailStart = size - tailLen;
    if (!fIn->seek(tailStart))
        throw EZipError(Text(ZipText::ReadFailed).arg(fIn->errorString()));
    QByteArray tail(tailLen, Qt::Uninitialized);
    ReadExactly(*fIn, tail.data(), tailLen);

    qint64 eocd = -1;
    for (qint64 i = tailLen - 22; i >= 0; --i) {
        // Searches backwards and requires the comment length to fit into the rest of the file, so
        // that a chance match of the signature is less likely to be taken for the record.
        if (Get32(tail.constData() + i) == SigEnd && i + 22 + Get16(tail.constData() + i + 20) <= tailLen) {
            eocd = i;
            break;
        }
    }
    if (eocd < 0)
        throw EZipError(Text(ZipText::NotAZip));
    const char *e = tail.constData() + eocd;
    if (eocd >= 20 && Get32(e - 20) == SigZip64Locator)
        throw EZipError(Text(ZipText::Zip64));
    if (Get16(e + 4) != 0 || Get16(e + 6) != 0 || Get16(e + 8) != Get16(e + 10))
        throw EZipError(Text(ZipText::MultiDisk));
    const quint32 count = Get16(e + 10);
    const quint32 cdSize = Get32(e + 12);
    const quint32 cdOffset = Get32(e + 16);
    const quint64 eocdPos = quint64(tailStart + eocd);
    if (quint64(cdOffset) + cdSize > eocdPos)
        throw EZipError(Text(ZipText::Damaged).arg(QStringLiteral("Inhaltsverzeichnis")));
    fCentralDirOffset = cdOffset;

    if (!fIn->seek(cdOffset))
        throw EZipError(Text(ZipText::ReadFailed).arg(fIn->errorString()));
    QByteArray cd(cdSize, Qt::Uninitialized);
    ReadExactly(*fIn, cd.data(), cdSize);
    qint64 p = 0;
    for (quint32 i = 0; i < count; ++i) {
        if (p + 46 > cd.size() || Get32(cd.constData() + p) != SigCentral)
            throw EZipError(Text(ZipText::Damaged).arg(QStringLiteral("Inhaltsverzeichnis")));
        const char *c = cd.constData() + p;
        TZipHeader h;
        h.Flag = Get16(c + 8);
        h.CompressionMethod = Get16(c + 10);
        h.ModifiedTime = Get16(c + 12);
        h.ModifiedDate = Get16(c + 14);
        h.CRC32 = Get32(c + 16);
        h.CompressedSize = Get32(c + 20);
        h.UncompressedSize = Get32(c + 24);
        const quint16 nameLen = Get16(c + 28);
        const quint16 extraLen = Get16(c + 30);
        const quint16 commentLen = Get16(c + 32);
        h.LocalHeaderOffset = Get32(c + 42);
        if (p + 46 + nameLen + extraLen + commentLen > cd.size())
            throw EZipError(Text(ZipText::Damaged).arg(QStringLiteral("Inhaltsverzeichnis")));
        // 0xFFFFFFFF in one of these fields means that the real value stands in a Zip64 extra
        // field, which is not evaluated here.
        if (h.CompressedSize == Max32 || h.UncompressedSize == Max32 || h.LocalHeaderOffset == Max32)
            throw EZipError(Text(ZipText::Zip64));
        if (h.LocalHeaderOffset >= cdOffset)
            throw EZipError(Text(ZipText::Damaged).arg(QStringLiteral("Inhaltsverzeichnis")));
        h.FileName = DecodeName(cd.mid(p + 46, nameLen), h.Flag);
        fEntries.append(h);
        p += 46 + nameLen + extraLen + commentLen;
    }
}

QStringList TZipReader::FileNames() const
{
    QStringList names;
    for (const TZipHeader &h : fEntries)
        names << h.FileName;
    return names;
}

// Compares exactly, including case and kind of slash. With duplicate names the first entry wins;
// the others can be reached only by index.
int TZipReader::IndexOf(const QString &ArchiveName) const
{
    for (int i = 0; i < fEntries.size(); ++i)
        if (fEntries[i].FileName == ArchiveName)
            return i;
    return -1;
}

const TZipHeader &TZipReader::FileInfo(int Index) const
{
    return fEntries.at(Index);
}

int TZipReader::RequireIndex(const QString &ArchiveName) const
{
    const int i = IndexOf(ArchiveName);
    if (i < 0)
        throw EZipError(Text(ZipText::NotFound).arg(ArchiveName));
    return i;
}

// Decrypts, inflates and checks one entry. Data reaches Out before the CRC is known, so after an
// exception Out may hold a part of it; the callers here write to a local buffer or a QSaveFile and
// drop that.
void TZipReader::ExtractToDevice(int Index, QIODevice &Out)
{
    const TZipHeader &h = fEntries.at(Index);
    const QString &name = h.FileName;
    if ((h.Flag & FlagStrongEncryption) || h.CompressionMethod == 99)
        throw EZipError(Text(ZipText::StrongEncryption).arg(name));
    if (h.CompressionMethod != 0 && h.CompressionMethod != 8)
        throw EZipError(Text(ZipText::Method).arg(name).arg(h.CompressionMethod));

    char lh[30];
    if (!fIn->seek(h.LocalHeaderOffset))
        throw EZipError(Text(ZipText::ReadFailed).arg(fIn->errorString()));
    ReadExactly(*fIn, lh, 30);
    if (Get32(lh) != SigLocal)
        throw EZipError(Text(ZipText::Damaged).arg(name));
    const quint16 localFlag = Get16(lh + 6);
    const quint16 localTime = Get16(lh + 10);
    // Name and extra field lengths are taken from the local header because its extra field may
    // differ from the one in the directory. The sizes come from the directory, since the local
    // ones are zero when a descriptor follows the data.
    const quint64 dataStart = quint64(h.LocalHeaderOffset) + 30 + Get16(lh + 26) + Get16(lh + 28);
    if (dataStart + h.CompressedSize > fCentralDirOffset)
        throw EZipError(Text(ZipText::Damaged).arg(name));
    if (!fIn->seek(qint64(dataStart)))
        throw EZipError(Text(ZipText::ReadFailed).arg(fIn->errorString()));

    quint64 remaining = h.CompressedSize;
    const bool encrypted = h.IsEncrypted();
    if (encrypted) {
        if (!fCryptor)
            throw EZipError(Text(ZipText::NoPassword).arg(name));
        if (remaining < EncryptionHeaderLength)
            throw EZipError(Text(ZipText::Damaged).arg(name));
        char head[EncryptionHeaderLength];
        ReadExactly(*fIn, head, EncryptionHeaderLength);
        remaining -= EncryptionHeaderLength;
        fCryptor->Init(fPassword, false);
        fCryptor->Decrypt(head, EncryptionHeaderLength);
        // One byte lets about one wrong password in 256 pass. Those cases show up later, as an
        // inflate error or a wrong CRC.
        const quint8 expected = quint8(localFlag & FlagDescriptor ? (localTime >> 8) : (h.CRC32 >> 24));
        if (quint8(head[EncryptionHeaderLength - 1]) != expected)
            throw EZipError(Text(ZipText::WrongPassword).arg(name));
    }

    quint32 crc = quint32(crc32(0, nullptr, 0));
    quint64 produced = 0;
    auto sink = [&](const char *p, qint64 n) {
        produced += quint64(n);
        // Never write more than the directory promised: stops damaged or hostile data early.
        if (produced > h.UncompressedSize)
            throw EZipError(Text(ZipText::Damaged).arg(name));
        crc = quint32(crc32(crc, reinterpret_cast<const Bytef *>(p), uInt(n)));
        WriteAll(Out, p, n);
    };

    QByteArray in(ChunkSize, Qt::Uninitialized);
    QByteArray out(ChunkSize, Qt::Uninitialized);
    std::unique_ptr<Inflater> inflater;
    if (h.CompressionMethod == 8)
        inflater = std::make_unique<Inflater>(name);
    while (remaining > 0) {
        const qint64 n = qint64(qMin<quint64>(remaining, quint64(ChunkSize)));
        ReadExactly(*fIn, in.data(), n);
        remaining -= quint64(n);
        if (encrypted)
            fCryptor->Decrypt(in.data(), n);
        if (inflater)
            inflater->Feed(in.constData(), n, out, sink);
        else
            sink(in.constData(), n);
    }
    // The input was used up without an end mark, so the compressed data is incomplete even if zlib
    // reported no error.
    if (inflater && !inflater->Finished())
        throw EZipError(Text(ZipText::Inflate).arg(name));
    if (produced != h.UncompressedSize || crc != h.CRC32)
        throw EZipError(Text(ZipText::Crc).arg(name));
}

QByteArray TZipReader::Read(const QString &ArchiveName)
{
    const int i = RequireIndex(ArchiveName);
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    ExtractToDevice(i, buf);
    return buf.data();
}

void TZipReader::ExtractToFile(const QString &ArchiveName, const QString &TargetFile)
{
    const int i = RequireIndex(ArchiveName);
    QSaveFile out(TargetFile);
    if (!out.open(QIODevice::WriteOnly))
        throw EZipError(Text(ZipText::CannotWrite).arg(TargetFile, out.errorString()));
    ExtractToDevice(i, out); // on an exception QSaveFile discards what was written
    if (!out.commit())
        throw EZipError(Text(ZipText::CannotWrite).arg(TargetFile, out.errorString()));
}

// Looks the entry up by its name as stored, but writes to the cleaned path below Path and returns
// that path. Missing folders are created, and an existing file is replaced only after the whole
// entry has passed its checks.
QString TZipReader::Extract(const QString &ArchiveName, const QString &Path)
{
    const int i = RequireIndex(ArchiveName);
    const QString rel = SafeEntryPath(ArchiveName);
    if (rel.isEmpty())
        throw EZipError(Text(ZipText::BadName).arg(ArchiveName));
    const QString target = QDir(Path).filePath(rel);
    // A name ending in a slash is a folder: it is created and its entry data is not read.
    if (rel.endsWith(QLatin1Char('/'))) {
        if (!QDir().mkpath(target))
            throw EZipError(Text(ZipText::CannotWrite).arg(target, QString()));
        return target;
    }
    const QString dir = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(dir))
        throw EZipError(Text(ZipText::CannotWrite).arg(dir, QString()));
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        throw EZipError(Text(ZipText::CannotWrite).arg(target, out.errorString()));
    ExtractToDevice(i, out);
    if (!out.commit())
        throw EZipError(Text(ZipText::CannotWrite).arg(target, out.errorString()));
    return target;
}
