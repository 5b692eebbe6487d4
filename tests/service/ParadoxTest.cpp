// The Paradox table reader against tables that pxlib wrote and reads back.
#include "service/Paradox.h"
#include "tests/support/ParadoxWriter.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>

using namespace PxWriter;

namespace {

// A failed open is recorded with EXPECT because ASSERT needs a void function; the caller then gets
// an empty array and goes on.
QByteArray readAll(const QString &file)
{
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
    return f.readAll();
}

// Truncate matters where a test writes shorter content over a longer file, since an old tail would
// otherwise survive. The QFile flushes and closes on leaving the function, so the reader can open
// the path straight away.
void writeAll(const QString &file, const QByteArray &bytes)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << file.toStdString();
    f.write(bytes);
}

// Little-endian, low byte first: 999 (0x03E7) is stored as E7 03. It patches header words in
// place, so both bytes must already lie inside the array.
void put16(QByteArray &b, int at, int v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}

// The uchar casts keep bytes from 0x80 up from being sign-extended. The result is 0 to 65535; a
// caller that needs a signed word has to cast it to qint16.
int get16(const QByteArray &b, int at) { return (uchar(b[at]) | (uchar(b[at + 1]) << 8)); }

// A stored long key: big-endian with the top bit inverted.
QByteArray longKey(qint32 v)
{
    // Inverting the sign bit makes plain byte order equal numeric order: -10 becomes 7F FF FF F6
    // and 10 becomes 80 00 00 0A, so the negative key sorts first.
    const quint32 u = quint32(v) ^ 0x80000000u;
    QByteArray k(4, '\0');
    for (int i = 0; i < 4; ++i)
        k[i] = char((u >> (24 - 8 * i)) & 0xFF);
    return k;
}

// The path is returned even when Write reports an error. The failure is then already recorded and
// the calling test carries on with whatever is on disk.
QString written(const QString &folder, const QString &name, const TTable &table)
{
    const QString file = QDir(folder).filePath(name);
    const QString error = Write(file, table);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    return file;
}

// Every record read through our reader, one row of values in pxlib's terms per record.
std::vector<TRow> readOurs(TParadox &px)
{
    // The table must be open. First rewinds it, so the result does not depend on where the cursor
    // stood, and the cursor ends behind the last record.
    std::vector<TRow> rows;
    px.First();
    while (!px.Eof()) {
        TRow row;
        for (int i = 0; i < px.FieldCount(); ++i) {
            const TParadoxFieldInfo &f = px.FieldsInfo()[size_t(i)];
            bool empty = false;
            switch (f.Typ) {
            case Alpha:
            case Bytes:
            case BCD: {
                // Field hands out the stored bytes undecoded, so no code page takes part in the
                // comparison with pxlib. An empty array counts as null.
                const QByteArray v = px.Field(i);
                row.push_back(v.isEmpty() ? N() : B(v));
                break;
            }
            case Short:
            case Long:
            case AutoInc:
            case Logical:
                // An empty field of these types has the text "NULL", while FieldAsInteger gives 0
                // for it. Going by the number alone would confuse an empty field with a real zero.
                row.push_back(px.Field(i) == "NULL" ? N() : I(px.FieldAsInteger(i)));
                break;
            case Date:
            case Time: {
                // The text can't tell an empty date, which reads as "30.12.1899" instead of
                // "NULL", so emptiness is taken from the out parameter of FieldAsNumber.
                const double v = px.FieldAsNumber(i, &empty);
                row.push_back(empty ? N() : I(qint64(v)));
                break;
            }
            // Number, Currency and Timestamp end up here and stay doubles. An empty one is again
            // known only by the flag, because its value could as well be a stored zero.
            default: {
                const double v = px.FieldAsNumber(i, &empty);
                row.push_back(empty ? N() : R(v));
                break;
            }
            }
        }
        rows.push_back(row);
        px.Next();
    }
    return rows;
}

// Used for failure messages only. 17 significant digits tell any two different doubles apart, and
// the hex form shows bytes that would not print.
QString describe(const TValue &v)
{
    switch (v.Kind) {
    case TValue::kNull: return QStringLiteral("null");
    case TValue::kInt: return QString::number(v.Int);
    case TValue::kReal: return QString::number(v.Real, 'g', 17);
    case TValue::kText: return QString::fromLatin1(v.Text.toHex());
    }
    return QString();
}

// The size checks are ASSERTs because the indexing below relies on them; they leave this function,
// not the calling test. Cells are compared with EXPECT so that one run reports every differing
// field.
void expectSameRows(const std::vector<TRow> &ours, const std::vector<TRow> &theirs)
{
    ASSERT_EQ(ours.size(), theirs.size());
    for (size_t r = 0; r < ours.size(); ++r) {
        ASSERT_EQ(ours[r].size(), theirs[r].size());
        for (size_t c = 0; c < ours[r].size(); ++c)
            EXPECT_TRUE(ours[r][c] == theirs[r][c])
                << "record " << r << " field " << c << ": ours " << describe(ours[r][c]).toStdString() << ", pxlib "
                << describe(theirs[r][c]).toStdString();
    }
}

// Gives one record more than asked for: the loop adds the requested rows and a row of limits
// follows, so allTypes(400) has 401.
TTable allTypes(int rows)
{
    TTable t;
    // The order of the fields is the order of the values in each row below, including the row of
    // eleven nulls; a new field needs a value in all three places.
    t.Fields = {{"Name", Alpha, 30}, {"Datum", Date, 4},     {"Kurz", Short, 2},    {"Lang", Long, 4},
                {"Betrag", Currency, 8}, {"Zahl", Number, 8}, {"Ja", Logical, 1},   {"Zeit", Time, 4},
                {"Stempel", Timestamp, 8}, {"Nr", AutoInc, 4}, {"Roh", Bytes, 6}};
    for (int i = 0; i < rows; ++i) {
        // Every seventh record has empty fields; the others run through negatives and extremes.
        if (i % 7 == 3) {
            t.Rows.push_back({N(), N(), N(), N(), N(), N(), N(), N(), N(), N(), N()});
            continue;
        }
        const int sign = i % 2 ? -1 : 1;
        // The moduli keep each value in its type's range: days stop at 28 to suit every month,
        // shorts stay within 32766 either way, and times below the 86400000 ms of a day. Record 1,
        // for example, gets 1991-02-02, -97, -1000003 and -1.35.
        t.Rows.push_back({T(QStringLiteral("Müller %1").arg(i)), D(1990 + i % 40, 1 + i % 12, 1 + i % 28),
                          I(sign * (i * 97 % 32767)), I(sign * (i * 1000003LL % 2147483647)), R(sign * (i + 0.35)),
                          R(sign * i * 1.0e-3 / 7.0), I(i % 3 == 0 ? 1 : 0), I((i * 7919) % 86400000),
                          R(63000000000000.0 + i * 1000.0), I(i + 1), B(QByteArray("ab\x01\xff", 4))});
    }
    // The negatives stop one above the type's minimum. With the top bit inverted, -32768 itself
    // would be stored as two zero bytes. The date is one day after the 1899-12-30 that an empty
    // date reads as.
    t.Rows.push_back({T(QStringLiteral("Grenzen")), D(1899, 12, 31), I(-32767), I(-2147483647), R(-1.5),
                      R(-1e300), I(1), I(0 + 1), R(-5.0), I(2147483647), B("x")});
    return t;
}

} // namespace

TEST(Paradox, EveryTypeOverManyBlocksReadsAsPxlibReadsIt)
{
    const QString folder = TestSupport::NewTempDir();
    const QString file = written(folder, QStringLiteral("Alles.db"), allTypes(400));
    QString error;
    // pxlib's own reading is the reference, not the rows handed to Write, so rounding or padding
    // done on writing can't cause a difference. The count of 401 is checked first to rule out a
    // failed read-back.
    const std::vector<TRow> theirs = ReadBack(file, &error);
    ASSERT_EQ(theirs.size(), 401u) << error.toStdString();

    TParadox px;
    px.SetTableName(file);
    ASSERT_TRUE(px.Open());
    EXPECT_EQ(px.RecordCount(), 401);
    EXPECT_EQ(px.ParadoxVersion(), QStringLiteral("Version 7.x"));
    const QByteArray bytes = readAll(file);
    // The block count comes from the raw header word at offset 12, independent of the reader under
    // test. With at least three blocks the walk has to follow the links between them.
    const int blocks = get16(bytes, 12);
    EXPECT_GE(blocks, 3) << "the table must span several blocks";
    expectSameRows(readOurs(px), theirs);
}

TEST(Paradox, StoredFormOfNegativesAndTheirTexts)
{
    const QString folder = TestSupport::NewTempDir();
    TTable t;
    t.Fields = {{"Zahl", Number, 8}, {"Kurz", Short, 2}, {"Betrag", Currency, 8}};
    t.Rows = {{R(-1.5), I(-3), R(-12.35)}, {R(2.25), I(7), R(0.0)}};
    const QString file = written(folder, QStringLiteral("Neg.db"), t);
    const QByteArray bytes = readAll(file);
    // The word at offset 2 is the header's length, and the first block starts with 6 bytes of its
    // own before its records. There, -1.5 (BFF8000000000000) inverted gives 4007FFFFFFFFFFFF.
    const int data = get16(bytes, 2) + 6;
    // What pxlib stores: a negative double with all bits inverted, a short with the top bit.
    EXPECT_EQ(bytes.mid(data, 8).toHex(), QByteArray("4007ffffffffffff"));
    // The short follows the 8-byte number: -3 is FFFD, and with the top bit inverted 7FFD.
    EXPECT_EQ(bytes.mid(data + 8, 2).toHex(), QByteArray("7ffd"));

    TParadox px;
    px.SetTableName(file);
    px.Open();
    // No First is needed, since Open already stands on the first record.
    EXPECT_EQ(px.FieldAsString(QStringLiteral("Zahl")), QStringLiteral("-1.5"));
    EXPECT_EQ(px.FieldAsInteger(QStringLiteral("Kurz")), -3);
    EXPECT_EQ(px.FieldAsString(QStringLiteral("Betrag")), QStringLiteral("-12.35"));
    EXPECT_DOUBLE_EQ(px.FieldAsFloat(QStringLiteral("Betrag")), -12.35);
    // FieldAsInteger of an 8-byte value rounds halves to even.
    EXPECT_EQ(px.FieldAsInteger(QStringLiteral("Zahl")), -2);
    ASSERT_TRUE(px.Next());
    EXPECT_EQ(px.FieldAsInteger(QStringLiteral("Zahl")), 2);
    EXPECT_EQ(px.FieldAsString(QStringLiteral("Betrag")), QStringLiteral("0"));
    // The default locale decides the decimal sign of FieldAsString. FieldAsFloat has to give 2.25
    // under the comma locale as well, so it must not stumble over its own text form.
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    EXPECT_EQ(px.FieldAsString(QStringLiteral("Zahl")), QStringLiteral("2,25"));
    EXPECT_DOUBLE_EQ(px.FieldAsFloat(QStringLiteral("Zahl")), 2.25);
    // This locale writes a decimal point, so tests running later in the same process that expect
    // texts such as "-0.5" don't inherit the comma.
    QLocale::setDefault(QLocale(QStringLiteral("de_CH")));
    EXPECT_FALSE(px.Next());
}

TEST(Paradox, EmptyValuesAndLogicals)
{
    const QString folder = TestSupport::NewTempDir();
    TTable t;
    t.Fields = {{"Lang", Long, 4}, {"Kurz", Short, 2}, {"Nr", AutoInc, 4}, {"Datum", Date, 4}, {"Ja", Logical, 1},
                {"Zahl", Number, 8}, {"Zeit", Time, 4}};
    // One record of nulls, then two of ordinary values. The index of a record here is also the
    // index into the text and integer arrays of the cases below.
    t.Rows = {{N(), N(), N(), N(), N(), N(), N()},
              {I(5), I(-1), I(9), D(2024, 1, 15), I(0), R(3), I(((8 * 60) + 30) * 60000)},
              {I(-7), I(0), I(1), D(2000, 2, 29), I(1), R(-0.5), I(1000)}};
    const QString file = written(folder, QStringLiteral("Leer.db"), t);
    // A logical of pxlib is 0x80 for false; 0x81 is true. Patch the third record to 0x81 to be
    // independent of what pxlib writes for 1.
    QByteArray bytes = readAll(file);
    // The word at offset 0 is the record length, here 4+2+4+4+1+8+4 = 27. The logical lies behind
    // the first four fields, at 4+2+4+4 = 14 within its record.
    const int rec = get16(bytes, 0);
    const int data = get16(bytes, 2) + 6;
    EXPECT_EQ(uchar(bytes[data + rec + 14]), 0x80);
    bytes[data + 2 * rec + 14] = char(0x81);
    writeAll(file, bytes);

    struct Case {
        const char *field;
        QString text[3];
        qint64 integer[3];
    };
    // Dates count days from 1899-12-30, so 2024-01-15 is 45306; times count milliseconds, so 08:30
    // is 510 * 60000 = 30600000. An empty Date or Number reads as its zero value instead of
    // "NULL", and -0.5 rounds to the even 0.
    const Case cases[] = {
        {"Lang", {"NULL", "5", "-7"}, {0, 5, -7}},
        {"Kurz", {"NULL", "-1", "0"}, {0, -1, 0}},
        {"Nr", {"NULL", "9", "1"}, {0, 9, 1}},
        {"Datum", {"30.12.1899", "15.01.2024", "29.02.2000"}, {0, 45306, 36585}},
        {"Ja", {"NULL", "False", "True"}, {0, 0, 1}},
        {"Zahl", {"0", "3", "-0.5"}, {0, 3, 0}},
        {"Zeit", {"NULL", "08:30:00", "00:00:01"}, {0, 30600000, 1000}},
    };
    TParadox px;
    px.SetTableName(file);
    px.Open();
    for (int r = 0; r < 3; ++r) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.field) + " record " + std::to_string(r));
            const QString name = QString::fromLatin1(c.field);
            EXPECT_EQ(px.FieldAsString(name), c.text[r]);
            EXPECT_EQ(px.FieldAsInteger(name), c.integer[r]);
            // Null is expected exactly where the text is "NULL". The empty date and the empty
            // number of record 0 therefore have to report that they are not null.
            EXPECT_EQ(px.FieldIsNull(name), c.text[r] == QLatin1String("NULL"));
        }
        if (r == 0) {
            // The two conversions differ on an empty long: FieldAsInteger gives 0, as checked
            // above, while FieldAsFloat raises.
            EXPECT_THROW(px.FieldAsFloat(QStringLiteral("Lang")), std::invalid_argument);
            EXPECT_EQ(px.FieldAsDateTime(QStringLiteral("Datum")), QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
        }
        if (r == 1) {
            EXPECT_EQ(px.FieldAsDateTime(QStringLiteral("Datum")), QDateTime(QDate(2024, 1, 15), QTime(0, 0)));
        }
        px.Next();
    }
    // The third Next stepped past the last record; Eof is not yet true while the cursor stands on
    // that record.
    EXPECT_TRUE(px.Eof());
}

TEST(Paradox, TextsThroughTheTablesCodePage)
{
    struct Case {
        int codePage;
        QByteArray stored;
    };
    // The same letter has different bytes, ü being FC in 1252 but 81 in 850 and 437. Each case
    // thus fails if the reader ignores the code page stored in its table.
    const Case cases[] = {
        {1252, QByteArray("M\xfcller \x80 O'Neil")},
        {850, QByteArray("M\x81ller \xd5 O'Neil")}, // 0xD5 is the euro sign in 858, a dotless i in 850
        {437, QByteArray("M\x81ller \x9c O'Neil")},
    };
    // Matched to the cases by position, so both lists have to be changed together.
    const QString expected[] = {QStringLiteral("Müller € O'Neil"), QStringLiteral("Müller ı O'Neil"),
                                QStringLiteral("Müller £ O'Neil")};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].codePage);
        const QString folder = TestSupport::NewTempDir();
        TTable t;
        t.CodePage = cases[i].codePage;
        t.Fields = {{"LastName", Alpha, 30}};
        t.Rows = {{B(cases[i].stored)}};
        const QString file = written(folder, QStringLiteral("PersTab.db"), t);
        TParadox px;
        px.SetTableName(file);
        px.Open();
        EXPECT_EQ(px.CodePage(), cases[i].codePage);
        // Field gives the stored bytes as they are; only FieldAsString and FieldAsQuotedString go
        // through the code page. The lower-case name on the next line also shows that field lookup
        // ignores case.
        EXPECT_EQ(px.Field(0), cases[i].stored);
        EXPECT_EQ(px.FieldAsString(QStringLiteral("lastname")), expected[i]);
        // Quoting wraps the decoded text in apostrophes and doubles those inside, giving 'Müller €
        // O''Neil'. QString(expected[i]) makes a copy because replace changes its object and the
        // array is const.
        EXPECT_EQ(px.FieldAsQuotedString(QStringLiteral("LastName")), QLatin1Char('\'') + QString(expected[i]).replace(
                                                                                           QStringLiteral("'"), QStringLiteral("''")) + QLatin1Char('\''));
    }
}

TEST(Paradox, NamesInfoAndRecordCounts)
{
    const QString folder = TestSupport::NewTempDir();
    TTable t;
    t.Fields = {{"PersonID", Long, 4}, {"Name", Alpha, 12}, {"Saldo", Number, 8}};
    t.Rows = {{I(4), T(QStringLiteral("Eins")), R(1)}};
    const QString one = written(folder, QStringLiteral("Eins.db"), t);
    // The second table has the same fields but no records, for the checks on an empty table at the
    // end.
    t.Rows.clear();
    const QString none = written(folder, QStringLiteral("Keins.db"), t);

    TParadox px;
    px.SetTableName(one);
    ASSERT_TRUE(px.Open());
    EXPECT_EQ(px.FieldIndex(QStringLiteral("personid")), 0);
    EXPECT_EQ(px.FieldIndex(QStringLiteral("SALDO")), 2);
    // A name has to match in full: "Person" is only the start of "PersonID" and gives -1.
    EXPECT_EQ(px.FieldIndex(QStringLiteral("Person")), -1);
    EXPECT_EQ(px.FieldName(1), QStringLiteral("Name"));
    EXPECT_EQ(px.FieldName(3), QStringLiteral("<error>"));
    EXPECT_EQ(px.FieldInfo(), QStringLiteral("[0]PersonID:integer|[1]Name:string[12]|[2]Saldo:number"));
    // RecLen is the sum of the field sizes, 4+12+8 = 24. Next and Prev are 0 because the only
    // block has no neighbours, and Last is 0 although the block holds a record. The block size is
    // pxlib's choice, so it is taken from the reader.
    EXPECT_EQ(px.TableInfo(), QStringLiteral("Paradox Table: %1|Version 7.x|CodePage=1252|BlockSize=%2|NoFields=3|"
                                             "NoPrimaryFields=0|NoRecords=1|FirstDataBlock:RecLen=24,Next=0,Prev=0,"
                                             "Last=0|[0]PersonID:integer|[1]Name:string[12]|[2]Saldo:number")
                                  .arg(one)
                                  .arg(px.BlockSize()));
    // One record: there after Open and again after First.
    EXPECT_FALSE(px.Eof());
    EXPECT_EQ(px.FieldAsInteger(QStringLiteral("PersonID")), 4);
    // Next on the last record returns false and still moves the cursor off it. From there Field
    // raises, while FieldAsInteger quietly gives 0.
    EXPECT_FALSE(px.Next());
    EXPECT_TRUE(px.Eof());
    EXPECT_THROW(px.Field(0), EParadoxError);
    EXPECT_EQ(px.FieldAsInteger(0), 0);
    // First leads back from the end without a new Open.
    px.First();
    EXPECT_EQ(px.FieldAsString(QStringLiteral("Name")), QStringLiteral("Eins"));
    // Here the cursor is on a record again, so it is the field index 3, one past the last field,
    // that raises.
    EXPECT_THROW(px.Field(3), EParadoxError);
    px.Close();
    EXPECT_FALSE(px.Active());

    TParadox empty;
    empty.SetTableName(none);
    // An empty table opens successfully and is at its end at once, so a First/Eof/Next loop runs
    // zero times.
    ASSERT_TRUE(empty.Open());
    EXPECT_TRUE(empty.Eof());
    EXPECT_FALSE(empty.Next());
    EXPECT_EQ(empty.RecordCount(), 0);
}

TEST(Paradox, BlocksWithoutRecordsAndBrokenChainsEndTheWalk)
{
    const QString folder = TestSupport::NewTempDir();
    TTable t;
    t.Fields = {{"Nr", Long, 4}, {"Fuell", Alpha, 100}};
    for (int i = 1; i <= 100; ++i)
        t.Rows.push_back({I(i), T(QStringLiteral("Satz %1").arg(i))});
    const QString file = written(folder, QStringLiteral("Kette.db"), t);
    const QByteArray original = readAll(file);
    // Byte 5 counts the block size in units of 1024 bytes. After the 6 bytes of the block header,
    // a 4096-byte block would hold (4096 - 6) / 104 = 39 records of this table.
    const int rcd = get16(original, 0), hdr = get16(original, 2), blk = uchar(original[5]) * 1024;
    const int perBlock = (blk - 6) / rcd;
    ASSERT_GE(get16(original, 12), 3) << "three blocks at least";
    // Blocks are numbered from 1, as in their links: block 1 starts right behind the header.
    // Within a block, the word at 0 is the number of the next block and the word at 4 is Last.
    const auto blockAt = [&](int n) { return hdr + (n - 1) * blk; };

    const auto numbers = [](const QString &f) {
        TParadox px;
        px.SetTableName(f);
        px.Open();
        std::vector<qint64> out;
        // The limit of 1000 is ten times the records in the table, so a chain that runs in a
        // circle gives a wrong count instead of a test that never ends.
        for (px.First(); !px.Eof() && out.size() < 1000; px.Next())
            out.push_back(px.FieldAsInteger(0));
        return out;
    };
    std::vector<qint64> all;
    for (int i = 1; i <= 100; ++i)
        all.push_back(i);
    EXPECT_EQ(numbers(file), all);

    // pxlib empties the second block: its Last becomes negative, the chain still runs through it.
    {
        // The header stores the table's name and Open compares it with the file's, so copies go to
        // folders of their own and keep the name "Kette.db".
        QDir().mkpath(folder + QStringLiteral("/leer"));
        const QString f = folder + QStringLiteral("/leer/Kette.db");
        QFile::copy(file, f);
        // Record numbers start at 0, so perBlock is the first record of the second block. Each
        // deletion moves the next one into that place, and perBlock deletions empty the block.
        for (int i = 0; i < perBlock; ++i)
            ASSERT_TRUE(DeleteRecord(f, perBlock));
        const QByteArray b = readAll(f);
        // Without the cast to qint16 the word would be 0 to 65535 and never negative.
        ASSERT_LT(qint16(get16(b, blockAt(2) + 4)), 0);
        std::vector<qint64> expected;
        for (qint64 v : all)
            if (v <= perBlock || v > 2 * perBlock)
                expected.push_back(v);
        EXPECT_EQ(numbers(f), expected);
    }
    struct Case {
        const char *name;
        std::function<void(QByteArray &)> damage;
        size_t records;
    };
    // Each block is read once, so a link back to block 1 ends the walk after the blocks already
    // read: two in the first case, one where block 1 points at itself. A Last of 30000 is limited
    // to what fits in the block, and all 100 records still come.
    const Case cases[] = {
        {"next block comes back", [&](QByteArray &b) { put16(b, blockAt(2), 1); }, size_t(2 * perBlock)},
        {"next block beyond the file", [&](QByteArray &b) { put16(b, blockAt(1), 999); }, size_t(perBlock)},
        {"first block beyond the file", [&](QByteArray &b) { put16(b, 14, 999); }, 0},
        {"last record beyond the block", [&](QByteArray &b) { put16(b, blockAt(1) + 4, 30000); }, 100},
        {"block pointing at itself", [&](QByteArray &b) { put16(b, blockAt(1), 1); }, size_t(perBlock)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Damage is done to a fresh copy, so the cases don't add up.
        QByteArray b = original;
        c.damage(b);
        QDir().mkpath(folder + QStringLiteral("/kaputt"));
        const QString f = folder + QStringLiteral("/kaputt/Kette.db");
        writeAll(f, b);
        EXPECT_EQ(numbers(f).size(), c.records);
    }
}

TEST(Paradox, FilesThatAreNoReadableTableRaise)
{
    const QString folder = TestSupport::NewTempDir();
    TTable t;
    t.Fields = {{"Nr", Long, 4}, {"Name", Alpha, 20}};
    for (int i = 0; i < 40; ++i)
        t.Rows.push_back({I(i), T(QStringLiteral("x"))});
    const QString good = written(folder, QStringLiteral("Gut.db"), t);
    const QByteArray original = readAll(good);
    // Only the name in the header differs from that of the file, which is enough for Open to
    // refuse it.
    TTable wrongName = t;
    wrongName.StoredName = "Anders.DB";
    const QByteArray renamed = readAll(written(folder, QStringLiteral("Name.db"), wrongName));
    TTable secret = t;
    secret.Password = "geheim";
    const QByteArray encrypted = readAll(written(folder, QStringLiteral("Geheim.db"), secret));
    // Makes sure the password took effect: a file without encryption has zeros in these four
    // bytes, and the case below would then test nothing.
    ASSERT_NE(encrypted.mid(92, 4), QByteArray(4, '\0'));

    struct Case {
        const char *file;
        std::function<QByteArray()> content;
        QString message; // %1: the file's path
    };
    // Each message depends on the one change made: 13 is reported as 0D, block size 8 as 8 * 1024
    // = 8192, and the text file has 21 bytes. A nullptr content means that no file is written.
    const Case cases[] = {
        {"Fehlt.db", nullptr, QStringLiteral("TParadox: Database file missing \"%1\"")},
        {"Text.db", [] { return QByteArray("Das ist keine Tabelle"); },
         QStringLiteral("TParadox: Unable to open database \"%1\" - the file ends after 21 bytes, within its header")},
        {"V13.db", [&] { QByteArray b = original; b[57] = 13; return b; },
         QStringLiteral("Unexpected paradox file format. Unkown version number: 0D")},
        {"Block8.db", [&] { QByteArray b = original; b[5] = 8; return b; },
         QStringLiteral("Read block buffer to small:8192")},
        {"Name.db", [&] { return renamed; },
         QStringLiteral("Unexpected paradox file format. TableName Anders.DB does not match expected Name.db")},
        {"Kurz.db", [&] { return original.left(original.size() - 100); },
         QStringLiteral("TParadox: Unable to open database \"%1\" - the file ends after %2 of %3 bytes")},
        {"Geheim.db", [&] { return encrypted; }, QStringLiteral("TParadox: Encrypted table \"%1\" can not be read")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        // Copies of "Gut.db" keep its name, which the header stores.
        const QString sub = folder + QLatin1Char('/') + QString::fromLatin1(c.file).section(QLatin1Char('.'), 0, 0);
        QDir().mkpath(sub);
        // These three have to be called "Gut.db", or the check of the stored name could raise
        // before the error the case is about. The others either store their own name or fail for
        // their own reason.
        const bool copy = std::string(c.file) == "V13.db" || std::string(c.file) == "Block8.db" ||
                          std::string(c.file) == "Kurz.db";
        const QString file = sub + QLatin1Char('/') + (copy ? QStringLiteral("Gut.db") : QString::fromLatin1(c.file));
        if (c.content)
            writeAll(file, c.content());
        QString message = c.message;
        // The path is filled in first because arg replaces the lowest marker left; the two sizes
        // then go to %2 and %3. Messages without markers are left alone.
        if (message.contains(QLatin1String("%1")))
            message = message.arg(file);
        if (message.contains(QLatin1String("%2")))
            message = message.arg(original.size() - 100).arg(original.size());
        TParadox px;
        px.SetTableName(file);
        try {
            px.Open();
            // Reached only if Open returns, even with false: these files have to raise.
            ADD_FAILURE() << "opened";
        } catch (const EParadoxError &e) {
            EXPECT_EQ(e.Message(), message);
        }
        // A failed Open leaves the reader closed and at its end, so a caller that goes on to loop
        // until Eof stops at once.
        EXPECT_FALSE(px.Active());
        EXPECT_TRUE(px.Eof());
    }
}

TEST(Paradox, VersionTextsAndTheOlderHeaderLayout)
{
    const QString folder = TestSupport::NewTempDir();
    TTable t;
    t.Fields = {{"PersonID", Long, 4}, {"Name", Alpha, 20}, {"Saldo", Number, 8}};
    for (int i = 0; i < 5; ++i)
        t.Rows.push_back({I(i * 11), T(QStringLiteral("Person %1").arg(i)), R(i - 2.5)});
    const QString source = written(folder, QStringLiteral("Alt.db"), t);
    const QByteArray original = readAll(source);
    // Both the bytes and pxlib's rows are taken before the loop, because the loop overwrites this
    // very file.
    const std::vector<TRow> theirs = ReadBack(source);

    struct Case {
        int version;
        int ext;
        const char *text;
    };
    // The version text depends on the pair of numbers. An extended value that does not suit the
    // version adds a question mark and the value in hex: 300 gives ?012C, and 268 is in order for
    // version 12 but gives ?010C for 11.
    const Case cases[] = {
        {3, 0, "Version 3.0"},       {4, 0, "Version 3.5"},         {5, 261, "Version 4.x"},
        {9, 265, "Version 4.x"},     {7, 300, "Version 4.x?012C"},  {10, 266, "Version 5.x"},
        {11, 268, "Version 5.x?010C"}, {12, 268, "Version 7.x"},    {12, 269, "Version 7.x?010D"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        QByteArray b = original;
        b[57] = char(c.version);
        // The replacement is as long as what it replaces, so the 32 bytes from 88 to 119 drop out
        // while the file's length and the place of the data blocks stay the same. Zeros at 37 to
        // 40 mark the file as not encrypted.
        if (c.version < 5) {
            // Files before version 5 have no extended header: the descriptors start at 88, and
            // offset 37 is the encryption word.
            b.replace(88, 1024, b.mid(120, 1024));
            b[37] = b[38] = b[39] = b[40] = 0;
        } else {
            put16(b, 88, c.ext);
        }
        // The name stays "Alt.db" because the header still carries it.
        const QString file = QDir(folder).filePath(QStringLiteral("Alt.db"));
        writeAll(file, b);
        // The older layout is made by hand here, so pxlib has to confirm it first. A later
        // difference is then down to our reader, not to a badly built file.
        if (c.version < 5) {
            QString error;
            const std::vector<TRow> back = ReadBack(file, &error);
            ASSERT_TRUE(back == theirs) << "pxlib reads the derived file differently: " << error.toStdString();
        }
        TParadox px;
        px.SetTableName(file);
        ASSERT_TRUE(px.Open());
        EXPECT_EQ(px.ParadoxVersion(), QString::fromLatin1(c.text));
        // The older layout has no extended header to give a code page, so the reader reports 0.
        EXPECT_EQ(px.CodePage(), c.version < 5 ? 0 : 1252);
        expectSameRows(readOurs(px), theirs);
    }
}

TEST(Paradox, FindKeyThroughATwoLevelIndex)
{
    // The folder has a dot in its name, the index is spelt "PX".
    const QString folder = TestSupport::NewTempDir() + QStringLiteral("/alt.daten");
    QDir().mkpath(folder);
    TTable t;
    // The first field becomes the key, and pxlib writes an index file next to the table.
    t.PrimaryKeys = 1;
    t.Fields = {{"Schluessel", Long, 4}, {"Fuell", Alpha, 130}};
    const int count = 6000;
    // Keys in steps of 10 leave gaps, so that the search can also be tried with values between two
    // records.
    for (int i = 1; i <= count; ++i)
        t.Rows.push_back({I(10 * i), T(QStringLiteral("Satz %1").arg(i))});
    const QString file = written(folder, QStringLiteral("Index.db"), t);
    const QString index = TParadox::PrimaryIndexFileOf(file);
    ASSERT_EQ(index, QDir(folder).filePath(QStringLiteral("Index.PX")));
    const QByteArray header = readAll(index).left(120);
    ASSERT_EQ(int(uchar(header[32])), 2) << "pxlib wrote a one-level index; the test needs two";
    EXPECT_EQ(get16(header, 35), 0); // pxlib leaves the key-field count of its index empty

    TParadox px;
    px.SetTableName(file);
    ASSERT_TRUE(px.Open());
    EXPECT_EQ(px.KeyFields(), 1);
    // Covers the first and the last key and several between. FindKey has to leave the cursor on
    // the record itself, so that the other field fits and Next goes on to key + 10; only 60000 has
    // no successor.
    for (int key : {10, 20, 630, 640, 12340, 30000, 59990, 60000}) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(px.FindKey({longKey(key)}));
        EXPECT_EQ(px.FieldAsInteger(0), key);
        EXPECT_EQ(px.FieldAsString(QStringLiteral("Fuell")), QStringLiteral("Satz %1").arg(key / 10));
        if (key < 60000) {
            ASSERT_TRUE(px.Next());
            EXPECT_EQ(px.FieldAsInteger(0), key + 10);
        }
    }
    // Misses below the first key, in the gaps and above the last. -10 and 0 also check that the
    // stored form of the key sorts below 10.
    for (int key : {5, 15, 635, 60005, -10, 0}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(px.FindKey({longKey(key)}));
    }
    // The index blocks live in their own buffer: the walk from the first data block still
    // reads data after a search has loaded index block 1.
    px.FindKey({longKey(5)});
    px.First();
    EXPECT_EQ(px.FieldAsInteger(0), 10);
    // More values than key fields, and a table without an index file.
    EXPECT_FALSE(px.FindKey({longKey(10), QByteArray("x")}));
    // The table still opens without its index; only a search by key raises.
    QFile::remove(index);
    TParadox noIndex;
    noIndex.SetTableName(file);
    noIndex.Open();
    EXPECT_THROW(noIndex.FindKey({longKey(10)}), EParadoxError);
}

TEST(Paradox, PrimaryIndexNameReplacesOnlyTheLastExtension)
{
    const QString folder = TestSupport::NewTempDir() + QStringLiteral("/v1.12.daten");
    QDir().mkpath(folder);
    // Extra dots in the folder and in the table's name would give a wrong path if the name were
    // cut at its first dot.
    for (const char *name : {"Kost.en.PX", "Kost.en.px", "Pers.px"})
        writeAll(QDir(folder).filePath(QString::fromLatin1(name)), "x");
    // Either spelling of the extension is accepted, as both files exist here, or are one and the
    // same where the file system ignores case.
    EXPECT_TRUE(TParadox::PrimaryIndexFileOf(QDir(folder).filePath(QStringLiteral("Kost.en.db")))
                    .startsWith(QDir(folder).filePath(QStringLiteral("Kost.en."))));
    // The match ignores case, but the result has the spelling found on disk, not one built from
    // the table's name. If no index exists, the result is empty.
    EXPECT_EQ(TParadox::PrimaryIndexFileOf(QDir(folder).filePath(QStringLiteral("PERS.DB"))),
              QDir(folder).filePath(QStringLiteral("Pers.px")));
    EXPECT_EQ(TParadox::PrimaryIndexFileOf(QDir(folder).filePath(QStringLiteral("Jour.db"))), QString());
}

TEST(Paradox, LocateFindsFromTheCurrentRecordOn)
{
    const QString folder = TestSupport::NewTempDir();
    TTable t;
    t.Fields = {{"Nr", Long, 4}, {"Name", Alpha, 20}};
    t.Rows = {{I(1), T(QStringLiteral("Anna"))}, {I(2), T(QStringLiteral("Bruno"))}, {I(3), T(QStringLiteral("Anna"))}};
    const QString file = written(folder, QStringLiteral("Suche.db"), t);
    TParadox px;
    px.SetTableName(file);
    px.Open();
    // The search includes the current record, which is why record 1 is found without moving. The
    // Next below is needed to get to the second "Anna".
    ASSERT_TRUE(px.Locate({1}, {QByteArray("Anna")}));
    EXPECT_EQ(px.FieldAsInteger(0), 1);
    px.Next();
    ASSERT_TRUE(px.Locate({1}, {QByteArray("Anna")}));
    EXPECT_EQ(px.FieldAsInteger(0), 3);
    px.First();
    // Values are compared as text, even for the long field, and every given column has to match in
    // the same record.
    EXPECT_TRUE(px.Locate({0, 1}, {QByteArray("2"), QByteArray("Bruno")}));
    EXPECT_FALSE(px.Locate({0, 1}, {QByteArray("2"), QByteArray("Anna")}));
    // One column without a value for it finds nothing and doesn't raise.
    EXPECT_FALSE(px.Locate({0}, {}));
}

// Thousands of damaged copies of pxlib tables, from a fixed seed: each either reads to its end
// or raises EParadoxError, never crashes or loops (a walk longer than the file's blocks could
// hold fails the test).
TEST(Paradox, DamagedCopiesReadToTheEndOrRaise)
{
    const QString folder = TestSupport::NewTempDir();
    TTable keyed;
    keyed.PrimaryKeys = 1;
    keyed.Fields = {{"Nr", Long, 4}, {"Name", Alpha, 40}, {"Betrag", Currency, 8}, {"Datum", Date, 4},
                    {"Memo", Alpha, 20}, {"Ja", Logical, 1}, {"Zeit", Time, 4}};
    for (int i = 0; i < 300; ++i)
        keyed.Rows.push_back({I(i * 3), T(QStringLiteral("Eintrag %1").arg(i)), R(i * -1.25), D(2001, 1 + i % 12, 3),
                              T(QStringLiteral("Notiz")), I(i % 2), I(i * 1000)});
    // The source lies in a subfolder, so the damaged copies can have the same name, which the
    // header check demands, without overwriting it.
    QDir().mkpath(folder + QStringLiteral("/quelle"));
    const QString source = written(folder + QStringLiteral("/quelle"), QStringLiteral("Probe.db"), keyed);
    const QByteArray table = readAll(source);
    const QByteArray index = readAll(TParadox::PrimaryIndexFileOf(source));
    const QString file = QDir(folder).filePath(QStringLiteral("Probe.db"));
    const QString indexFile = QDir(folder).filePath(QStringLiteral("Probe.PX"));

    // The engine's sequence is fixed by the C++ standard. Taking remainders instead of using a
    // library distribution keeps the rounds the same on every platform, so a reported round can be
    // repeated.
    std::mt19937 random(20260518);
    int opened = 0, raised = 0;
    for (int round = 0; round < 3000; ++round) {
        QByteArray b = table;
        QByteArray x = index;
        // Rounds 4, 9, 14 and so on damage the index, the others the table. Both files are written
        // anew each round, so no damage carries over.
        QByteArray &target = round % 5 == 4 ? x : b;
        // The remainder is taken while the number is still unsigned; casting first could give
        // negative values.
        const int kind = int(random() % 4);
        const int flips = 1 + int(random() % 8);
        // Most damage lands where it matters: the header, the descriptors and block headers.
        for (int i = 0; i < flips; ++i) {
            int at;
            switch (kind) {
            case 0: at = int(random() % 120); break;
            case 1: at = 120 + int(random() % 400); break;
            default: at = int(random() % target.size()); break;
            }
            target[at] = char(random() % 256);
        }
        // Kind 3 also cuts off the file in half of its rounds, about one round in eight overall,
        // possibly down to nothing.
        if (kind == 3 && random() % 2)
            target.truncate(int(random() % target.size()));
        writeAll(file, b);
        writeAll(indexFile, x);
        // Every block is read once and every record takes bytes of its own: a walk never
        // yields more records than the file has bytes.
        const size_t limit = size_t(b.size()) + 1;
        TParadox px;
        px.SetTableName(file);
        try {
            px.Open();
            ++opened;
            size_t records = 0;
            for (px.First(); !px.Eof(); px.Next()) {
                ASSERT_LT(++records, limit) << "round " << round;
                // The continue still runs px.Next(). The undamaged table has 300 records, so 400
                // is only passed where damage makes the walk longer.
                if (records > 400)
                    continue; // the decoding is tried on the first records, the walk goes to the end
                // The results are dropped, as damaged bytes have no right value. What counts is
                // that each call returns or raises EParadoxError; any other exception escapes the
                // catch and fails the test.
                for (int f = 0; f < px.FieldCount(); ++f) {
                    px.FieldAsString(f);
                    px.FieldAsInteger(f);
                    px.FieldAsNumber(f);
                }
            }
            px.TableInfo();
            // The table's keys are multiples of 3 up to 897, so random values below 900 give both
            // hits and misses in a possibly damaged index.
            px.FindKey({longKey(int(random() % 900))});
        } catch (const EParadoxError &) {
            // A round that opens and raises later counts in both numbers, so the two need not add
            // up to 3000.
            ++raised;
        }
    }
    // Both outcomes occur; the damage is neither all harmless nor all fatal.
    EXPECT_GT(opened, 100);
    EXPECT_GT(raised, 100);
}
