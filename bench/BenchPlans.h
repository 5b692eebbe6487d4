#pragma once
// The target-time plans the benchmarks of the sums, the analysis and the planner share: 20 of the
// 100 persons on part time and seasonal rows on 200 days of the journal's ten years, written
// through the data module as the planner writes them.
class TDataMain;

namespace BenchPlans {

// Writes the plans once per data module and file (later calls do nothing); throws when the data
// module refuses a row.
void Prepare(TDataMain &dm);

} // namespace BenchPlans
