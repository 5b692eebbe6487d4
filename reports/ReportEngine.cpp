/*
 * Turns a report made of bands into a list of pages and paints those pages on any paged device.
 * Generate pulls groups and rows from the caller's callbacks and hands each band to printBand,
 * which lays out the texts, breaks the page where needed and stores finished items with absolute
 * positions. A TRun carries the pages, the current position and the metrics cache through these
 * calls, while the page number lives in the report itself. Texts are measured on one fixed
 * surface, so line breaks do not depend on the output device. ReplayReportPages later only scales
 * and draws the items.
 */
#include "reports/ReportEngine.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QTextLayout>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

const QString ReportFontFamily = QStringLiteral("Liberation Sans");

namespace {

// The surface every report text is measured on: 96 dots per inch, whatever the screen says.
const QImage &measureSurface()
{
    // Built on first use and kept for the program's life, so the pointer given out by
    // measureDevice stays valid.
    static const QImage surface = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        // 3780 dots per metre is the nearest whole value to 96 dpi (reads back as 96).
        image.setDotsPerMeterX(3780);
        image.setDotsPerMeterY(3780);
        return image;
    }();
    return surface;
}

// Font metrics and text layouts take a non-const device but only ask it for its resolution;
// nothing is painted on this image.
QPaintDevice *measureDevice() { return const_cast<QImage *>(&measureSurface()); }

// Font metrics of the measuring surface, cached per font for one run (a report uses a handful),
// with the widths of the texts measured so far: dates, times, names and totals repeat on every
// page, and shaping a text costs far more than looking it up.
class TMetricsCache {
public:
    struct TFontEntry {
        TFontEntry(const QFont &f) : Font(f), Metrics(f, measureDevice()) {}
        QFont Font;
        QFontMetricsF Metrics;
        QHash<QString, double> Widths;
    };
    // A linear search, cheap for a few fonts. The entries sit behind unique_ptr, so a reference
    // returned here survives the growth of the vector; entries held by value would move and leave
    // the caller's reference dangling.
    TFontEntry &entry(const QFont &font)
    {
        for (const auto &e : fEntries)
            if (e->Font == font)
                return *e;
        fEntries.push_back(std::make_unique<TFontEntry>(font));
        return *fEntries.back();
    }
    // The width is returned by value, so emptying the table at its limit cannot invalidate
    // anything a caller still holds.
    static double advance(TFontEntry &e, const QString &text)
    {
        const auto it = e.Widths.constFind(text);
        if (it != e.Widths.constEnd())
            return it.value();
        // Bounded: a long run of unique texts does not grow it without end.
        if (e.Widths.size() >= 100000)
            e.Widths.clear();
        const double width = e.Metrics.horizontalAdvance(text);
        e.Widths.insert(text, width);
        return width;
    }

private:
    std::vector<std::unique_ptr<TFontEntry>> fEntries;
};

// Longest prefix (or, right-aligned, suffix) of the line that fits the width.
QString cutToWidth(const QFontMetricsF &fm, const QString &line, double width, bool keepEnd)
{
    if (width <= 0)
        return QString();
    // Binary search for the largest number of characters that fits: lo always fits, and hi is the
    // most that still might. Rounding mid up is needed, since with lo 0 and hi 1 a mid rounded
    // down would stay 0 and the loop would not end. Example: of 5 characters 3 fit; mid 3 fits, so
    // lo is 3; mid 4 does not, so hi is 3 and the search ends. If not even one character fits, the
    // result is empty.
    int lo = 0, hi = line.size();
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        const QString part = keepEnd ? line.right(mid) : line.left(mid);
        if (fm.horizontalAdvance(part) <= width + 0.01)
            lo = mid;
        else
            hi = mid - 1;
    }
    return keepEnd ? line.right(lo) : line.left(lo);
}

// One text of a band between measuring and output. Element points into the band, which keeps
// ownership.
struct TLaidText {
    TReportText *Element = nullptr;
    QStringList Lines;
    // Either empty (left-aligned text) or exactly one width per entry of Lines.
    QVector<double> LineWidths;
    double LineHeight = 0;
    double Ascent = 0;
    double Height = 0;
    // Set when whole lines were dropped; a line merely shortened at the element's edge does not
    // set it.
    bool Clipped = false;
};

} // namespace

// A size of zero or less falls back to 10 points. Without hinting the glyph widths scale evenly,
// which lets widths measured at 96 dpi serve for drawing at another resolution.
QFont ReportFont(double PointSize, bool Bold)
{
    QFont font(ReportFontFamily);
    font.setPointSizeF(PointSize > 0 ? PointSize : 10);
    font.setBold(Bold);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferOutline);
    return font;
}

// Measures on the same surface as the page layout, so a caller that sizes elements with it gets
// the widths the layout will use. It builds new metrics on each call, as the cache belongs to a
// run.
double ReportTextWidth(const QFont &Font, const QString &Text)
{
    return QFontMetricsF(Font, measureDevice()).horizontalAdvance(Text);
}

double ReportLineHeight(const QFont &Font) { return QFontMetricsF(Font, measureDevice()).height(); }

QPageLayout DefaultReportPageLayout()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                       QPageLayout::Millimeter);
}

QString ReportBandName(TReportBandType Type)
{
    switch (Type) {
    case TReportBandType::PageHeader:
        return QStringLiteral("PageHeader");
    case TReportBandType::Title:
        return QStringLiteral("Title");
    case TReportBandType::ColumnHeader:
        return QStringLiteral("ColumnHeader");
    case TReportBandType::GroupHeader:
        return QStringLiteral("GroupHeader");
    case TReportBandType::Detail:
        return QStringLiteral("Detail");
    case TReportBandType::GroupFooter:
        return QStringLiteral("GroupFooter");
    case TReportBandType::Summary:
        return QStringLiteral("Summary");
    case TReportBandType::PageFooter:
        return QStringLiteral("PageFooter");
    }
    return QString();
}

// Pages count from 1, and a number out of range gives an empty list. The lines come as laid out,
// after wrapping and cutting, in the order they were printed.
QStringList TReportPages::TextsOfPage(int Page) const
{
    QStringList out;
    if (Page < 1 || Page > Count())
        return out;
    for (const TReportItem &item : Pages[Page - 1].Items)
        if (item.Kind == TReportItem::Text)
            out += item.Lines;
    return out;
}

// ---- Bands

TReportText *TReportBand::AddText(const QString &Name, const QRectF &Geometry, const QString &Caption)
{
    auto text = std::make_unique<TReportText>();
    text->Name = Name;
    text->Geometry = Geometry;
    text->Caption = Caption;
    // Taken before the move, which empties the unique_ptr. The band owns the element; the caller
    // gets a plain pointer for setting further properties and must not delete it.
    TReportText *raw = text.get();
    fElements.push_back(std::move(text));
    return raw;
}

TReportShape *TReportBand::AddShape(const QString &Name, const QRectF &Geometry, TReportShape::TShape Shape)
{
    auto shape = std::make_unique<TReportShape>();
    shape->Name = Name;
    shape->Geometry = Geometry;
    shape->Shape = Shape;
    TReportShape *raw = shape.get();
    fElements.push_back(std::move(shape));
    return raw;
}

TReportImage *TReportBand::AddImage(const QString &Name, const QRectF &Geometry)
{
    auto image = std::make_unique<TReportImage>();
    image->Name = Name;
    image->Geometry = Geometry;
    TReportImage *raw = image.get();
    fElements.push_back(std::move(image));
    return raw;
}

// Names are not checked for uniqueness when elements are added; with duplicates the one added
// first is found. An unknown name gives nullptr.
TReportElement *TReportBand::Element(const QString &Name) const
{
    for (const auto &e : fElements)
        if (e->Name == Name)
            return e.get();
    return nullptr;
}

// ---- Run

struct TReport::TRun {
    TReportPages Pages;
    TMetricsCache Metrics;
    double PageTop = 0;      // top of the area inside the margins
    double BodyTop = 0;      // first line below the page's header bands
    double Limit = 0;        // lowest line the body bands may reach (above the page footer)
    double FooterTop = 0;
    double Left = 0;
    double Width = 0;
    // Where the next body band starts; printBand moves it down by the height actually used.
    double Y = 0;
    // Counts printed bands over the whole run; items with the same number came from the same
    // printing of a band.
    int BandNo = 0;
    // Cleared by endPage before the footer is printed, so a page gets its footer at most once.
    bool PageOpen = false;
    bool InPageBands = false; // printing the bands of a page break (no further breaks)
};

// Only the detail band is on from the start. The others must be enabled by the report, since
// printBand passes over a disabled band without calling its handlers or using space.
TReport::TReport()
{
    PageHeader.Enabled = false;
    TitleBand.Enabled = false;
    ColumnHeader.Enabled = false;
    GroupHeader.Enabled = false;
    Detail.Enabled = true;
    GroupFooter.Enabled = false;
    Summary.Enabled = false;
    PageFooter.Enabled = false;
}

// The printable width in report units: A4 with 10 mm margins leaves 190 mm, which is 7.48 inches
// times PixelsPerInch.
double TReport::BandWidth() const
{
    return PageLayout.paintRect(QPageLayout::Millimeter).width() * ReportUnits::PixelsPerInch / 25.4;
}

// Adds the band's background, shapes and images to the current page, so there must be one. The
// background goes first because items are painted in list order, and printBand appends the texts
// afterwards so that they lie on top. It runs after the texts' OnPrint handlers, so a handler can
// still switch a shape or image of its band on or off.
void TReport::emitBand(TRun &run, TReportBand &band, double top, double height)
{
    ++run.BandNo;
    std::vector<TReportItem> &items = run.Pages.Pages.back().Items;
    auto base = [&](TReportItem::TKind kind, const QString &name) {
        TReportItem item;
        item.Kind = kind;
        item.Band = band.Type();
        item.BandNo = run.BandNo;
        item.Name = name;
        return item;
    };
    if (band.Color.isValid()) {
        TReportItem fill = base(TReportItem::Fill, QString());
        fill.Rect = QRectF(run.Left, top, run.Width, height);
        fill.Color = band.Color;
        items.push_back(std::move(fill));
    }
    for (const auto &element : band.Elements()) {
        if (!element->Enabled)
            continue;
        const QRectF g = element->Geometry.translated(run.Left, top);
        switch (element->Kind()) {
        case TReportElement::Shape: {
            auto *shape = static_cast<TReportShape *>(element.get());
            if (shape->Shape == TReportShape::Rectangle) {
                // A rectangle is a filled area only; without a valid brush it leaves no item.
                if (shape->Brush.isValid()) {
                    TReportItem fill = base(TReportItem::Fill, shape->Name);
                    fill.Rect = g;
                    fill.Color = shape->Brush;
                    items.push_back(std::move(fill));
                }
            } else {
                TReportItem line = base(TReportItem::Line, shape->Name);
                // Other shapes become a horizontal line at the element's top edge; the element's
                // height plays no part.
                line.Rect = QRectF(g.left(), g.top(), g.width(), 0);
                line.Color = shape->Pen;
                line.LineWidth = shape->PenWidth;
                items.push_back(std::move(line));
            }
            break;
        }
        case TReportElement::Image: {
            auto *image = static_cast<TReportImage *>(element.get());
            if (image->Picture.isNull() || g.width() <= 0 || g.height() <= 0)
                break;
            TReportItem pic = base(TReportItem::Image, image->Name);
            if (image->Stretch) {
                pic.Rect = g;
                pic.Picture = image->Picture;
            } else {
                // Its own size, cut at the element's edges.
                const int w = std::min<int>(image->Picture.width(), static_cast<int>(g.width()));
                const int h = std::min<int>(image->Picture.height(), static_cast<int>(g.height()));
                pic.Rect = QRectF(g.left(), g.top(), w, h);
                pic.Picture = image->Picture.copy(0, 0, w, h);
            }
            items.push_back(std::move(pic));
            break;
        }
        case TReportElement::Text:
            break; // laid out by printBand
        }
    }
}

namespace {

// Splits a value into the lines that will be printed: line breaks first, then wrapping, then the
// limit on the number of lines, then cutting at the edge. The widths for alignment are taken last,
// because they must belong to the text after cutting.
TLaidText layOutText(TReportText &t, const QString &value, TMetricsCache &metrics)
{
    TLaidText laid;
    laid.Element = &t;
    TMetricsCache::TFontEntry &font = metrics.entry(t.Font);
    const QFontMetricsF &fm = font.Metrics;
    laid.LineHeight = fm.height();
    laid.Ascent = fm.ascent();
    const double width = t.Geometry.width();
    QString text = value;
    // The pair must be replaced before the single carriage return, or each Windows line break
    // would count as two.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // A closing line break ends the last line; it starts no empty one.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    // An empty value yields no lines, and printBand then makes no item for it. Only one closing
    // break was removed above, so "a\n\n" still gives two lines, "a" and an empty one.
    if (!text.isEmpty()) {
        const QStringList paragraphs = text.split(QLatin1Char('\n'));
        for (const QString &para : paragraphs) {
            // Only a paragraph wider than the element is laid out line by line (measuring is
            // much cheaper than a text layout, and most texts fit).
            if (t.WordWrap && width > 0 && !para.isEmpty() && para.size() * fm.maxWidth() > width &&
                TMetricsCache::advance(font, para) > width + 0.01) {
                QTextLayout layout(para, t.Font, measureDevice());
                layout.beginLayout();
                for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                    line.setLineWidth(width);
                    QString part = para.mid(line.textStart(), line.textLength());
                    // The layout leaves the space at which it broke at the end of the line; kept,
                    // it would push right-aligned and centred lines to the left.
                    while (part.endsWith(QLatin1Char(' ')))
                        part.chop(1);
                    laid.Lines << part;
                }
                layout.endLayout();
            } else {
                laid.Lines << para;
            }
        }
    }
    // A MaxLines of zero or less means no limit.
    int maxLines = t.MaxLines > 0 ? t.MaxLines : INT_MAX;
    // An element of fixed height takes only the lines that fit, but at least one. The half unit
    // absorbs rounding: at a line height of 16, a height of 40 gives 2 lines, and 47.6 gives 3
    // (48.1 / 16) instead of 2.
    if (!t.AutoStretch && laid.LineHeight > 0)
        maxLines = std::min(maxLines, std::max(1, static_cast<int>(std::floor((t.Geometry.height() + 0.5) / laid.LineHeight))));
    if (laid.Lines.size() > maxLines) {
        laid.Lines = laid.Lines.mid(0, maxLines);
        laid.Clipped = true;
    }
    // A line wider than the element is cut at its edge.
    const bool keepEnd = (t.Alignment & Qt::AlignRight) != 0;
    // Character count times the widest character is a cheap upper bound; only a line that exceeds
    // it is really measured. Right-aligned text loses its beginning, other text its end.
    for (QString &line : laid.Lines)
        if (line.size() * fm.maxWidth() > width && TMetricsCache::advance(font, line) > width + 0.01)
            line = cutToWidth(fm, line, width, keepEnd);
    // Left-aligned lines start at the element's edge and need no width, so none is measured for
    // them.
    if (t.Alignment & (Qt::AlignRight | Qt::AlignHCenter)) {
        laid.LineWidths.reserve(laid.Lines.size());
        for (const QString &line : laid.Lines)
            laid.LineWidths << TMetricsCache::advance(font, line);
    }
    // A stretching element grows with its lines but never shrinks below its designed height.
    laid.Height = t.AutoStretch ? std::max(t.Geometry.height(), laid.Lines.size() * laid.LineHeight)
                                : t.Geometry.height();
    return laid;
}

} // namespace

// Prints one band at the current position, on a new page if it does not fit. BeforePrint may
// refuse the band, which then takes no space and gets no AfterPrint. The height must be known
// before the page is chosen, so all texts are laid out before anything is stored.
void TReport::printBand(TRun &run, TReportBand &band)
{
    if (!band.Enabled)
        return;
    bool print = true;
    if (band.BeforePrint)
        band.BeforePrint(band, print);
    if (!print)
        return;

    // The texts' values and lines first: stretching texts decide the band's height.
    std::vector<TLaidText> texts;
    // Read after BeforePrint, so a height set by that handler counts.
    double height = band.Height;
    for (const auto &element : band.Elements()) {
        if (!element->Enabled || element->Kind() != TReportElement::Text)
            continue;
        auto *t = static_cast<TReportText *>(element.get());
        QString value = t->Caption;
        if (t->SysData == TReportText::sdPageNumber)
            value = QString::number(fPageNumber);
        else if (t->SysData == TReportText::sdDateTime)
            value = fRunTime.toString(t->DateTimeFormat.isEmpty() ? QStringLiteral("dd.MM.yy HH:mm:ss")
                                                                  : t->DateTimeFormat);
        // The handler gets the caption or system value and may replace it. It may also disable its
        // own element, which is why Enabled is tested again below.
        if (t->OnPrint)
            t->OnPrint(*t, value);
        if (!t->Enabled)
            continue;
        TLaidText laid = layOutText(*t, value, run.Metrics);
        if (t->AutoStretch)
            height = std::max(height, t->Geometry.top() + laid.Height);
        texts.push_back(std::move(laid));
    }

    double top = run.Y;
    const TReportBandType type = band.Type();
    // The footer has a fixed place; other bands follow run.Y. Example: with Limit 1000 and Y 970,
    // a band 40 high would end at 1010 and moves to the next page. It stays if nothing stands
    // below the header bands yet, because a band taller than the page would otherwise only leave
    // an empty page behind. InPageBands keeps the bands of a page break from starting another one.
    if (type == TReportBandType::PageFooter) {
        top = run.FooterTop;
    } else if (!run.InPageBands && run.Y + height > run.Limit + 0.01 && run.Y > run.BodyTop + 0.01) {
        // Does not fit: the rest of the page stays empty and the band opens the next one.
        endPage(run);
        // This band's BeforePrint and OnPrint have already run here, so the handlers of the old
        // page's footer and the new page's headers see data already advanced to this band.
        startPage(run);
        top = run.Y;
    }
    emitBand(run, band, top, height);
    // Must be fetched after a possible page break: a new page becomes the last one, and adding it
    // can move the earlier ones in memory.
    std::vector<TReportItem> &items = run.Pages.Pages.back().Items;
    for (TLaidText &laid : texts) {
        if (laid.Lines.isEmpty())
            continue;
        TReportText &t = *laid.Element;
        TReportItem item;
        item.Kind = TReportItem::Text;
        item.Band = type;
        item.BandNo = run.BandNo;
        item.Name = t.Name;
        item.Rect = QRectF(run.Left + t.Geometry.left(), top + t.Geometry.top(), t.Geometry.width(), laid.Height);
        item.Color = t.Color;
        item.Lines = std::move(laid.Lines);
        item.LineWidths = std::move(laid.LineWidths);
        item.Font = t.Font;
        item.Alignment = t.Alignment;
        item.LineHeight = laid.LineHeight;
        item.Ascent = laid.Ascent;
        item.Clipped = laid.Clipped;
        items.push_back(std::move(item));
    }
    if (type != TReportBandType::PageFooter)
        run.Y = top + height;
    // Runs once the band is stored and the position has moved on, which suits resetting totals
    // that the band has just printed.
    if (band.AfterPrint)
        band.AfterPrint(band);
}

// Opens a page and prints its upper bands. The number is raised first so that these bands already
// show the new one. BodyTop is set once they are done; printBand compares against it to tell
// whether the page's body is still empty.
void TReport::startPage(TRun &run)
{
    run.Pages.Pages.emplace_back();
    ++fPageNumber;
    run.PageOpen = true;
    run.Y = run.PageTop;
    run.BodyTop = run.PageTop;
    run.InPageBands = true;
    if (fPageNumber > 1 || PageHeaderOnFirstPage)
        printBand(run, PageHeader);
    if (fPageNumber == 1)
        printBand(run, TitleBand);
    printBand(run, ColumnHeader);
    run.InPageBands = false;
    run.BodyTop = run.Y;
}

// Prints the footer of the open page; without an open page it does nothing.
void TReport::endPage(TRun &run)
{
    if (!run.PageOpen)
        return;
    run.PageOpen = false;
    run.InPageBands = true;
    printBand(run, PageFooter);
    run.InPageBands = false;
}

// Runs the whole report. NextGroup and NextRow each move the caller's data one step forward and
// return false at the end, so every call counts and none may be made just to look ahead. Without
// NextGroup the rows are printed as one plain list.
TReportPages TReport::Generate(const TReportProgress &Progress)
{
    TRun run;
    run.Pages.Layout = PageLayout;
    run.Pages.Title = PrintJobTitle;
    const QRectF paint = PageLayout.paintRect(QPageLayout::Millimeter);
    const QRectF full = PageLayout.fullRect(QPageLayout::Millimeter);
    run.Left = ReportUnits::MmToPixels(paint.left());
    run.PageTop = ReportUnits::MmToPixels(paint.top());
    run.Width = ReportUnits::MmToPixels(paint.width());
    const double bottom = ReportUnits::MmToPixels(std::min(paint.bottom(), full.bottom()));
    // The footer's height is kept free on each page, even where the footer is not printed in the
    // end.
    run.FooterTop = bottom - (PageFooter.Enabled ? PageFooter.Height : 0);
    run.Limit = run.FooterTop;
    fPageNumber = 0;
    // Taken once, so a date and time field shows the same moment on every page.
    fRunTime = Clock ? Clock() : QDateTime::currentDateTime();

    // Must come before startPage, which already prints the first page's bands. The page measures
    // above are fixed by then, so changing the layout or the footer's height in this handler does
    // not move the limits of this run.
    if (BeforeReport)
        BeforeReport();
    startPage(run);

    qint64 rows = 0, groups = 0;
    // Asks the caller after every row and group; false: stopped.
    auto proceed = [&]() {
        // Rows count against RecordCount, else groups against GroupCount: 50 rows of 200 give 25.
        // More rows than announced stay at 100, and without either count the value stays 0.
        int percent = 0;
        if (RecordCount > 0)
            percent = static_cast<int>(std::min<qint64>(100, rows * 100 / RecordCount));
        else if (GroupCount > 0)
            percent = static_cast<int>(std::min<qint64>(100, groups * 100 / GroupCount));
        if (Progress && !Progress(percent)) {
            run.Pages.Cancelled = true;
            return false;
        }
        return true;
    };

    bool stopped = false;
    if (NextGroup) {
        while (!stopped && NextGroup()) {
            ++groups;
            // The first row is fetched before the group header is printed, so the header can use
            // its data. A group without rows prints neither header nor footer.
            if (NextRow && NextRow()) {
                printBand(run, GroupHeader);
                do {
                    ++rows;
                    printBand(run, Detail);
                    if (!proceed()) {
                        stopped = true;
                        break;
                    }
                } while (NextRow());
                if (!stopped)
                    printBand(run, GroupFooter);
            }
            if (!stopped && !proceed())
                stopped = true;
        }
    } else if (NextRow) {
        while (NextRow()) {
            ++rows;
            printBand(run, Detail);
            if (!proceed()) {
                stopped = true;
                break;
            }
        }
    }
    // A stopped run skips the summary but still closes its page with the footer below, even if the
    // last page would normally have none.
    if (!stopped) {
        printBand(run, Summary);
        if (Progress)
            Progress(100);
    }
    if (PageFooterOnLastPage || stopped)
        endPage(run);
    run.PageOpen = false;
    // A member of a local variable is not moved by itself on return; without std::move all pages
    // would be copied.
    return std::move(run.Pages);
}

// ---- Replay

void PaintReportPage(QPainter &Painter, const TReportPage &Page, double DeviceDpi)
{
    const double scale = DeviceDpi / ReportUnits::PixelsPerInch;
    // Fonts are given in points; under the scaled painter a point size would count twice, so
    // each font is set at the size that comes out right after the scaling.
    const double fontFactor = ReportUnits::PixelsPerInch / DeviceDpi;
    Painter.save();
    Painter.scale(scale, scale);
    QFont lastFont;
    bool haveFont = false;
    QColor lastPen;
    for (const TReportItem &item : Page.Items) {
        switch (item.Kind) {
        case TReportItem::Fill:
            Painter.fillRect(item.Rect, item.Color);
            break;
        case TReportItem::Line: {
            QPen pen(item.Color);
            pen.setWidthF(item.LineWidth);
            Painter.setPen(pen);
            // The line has changed the painter's pen, so the remembered colour is dropped and the
            // next text sets its own again.
            lastPen = QColor();
            Painter.drawLine(QPointF(item.Rect.left(), item.Rect.top()), QPointF(item.Rect.right(), item.Rect.top()));
            break;
        }
        case TReportItem::Image:
            Painter.drawImage(item.Rect, item.Picture);
            break;
        case TReportItem::Text: {
            // Compared with the item's unscaled font, because the painter holds the scaled one.
            // Setting it only on a change saves work, since neighbouring texts often share a font.
            if (!haveFont || !(item.Font == lastFont)) {
                QFont font = item.Font;
                // Example at 600 dpi with 96 units per inch: 10 points become 1.6, and the
                // painter's scale of 6.25 brings them back to 10 on paper.
                font.setPointSizeF(item.Font.pointSizeF() * fontFactor);
                Painter.setFont(font);
                lastFont = item.Font;
                haveFont = true;
            }
            if (item.Color != lastPen) {
                Painter.setPen(item.Color);
                lastPen = item.Color;
            }
            double y = item.Rect.top();
            // The lines are aligned vertically as one block; without a bottom or centre flag they
            // start at the top.
            const double block = item.Lines.size() * item.LineHeight;
            if (item.Alignment & Qt::AlignBottom)
                y = item.Rect.bottom() - block;
            else if (item.Alignment & Qt::AlignVCenter)
                y = item.Rect.top() + (item.Rect.height() - block) / 2;
            const Qt::Alignment horizontal = item.Alignment & Qt::AlignHorizontal_Mask;
            for (int i = 0; i < item.Lines.size(); ++i) {
                const QString &line = item.Lines[i];
                double x = item.Rect.left();
                if (i < item.LineWidths.size()) {
                    // Placed by the width measured at layout time (no second measuring).
                    if (horizontal & Qt::AlignRight)
                        x = item.Rect.right() - item.LineWidths[i];
                    else if (horizontal & Qt::AlignHCenter)
                        x = item.Rect.left() + (item.Rect.width() - item.LineWidths[i]) / 2;
                    Painter.drawText(QPointF(x, y + item.Ascent), line);
                } else if (horizontal & (Qt::AlignRight | Qt::AlignHCenter)) {
                    Painter.drawText(QRectF(item.Rect.left(), y, item.Rect.width(), item.LineHeight),
                                     int(horizontal | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip), line);
                } else {
                    Painter.drawText(QPointF(x, y + item.Ascent), line);
                }
                y += item.LineHeight;
            }
            break;
        }
        }
    }
    Painter.restore();
}

// Draws a range of finished pages on a printer, PDF or other paged device. Pages count from 1, and
// a ToPage of zero or less means up to the last. Returns false only if painting cannot begin; a
// range without pages still returns true.
bool ReplayReportPages(const TReportPages &Pages, QPagedPaintDevice &Device, int FromPage, int ToPage, int Copies)
{
    // Every device paints from the paper's corner, so that the page list's positions are kept
    // exactly (a device's own margins would be rounded to its units, and the preview draws its
    // pages shifted by them). The job's name is the PDF's title.
    QPageLayout paper = Pages.Layout;
    // The minimum has to go first, because a page layout refuses margins smaller than its minimum.
    paper.setMinimumMargins(QMarginsF());
    paper.setMargins(QMarginsF());
    if (auto *printer = dynamic_cast<QPrinter *>(&Device)) {
        printer->setFullPage(true);
        // A printer that cannot print to the edge keeps the report's margins.
        if (!printer->setPageLayout(paper))
            printer->setPageLayout(Pages.Layout);
        printer->setDocName(Pages.Title);
    } else {
        Device.setPageLayout(paper);
        if (auto *pdf = dynamic_cast<QPdfWriter *>(&Device))
            pdf->setTitle(Pages.Title);
    }
    QPainter painter;
    // Begun only after the layout is set, so that the first page already has the right size.
    if (!painter.begin(&Device))
        return false;
    const double dpi = Device.logicalDpiX();
    const int last = ToPage > 0 ? std::min(ToPage, Pages.Count()) : Pages.Count();
    const int first = std::max(1, FromPage);
    bool firstPage = true;
    // Copies are collated: pages 2 to 3 with two copies come out as 2, 3, 2, 3.
    for (int copy = 0; copy < std::max(1, Copies); ++copy) {
        for (int p = first; p <= last; ++p) {
            // Beginning the painter already opens the first page, so a new one is asked for only
            // between pages.
            if (!firstPage)
                Device.newPage();
            firstPage = false;
            PaintReportPage(painter, Pages.Pages[static_cast<size_t>(p - 1)], dpi);
        }
    }
    painter.end();
    return true;
}
