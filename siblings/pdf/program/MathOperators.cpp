// Arithmetic, comparison, logic and the constants true, false and null.

#include "siblings/pdf/program/Operators.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

namespace Pixmora::Kernel::Codecs::Siblings::Program {

namespace {

// add, sub and mul: integers while the result stays in 32 bits, as the interpreter's do.
template <typename IntOp, typename RealOp>
void Arithmetic(Machine& m, IntOp onInts, RealOp onReals) {
    // The right operand is on top: for `7 2 sub`, b is 2 and a is 7, and the result is 5.
    const Object b = m.Pop();
    const Object a = m.Pop();
    if (!a.IsNumber() || !b.IsNumber()) {
        Decline();
    }
    if (a.type == Type::Integer && b.type == Type::Integer) {
        const int64_t r = onInts(a.integer, b.integer);
        // The result is computed in 64 bits, so one past 32 bits is caught here instead of
        // wrapping: `2147483647 1 add` makes 2147483648, fails this test and is computed again
        // below as a real.
        if (r >= INT32_MIN && r <= INT32_MAX) {
            m.Push(Object::Int(r));
            return;
        }
    }
    m.PushReal(onReals(a.Number(), b.Number()));
}

// Both results follow C++ division, which truncates toward zero and gives the remainder the
// dividend's sign: `-7 2 idiv` is -3 and `-7 2 mod` is -1.
void IntegerDivision(Machine& m, bool quotient) {
    const int64_t b = m.PopInt();
    const int64_t a = m.PopInt();
    // Integer division by zero is undefined in C++, so this test must come before both / and %.
    if (b == 0) {
        Decline("division by zero");
    }
    m.Push(Object::Int(quotient ? a / b : a % b));
}

// Rewrites the number inside the popped object and pushes it back, so an integer stays an integer
// and a real stays a real.
template <typename IntOp, typename RealOp> void Unary(Machine& m, IntOp onInt, RealOp onReal) {
    Object a = m.Pop();
    if (a.type == Type::Integer) {
        a.integer = onInt(a.integer);
    } else if (a.type == Type::Real) {
        a.real = onReal(a.real);
    } else {
        Decline();
    }
    m.Push(a);
}

// round, floor, ceiling, truncate: integers pass unchanged.
template <typename RealOp> void Rounding(Machine& m, RealOp onReal) {
    Unary(
        m, [](int64_t v) { return v; }, onReal);
}

// The order of the tests matters: numbers and text compare across types, so `1 1.0 eq` and `/ab
// (ab) eq` are true, and both pairs must be settled before differing types are called unequal.
bool Equal(Machine& m, const Object& a, const Object& b) {
    if (a.IsNumber() && b.IsNumber()) {
        return a.Number() == b.Number();
    }
    const bool textA = a.type == Type::Name || a.type == Type::String;
    const bool textB = b.type == Type::Name || b.type == Type::String;
    if (textA && textB) {
        const std::string_view x = Machine::TextOf(a);
        const std::string_view y = Machine::TextOf(b);
        // Charged before the comparison, which needs no more bytes than the shorter text has; two
        // texts of 32 bytes cost 3 units.
        m.WorkOnBytes(std::min(x.size(), y.size()));
        return x == y;
    }
    if (a.type != b.type) {
        return false;
    }
    // Both types are the same from here on, so that of `a` alone picks the case; null and mark
    // carry no value to compare.
    switch (a.type) {
    case Type::Boolean:
        return a.boolean == b.boolean;
    case Type::Null:
    case Type::Mark:
        return true;
    // Identity, not contents: two dictionaries made separately with the same entries are unequal.
    case Type::Dict:
        return a.dict == b.dict;
    case Type::Array:
        return a.items == b.items && a.offset == b.offset;
    case Type::Operator:
        return a.op == b.op;
    case Type::File:
        return a.file == b.file;
    default:
        return false;
    }
}

void Equality(Machine& m, bool equal) {
    const Object b = m.Pop();
    const Object a = m.Pop();
    // For ne `equal` is false, which turns the answer round: with `3 4 ne`, Equal gives false,
    // false == false holds, and true is pushed.
    m.Push(Object::Bool(Equal(m, a, b) == equal));
}

template <typename Compare> void Comparison(Machine& m, Compare compare) {
    const double b = m.PopNumber();
    const double a = m.PopNumber();
    m.Push(Object::Bool(compare(a, b)));
}

// and, or, xor: on booleans, or bitwise on integers.
template <typename BoolOp, typename IntOp> void Logic(Machine& m, BoolOp onBools, IntOp onInts) {
    const Object b = m.Pop();
    Object a = m.Pop();
    // A boolean with an integer is declined; once the types match, testing that of `a` covers `b`
    // too.
    if (a.type != b.type || (a.type != Type::Boolean && a.type != Type::Integer)) {
        Decline();
    }
    if (a.type == Type::Boolean) {
        a.boolean = onBools(a.boolean, b.boolean);
    } else {
        // Bit by bit: 12 and 10 give 8 for and, 14 for or, 6 for xor.
        a.integer = onInts(a.integer, b.integer);
    }
    m.Push(a);
}

constexpr OperatorEntry kOperators[] = {
    {"add", [](Machine& m, int) { Arithmetic(m, std::plus<int64_t>{}, std::plus<double>{}); }},
    {"sub", [](Machine& m, int) { Arithmetic(m, std::minus<int64_t>{}, std::minus<double>{}); }},
    {"mul",
     [](Machine& m, int) { Arithmetic(m, std::multiplies<int64_t>{}, std::multiplies<double>{}); }},
    {"div",
     [](Machine& m, int) {
         const double b = m.PopNumber();
         const double a = m.PopNumber();
         if (b == 0) {
             Decline("division by zero");
         }
         m.PushReal(a / b);
     }},
    {"idiv", [](Machine& m, int) { IntegerDivision(m, true); }},
    {"mod", [](Machine& m, int) { IntegerDivision(m, false); }},
    {"neg", [](Machine& m, int) { Unary(m, std::negate<int64_t>{}, std::negate<double>{}); }},
    {"abs",
     [](Machine& m, int) {
         Unary(
             m, [](int64_t v) { return std::llabs(v); }, [](double v) { return std::fabs(v); });
     }},
    {"cvi",
     [](Machine& m, int) {
         const double v = m.PopNumber();
         // Written as a negated less-than so that NaN is declined as well, and no value too large
         // for the integer type reaches the cast, where it would be undefined. The cast drops the
         // fraction: -3.7 becomes -3.
         if (!(std::fabs(v) < 2147483648.0)) {
             Decline();
         }
         m.Push(Object::Int(static_cast<int64_t>(v)));
     }},
    {"cvr", [](Machine& m, int) { m.PushReal(m.PopNumber()); }},
    {"round", [](Machine& m, int) { Rounding(m, [](double v) { return std::floor(v + 0.5); }); }},
    {"floor", [](Machine& m, int) { Rounding(m, [](double v) { return std::floor(v); }); }},
    {"ceiling", [](Machine& m, int) { Rounding(m, [](double v) { return std::ceil(v); }); }},
    {"truncate", [](Machine& m, int) { Rounding(m, [](double v) { return std::trunc(v); }); }},
    {"eq", [](Machine& m, int) { Equality(m, true); }},
    {"ne", [](Machine& m, int) { Equality(m, false); }},
    {"gt", [](Machine& m, int) { Comparison(m, std::greater<double>{}); }},
    {"ge", [](Machine& m, int) { Comparison(m, std::greater_equal<double>{}); }},
    {"lt", [](Machine& m, int) { Comparison(m, std::less<double>{}); }},
    {"le", [](Machine& m, int) { Comparison(m, std::less_equal<double>{}); }},
    {"not",
     [](Machine& m, int) {
         Object a = m.Pop();
         if (a.type == Type::Boolean) {
             a.boolean = !a.boolean;
         } else if (a.type == Type::Integer) {
             // The bitwise complement, so `5 not` is -6.
             a.integer = ~a.integer;
         } else {
             Decline();
         }
         m.Push(a);
     }},
    {"and", [](Machine& m, int) { Logic(m, std::logical_and<bool>{}, std::bit_and<int64_t>{}); }},
    {"or", [](Machine& m, int) { Logic(m, std::logical_or<bool>{}, std::bit_or<int64_t>{}); }},
    {"xor", [](Machine& m, int) { Logic(m, std::not_equal_to<bool>{}, std::bit_xor<int64_t>{}); }},
    {"true", [](Machine& m, int) { m.Push(Object::Bool(true)); }},
    {"false", [](Machine& m, int) { m.Push(Object::Bool(false)); }},
    {"null", [](Machine& m, int) { m.Push(Object{}); }},
};

} // namespace

OperatorTable MathOperators() {
    // The span views the static array, so it stays valid after the return.
    return kOperators;
}

} // namespace Pixmora::Kernel::Codecs::Siblings::Program
