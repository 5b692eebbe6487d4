/*
 * Keeps one atomic count of open sections for all threads together, raised by Start and lowered by
 * Ende, and derives the indent from it.
 */
#include "base/Profiler.h"

#include <atomic>

namespace {
std::atomic<int> gDepth{0};
}

void TProfiler::Start(const QString &ProcName, const QString &Params)
{
    Q_UNUSED(ProcName);
    Q_UNUSED(Params);
    ++gDepth;
}

void TProfiler::Ende(const QString &Txt)
{
    --gDepth;
    Lap((QStringLiteral("end ") + Txt).trimmed());
}

void TProfiler::Lap(const QString &Txt) { Q_UNUSED(Txt); }

void TProfiler::Log(const QString &Txt) { Q_UNUSED(Txt); }

QString TProfiler::IndentStr()
{
    const int depth = gDepth.load();
    // A surplus Ende makes the count negative, which gives no indent.
    return depth > 0 ? QString(depth * 2, QLatin1Char(' ')) : QString();
}

int TProfiler::Depth() { return gDepth.load(); }
