#pragma once
// Paradox tables written and read back by pxlib, a reader and writer that has nothing to do with
// ours: the tests of the table reader compare with it, and the first-generation folders of the
// migration tests and benchmarks are written with it.
#include <QByteArray>
#include <QString>

#include <map>
#include <vector>

namespace PxWriter {

enum TType : int {
    Alpha = 1, Date = 2, Short = 3, Long = 4, Currency = 5, Number = 6, Logical = 9, Memo = 12,
    Time = 20, Timestamp = 21, AutoInc = 22, BCD = 23, Bytes = 24
};

struct TField {
    QByteArray Name;
    int Type = Alpha;
    int Len = 0;
};

// One value: empty, an integer (dates as the program's day numbers, times in milliseconds,
// logicals 0 or 1), a floating-point number, or bytes (texts in the table's code page).
struct TValue {
    enum TKind { kNull, kInt, kReal, kText } Kind = kNull;
    qint64 Int = 0;
    double Real = 0;
    QByteArray Text;
    bool operator==(const TValue &o) const
    {
        return Kind == o.Kind && Int == o.Int && (Real == o.Real || (Real != Real && o.Real != o.Real)) && Text == o.Text;
    }
};
inline TValue N() { return {}; }
inline TValue I(qint64 v) { TValue x; x.Kind = TValue::kInt; x.Int = v; return x; }
inline TValue R(double v) { TValue x; x.Kind = TValue::kReal; x.Real = v; return x; }
inline TValue B(const QByteArray &v) { TValue x; x.Kind = TValue::kText; x.Text = v; return x; }
// A text in Windows-1252.
TValue T(const QString &text);
// A date as the program's day number.
TValue D(int year, int month, int day);

using TRow = std::vector<TValue>;

struct TTable {
    std::vector<TField> Fields;
    std::vector<TRow> Rows;
    int CodePage = 1252;
    int PrimaryKeys = 0;       // the first fields form the key; > 0 also writes the .PX file
    QByteArray Password;       // encrypts the table
    QByteArray StoredName;     // the table name in the header; empty: the file name
};

// Writes the table (and its primary index "<name>.PX" when it has key fields). Returns an
// error text, empty on success.
QString Write(const QString &File, const TTable &Table);

// The records as pxlib reads them; error receives its complaint.
std::vector<TRow> ReadBack(const QString &File, QString *Error = nullptr);

// Deletes record RecNo (from 0) with pxlib. False when pxlib refused.
bool DeleteRecord(const QString &File, int RecNo);

// Days between 1 January of the year 1 and 30 December 1899, the base of Paradox dates.
constexpr qint64 DayOffset = 693594;

} // namespace PxWriter

// The tables of Horalog 1.12 in its data folder, field by field as version 1.12 wrote them. The
// texts are short enough that pxlib chooses blocks of at most 3 KiB, as version 1.12's tables
// had (pxlib goes to 16 KiB blocks from records of about 140 bytes on).
namespace FirstGen {

PxWriter::TTable WorkTab();  // WorkCat, Text, ShortText
PxWriter::TTable PersTab();  // PersonID, FirstName, LastName, ID, Address1, Address2, Style, SaldoTime, SaldoDate
PxWriter::TTable UserTab();  // UserName, Passkey, KeyBit, PersonID
PxWriter::TTable PTimeTab(); // PersonID, Day0 ... Day6
PxWriter::TTable STimeTab(); // ActDate, PersonID, Day
PxWriter::TTable Groups();   // GroupID, Name, Parent
PxWriter::TTable CostTab();  // CostPos, GroupID, Color, Attrib, CostName, Address
PxWriter::TTable JourTab();  // ActDate, StartTime, EndTime, PersonID, CostPos, WorkCat, Text
PxWriter::TTable ExpTab();   // ActDate, PersonID, CostPos, BelegNo, Param1, Typ, Amount, Param2, Param3, Text, Param4

// The file names of the nine tables, as version 1.12 spelt them.
const std::vector<QString> &TableFiles();

// Writes a data folder: the given tables by file name ("JourTab.db"), every other one empty, and
// "VERS.DB" (version 12 unless VersDb is given). Returns an error text, empty on success.
QString WriteFolder(const QString &Folder, const std::map<QString, PxWriter::TTable> &Tables = {},
                    const QByteArray &VersDb = QByteArray());

} // namespace FirstGen
