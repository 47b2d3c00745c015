// Spatial grids of cubic cells: packed cell keys, and points grouped by
// cell in a table built at once on several threads.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "blocks.h"
#include "geomhelp.h"
#include "indexgroups.h"

// Hash of a packed cell key.
struct CellKeyHash {
    inline size_t operator()(uint64_t key) const;
};

// Cell coordinates are clamped to this magnitude so that they pack into 21
// bits each; clamping keeps the grids conservative, only slower far out.
constexpr int64_t kCellLimit = (int64_t(1) << 20) - 1;

// Points grouped by cubic cell, built at once on several threads: the hash
// of a cell's key picks a bucket, and bucket b holds the entries Start[b]
// to Start[b + 1] - 1, sorted by cell key, then by the bits of the point,
// then by item, so that equal points lie side by side.
struct CellTable {
    double CellSize = 4.0;
    uint64_t Mask = 0;            // buckets - 1; the bucket count is a power of two
    UnfilledArray<int> Start;     // bucket -> its first entry; one more than the buckets
    UnfilledArray<uint64_t> Keys; // entry -> cell key
    UnfilledArray<Vec3> Points;   // entry -> point
    UnfilledArray<int> Items;     // entry -> index of the point
};

// The cell coordinate of v in cells of size, clamped so that it packs
// into a cell key; 0 for NaN.
int64_t CellCoord(double v, double size);
// The packed key of the cell (cx, cy, cz).
uint64_t CellKey(int64_t cx, int64_t cy, int64_t cz);
// Room added to a grid query around a coordinate of this magnitude, so
// that rounding never hides a point.
double Slack(double magnitude);
// The packed key of the cell of the given size holding p.
uint64_t CellKeyOf(const Vec3& p, double size);
// Fills table with the points in cells of cellSize, on threads threads.
void BuildCellTable(CellTable& table, std::span<const Vec3> points, double cellSize,
                    const WorkerContext& threads);
// Calls visit(entry) for each entry of table in the cell with key.
template <typename Visit>
void ForEachCellEntry(const CellTable& table, uint64_t key, Visit visit);

// ---------------------------------------------------------------------------

// The cell steps are defined here, inline, because every grid query makes
// them for each of its cells.
inline int64_t CellCoord(double v, double size)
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

inline uint64_t CellKey(int64_t cx, int64_t cy, int64_t cz)
{
    auto pack = [](int64_t c) { return static_cast<uint64_t>(c + kCellLimit + 1); };
    return (pack(cx) << 42) | (pack(cy) << 21) | pack(cz);
}

inline size_t CellKeyHash::operator()(uint64_t key) const
{
    key ^= key >> 33;
    key *= 0xff51afd7ed558ccdULL;
    key ^= key >> 33;
    key *= 0xc4ceb9fe1a85ec53ULL;
    key ^= key >> 33;
    return static_cast<size_t>(key);
}

inline uint64_t CellKeyOf(const Vec3& p, double size)
{
    return CellKey(CellCoord(p.x(), size), CellCoord(p.y(), size), CellCoord(p.z(), size));
}

// Calls visit with the key of every cell of the box lo..hi.
template <typename Visit>
void ForEachCell(const double lo[3], const double hi[3], double size, Visit visit)
{
    int64_t a[3], b[3];
    for (int i = 0; i < 3; i++) {
        a[i] = CellCoord(lo[i], size);
        b[i] = CellCoord(hi[i], size);
    }
    for (int64_t x = a[0]; x <= b[0]; x++)
        for (int64_t y = a[1]; y <= b[1]; y++)
            for (int64_t z = a[2]; z <= b[2]; z++)
                visit(CellKey(x, y, z));
}

// An entry of a cell table while it is made.
struct CellEntry {
    uint64_t key;
    Vec3 point;
    int item;
};

// BuildCellTable, calling afterBucket(b) once bucket b is sorted, on the
// thread that sorted it.
template <typename AfterBucket>
void FillCellTable(CellTable& table, std::span<const Vec3> points, double cellSize,
                   const WorkerContext& threads, AfterBucket afterBucket)
{
    const int n = int(points.size());
    const int buckets = int(std::bit_ceil(unsigned(std::max(n, 1))));
    table.CellSize = cellSize;
    table.Mask = uint64_t(buckets) - 1;
    UnfilledArray<uint64_t> keys(n); // both filled for every point below
    UnfilledArray<int> bucketOf(n);
    ForEachIndex(n, threads, [&](int i) {
        keys[i] = CellKeyOf(points[i], cellSize);
        bucketOf[i] = int(CellKeyHash()(keys[i]) & table.Mask);
    });
    // The entries travel with their keys and points, so that sorting a
    // bucket reads them side by side.
    Grouped<CellEntry> grouped =
        GroupRecords<CellEntry>({bucketOf.data(), bucketOf.size()}, buckets, threads, [&](int i) {
            return CellEntry{keys[i], points[i], i};
        });
    table.Start = std::move(grouped.Start);
    table.Keys = UnfilledArray<uint64_t>(size_t(n)); // all three filled bucket by bucket below
    table.Points = UnfilledArray<Vec3>(size_t(n));
    table.Items = UnfilledArray<int>(size_t(n));
    auto less = [](const CellEntry& a, const CellEntry& b) {
        if (a.key != b.key)
            return a.key < b.key;
        for (int c = 0; c < 3; c++) {
            uint32_t ba = FloatBits(a.point[c]), bb = FloatBits(b.point[c]);
            if (ba != bb)
                return ba < bb;
        }
        return a.item < b.item;
    };
    std::span<CellEntry> records(grouped.Records.data(), grouped.Records.size());
    ForEachIndex(buckets, threads, [&](int b) {
        SortGroup(records, table.Start[b], table.Start[b + 1], less);
        for (int e = table.Start[b]; e < table.Start[b + 1]; e++) {
            const CellEntry& entry = grouped.Records[e];
            table.Keys[e] = entry.key;
            table.Points[e] = entry.point;
            table.Items[e] = entry.item;
        }
        afterBucket(b);
    });
}

template <typename Visit>
void ForEachCellEntry(const CellTable& table, uint64_t key, Visit visit)
{
    size_t bucket = CellKeyHash()(key) & table.Mask;
    for (int e = table.Start[bucket]; e < table.Start[bucket + 1]; e++)
        if (table.Keys[e] == key)
            visit(e);
}
