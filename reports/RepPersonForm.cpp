/*
 * Prints journal entries grouped by person from rows held in memory. SetPers stores the person and
 * the options, then SetDates calls readRows, which fills fRows and describes each person's stretch
 * of it in fGroups. While the report runs, NextGroup and NextRow move the cursors fGroup and fRow,
 * and the BeforePrint hooks turn the current row into captions and add up its time. With all
 * persons the group footer passes Summe on to Total; with one person the summary shows Summe
 * itself.
 */
#include "reports/RepPersonForm.h"

#include "base/SqlUtil.h"
#include "data/MainData.h"
#include "data/Settings.h"
#include "reports/ReportStrings.h"

#include <QSqlQuery>

#include <algorithm>

namespace {

constexpr int GroupHeaderHeight = 26;
constexpr int GroupFontSize = 13;
constexpr int FooterHeight = 24;
constexpr int SummaryHeight = 30;
constexpr int SummaryLinePixels = 24;

} // namespace

TFormRepPerson::TFormRepPerson(TDataMain *DataModule, TSettings *Settings, QObject *parent)
    : TFormRepBasis(DataModule, Settings, parent)
{
    SetReportType(ReportText::TypePerson, true);
    Columns.Build(QuickRep, {ReportText::ColCost});

    TReportBand &header = QuickRep.GroupHeader;
    header.Enabled = true;
    header.Height = GroupHeaderHeight;
    QRLabelGroup = header.AddText(QStringLiteral("QRLabelGroup"), QRectF(0, 2, QuickRep.BandWidth(), GroupHeaderHeight - 2));
    QRLabelGroup->Font = ReportFont(GroupFontSize, true);
    // fGroup is a valid index once NextGroup has returned true. The font set by layOut decides the
    // height: a line height of 30 gives a band of 34 and a label of 32, a small font keeps 26.
    header.BeforePrint = [this](TReportBand &band, bool &) {
        band.Color = ListBackground();
        QRLabelGroup->Caption = fGroups[static_cast<size_t>(fGroup)].Name;
        // A large font takes the room it needs.
        band.Height = std::max<double>(GroupHeaderHeight, ReportLineHeight(QRLabelGroup->Font) + 4);
        QRLabelGroup->Geometry.setHeight(band.Height - 2);
        SuprsFlg = true;
        RestartAlternation();
    };

    // fRow counts within the group, so the row is found at First + fRow: after a first person with
    // 3 rows the second has First 3, and its fRow 0 and 1 are fRows[3] and fRows[4].
    QuickRep.Detail.BeforePrint = [this](TReportBand &band, bool &) {
        const TGroup &g = fGroups[static_cast<size_t>(fGroup)];
        const TRow &r = fRows[static_cast<size_t>(g.First + fRow)];
        band.Color = NextRowColor();
        Columns.Date->Caption = ShortDate(r.ActDate);
        Columns.From->Caption = TimeOfDayText(UseIndustrieMin, r.Start, false);
        Columns.To->Caption = TimeOfDayText(UseIndustrieMin, r.End, true);
        Columns.Names[0]->Caption = fCostNames.value(r.CostId);
        Columns.Text->Caption = r.Text;
        Columns.Cat->Caption = UseWCat ? fCatShort.value(r.CatId) : QString();
        Columns.Time->Caption = DurationText(UseIndustrieMin, r.Time);
        Summe += r.Time;
        // CatSum has one slot per id below fFreeCatId, so the range test keeps the index valid. An
        // entry without a known category still counts in Summe, but in no category sum.
        if (r.CatExists && r.CatId >= 0 && r.CatId < CatSum.size())
            CatSum[static_cast<int>(r.CatId)] += r.Time;
    };

    // Group footer, only when all persons are listed.
    TReportBand &footer = QuickRep.GroupFooter;
    footer.Enabled = true;
    footer.Height = FooterHeight;
    FooterLine.Build(footer, QStringLiteral("QRGroup"), false);
    footer.BeforePrint = [this](TReportBand &band, bool &print) {
        // For one person the footer is suppressed before it touches the sums, because the summary
        // still needs Summe and CatSum; clearing them here would print a total of zero.
        if (CPos >= 0) {
            print = false;
            return;
        }
        band.Color = QColor(Qt::white);
        FooterLine.Value->Caption = DurationText(UseIndustrieMin, Summe);
        Total += Summe;
        Summe = 0;
        const int sumCat = SumCatSetting();
        int lines = 1;
        if (sumCat == 0) {
            FooterLine.Name->Caption = fGroups[static_cast<size_t>(fGroup)].Name;
            FooterLine.Name->Alignment = Qt::AlignRight | Qt::AlignTop;
        } else {
            FooterLine.Name->Caption = CatSumText(CatSum, sumCat, UseIndustrieMin, fCatNames, lines);
            FooterLine.Name->Alignment = CatSumAlignment(sumCat);
            // The caption has to be built before this loop, which empties CatSum for the next
            // person.
            for (int i = 0; i < CatSum.size(); ++i) {
                CatTotSum[i] += CatSum[i];
                CatSum[i] = 0;
            }
        }
        FooterLine.Name->Geometry.setHeight(std::max(1, lines) * SumOneHeight);
    };

    // Summary, always printed.
    TReportBand &summary = QuickRep.Summary;
    summary.Enabled = true;
    summary.Color = QColor(Qt::white);
    summary.Height = SummaryHeight;
    SummaryLine.Build(summary, QStringLiteral("QRSummary"), true);
    QRLabelCatSum = SummaryLine.Name;
    summary.BeforePrint = [this](TReportBand &, bool &) {
        if (CPos >= 0) {
            SummaryLine.Value->Caption = DurationText(UseIndustrieMin, Summe);
            // For one person CatTotSum is still all zero here, so adding CatSum copies it, and the
            // text below can use CatTotSum in both modes.
            for (int i = 0; i < CatSum.size(); ++i)
                CatTotSum[i] += CatSum[i];
        } else {
            SummaryLine.Value->Caption = DurationText(UseIndustrieMin, Total);
        }
        const int sumCat = SumCatSetting();
        // Stays 0 unless a category text is built, and the label is then switched off. Three lines
        // give a height of 3 * 24 = 72.
        int lines = 0;
        QString text;
        if (sumCat >= 1 && sumCat <= 3)
            text = CatSumText(CatTotSum, sumCat, UseIndustrieMin, fCatNames, lines);
        QRLabelCatSum->Caption = text;
        QRLabelCatSum->Alignment = CatSumAlignment(sumCat);
        QRLabelCatSum->Geometry.setHeight(lines * SummaryLinePixels);
        QRLabelCatSum->Enabled = lines > 0;
    };

    PageHeaderBand.BeforePrint = [this](TReportBand &, bool &) { layOut(); };
    // Resets cursors and sums but keeps the rows, so the same data can be printed again without
    // another read. The category arrays get their size from fFreeCatId, set by readRows: 5 gives
    // slots 0 to 4.
    QuickRep.BeforeReport = [this] {
        Summe = 0;
        Total = 0;
        CatSum = QVector<qint64>(static_cast<int>(std::max<qint64>(0, fFreeCatId)), 0);
        CatTotSum = CatSum;
        fGroup = -1;
        fRow = -1;
        Columns.SetTextLines(QuickRep, NoTextLine);
        RestartAlternation();
        layOut();
    };
    // Both cursors start at -1 because they step before anything is read: the first call selects
    // group 0, and NextRow then selects its row 0.
    QuickRep.NextGroup = [this] {
        if (fGroup + 1 >= static_cast<int>(fGroups.size()))
            return false;
        ++fGroup;
        fRow = -1;
        return true;
    };
    QuickRep.NextRow = [this] {
        if (fGroup < 0 || fRow + 1 >= fGroups[static_cast<size_t>(fGroup)].Count)
            return false;
        ++fRow;
        return true;
    };
}

// Runs before the report and again with each page header. Columns.Layout has to come before the
// two total lines, which are placed by the TimeLeft() it works out.
void TFormRepPerson::layOut()
{
    const TSettings *s = Settings();
    const double width = QuickRep.BandWidth();
    PaintColumnHeader(QuickRep.ColumnHeader);
    Columns.Layout(width, TimePrt, 2, {CostColWidth(s ? s->ColWidCost : 0, UseLongC)}, UseWCat);
    const QColor fontColour = ColorFromStored(s ? s->ColumFontCol : 0);
    QRLabelGroup->Font = ReportFont(s && s->ColumFontSiz > 0 ? s->ColumFontSiz : GroupFontSize, true);
    QRLabelGroup->Color = fontColour;
    QRLabelGroup->Geometry.setWidth(width);
    FooterLine.Name->Color = fontColour;
    FooterLine.Layout(width, Columns.TimeLeft(), TJournalColumns::TimeWidth, false, 4);
    SummaryLine.Layout(width, Columns.TimeLeft(), TJournalColumns::TimeWidth, true, 6);
}

// Any negative id becomes -1, meaning all persons. readRows uses CPos and UseLongC, so a change
// here reaches the rows only with the next SetDates.
void TFormRepPerson::SetPers(qint64 PersId, bool UseCat, bool UseLongCostNames, bool UseIndMin)
{
    CPos = PersId < 0 ? -1 : PersId;
    Counter = 0;
    Summe = 0;
    Total = 0;
    UseWCat = UseCat;
    UseLongC = UseLongCostNames;
    UseIndustrieMin = UseIndMin;
    Columns.CapCat->Enabled = UseCat;
    Columns.Cat->Enabled = UseCat;
}

void TFormRepPerson::SetDates(bool CheckOn, const QDate &S, const QDate &E)
{
    TitleStr = CheckOn ? PeriodTitle(ReportText::TitleJournal, S, E) : ReportText::TitleJournal;
    readRows(CheckOn, S, E);
}

void TFormRepPerson::readRows(bool CheckOn, const QDate &S, const QDate &E)
{
    LastError.clear();
    fRows.clear();
    fGroups.clear();
    fCostNames.clear();
    fCatShort.clear();
    fFreeCatId = 0;
    fCatNames = nullptr;

    // The statement gets the conditions with placeholders; shown repeats the period with its day
    // numbers filled in, for the error message.
    QStringList where, shown;
    const qint64 first = DateToDayNumber(S), last = DateToDayNumber(E);
    if (CheckOn) {
        where << QStringLiteral("(Journal.ActDate >= :first) AND (Journal.ActDate <= :last)");
        shown << QStringLiteral("ActDate >= %1 AND ActDate <= %2").arg(first).arg(last);
    }
    if (CPos >= 0)
        where << QStringLiteral("(Journal.PersId = :pers)");
    // The order by PersId is essential: a group starts at each change of person, so scattered rows
    // would split one person into several groups. The LEFT JOINs keep entries without a matching
    // category or cost unit.
    fStatement = QStringLiteral(
                     "SELECT Journal.PersId, Journal.ActDate, Journal.StartTime, Journal.EndTime, Journal.Time100Min, "
                     "Journal.Text, Journal.CatId, Journal.CostId, Pers.FirstName, Pers.LastName, Cat.ShortText, "
                     "Cost.CostName FROM Journal JOIN Pers ON (Journal.PersId = Pers.PersID) "
                     "LEFT JOIN Cat ON (Journal.CatId = Cat.CatId) LEFT JOIN Cost ON (Journal.CostId = Cost.CostId)") +
                 (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "))) +
                 QStringLiteral(" ORDER BY Journal.PersId, Journal.ActDate, Journal.StartTime");

    TDataMain *dm = DataModule();
    if (!dm || !dm->IsConnected())
        return;
    try {
        QSqlQuery q(dm->Database());
        q.setForwardOnly(true);
        PrepareOrThrow(q, fStatement);
        if (CheckOn) {
            q.bindValue(QStringLiteral(":first"), first);
            q.bindValue(QStringLiteral(":last"), last);
        }
        if (CPos >= 0)
            q.bindValue(QStringLiteral(":pers"), CPos);
        ExecOrThrow(q);
        const QHash<qint64, QString> paths = UseLongC ? dm->GetCostFullPaths() : QHash<qint64, QString>();
        while (q.next()) {
            const qint64 pers = q.value(0).toLongLong();
            if (fGroups.empty() || fGroups.back().PersId != pers) {
                TGroup g;
                g.PersId = pers;
                g.Name = FullName(q.value(8).toString(), q.value(9).toString());
                g.First = static_cast<int>(fRows.size());
                fGroups.push_back(g);
            }
            TRow r;
            r.ActDate = q.value(1).toLongLong();
            r.Start = q.value(2).toLongLong();
            r.End = q.value(3).toLongLong();
            r.Time = q.value(4).toLongLong();
            r.Text = q.value(5).toString();
            const QVariant cat = q.value(6);
            // Null and empty both become -1, which the range test in the detail hook rejects.
            r.CatId = cat.isNull() || cat.toString().isEmpty() ? -1 : cat.toLongLong();
            r.CatExists = !q.value(10).isNull();
            r.CostId = q.value(7).toLongLong();
            if (!fCostNames.contains(r.CostId))
                fCostNames.insert(r.CostId, UseLongC ? paths.value(r.CostId) : q.value(11).toString());
            if (r.CatExists && !fCatShort.contains(r.CatId))
                fCatShort.insert(r.CatId, q.value(10).toString());
            fRows.push_back(std::move(r));
            ++fGroups.back().Count;
        }
    } catch (const std::exception &e) {
        // A read that broke off half way must not leave partial rows, which would print as too low
        // totals.
        fRows.clear();
        fGroups.clear();
        ShowError(ReportText::ErrorIn + QString::fromUtf8(e.what()) + QStringLiteral(" :") +
                  shown.join(QStringLiteral(" AND ")));
    }
    // Kept apart from the row read, so that a failure here costs the category sums but not the
    // rows. It is reported only while LastError is still empty.
    try {
        fFreeCatId = dm->GetFreeCatId();
        fCatNames = CatNamesOfTable();
    } catch (const std::exception &e) {
        fFreeCatId = 0;
        if (LastError.isEmpty())
            ShowError(ReportText::ErrorIn + QString::fromUtf8(e.what()));
    }
    QuickRep.RecordCount = static_cast<qint64>(fRows.size());
    QuickRep.GroupCount = static_cast<qint64>(fGroups.size());
}
