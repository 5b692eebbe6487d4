/*
 * Works out where each part of the tilted pie lies, without drawing anything. Layout turns the
 * values into slices with angles, offsets and label anchors, and stores the top ellipse and wall
 * height. PlaceLabels then picks the labels that fit without overlapping, and HitTest finds the
 * slice under a point; both read what Layout left, so it must run first, and PlaceLabels again
 * after each Layout. Angles are degrees counted counterclockwise from the right, while y grows
 * downwards, hence the negated sines.
 */
#include "views/PieGeometry.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

namespace {

// Room left and right of the disc for the labels, above and below it, as shares of the bounds.
constexpr double LabelMarginX = 0.2;
constexpr double LabelMarginY = 0.14;
// Thickness of the disc as a share of its radius, and how far the highlighted slice stands out.
constexpr double Thickness = 0.2;
constexpr double HighlightShift = 0.1;

// fmod keeps the sign of its argument, so a negative rest is lifted by one turn: -90 becomes 270,
// 450 becomes 90.
double normalized(double angle)
{
    double a = std::fmod(angle, 360.0);
    return a < 0 ? a + 360.0 : a;
}

} // namespace

// The tilt in degrees: 90 would look straight down on a round disc, 0 would see it edge on. An
// elevation of 300, if within the limits, gives 30 and so an EllipseRatio of 0.5.
double TPieGeometry::TiltOf(int Elevation)
{
    return std::clamp(Elevation, MinElevation, MaxElevation) - 270.0;
}

double TPieGeometry::EllipseRatio(int Elevation) { return std::sin(qDegreesToRadians(TiltOf(Elevation))); }

// Reverses the direction of turning; the second remainder keeps the result in 0 to 359 even for
// positions above 360, so 400 gives -40 and then 320.
int TPieGeometry::RotationAngle(int Position) { return ((360 - Position) % 360 + 360) % 360; }

// Names of up to 8 characters stay on one line; in longer ones every blank becomes a line break,
// so "Haus Nord" takes two lines.
QString TPieGeometry::WrapLabel(const QString &Name)
{
    if (Name.size() <= 8)
        return Name;
    QString wrapped = Name;
    wrapped.replace(QLatin1Char(' '), QLatin1Char('\n'));
    return wrapped;
}

QString TPieGeometry::UnwrapLabel(const QString &Label)
{
    QString name = Label;
    name.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return name;
}

// 90 degrees is the far rim at the top, 270 the near rim at the bottom.
QPointF TPieGeometry::EdgeAt(double Angle, const QPointF &Offset) const
{
    const double a = qDegreesToRadians(Angle);
    return fTop.center() + Offset + QPointF(fTop.width() / 2 * std::cos(a), -fTop.height() / 2 * std::sin(a));
}

void TPieGeometry::Layout(const QRectF &Bounds, const QVector<double> &Values, const QStringList &Names,
                          int Elevation, int Rotation, int Highlight, bool WithPercent)
{
    fSlices.clear();
    fTotal = 0;
    // Negative values are left out of the total and get no span below, so they cannot distort the
    // other shares.
    for (double v : Values)
        if (v > 0)
            fTotal += v;

    const double tilt = qDegreesToRadians(TiltOf(Elevation));
    const double ratio = std::sin(tilt);
    const double wallPerRadius = Thickness * std::cos(tilt);
    // The widest disc whose labels, ellipse, wall and highlight fit the bounds.
    double rx = Bounds.width() * (1 - 2 * LabelMarginX) / 2;
    const double heightRoom = Bounds.height() * (1 - 2 * LabelMarginY);
    // Height needed per unit of radius: the ellipse, the wall and the highlight shift up and down.
    // At a tilt of 30 degrees this is 1 + 0.173 + 0.1 = 1.273. Bounds of 400 by 200 allow a radius
    // of 120 by width, but the 144 of height left limit it to about 113. Sideways the shift comes
    // out of the label margin.
    const double heightPerRadius = 2 * ratio + wallPerRadius + 2 * HighlightShift * ratio;
    if (rx * heightPerRadius > heightRoom)
        rx = heightRoom / heightPerRadius;
    rx = std::max(rx, 1.0);
    const double ry = rx * ratio;
    fWall = rx * wallPerRadius;
    // Raised by half the wall, so that disc and wall together are centred.
    const QPointF centre(Bounds.center().x(), Bounds.center().y() - fWall / 2);
    fTop = QRectF(centre.x() - rx, centre.y() - ry, 2 * rx, 2 * ry);

    // Runs on without wrapping; each start is normalized. Values 1, 0, 3 at rotation 90 give
    // starts 90, 180, 180 and spans 90, 0, 270. The empty slice stays in the list, so slice and
    // value indices agree.
    double angle = Rotation;
    for (int i = 0; i < Values.size(); ++i) {
        TPieSlice s;
        s.Value = Values[i];
        s.StartAngle = normalized(angle);
        s.SpanAngle = Values[i] > 0 && fTotal > 0 ? Values[i] / fTotal * 360.0 : 0;
        s.Percent = Values[i] > 0 && fTotal > 0 ? Values[i] / fTotal * 100.0 : 0;
        angle += s.SpanAngle;
        const double middle = qDegreesToRadians(s.StartAngle + s.SpanAngle / 2);
        if (i == Highlight && !s.Null())
            s.Offset = QPointF(HighlightShift * rx * std::cos(middle), -HighlightShift * ry * std::sin(middle));
        const QString name = i < Names.size() ? Names[i] : QString();
        s.Label = WrapLabel(name);
        if (WithPercent && !s.Null())
            s.Label += QLatin1Char(' ') + QString::number(qRound(s.Percent)) + QStringLiteral(" %");
        s.EdgePoint = EdgeAt(s.StartAngle + s.SpanAngle / 2, s.Offset);
        // Below the middle the label's line starts at the foot of the wall.
        const double down = std::sin(middle) < 0 ? fWall : 0;
        s.EdgePoint.ry() += down;
        // The label sits 15 per cent outside the rim. The extra 0.1 * rx up or down keeps it clear
        // of the rim when the ellipse is very flat.
        s.LabelPoint = fTop.center() + s.Offset +
                       QPointF(rx * 1.15 * std::cos(middle), -ry * 1.15 * std::sin(middle) - 0.1 * rx * std::sin(middle) + down);
        fSlices.append(s);
    }
}

void TPieGeometry::PlaceLabels(const QRectF &Bounds, const std::function<QSizeF(const QString &Label)> &SizeOf)
{
    QVector<int> byShare;
    for (int i = 0; i < fSlices.size(); ++i) {
        fSlices[i].LabelShown = false;
        if (!fSlices[i].Null() && !fSlices[i].Label.isEmpty())
            byShare.append(i);
    }
    // Larger slices choose first, equal ones in slice order; a label that would overlap a placed
    // one is hidden, and smaller ones after it may still fit.
    std::stable_sort(byShare.begin(), byShare.end(),
                     [this](int a, int b) { return fSlices[a].SpanAngle > fSlices[b].SpanAngle; });
    QVector<QRectF> placed;
    for (int i : byShare) {
        TPieSlice &s = fSlices[i];
        const QSizeF size = SizeOf(s.Label);
        const bool left = s.LabelPoint.x() < fTop.center().x();
        QRectF box(left ? s.LabelPoint.x() - size.width() - 2 : s.LabelPoint.x() + 2,
                   s.LabelPoint.y() - size.height() / 2, size.width(), size.height());
        // The inner max keeps the upper limit from falling below the lower one, which std::clamp
        // requires; a label wider than the bounds starts at their left edge.
        box.moveLeft(std::clamp(box.left(), Bounds.left(), std::max(Bounds.left(), Bounds.right() - box.width())));
        box.moveTop(std::clamp(box.top(), Bounds.top(), std::max(Bounds.top(), Bounds.bottom() - box.height())));
        s.LabelBox = box;
        if (std::any_of(placed.cbegin(), placed.cend(), [&box](const QRectF &r) { return r.intersects(box); }))
            continue;
        placed.append(box);
        s.LabelShown = true;
    }
}

int TPieGeometry::HitTest(const QPointF &Point) const
{
    if (fTotal <= 0 || fTop.width() <= 0 || fTop.height() <= 0)
        return -1;
    const double rx = fTop.width() / 2, ry = fTop.height() / 2;
    // The tops first: they lie over the walls.
    for (int i = 0; i < fSlices.size(); ++i) {
        const TPieSlice &s = fSlices[i];
        if (s.Null())
            continue;
        const QPointF p = Point - s.Offset - fTop.center();
        // Dividing by the radii turns the ellipse into a unit circle, in which distance and angle
        // can be tested directly.
        const double dx = p.x() / rx, dy = -p.y() / ry;
        if (dx * dx + dy * dy > 1)
            continue;
        const double a = normalized(qRadiansToDegrees(std::atan2(dy, dx)));
        // Measuring from the slice's start handles slices that wrap: with start 350 and span 30,
        // angle 10 lies 20 in and hits. The end itself belongs to the next slice.
        if (normalized(a - s.StartAngle) < s.SpanAngle)
            return i;
    }
    // The side wall shows the front half of the disc's rim.
    for (int i = 0; i < fSlices.size(); ++i) {
        const TPieSlice &s = fSlices[i];
        if (s.Null())
            continue;
        const QPointF p = Point - s.Offset - fTop.center();
        const double c = p.x() / rx;
        if (c < -1 || c > 1)
            continue;
        // The rim's height at this x; the wall hangs from there. With radii 100 and 50, x = 60
        // gives c = 0.6 and top = 40.
        const double top = ry * std::sqrt(1 - c * c);
        if (p.y() < top || p.y() > top + fWall)
            continue;
        // acos yields 0 to 180; subtracting from 360 moves that to the front half, so c = 0.6
        // means about 307 degrees.
        const double a = 360.0 - qRadiansToDegrees(std::acos(c));
        if (normalized(a - s.StartAngle) < s.SpanAngle)
            return i;
    }
    return -1;
}
