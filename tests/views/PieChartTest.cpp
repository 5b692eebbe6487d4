// The pie widget keeps its last drawing and copies it on later repaints: after every kind of
// change it must show exactly what a new widget shows with the same settings, never the old pie.
#include "views/PieChart.h"

#include <QFont>
#include <QImage>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The 0 and the empty name share the third place, so a slice without size or label is part of
// every comparison.
const QVector<double> Values{3, 1, 0, 2, 5};
const QStringList Names{QStringLiteral("Anna Muster"), QStringLiteral("Beat"), QString(), QStringLiteral("Carla Brunner"),
                        QStringLiteral("Dario")};

// Both pictures are brought to one format without transparency, so comparing them compares only
// the visible pixels.
QImage picture(TPieChart &chart) { return chart.grab().toImage().convertToFormat(QImage::Format_RGB32); }

} // namespace

TEST(PieChart, EveryChangeIsDrawnAsANewPieWouldBe)
{
    struct Case {
        const char *what;
        // Applied to two widgets in turn, so a change must not depend on what ran before it.
        std::function<void(TPieChart &)> change;
    };
    const Case cases[] = {
        {"highlight", [](TPieChart &c) { c.SetHighlight(3); }},
        {"other values", [](TPieChart &c) { c.SetSlices({1, 1, 4, 2, 5}, Names); }},
        {"other names", [](TPieChart &c) { c.SetSlices(Values, {QStringLiteral("Eva"), QStringLiteral("Franz"), QString(),
                                                                 QStringLiteral("Gabriela Schneider"), QStringLiteral("Hans")}); }},
        {"colours", [](TPieChart &c) { c.SetSlices(Values, Names, {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan}); }},
        {"elevation", [](TPieChart &c) { c.SetElevation(290); }},
        {"rotation", [](TPieChart &c) { c.SetRotation(90); }},
        {"per cent", [](TPieChart &c) { c.SetLabelWithPercent(true); }},
        {"size", [](TPieChart &c) { c.resize(500, 300); }},
        {"font", [](TPieChart &c) { QFont f = c.font(); f.setPixelSize(24); c.setFont(f); }},
        {"cleared", [](TPieChart &c) { c.Clear(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TPieChart shown;
        shown.resize(400, 260);
        shown.SetSlices(Values, Names);
        // This grab has to come before the change: it makes the widget draw and keep a pie that a
        // later repaint could wrongly reuse.
        const QImage before = picture(shown);
        c.change(shown);
        const QImage after = picture(shown);
        // The change must be visible at all, or the comparison below would also pass for a setting
        // that does nothing.
        EXPECT_NE(after, before);

        TPieChart fresh;
        fresh.resize(400, 260);
        fresh.SetSlices(Values, Names);
        // This widget is changed before its first drawing, so it has no older pie to copy.
        c.change(fresh);
        EXPECT_EQ(after, picture(fresh));
    }
}
