#pragma once

namespace Pixmora::Kernel::Codecs::Siblings::Program {

// PostScript's matrix [a b c d e f]: a point (x, y) maps to (a x + c y + e, b x + d y + f).
struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    // This matrix followed by `then` (PostScript's `concatmatrix` order: this x then).
    Matrix Then(const Matrix& then) const {
        return {a * then.a + b * then.c,          a * then.b + b * then.d,
                c * then.a + d * then.c,          c * then.b + d * then.d,
                e * then.a + f * then.c + then.e, e * then.b + f * then.d + then.f};
    }
    double Determinant() const { return a * d - b * c; }
    // The inverse; the caller checks the determinant first.
    Matrix Inverse() const {
        const double det = Determinant();
        return {d / det, -b / det, -c / det, a / det, (c * f - d * e) / det, (b * e - a * f) / det};
    }
};

} // namespace Pixmora::Kernel::Codecs::Siblings::Program
