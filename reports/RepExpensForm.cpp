/*
 * Prints expenses as a table with one row per expense and a closing line holding the receipt count
 * and the sum. The constructor creates the bands and hooks the callbacks; SetDates then prepares
 * the period condition and title, and SetFilter stores the criteria and reads the matching rows
 * into memory. While printing, BeforeReport resets the counters and sets the heights, NextRow
 * advances fRow, and the detail callback fills the fields from that row and adds to Summe and
 * NumBeleg for the summary. SetDates has to run before SetFilter, because the read takes its
 * period from DateFilter, fFirst and fLast.
 */
#include "reports/RepExpensForm.h"

#include "base/Conversions.h"
#include "base/FormatText.h"
#include "base/SqlUtil.h"
#include "data/MainData.h"
#include "data/Settings.h"
#include "reports/ReportStrings.h"

#include <QLocale>
#include <QSqlQuery>

#include <algorithm>
#include <cmath>

namespace {

constexpr int ColumnHeaderHeight = 20;
constexpr int DateDesignWidth = 60;
constexpr int AmountWidth = 80;
constexpr int FilterLineHeight = 18;
constexpr int SummaryHeight = 28;
constexpr int TotalWidth = 200;

// The order is the left-to-right order on paper and also the index into fCaptions, fFields and the
// caption list in the constructor, so a new column must be added in all of them at the same
// position.
enum { cDate, cReceipt, cCost, cPerson, cText, cAmount, ColumnCount };

} // namespace

TFormRepExpens::TFormRepExpens(TDataMain *DataModule, TSettings *Settings, QObject *parent)
    : TFormRepBasis(DataModule, Settings, parent)
{
    SetReportType(ReportText::TypeExpense, true);

    QRLabelCostFilter = TitleBand.AddText(QStringLiteral("QRLabelCostFilter"), QRectF());
    QRLabelPersonalFilter = TitleBand.AddText(QStringLiteral("QRLabelPersonalFilter"), QRectF());
    // The two filter lines sit below the title, so their position and the band height follow from
    // the title's current height: with a title 24 high they start at 26 and 44, and the band
    // becomes 26 + 36 + 4 = 66.
    TitleBand.BeforePrint = [this](TReportBand &band, bool &) {
        const double width = QuickRep.BandWidth();
        const double top = QRLabelTitle->Geometry.height() + 2;
        QRLabelCostFilter->Geometry = QRectF(0, top, width, FilterLineHeight);
        QRLabelPersonalFilter->Geometry = QRectF(0, top + FilterLineHeight, width, FilterLineHeight);
        band.Height = top + 2 * FilterLineHeight + 4;
    };

    const QString captions[ColumnCount] = {ReportText::ColDate,   ReportText::ColReceipt, ReportText::ColCost,
                                           ReportText::ColPerson, ReportText::ColText,    ReportText::ColAmount};
    QuickRep.ColumnHeader.Enabled = true;
    QuickRep.ColumnHeader.Height = ColumnHeaderHeight;
    QuickRep.Detail.Enabled = true;
    for (int c = 0; c < ColumnCount; ++c) {
        TReportText *caption = QuickRep.ColumnHeader.AddText(QStringLiteral("Caption%1").arg(c), QRectF(), captions[c]);
        caption->Font = ReportFont(10, true);
        TReportText *field = QuickRep.Detail.AddText(QStringLiteral("Field%1").arg(c), QRectF());
        if (c == cAmount) {
            caption->Alignment = Qt::AlignRight | Qt::AlignTop;
            field->Alignment = Qt::AlignRight | Qt::AlignTop;
        }
        if (c == cCost || c == cPerson || c == cText)
            field->WordWrap = true;
        fCaptions.push_back(caption);
        fFields.push_back(field);
    }

    // Runs once per printed row and also does the totalling, so calling it twice for the same row
    // would count that row twice.
    QuickRep.Detail.BeforePrint = [this](TReportBand &band, bool &) {
        band.Color = NextRowColor();
        // Without an open query NextRow still delivers one row; it shows placeholders and must
        // return before fRows, which is empty then, is indexed.
        if (!fQueryOpen) {
            for (TReportText *t : fFields)
                t->Caption.clear();
            fFields[cDate]->Caption = ReportText::Placeholder;
            fFields[cCost]->Caption = ReportText::Placeholder;
            fFields[cPerson]->Caption = ReportText::Placeholder;
            return;
        }
        const TRow &r = fRows[static_cast<size_t>(fRow)];
        const TSettings *s = this->Settings();
        fFields[cDate]->Caption = ShortDate(r.ActDate);
        // The receipt counts the row, also when its column is not shown.
        fFields[cReceipt]->Caption = TDataMain::GetBelegNoPlus(r.BelegNo) + QLatin1Char(' ');
        ++NumBeleg;
        fFields[cCost]->Caption = fCostNames.value(r.CostId);
        fFields[cPerson]->Caption = r.PersName;
        // The calculation goes on a second line of the text field, so it needs NoTextLine above 1
        // to have room; BeforeReport changes the column caption under the same condition.
        fFields[cText]->Caption = s && s->UseExpCalc ? r.Text + QLatin1Char('\n') + r.Calculation : r.Text;
        fFields[cAmount]->Caption = AmountToStr(r.Amount).trimmed();
        Summe += r.Amount;
    };

    TReportBand &summary = QuickRep.Summary;
    summary.Enabled = true;
    summary.Color = QColor(Qt::white);
    summary.Height = SummaryHeight;
    summary.AddShape(QStringLiteral("QRShapeSummary"), QRectF(), TReportShape::HorizontalLine);
    QRLabelCount = summary.AddText(QStringLiteral("QRLabelCount"), QRectF());
    QRLabelCount->Font = ReportFont(10, true);
    QRLabelTotal = summary.AddText(QStringLiteral("QRLabelTotal"), QRectF());
    QRLabelTotal->Font = ReportFont(10, true);
    QRLabelTotal->Alignment = Qt::AlignRight | Qt::AlignTop;
    // The count and sum are complete only after the last detail row, so both captions are composed
    // here and not when the rows are read.
    summary.BeforePrint = [this](TReportBand &, bool &) {
        const TSettings *s = this->Settings();
        if (!s || s->UseDefaultExpText)
            QRLabelCount->Caption = FormatText(ReportText::ReceiptCount, {NumBeleg});
        else
            QRLabelCount->Caption = s->ExpRepSummation + QStringLiteral(": ") + QString::number(NumBeleg);
        QRLabelTotal->Caption = AmountToStr(Summe).trimmed() + QLatin1Char(' ') + QLocale().currencySymbol();
    };

    PageHeaderBand.BeforePrint = [this](TReportBand &, bool &) { layOut(); };
    // Resetting the totals and fRow here lets the same rows be printed again, for instance after a
    // preview, without doubling the sum.
    QuickRep.BeforeReport = [this] {
        Summe = 0;
        NumBeleg = 0;
        fRow = -1;
        const TSettings *s = this->Settings();
        const int height = DetailHeight(std::clamp(NoTextLine, 1, 20), OneHeight);
        QuickRep.Detail.Height = height;
        // Only cost, person and text may wrap and get the full row height; the others stay one
        // line high. The heights have to be set before layOut, which keeps any height above 0 that
        // it finds.
        for (int c = 0; c < ColumnCount; ++c)
            fFields[static_cast<size_t>(c)]->Geometry.setHeight(c == cCost || c == cPerson || c == cText
                                                                    ? height - 1
                                                                    : OneHeight - 2);
        fCaptions[cText]->Caption =
            NoTextLine > 1 && s && s->UseExpCalc ? ReportText::ColTextCalc : ReportText::ColText;
        RestartAlternation();
        layOut();
    };
    // fRow starts at -1 and is advanced before the row prints: with three rows the calls deliver
    // 0, 1 and 2, then return false. An open query without rows prints no detail row at all.
    QuickRep.NextRow = [this] {
        const int count = fQueryOpen ? static_cast<int>(fRows.size()) : 1;
        if (fRow + 1 >= count)
            return false;
        ++fRow;
        return true;
    };
}

// Places the columns from the left up to the person and the amount from the right; the text column
// takes what remains. It reads only stored state, so repeating it for each page header gives the
// same result as long as that state is unchanged.
void TFormRepExpens::layOut()
{
    const TSettings *s = Settings();
    const double width = QuickRep.BandWidth();
    PaintColumnHeader(QuickRep.ColumnHeader);
    const int dateWidth = DateColumnWidth(DateDesignWidth);
    const int receiptWidth = s && s->UseExpRefNo ? std::max(BelegWid, fWidestReceipt) : 0;
    // With a single cost unit chosen, each row would repeat the same name, so the column is
    // dropped. A folder above 0 takes precedence and keeps it, since its rows can differ.
    const bool oneCost = FilterGroupSel <= 0 && FilterCostPos > 0;
    const int costWidth = oneCost ? 0 : CostColWidth(s ? s->ColWidCost : 0, UseLongC);
    const int persWidth = FilterPersonal > 0 ? 0 : PersColWidth();
    double lefts[ColumnCount], widths[ColumnCount];
    lefts[cDate] = 0;
    widths[cDate] = dateWidth;
    lefts[cReceipt] = dateWidth + 2;
    widths[cReceipt] = receiptWidth;
    // A hidden receipt column gives up its gap too: with a date width of 60 the cost column starts
    // at 62, and with receipts 60 wide at 62 + 62 = 124.
    lefts[cCost] = lefts[cReceipt] + (receiptWidth > 0 ? receiptWidth + 2 : 0);
    widths[cCost] = costWidth;
    lefts[cPerson] = lefts[cCost] + costWidth + 2;
    widths[cPerson] = persWidth;
    const double amountWidth = std::max<double>(AmountWidth, fWidestAmount);
    lefts[cAmount] = width - amountWidth;
    widths[cAmount] = amountWidth;
    lefts[cText] = lefts[cPerson] + persWidth + 2;
    // Wide columns can use up the whole band; the width then stops at 0 and the text column is
    // switched off below instead of getting a negative width.
    widths[cText] = std::max(0.0, lefts[cAmount] - 2 - lefts[cText]);
    for (int c = 0; c < ColumnCount; ++c) {
        TReportText *caption = fCaptions[static_cast<size_t>(c)];
        TReportText *field = fFields[static_cast<size_t>(c)];
        caption->Geometry = QRectF(lefts[c], 2, widths[c], ColumnHeaderHeight - 2);
        field->Geometry = QRectF(lefts[c], 1, widths[c], field->Geometry.height() > 0 ? field->Geometry.height() : OneHeight - 2);
        // A column of width 0 shows nothing; its row is still counted.
        caption->Enabled = widths[c] > 0;
        field->Enabled = widths[c] > 0;
    }
    TReportBand &summary = QuickRep.Summary;
    summary.Element(QStringLiteral("QRShapeSummary"))->Geometry = QRectF(0, 1, width, 1);
    // The extra 60 leaves room for the space and currency symbol that follow the sum: a widest
    // amount of 150 gives 210, while anything up to 140 stays at 200.
    const double totalWidth = std::max<double>(TotalWidth, fWidestAmount + 60);
    QRLabelCount->Geometry = QRectF(0, 5, width - totalWidth - 10, 18);
    QRLabelTotal->Geometry = QRectF(width - totalWidth, 5, totalWidth, 18);
}

void TFormRepExpens::SetDates(bool CheckOn, const QDate &S, const QDate &E)
{
    const TSettings *s = Settings();
    TitleStr = !s || s->UseDefaultExpText ? ReportText::TitleExpenses : s->ExpRepTitle;
    // Without a period the title stays bare. fFirst and fLast may keep older values, which has no
    // effect because they are bound only when DateFilter is not empty.
    if (!CheckOn) {
        DateFilter.clear();
        return;
    }
    fFirst = DateToDayNumber(S);
    fLast = DateToDayNumber(E);
    // Both ends belong to the period, so equal dates select that single day. The placeholder names
    // must match those bound in readRows.
    DateFilter = QStringLiteral("(Expense.ActDate >= :first) AND (Expense.ActDate <= :last)");
    TitleStr = PeriodTitle(TitleStr, S, E);
}

void TFormRepExpens::SetFilter(qint64 Personal, qint64 CostId, qint64 GroupSel, bool UseLongCostNames)
{
    FilterPersonal = Personal;
    FilterCostPos = CostId;
    FilterGroupSel = GroupSel;
    UseLongC = UseLongCostNames;
    LastError.clear();
    readRows();

    QRLabelCostFilter->Caption = CostFilterCaption(FilterGroupSel, FilterCostPos);
}

// Builds the statement, reads the rows and measures the widest values. Date and person are
// filtered by the database, the cost criterion in memory row by row.
void TFormRepExpens::readRows()
{
    fRows.clear();
    fCostNames.clear();
    fQueryOpen = false;
    QRLabelPersonalFilter->Caption.clear();

    QStringList where;
    if (!DateFilter.isEmpty())
        where << DateFilter;
    if (FilterPersonal >= 0)
        where << QStringLiteral("(Expense.PersId = :pers)");
    // The column order is fixed by the numeric indexes used in the read loop. The inner joins
    // leave out an expense whose person or cost unit does not exist. The text is complete before
    // the connection check, so Statement() returns it even without a database.
    fStatement = QStringLiteral("SELECT Expense.ActDate, Expense.PersId, Expense.CostId, Expense.BelegNo, Expense.Text, "
                                "Expense.Typ, Expense.Amount, Expense.Param1, Expense.Param2, Expense.Param3, "
                                "Expense.Param4, Pers.FirstName, Pers.LastName, Cost.CostName FROM Expense "
                                "JOIN Pers ON (Expense.PersId = Pers.PersID) JOIN Cost ON (Expense.CostId = Cost.CostId)") +
                 (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "))) +
                 QStringLiteral(" ORDER BY Expense.ActDate, Expense.PersId, Expense.CostId, Expense.BelegNo");

    TDataMain *dm = DataModule();
    if (!dm || !dm->IsConnected())
        return;
    if (FilterPersonal >= 0)
        QRLabelPersonalFilter->Caption = PersonFilterCaption(FilterPersonal);
    try {
        QSqlQuery q(dm->Database());
        q.setForwardOnly(true);
        PrepareOrThrow(q, fStatement);
        if (!DateFilter.isEmpty()) {
            q.bindValue(QStringLiteral(":first"), fFirst);
            q.bindValue(QStringLiteral(":last"), fLast);
        }
        if (FilterPersonal >= 0)
            q.bindValue(QStringLiteral(":pers"), FilterPersonal);
        ExecOrThrow(q);
        fQueryOpen = true;
        const QHash<qint64, QString> paths = UseLongC ? dm->GetCostFullPaths() : QHash<qint64, QString>();
        // The cache is shared by all rows of this read, so many expenses on one cost unit do not
        // repeat the folder test.
        QHash<qint64, bool> inFolder; // IfCostParent once per cost unit
        while (q.next()) {
            const qint64 cost = q.value(2).toLongLong();
            try {
                if (!InCostFilter(*dm, cost, FilterGroupSel, FilterCostPos, inFolder))
                    continue;
            } catch (const std::exception &) {
                continue; // an error while testing skips the row
            }
            TRow r;
            r.ActDate = q.value(0).toLongLong();
            r.CostId = cost;
            const QVariant receipt = q.value(3);
            // A missing or empty receipt number becomes -1, which keeps it distinct from a stored
            // 0.
            r.BelegNo = receipt.isNull() || receipt.toString().isEmpty() ? -1 : receipt.toLongLong();
            r.Text = q.value(4).toString();
            r.Amount = q.value(6).toLongLong();
            r.Calculation = TDataMain::GetSpesenCalc(q.value(5).toInt(), q.value(7).toLongLong(), q.value(8).toLongLong(),
                                                     q.value(9).toDouble(), q.value(10).toString());
            r.PersName = q.value(11).toString() + QLatin1Char(' ') + q.value(12).toString();
            if (!fCostNames.contains(cost))
                fCostNames.insert(cost, UseLongC ? paths.value(cost) : q.value(13).toString());
            fRows.push_back(std::move(r));
        }
    } catch (const std::exception &e) {
        // An error can also strike in mid-read, after fQueryOpen was set. Dropping the rows
        // already read keeps a partial list with a wrong total from being printed; the placeholder
        // row appears instead.
        fRows.clear();
        fQueryOpen = false;
        ShowError(ReportText::ErrorIn + QStringLiteral("EDatabaseError ") + QString::fromUtf8(e.what()) +
                  QStringLiteral(" :") + fStatement);
    }
    // Receipt numbers and amounts beyond the designed columns widen them: a number is never cut.
    fWidestReceipt = 0;
    fWidestAmount = 0;
    qint64 sum = 0;
    const QFont field = fFields[cAmount]->Font;
    // Widths are rounded up and get 2 extra, so a text of 71.3 needs 74. layOut uses these only
    // when they exceed the designed widths.
    for (const TRow &r : fRows) {
        fWidestReceipt = std::max(fWidestReceipt, static_cast<int>(std::ceil(ReportTextWidth(
                                                      field, TDataMain::GetBelegNoPlus(r.BelegNo) + QLatin1Char(' ')))) + 2);
        fWidestAmount = std::max(fWidestAmount, static_cast<int>(std::ceil(ReportTextWidth(field, AmountToStr(r.Amount).trimmed()))) + 2);
        sum += r.Amount;
    }
    // The sum can be wider than any single amount and prints in the bold total font, so it is
    // measured with that font.
    fWidestAmount = std::max(fWidestAmount, static_cast<int>(std::ceil(ReportTextWidth(QRLabelTotal->Font, AmountToStr(sum).trimmed()))) + 2);
    QuickRep.RecordCount = fQueryOpen ? static_cast<qint64>(fRows.size()) : 1;
}
