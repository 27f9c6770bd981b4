// Conditionals, loops, exec and stopped.

#include "siblings/pdf/program/Operators.h"

namespace Pixmora::Kernel::Codecs::Siblings::Program {

namespace {

// The increment and initial value are popped as objects because their types decide whether the
// procedure gets integers or reals. The limit's type has no say: `1 1 3.0` still counts 1, 2, 3 as
// integers.
void For(Machine& m, int depth) {
    const Object proc = m.PopProc();
    const double limit = m.PopNumber();
    const Object incrObject = m.Pop();
    const Object initObject = m.Pop();
    if (!incrObject.IsNumber() || !initObject.IsNumber()) {
        Decline();
    }
    const bool integers = incrObject.type == Type::Integer && initObject.type == Type::Integer;
    const double incr = incrObject.Number();
    // A zero increment declines even where the initial value is already past the limit.
    if (incr == 0) {
        Decline("operator 'for' without an end");
    }
    m.RunLoop(
        [&, v = initObject.Number()]() mutable {
            // The limit is inclusive and the increment's sign gives the direction: `3 -1 1` pushes
            // 3, 2, 1. The test precedes the push, so a range that is empty from the start pushes
            // nothing.
            if (incr > 0 ? v > limit : v < limit) {
                return false;
            }
            m.Push(integers ? Object::Int(static_cast<int64_t>(v)) : Object::Real(v));
            v += incr;
            return true;
        },
        proc, depth);
}

void ForAll(Machine& m, int depth) {
    const Object proc = m.PopProc();
    const Object what = m.Pop();
    size_t i = 0;
    if (what.type == Type::Array) {
        m.RunLoop(
            [&]() {
                if (i >= what.length) {
                    return false;
                }
                m.Push(what.Item(i++));
                return true;
            },
            proc, depth);
    } else if (what.type == Type::String) {
        m.RunLoop(
            [&]() {
                if (i >= what.length) {
                    return false;
                }
                // A string gives its bytes as integers: (AB) pushes 65, then 66.
                m.Push(Object::Int(what.Data()[i++]));
                return true;
            },
            proc, depth);
    } else {
        Decline();
    }
}

constexpr OperatorEntry kOperators[] = {
    {"if",
     [](Machine& m, int depth) {
         const Object proc = m.PopProc();
         if (m.PopBool()) {
             m.RunProcedure(proc, depth + 1);
         }
     }},
    {"ifelse",
     [](Machine& m, int depth) {
         // The procedure for false was pushed last, so it comes off first, and the condition lies
         // under both.
         const Object no = m.PopProc();
         const Object yes = m.PopProc();
         m.RunProcedure(m.PopBool() ? yes : no, depth + 1);
     }},
    {"exec", [](Machine& m, int depth) { m.ExecuteValue(m.Pop(), depth); }},
    {"for", For},
    {"repeat",
     [](Machine& m, int depth) {
         const Object proc = m.PopProc();
         int64_t n = m.PopInt();
         if (n < 0) {
             Decline();
         }
         // Compares before it decrements: 2 answers true twice and then false, and 0 runs nothing.
         m.RunLoop([&n]() { return n-- > 0; }, proc, depth);
     }},
    {"loop",
     [](Machine& m, int depth) {
         const Object proc = m.PopProc();
         m.RunLoop([]() { return true; }, proc, depth);
     }},
    {"exit",
     [](Machine& m, int) {
         // ExitLoop is meant for an enclosing loop, so without one the operator declines instead
         // of throwing it.
         if (m.loops == 0) {
             Decline("operator 'exit' outside a loop");
         }
         // An exception, so that an `exit` inside a nested `if` leaves that procedure as well as
         // the loop's body.
         throw ExitLoop{};
     }},
    {"forall", ForAll},
    // An error the interpreter would catch here is a decline of ours, so only a procedure that
    // runs to its end is followed.
    {"stopped",
     [](Machine& m, int depth) {
         m.RunProcedure(m.PopProc(), depth + 1);
         // Pushed on top of whatever the procedure left. An `exit` thrown out of the procedure
         // skips this push.
         m.Push(Object::Bool(false));
     }},
};

} // namespace

OperatorTable ControlOperators() {
    return kOperators;
}

} // namespace Pixmora::Kernel::Codecs::Siblings::Program
