#pragma once
// The geometry of the three-dimensional pie of the cost and person pages, apart from any
// widget: where each slice lies on the tilted disc, how high the disc's side wall shows, where
// the labels go and which slice a point hits. Pure functions of their inputs; any thread.
//
// How the chart's elevation becomes a tilt: the elevation runs from 285 to 345 degrees (315 at
// start). The disc is tilted by Elevation - 270 degrees from looking at its edge: 285 gives 15
// degrees (a flat ellipse), 315 gives 45 and 345 gives 75 (nearly seen from above). The top of
// the disc is an ellipse whose height is sin(tilt) times its width; the side wall shows
// cos(tilt) times the disc's thickness, which is a fifth of its radius.
//
// Angles are in degrees, counter-clockwise from the right (3 o'clock), as QPainter takes them.
// The first slice starts at the rotation angle and the slices follow counter-clockwise. A slice
// of value 0 or less is a null slice: it keeps its index (so the slices after it keep theirs)
// but has no extent and is never hit.
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

struct TPieSlice {
    double Value = 0;
    double StartAngle = 0; // degrees
    double SpanAngle = 0;  // degrees, 0 for a null slice
    double Percent = 0;
    QPointF Offset;        // the highlighted slice stands out along its middle
    QString Label;         // as drawn (wrapped, with the per cent when asked)
    QPointF LabelPoint;    // where the label's line ends outside the disc
    QPointF EdgePoint;     // where that line starts on the disc's edge
    QRectF LabelBox;       // where the label is written (PlaceLabels)
    bool LabelShown = false;
    bool Null() const { return SpanAngle <= 0; }
};

class TPieGeometry {
public:
    static constexpr int MinElevation = 285;
    static constexpr int MaxElevation = 345;
    static constexpr int StartElevation = 315;

    // Tilt in degrees (15 to 75) of an elevation, which is kept within 285..345 first.
    static double TiltOf(int Elevation);
    // Height of the top ellipse divided by its width.
    static double EllipseRatio(int Elevation);
    // The rotation angle of the up-down control's position (-180..180): (360 - position) mod 360.
    static int RotationAngle(int Position);
    // A name longer than 8 characters is shown with each blank replaced by a line break.
    static QString WrapLabel(const QString &Name);
    // The label back as the name (line breaks read as blanks).
    static QString UnwrapLabel(const QString &Label);

    // Lays the slices out in Bounds. Highlight is the index of the highlighted slice (-1 none);
    // WithPercent adds the share to each label.
    void Layout(const QRectF &Bounds, const QVector<double> &Values, const QStringList &Names, int Elevation,
                int Rotation, int Highlight, bool WithPercent);

    // Gives each label its box beside LabelPoint, inside Bounds. The larger slices are labelled
    // first; a label that would cover one placed already is not shown (nor its line), so that a
    // pie of many thin slices stays readable.
    void PlaceLabels(const QRectF &Bounds, const std::function<QSizeF(const QString &Label)> &SizeOf);

    const QVector<TPieSlice> &Slices() const { return fSlices; }
    // The top ellipse of the disc without any highlight offset.
    QRectF TopEllipse() const { return fTop; }
    double WallHeight() const { return fWall; }
    double Total() const { return fTotal; }
    // The slice under a point (its top or its side wall); -1 outside every slice.
    int HitTest(const QPointF &Point) const;
    // A point of the top ellipse's edge at an angle (degrees), with an offset.
    QPointF EdgeAt(double Angle, const QPointF &Offset = QPointF()) const;

private:
    QVector<TPieSlice> fSlices;
    QRectF fTop;
    double fWall = 0;
    double fTotal = 0;
};
