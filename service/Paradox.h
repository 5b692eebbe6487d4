#pragma once
// A small read-only reader of Paradox table files (extension DB, with an optional primary index
// of extension PX), the format the first generation of Horalog kept its data in. It reads the
// header and the field descriptors, walks the data blocks record by record, decodes the fields
// and searches by values or through the primary index. It never writes and reads no memo files.
//
// The files come from outside: every length, offset and block number in them is checked against
// what was actually read, so a damaged file ends the table or raises EParadoxError, and never
// makes the reader look past its buffers or loop.
// One object per thread.
#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

class EParadoxError : public std::runtime_error {
public:
    explicit EParadoxError(const QString &Message);
    QString Message() const { return QString::fromUtf8(what()); }
};

#pragma pack(push, 1)
// The first 120 bytes of a table or index file; numbers little-endian.
struct TParadoxTableHeaderInfo {
    uint16_t RcdLen;
    uint16_t HdrLen;
    uint8_t FileType;
    uint8_t Blk;
    uint32_t NumberRecords;
    uint16_t Used;
    uint16_t Total;
    uint16_t First;
    uint16_t Last;
    uint8_t Fill1[15];
    uint16_t NumFields;
    uint16_t PrimKeyFields;
    uint32_t Encryption;
    uint8_t SortOrder;
    uint8_t Fill2[6];
    uint32_t TabNamePtr;
    uint32_t FildInfoPtr;
    uint8_t WriteProtected;
    uint8_t FileVersionInfo;
    uint8_t Fill3[30];
    uint16_t ExtFileVersionInfo;
    uint16_t ExtFileVersionInfo2;
    uint32_t Encryption2;
    uint32_t FileUpdateTime;
    uint16_t hiFieldID;
    uint16_t hiFieldIDinfo;
    uint16_t hiNumField;
    uint16_t dosGlobalPage;
    uint8_t Fill4[12];
};
static_assert(sizeof(TParadoxTableHeaderInfo) == 120, "the header of a Paradox file is 120 bytes");

// The 6 bytes at the start of every block.
struct TParadoxDataBlockHeader {
    uint16_t Next;
    uint16_t Prev;
    int16_t Last; // offset of the block's last record after this header; negative: no record
};

// The last 10 bytes of a memo or BLOB field.
struct TParadoxBlobInfoBlock {
    uint32_t Offset;
    uint32_t Length;
    uint16_t ModNum;
};
#pragma pack(pop)

struct TParadoxFieldInfo {
    QString Name;
    int Typ = 0;
    int Start = 0; // offset inside the record
    int Len = 0;   // bytes
};

class TParadox {
public:
    // Field types
    enum : int {
        ftAlpha = 1, ftDate = 2, ftShort = 3, ftLong = 4, ftCurrency = 5, ftNumber = 6, ftLogical = 9,
        ftMemo = 12, ftBlob = 13, ftFmtMemo = 14, ftOLE = 15, ftGraphic = 16, ftTime = 20, ftTimeStamp = 21,
        ftAutoInc = 22, ftBCD = 23, ftBytes = 24
    };
    // Paradox counts days from 1 January of the year 1; the program from 30 December 1899.
    static constexpr qint64 DayOffset = 693594;
    static constexpr int MaxBlockSize = 7 * 1024;

    TParadox();
    ~TParadox();
    TParadox(const TParadox &) = delete;
    TParadox &operator=(const TParadox &) = delete;

    // Opens the table; true, or EParadoxError. Nothing happens when it is open already.
    bool Open();
    void Close();
    void First();
    // True while a record is current.
    bool Next();

    // The raw value text in the table's code page.
    QByteArray Field(int FldNo);
    QByteArray Field(const QString &FldName);
    // The value as text, converted from the table's code page.
    QString FieldAsString(const QString &FldName);
    QString FieldAsString(int FldNo);
    QString FieldAsQuotedString(const QString &FldName);
    qint64 FieldAsInteger(int FldNo);
    qint64 FieldAsInteger(const QString &FldName);
    // The value text parsed with the locale's formats; a text that is none (for example
    // "NULL") throws std::invalid_argument.
    double FieldAsFloat(const QString &FldName);
    QDateTime FieldAsDateTime(int FldNo);
    QDateTime FieldAsDateTime(const QString &FldName);
    bool FieldIsNull(const QString &FldName);
    bool FieldIsNull(int FldNo);
    // The value as a number without a text in between, so no locale takes part and no digit is
    // lost: dates as day numbers since 30 December 1899, times in milliseconds, logicals 0 or 1.
    // An empty field gives 0 and sets *Empty. Other types: the value text as a decimal integer.
    double FieldAsNumber(int FldNo, bool *Empty = nullptr);

    // The field's number, ignoring the case of ASCII letters; -1 when there is none.
    int FieldIndex(const QString &FldName) const;
    QString FieldName(int FldNo) const;

    // From the current record on, the first record whose fields FldNo[i] have the value texts
    // Val[i]; it stays current. False at the end.
    bool Locate(const std::vector<int> &FldNo, const std::vector<QByteArray> &Val);
    // Through the primary index: the record whose key fields hold Val (raw bytes of the stored
    // key, one per key field). True when found; the record is current then.
    bool FindKey(const std::vector<QByteArray> &Val);

    int BlockSize() const { return fBlockSize; }
    // At the end of the table (the C library owns the name EOF).
    bool Eof() const { return fEOF; }
    int FieldCount() const { return fHeader.NumFields; }
    int KeyFields() const { return fHeader.PrimKeyFields; }
    qint64 RecordCount() const { return fHeader.NumberRecords; }
    int RecordSize() const { return fHeader.RcdLen; }
    // The code page of the texts; files before version 5 name none (0), their texts are read as
    // Windows-1252.
    int CodePage() const { return fHeader.FileVersionInfo >= 5 ? fHeader.dosGlobalPage : 0; }
    bool Active() const { return fActive; }
    void SetActive(bool Active);
    const QString &TableName() const { return fTableName; }
    void SetTableName(const QString &Name);
    const QString &ParadoxVersion() const { return fParadoxVersion; }
    QString TableInfo() const;
    QString FieldInfo() const;
    const std::vector<TParadoxFieldInfo> &FieldsInfo() const { return fFieldsInfo; }

    // The primary index of a table file: its name with only the last extension replaced by
    // "px", found in any letter case. Empty when there is none.
    static QString PrimaryIndexFileOf(const QString &TableFile);

private:
    [[noreturn]] void fail(const QString &Message) const;
    void readHeader();
    void readFieldInfo(int descriptorsAt);
    // Loads data block n into the block buffer; false when there is no such block.
    bool loadBlock(int n);
    // Makes the first record of the loaded block current, or walks on along the chain of
    // blocks to the next one that holds a record; sets EOF at the end.
    void settleOnRecord(bool blockLoaded);
    bool recordFits(int offset) const;
    const unsigned char *fieldBytes(int FldNo) const;
    void checkField(int FldNo) const;
    QString decode(const char *bytes, int len) const;
    void buildCodePage();
    // The text of a value that is not kept as bytes (numbers, dates, logicals ...).
    QString valueText(int FldNo) const;
    bool openIndex();
    bool loadIndexBlock(int n);

    QString fTableName;
    int fBlockSize = 0;
    int fIndxSize = 0;
    int fRecodIndex = 0;
    bool fActive = false;
    bool fEOF = true;
    QFile fFile;
    TParadoxTableHeaderInfo fHeader{};
    TParadoxDataBlockHeader fBlockHeader{};
    TParadoxBlobInfoBlock fBlobInfo{};
    QFile fIndexFile;
    std::vector<unsigned char> fIndex;
    int fIndexBytes = 0; // bytes of the loaded index block
    int fIndexPos = 0;   // number of the loaded index block, 0 for none
    TParadoxTableHeaderInfo fIndexHeader{};
    TParadoxDataBlockHeader fIndexBlockHeader{};
    std::vector<TParadoxFieldInfo> fFieldsInfo;
    QString fParadoxVersion;
    int fCurrentPos = 0;
    std::vector<unsigned char> fBlockBuf;
    int fBlockBytes = 0; // bytes actually read into the block buffer
    qint64 fFileSize = 0;
    // Blocks of the current walk, so a chain that comes back ends the table.
    std::vector<bool> fVisited;
    // The characters of the table's code page, byte by byte; built at Open.
    char16_t fCodePage[256] = {};
};
