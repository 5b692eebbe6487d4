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

    const QPen outline(QColor(60, 60, 60), 1);
    for (int i : order) {
        const TPieSlice &s = slices[i];
        if (s.Null())
            continue;
        // The side wall of the front half, a shade darker than the top.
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
            p.setPen(outline);
            p.fillPath(path, colourOf(i).darker(125));
            if (hatched)
                p.fillPath(path, brushOf(i));
            p.drawPath(path);
        }
        const QRectF ellipse = top.translated(s.Offset);
        const int start = qRound(s.StartAngle * 16), span = std::max(1, qRound(s.SpanAngle * 16));
        p.setPen(Qt::NoPen);
        p.setBrush(colourOf(i));
        p.drawPie(ellipse, start, span);
        if (hatched) {
            p.setBrush(brushOf(i));
            p.drawPie(ellipse, start, span);
        }
        p.setPen(i == fHighlight ? QPen(Qt::black, 2) : outline);
        p.setBrush(Qt::NoBrush);
        p.drawPie(ellipse, start, span);
    }

    // Labels beside their slices, kept inside the widget.
    p.setPen(Qt::black);
    const QFontMetricsF metrics(font());
    for (int i = 0; i < slices.size(); ++i) {
        const TPieSlice &s = slices[i];
        if (s.Null() || s.Label.isEmpty())
            continue;
        p.drawLine(s.EdgePoint, s.LabelPoint);
        const QRectF size = metrics.boundingRect(QRectF(0, 0, 10000, 10000), Qt::AlignLeft, s.Label);
        const bool left = s.LabelPoint.x() < top.center().x();
        QRectF box(left ? s.LabelPoint.x() - size.width() - 2 : s.LabelPoint.x() + 2,
                   s.LabelPoint.y() - size.height() / 2, size.width(), size.height());
        box.moveLeft(std::clamp(box.left(), 0.0, std::max(0.0, width() - box.width())));
        box.moveTop(std::clamp(box.top(), 0.0, std::max(0.0, height() - box.height())));
        p.fillRect(box, QColor(255, 255, 255, 200));
        p.drawText(box, (left ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, s.Label);
    }
}

void TPieChart::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit SliceClicked(fGeometry.HitTest(event->position()));
    QWidget::mousePressEvent(event);
}
