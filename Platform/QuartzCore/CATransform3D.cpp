#include <QuartzCore/CATransform3D.h>

#include <cmath>
#include <cstring>

const CATransform3D CATransform3DIdentity {};

static const CGFloat* cells(const CATransform3D& t)
{
    return &t.m11;
}

bool CATransform3DEqualToTransform(CATransform3D a, CATransform3D b)
{
    for (int i = 0; i < 16; ++i) {
        if (cells(a)[i] != cells(b)[i])
            return false;
    }
    return true;
}

bool CATransform3DIsIdentity(CATransform3D t)
{
    return CATransform3DEqualToTransform(t, CATransform3DIdentity);
}

CATransform3D CATransform3DMakeTranslation(CGFloat tx, CGFloat ty, CGFloat tz)
{
    CATransform3D t;
    t.m41 = tx;
    t.m42 = ty;
    t.m43 = tz;
    return t;
}

CATransform3D CATransform3DMakeScale(CGFloat sx, CGFloat sy, CGFloat sz)
{
    CATransform3D t;
    t.m11 = sx;
    t.m22 = sy;
    t.m33 = sz;
    return t;
}

CATransform3D CATransform3DMakeRotation(CGFloat angle, CGFloat x, CGFloat y, CGFloat z)
{
    double length = std::sqrt(double(x) * x + double(y) * y + double(z) * z);
    if (length == 0)
        return CATransform3DIdentity;
    double ux = x / length, uy = y / length, uz = z / length;
    double c = std::cos(angle), s = std::sin(angle), k = 1 - c;
    // Row-vector form: the transpose of the column-vector rotation matrix,
    // so a rotation about z matches CGAffineTransformMakeRotation.
    CATransform3D t;
    t.m11 = CGFloat(ux * ux * k + c);
    t.m12 = CGFloat(ux * uy * k + uz * s);
    t.m13 = CGFloat(ux * uz * k - uy * s);
    t.m21 = CGFloat(uy * ux * k - uz * s);
    t.m22 = CGFloat(uy * uy * k + c);
    t.m23 = CGFloat(uy * uz * k + ux * s);
    t.m31 = CGFloat(uz * ux * k + uy * s);
    t.m32 = CGFloat(uz * uy * k - ux * s);
    t.m33 = CGFloat(uz * uz * k + c);
    return t;
}

CATransform3D CATransform3DConcat(CATransform3D a, CATransform3D b)
{
    CATransform3D result;
    CGFloat* r = &result.m11;
    const CGFloat* x = cells(a);
    const CGFloat* y = cells(b);
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += double(x[row * 4 + k]) * y[k * 4 + column];
            r[row * 4 + column] = CGFloat(sum);
        }
    }
    return result;
}

CATransform3D CATransform3DTranslate(CATransform3D t, CGFloat tx, CGFloat ty, CGFloat tz)
{
    return CATransform3DConcat(CATransform3DMakeTranslation(tx, ty, tz), t);
}

CATransform3D CATransform3DScale(CATransform3D t, CGFloat sx, CGFloat sy, CGFloat sz)
{
    return CATransform3DConcat(CATransform3DMakeScale(sx, sy, sz), t);
}

CATransform3D CATransform3DRotate(CATransform3D t, CGFloat angle, CGFloat x, CGFloat y, CGFloat z)
{
    return CATransform3DConcat(CATransform3DMakeRotation(angle, x, y, z), t);
}

CATransform3D CATransform3DInvert(CATransform3D t)
{
    // Gauss-Jordan elimination with partial pivoting.
    double m[4][8];
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            m[row][column] = cells(t)[row * 4 + column];
            m[row][column + 4] = row == column ? 1 : 0;
        }
    }
    for (int column = 0; column < 4; ++column) {
        int pivot = column;
        for (int row = column + 1; row < 4; ++row) {
            if (std::abs(m[row][column]) > std::abs(m[pivot][column]))
                pivot = row;
        }
        if (std::abs(m[pivot][column]) < 1e-12)
            return t;
        if (pivot != column) {
            for (int k = 0; k < 8; ++k)
                std::swap(m[pivot][k], m[column][k]);
        }
        double divisor = m[column][column];
        for (int k = 0; k < 8; ++k)
            m[column][k] /= divisor;
        for (int row = 0; row < 4; ++row) {
            if (row == column)
                continue;
            double factor = m[row][column];
            for (int k = 0; k < 8; ++k)
                m[row][k] -= factor * m[column][k];
        }
    }
    CATransform3D result;
    CGFloat* r = &result.m11;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column)
            r[row * 4 + column] = CGFloat(m[row][column + 4]);
    }
    return result;
}

CATransform3D CATransform3DMakeAffineTransform(CGAffineTransform m)
{
    CATransform3D t;
    t.m11 = m.a;
    t.m12 = m.b;
    t.m21 = m.c;
    t.m22 = m.d;
    t.m41 = m.tx;
    t.m42 = m.ty;
    return t;
}

bool CATransform3DIsAffine(CATransform3D t)
{
    return t.m13 == 0 && t.m14 == 0 && t.m23 == 0 && t.m24 == 0 && t.m31 == 0 && t.m32 == 0 && t.m33 == 1 && t.m34 == 0
        && t.m43 == 0 && t.m44 == 1;
}

CGAffineTransform CATransform3DGetAffineTransform(CATransform3D t)
{
    return CGAffineTransformMake(t.m11, t.m12, t.m21, t.m22, t.m41, t.m42);
}
