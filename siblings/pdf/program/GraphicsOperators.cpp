// The graphics state: its stack and save/restore, the current matrix, and paths as far as a
// rectangular clip needs them. Line style settings are dropped: nothing shows until a path is
// stroked or filled, which the evaluator does not know and so declines.

#include "siblings/pdf/program/Operators.h"

#include <algorithm>
#include <cmath>

namespace Pixmora::Kernel::Codecs::Siblings::Program {

namespace {

void GraphicsSave(Machine& m) {
    if (m.graphics.size() >= kMaxGraphicsStack) {
        Decline("graphics stack overflow");
    }
    m.graphics.push_back(m.gs);
}

void GraphicsRestore(Machine& m) {
    // One more grestore than gsaves reaches the state the renderer set up for the EPS file, its
    // page cropped to the box: the page it goes back to is another size.
    if (m.graphics.empty()) {
        Decline("a grestore without its gsave");
    }
    m.gs = m.graphics.back();
    m.graphics.pop_back();
}

void Save(Machine& m, int) {
    GraphicsSave(m);
    std::vector<std::pair<std::shared_ptr<Dict>, Dict>> snapshot;
    for (const auto& d : m.dicts) {
        if (d != m.systemDict) {
            m.Charge(d->size() * sizeof(Object));
            m.Work(d->size());
            snapshot.emplace_back(d, *d);
        }
    }
    m.saves.push_back(std::move(snapshot));
    Object s;
    s.type = Type::Null;
    s.name = "save";
    s.integer = static_cast<int64_t>(m.saves.size());
    m.Push(std::move(s));
}

void Restore(Machine& m, int) {
    const Object s = m.Pop();
    if (s.type != Type::Null || s.name != "save" || s.integer < 1 ||
        static_cast<size_t>(s.integer) > m.saves.size()) {
        Decline();
    }
    // The dictionaries as they were: a definition made since the save must not stay.
    const auto& snapshot = m.saves[static_cast<size_t>(s.integer) - 1];
    for (const auto& [dict, content] : snapshot) {
        m.Work(dict->size() + content.size());
        *dict = content;
    }
    m.saves.resize(static_cast<size_t>(s.integer) - 1);
    GraphicsRestore(m);
}

// Fills the matrix operand on the stack with `matrix` and leaves it there.
void FillMatrix(Machine& m, const Matrix& matrix) {
    Object& o = m.Top();
    if (o.type != Type::Array || o.length != 6 || m.picture.probing) {
        Decline();
    }
    const Object values = ArrayOf(matrix);
    for (size_t i = 0; i < 6; ++i) {
        o.MutableItem(i) = values.Item(i);
    }
}

// translate, scale and rotate with a matrix operand change that matrix, not the CTM.
bool MatrixOperand(Machine& m) {
    if (!m.stack.empty() && m.stack.back().type == Type::Array) {
        m.matrixOperand = m.Pop();
        return true;
    }
    return false;
}

void Transform(Machine& m, const Matrix& t, bool onto) {
    if (onto) {
        Object target = m.matrixOperand;
        if (target.length != 6 || m.picture.probing) {
            Decline();
        }
        const Object values = ArrayOf(t);
        for (size_t i = 0; i < 6; ++i) {
            target.MutableItem(i) = values.Item(i);
        }
        m.Push(std::move(target));
        return;
    }
    m.gs.ctm = t.Then(m.gs.ctm);
}

// translate and scale: their operands x y set two entries of an identity matrix.
void TransformByPair(Machine& m, double Matrix::*x, double Matrix::*y) {
    Matrix t;
    const bool onto = MatrixOperand(m);
    t.*y = m.PopNumber();
    t.*x = m.PopNumber();
    Transform(m, t, onto);
}

Matrix Rotation(double degrees) {
    // Multiples of 90 degrees exactly, so that a turned image stays axis-aligned.
    const double turns = degrees / 90.0;
    if (std::fabs(turns - std::round(turns)) < 1e-12 && std::fabs(turns) < 1e9) {
        const int q = static_cast<int>(((static_cast<int64_t>(std::round(turns)) % 4) + 4) % 4);
        static constexpr double kCos[] = {1, 0, -1, 0};
        static constexpr double kSin[] = {0, 1, 0, -1};
        return {kCos[q], kSin[q], -kSin[q], kCos[q], 0, 0};
    }
    if (!std::isfinite(degrees)) {
        Decline();
    }
    const double r = degrees * M_PI / 180.0;
    return {std::cos(r), std::sin(r), -std::sin(r), std::cos(r), 0, 0};
}

std::array<double, 2> OnPage(const Matrix& ctm, double x, double y) {
    return {ctm.a * x + ctm.c * y + ctm.e, ctm.b * x + ctm.d * y + ctm.f};
}

// moveto, rmoveto, lineto, rlineto.
void PathTo(Machine& m, bool move, bool relative) {
    double y = m.PopNumber();
    double x = m.PopNumber();
    Path& p = m.gs.path;
    if (relative) {
        if (!p.open) {
            Decline("no current point");
        }
        x += p.x;
        y += p.y;
    }
    if (move) {
        if (!p.points.empty()) {
            p.simple = false; // a second subpath
        }
    } else if (!p.open) {
        Decline("no current point");
    }
    if (p.points.size() >= 8) {
        p.simple = false;
    } else {
        p.points.push_back(OnPage(m.gs.ctm, x, y));
    }
    p.open = true;
    p.x = x;
    p.y = y;
}

// The path as an axis-aligned rectangle on the page, or Declined.
Box RectangleOf(const Path& p) {
    auto points = p.points;
    if (points.size() == 5 && points[4] == points[0]) {
        points.pop_back();
    }
    if (!p.simple || points.size() != 4) {
        Decline("a clip that is not a rectangle");
    }
    Box b{points[0][0], points[0][1], points[0][0], points[0][1]};
    for (const auto& q : points) {
        b.x0 = std::min(b.x0, q[0]);
        b.y0 = std::min(b.y0, q[1]);
        b.x1 = std::max(b.x1, q[0]);
        b.y1 = std::max(b.y1, q[1]);
    }
    // Every corner on the box's corners, each edge along an axis.
    for (size_t i = 0; i < 4; ++i) {
        const auto& q = points[i];
        const auto& r = points[(i + 1) % 4];
        const bool onX = q[0] == b.x0 || q[0] == b.x1;
        const bool onY = q[1] == b.y0 || q[1] == b.y1;
        if (!onX || !onY || (q[0] != r[0] && q[1] != r[1])) {
            Decline("a clip that is not a rectangle");
        }
    }
    if (!(b.x1 > b.x0 && b.y1 > b.y0)) {
        Decline("an empty clip");
    }
    return b;
}

void ClipTo(Machine& m, const Box& b) {
    if (m.picture.probing) {
        Decline("a data procedure changes state");
    }
    Graphics& g = m.gs;
    if (!g.clipped) {
        g.clip = b;
        g.clipped = true;
        return;
    }
    g.clip = {std::max(g.clip.x0, b.x0), std::max(g.clip.y0, b.y0), std::min(g.clip.x1, b.x1),
              std::min(g.clip.y1, b.y1)};
}

void RectClip(Machine& m, int) {
    const double h = m.PopNumber();
    const double w = m.PopNumber();
    const double y = m.PopNumber();
    const double x = m.PopNumber();
    Path p;
    const Matrix& ctm = m.gs.ctm;
    p.points = {OnPage(ctm, x, y), OnPage(ctm, x + w, y), OnPage(ctm, x + w, y + h),
                OnPage(ctm, x, y + h)};
    ClipTo(m, RectangleOf(p));
    m.gs.path = Path{};
}

template <int N> void DropOperands(Machine& m, int) {
    for (int i = 0; i < N; ++i) {
        m.PopNumber();
    }
}

// Settings that change nothing the evaluator follows, their operands checked as the renderer
// checks them (a wrong one is an error there, so the page is not its picture).
void SetNumber(Machine& m, int) {
    m.PopNumber();
}

void SetBool(Machine& m, int) {
    m.PopBool();
}

// setlinecap and setlinejoin: 0, 1 or 2.
void SetStyle(Machine& m, int) {
    const int64_t v = m.PopInt();
    if (v < 0 || v > 2) {
        Decline("a line style out of range");
    }
}

void SetMiterLimit(Machine& m, int) {
    if (m.PopNumber() < 1) {
        Decline("a miter limit below 1");
    }
}

void SetDash(Machine& m, int) {
    m.PopNumber();
    const Object dashes = m.PopType(Type::Array);
    bool any = dashes.length == 0;
    for (size_t i = 0; i < dashes.length; ++i) {
        const Object& d = dashes.Item(i);
        if (!d.IsNumber() || d.Number() < 0) {
            Decline("a dash array not of lengths");
        }
        any = any || d.Number() > 0;
    }
    if (!any) {
        Decline("a dash array of zero lengths");
    }
}

constexpr OperatorEntry kOperators[] = {
    {"gsave", [](Machine& m, int) { GraphicsSave(m); }},
    {"grestore", [](Machine& m, int) { GraphicsRestore(m); }},
    {"save", Save},
    {"restore", Restore},
    {"translate", [](Machine& m, int) { TransformByPair(m, &Matrix::e, &Matrix::f); }},
    {"scale", [](Machine& m, int) { TransformByPair(m, &Matrix::a, &Matrix::d); }},
    {"rotate",
     [](Machine& m, int) {
         const bool onto = MatrixOperand(m);
         Transform(m, Rotation(m.PopNumber()), onto);
     }},
    {"concat", [](Machine& m, int) { m.gs.ctm = MatrixOf(m.Pop()).Then(m.gs.ctm); }},
    {"initmatrix", [](Machine& m, int) { m.gs.ctm = Matrix{}; }},
    {"initgraphics", [](Machine& m, int) { m.gs.ctm = Matrix{}; }},
    {"initclip", [](Machine&, int) {}},
    {"matrix", [](Machine& m, int) { m.Push(m.NewArray(*ArrayOf(Matrix{}).items, false)); }},
    {"currentmatrix", [](Machine& m, int) { FillMatrix(m, m.gs.ctm); }},
    {"setmatrix", [](Machine& m, int) { m.gs.ctm = MatrixOf(m.Pop()); }},
    {"defaultmatrix", [](Machine& m, int) { FillMatrix(m, Matrix{}); }},
    {"identmatrix", [](Machine& m, int) { FillMatrix(m, Matrix{}); }},
    {"newpath", [](Machine& m, int) { m.gs.path = Path{}; }},
    {"moveto", [](Machine& m, int) { PathTo(m, true, false); }},
    {"rmoveto", [](Machine& m, int) { PathTo(m, true, true); }},
    {"lineto", [](Machine& m, int) { PathTo(m, false, false); }},
    {"rlineto", [](Machine& m, int) { PathTo(m, false, true); }},
    {"closepath", [](Machine&, int) {}}, // a clip closes the path anyway
    {"curveto",
     [](Machine& m, int) {
         DropOperands<6>(m, 0);
         if (!m.gs.path.open) {
             Decline("no current point");
         }
         m.gs.path.simple = false;
     }},
    // The path stays, as clip leaves it.
    {"clip", [](Machine& m, int) { ClipTo(m, RectangleOf(m.gs.path)); }},
    {"eoclip", [](Machine& m, int) { ClipTo(m, RectangleOf(m.gs.path)); }},
    {"rectclip", RectClip},
    {"setlinewidth", SetNumber},
    {"setlinecap", SetStyle},
    {"setlinejoin", SetStyle},
    {"setmiterlimit", SetMiterLimit},
    {"setdash", SetDash},
    {"setflat", SetNumber},
    {"setoverprint", SetBool},
    {"setstrokeadjust", SetBool},
    {"setsmoothness", SetNumber},
    // A page size (or any other device setting) makes a page other than the bounding box.
    {"setpagedevice",
     [](Machine& m, int) {
         const Object d = m.PopType(Type::Dict);
         if (!d.dict->empty()) {
             Decline("operator 'setpagedevice' changes the page");
         }
     }},
};

} // namespace

OperatorTable GraphicsOperators() {
    return kOperators;
}

} // namespace Pixmora::Kernel::Codecs::Siblings::Program
