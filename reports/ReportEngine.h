#pragma once
// The band-report engine. A report is a set of bands (page header, title, column header, group
// header, detail, group footer, summary, page footer) that hold texts, shapes and pictures placed
// in report pixels (1/96 inch). A run lays out every page into a page list first; the list is
// then replayed into any paged device (the preview's printer, a printer, a PDF writer), so the
// preview, the PDF and the paper break their pages and lines alike.
//
// Texts are measured without hinting in Liberation Sans, the metric twin of the Arial the
// reports were designed with, on a 96-dpi measuring surface, whatever the screen or printer.
//
// No widget is used here: reports run headless. Main thread only (the reports read the data
// module's connection while they run).
#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QPageLayout>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>
#include <vector>

class QPainter;
class QPagedPaintDevice;

namespace ReportUnits {
constexpr double PixelsPerInch = 96.0;
inline double MmToPixels(double mm) { return mm * PixelsPerInch / 25.4; }
inline double PixelsToMm(double px) { return px * 25.4 / PixelsPerInch; }
} // namespace ReportUnits

// The family every report text is set in.
extern const QString ReportFontFamily;
// A report font: Liberation Sans of that size in points, without hinting.
QFont ReportFont(double PointSize, bool Bold = false);
// Width of a text in report pixels, and the height of one line of the font.
double ReportTextWidth(const QFont &Font, const QString &Text);
double ReportLineHeight(const QFont &Font);

// A4 portrait with 10 mm on every side: the page the reports are designed for.
QPageLayout DefaultReportPageLayout();

enum class TReportBandType { PageHeader, Title, ColumnHeader, GroupHeader, Detail, GroupFooter, Summary, PageFooter };
QString ReportBandName(TReportBandType Type);

// ---- The page list

// One drawn thing of a page. Coordinates are report pixels from the page's top left corner.
struct TReportItem {
    enum TKind { Fill, Line, Text, Image };
    TKind Kind = Fill;
    TReportBandType Band = TReportBandType::Detail;
    int BandNo = 0;           // which printed band of the run it belongs to (1, 2, ...)
    QString Name;             // the element's name; empty for a band's own fill
    QRectF Rect;              // fill and picture: the area; line: from top left to bottom right
    QColor Color;             // fill, line or text colour
    double LineWidth = 1;     // lines
    // Texts: the lines as laid out (wrapped and cut), their font and alignment within Rect.
    QStringList Lines;
    QFont Font;
    Qt::Alignment Alignment = Qt::AlignLeft | Qt::AlignTop;
    double LineHeight = 0;
    double Ascent = 0;        // from a line's top to its baseline
    bool Clipped = false;     // lines were dropped at the element's line limit or height
    // Right-aligned and centred texts: the width of each line as measured when laid out, so
    // that a replay places the lines without measuring them again.
    QVector<double> LineWidths;
    QImage Picture;
};

struct TReportPage {
    std::vector<TReportItem> Items;
};

struct TReportPages {
    QPageLayout Layout;       // page size, orientation and margins
    QString Title;            // the print job's name (the PDF's title)
    std::vector<TReportPage> Pages;
    bool Cancelled = false;   // the run was stopped; the list holds what was laid out until then
    int Count() const { return static_cast<int>(Pages.size()); }
    // The texts of a page, in drawing order, each line as one entry (tests).
    QStringList TextsOfPage(int Page) const;
};

// Replays pages FromPage..ToPage (1-based; ToPage 0 = the last) into a paged device: the
// device takes the list's page layout, each page starts a new device page. Copies > 1 repeats
// the range (for devices that do not make copies themselves). False when the painter cannot
// start on the device.
bool ReplayReportPages(const TReportPages &Pages, QPagedPaintDevice &Device, int FromPage = 1, int ToPage = 0,
                       int Copies = 1);
// Draws one page with an active painter whose device has DeviceDpi dots per inch; the painter's
// transform is saved and restored.
void PaintReportPage(QPainter &Painter, const TReportPage &Page, double DeviceDpi);

// ---- Bands and their elements

class TReportBand;

class TReportElement {
public:
    enum TKind { Text, Shape, Image };
    virtual ~TReportElement() = default;
    TKind Kind() const { return fKind; }
    QString Name;
    QRectF Geometry;          // within the band: left, top, width, height
    bool Enabled = true;      // a disabled element prints nothing

protected:
    explicit TReportElement(TKind kind) : fKind(kind) {}

private:
    TKind fKind;
};

// A label or data field. Its value is Caption, or the system data, then whatever OnPrint makes
// of it. Lines break at line feeds; with WordWrap also at the element's width. Without
// AutoStretch the element keeps its height and shows the lines that fit (at most MaxLines when
// set); with AutoStretch it grows to its lines (at most MaxLines) and its band grows with it.
// A line wider than the element is cut at its edge.
class TReportText : public TReportElement {
public:
    enum TSysData { sdNone, sdDateTime, sdPageNumber };
    TReportText() : TReportElement(Text) {}
    QString Caption;
    QFont Font = ReportFont(10);
    QColor Color = Qt::black;
    Qt::Alignment Alignment = Qt::AlignLeft | Qt::AlignTop;
    bool WordWrap = false;
    bool AutoStretch = false;
    int MaxLines = 0;
    TSysData SysData = sdNone;
    // Format of sdDateTime; the report's run time is printed with it.
    QString DateTimeFormat;
    // Called each time the band prints: may change the value (and the element itself).
    std::function<void(TReportText &Self, QString &Value)> OnPrint;
};

// A filled rectangle or a horizontal rule (a line along the top of Geometry).
class TReportShape : public TReportElement {
public:
    enum TShape { Rectangle, HorizontalLine };
    TReportShape() : TReportElement(TReportElement::Shape) {}
    TShape Shape = HorizontalLine;
    QColor Pen = Qt::black;
    QColor Brush;             // rectangles; invalid: not filled
    double PenWidth = 1;
};

// A picture drawn into Geometry (stretched; with Stretch false at its own size, cut at the
// element's edges).
class TReportImage : public TReportElement {
public:
    TReportImage() : TReportElement(Image) {}
    QImage Picture;
    bool Stretch = true;
};

class TReportBand {
public:
    explicit TReportBand(TReportBandType Type) : fType(Type) {}
    TReportBand(const TReportBand &) = delete;
    TReportBand &operator=(const TReportBand &) = delete;

    TReportBandType Type() const { return fType; }
    // Part of the report at all.
    bool Enabled = false;
    double Height = 20;       // design height; the band grows with stretching texts
    QColor Color;             // background; invalid: none
    // Called before the band prints; setting PrintBand false leaves it out (it takes no space).
    // It may change the band's height, colour and elements.
    std::function<void(TReportBand &Band, bool &PrintBand)> BeforePrint;
    // Called after the band was placed.
    std::function<void(TReportBand &Band)> AfterPrint;

    TReportText *AddText(const QString &Name, const QRectF &Geometry, const QString &Caption = QString());
    TReportShape *AddShape(const QString &Name, const QRectF &Geometry, TReportShape::TShape Shape);
    TReportImage *AddImage(const QString &Name, const QRectF &Geometry);
    const std::vector<std::unique_ptr<TReportElement>> &Elements() const { return fElements; }
    TReportElement *Element(const QString &Name) const;

private:
    TReportBandType fType;
    std::vector<std::unique_ptr<TReportElement>> fElements;
};

// Reports that to a run's caller (percent 0..100); false stops the run.
using TReportProgress = std::function<bool(int Percent)>;

class TReport {
public:
    TReport();
    TReport(const TReport &) = delete;
    TReport &operator=(const TReport &) = delete;

    QPageLayout PageLayout = DefaultReportPageLayout();
    QString PrintJobTitle;
    bool PageHeaderOnFirstPage = true;
    bool PageFooterOnLastPage = true;

    TReportBand PageHeader{TReportBandType::PageHeader};
    TReportBand TitleBand{TReportBandType::Title};
    TReportBand ColumnHeader{TReportBandType::ColumnHeader};
    TReportBand GroupHeader{TReportBandType::GroupHeader};
    TReportBand Detail{TReportBandType::Detail};
    TReportBand GroupFooter{TReportBandType::GroupFooter};
    TReportBand Summary{TReportBandType::Summary};
    TReportBand PageFooter{TReportBandType::PageFooter};

    // ---- Data
    // Called once at the start of a run, before the first band.
    std::function<void()> BeforeReport;
    // Groups: moves to the next group, false when there is none. Empty: one list of rows
    // without group bands.
    std::function<bool()> NextGroup;
    // The pull source of the detail rows (of the current group): moves to the next row, false
    // when there is none. A group without rows prints neither its header nor its footer.
    std::function<bool()> NextRow;
    // Rows a run expects, for the progress (0: progress by groups, or none).
    qint64 RecordCount = 0;
    qint64 GroupCount = 0;

    // ---- Run
    // Lays out every page. The progress callback is asked after every band.
    TReportPages Generate(const TReportProgress &Progress = {});
    // Width of a band: the page's width inside the margins.
    double BandWidth() const;
    // State of the running generation, for the hooks.
    int PageNumber() const { return fPageNumber; }
    QDateTime RunTime() const { return fRunTime; }
    // The time the date-time texts print; the time of the run unless set.
    std::function<QDateTime()> Clock;

private:
    struct TRun;
    void printBand(TRun &run, TReportBand &band);
    void startPage(TRun &run);
    void endPage(TRun &run);
    void emitBand(TRun &run, TReportBand &band, double top, double height);

    int fPageNumber = 0;
    QDateTime fRunTime;
};
