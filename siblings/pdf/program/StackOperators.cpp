// The operand stack's operators, and the marks that `[ ]` and `<< >>` build on.

#include "siblings/pdf/program/Operators.h"

#include <algorithm>

namespace Pixmora::Kernel::Codecs::Siblings::Program {

namespace {

// `string1 string2 copy` and `array1 array2 copy`: the first's elements over the start of the
// second, which answers that part of itself.
void CopyComposite(Machine& m) {
    Object target = m.Pop();
    const Object source = m.Pop();
    if (source.type != target.type || (target.type != Type::String && target.type != Type::Array)) {
        Decline("operator 'copy' of a composite object");
    }
    if (m.picture.probing || source.length > target.length) {
        Decline("operator 'copy' into a string or array not followed");
    }
    CopyElements(m, source, target, 0);
    // Only this object's length shrinks, not the storage behind it: a 3-byte source copied into a
    // 10-byte string answers a 3-byte string at the same offset.
    target.length = source.length;
    m.Push(std::move(target));
}

// The top operand picks the form: anything but an integer is a composite copy, an integer n
// repeats the top n objects, so `a b 2 copy` leaves a b a b.
void Copy(Machine& m, int) {
    if (!m.stack.empty() && m.stack.back().type != Type::Integer) {
        CopyComposite(m);
        return;
    }
    const int64_t n = m.PopInt();
    // n is already popped here, so it is measured against the operands beneath it alone.
    if (n < 0 || static_cast<uint64_t>(n) > m.stack.size()) {
        Decline();
    }
    m.Work(static_cast<uint64_t>(n));
    const size_t start = m.stack.size() - static_cast<size_t>(n);
    for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
        m.Push(m.stack[start + i]);
    }
}

void Roll(Machine& m, int) {
    int64_t j = m.PopInt();
    const int64_t n = m.PopInt();
    if (n < 0 || static_cast<uint64_t>(n) > m.stack.size()) {
        Decline();
    }
    m.Work(static_cast<uint64_t>(n));
    // Zero objects to roll is valid and changes nothing, but the modulo below would divide by
    // zero.
    if (n > 0) {
        // The remainder keeps the sign of j, so a negative one is brought into 0 to n-1: with n =
        // 3, j = -1 becomes 2. The rotation then puts the top j objects under the others, and `a b
        // c 3 -1 roll` leaves b c a.
        j %= n;
        if (j < 0) {
            j += n;
        }
        const auto first = m.stack.end() - n;
        std::rotate(first, m.stack.end() - j, m.stack.end());
    }
}

void ArrayClose(Machine& m, int) {
    const size_t mark = m.MarkPosition();
    // Copied from the bottom up, so the array keeps the order of writing; this must come before
    // the resize, which drops the elements together with the mark.
    Objects items(m.stack.begin() + static_cast<ptrdiff_t>(mark) + 1, m.stack.end());
    m.stack.resize(mark);
    m.Push(m.NewArray(std::move(items), false));
}

void DictClose(Machine& m, int) {
    const size_t mark = m.MarkPosition();
    // The objects above the mark must pair up as key and value, or the loop below would read past
    // the top.
    if ((m.stack.size() - mark - 1) % 2 != 0) {
        Decline();
    }
    auto dict = m.NewDict();
    // The first of two equal keys wins, as in the interpreter.
    for (size_t i = mark + 1; i < m.stack.size(); i += 2) {
        dict->emplace(m.KeyOf(m.stack[i]), m.stack[i + 1]);
    }
    m.stack.resize(mark);
    m.PushDict(std::move(dict));
}

// `mark`, `[` and `<<` push the same kind of object, so a closing operator cannot tell which of
// them opened its group.
void PushMark(Machine& m, int) {
    m.Push(Object::Mark());
}

constexpr OperatorEntry kOperators[] = {
    {"pop", [](Machine& m, int) { m.Pop(); }},
    {"exch",
     [](Machine& m, int) {
         Object a = m.Pop();
         Object b = m.Pop();
         m.Push(std::move(a));
         m.Push(std::move(b));
     }},
    {"dup", [](Machine& m, int) { m.Push(m.Top()); }},
    {"copy", Copy},
    {"index",
     [](Machine& m, int) {
         const int64_t n = m.PopInt();
         if (n < 0) {
             Decline();
         }
         m.Push(m.Top(static_cast<size_t>(n)));
     }},
    {"roll", Roll},
    {"clear",
     [](Machine& m, int) {
         // Charged before clearing, while the stack still has its size.
         m.Work(m.stack.size());
         m.stack.clear();
     }},
    {"count", [](Machine& m, int) { m.Push(Object::Int(static_cast<int64_t>(m.stack.size()))); }},
    {"mark", PushMark},
    {"cleartomark", [](Machine& m, int) { m.stack.resize(m.MarkPosition()); }},
    {"counttomark",
     [](Machine& m, int) {
         // The extra 1 leaves out the mark itself: with a mark and two objects above it the answer
         // is 2.
         m.Push(Object::Int(static_cast<int64_t>(m.stack.size() - m.MarkPosition() - 1)));
     }},
    {"[", PushMark},
    {"]", ArrayClose},
    {"<<", PushMark},
    {">>", DictClose},
};

} // namespace

OperatorTable StackOperators() {
    return kOperators;
}

} // namespace Pixmora::Kernel::Codecs::Siblings::Program
