/*
 * Lays out the page header, title and footer bands shared by the reports, fits them to the
 * settings and the page, and runs the report to finished pages. The constructor gives the bands
 * their design positions; SetLogo then applies the settings and the current band width, so it
 * belongs after a page change and before a run. Prepare drives the generation and lets fCancel or
 * the caller's progress function stop it, and Preview hands a completed result on to QRPrev. The
 * remaining helpers work out column widths, row colours, texts and filters for the lists, and most
 * fall back to fixed values when there are no settings.
 */
#include "reports/RepBasisForm.h"

#include "base/Conversions.h"
#include "base/SqlUtil.h"
#include "data/BuiltInLogo.h"
#include "data/MainData.h"
#include "data/Settings.h"
#include "reports/ReportStrings.h"

#include <QApplication>
#include <QLocale>
#include <QMessageBox>
#include <QSqlQuery>

#include <algorithm>

namespace {

// The design of the shared bands (report pixels).
constexpr int PageHeaderHeight = 80;
constexpr int LogoDesignWidth = 140;
constexpr int LogoDesignHeight = 35;
constexpr int HeaderTextWidth = 255;
constexpr int TitleBandHeight = 40;
constexpr int TitleTextHeight = 34;
constexpr int FooterBandHeight = 22;
constexpr int FooterTextTop = 3;
constexpr int FooterTextHeight = 17;
constexpr int FooterTextWidth = 220;
// The box a stretched logo is fitted into.
constexpr int LogoBoxWidth = 160;
constexpr int LogoBoxHeight = 45;

} // namespace

// The OnPrint handlers capture this and read TitleStr, DTPrint and the settings when the element
// is printed, so values changed after construction still reach the next run.
TFormRepBasis::TFormRepBasis(TDataMain *DataModule, TSettings *Settings, QObject *parent)
    : QObject(parent),
      PageHeaderBand(QuickRep.PageHeader),
      TitleBand(QuickRep.TitleBand),
      PageFooterBand(QuickRep.PageFooter),
      fDataModule(DataModule),
      fSettings(Settings)
{
    QuickRep.PageHeaderOnFirstPage = true;
    QuickRep.PageFooterOnLastPage = true;
    // Positions taken from this width are only a start: SetLogo places the logo, page number and
    // right-hand footer text again with the band width of the moment.
    const int width = static_cast<int>(QuickRep.BandWidth());

    PageHeaderBand.Enabled = true;
    PageHeaderBand.Height = PageHeaderHeight;
    QRImageLogo = PageHeaderBand.AddImage(QStringLiteral("QRImageLogo"), QRectF(0, 0, LogoDesignWidth, LogoDesignHeight));
    // The picture is made at 280 x 70 and stretched into the 140 x 35 element, which leaves it
    // more detail than one dot per report pixel.
    QRImageLogo->Picture = HoralogLogoImage(LogoDesignWidth * 2, LogoDesignHeight * 2);
    QRImageLogo->Stretch = true;
    QRLabelHeader = PageHeaderBand.AddText(QStringLiteral("QRLabelHeader"), QRectF(width - HeaderTextWidth - 2, 2,
                                                                                 HeaderTextWidth, PageHeaderHeight));

    TitleBand.Enabled = true;
    TitleBand.Height = TitleBandHeight;
    QRLabelTitle = TitleBand.AddText(QStringLiteral("QRLabelTitle"), QRectF(0, 0, width, TitleTextHeight),
                                     ReportText::TitleDesign);
    QRLabelTitle->Font = ReportFont(20, true);
    QRLabelTitle->OnPrint = [this](TReportText &, QString &value) { value = TitleStr; };

    PageFooterBand.Enabled = true;
    PageFooterBand.Height = FooterBandHeight;
    QRSysDataDateTime = PageFooterBand.AddText(QStringLiteral("QRSysDataDateTime"),
                                               QRectF(0, FooterTextTop, FooterTextWidth, FooterTextHeight));
    QRSysDataDateTime->SysData = TReportText::sdDateTime;
    // The locale's short date and the time with seconds; the long time format would carry the
    // name of the time zone.
    QRSysDataDateTime->DateTimeFormat = QLocale().dateFormat(QLocale::ShortFormat) + QLatin1Char(' ') +
                                        ReportText::TimeOfDayFormat;
    // With DTPrint off the element stays in the band and prints an empty text.
    QRSysDataDateTime->OnPrint = [this](TReportText &, QString &value) {
        if (!DTPrint)
            value.clear();
    };
    QRSysDataPageNo = PageFooterBand.AddText(QStringLiteral("QRSysDataPageNo"),
                                             QRectF((width - 60) / 2, FooterTextTop, 60, FooterTextHeight));
    QRSysDataPageNo->SysData = TReportText::sdPageNumber;
    QRSysDataPageNo->Alignment = Qt::AlignHCenter | Qt::AlignTop;
    QRLabelFooter = PageFooterBand.AddText(QStringLiteral("QRLabelFooter"),
                                           QRectF(width - FooterTextWidth, FooterTextTop, FooterTextWidth,
                                                  FooterTextHeight));
    QRLabelFooter->Alignment = Qt::AlignRight | Qt::AlignTop;
    // With RepTypePrint off, the text from the settings takes the place of the caption that
    // SetReportType stored. Without settings that caption is printed.
    QRLabelFooter->OnPrint = [this](TReportText &, QString &value) {
        const TSettings *s = this->Settings();
        if (s && !s->RepTypePrint)
            value = s->RepTypeText;
    };
}

TFormRepBasis::~TFormRepBasis() = default;

// The fallback to the program's object is looked up on every call, so one that is set after this
// report was made is still found. The result can be null, and callers have to check it.
TDataMain *TFormRepBasis::DataModule() const { return fDataModule ? fDataModule : DataMain; }
TSettings *TFormRepBasis::Settings() const { return fSettings ? fSettings : ProgramSettings; }

// With AsJobTitle false the print job keeps the title it had. The footer caption set here may
// still be replaced by the footer's OnPrint handler.
void TFormRepBasis::SetReportType(const QString &Type, bool AsJobTitle)
{
    fReportType = Type;
    QRLabelFooter->Caption = Type;
    if (AsJobTitle)
        QuickRep.PrintJobTitle = Type;
}

// Without settings only the three flags and the positions that depend on the page width are set;
// logo, header text and title font keep what they had.
void TFormRepBasis::SetLogo(int NoOfTextLines, bool DateTimePrint, bool StartEndTimePrint)
{
    const TSettings *s = Settings();
    const int bandWidth = static_cast<int>(QuickRep.BandWidth());
    PageHeaderBand.Height = PageHeaderHeight;
    if (s) {
        if (s->CustomLogo && !s->Logo.isNull()) {
            QRImageLogo->Picture = s->Logo;
            if (s->LogoOrgSize) {
                QRImageLogo->Stretch = false;
                // In original size the element is limited to the band: a logo of 300 x 120 in a
                // band 700 wide gets an element of 300 x 80.
                QRImageLogo->Geometry.setWidth(std::min(s->Logo.width(), bandWidth));
                QRImageLogo->Geometry.setHeight(std::min(s->Logo.height(), PageHeaderHeight));
            } else {
                QRImageLogo->Stretch = true;
                const QPoint dim =
                    TSettings::GetLogoDim(LogoBoxWidth, LogoBoxHeight, s->Logo.width(), s->Logo.height());
                QRImageLogo->Geometry.setWidth(dim.x());
                QRImageLogo->Geometry.setHeight(dim.y());
            }
        }
        // Read only after the sizing above, because the centred and right positions depend on the
        // final width. In a band of 700 a logo 140 wide goes to 280 when centred and to 560 at the
        // right.
        const int logoWidth = static_cast<int>(QRImageLogo->Geometry.width());
        QRImageLogo->Geometry.moveTop(0);
        switch (s->LogoAlign) {
        case 1:
            QRImageLogo->Geometry.moveLeft((bandWidth - logoWidth) / 2);
            break;
        case 2:
            QRImageLogo->Geometry.moveLeft(bandWidth - logoWidth);
            break;
        default:
            QRImageLogo->Geometry.moveLeft(0);
            break;
        }

        // The alignment moves this box of fixed width as a whole; the alignment of the text inside
        // it is not touched. At the right it keeps 2 pixels from the band's edge.
        QRLabelHeader->Geometry = QRectF(0, 2, HeaderTextWidth, PageHeaderHeight);
        QRLabelHeader->Color = ColorFromStored(s->HeaderCol);
        QRLabelHeader->Caption = s->HeaderTxt;
        QRLabelHeader->Font = ReportFont(s->HeaderFSize);
        switch (s->HeaderAlign) {
        case 1:
            QRLabelHeader->Geometry.moveLeft((bandWidth - HeaderTextWidth) / 2);
            break;
        case 2:
            QRLabelHeader->Geometry.moveLeft(bandWidth - HeaderTextWidth - 2);
            break;
        default:
            QRLabelHeader->Geometry.moveLeft(0);
            break;
        }

        QRLabelTitle->Font = ReportFont(s->TitelSize > 0 ? s->TitelSize : 20, true);
        // The codes differ from those of logo and header: here 1 is right and 2 is centred, there
        // 1 is centred and 2 is right.
        switch (s->TitelAlign) {
        case 1:
            QRLabelTitle->Alignment = Qt::AlignRight | Qt::AlignTop;
            break;
        case 2:
            QRLabelTitle->Alignment = Qt::AlignHCenter | Qt::AlignTop;
            break;
        default:
            QRLabelTitle->Alignment = Qt::AlignLeft | Qt::AlignTop;
            break;
        }
        QRLabelTitle->Geometry.setWidth(bandWidth);
        // A large title takes the room it needs.
        const double titleHeight = ReportLineHeight(QRLabelTitle->Font);
        QRLabelTitle->Geometry.setHeight(std::max<double>(TitleTextHeight, titleHeight));
        // The band stays 4 pixels higher than a large title's line: a line height of 50 gives a
        // text of 50 and a band of 54, while one of 30 leaves the design's 34 and 40.
        TitleBand.Height = std::max<double>(TitleBandHeight, titleHeight + 4);
    }
    // The page may have changed its size or orientation since the form was made.
    QRSysDataPageNo->Geometry.moveLeft((bandWidth - QRSysDataPageNo->Geometry.width()) / 2);
    QRLabelFooter->Geometry.moveLeft(bandWidth - QRLabelFooter->Geometry.width());
    // Set once more outside the settings block, so that the title also follows the page width when
    // there are no settings.
    QRLabelTitle->Geometry.setWidth(bandWidth);
    NoTextLine = NoOfTextLines;
    DTPrint = DateTimePrint;
    TimePrt = StartEndTimePrint;
}

// Steps 1 to 4 add 20 each to the base width of 120; 0 and every value out of range give 120.
int TFormRepBasis::PersColWidth(int ColWidPers)
{
    switch (ColWidPers) {
    case 1:
        return 140;
    case 2:
        return 160;
    case 3:
        return 180;
    case 4:
        return 200;
    default:
        return 120;
    }
}

// Uses the same steps as the person column; step 2 with long names gives 160 + 100 = 260.
int TFormRepBasis::CostColWidth(int ColWidCost, bool UseLongCName)
{
    return PersColWidth(ColWidCost) + (UseLongCName ? 100 : 0);
}

int TFormRepBasis::PersColWidth() const
{
    const TSettings *s = Settings();
    return PersColWidth(s ? s->ColWidPers : 0);
}

int TFormRepBasis::CostColWidth() const
{
    const TSettings *s = Settings();
    return s ? CostColWidth(s->ColWidCost, s->UseLongCName) : CostColWidth(0, false);
}

// Short dates of up to 8 characters, such as 31.12.24, fit the design width. A longer one, such as
// 31.12.2024, gets a third more in whole pixels: 60 becomes 80.
int TFormRepBasis::DateColumnWidth(int DesignWidth, const QString &TodayShortDate)
{
    return TodayShortDate.size() > 8 ? DesignWidth + DesignWidth / 3 : DesignWidth;
}

int TFormRepBasis::DateColumnWidth(int DesignWidth)
{
    const QLocale locale;
    return DateColumnWidth(DesignWidth, locale.toString(QDate::currentDate(), QLocale::ShortFormat));
}

// Measures the format pattern, not a formatted time: HH:mm has 5 characters and keeps the normal
// font, h:mm AP has 7 and needs the small one.
bool TFormRepBasis::SmallTimeFont(const QString &ShortTimeFormat) { return ShortTimeFormat.size() > 5; }
bool TFormRepBasis::SmallTimeFont() { return SmallTimeFont(QLocale().timeFormat(QLocale::ShortFormat)); }

// Each line counts two pixels less than the design height, with one added for the whole: 3 lines
// at a design height of 17 give 3 * 15 + 1 = 46.
int TFormRepBasis::DetailHeight(int NoTextLines, int DesignTextHeight)
{
    return NoTextLines * (DesignTextHeight - 2) + 1;
}

// Chains the columns from left to right. DateRight 100 and Gap 5 give a start at 105, an end at
// 155 and the next column at 205; without times the next column moves up to 105 and takes their
// room.
TFormRepBasis::TTimeColumns TFormRepBasis::TimeColumns(int DateRight, bool TimePrint, int Gap)
{
    TTimeColumns c;
    c.StartLeft = DateRight + Gap;
    if (!TimePrint) {
        c.EndLeft = c.StartLeft;
        c.NextLeft = c.StartLeft;
        return c;
    }
    c.StartWidth = 45;
    c.EndLeft = c.StartLeft + 45 + Gap;
    c.EndWidth = 45;
    c.NextLeft = c.EndLeft + 45 + Gap;
    return c;
}

QString TFormRepBasis::DurationText(bool IndustrieMin, qint64 Ticks)
{
    // The blanks that pad the hours, also those between a minus sign and the hours.
    return Time100MinToStr(IndustrieMin, Ticks).remove(QLatin1Char(' '));
}

QColor TFormRepBasis::ListBackground() const
{
    const TSettings *s = Settings();
    return ColorFromStored(s ? s->ListBgndCol : 0xFFFFFF);
}

// An even Counter gives white, an odd one the list background. Each call advances it, so call this
// exactly once per printed row; a second call for the same row would shift the stripes.
QColor TFormRepBasis::NextRowColor()
{
    const QColor colour = Counter % 2 == 0 ? QColor(Qt::white) : ListBackground();
    ++Counter;
    return colour;
}

// The index in Sums is the category id, and categories with a sum of 0 are left out. SumCat 1
// prints short texts, 2 long texts, 3 both with one entry per line; any other value gives an empty
// text and 0 lines.
QString TFormRepBasis::CatSumText(const QVector<qint64> &Sums, int SumCat, bool IndustrieMin, const TCatNames &Names,
                                  int &Lines)
{
    Lines = 0;
    if (SumCat < 1 || SumCat > 3)
        return QString();
    QString text;
    int entries = 0;
    for (int id = 0; id < Sums.size(); ++id) {
        if (Sums[id] == 0)
            continue;
        QString shortText, catText;
        // Without a name function both names stay empty and the entry shows only its separators
        // and the duration.
        if (Names)
            Names(id, shortText, catText);
        const QString duration = DurationText(IndustrieMin, Sums[id]);
        switch (SumCat) {
        case 1:
            text += shortText + QStringLiteral(" : ") + duration + QStringLiteral("   ");
            break;
        case 2:
            text += catText + QStringLiteral(" : ") + duration + QStringLiteral("   ");
            break;
        default:
            text += catText + QStringLiteral(" ( ") + shortText + QStringLiteral(" ) : ") + duration +
                    QLatin1Char('\n');
            break;
        }
        ++entries;
    }
    // Form 3 ends every entry with a line break, so entries and lines agree. The running forms are
    // estimated at 80 characters a line: 170 characters give 170 / 80 + 1 = 3 lines, and an empty
    // text still counts as 1.
    Lines = SumCat == 3 ? entries : static_cast<int>(text.size() / 80 + 1);
    return text;
}

// In form 3 each line ends with its duration, so right alignment brings the durations under one
// another.
Qt::Alignment TFormRepBasis::CatSumAlignment(int SumCat)
{
    return (SumCat == 3 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop;
}

int TFormRepBasis::SumCatSetting() const
{
    const TSettings *s = Settings();
    return s ? s->SumCat : 0;
}

void TFormRepBasis::PaintColumnHeader(TReportBand &Band) const
{
    const TSettings *s = Settings();
    Band.Color = ColorFromStored(s ? s->ColumHeadCol : 0xC0C0C0);
    // Keeps the captions readable on any stored colour: the default grey has a lightness of about
    // 0.75 and gets black text, a colour below 0.5 gets white.
    const QColor text = Band.Color.lightnessF() < 0.5 ? QColor(Qt::white) : QColor(Qt::black);
    for (const auto &element : Band.Elements())
        if (element->Kind() == TReportElement::Text)
            static_cast<TReportText *>(element.get())->Color = text;
}

// Reads the whole table once, so looking up a name while printing costs no query. Category names
// changed afterwards appear only in a newly made function. Without a connection, or when the query
// fails, the table stays empty and every lookup gives empty names.
TFormRepBasis::TCatNames TFormRepBasis::CatNamesOfTable() const
{
    auto names = std::make_shared<QHash<qint64, QPair<QString, QString>>>();
    if (TDataMain *dm = DataModule(); dm && dm->IsConnected()) {
        QSqlQuery q(dm->Database());
        q.setForwardOnly(true);
        if (q.exec(QStringLiteral("SELECT CatId, ShortText, CatText FROM Cat")))
            while (q.next())
                names->insert(q.value(0).toLongLong(), qMakePair(q.value(1).toString(), q.value(2).toString()));
    }
    // The function shares ownership of the table and does not refer to this report, so it can be
    // copied and kept beyond it.
    return [names](qint64 Id, QString &ShortText, QString &CatText) {
        const auto it = names->constFind(Id);
        if (it == names->constEnd()) {
            ShortText.clear();
            CatText.clear();
            return;
        }
        ShortText = it->first;
        CatText = it->second;
    };
}

// Returns a result in every case except an exception, also after a stop; callers have to look at
// Cancelled before they use the pages. fCancel is cleared at the start, so a stop requested before
// the call has no effect on this run.
std::shared_ptr<const TReportPages> TFormRepBasis::Prepare(const TReportProgress &Progress)
{
    fRunning = true;
    fCancel = false;
    std::shared_ptr<TReportPages> pages;
    try {
        pages = std::make_shared<TReportPages>(QuickRep.Generate([this, &Progress](int percent) {
            if (fCancel)
                return false;
            if (Progress && !Progress(percent))
                return false;
            // Checked a second time because Progress may handle events, and one of them may have
            // asked for the stop meanwhile.
            return !fCancel.load();
        }));
    } catch (...) {
        // Without this reset a failed run would leave the report marked as running.
        fRunning = false;
        throw;
    }
    fRunning = false;
    return pages;
}

std::shared_ptr<const TReportPages> TFormRepBasis::Preview(const TReportProgress &Progress)
{
    std::shared_ptr<const TReportPages> pages = Prepare(Progress);
    // Pages of a stopped run are not shown, but they are still returned, so the caller can tell a
    // stop from a finished run.
    if (QRPrev && !pages->Cancelled)
        QRPrev->ShowPages(this, pages);
    return pages;
}

void TFormRepBasis::SetUpForPrint(const TPrintSetUp &) {}

// LastError is kept in every case. OnError, when set, replaces the message box, and the box
// appears only under a QApplication, since widgets cannot be used without one.
void TFormRepBasis::ShowError(const QString &Text)
{
    LastError = Text;
    if (OnError)
        OnError(Text);
    else if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        QMessageBox::warning(nullptr, QCoreApplication::applicationName(), Text);
}

QString TFormRepBasis::PeriodTitle(const QString &Title, const QDate &S, const QDate &E)
{
    const QLocale locale;
    return Title + ReportText::PeriodFrom + locale.toString(S, QLocale::ShortFormat) + ReportText::PeriodTo +
           locale.toString(E, QLocale::ShortFormat);
}

QString TFormRepBasis::ShortDate(qint64 Day) { return QLocale().toString(DayNumberToDate(Day), QLocale::ShortFormat); }

// An end at tick 0 is midnight at the close of the day and is shown as a full 24 hours; a start at
// 0 stays 0.
QString TFormRepBasis::TimeOfDayText(bool IndustrieMin, qint64 Ticks, bool IsEnd)
{
    return DurationText(IndustrieMin, IsEnd && Ticks == 0 ? TicksPerDay : Ticks);
}

QString TFormRepBasis::FullName(const QString &FirstName, const QString &LastName)
{
    return LastName.isEmpty() ? FirstName : FirstName + QLatin1Char(' ') + LastName;
}

// ---------------------------------------------------------------- shared filters

QString TFormRepBasis::PersonFilterCaption(qint64 PersId) const
{
    TDataMain *dm = DataModule();
    if (!dm || !dm->IsConnected())
        return QString();
    // A failing query is treated like an unknown person: the caption is empty and the error does
    // not reach the report.
    try {
        QSqlQuery q(dm->Database());
        RunSql(q, QStringLiteral("SELECT FirstName, LastName FROM Pers WHERE PersID = :pers"), {{":pers", PersId}});
        if (q.next())
            return ReportText::FilterPerson + q.value(0).toString() + QLatin1Char(' ') + q.value(1).toString();
    } catch (const std::exception &) {
    }
    return QString();
}

// A chosen folder takes precedence over a single cost unit. When neither id is above 0, without a
// connection or after an error, the caption is empty.
QString TFormRepBasis::CostFilterCaption(qint64 GroupSel, qint64 CostPos) const
{
    TDataMain *dm = DataModule();
    const bool connected = dm && dm->IsConnected();
    try {
        if (connected && GroupSel > 0)
            return ReportText::FilterCostGroup + dm->GetGroupPath(GroupSel);
        if (connected && CostPos > 0)
            return ReportText::FilterCost + dm->GetCostPosFullPath(CostPos);
    } catch (const std::exception &) {
    }
    return QString();
}

// A folder above 0 decides alone and CostPos is then ignored. Without one, a CostPos of 0 or less
// lets every cost unit pass, otherwise only the equal id does.
bool TFormRepBasis::InCostFilter(TDataMain &Dm, qint64 CostId, qint64 GroupSel, qint64 CostPos,
                                 QHash<qint64, bool> &InFolder)
{
    if (GroupSel > 0) {
        // The folder test runs once per cost unit and its answer is kept in InFolder. The key
        // holds only the cost id, so the caller must start with an empty table when GroupSel
        // changes.
        auto it = InFolder.find(CostId);
        if (it == InFolder.end())
            it = InFolder.insert(CostId, Dm.IfCostParent(GroupSel, CostId));
        return it.value();
    }
    return CostPos <= 0 || CostId == CostPos;
}
