#include "cellgrid.h"

#include <cmath>

namespace {

// Room added to every grid query so that rounding never hides a node.
constexpr double kQuerySlack = 0.002;
constexpr double kQueryRelativeSlack = 1e-6;

} // namespace

double Slack(double magnitude)
{
    return kQuerySlack + kQueryRelativeSlack * std::fabs(magnitude);
}

void BuildCellTable(CellTable& table, std::span<const Vec3> points, double cellSize,
                    const WorkerContext& threads)
{
    FillCellTable(table, points, cellSize, threads, [](int) {});
}
