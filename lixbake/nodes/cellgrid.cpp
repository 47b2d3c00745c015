#include "cellgrid.h"

#include <cmath>

namespace {

// Cell coordinates are clamped to this magnitude so that they pack into 21
// bits each; clamping keeps the grids conservative, only slower far out.
constexpr int64_t kCellLimit = (int64_t(1) << 20) - 1;
// Room added to every grid query so that rounding never hides a node.
constexpr double kQuerySlack = 0.002;
constexpr double kQueryRelativeSlack = 1e-6;

} // namespace

int64_t CellCoord(double v, double size)
{
    if (std::isnan(v))
        return 0;
    double c = std::floor(v / size);
    if (c < double(-kCellLimit))
        return -kCellLimit;
    if (c > double(kCellLimit))
        return kCellLimit;
    return static_cast<int64_t>(c);
}

uint64_t CellKey(int64_t cx, int64_t cy, int64_t cz)
{
    auto pack = [](int64_t c) { return static_cast<uint64_t>(c + kCellLimit + 1); };
    return (pack(cx) << 42) | (pack(cy) << 21) | pack(cz);
}

double Slack(double magnitude)
{
    return kQuerySlack + kQueryRelativeSlack * std::fabs(magnitude);
}

size_t CellKeyHash::operator()(uint64_t key) const
{
    key ^= key >> 33;
    key *= 0xff51afd7ed558ccdULL;
    key ^= key >> 33;
    key *= 0xc4ceb9fe1a85ec53ULL;
    key ^= key >> 33;
    return static_cast<size_t>(key);
}

uint64_t CellKeyOf(const Vec3& p, double size)
{
    return CellKey(CellCoord(p.x(), size), CellCoord(p.y(), size), CellCoord(p.z(), size));
}

void BuildCellTable(CellTable& table, std::span<const Vec3> points, double cellSize,
                    const WorkerContext& threads)
{
    FillCellTable(table, points, cellSize, threads, [](int) {});
}
