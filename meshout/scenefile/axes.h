// From the scene file's axes and units to the toolchain's: +Z up, and the
// scale of the command line.
#pragma once

#include <assimp/matrix4x4.h>
#include <assimp/vector3.h>

#include "host/geom.h"

enum class UpAxis { Y, Z };

class SceneAxes {
public:
    SceneAxes(UpAxis up, float scale);
    // Rotation and scale of a mesh position or normal, no translation.
    const Matrix3& ToHost() const { return toHost_; }
    float Scale() const { return scale_; }
    // A direction in the toolchain's axes (not scaled).
    Point3 Direction(const aiVector3D& v) const;
    // A position in the toolchain's axes and units.
    Point3 Position(const aiVector3D& v) const { return Direction(v) * scale_; }
    // The host's node transform for an importer world transform: the same
    // motion in the toolchain's axes with its translation in its units, so
    // that a node's axes keep their lengths.
    Matrix3 NodeTM(const aiMatrix4x4& world) const;

private:
    float scale_;
    Matrix3 rotation_;    // scene axes to the toolchain's
    Matrix3 rotationInv_; // back
    Matrix3 toHost_;
};
