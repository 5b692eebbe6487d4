/*
 * Writes and reads back Paradox tables through pxlib for tests, and builds whole data folders of
 * such tables. Writing turns each row into one zeroed record buffer, places every value at its
 * column's offset and hands the buffer to pxlib; reading walks the same offsets and turns the
 * bytes back into values. Both directions must agree on column widths and on the day offset of
 * dates. Each pxlib document lives in a small owner object that also collects pxlib's first
 * complaint, which becomes the error text returned. The folder writer at the end combines fixed
 * table layouts with tables the caller supplies.
 */
#include "tests/support/ParadoxWriter.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

// pxlib is a C library whose header does not say so.
extern "C" {
#include <paradox.h>
}

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace PxWriter {

namespace {

// pxlib's complaints go to the caller, not to the test's output.
struct TErrors {
    QString Text;
};

// Keeps the first message of a document and drops later ones, so the text returned to the caller
// names what pxlib reported first. The error number is ignored.
void onError(pxdoc_t *, int, const char *msg, void *data)
{
    auto *errors = static_cast<TErrors *>(data);
    if (errors && errors->Text.isEmpty())
        errors->Text = QString::fromLocal8Bit(msg);
}

// Owns one pxlib document and closes it on every return path. pxlib holds the address of Errors
// for its callback, so an object of this type must stay where it was constructed: a copy would
// leave the callback pointing at the old one and close the document twice.
struct TDoc {
    TErrors Errors;
    pxdoc_t *Doc;
    TDoc()
    {
        // The static makes PX_boot run once per process, before the first document is created.
        static const bool booted = [] {
            PX_boot();
            return true;
        }();
        (void)booted;
        Doc = PX_new3(onError, nullptr, nullptr, nullptr, &Errors);
    }
    ~TDoc()
    {
        PX_close(Doc);
        PX_delete(Doc);
    }
};

// pxlib takes the field list over and frees it with the document.
pxfield_t *fieldList(const std::vector<TField> &fields, size_t count)
{
    // Allocated with calloc and strdup because pxlib releases the list itself with its default C
    // allocator; memory from new would not match. At least one element is requested, since calloc
    // of zero may return null. Members not set below stay zero.
    auto *list = static_cast<pxfield_t *>(std::calloc(count ? count : 1, sizeof(pxfield_t)));
    for (size_t i = 0; i < count; ++i) {
        list[i].px_fname = strdup(fields[i].Name.constData());
        list[i].px_ftype = char(fields[i].Type);
        list[i].px_flen = fields[i].Len;
    }
    return list;
}

// Encodes one value at its place in the record. It writes nothing for a null value or for a type
// without a case, such as Memo, so it relies on Write having zeroed the buffer first.
void put(pxdoc_t *doc, char *at, const TField &f, const TValue &v)
{
    if (v.Kind == TValue::kNull)
        return; // pxlib's empty value: zero bytes
    switch (f.Type) {
    case Alpha:
    case Bytes: {
        // The copy supplies the writable pointer pxlib asks for, as v is const.
        QByteArray text = v.Text;
        text.append('\0');
        if (f.Type == Alpha)
            PX_put_data_alpha(doc, at, f.Len, text.data());
        else
            PX_put_data_bytes(doc, at, f.Len, text.data());
        break;
    }
    case BCD: {
        QByteArray text = v.Text;
        text.append('\0');
        PX_put_data_bcd(doc, at, f.Len, text.data());
        break;
    }
    case Date:
        // Shifts the program's day number to Paradox's count: day 2, which is 1 January 1900, is
        // stored as 2 + 693594 = 693596. ReadBack subtracts the same offset.
        PX_put_data_long(doc, at, 4, int(v.Int + DayOffset));
        break;
    case Long:
    case AutoInc:
    case Time:
        PX_put_data_long(doc, at, 4, int(v.Int));
        break;
    case Short:
        PX_put_data_short(doc, at, 2, short(v.Int));
        break;
    case Logical:
        PX_put_data_byte(doc, at, 1, char(v.Int));
        break;
    case Currency:
    case Number:
    case Timestamp:
        // Lets a test give whole numbers to a floating-point column: I(8) is stored as 8.0.
        // Without the test of Kind, Real would be taken, which is still 0 for such a value.
        PX_put_data_double(doc, at, 8, v.Kind == TValue::kInt ? double(v.Int) : v.Real);
        break;
    default:
        break;
    }
}

// Bytes a column takes up in the record. A BCD column takes 17 whatever its Len, so after a Long
// of 4 and a BCD the next column starts at 21. Adding Len instead would shift every later column.
int storedLen(const TField &f) { return f.Type == BCD ? 17 : f.Len; }

} // namespace

TValue T(const QString &text)
{
    // Where Qt has no windows-1252 converter the text goes through Latin-1. The two agree on
    // letters such as ä, but characters like the euro sign exist only in windows-1252 and do not
    // survive the fallback.
    auto encode = QStringEncoder("windows-1252");
    if (encode.isValid())
        return B(encode(text));
    return B(text.toLatin1());
}

// Julian day 2415019 is 30 December 1899, which makes that date day 0 and 1 January 1900 day 2.
TValue D(int year, int month, int day) { return I(QDate(year, month, day).toJulianDay() - 2415019); }

// Creates the table, sets its header values, appends the rows in the order given and then, for a
// keyed table, builds the index. Nothing sorts the rows. An early return leaves what was written
// so far on disk.
QString Write(const QString &File, const TTable &Table)
{
    QFile::remove(File);
    TDoc px;
    const QByteArray name = QFile::encodeName(File);
    if (PX_create_file(px.Doc, fieldList(Table.Fields, Table.Fields.size()), int(Table.Fields.size()), name.constData(),
                       Table.PrimaryKeys > 0 ? pxfFileTypIndexDB : pxfFileTypNonIndexDB) < 0)
        return QStringLiteral("pxlib cannot create %1: %2").arg(File, px.Errors.Text);
    PX_set_value(px.Doc, "codepage", float(Table.CodePage));
    if (Table.PrimaryKeys > 0)
        PX_set_value(px.Doc, "numprimkeys", float(Table.PrimaryKeys));
    // Paradox keeps the file name (with extension, without folder) as the table name.
    const QByteArray stored = Table.StoredName.isEmpty() ? QFile::encodeName(QFileInfo(File).fileName()) : Table.StoredName;
    PX_set_parameter(px.Doc, "tablename", stored.constData());
    if (!Table.Password.isEmpty())
        PX_set_parameter(px.Doc, "password", Table.Password.constData());
    // The size comes from pxlib while the offsets below are added up from storedLen, so both must
    // describe the same layout or values would land outside their columns.
    const int size = PX_get_recordsize(px.Doc);
    std::vector<char> record(static_cast<size_t>(size));
    for (const TRow &row : Table.Rows) {
        // Cleared for each row; otherwise a null or missing value would show the previous row's
        // bytes.
        std::fill(record.begin(), record.end(), 0);
        int at = 0;
        for (size_t i = 0; i < Table.Fields.size(); ++i) {
            // A row shorter than the field list leaves its last columns empty, and values beyond
            // the last field are ignored.
            if (i < row.size())
                put(px.Doc, record.data() + at, Table.Fields[i], row[i]);
            at += storedLen(Table.Fields[i]);
        }
        if (PX_put_record(px.Doc, record.data()) < 0)
            return QStringLiteral("pxlib cannot write a record of %1: %2").arg(File, px.Errors.Text);
    }
    // The index comes last because it is built from the records already in the table. "CostTab.db"
    // gets "CostTab.PX" beside it, with the leading key fields as its columns. PrimaryKeys must
    // not exceed the number of fields, since the key list is cut from the front of Fields. Either
    // document may raise the complaint, so the error joins both texts.
    if (Table.PrimaryKeys > 0) {
        QFileInfo fi(File);
        const QString indexFile = fi.absolutePath() + QLatin1Char('/') + fi.completeBaseName() + QStringLiteral(".PX");
        TDoc index;
        const QByteArray indexName = QFile::encodeName(indexFile);
        const std::vector<TField> keys(Table.Fields.begin(), Table.Fields.begin() + Table.PrimaryKeys);
        if (PX_create_file(index.Doc, fieldList(keys, keys.size()), int(keys.size()), indexName.constData(),
                           pxfFileTypPrimIndex) < 0 ||
            PX_set_parameter(index.Doc, "tablename", QFile::encodeName(QFileInfo(indexFile).fileName()).constData()) < 0 ||
            PX_write_primary_index(px.Doc, index.Doc) < 0)
            return QStringLiteral("pxlib cannot write the index %1: %2").arg(indexFile, index.Errors.Text + px.Errors.Text);
    }
    return QString();
}

// Returns the records up to the first one pxlib fails to deliver, so a short result together with
// an error text means reading stopped early.
std::vector<TRow> ReadBack(const QString &File, QString *Error)
{
    std::vector<TRow> rows;
    TDoc px;
    const QByteArray name = QFile::encodeName(File);
    if (PX_open_file(px.Doc, name.constData()) < 0) {
        if (Error)
            *Error = px.Errors.Text.isEmpty() ? QStringLiteral("pxlib cannot open %1").arg(File) : px.Errors.Text;
        return rows;
    }
    const int count = PX_get_num_records(px.Doc);
    const int fields = PX_get_num_fields(px.Doc);
    std::vector<char> record(size_t(PX_get_recordsize(px.Doc)));
    for (int r = 0; r < count; ++r) {
        int deleted = 0;
        pxdatablockinfo_t info;
        if (!PX_get_record2(px.Doc, r, record.data(), &deleted, &info))
            break;
        TRow row;
        int at = 0;
        for (int i = 0; i < fields; ++i) {
            pxfield_t *f = PX_get_field(px.Doc, i);
            char *data = record.data() + at;
            // Same widths as storedLen. The offset moves on before the value is decoded, so the
            // shortcut for empty values cannot skip it.
            const int len = f->px_ftype == pxfBCD ? 17 : f->px_flen;
            at += len;
            TValue v;
            // pxlib decodes zero bytes of a number as the smallest value; Paradox calls them empty.
            if (std::all_of(data, data + len, [](char c) { return c == 0; })) {
                // This applies to texts as well: an Alpha column of zero bytes comes back as N(),
                // not as a B() with no characters.
                row.push_back(v);
                continue;
            }
            switch (f->px_ftype) {
            case pxfAlpha:
            case pxfBytes: {
                char *text = nullptr;
                const int got = f->px_ftype == pxfAlpha ? PX_get_data_alpha(px.Doc, data, f->px_flen, &text)
                                                        : PX_get_data_bytes(px.Doc, data, f->px_flen, &text);
                if (got > 0 && text) {
                    // pxlib's bytes are not zero-terminated: the value is what stands before the first zero.
                    v = B(QByteArray(text, int(f->px_ftype == pxfAlpha ? std::strlen(text)
                                                                        : strnlen(text, size_t(f->px_flen)))));
                }
                // pxlib allocated the text through the document, so the document's own function
                // frees it; v holds a copy by now.
                if (text)
                    px.Doc->free(px.Doc, text);
                break;
            }
            case pxfBCD:
                v = B(QByteArray(data, int(strnlen(data, 17))));
                break;
            case pxfDate:
            case pxfLong:
            case pxfAutoInc:
            case pxfTime: {
                long value = 0;
                // When pxlib reports no value, v stays null. Dates lose the offset again: 693596
                // becomes day 2.
                if (PX_get_data_long(px.Doc, data, 4, &value) > 0)
                    v = I(f->px_ftype == pxfDate ? value - DayOffset : value);
                break;
            }
            case pxfShort: {
                short value = 0;
                if (PX_get_data_short(px.Doc, data, 2, &value) > 0)
                    v = I(value);
                break;
            }
            case pxfLogical: {
                char value = 0;
                if (PX_get_data_byte(px.Doc, data, 1, &value) > 0)
                    v = I(value ? 1 : 0);
                break;
            }
            case pxfCurrency:
            case pxfNumber:
            case pxfTimestamp: {
                double value = 0;
                // Comes back as a real even if it was written from an integer. Comparing with I(8)
                // therefore fails, because equality also compares Kind; expect R(8) instead.
                if (PX_get_data_double(px.Doc, data, 8, &value) > 0)
                    v = R(value);
                break;
            }
            default:
                break;
            }
            // A type without a case still adds a null, so positions in the row keep matching the
            // fields.
            row.push_back(v);
        }
        rows.push_back(row);
    }
    // Set after reading too, so a complaint can accompany rows; it is empty when pxlib had none.
    if (Error)
        *Error = px.Errors.Text;
    return rows;
}

bool DeleteRecord(const QString &File, int RecNo)
{
    // Opened here for update, because deleting changes the file in place. The inner block ends the
    // pxlib document before the handle it works on is closed.
    FILE *fp = std::fopen(QFile::encodeName(File).constData(), "r+b");
    if (!fp)
        return false;
    bool ok = false;
    {
        TDoc px;
        ok = PX_open_fp(px.Doc, fp) >= 0 && PX_delete_record(px.Doc, RecNo) >= 0;
    }
    std::fclose(fp);
    return ok;
}

} // namespace PxWriter

namespace FirstGen {

using namespace PxWriter;

namespace {

// Starts a table without rows, leaving code page, password and stored name at their defaults.
// Without a key count no index file is written.
TTable table(std::vector<TField> fields, int keys = 0)
{
    TTable t;
    t.Fields = std::move(fields);
    t.PrimaryKeys = keys;
    return t;
}

} // namespace

TTable WorkTab() { return table({{"WorkCat", Long, 4}, {"Text", Alpha, 40}, {"ShortText", Alpha, 8}}); }

// Keyed by PersonID, so an index file is written too. A record takes 134 bytes, just below the
// size at which pxlib moves to larger blocks, so lengthening a text here can change the block
// size.
TTable PersTab()
{
    return table({{"PersonID", Long, 4},
                  {"FirstName", Alpha, 20},
                  {"LastName", Alpha, 25},
                  {"ID", Alpha, 15},
                  {"Address1", Alpha, 28},
                  {"Address2", Alpha, 28},
                  {"Style", Short, 2},
                  {"SaldoTime", Number, 8},
                  {"SaldoDate", Date, 4}},
                 1);
}

TTable UserTab()
{
    return table({{"UserName", Alpha, 20}, {"Passkey", Alpha, 20}, {"KeyBit", Long, 4}, {"PersonID", Long, 4}});
}

TTable PTimeTab()
{
    return table({{"PersonID", Long, 4},
                  {"Day0", Number, 8},
                  {"Day1", Number, 8},
                  {"Day2", Number, 8},
                  {"Day3", Number, 8},
                  {"Day4", Number, 8},
                  {"Day5", Number, 8},
                  {"Day6", Number, 8}});
}

TTable STimeTab() { return table({{"ActDate", Date, 4}, {"PersonID", Long, 4}, {"Day", Number, 8}}); }

TTable Groups() { return table({{"GroupID", Long, 4}, {"Name", Alpha, 40}, {"Parent", Long, 4}}); }

TTable CostTab()
{
    return table({{"CostPos", Long, 4},
                  {"GroupID", Long, 4},
                  {"Color", Long, 4},
                  {"Attrib", Long, 4},
                  {"CostName", Alpha, 40},
                  {"Address", Alpha, 40}},
                 1);
}

// The times are Number columns, not Time, so values are stored as 8-byte reals. A record takes 132
// bytes.
TTable JourTab()
{
    return table({{"ActDate", Date, 4},
                  {"StartTime", Number, 8},
                  {"EndTime", Number, 8},
                  {"PersonID", Long, 4},
                  {"CostPos", Long, 4},
                  {"WorkCat", Long, 4},
                  {"Text", Alpha, 100}});
}

TTable ExpTab()
{
    return table({{"ActDate", Date, 4},
                  {"PersonID", Long, 4},
                  {"CostPos", Long, 4},
                  {"BelegNo", Long, 4},
                  {"Param1", Long, 4},
                  {"Typ", Short, 2},
                  {"Amount", Currency, 8},
                  {"Param2", Number, 8},
                  {"Param3", Number, 8},
                  {"Text", Alpha, 60},
                  {"Param4", Alpha, 10}});
}

// The order must match the makers in WriteFolder, which pairs the two lists by position. These
// spellings are also the keys for its Tables argument.
const std::vector<QString> &TableFiles()
{
    static const std::vector<QString> files = {
        QStringLiteral("WorkTab.db"), QStringLiteral("PersTab.db"), QStringLiteral("UserTab.db"),
        QStringLiteral("PTimeTab.db"), QStringLiteral("STimeTab.db"), QStringLiteral("Groups.db"),
        QStringLiteral("CostTab.db"), QStringLiteral("JourTab.db"), QStringLiteral("ExpTab.db")};
    return files;
}

// Writes the tables one after another and stops at the first error, leaving the earlier files in
// place.
QString WriteFolder(const QString &Folder, const std::map<QString, TTable> &Tables, const QByteArray &VersDb)
{
    QDir().mkpath(Folder);
    using TMaker = TTable (*)();
    const TMaker makers[] = {WorkTab, PersTab, UserTab, PTimeTab, STimeTab, Groups, CostTab, JourTab, ExpTab};
    for (size_t i = 0; i < TableFiles().size(); ++i) {
        const QString file = TableFiles()[i];
        const auto given = Tables.find(file);
        // A given table replaces the default entirely, fields included. The lookup is exact and
        // case-sensitive, so a key such as "jourtab.db" matches nothing and the folder gets an
        // empty JourTab.db.
        const QString error = Write(QDir(Folder).filePath(file), given != Tables.end() ? given->second : makers[i]());
        if (!error.isEmpty())
            return error;
    }
    QFile vers(QDir(Folder).filePath(QStringLiteral("VERS.DB")));
    if (!vers.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return vers.errorString();
    // Despite its extension this is a short INI text, not a Paradox table. An empty VersDb selects
    // the default text, so it cannot be used to produce an empty file.
    vers.write(VersDb.isEmpty() ? QByteArray("[DB Param]\r\nVersion=12\r\n") : VersDb);
    return QString();
}

} // namespace FirstGen
