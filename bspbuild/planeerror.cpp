/*
 * Finds the triangle corner that lies farthest from its triangle's stored plane.
 */
#include "planeerror.h"

#include "planes.h"

#include <cmath>

PlaneError LargestPlaneError(const BspLevel& level)
{
    PlaneError largest;
    for (size_t i = 0; i < level.triangles.size(); i++) {
        const BspTriangle& tri = level.triangles[i];
        for (int k = 0; k < 3; k++) {
            const Vec3& corner = level.verts[tri.v[k]].pos;
            double distance = std::fabs(PlaneDistance(level.planes[tri.plane], corner));
            // A negative triangle means nothing is measured yet, so the first corner is taken even
            // at distance 0.
            if (largest.triangle < 0 || distance > largest.distance)
                largest = {distance, static_cast<int>(i), corner};
        }
    }
    return largest;
}
