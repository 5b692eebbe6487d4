/*
 * Holds a table of rows and walks it through callbacks that the report engine calls. SetRows
 * stores the rows and picks grouped or plain walking; BeforeReport then resets the cursor and the
 * sums and lays out the columns for the current settings. NextGroup and NextRow move the shared
 * index current, and the print handlers of the bands read the row it points to. Sums grow while
 * detail bands print, so the footer and the summary ask for them only in OnPrint. SetRows has to
 * come before the run, because a new report has no rows and no NextRow.
 */
#pragma once
// A report of the tests that drives the engine and the report base the way the journal reports
// do: a column header, optional groups with a header and a footer with a subtotal, a detail line
// of seven fields whose text wraps over NoTextLine lines, rows the report leaves out, alternating
// row colours and a summary with the total and the time per category.
#include "reports/RepBasisForm.h"
#include "reports/ReportStrings.h"

#include <QVector>

#include <vector>

namespace TestReports {

struct TRow {
    QString Group;       // rows of one group follow each other
    QString Date;
    QString Start;
    QString End;
    QString Person;
    QString Text;
    QString Cat;
    // Doubles as the index into catSums; a row with -1 counts in the totals but in no category.
    qint64 CatId = -1;
    qint64 Ticks = 0;
    bool Suppress = false; // the report leaves the row out
};

// Design heights of the test report's bands and fields (report pixels).
constexpr int ColumnHeaderHeight = 20;
constexpr int DetailTextDesignHeight = 21;
constexpr int GroupHeaderHeight = 26;
constexpr int GroupFooterHeight = 24;
constexpr int SummaryHeight = 30;

class TTestReport : public TFormRepBasis {
public:
    TTestReport(TDataMain *DataModule, TSettings *Settings, QObject *parent = nullptr)
        : TFormRepBasis(DataModule, Settings, parent)
    {
        SetReportType(ReportText::TypeCostUnit, true);
        const int w = static_cast<int>(QuickRep.BandWidth());
        QuickRep.ColumnHeader.Enabled = true;
        QuickRep.ColumnHeader.Height = ColumnHeaderHeight;
        QuickRep.ColumnHeader.Color = QColor(0xC0, 0xC0, 0xC0);
        const char *const captions[] = {"Datum", "Von", "Bis", "Personal", "Text", "Kat.", "Zeit "};
        // The rectangles stay empty here because layOut sets them at each start of a run. The
        // index c means the same column in captions, fields, values, lefts and widths: 4 is the
        // wrapping text, 6 the duration.
        for (int c = 0; c < 7; ++c)
            columns[c] = QuickRep.ColumnHeader.AddText(QStringLiteral("Caption%1").arg(c), QRectF(),
                                                        QString::fromLatin1(captions[c]));

        QuickRep.Detail.Height = DetailTextDesignHeight;
        for (int c = 0; c < 7; ++c)
            fields[c] = QuickRep.Detail.AddText(QStringLiteral("Field%1").arg(c), QRectF());
        fields[4]->WordWrap = true;
        fields[6]->Alignment = Qt::AlignRight | Qt::AlignTop;
        // Runs once per row the engine fetched and has side effects: it adds to the sums, so a
        // second call for the same row would count it twice.
        QuickRep.Detail.BeforePrint = [this](TReportBand &band, bool &print) {
            const TRow &row = rows[static_cast<size_t>(current)];
            // Leaves before the colour and the sums are touched, so a suppressed row neither
            // breaks the alternation of its neighbours nor counts in a total.
            if (row.Suppress) {
                print = false;
                return;
            }
            band.Color = NextRowColor();
            const QString values[] = {row.Date, row.Start, row.End, row.Person, row.Text, row.Cat,
                                      DurationText(false, row.Ticks)};
            for (int c = 0; c < 7; ++c)
                fields[c]->Caption = values[c];
            groupSum += row.Ticks;
            total += row.Ticks;
            if (row.CatId >= 0) {
                // Grows the vector to the highest id met so far, new places being 0. With an empty
                // vector and CatId 3 it gets four places, and only the last one receives the
                // ticks.
                if (catSums.size() <= row.CatId)
                    catSums.resize(static_cast<int>(row.CatId) + 1);
                catSums[static_cast<int>(row.CatId)] += row.Ticks;
            }
        };

        groupName = QuickRep.GroupHeader.AddText(QStringLiteral("GroupName"), QRectF(0, 2, w, 22));
        groupName->Font = ReportFont(13, true);
        QuickRep.GroupHeader.Height = GroupHeaderHeight;
        // Needs current to stand on a row of the new group. Straight after NextGroup it is still
        // the last row of the group before, or -1 for the first group, so NextRow has to run
        // before this handler. The subtotal is cleared here and must be cleared before the group's
        // first detail line adds to it.
        QuickRep.GroupHeader.BeforePrint = [this](TReportBand &band, bool &) {
            band.Color = ListBackground();
            RestartAlternation();
            groupName->Caption = rows[static_cast<size_t>(current)].Group;
            groupSum = 0;
        };
        QuickRep.GroupFooter.Height = GroupFooterHeight;
        QuickRep.GroupFooter.AddShape(QStringLiteral("GroupRule"), QRectF(w - 60, 1, 60, 1), TReportShape::HorizontalLine);
        groupTotal = QuickRep.GroupFooter.AddText(QStringLiteral("GroupTotal"), QRectF(w - 120, 3, 120, 18));
        groupTotal->Alignment = Qt::AlignRight | Qt::AlignTop;
        // The caption is built at print time, when the detail lines of the group have been added
        // to groupSum.
        groupTotal->OnPrint = [this](TReportText &, QString &value) {
            value = ReportText::Total + QLatin1Char(' ') + DurationText(false, groupSum);
        };

        QuickRep.Summary.Enabled = true;
        QuickRep.Summary.Height = SummaryHeight;
        QuickRep.Summary.AddShape(QStringLiteral("SummaryRule"), QRectF(0, 1, w, 1), TReportShape::HorizontalLine);
        summaryTotal = QuickRep.Summary.AddText(QStringLiteral("SummaryTotal"), QRectF(w - 160, 4, 160, 18));
        summaryTotal->Alignment = Qt::AlignRight | Qt::AlignTop;
        summaryTotal->OnPrint = [this](TReportText &, QString &value) {
            value = QStringLiteral("Gesamttotal ") + DurationText(false, total);
        };
        // Starts at 24, just below the total that ends at 4 + 18 = 22. The height is 0 because the
        // number of lines is known only when the text is built.
        catSummary = QuickRep.Summary.AddText(QStringLiteral("CatSummary"), QRectF(0, 24, w - 170, 0));
        catSummary->AutoStretch = true;
        catSummary->WordWrap = true;
        // CatSumText returns its line count through lines, which becomes the field's limit; sumCat
        // goes into both the text and the alignment, so the two stay in step.
        catSummary->OnPrint = [this](TReportText &self, QString &value) {
            int lines = 0;
            value = CatSumText(catSums, sumCat, false, catNames, lines);
            self.Alignment = CatSumAlignment(sumCat);
            self.MaxLines = lines;
        };

        // Makes a report repeatable: without the reset a second run would start behind the last
        // row with the old sums. Laying out here rather than in the constructor lets changes to
        // NoTextLine or TimePrt made in between take effect. groupStart needs no reset, since
        // NextGroup sets it before NextRow reads it.
        QuickRep.BeforeReport = [this] {
            current = -1;
            total = 0;
            groupSum = 0;
            catSums.clear();
            RestartAlternation();
            layOut();
        };
        QuickRep.RecordCount = 0;
    }

    // The rows; with Groups the report prints a group per run of equal Group texts.
    void SetRows(std::vector<TRow> Rows, bool Groups)
    {
        rows = std::move(Rows);
        // Suppressed rows are included in this count.
        QuickRep.RecordCount = static_cast<qint64>(rows.size());
        QuickRep.GroupHeader.Enabled = Groups;
        QuickRep.GroupFooter.Enabled = Groups;
        if (Groups) {
            // Only marks where the group starts and leaves current in front of it, so that NextRow
            // fetches the first row. For the groups A, A, B the starts are 0 and 2; the next call
            // gets 3, the size, and ends the report.
            QuickRep.NextGroup = [this] {
                // The next group begins at the row after the current one.
                groupStart = current + 1;
                if (groupStart >= static_cast<int>(rows.size()))
                    return false;
                current = groupStart - 1;
                return true;
            };
            QuickRep.NextRow = [this] {
                const int next = current + 1;
                if (next >= static_cast<int>(rows.size()))
                    return false;
                // The first row of a group is taken without a comparison, and later ones must
                // match it. With A, A, B and groupStart 0, next = 2 differs, so the call returns
                // false with current still 1, and NextGroup goes on from there.
                if (next > groupStart && rows[static_cast<size_t>(next)].Group !=
                                             rows[static_cast<size_t>(groupStart)].Group)
                    return false;
                current = next;
                return true;
            };
        } else {
            // Drops the handler left by an earlier call with Groups.
            QuickRep.NextGroup = nullptr;
            QuickRep.NextRow = [this] {
                if (current + 1 >= static_cast<int>(rows.size()))
                    return false;
                ++current;
                return true;
            };
        }
    }

    // The detail row is NoTextLine lines high, its text field too; the text wraps within it.
    void layOut()
    {
        const int h = DetailHeight(NoTextLine, DetailTextDesignHeight);
        QuickRep.Detail.Height = h;
        const int w = static_cast<int>(QuickRep.BandWidth());
        const int dateWidth = DateColumnWidth(60);
        const TTimeColumns t = TimeColumns(dateWidth, TimePrt, 2);
        const int person = PersColWidth();
        const int timeWidth = 55, catWidth = 40;
        const int textLeft = t.NextLeft + person + 2;
        // The columns are placed from the right edge, and the text gets what is left between. With
        // w = 700 the time starts at 645 and the category at 603; a text starting at 300 is then
        // 603 - 2 - 300 = 301 wide.
        const int catLeft = w - timeWidth - catWidth - 2;
        const int lefts[] = {0, t.StartLeft, t.EndLeft, t.NextLeft, textLeft, catLeft, w - timeWidth};
        const int widths[] = {dateWidth, t.StartWidth, t.EndWidth, person, catLeft - 2 - textLeft, catWidth, timeWidth};
        for (int c = 0; c < 7; ++c) {
            // Only the text uses the full row height; the other fields stay one line of 21 - 2 =
            // 19 at the top of the row.
            fields[c]->Geometry = QRectF(lefts[c], 1, widths[c], c == 4 ? h - 1 : DetailTextDesignHeight - 2);
            // A column that ends up without width is switched off together with its caption.
            fields[c]->Enabled = widths[c] > 0;
            columns[c]->Geometry = QRectF(lefts[c], 2, widths[c], ColumnHeaderHeight - 2);
            columns[c]->Enabled = widths[c] > 0;
        }
        fields[4]->MaxLines = NoTextLine;
    }

    std::vector<TRow> rows;
    int current = -1;
    int groupStart = 0;
    qint64 groupSum = 0;
    qint64 total = 0;
    QVector<qint64> catSums;
    // Neither this nor catNames is written in this class; a test sets them before the run.
    int sumCat = 0;
    TCatNames catNames;
    // Pointers to items made by the bands' AddText; they are not freed here.
    TReportText *columns[7] = {};
    TReportText *fields[7] = {};
    TReportText *groupName = nullptr;
    TReportText *groupTotal = nullptr;
    TReportText *summaryTotal = nullptr;
    TReportText *catSummary = nullptr;
};

} // namespace TestReports
