/*
 * Writes part-time weeks first, then seasonal rows, stopping with an exception at the first
 * refused row.
 */
#include "bench/BenchPlans.h"

#include "data/MainData.h"

#include <QDate>

#include <stdexcept>

namespace BenchPlans {

void Prepare(TDataMain &dm)
{
    static TDataMain *done = nullptr;
    if (done == &dm)
        return;
    done = &dm;
    auto sidOf = [&dm](qint64 pers) { return dm.GetPersonSIDbyID(pers); };
    for (int p = 1; p <= 100; p += 5)
        if (!dm.InsertOrUpdatePTime(sidOf(p), 42000, 42000, 42000, 0, 0, 0, 0, QStringLiteral("bench"), uaNone))
            throw std::runtime_error("part-time week refused");
    const qint64 first = DateToDayNumber(QDate(2015, 1, 1));
    // The step of 18 days keeps all 200 dates distinct, the last (i = 199) on 22 October 2024.
    // Every third row has an empty person SID; the others reuse the part-time persons, e.g. i = 4
    // gives person 21.
    for (int i = 0; i < 200; ++i)
        if (!dm.InsertUpdateDeleteSTime(i % 3 == 0 ? QString() : sidOf(1 + (i * 5) % 100),
                                        static_cast<TDateTime>(first + i * 18), 40000, QStringLiteral("bench"), uaNone))
            throw std::runtime_error("seasonal row refused");
}

} // namespace BenchPlans
