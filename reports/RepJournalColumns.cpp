/*
 * Builds and positions the column set of a journal table and the total line that goes with it.
 * Build creates the captions and fields with empty geometry, and Layout gives them their places
 * for the current band width and options, so Build has to come first. SetTextLines sets the row
 * height separately; Layout keeps field heights that are already set, so the two can be called in
 * either order. The total line takes the time column's position as an argument, which lines its
 * value up under that column.
 */
#include "reports/RepJournalColumns.h"

#include "reports/RepBasisForm.h"
#include "reports/ReportStrings.h"

#include <algorithm>

// Appends to CapNames and Names, so it is meant to run once per object. The two lists stay
// parallel, one pair per entry of NameCaptions, and Layout relies on that.
void TJournalColumns::Build(TReport &Report, const QStringList &NameCaptions)
{
    TReportBand &header = Report.ColumnHeader;
    header.Enabled = true;
    header.Height = ColumnHeaderHeight;
    auto caption = [&header](const QString &name, const QString &text) {
        TReportText *t = header.AddText(name, QRectF(), text);
        t->Font = ReportFont(10, true);
        return t;
    };
    CapDate = caption(QStringLiteral("CapDate"), ReportText::ColDate);
    CapFrom = caption(QStringLiteral("CapFrom"), ReportText::ColFrom);
    CapTo = caption(QStringLiteral("CapTo"), ReportText::ColTo);
    for (int i = 0; i < NameCaptions.size(); ++i)
        CapNames << caption(QStringLiteral("CapName%1").arg(i), NameCaptions[i]);
    CapText = caption(QStringLiteral("CapText"), ReportText::ColText);
    CapCat = caption(QStringLiteral("CapCat"), ReportText::ColCategory);
    CapTime = caption(QStringLiteral("CapTime"), ReportText::ColTime);
    CapTime->Alignment = Qt::AlignRight | Qt::AlignTop;

    TReportBand &detail = Report.Detail;
    detail.Enabled = true;
    detail.Height = DetailHeightFor(1);
    auto field = [&detail](const QString &name) { return detail.AddText(name, QRectF()); };
    Date = field(QStringLiteral("Date"));
    From = field(QStringLiteral("From"));
    To = field(QStringLiteral("To"));
    for (int i = 0; i < NameCaptions.size(); ++i) {
        TReportText *t = field(QStringLiteral("Name%1").arg(i));
        t->WordWrap = true;
        Names << t;
    }
    Text = field(QStringLiteral("Text"));
    Text->WordWrap = true;
    Cat = field(QStringLiteral("Cat"));
    Time = field(QStringLiteral("Time"));
    Time->Alignment = Qt::AlignRight | Qt::AlignTop;
    if (TFormRepBasis::SmallTimeFont()) {
        From->Font = ReportFont(6);
        To->Font = ReportFont(6);
    }
}

// Line counts outside 1 to 20 are pulled to the nearest limit, so 0 gives a one-line row and 50 a
// row of 20 lines.
int TJournalColumns::DetailHeightFor(int NoTextLine)
{
    return TFormRepBasis::DetailHeight(std::clamp(NoTextLine, 1, 20), TJournalColumns::TextDesignHeight);
}

// Works from both ends: date, times and names from the left, time and category from the right,
// with the text filling the middle. If the time column were 60 wide, the category 80 and the gap
// 2, a band of 700 would put them at 640 and 558, and the text would end at 556, or at 638 without
// the category.
void TJournalColumns::Layout(double BandWidth, bool TimePrint, int Gap, const QVector<int> &NameWidths, bool UseCat)
{
    const int width = static_cast<int>(BandWidth);
    const int dateWidth = TFormRepBasis::DateColumnWidth(DateDesignWidth);
    const TFormRepBasis::TTimeColumns t = TFormRepBasis::TimeColumns(dateWidth, TimePrint, Gap);
    fTimeLeft = width - TimeWidth;
    const int catLeft = static_cast<int>(fTimeLeft) - Gap - CatWidth;
    const int textRight = UseCat ? catLeft - Gap : static_cast<int>(fTimeLeft) - Gap;

    // A negative width becomes 0 and switches off both caption and field, so a column squeezed out
    // by its neighbours vanishes instead of overlapping them.
    auto place = [](TReportText *caption, TReportText *field, double left, double w) {
        w = std::max(0.0, w);
        caption->Geometry = QRectF(left, 2, w, ColumnHeaderHeight - 2);
        caption->Enabled = w > 0;
        field->Geometry = QRectF(left, 1, w, field->Geometry.height() > 0 ? field->Geometry.height() : TextDesignHeight - 2);
        field->Enabled = w > 0;
    };
    place(CapDate, Date, 0, dateWidth);
    place(CapFrom, From, t.StartLeft, t.StartWidth);
    place(CapTo, To, t.EndLeft, t.EndWidth);
    double left = t.NextLeft;
    for (int i = 0; i < Names.size(); ++i) {
        // A name column without a given width counts as 0: it is hidden and takes no gap, so the
        // next column moves up to its place.
        const int w = i < NameWidths.size() ? NameWidths[i] : 0;
        place(CapNames[i], Names[i], left, w);
        if (w > 0)
            left += w + Gap;
    }
    place(CapText, Text, left, textRight - left);
    place(CapCat, Cat, catLeft, CatWidth);
    // This has to follow place, which enables the category by its width alone, whether or not it
    // is wanted.
    CapCat->Enabled = UseCat;
    Cat->Enabled = UseCat;
    place(CapTime, Time, fTimeLeft, TimeWidth);
}

void TJournalColumns::SetTextLines(TReport &Report, int NoTextLine)
{
    const int height = DetailHeightFor(NoTextLine);
    Report.Detail.Height = height;
    const double fieldHeight = height - 1;
    Text->Geometry.setHeight(fieldHeight);
    for (TReportText *name : Names)
        name->Geometry.setHeight(fieldHeight);
    // These columns hold a single line and keep that height however many text lines the row has.
    for (TReportText *t : {Date, From, To, Cat, Time})
        t->Geometry.setHeight(TextDesignHeight - 2);
}

// Only the caption and value turn bold; the name keeps its regular font and may wrap and stretch
// when it is long.
void TJournalTotalLine::Build(TReportBand &Band, const QString &Prefix, bool Bold)
{
    Rule = Band.AddShape(Prefix + QStringLiteral("Rule"), QRectF(), TReportShape::HorizontalLine);
    Caption = Band.AddText(Prefix + QStringLiteral("Caption"), QRectF(), ReportText::Total);
    Caption->Alignment = Qt::AlignRight | Qt::AlignTop;
    Value = Band.AddText(Prefix + QStringLiteral("Value"), QRectF());
    Value->Alignment = Qt::AlignRight | Qt::AlignTop;
    Name = Band.AddText(Prefix + QStringLiteral("Name"), QRectF());
    Name->WordWrap = true;
    Name->AutoStretch = true;
    if (Bold) {
        Caption->Font = ReportFont(10, true);
        Value->Font = ReportFont(10, true);
    }
}

// The caption ends 5 before the time column and the name stops 10 before the caption. With
// TimeLeft 640 and a caption width of 100, the caption would start at 535 and the name be 525
// wide; in a very narrow band the name width stops at 0.
void TJournalTotalLine::Layout(double BandWidth, double TimeLeft, double TimeWidth, bool FullRule, double Top)
{
    const double captionLeft = TimeLeft - CaptionWidth - 5;
    fNameWidth = std::max(0.0, captionLeft - 10);
    Rule->Geometry = FullRule ? QRectF(0, 1, BandWidth, 1) : QRectF(TimeLeft, 1, TimeWidth, 1);
    Caption->Geometry = QRectF(captionLeft, Top, CaptionWidth, LineHeight);
    Value->Geometry = QRectF(TimeLeft, Top, TimeWidth, LineHeight);
    Name->Geometry = QRectF(0, Top, fNameWidth, Name->Geometry.height() > 0 ? Name->Geometry.height() : LineHeight);
}

