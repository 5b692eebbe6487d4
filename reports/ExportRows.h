#pragma once
// The export of journal and expense rows: comma-separated (CSV), tab-separated (TXT) or an HTML
// page, written line by line in Windows-1252, every line ending with CR LF. The row writer reads
// the rows with one query on the data module's connection (values bound) and filters them as the
// print dialog's criteria say; it needs no window, so the print dialog, the tests and the
// benchmark drive it alike. Main thread only.
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

class QIODevice;
class TDataMain;

// The file kinds, numbered as the filters of the save dialog.
enum TExportKind { ekCsv = 1, ekTxt = 2, ekHtml = 3 };

// What is exported: the criteria of the print dialog's active tab.
struct TExportCriteria {
    bool Expenses = false;        // expense rows ("Spesen" tab), else journal rows
    TExportKind Kind = ekCsv;
    bool DateFlag = true;         // a period: Start to End, both days included
    QDate Start, End;
    bool UseWorkCat = false;      // journal rows with their category
    bool DecimalHours = false;    // durations in hours and hundredths
    bool PersonTab = false;       // journal rows from the "Personal" tab, else "Kostenstelle"
    qint64 CostId = -1;           // a single cost unit (1 and more), else every one ...
    qint64 CostFolder = 0;        // ... or, above 0, the units of this folder and its subfolders
    qint64 PersId = -1;           // a single person ("Personal" tab, expense rows), -1 all
    bool PrintExpOne = false;     // journal rows of OwnPersonId only
    qint64 OwnPersonId = -1;
    QList<qint64> SuppressedPersons; // journal rows of these persons are left out
    QString FieldText;            // the text of the cost field or person list (HTML heading)
};

struct TExportResult {
    bool Ok = false;
    qint64 Rows = 0;      // rows written
    qint64 Unmapped = 0;  // characters Windows-1252 has no byte for, written as "?" (CSV, TXT)
    QString Error;        // why the rows could not be read or written
    bool WriteError = false;
};

// The field forms of the export.
namespace ExportFormat {
// A text in double quotes: characters from 32 up as they are, a double quote doubled; each line
// break (CR LF, a lone CR, a lone LF) one "|", any other control character a blank.
QString QuoteExportText(QStringView Text);
// A field the export writes without quotes: quoted as above when it holds the separator, a
// double quote or a line break.
QString Field(const QString &Value, QChar Separator);
// A time of day (ticks; an end of 0 is midnight) in the locale's long time format without its
// time zone, to the nearest second.
QString TimeOfDay(qint64 Ticks);
// A text of an HTML page: "&", "<" and ">" as entities, characters Windows-1252 has no byte for
// as numeric references, line breaks as CR LF.
QString Html(QStringView Text);
} // namespace ExportFormat

class TExportRowWriter {
public:
    TExportRowWriter(TDataMain &DataModule, const TExportCriteria &Criteria);

    // Writes the file into Out. Stops at the first error of the query or the device.
    TExportResult Write(QIODevice &Out);

    // The date and time at the foot of the HTML page; empty: now.
    std::function<QDateTime()> Now;
    // Rows read / rows of the query, 0..1.
    std::function<void(double Fraction)> Progress;

private:
    TDataMain &fDm;
    TExportCriteria fCriteria;
};
