/*
 * Prints the journal grouped by cost unit, with a subtotal per group and, unless a single cost
 * unit was chosen, a closing summary with total, time per category and budget use. SetCost must be
 * called before SetDates, because SetDates ends by calling readRows, which needs the chosen cost
 * unit, folder and budget flag. readRows stores all rows in fRows and describes each group by its
 * first index and count. During a run NextGroup and NextRow step through these, and the sums
 * travel upwards: detail lines add to Summe and CatSum, the group footer moves them into Total and
 * CatTotSum, and the summary prints those.
 */
#include "reports/RepCostUnitForm.h"

#include "base/SqlUtil.h"
#include "data/MainData.h"
#include "data/Settings.h"
#include "reports/ReportStrings.h"

#include <QLocale>
#include <QSqlQuery>

#include <algorithm>
#include <cmath>

namespace {

constexpr int GroupHeaderLow = 33;
constexpr int GroupHeaderHigh = 63;
constexpr int FooterHeight = 24;
constexpr int SummaryHeight = 30;
constexpr int GroupFontSize = 13;

} // namespace

TFormRepCostUnit::TFormRepCostUnit(TDataMain *DataModule, TSettings *Settings, QObject *parent)
    : TFormRepBasis(DataModule, Settings, parent)
{
    SetReportType(ReportText::TypeCostUnit, true);
    Columns.Build(QuickRep, {ReportText::ColPerson});

    // Group header: the cost unit's full path.
    TReportBand &header = QuickRep.GroupHeader;
    header.Enabled = true;
    header.Height = GroupHeaderLow;
    QRLabelGroup = header.AddText(QStringLiteral("QRLabelGroup"), QRectF(0, 0, QuickRep.BandWidth(), GroupHeaderLow));
    QRLabelGroup->Font = ReportFont(GroupFontSize, true);
    QRLabelGroup->WordWrap = true;
    QRLabelGroup->Alignment = Qt::AlignLeft | Qt::AlignVCenter;
    // Starts a group: the subtotal goes back to zero and the row colours begin with white again.
    header.BeforePrint = [this](TReportBand &band, bool &) {
        const TGroup &g = fGroups[static_cast<size_t>(fGroup)];
        band.Color = ListBackground();
        QRLabelGroup->Caption = g.FullPath;
        const double width = QuickRep.BandWidth();
        // The path is measured in the font that layOut has set. A path wider than the band gets
        // the higher header so that it can wrap; the label then takes the band's height to stay
        // vertically centred.
        band.Height = ReportTextWidth(QRLabelGroup->Font, g.FullPath) > width ? GroupHeaderHigh : GroupHeaderLow;
        QRLabelGroup->Geometry = QRectF(0, 0, width, band.Height);
        SuprsFlg = true;
        Summe = 0;
        RestartAlternation();
    };

    // Detail line.
    QuickRep.Detail.BeforePrint = [this](TReportBand &band, bool &) {
        const TGroup &g = fGroups[static_cast<size_t>(fGroup)];
        // fRow counts within the group. In a group with First 12, fRow 3 is fRows[15].
        const TRow &r = fRows[static_cast<size_t>(g.First + fRow)];
        band.Color = NextRowColor();
        Columns.Date->Caption = ShortDate(r.ActDate);
        Columns.From->Caption = TimeOfDayText(UseIndustrieMin, r.Start, false);
        Columns.To->Caption = TimeOfDayText(UseIndustrieMin, r.End, true);
        Columns.Names[0]->Caption = fPersNames.value(r.PersId);
        Columns.Text->Caption = r.Text;
        Columns.Cat->Caption = UseWCat ? fCatShort.value(r.CatId) : QString();
        Columns.Time->Caption = DurationText(UseIndustrieMin, r.Time);
        Summe += r.Time;
        // A category without its row in Cat counts in the subtotal only.
        if (r.CatExists && r.CatId >= 0 && r.CatId < CatSum.size())
            CatSum[static_cast<int>(r.CatId)] += r.Time;
    };

    // Group footer: the subtotal and the cost unit's name or its time per category.
    TReportBand &footer = QuickRep.GroupFooter;
    footer.Enabled = true;
    footer.Height = FooterHeight;
    FooterLine.Build(footer, QStringLiteral("QRGroup"), false);
    QRLabelSubTotal = FooterLine.Value;
    QRLabelGroupName = FooterLine.Name;
    // Closes a group. The captions are made from Summe and CatSum before these are carried over
    // and cleared, so the order of the steps matters.
    footer.BeforePrint = [this](TReportBand &band, bool &) {
        const TGroup &g = fGroups[static_cast<size_t>(fGroup)];
        band.Color = QColor(Qt::white);
        QRLabelSubTotal->Caption = DurationText(UseIndustrieMin, Summe);
        Total += Summe;
        Summe = 0;
        const int sumCat = SumCatSetting();
        int lines = 1;
        if (sumCat == 0) {
            QRLabelGroupName->Caption = g.FullPath;
            QRLabelGroupName->Alignment = Qt::AlignRight | Qt::AlignTop;
        } else {
            QRLabelGroupName->Caption = catSummary(CatSum, lines);
            QRLabelGroupName->Alignment = CatSumAlignment(sumCat);
            // Both vectors have the same length, because BeforeReport copies one from the other.
            // Clearing CatSum keeps this group's times out of the next footer. With SumCat 0
            // nothing is carried over, and the summary then prints no category text either.
            for (int i = 0; i < CatSum.size(); ++i) {
                CatTotSum[i] += CatSum[i];
                CatSum[i] = 0;
            }
        }
        QRLabelGroupName->Geometry.setHeight(std::max(1, lines) * SumOneHeight);
    };

    // Summary: the report total, the time per category and the budget.
    TReportBand &summary = QuickRep.Summary;
    summary.Enabled = true;
    summary.Color = QColor(Qt::white);
    summary.Height = SummaryHeight;
    SummaryLine.Build(summary, QStringLiteral("QRSummary"), true);
    QRLabelTotal = SummaryLine.Value;
    QRSumation = SummaryLine.Name;
    // Prints what the group footers have handed up, so it depends on their having run.
    summary.BeforePrint = [this](TReportBand &, bool &print) {
        // A single cost unit has no summary.
        if (CPos != -1 && GroupSel < 0) {
            print = false;
            return;
        }
        QRLabelTotal->Caption = DurationText(UseIndustrieMin, Total);
        const int sumCat = SumCatSetting();
        int lines = 0;
        QString text;
        if (sumCat == 1 || sumCat == 2) {
            text = catSummary(CatTotSum, lines) + QLatin1Char('\n');
            // Counted again because the added line break lengthens the text: 79 characters take
            // one line, but with the break they are 80 and 80 / 80 + 1 gives 2.
            lines = static_cast<int>(text.size() / 80 + 1);
        } else if (sumCat == 3) {
            text = catSummary(CatTotSum, lines);
        }
        // fBudget stays at -1 when no budget was worked out, and then no budget text appears.
        if (CalcBudget && fBudget > 0) {
            text += BudgetText(fBudget, Total, UseIndustrieMin);
            lines += 2;
        }
        QRSumation->Caption = text;
        QRSumation->Alignment = CatSumAlignment(sumCat);
        QRSumation->Geometry.setHeight(lines * SumOneHeight);
        // Without category text and budget the field would have height 0, so it is switched off.
        QRSumation->Enabled = lines > 0;
    };

    // Columns follow the page: computed each time a page begins.
    PageHeaderBand.BeforePrint = [this](TReportBand &, bool &) { layOut(); };
    // Sums and positions start afresh for each run, so rows read once can be laid out several
    // times. fFreeCatId sets the number of category slots; the largest id counted is one below it.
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
    // Puts fRow back to -1 so that the next NextRow call starts at the group's first row.
    QuickRep.NextGroup = [this] {
        if (fGroup + 1 >= static_cast<int>(fGroups.size()))
            return false;
        ++fGroup;
        fRow = -1;
        return true;
    };
    // The test for fGroup comes first, since fGroups must not be indexed before NextGroup has
    // chosen a group.
    QuickRep.NextRow = [this] {
        if (fGroup < 0 || fRow + 1 >= fGroups[static_cast<size_t>(fGroup)].Count)
            return false;
        ++fRow;
        return true;
    };
}

// Runs before the report and again at each page header, so widths, fonts and colours follow the
// current page width and settings. Both total lines are aligned to the time column and therefore
// come after Columns.Layout.
void TFormRepCostUnit::layOut()
{
    const TSettings *s = Settings();
    const double width = QuickRep.BandWidth();
    PaintColumnHeader(QuickRep.ColumnHeader);
    Columns.Layout(width, TimePrt, 2, {PersColWidth()}, UseWCat);
    const QColor fontColour = ColorFromStored(s ? s->ColumFontCol : 0);
    // A stored size of 0 or less, or missing settings, gives the default of 13.
    QRLabelGroup->Font = ReportFont(s && s->ColumFontSiz > 0 ? s->ColumFontSiz : GroupFontSize, true);
    QRLabelGroup->Color = fontColour;
    QRLabelGroupName->Color = fontColour;

    FooterLine.Layout(width, Columns.TimeLeft(), TJournalColumns::TimeWidth, false, 4);
    SummaryLine.Layout(width, Columns.TimeLeft(), TJournalColumns::TimeWidth, true, 6);
}

QString TFormRepCostUnit::catSummary(const QVector<qint64> &Sums, int &Lines) const
{
    return CatSumText(Sums, SumCatSetting(), UseIndustrieMin, fCatNames, Lines);
}

// Only stores the selection; the rows are read by SetDates. A Group of 0 or more overrides Costid:
// SetCost(7, 3, ...) leaves CPos at -1 and selects folder 3, while SetCost(7, -1, ...) selects
// cost unit 7 alone.
void TFormRepCostUnit::SetCost(qint64 Costid, qint64 Group, bool UseCat, bool UseBudget, bool UseIndMin)
{
    CPos = Group >= 0 ? -1 : Costid;
    GroupSel = Group;
    UseIndustrieMin = UseIndMin;
    Counter = 0;
    Summe = 0;
    Total = 0;
    UseWCat = UseCat;
    Columns.CapCat->Enabled = UseCat;
    Columns.Cat->Enabled = UseCat;
    // A budget belongs to a folder or to all cost units, so a single cost unit never gets one.
    CalcBudget = UseBudget && Group >= 0;
}

// Sets title and period, then reads the rows. Without a chosen period the journal's own range is
// used; it serves the budget calculation and does not restrict the rows.
void TFormRepCostUnit::SetDates(bool CheckOn, const QDate &S, const QDate &E, bool OnlyOwnPerson, qint64 PersonID,
                                const QString &SuppressedPersons)
{
    if (CheckOn) {
        StartDate = S;
        EndDate = E;
        TitleStr = PeriodTitle(ReportText::TitleJournal, S, E);
    } else {
        TitleStr = ReportText::TitleJournal;
        TDateTime first = 0, next = 0;
        if (TDataMain *dm = DataModule(); dm && dm->IsConnected())
            dm->GetJournalRange(first, next);
        StartDate = DayNumberToDate(static_cast<qint64>(std::floor(first)));
        // The second value is taken as the day after the last one: a range of 45000.0 to 45010.0
        // ends on day 45009.
        EndDate = DayNumberToDate(static_cast<qint64>(std::floor(next)) - 1);
    }
    readRows(CheckOn, OnlyOwnPerson, PersonID, SuppressedPersons);
}

// Collects the rows in one pass and derives the groups from the sort order. Conditions, their
// bound values and a readable form with the numbers filled in (shown, for the error message) are
// gathered side by side. The own-person restriction takes precedence over the list of persons left
// out.
void TFormRepCostUnit::readRows(bool CheckOn, bool OnlyOwnPerson, qint64 PersonID, const QString &SuppressedPersons)
{
    LastError.clear();
    fRows.clear();
    fGroups.clear();
    fPersNames.clear();
    fCatShort.clear();
    fBudget = -1;
    fFreeCatId = 0;
    fCatNames = nullptr;

    // The restriction: the period, the own person or the persons left out, the one cost unit.
    QStringList where, shown;
    QVector<QPair<QString, QVariant>> values;
    const qint64 first = DateToDayNumber(StartDate), last = DateToDayNumber(EndDate);
    if (CheckOn) {
        where << QStringLiteral("(Journal.ActDate >= :first) AND (Journal.ActDate <= :last)");
        values << qMakePair(QStringLiteral(":first"), QVariant(first)) << qMakePair(QStringLiteral(":last"), QVariant(last));
        shown << QStringLiteral("ActDate >= %1 AND ActDate <= %2").arg(first).arg(last);
    }
    if (OnlyOwnPerson) {
        where << QStringLiteral("(Journal.PersId = :own)");
        values << qMakePair(QStringLiteral(":own"), QVariant(PersonID));
        shown << QStringLiteral("PersId = %1").arg(PersonID);
    } else if (!SuppressedPersons.trimmed().isEmpty()) {
        // Only whole numbers reach the statement, each as a bound value.
        QStringList marks, ids;
        // "3, x, 7" yields the placeholders :x0 and :x1 with the values 3 and 7; the part that is
        // no number is passed over and uses up no placeholder.
        for (const QString &part : SuppressedPersons.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            bool ok = false;
            const qint64 id = part.trimmed().toLongLong(&ok);
            if (!ok)
                continue;
            const QString mark = QStringLiteral(":x%1").arg(marks.size());
            marks << mark;
            ids << QString::number(id);
            values << qMakePair(mark, QVariant(id));
        }
        // Without a usable id the condition is left out, since an empty NOT IN list is not valid
        // in standard SQL.
        if (!marks.isEmpty()) {
            where << QStringLiteral("(Journal.PersId NOT IN (%1))").arg(marks.join(QStringLiteral(", ")));
            shown << QStringLiteral("NOT PersId IN (%1)").arg(ids.join(QLatin1Char(',')));
        }
    }
    if (CPos >= 0) {
        where << QStringLiteral("(Journal.CostId = :cost)");
        values << qMakePair(QStringLiteral(":cost"), QVariant(CPos));
    }
    // Cat and Pers are left joins, so an entry whose category or person has no row still prints
    // and counts; an entry without its cost unit is dropped. Sorting by CostId first is what keeps
    // each group's rows together, and the loop below depends on it.
    fStatement = QStringLiteral(
                     "SELECT Journal.CostId, Journal.ActDate, Journal.StartTime, Journal.EndTime, Journal.Time100Min, "
                     "Journal.Text, Journal.CatId, Journal.PersId, Pers.FirstName, Pers.LastName, Cat.ShortText "
                     "FROM Journal JOIN Cost ON (Journal.CostId = Cost.CostId) "
                     "LEFT JOIN Cat ON (Journal.CatId = Cat.CatId) LEFT JOIN Pers ON (Journal.PersId = Pers.PersID)") +
                 (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "))) +
                 QStringLiteral(" ORDER BY Journal.CostId, Journal.ActDate, Journal.StartTime, Journal.PersId");

    TDataMain *dm = DataModule();
    if (!dm || !dm->IsConnected())
        return;
    try {
        QSqlQuery q(dm->Database());
        q.setForwardOnly(true);
        PrepareOrThrow(q, fStatement);
        for (const auto &v : values)
            q.bindValue(v.first, v.second);
        ExecOrThrow(q);
        const QHash<qint64, QString> paths = dm->GetCostFullPaths();
        QHash<qint64, bool> selected; // IfCostParent once per cost unit
        qint64 currentCost = 0;
        bool inGroup = false;
        while (q.next()) {
            const qint64 cost = q.value(0).toLongLong();
            // Also entered for each further row of a cost unit that was not taken, because inGroup
            // is false then. The answer kept in selected spares those rows another call to the
            // data module.
            if (!inGroup || cost != currentCost) {
                currentCost = cost;
                bool take = true;
                // Only a folder above 0 needs the parent test. GroupSel 0 takes all cost units,
                // and a single cost unit is already fixed by the statement.
                if (CPos < 0 && GroupSel > 0) {
                    auto it = selected.find(cost);
                    if (it == selected.end())
                        it = selected.insert(cost, dm->IfCostParent(GroupSel, cost));
                    take = it.value();
                }
                inGroup = take;
                if (take) {
                    TGroup g;
                    g.CostId = cost;
                    g.FullPath = paths.value(cost);
                    // The group starts where its first row is about to be stored; Count grows with
                    // each row appended below.
                    g.First = static_cast<int>(fRows.size());
                    fGroups.push_back(g);
                }
            }
            if (!inGroup)
                continue;
            TRow r;
            r.ActDate = q.value(1).toLongLong();
            r.Start = q.value(2).toLongLong();
            r.End = q.value(3).toLongLong();
            r.Time = q.value(4).toLongLong();
            r.Text = q.value(5).toString();
            const QVariant cat = q.value(6);
            r.CatId = cat.isNull() || cat.toString().isEmpty() ? -1 : cat.toLongLong();
            // The left join gives a null short text when no category row matches.
            r.CatExists = !q.value(10).isNull();
            r.PersId = q.value(7).toLongLong();
            if (!fPersNames.contains(r.PersId))
                fPersNames.insert(r.PersId, FullName(q.value(8).toString(), q.value(9).toString()));
            if (r.CatExists && !fCatShort.contains(r.CatId))
                fCatShort.insert(r.CatId, q.value(10).toString());
            fRows.push_back(std::move(r));
            ++fGroups.back().Count;
        }
    } catch (const std::exception &e) {
        // Rows and groups are cleared together, because the groups hold indexes into fRows.
        fRows.clear();
        fGroups.clear();
        ShowError(ReportText::ErrorIn + QString::fromUtf8(e.what()) + QStringLiteral(" :") +
                  shown.join(QStringLiteral(" AND ")));
    }
    try {
        fFreeCatId = dm->GetFreeCatId();
        fCatNames = CatNamesOfTable();
        if (CalcBudget) {
            const double factor = dm->GetCostGroupBudgetPensum(GroupSel);
            // The end passed on is the day after the last one, so that the last day counts in
            // full: days 100 to 109 are passed as 100 and 110.
            if (factor > 0)
                fBudget = dm->CalcBudgetHours(factor, static_cast<TDateTime>(DateToDayNumber(StartDate)),
                                              static_cast<TDateTime>(DateToDayNumber(EndDate) + 1));
        }
    } catch (const std::exception &e) {
        // Without table Cat there are no category sums; the rows still print.
        fFreeCatId = 0;
        // This block runs even after the query above has failed, so an error already reported is
        // kept and not replaced by a second one.
        if (LastError.isEmpty())
            ShowError(ReportText::ErrorIn + QString::fromUtf8(e.what()));
    }
    QuickRep.RecordCount = static_cast<qint64>(fRows.size());
    QuickRep.GroupCount = static_cast<qint64>(fGroups.size());
}

// A budget of 0 or less gives an empty text, which also avoids dividing by zero.
QString TFormRepCostUnit::BudgetPercent(qint64 Total, qint64 Budget)
{
    if (Budget <= 0)
        return QString();
    // Tenths of a percent, rounded with halves to the even tenth, in integers.
    const qint64 scaled = Total * 1000;
    qint64 tenths = scaled / Budget;
    const qint64 rest = scaled % Budget;
    // For 1 of 16, 1000 / 16 is 62 with rest 8, exactly half; 62 is even and stays, giving 6.2.
    // For 3 of 16 the quotient is 187 with the same rest; being odd it goes up to 188, giving
    // 18.8.
    if (2 * rest > Budget || (2 * rest == Budget && tenths % 2 != 0))
        ++tenths;
    QString text = QString::number(tenths / 10);
    if (tenths % 10 != 0)
        text += QLocale().decimalPoint() + QString::number(tenths % 10);
    return text;
}

// States the budget and then how far the total lies above or below it. A budget of 40 hours and a
// total of 42 give 2 hours over and a use of 105 percent.
QString TFormRepCostUnit::BudgetText(qint64 Budget, qint64 Total, bool IndustrieMin)
{
    const QString blanks = QStringLiteral("    ");
    QString text = ReportText::Budget + QLatin1Char(' ') + DurationText(IndustrieMin, Budget) + blanks;
    if (Budget < Total)
        text += ReportText::BudgetOver + QLatin1Char(' ') + DurationText(IndustrieMin, Total - Budget);
    else if (Budget == Total)
        text += ReportText::BudgetReached;
    else
        text += ReportText::BudgetUnder + QLatin1Char(' ') + DurationText(IndustrieMin, Budget - Total);
    // The percentage is left out when the budget is met exactly, where it could only say 100, and
    // when there is no positive budget to divide by.
    if (Budget > 0 && Budget != Total)
        text += blanks + ReportText::BudgetUse + QLatin1Char(' ') + BudgetPercent(Total, Budget) + QStringLiteral(" %");
    return text;
}
