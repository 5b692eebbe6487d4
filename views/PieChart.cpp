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
    fGeometry.PlaceLabels(QRectF(rect()), [&metrics](const QString &Label) {
        return metrics.boundingRect(QRectF(0, 0, 10000, 10000), Qt::AlignLeft, Label).size();
    });
    update();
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

    // Hatch patterns draw their gaps in the painter's background colour, so each part of a
    // slice is filled, hatched and outlined by one call.
    p.setBackgroundMode(Qt::OpaqueMode);
    const QPen outline(QColor(60, 60, 60), 1);
    for (int i : order) {
        const TPieSlice &s = slices[i];
        if (s.Null())
            continue;
        // The side wall of the front half, a shade darker than the top.
        const QColor wallColour = colourOf(i).darker(125);
        p.setBackground(wallColour);
        p.setBrush(hatched ? brushOf(i) : QBrush(wallColour));
        p.setPen(outline);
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
            p.drawPath(path);
        }
        const int start = qRound(s.StartAngle * 16), span = std::max(1, qRound(s.SpanAngle * 16));
        p.setBackground(colourOf(i));
        p.setBrush(brushOf(i));
        p.setPen(i == fHighlight ? QPen(Qt::black, 2) : outline);
        p.drawPie(top.translated(s.Offset), start, span);
    }
    p.setBackgroundMode(Qt::TransparentMode);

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
