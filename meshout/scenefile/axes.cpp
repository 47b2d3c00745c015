#include "axes.h"

namespace {

Matrix3 HostMatrix(const aiMatrix4x4& m)
{
    // The importer's matrices act on column vectors; the host's rows are
    // the images of the axes.
    Matrix3 tm;
    tm.SetRow(0, Point3(m.a1, m.b1, m.c1));
    tm.SetRow(1, Point3(m.a2, m.b2, m.c2));
    tm.SetRow(2, Point3(m.a3, m.b3, m.c3));
    tm.SetRow(3, Point3(m.a4, m.b4, m.c4));
    return tm;
}

// Y up: x stays, y becomes z, z becomes -y.
Matrix3 UpRotation(UpAxis up)
{
    Matrix3 tm;
    if (up == UpAxis::Y) {
        tm.SetRow(1, Point3(0, 0, 1));
        tm.SetRow(2, Point3(0, -1, 0));
    }
    return tm;
}

Matrix3 Transposed(const Matrix3& m)
{
    Matrix3 t;
    for (int i = 0; i < 3; ++i) {
        Point4 column = m.GetColumn(i);
        t.SetRow(i, Point3(column.x, column.y, column.z));
    }
    return t;
}

} // namespace

SceneAxes::SceneAxes(UpAxis up, float scale)
    : scale_(scale), rotation_(UpRotation(up)), rotationInv_(Transposed(rotation_)),
      toHost_(ScaleMatrix(Point3(scale, scale, scale)) * rotation_)
{}

Point3 SceneAxes::Direction(const aiVector3D& v) const
{
    return VectorTransform(rotation_, Point3(v.x, v.y, v.z));
}

Matrix3 SceneAxes::NodeTM(const aiMatrix4x4& world) const
{
    Matrix3 tm = HostMatrix(world);
    tm.SetTrans(tm.GetTrans() * scale_);
    return rotationInv_ * tm * rotation_;
}
