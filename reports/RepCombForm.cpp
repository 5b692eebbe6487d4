/*
 * Prints the journal entries that pass a set of filters as one flat list, closed by a grand total
 * and the time per category. SetDates must run first, because its date condition goes into the
 * statement that SetFilter then builds and executes through readRows. The passing rows stay in
 * fRows, and a run walks that list instead of a query. The constructor hangs callbacks on the
 * bands: BeforeReport resets the sums, NextRow advances fRow, the detail callback fills the
 * columns and adds to the sums, and the summary callback prints what has been added up.
 */
#include "reports/RepCombForm.h"

#include "base/SqlUtil.h"
#include "data/MainData.h"
#include "data/Settings.h"
#include "reports/ReportStrings.h"

#include <QSqlQuery>

#include <algorithm>

namespace {

constexpr int FilterLineHeight = 18;
constexpr int SummaryTop = 30;       // the category field, below the total
constexpr int SummaryLinePixels = 20;
constexpr int CatFieldMargin = 115;

} // namespace

TFormRepComb::TFormRepComb(TDataMain *DataModule, TSettings *Settings, QObject *parent)
    : TFormRepBasis(DataModule, Settings, parent)
{
    SetReportType(ReportText::TypeCombined, true);
    Columns.Build(QuickRep, {ReportText::ColCost, ReportText::ColPerson});

    // The filter lines under the title.
    QRLabelCostFilter = TitleBand.AddText(QStringLiteral("QRLabelCostFilter"), QRectF());
    QRLabelPersonalFilter = TitleBand.AddText(QStringLiteral("QRLabelPersonalFilter"), QRectF());
    QRLabelTextFilter = TitleBand.AddText(QStringLiteral("QRLabelTextFilter"), QRectF());
    QRLabelTextFilter->Alignment = Qt::AlignRight | Qt::AlignTop;
    // The band grows with the title. With a title 30 high the filter lines start at 32 and the
    // band becomes 32 + 36 + 4 = 72 high. Cost and person filter share the left 60 percent, one
    // below the other, and the search text takes the right 40 percent of the upper line.
    TitleBand.BeforePrint = [this](TReportBand &band, bool &) {
        const double width = QuickRep.BandWidth();
        const double top = QRLabelTitle->Geometry.height() + 2;
        QRLabelCostFilter->Geometry = QRectF(0, top, width * 0.6, FilterLineHeight);
        QRLabelPersonalFilter->Geometry = QRectF(0, top + FilterLineHeight, width * 0.6, FilterLineHeight);
        QRLabelTextFilter->Geometry = QRectF(width * 0.6, top, width * 0.4, FilterLineHeight);
        band.Height = top + 2 * FilterLineHeight + 4;
    };

    QuickRep.Detail.BeforePrint = [this](TReportBand &band, bool &) {
        band.Color = NextRowColor();
        // Returning here keeps the placeholder line out of Summe and CatSum; fRows is empty in
        // this state and must not be indexed.
        if (!fQueryOpen) {
            for (TReportText *t : {Columns.From, Columns.To, Columns.Text, Columns.Cat, Columns.Time})
                t->Caption.clear();
            Columns.Date->Caption = ReportText::Placeholder;
            Columns.Names[0]->Caption = ReportText::Placeholder;
            Columns.Names[1]->Caption = ReportText::Placeholder;
            return;
        }
        const TRow &r = fRows[static_cast<size_t>(fRow)];
        Columns.Date->Caption = ShortDate(r.ActDate);
        Columns.From->Caption = TimeOfDayText(UseIndustrieMin, r.Start, false);
        Columns.To->Caption = TimeOfDayText(UseIndustrieMin, r.End, true);
        Columns.Names[0]->Caption = fCostNames.value(r.CostId);
        Columns.Names[1]->Caption = r.PersName;
        Columns.Text->Caption = r.Text;
        Columns.Cat->Caption = UseWCat && r.CatId >= 0 ? workName(r.CatId, true) : QString();
        Columns.Time->Caption = DurationText(UseIndustrieMin, r.Time);
        Summe += r.Time;
        // CatSum is indexed by category id. An entry without category (-1) or with an id past the
        // end still counts in Summe, so the category sums can add up to less than the total.
        if (r.CatId >= 0 && r.CatId < CatSum.size())
            CatSum[static_cast<int>(r.CatId)] += r.Time;
    };

    TReportBand &summary = QuickRep.Summary;
    summary.Enabled = true;
    summary.Color = QColor(Qt::white);
    SummaryLine.Build(summary, QStringLiteral("QRSummary"), true);
    QRLabelCatSum = summary.AddText(QStringLiteral("QRLabelCatSum"), QRectF());
    QRLabelCatSum->WordWrap = true;
    QRLabelCatSum->AutoStretch = true;
    SummaryLine.Name->Enabled = false;
    // Relies on the detail callback having run for the printed rows, since that is where Summe and
    // CatSum are filled.
    summary.BeforePrint = [this](TReportBand &band, bool &) {
        SummaryLine.Value->Caption = DurationText(UseIndustrieMin, Summe);
        const int sumCat = SumCatSetting();
        int lines = 0;
        // Names as the data module gives them: "-" for a category without its row.
        const QString text = CatSumText(CatSum, sumCat, UseIndustrieMin,
                                        [this](qint64 id, QString &shortText, QString &catText) {
                                            shortText = workName(id, true);
                                            catText = workName(id, false);
                                        },
                                        lines);
        QRLabelCatSum->Caption = text;
        QRLabelCatSum->Alignment = CatSumAlignment(sumCat);
        // At least one line is reserved even when no category has a sum: 0 lines give a field of
        // 20 and a band of 52, 3 lines give 60 and 92.
        const double height = std::max(1, lines) * SummaryLinePixels;
        QRLabelCatSum->Geometry = QRectF(0, SummaryTop, QuickRep.BandWidth() - CatFieldMargin, height);
        band.Height = height + 32;
    };

    PageHeaderBand.BeforePrint = [this](TReportBand &, bool &) { layOut(); };
    // Resetting everything here, and not in SetFilter, lets the same rows be laid out repeatedly,
    // for instance a preview followed by a print, without the sums doubling. CatSum gets one slot
    // per id below fFreeCatId: a value of 8 covers the ids 0 to 7.
    QuickRep.BeforeReport = [this] {
        Summe = 0;
        CatSum = QVector<qint64>(static_cast<int>(std::max<qint64>(0, fFreeCatId)), 0);
        fRow = -1;
        Columns.SetTextLines(QuickRep, NoTextLine);
        RestartAlternation();
        layOut();
    };
    // fRow starts at -1, so the first call selects row 0. A query that opened but let no row
    // through gives a count of 0 and therefore no detail line at all, unlike a closed query.
    QuickRep.NextRow = [this] {
        // With the query closed, one line of placeholders.
        const int count = fQueryOpen ? static_cast<int>(fRows.size()) : 1;
        if (fRow + 1 >= count)
            return false;
        ++fRow;
        return true;
    };
}

void TFormRepComb::layOut()
{
    const TSettings *s = Settings();
    const double width = QuickRep.BandWidth();
    PaintColumnHeader(QuickRep.ColumnHeader);
    // A column that would repeat one value on every line gets width 0, because the filter line
    // under the title already names it. A chosen folder can hold several cost units, so it keeps
    // the cost column.
    const bool oneCost = FilterGroupSel <= 0 && FilterCostPos > 0;
    const int costWidth = oneCost ? 0 : CostColWidth(s ? s->ColWidCost : 0, UseLongC);
    const int persWidth = FilterPersonal > 0 ? 0 : PersColWidth();
    Columns.Layout(width, TimePrt, 1, {costWidth, persWidth}, UseWCat);
    QRLabelCatSum->Color = ColorFromStored(s ? s->ColumFontCol : 0);
    // The total line takes its position from the time column, so it is laid out after Columns.
    SummaryLine.Layout(width, Columns.TimeLeft(), TJournalColumns::TimeWidth, true, 6);
}

// Looks a category name up once and keeps it, short and long names apart. A failed lookup is kept
// as the placeholder too, so it is not tried again for later rows; readRows empties both caches.
QString TFormRepComb::workName(qint64 CatId, bool Short)
{
    QHash<qint64, QString> &cache = Short ? fCatShort : fCatText;
    const auto it = cache.constFind(CatId);
    if (it != cache.constEnd())
        return it.value();
    QString name = ReportText::Placeholder;
    if (TDataMain *dm = DataModule(); dm && dm->IsConnected()) {
        try {
            name = dm->GetWorkName(CatId, Short);
        } catch (const std::exception &) {
            name = ReportText::Placeholder;
        }
    }
    cache.insert(CatId, name);
    return name;
}

// Stores the period as day numbers, both ends included, and writes the condition with named
// placeholders. Without a period DateFilter is empty, which readRows takes as the sign to bind no
// dates.
void TFormRepComb::SetDates(bool CheckOn, const QDate &S, const QDate &E)
{
    fPeriod = CheckOn;
    if (!CheckOn) {
        DateFilter.clear();
        TitleStr = ReportText::TitleReport;
        return;
    }
    fFirst = DateToDayNumber(S);
    fLast = DateToDayNumber(E);
    DateFilter = QStringLiteral("(Journal.ActDate >= :first) AND (Journal.ActDate <= :last)");
    TitleStr = PeriodTitle(ReportText::TitleReport, S, E);
}

void TFormRepComb::SetFilter(qint64 Personal, qint64 CostId, qint64 GroupSel, const QString &SearchText,
                             const TCatList &CatList, const QVector<bool> &CatChecked, bool UseCat,
                             bool UseLongCostNames, bool UseIndustrie)
{
    FilterPersonal = Personal;
    FilterCostPos = CostId;
    FilterGroupSel = GroupSel;
    FilterSearchText = SearchText;
    FilterCatList = CatList;
    CheckListBoxCat = CatChecked;
    UseWCat = UseCat;
    UseLongC = UseLongCostNames;
    UseIndustrieMin = UseIndustrie;
    Columns.CapCat->Enabled = UseCat;
    Columns.Cat->Enabled = UseCat;
    // Cleared before reading, because readRows may set it again through ShowError.
    LastError.clear();
    readRows();

    QRLabelCostFilter->Caption = CostFilterCaption(FilterGroupSel, FilterCostPos);
    QRLabelTextFilter->Caption = FilterSearchText.isEmpty()
                                     ? QString()
                                     : ReportText::FilterText + QLatin1Char('"') + FilterSearchText.toUpper() +
                                           QLatin1Char('"');
}

// Builds the statement before looking at the connection, so Statement() answers without a database
// as well. Period and person are restricted in SQL; search text, cost unit and categories are
// tested row by row in rowPasses. The inner joins leave out entries whose person or cost unit no
// longer has a row.
void TFormRepComb::readRows()
{
    fRows.clear();
    fCostNames.clear();
    fCatShort.clear();
    fCatText.clear();
    fQueryOpen = false;
    fFreeCatId = 0;
    QRLabelPersonalFilter->Caption.clear();

    QStringList where;
    if (!DateFilter.isEmpty())
        where << DateFilter;
    if (FilterPersonal >= 0)
        where << QStringLiteral("(Journal.PersId = :pers)");
    fStatement = QStringLiteral("SELECT Journal.ActDate, Journal.StartTime, Journal.EndTime, Journal.Time100Min, "
                                "Journal.Text, Journal.CatId, Journal.CostId, Journal.PersId, Pers.FirstName, "
                                "Pers.LastName, Cost.CostName FROM Journal JOIN Pers ON (Journal.PersId = Pers.PersID) "
                                "JOIN Cost ON (Journal.CostId = Cost.CostId)") +
                 (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "))) +
                 QStringLiteral(" ORDER BY Journal.ActDate, Journal.StartTime");

    TDataMain *dm = DataModule();
    if (!dm || !dm->IsConnected())
        return;
    if (FilterPersonal >= 0)
        QRLabelPersonalFilter->Caption = PersonFilterCaption(FilterPersonal);
    try {
        QSqlQuery q(dm->Database());
        q.setForwardOnly(true);
        PrepareOrThrow(q, fStatement);
        // The values are bound under the same conditions that added their placeholders above; the
        // two places have to be changed together.
        if (!DateFilter.isEmpty()) {
            q.bindValue(QStringLiteral(":first"), fFirst);
            q.bindValue(QStringLiteral(":last"), fLast);
        }
        if (FilterPersonal >= 0)
            q.bindValue(QStringLiteral(":pers"), FilterPersonal);
        ExecOrThrow(q);
        fQueryOpen = true;
        const QHash<qint64, QString> paths = UseLongC ? dm->GetCostFullPaths() : QHash<qint64, QString>();
        QHash<qint64, bool> inFolder; // IfCostParent once per cost unit
        while (q.next()) {
            TRow r;
            r.ActDate = q.value(0).toLongLong();
            r.Start = q.value(1).toLongLong();
            r.End = q.value(2).toLongLong();
            r.Time = q.value(3).toLongLong();
            r.Text = q.value(4).toString();
            const QVariant cat = q.value(5);
            // Null and empty both become -1, the mark for an entry without category that the
            // filter, the detail line and the sums test for.
            r.CatId = cat.isNull() || cat.toString().isEmpty() ? -1 : cat.toLongLong();
            r.CostId = q.value(6).toLongLong();
            if (!rowPasses(*dm, r, inFolder))
                continue;
            r.PersName = FullName(q.value(8).toString(), q.value(9).toString());
            // Names are stored per cost unit, not per row. A cost unit absent from the full paths
            // gets an empty name.
            if (!fCostNames.contains(r.CostId))
                fCostNames.insert(r.CostId, UseLongC ? paths.value(r.CostId) : q.value(10).toString());
            fRows.push_back(std::move(r));
        }
        // Still inside the try block: if this call fails, the rows already read are dropped as
        // well and the report falls back to its placeholder line.
        fFreeCatId = dm->GetFreeCatId();
    } catch (const std::exception &e) {
        fRows.clear();
        fQueryOpen = false;
        ShowError(ReportText::ErrorIn + QStringLiteral("EDatabaseError ") + QString::fromUtf8(e.what()) +
                  QStringLiteral(" :") + fStatement);
    }
    QuickRep.RecordCount = fQueryOpen ? static_cast<qint64>(fRows.size()) : 1;
}

// A row has to pass all the criteria. An exception from the cost filter rejects just the row being
// tested, so reading goes on with the next one.
bool TFormRepComb::rowPasses(TDataMain &dm, const TRow &Row, QHash<qint64, bool> &InFolder) const
{
    try {
        if (!FilterSearchText.isEmpty() && !Row.Text.toUpper().contains(FilterSearchText.toUpper()))
            return false;
        if (!InCostFilter(dm, Row.CostId, FilterGroupSel, FilterCostPos, InFolder))
            return false;
        if (UseWCat) {
            // The last entry of the category list stands for the entries without category.
            if (Row.CatId < 0 || Row.CatId >= FilterCatList.size())
                return !CheckListBoxCat.isEmpty() && CheckListBoxCat.last();
            // With FilterCatList {2, -1, 0}, category 0 follows the tick at position 2, category 1
            // has no position and is left out, and category 5 lies beyond the list and was decided
            // by the last tick above.
            const int position = FilterCatList[static_cast<int>(Row.CatId)];
            return position >= 0 && position < CheckListBoxCat.size() && CheckListBoxCat[position];
        }
        return true;
    } catch (const std::exception &) {
        return false;
    }
}
