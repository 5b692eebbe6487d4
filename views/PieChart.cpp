#include "views/PieChart.h"

#include "dialogs/UiHelpers.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// The parts of [Start, Start + Span] (degrees) that lie in the front half of the rim (180..360).
QVector<QPair<double, double>> frontParts(double Start, double Span)
{
    QVector<QPair<double, double>> parts;
    // Two turns cover a slice that wraps past 360.
    for (double base : {0.0, 360.0, -360.0}) {
        const double from = std::max(Start, 180.0 + base);
        const double to = std::min(Start + Span, 360.0 + base);
        if (to > from)
            parts.append({from - base, to - base});
    }
    return parts;
}

} // namespace

TPieChart::TPieChart(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(160, 120);
    setAutoFillBackground(false);
}

void TPieChart::SetSlices(const QVector<double> &Values, const QStringList &Names, const QVector<QColor> &Colours)
{
    // Only the labels of the pie shown are kept.
    if (Names != fNames)
        fLabelSizes.clear();
    fValues = Values;
    fNames = Names;
    fColours = Colours;
    fHighlight = -1;
    relayout();
}

void TPieChart::Clear() { SetSlices({}, {}); }

void TPieChart::SetElevation(int Elevation)
{
    fElevation = std::clamp(Elevation, TPieGeometry::MinElevation, TPieGeometry::MaxElevation);
    relayout();
}

void TPieChart::SetRotation(int Angle)
{
    fRotation = ((Angle % 360) + 360) % 360;
    relayout();
}

void TPieChart::SetHighlight(int Slice)
{
    if (Slice == fHighlight)
        return;
    fHighlight = Slice;
    relayout();
}

void TPieChart::SetLabelWithPercent(bool On)
{
    fWithPercent = On;
    relayout();
}

void TPieChart::relayout()
{
    fGeometry.Layout(QRectF(rect()), fValues, fNames, fElevation, fRotation, fHighlight, fWithPercent);
    const QFontMetricsF metrics(font());
    // A click on a slice lays the pie out again with the same labels: each is measured once.
    fGeometry.PlaceLabels(QRectF(rect()), [this, &metrics](const QString &Label) {
        auto known = fLabelSizes.constFind(Label);
        if (known == fLabelSizes.cend())
            known = fLabelSizes.insert(Label, metrics.boundingRect(QRectF(0, 0, 10000, 10000), Qt::AlignLeft, Label).size());
        return *known;
    });
    fPicture = QPixmap();
    update();
}

void TPieChart::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The labels are measured and written in the widget's font.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        fLabelSizes.clear();
        relayout();
    }
}

void TPieChart::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

QColor TPieChart::colourOf(int Slice) const
{
    if (!fColours.isEmpty())
        return Slice < fColours.size() ? fColours[Slice] : QColor(Qt::gray);
    return HatchBackground();
}

QBrush TPieChart::brushOf(int Slice) const
{
    if (!fColours.isEmpty())
        return QBrush(colourOf(Slice));
    return QBrush(Qt::black, PersonHatch(Slice % 6));
}

void TPieChart::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const qreal ratio = devicePixelRatioF();
    // Most repaints (exposure, a menu closing, the splitter's neighbour) show the same pie: it is
    // drawn once per layout and size and copied from then on.
    if (fPicture.isNull() || fPicture.size() != size() * ratio || fPicture.devicePixelRatio() != ratio) {
        fPicture = QPixmap(size() * ratio);
        fPicture.setDevicePixelRatio(ratio);
        QPainter picture(&fPicture);
        paintPie(picture);
    }
    p.drawPixmap(0, 0, fPicture);
}

void TPieChart::paintPie(QPainter &p) const
{
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillRect(rect(), Qt::white);
    const QVector<TPieSlice> &slices = fGeometry.Slices();
    if (fGeometry.Total() <= 0)
        return;
    const QRectF top = fGeometry.TopEllipse();
    const double wall = fGeometry.WallHeight();
    const bool hatched = fColours.isEmpty();

    // The highlighted slice last, so it lies over its neighbours.
    QVector<int> order;
    for (int i = 0; i < slices.size(); ++i)
        if (i != fHighlight)
            order.append(i);
    if (fHighlight >= 0 && fHighlight < slices.size())
        order.append(fHighlight);

    // Each part of a slice: its colour with smooth edges, then the hatch lines, then its
    // outline over the edge. A hatch filled with antialiasing costs Qt several times what a
    // plain colour costs; the hatch lines are one pixel wide without any smoothing anyway, and
    // the outline covers the edge where the two ways of filling could differ.
    QPen outline(QColor(60, 60, 60), 1);
    outline.setCosmetic(true);
    const auto drawPart = [&p, hatched](const QPainterPath &Path, const QColor &Colour, const QBrush &Hatch,
                                        const QPen &Pen) {
        p.fillPath(Path, Colour);
        if (hatched) {
            p.setRenderHint(QPainter::Antialiasing, false);
            p.fillPath(Path, Hatch);
            p.setRenderHint(QPainter::Antialiasing, true);
        }
        p.strokePath(Path, Pen);
    };
    for (int i : order) {
        const TPieSlice &s = slices[i];
        if (s.Null())
            continue;
        // The side wall of the front half, a shade darker than the top.
        const QColor wallColour = colourOf(i).darker(125);
        for (const auto &part : frontParts(s.StartAngle, s.SpanAngle)) {
            QPainterPath path;
            const int steps = std::max(2, int((part.second - part.first) / 3) + 1);
            for (int k = 0; k <= steps; ++k) {
                const QPointF pt = fGeometry.EdgeAt(part.first + (part.second - part.first) * k / steps, s.Offset);
                k == 0 ? path.moveTo(pt) : path.lineTo(pt);
            }
            for (int k = steps; k >= 0; --k)
                path.lineTo(fGeometry.EdgeAt(part.first + (part.second - part.first) * k / steps, s.Offset) +
                            QPointF(0, wall));
            path.closeSubpath();
            drawPart(path, wallColour, brushOf(i), outline);
        }
        const int start = qRound(s.StartAngle * 16), span = std::max(1, qRound(s.SpanAngle * 16));
        const QRectF disc = top.translated(s.Offset);
        QPainterPath pie(disc.center());
        pie.arcTo(disc, start / 16.0, span / 16.0);
        pie.closeSubpath();
        drawPart(pie, colourOf(i), brushOf(i), i == fHighlight ? QPen(Qt::black, 2) : outline);
    }

    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    for (const TPieSlice &s : slices) {
        if (!s.LabelShown)
            continue;
        p.drawLine(s.EdgePoint, s.LabelPoint);
        p.fillRect(s.LabelBox, QColor(255, 255, 255, 200));
        const bool left = s.LabelPoint.x() < top.center().x();
        p.drawText(s.LabelBox, (left ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, s.Label);
    }
}

void TPieChart::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit SliceClicked(fGeometry.HitTest(event->position()));
    QWidget::mousePressEvent(event);
}
