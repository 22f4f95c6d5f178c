// A 2-D affine transform in the convention of the platform's XFORM:
//   x' = x * m11 + y * m21 + dx
//   y' = x * m12 + y * m22 + dy
#pragma once

#include <cmath>

#include "platform/gdi.h"

namespace kavo::engine {

struct Affine {
    double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;

    static Affine FromXform(const XFORM& x) { return {x.eM11, x.eM12, x.eM21, x.eM22, x.eDx, x.eDy}; }
    XFORM ToXform() const {
        return {float(m11), float(m12), float(m21), float(m22), float(dx), float(dy)};
    }
    void Apply(double x, double y, double* ox, double* oy) const {
        *ox = x * m11 + y * m21 + dx;
        *oy = x * m12 + y * m22 + dy;
    }
    // Applies the linear part only (for vectors: widths, heights, extents).
    void ApplyLinear(double x, double y, double* ox, double* oy) const {
        *ox = x * m11 + y * m21;
        *oy = x * m12 + y * m22;
    }
    // This transform followed by `then`.
    Affine Then(const Affine& then) const {
        Affine r;
        r.m11 = m11 * then.m11 + m12 * then.m21;
        r.m12 = m11 * then.m12 + m12 * then.m22;
        r.m21 = m21 * then.m11 + m22 * then.m21;
        r.m22 = m21 * then.m12 + m22 * then.m22;
        r.dx = dx * then.m11 + dy * then.m21 + then.dx;
        r.dy = dx * then.m12 + dy * then.m22 + then.dy;
        return r;
    }
    double Determinant() const { return m11 * m22 - m12 * m21; }
    bool IsIdentity() const {
        return m11 == 1 && m12 == 0 && m21 == 0 && m22 == 1 && dx == 0 && dy == 0;
    }
    // Mean scale of the linear part, for lengths without a direction (pen widths).
    double MeanScale() const { return std::sqrt(std::fabs(Determinant())); }
};

}  // namespace kavo::engine
