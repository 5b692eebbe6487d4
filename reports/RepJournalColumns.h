#pragma once
// The columns the journal reports share (cost-unit, person and combined report): date, start,
// end, one or two name columns (person, cost unit), the text, the category short code and the
// time, as captions in the column header and fields in the detail band, laid out by the rules of
// the report base each time a page begins.
#include "reports/ReportEngine.h"

#include <QStringList>
#include <QVector>

class TJournalColumns {
public:
    // Design sizes (report pixels).
    static constexpr int DateDesignWidth = 60;
    static constexpr int CatWidth = 40;
    static constexpr int TimeWidth = 60;
    static constexpr int TextDesignHeight = 21;
    static constexpr int ColumnHeaderHeight = 20;

    // Adds the captions and fields; NameCaptions are the name columns after the end column.
    void Build(TReport &Report, const QStringList &NameCaptions);

    // Lays the columns out over the band width: the time column at the right edge, the
    // category column left of it when categories are used, the name columns of NameWidths
    // (0 hides one) after the start and end columns, the text filling the rest. Gap is the
    // room between columns (2, the combined report 1).
    void Layout(double BandWidth, bool TimePrint, int Gap, const QVector<int> &NameWidths, bool UseCat);
    // The detail band's height for that many text lines; the text and name fields take it.
    void SetTextLines(TReport &Report, int NoTextLine);
    static int DetailHeightFor(int NoTextLine);

    // Left edge of the time column and of the text column (for the footers' rules and fields).
    double TimeLeft() const { return fTimeLeft; }

    TReportText *CapDate = nullptr, *CapFrom = nullptr, *CapTo = nullptr, *CapText = nullptr, *CapCat = nullptr,
                *CapTime = nullptr;
    QVector<TReportText *> CapNames;
    TReportText *Date = nullptr, *From = nullptr, *To = nullptr, *Text = nullptr, *Cat = nullptr, *Time = nullptr;
    QVector<TReportText *> Names;

private:
    double fTimeLeft = 0;
};

// A total line of a group footer or summary: a rule over the time column (or the whole band),
// the caption "Total" left of it, the value in the time column and a name or summary field
// from the left edge to 10 before the caption, as high as its lines and growing with them.
class TJournalTotalLine {
public:
    static constexpr int CaptionWidth = 45;
    static constexpr int LineHeight = 18;

    void Build(TReportBand &Band, const QString &Prefix, bool Bold);
    void Layout(double BandWidth, double TimeLeft, double TimeWidth, bool FullRule, double Top);
    double NameWidth() const { return fNameWidth; }

    TReportShape *Rule = nullptr;
    TReportText *Caption = nullptr;
    TReportText *Value = nullptr;
    TReportText *Name = nullptr;

private:
    double fNameWidth = 0;
};

