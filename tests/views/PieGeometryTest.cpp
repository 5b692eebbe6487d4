// The pie's geometry as tables: slice angles with a null slice, the tilt of each elevation,
// the rotation of the up-down position, the hit test on tops and walls, label wrapping.
#include "views/PieGeometry.h"

#include <QtMath>
#include <gtest/gtest.h>

#include <cmath>

namespace {

const QRectF Bounds(0, 0, 600, 400);

// A point on the top of a slice at a share of the radius (angles in degrees).
QPointF onTop(const TPieGeometry &g, double angle, double share = 0.5)
{
    const QRectF top = g.TopEllipse();
    const double a = qDegreesToRadians(angle);
    return top.center() + QPointF(share * top.width() / 2 * std::cos(a), -share * top.height() / 2 * std::sin(a));
}

} // namespace

TEST(PieGeometry, SliceAnglesFollowValuesAndRotationWithNullSlices)
{
    struct Case {
        int rotation;
        double starts[4];
    };
    // Values 3, 1, 0, 2 of 6: spans 180, 60, 0 and 120 degrees.
    const Case cases[] = {{0, {0, 180, 240, 240}}, {90, {90, 270, 330, 330}}};
    for (const Case &c : cases) {
        for (int elevation : {285, 315, 345}) {
            SCOPED_TRACE(std::to_string(c.rotation) + " / " + std::to_string(elevation));
            TPieGeometry g;
            g.Layout(Bounds, {3, 1, 0, 2}, {"A", "B", "C", "D"}, elevation, c.rotation, -1, false);
            ASSERT_EQ(g.Slices().size(), 4);
            const double spans[] = {180, 60, 0, 120};
            for (int i = 0; i < 4; ++i) {
                EXPECT_NEAR(g.Slices()[i].StartAngle, c.starts[i], 1e-9) << i;
                EXPECT_NEAR(g.Slices()[i].SpanAngle, spans[i], 1e-9) << i;
            }
            EXPECT_TRUE(g.Slices()[2].Null());
            EXPECT_NEAR(g.Slices()[0].Percent, 50.0, 1e-9);
        }
    }
}

TEST(PieGeometry, ElevationTiltsTheDiscAndRotationComesFromThePosition)
{
    struct Case {
        int elevation;
        double tilt;
        double ratio; // height of the top ellipse by its width
    };
    const Case cases[] = {{285, 15, 0.258819}, {315, 45, 0.707107}, {345, 75, 0.965926},
                          {270, 15, 0.258819}, {360, 75, 0.965926}}; // kept within 285..345
    for (const Case &c : cases) {
        SCOPED_TRACE(c.elevation);
        EXPECT_DOUBLE_EQ(TPieGeometry::TiltOf(c.elevation), c.tilt);
        EXPECT_NEAR(TPieGeometry::EllipseRatio(c.elevation), c.ratio, 1e-6);
        TPieGeometry g;
        g.Layout(Bounds, {1, 1}, {}, c.elevation, 0, -1, false);
        EXPECT_NEAR(g.TopEllipse().height() / g.TopEllipse().width(), c.ratio, 1e-6);
        // The wall shows more of the disc's thickness the flatter it lies.
        EXPECT_NEAR(g.WallHeight(), 0.2 * g.TopEllipse().width() / 2 * std::cos(qDegreesToRadians(c.tilt)), 1e-6);
        // Everything stays inside the bounds.
        EXPECT_TRUE(Bounds.contains(g.TopEllipse().adjusted(0, 0, 0, g.WallHeight())));
    }
    const int positions[][2] = {{0, 0}, {90, 270}, {-90, 90}, {180, 180}, {-180, 180}, {1, 359}};
    for (const auto &p : positions)
        EXPECT_EQ(TPieGeometry::RotationAngle(p[0]), p[1]) << p[0];
}

TEST(PieGeometry, HitTestFindsTheSliceOnTopAndOnTheWall)
{
    for (int rotation : {0, 90}) {
        for (int elevation : {285, 315, 345}) {
            SCOPED_TRACE(std::to_string(rotation) + " / " + std::to_string(elevation));
            TPieGeometry g;
            g.Layout(Bounds, {3, 1, 0, 2}, {}, elevation, rotation, -1, false);
            // The middle of each slice that has one.
            for (int i : {0, 1, 3}) {
                const TPieSlice &s = g.Slices()[i];
                EXPECT_EQ(g.HitTest(onTop(g, s.StartAngle + s.SpanAngle / 2)), i) << i;
            }
            // Outside the disc, far off, and the centre's corner of the bounds.
            EXPECT_EQ(g.HitTest(QPointF(1, 1)), -1);
            EXPECT_EQ(g.HitTest(g.TopEllipse().center() + QPointF(g.TopEllipse().width(), 0)), -1);
            // The front wall under the bottom of the rim (270 degrees), halfway down.
            const QPointF wall = onTop(g, 270, 1.0) + QPointF(0, g.WallHeight() / 2);
            const int expected = rotation == 0 ? 3 : 0; // 240..360 is D; 90..270 is A (and 270 starts B)
            EXPECT_EQ(g.HitTest(wall + QPointF(rotation == 0 ? 0 : -2, 0)), expected);
            // Below the wall nothing is hit.
            EXPECT_EQ(g.HitTest(wall + QPointF(0, g.WallHeight())), -1);
        }
    }
}

TEST(PieGeometry, TheHighlightedSliceStandsOutAndIsStillHit)
{
    TPieGeometry g;
    g.Layout(Bounds, {1, 1}, {}, 315, 0, 1, false);
    const TPieSlice &s = g.Slices()[1];
    // Slice 1 runs from 180 to 360: it moves down (its middle points at 270).
    EXPECT_NEAR(s.Offset.x(), 0, 1e-9);
    EXPECT_GT(s.Offset.y(), 0);
    EXPECT_EQ(g.Slices()[0].Offset, QPointF());
    EXPECT_EQ(g.HitTest(onTop(g, 270, 0.95) + s.Offset), 1);
}

TEST(PieGeometry, LongNamesWrapAtTheirBlanks)
{
    struct Case {
        QString name, label;
    };
    const Case cases[] = {{QStringLiteral("Projekt Alfa"), QStringLiteral("Projekt\nAlfa")},
                          {QStringLiteral("Anna Bär"), QStringLiteral("Anna Bär")}, // 8 characters stay
                          {QStringLiteral("Öffentlichkeitsarbeit"), QStringLiteral("Öffentlichkeitsarbeit")},
                          {QStringLiteral("A B C D E"), QStringLiteral("A\nB\nC\nD\nE")}};
    for (const Case &c : cases) {
        EXPECT_EQ(TPieGeometry::WrapLabel(c.name), c.label);
        EXPECT_EQ(TPieGeometry::UnwrapLabel(TPieGeometry::WrapLabel(c.name)), c.name);
    }
    TPieGeometry g;
    g.Layout(Bounds, {1, 3}, {QStringLiteral("Projekt Alfa"), QStringLiteral("Beta")}, 315, 0, -1, true);
    EXPECT_EQ(g.Slices()[0].Label, QStringLiteral("Projekt\nAlfa 25 %"));
    EXPECT_EQ(g.Slices()[1].Label, QStringLiteral("Beta 75 %"));
}

TEST(PieGeometry, LabelsThatWouldCoverAnotherAreLeftOutLargestSlicesFirst)
{
    const auto size = [](const QString &label) { return QSizeF(7.0 * label.size(), 14); };
    TPieGeometry few;
    few.Layout(Bounds, {3, 1, 0, 2}, {"A", "B", "C", "D"}, 315, 0, -1, false);
    few.PlaceLabels(Bounds, size);
    const bool fewShown[] = {true, true, false, true}; // the null slice has no label
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(few.Slices()[i].LabelShown, fewShown[i]) << i;

    QVector<double> values(100, 1.0);
    values[57] = 50;
    QStringList names;
    for (int i = 0; i < 100; ++i)
        names << QStringLiteral("Person %1").arg(i);
    TPieGeometry many;
    many.Layout(Bounds, values, names, 315, 0, -1, false);
    many.PlaceLabels(Bounds, size);
    EXPECT_TRUE(many.Slices()[57].LabelShown);
    int shown = 0;
    for (int i = 0; i < 100; ++i) {
        const TPieSlice &a = many.Slices()[i];
        if (!a.LabelShown)
            continue;
        ++shown;
        EXPECT_TRUE(Bounds.contains(a.LabelBox)) << i;
        for (int j = i + 1; j < 100; ++j) {
            if (many.Slices()[j].LabelShown) {
                EXPECT_FALSE(a.LabelBox.intersects(many.Slices()[j].LabelBox)) << i << " / " << j;
            }
        }
    }
    EXPECT_GT(shown, 4);
    EXPECT_LT(shown, 100);
}
