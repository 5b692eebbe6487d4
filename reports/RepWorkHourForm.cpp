/*
 * Prints one line per day with work start and end, non-work time, work time, target and
 * difference, for one person or for all. SetPers chooses the mode and must come before SetDates,
 * which fixes the day range and has readData fill fPersons with sums and targets per day. While
 * printing, nextLine loads one day into NIst, Ist, Sol, Start and Ende, and the detail hook shows
 * them and adds them to the Summe fields. With all persons, NextGroup steps through fPersons and
 * the group footer moves those sums to the Total fields for the summary.
 */
#include "reports/RepWorkHourForm.h"

#include "base/Conversions.h"
#include "base/FormatText.h"
#include "base/SqlUtil.h"
#include "data/Settings.h"
#include "reports/ReportStrings.h"

#include <QLocale>
#include <QSqlQuery>

#include <algorithm>
#include <cmath>

namespace {

constexpr int NormalTitleHeight = 63;
constexpr int LetterTitleHeight = 350;
// Equals AddressTop + AddressHeight (100 + 180), so the letter's title starts right below the
// address block.
constexpr int LetterTitleTop = 280;
constexpr int AddressTop = 100;
constexpr int AddressHeight = 180;
constexpr int AddressWidth = 255;
constexpr int ColumnHeaderHeight = 20;
constexpr int DayLineHeight = 20;
constexpr int GroupHeaderHeight = 26;
constexpr int GroupFontSize = 13;
// Holds two lines of text: the balances start at 3 + 18 = 21 and end at 39.
constexpr int FooterHeight = 42;
constexpr int LineHeight = 18;
constexpr int SummaryHeightAll = 26;
// Room for the totals and three more lines: the last one starts at 5 + 3 * 18 = 59 and ends at 77.
// For all persons only the totals line is printed, which ends at 23.
constexpr int SummaryHeightOne = 82;

// The seven columns: left and width (the last reaches to the band's right edge).
struct TColumn {
    int Left;
    int Width;
    // True sets the caption and the day field against the right edge, as for the four duration
    // columns.
    bool Right;
};
// The index is the column number used throughout: 0 date, 1 start, 2 end, 3 non-work, 4 work, 5
// target, 6 difference. Footer and summary show only 3 to 6 and keep them in vectors of four, so
// column c is found there at c - 3.
const TColumn Columns[7] = {{0, 70, false},    {74, 90, false},   {166, 90, false}, {258, 130, true},
                            {392, 105, true},   {501, 105, true},  {610, 108, true}};

} // namespace

// Creates the bands' elements once and attaches the hooks. Most elements get an empty rectangle
// here, because their places depend on the band width and are set by layOut.
TFormRepWorkHour::TFormRepWorkHour(TDataMain *DataModule, TSettings *Settings, QObject *parent)
    : TFormRepBasis(DataModule, Settings, parent)
{
    SetReportType(ReportText::TypeWorkHour, false);

    // Title band: the title, and the address block of the letter.
    QRLabelPersAdr = TitleBand.AddText(QStringLiteral("QRLabelPersAdr"), QRectF());
    QRLabelPersAdr->WordWrap = true;
    TitleBand.BeforePrint = [this](TReportBand &band, bool &) {
        // The title band starts the person's and the report's sums again.
        SummeIst = 0;
        SummeSol = 0;
        TotalIst = 0;
        TotalSol = 0;
        PDate = StartD;
        const double width = QuickRep.BandWidth();
        // The this-> is needed here and at DataModule below: the constructor's parameters of the
        // same names hide the methods inside the lambda.
        const TSettings *s = this->Settings();
        if (MailForm && Pers >= 0) {
            band.Height = LetterTitleHeight;
            QRLabelTitle->Geometry.moveTop(LetterTitleTop);
            QRLabelTitle->Alignment = Qt::AlignLeft | Qt::AlignTop;
            QRLabelPersAdr->Enabled = true;
            QRLabelPersAdr->Geometry = QRectF(width - AddressWidth, AddressTop, AddressWidth, AddressHeight);
            // A Clock set on the report replaces the system time, which makes the letter's date
            // predictable.
            const QDateTime now = QuickRep.Clock ? QuickRep.Clock() : QDateTime::currentDateTime();
            QString address;
            if (TDataMain *dm = this->DataModule(); dm && dm->IsConnected()) {
                try {
                    address = dm->GetPersAddr(Pers);
                } catch (const std::exception &) {
                    // A failed lookup leaves the address empty; the letter is still printed, with
                    // its date.
                    address.clear();
                }
            }
            QRLabelPersAdr->Caption = address + QStringLiteral("\n\n\n\n\n") +
                                      QLocale().toString(now.date(), ReportText::LetterDateFormat);
        } else {
            // The band grows with a tall title: a title height of 70 gives 74, while anything up
            // to 59 keeps 63.
            band.Height = std::max<double>(NormalTitleHeight, QRLabelTitle->Geometry.height() + 4);
            QRLabelTitle->Geometry.moveTop(0);
            const int align = s ? s->TitelAlign : 0;
            // 1 is right, 2 is centred, and any other value, like missing settings, means left.
            QRLabelTitle->Alignment =
                (align == 1 ? Qt::AlignRight : align == 2 ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop;
            QRLabelPersAdr->Enabled = false;
            QRLabelPersAdr->Geometry = QRectF(width, 0, 0, 0);
        }
    };

    const QString captions[7] = {ReportText::ColDate,   ReportText::ColWorkStart, ReportText::ColWorkEnd,
                                 ReportText::ColNonWork, ReportText::ColWork,      ReportText::ColTarget,
                                 ReportText::ColDifference};
    QuickRep.ColumnHeader.Enabled = true;
    QuickRep.ColumnHeader.Height = ColumnHeaderHeight;
    for (int c = 0; c < 7; ++c) {
        TReportText *t = QuickRep.ColumnHeader.AddText(QStringLiteral("Caption%1").arg(c), QRectF(), captions[c]);
        t->Font = ReportFont(9, true);
        if (Columns[c].Right)
            t->Alignment = Qt::AlignRight | Qt::AlignTop;
        fColumnCaptions.push_back(t);
    }
    // Clears only the printed value and leaves the Caption as it is, so the heading returns when
    // TimePrt is switched on again. The end column below shares this hook, and the detail band
    // blanks the matching fields.
    fColumnCaptions[1]->OnPrint = [this](TReportText &, QString &value) {
        if (!TimePrt)
            value.clear();
    };
    fColumnCaptions[2]->OnPrint = fColumnCaptions[1]->OnPrint;

    // Group header (every person): the name.
    TReportBand &header = QuickRep.GroupHeader;
    header.Enabled = true;
    header.Height = GroupHeaderHeight;
    QRLabelGroupName = header.AddText(QStringLiteral("QRLabelGroupName"), QRectF());
    QRLabelGroupName->Font = ReportFont(GroupFontSize, true);
    // fPerson must be a valid index, which holds once NextGroup has returned true. layOut has
    // already set the font that decides the height here.
    header.BeforePrint = [this](TReportBand &band, bool &) {
        band.Color = ListBackground();
        QRLabelGroupName->Caption = fPersons[static_cast<size_t>(fPerson)].Name;
        band.Height = std::max<double>(GroupHeaderHeight, ReportLineHeight(QRLabelGroupName->Font) + 4);
        QRLabelGroupName->Geometry = QRectF(0, 2, QuickRep.BandWidth(), band.Height - 2);
        RestartAlternation();
    };

    // Detail: one day.
    QuickRep.Detail.Enabled = true;
    QuickRep.Detail.Height = DayLineHeight;
    for (int c = 0; c < 7; ++c) {
        TReportText *t = QuickRep.Detail.AddText(QStringLiteral("Field%1").arg(c), QRectF());
        if (Columns[c].Right)
            t->Alignment = Qt::AlignRight | Qt::AlignTop;
        fFields.push_back(t);
    }
    QuickRep.Detail.BeforePrint = [this](TReportBand &band, bool &) {
        band.Color = NextRowColor();
        fFields[0]->Caption = ShortDate(fLineDay);
        fFields[1]->Caption = TimePrt ? Start : QString();
        fFields[2]->Caption = TimePrt ? Ende : QString();
        // Non-work time of zero leaves the field blank, while work, target and difference are
        // printed even when zero.
        fFields[3]->Caption = NIst >= 1 ? durationText(NIst) : QString();
        fFields[4]->Caption = durationText(Ist);
        fFields[5]->Caption = durationText(Sol);
        fFields[6]->Caption = durationText(Ist - Sol);
        // The sums grow here and not in nextLine, so each line has to pass this hook exactly once
        // for the totals to be right.
        SummeNIst += NIst;
        SummeIst += Ist;
        SummeSol += Sol;
    };
    // Clears the day's values after printing; Sol and fLineDay keep theirs until nextLine
    // overwrites them.
    QuickRep.Detail.AfterPrint = [this](TReportBand &) {
        Ist = 0;
        NIst = 0;
        Start = ReportText::NoTime;
        Ende = ReportText::NoTime;
    };

    // Group footer (every person): the person's sums and balances.
    TReportBand &footer = QuickRep.GroupFooter;
    footer.Enabled = true;
    footer.Height = FooterHeight;
    QRLabelFooterName = footer.AddText(QStringLiteral("QRLabelFooterName"), QRectF());
    for (int c = 3; c < 7; ++c) {
        TReportText *t = footer.AddText(QStringLiteral("FooterField%1").arg(c), QRectF());
        t->Alignment = Qt::AlignRight | Qt::AlignTop;
        fFooterFields.push_back(t);
    }
    QRLabelFooterSaldoStart = footer.AddText(QStringLiteral("QRLabelFooterSaldoStart"), QRectF());
    QRLabelFooterSaldoEnd = footer.AddText(QStringLiteral("QRLabelFooterSaldoEnd"), QRectF());
    QRLabelFooterSaldoEnd->Alignment = Qt::AlignRight | Qt::AlignTop;
    // Prints the person's sums and hands them to the totals, then sets them to zero for the next
    // person. With work sums of 700 and 800 for two persons, TotalIst ends at 1500.
    footer.BeforePrint = [this](TReportBand &band, bool &) {
        const TPerson &p = fPersons[static_cast<size_t>(fPerson)];
        band.Color = QColor(Qt::white);
        RestartAlternation();
        QRLabelFooterName->Caption = p.Name;
        fFooterFields[1]->Caption = durationText(SummeIst);
        TotalIst += SummeIst;
        // The difference needs both sums, so it has to be taken before either of them is set to
        // zero.
        fFooterFields[3]->Caption = durationText(SummeIst - SummeSol);
        SummeIst = 0;
        fFooterFields[2]->Caption = durationText(SummeSol);
        TotalSol += SummeSol;
        SummeSol = 0;
        fFooterFields[0]->Caption = SummeNIst >= 1 ? durationText(SummeNIst) : QString();
        if (SummeNIst >= 1)
            TotalNIst += SummeNIst;
        SummeNIst = 0;
        QRLabelFooterSaldoStart->Caption = saldoLine(StartD, p.Before);
        // EndeD is the first day after the period, so the balance taken there is shown under the
        // last day, EndeD - 1.
        QRLabelFooterSaldoEnd->Caption = saldoLine(EndeD - 1, p.After);
    };

    // Summary: the totals and, for one person, the balances and the last settlement.
    TReportBand &summary = QuickRep.Summary;
    summary.Enabled = true;
    summary.Color = QColor(Qt::white);
    // layOut finds this rule and the total caption by their names and uses the result directly, so
    // a name changed here must be changed there too.
    summary.AddShape(QStringLiteral("QRShapeSummary"), QRectF(), TReportShape::HorizontalLine);
    TReportText *total = summary.AddText(QStringLiteral("QRLabelTotal"), QRectF(), ReportText::Total);
    total->Font = ReportFont(10, true);
    for (int c = 3; c < 7; ++c) {
        TReportText *t = summary.AddText(QStringLiteral("SummaryField%1").arg(c), QRectF());
        t->Alignment = Qt::AlignRight | Qt::AlignTop;
        t->Font = ReportFont(10, true);
        fSummaryFields.push_back(t);
    }
    QRLabelSaldoStart = summary.AddText(QStringLiteral("QRLabelSaldoStart"), QRectF());
    QRLabelSaldoEnd = summary.AddText(QStringLiteral("QRLabelSaldoEnd"), QRectF());
    QRLabelSaldoLast = summary.AddText(QStringLiteral("QRLabelSaldoLast"), QRectF());
    summary.BeforePrint = [this](TReportBand &band, bool &) {
        const bool one = Pers >= 0;
        // One person has no section footer that would have moved the sums, so they are still in
        // the Summe fields; with all persons they have arrived in the Total fields.
        const qint64 nist = one ? SummeNIst : TotalNIst;
        const qint64 ist = one ? SummeIst : TotalIst;
        const qint64 sol = one ? SummeSol : TotalSol;
        fSummaryFields[0]->Caption = nist >= 1 ? durationText(nist) : QString();
        fSummaryFields[1]->Caption = durationText(ist);
        fSummaryFields[2]->Caption = durationText(sol);
        fSummaryFields[3]->Caption = durationText(ist - sol);
        QRLabelSaldoStart->Caption.clear();
        QRLabelSaldoEnd->Caption.clear();
        QRLabelSaldoLast->Caption.clear();
        band.Height = SummaryHeightAll;
        // The person list can be empty, for instance after a failed read. The balance lines then
        // stay blank and the band keeps its low height.
        if (one && fPerson >= 0 && fPerson < static_cast<int>(fPersons.size())) {
            const TPerson &p = fPersons[static_cast<size_t>(fPerson)];
            band.Height = SummaryHeightOne;
            QRLabelSaldoStart->Caption = saldoLine(StartD, p.Before);
            QRLabelSaldoEnd->Caption = saldoLine(EndeD - 1, p.After);
            // Without a settlement there is no date to name.
            if (!p.SaldoDate.isNull() && p.SaldoDate.toLongLong() != 0)
                QRLabelSaldoLast->Caption =
                    FormatText(ReportText::LastSettlement,
                               {ShortDate(p.SaldoDate.toLongLong()), Time100MinToStr(industrie(), p.SaldoTime)});
        }
    };

    PageHeaderBand.BeforePrint = [this](TReportBand &, bool &) { layOut(); };
    QuickRep.BeforeReport = [this] {
        SummeNIst = SummeIst = SummeSol = 0;
        TotalIst = TotalNIst = TotalSol = 0;
        PDate = StartD;
        Start = ReportText::NoTime;
        Ende = ReportText::NoTime;
        SFlag = false;
        // One person is selected right away, since no NextGroup will do it. For all persons -1
        // lets the first NextGroup call step to index 0.
        fPerson = Pers >= 0 && !fPersons.empty() ? 0 : -1;
        RestartAlternation();
        layOut();
    };
    QuickRep.NextRow = [this] { return nextLine(); };
}

// Asks the settings at each call, so a change applies to the next text that is formatted; without
// settings the answer is false.
bool TFormRepWorkHour::industrie() const
{
    const TSettings *s = Settings();
    return s && s->UseIndustrie4Prt;
}

QString TFormRepWorkHour::durationText(qint64 Ticks) const { return DurationText(industrie(), Ticks); }

QString TFormRepWorkHour::saldoLine(qint64 RefDay, const TDataMain::TSaldo &Saldo) const
{
    return FormatText(ReportText::SaldoAt, {ShortDate(RefDay), TDataMain::SaldoText(Saldo, industrie())});
}

// Places the elements for the current band width. It runs before the report and again with each
// page header, so it has to be repeatable and must not touch sums or the day cursor.
void TFormRepWorkHour::layOut()
{
    const TSettings *s = Settings();
    const double width = QuickRep.BandWidth();
    PaintColumnHeader(QuickRep.ColumnHeader);
    // The last column takes whatever is left of the band: a width of 718 gives it 108. On a band
    // narrower than 610 the difference would be negative, and the lower limit makes it 0.
    auto columnRect = [width](int c, double top, double height) {
        const double left = Columns[c].Left;
        const double w = c == 6 ? width - left : Columns[c].Width;
        return QRectF(left, top, std::max(0.0, w), height);
    };
    for (int c = 0; c < 7; ++c) {
        fColumnCaptions[static_cast<size_t>(c)]->Geometry = columnRect(c, 2, ColumnHeaderHeight - 2);
        fFields[static_cast<size_t>(c)]->Geometry = columnRect(c, 1, DayLineHeight - 2);
    }
    const QColor fontColour = ColorFromStored(s ? s->ColumFontCol : 0);
    QRLabelGroupName->Font = ReportFont(s && s->ColumFontSiz > 0 ? s->ColumFontSiz : GroupFontSize, true);
    QRLabelGroupName->Color = fontColour;
    QRLabelFooterName->Color = fontColour;
    // Ends 4 before the first duration column, at 258 - 4 = 254, so a name does not run into the
    // figures.
    QRLabelFooterName->Geometry = QRectF(0, 3, Columns[3].Left - 4, LineHeight);
    for (int c = 3; c < 7; ++c) {
        fFooterFields[static_cast<size_t>(c - 3)]->Geometry = columnRect(c, 3, LineHeight);
        fSummaryFields[static_cast<size_t>(c - 3)]->Geometry = columnRect(c, 5, LineHeight);
    }
    // The two balances share the second footer line, the opening one in the left half and the
    // closing one, aligned right, in the other half.
    QRLabelFooterSaldoStart->Geometry = QRectF(0, 3 + LineHeight, width / 2, LineHeight);
    QRLabelFooterSaldoEnd->Geometry = QRectF(width / 2, 3 + LineHeight, width / 2, LineHeight);
    TReportBand &summary = QuickRep.Summary;
    summary.Element(QStringLiteral("QRShapeSummary"))->Geometry = QRectF(0, 1, width, 1);
    summary.Element(QStringLiteral("QRLabelTotal"))->Geometry = QRectF(0, 5, Columns[3].Left - 4, LineHeight);
    QRLabelSaldoStart->Geometry = QRectF(0, 5 + LineHeight, width, LineHeight);
    QRLabelSaldoEnd->Geometry = QRectF(0, 5 + 2 * LineHeight, width, LineHeight);
    QRLabelSaldoLast->Geometry = QRectF(0, 5 + 3 * LineHeight, width, LineHeight);
}

// Sets the mode and clears all sums. readData fills targets and balances according to Pers, so a
// change of person needs a new SetDates before printing.
void TFormRepWorkHour::SetPers(qint64 PersId, bool MailFormat)
{
    Pers = PersId < 0 ? -1 : PersId;
    // The letter form needs one person's address, so it is ignored when all persons are printed.
    MailForm = MailFormat && Pers >= 0;
    Counter = 0;
    NIst = Ist = Sol = 0;
    SummeNIst = SummeIst = SummeSol = 0;
    TotalIst = TotalNIst = TotalSol = 0;
    // Every person gets a section with header and footer; one person is the whole report.
    if (Pers < 0) {
        // Steps at least once and then past persons without entries. If only persons 1 and 3 of
        // four (0 to 3) have entries, the calls stop at 1 and 3, and the next one reaches 4 and
        // returns false. PDate goes back to the first day for each person.
        QuickRep.NextGroup = [this] {
            // The next person with entries in the period.
            do {
                ++fPerson;
            } while (fPerson < static_cast<int>(fPersons.size()) && !fPersons[static_cast<size_t>(fPerson)].HasEntries);
            PDate = StartD;
            SFlag = false;
            return fPerson < static_cast<int>(fPersons.size());
        };
    } else {
        // Removes the callback that an earlier call for all persons may have left behind.
        QuickRep.NextGroup = nullptr;
    }
}

// Sets the range as StartD up to but not including EndeD, then reads. A period from day 45000 to
// day 45006 gives EndeD 45007 and so 7 days.
void TFormRepWorkHour::SetDates(bool CheckOn, const QDate &S, const QDate &E)
{
    fPeriod = CheckOn;
    if (CheckOn) {
        StartD = DateToDayNumber(S);
        EndeD = DateToDayNumber(E) + 1;
        TitleStr = PeriodTitle(ReportText::TitleWorkHours, S, E);
    } else {
        TitleStr = ReportText::TitleWorkHours;
        TDateTime first = 0, next = 0;
        bool any = false;
        if (TDataMain *dm = DataModule(); dm && dm->IsConnected()) {
            try {
                // The range is asked for without a person, so a single person's report can cover
                // days on which only others have entries. If it fails or finds nothing, StartD and
                // EndeD are both 0 and no day is printed.
                any = dm->GetJournalRange(first, next);
            } catch (const std::exception &) {
                any = false;
            }
        }
        StartD = any ? static_cast<qint64>(std::floor(first)) : 0;
        EndeD = any ? static_cast<qint64>(std::floor(next)) : 0;
    }
    readData();
}

// Reads persons and entries in one pass, adds the entries up per day, then fetches targets and
// balances. Days and Targets are indexed by day - StartD.
void TFormRepWorkHour::readData()
{
    LastError.clear();
    fPersons.clear();
    fPerson = -1;
    // The period belongs to the join condition and not to a WHERE: there it would drop persons
    // without entries in the period, because their ActDate is null.
    QString joinPeriod;
    if (fPeriod)
        joinPeriod = QStringLiteral(" AND (Journal.ActDate >= :first) AND (Journal.ActDate < :next)");
    // Persons without entries come as one row without journal values.
    fStatement = QStringLiteral("SELECT Pers.PersID, Pers.FirstName, Pers.LastName, Pers.SaldoDate, Pers.SaldoTime, "
                                "Journal.ActDate, Journal.StartTime, Journal.EndTime, Journal.Time100Min, Cost.Attrib "
                                "FROM Pers LEFT JOIN Journal ON (Journal.PersId = Pers.PersID)") +
                 joinPeriod + QStringLiteral(" LEFT JOIN Cost ON (Journal.CostId = Cost.CostId)") +
                 (Pers >= 0 ? QStringLiteral(" WHERE Pers.PersID = :pers") : QString()) +
                 QStringLiteral(" ORDER BY Pers.PersID, Journal.ActDate, Journal.StartTime");
    TDataMain *dm = DataModule();
    if (!dm || !dm->IsConnected())
        return;
    // An end before the start gives 0 days instead of a negative size for the vectors below.
    const qint64 days = std::max<qint64>(0, EndeD - StartD);
    try {
        QSqlQuery q(dm->Database());
        q.setForwardOnly(true);
        PrepareOrThrow(q, fStatement);
        if (fPeriod) {
            q.bindValue(QStringLiteral(":first"), StartD);
            q.bindValue(QStringLiteral(":next"), EndeD);
        }
        if (Pers >= 0)
            q.bindValue(QStringLiteral(":pers"), Pers);
        ExecOrThrow(q);
        while (q.next()) {
            const qint64 id = q.value(0).toLongLong();
            // Relies on the ORDER BY: the rows of a person follow each other, so a changed id
            // means a new person.
            if (fPersons.empty() || fPersons.back().PersId != id) {
                TPerson p;
                p.PersId = id;
                p.Name = q.value(1).toString() + QLatin1Char(' ') + q.value(2).toString();
                p.SaldoDate = q.value(3);
                p.SaldoTime = q.value(4).toLongLong();
                fPersons.push_back(std::move(p));
            }
            TPerson &p = fPersons.back();
            if (q.value(5).isNull())
                continue;
            const qint64 day = q.value(5).toLongLong();
            // Keeps the index day - StartD inside Days. Without a chosen period the statement has
            // no date limits, so this is then the only check.
            if (day < StartD || day >= EndeD)
                continue;
            if (p.Days.empty())
                p.Days.resize(static_cast<size_t>(days));
            p.HasEntries = true;
            TDaySums &d = p.Days[static_cast<size_t>(day - StartD)];
            const qint64 time = q.value(8).toLongLong();
            // Bit 0 of the cost unit's attribute: not counted as work (holidays, illness).
            if (q.value(9).toLongLong() & 1) {
                d.NIst += time;
            } else {
                d.Ist += time;
                // Rows come in order of start time, so the first work entry gives the day's start
                // and each later one replaces its end: 8 to 12 and 13 to 17 show as 8 to 17.
                // Non-work entries change neither.
                if (d.Start < 0)
                    d.Start = q.value(6).toLongLong();
                d.End = q.value(7).toLongLong();
            }
        }
        // Targets of every day of the persons that get lines: in the all-persons mode those with
        // entries, otherwise the one person (whose days with a target show the deficit).
        for (TPerson &p : fPersons) {
            if (Pers < 0 && !p.HasEntries)
                continue;
            // nextLine reads Days and Targets with the same index, so a person without entries
            // needs an equally long list of empty days.
            if (p.Days.empty())
                p.Days.resize(static_cast<size_t>(days));
            p.Targets.resize(static_cast<size_t>(days));
            for (qint64 i = 0; i < days; ++i)
                p.Targets[static_cast<size_t>(i)] = dm->GetSoll(static_cast<TDateTime>(StartD + i), p.PersId);
        }
        // The balances before and after the period.
        if (Pers >= 0) {
            for (TPerson &p : fPersons) {
                p.Before = dm->GetSaldo(p.PersId, StartD);
                p.After = dm->GetSaldo(p.PersId, EndeD);
            }
        } else {
            // Two calls fetch the balances of all persons, instead of two per person. A person
            // missing from the result gets a default TSaldo.
            const QHash<qint64, TDataMain::TSaldo> before = dm->GetSaldos(StartD);
            const QHash<qint64, TDataMain::TSaldo> after = dm->GetSaldos(EndeD);
            for (TPerson &p : fPersons) {
                p.Before = before.value(p.PersId);
                p.After = after.value(p.PersId);
            }
        }
    } catch (const std::exception &e) {
        // Nothing half read is kept, since persons without targets or balances would print
        // misleading figures.
        fPersons.clear();
        ShowError(ReportText::ErrorIn + QString::fromUtf8(e.what()) + QStringLiteral(" :") + fStatement);
    }
    // Counts days, including those nextLine will skip, so it is an upper limit for the lines: two
    // persons with entries over 7 days give 14.
    qint64 lines = 0;
    for (const TPerson &p : fPersons)
        lines += static_cast<qint64>(p.Targets.size());
    QuickRep.RecordCount = lines;
}

// Loads the next day worth printing into the line's fields and returns true, or returns false at
// the end of the person's period. PDate carries the position from call to call.
bool TFormRepWorkHour::nextLine()
{
    if (fPerson < 0 || fPerson >= static_cast<int>(fPersons.size()))
        return false;
    const TPerson &p = fPersons[static_cast<size_t>(fPerson)];
    // There are no targets when the range has no days, and then no entry of Days may be read
    // either.
    if (p.Targets.empty()) {
        SFlag = true;
        return false;
    }
    for (;;) {
        if (PDate >= EndeD) {
            // This person's period has ended; the next call begins the next person.
            PDate = StartD;
            SFlag = true;
            return false;
        }
        const size_t index = static_cast<size_t>(PDate - StartD);
        const TDaySums &d = p.Days[index];
        NIst = d.NIst;
        Ist = d.Ist;
        Start = d.Start >= 0 ? TimeToStr24(TicksToTime(d.Start)) : ReportText::NoTime;
        // An end stored as 0 is the end of the day.
        Ende = d.End >= 0 ? TimeToStr24(d.End == 0 ? 1.0 : TicksToTime(d.End)) : ReportText::NoTime;
        Sol = p.Targets[index];
        // PDate moves on before the line is printed, so the detail hook takes the date from
        // fLineDay.
        fLineDay = PDate;
        ++PDate;
        // Days without target, work or non-work time are passed over, such as a free weekend. A
        // day with only a target is printed and shows the whole target as a deficit.
        if (Sol != 0 || Ist != 0 || NIst != 0)
            return true;
    }
}
