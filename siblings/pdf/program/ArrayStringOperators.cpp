// Arrays and strings, their intervals, and the attributes and scanning of any object.

#include "siblings/pdf/program/Operators.h"

#include <algorithm>
#include <cstring>

namespace Pixmora::Kernel::Codecs::Siblings::Program {

namespace {

// Narrows the popped object instead of copying elements: offset and length change while the
// storage stays the same, so the result is a window onto the operand's own elements.
void GetInterval(Machine& m, int) {
    const int64_t count = m.PopInt();
    const int64_t index = m.PopInt();
    Object o = m.Pop();
    // The signs are tested before the casts, and two non-negative int64_t values cannot overflow a
    // uint64_t sum. For an object of length 5, index 2 with count 3 passes, index 3 with count 3
    // declines.
    if ((o.type != Type::Array && o.type != Type::String) || index < 0 || count < 0 ||
        static_cast<uint64_t>(index) + static_cast<uint64_t>(count) > o.length) {
        Decline();
    }
    o.offset += static_cast<size_t>(index);
    o.length = static_cast<size_t>(count);
    m.Push(std::move(o));
}

void PutInterval(Machine& m, int) {
    const Object source = m.Pop();
    const int64_t index = m.PopInt();
    Object target = m.Pop();
    // Tested before anything is written, so a probing run leaves the target's elements as they
    // were.
    if (m.picture.probing) {
        Decline("a data procedure changes state");
    }
    // A negative index would become a huge size_t. The upper bound is left to CopyElements, which
    // knows both lengths.
    if (index < 0) {
        Decline();
    }
    CopyElements(m, source, target, static_cast<size_t>(index));
}

// Scans one token off the front of a string and pushes the rest of the string, the token and true.
// When no token is left it pushes false alone, and the string is gone from the stack.
void Token(Machine& m, int) {
    Object str = m.Pop();
    if (str.type != Type::String) {
        Decline("operator 'token' on a file");
    }
    StringText text(str.Data(), str.length);
    Tokenizer tokens(text);
    Tokenizer::Token t = tokens.Next();
    switch (t.kind) {
    case Tokenizer::Kind::End:
        m.Push(Object::Bool(false));
        return;
    case Tokenizer::Kind::ProcEnd:
        Decline();
    case Tokenizer::Kind::ProcBegin:
        // The opening brace is already consumed, so the body is scanned with the same tokenizer,
        // which carries the text position on past the procedure.
        t.object = m.ScanProcedure(tokens, 1);
        break;
    case Tokenizer::Kind::ImmediateName:
        t.object = m.LookupImmediate(t.object.name);
        break;
    case Tokenizer::Kind::Object:
        break;
    }
    // Taken only after the switch, since scanning a procedure moves the position further than the
    // first token did.
    const size_t used = static_cast<size_t>(text.Position());
    m.WorkOnBytes(used);
    str.offset += used;
    str.length -= used;
    m.Push(std::move(str));
    m.Push(std::move(t.object));
    m.Push(Object::Bool(true));
}

constexpr OperatorEntry kOperators[] = {
    {"array",
     [](Machine& m, int) {
         const int64_t n = m.PopInt();
         // The bound comes first because the elements are constructed right here, before NewArray
         // sees them.
         if (n < 0 || n > static_cast<int64_t>(kMaxArray)) {
             Decline();
         }
         m.Push(m.NewArray(Objects(static_cast<size_t>(n)), false));
     }},
    {"string",
     [](Machine& m, int) {
         const int64_t n = m.PopInt();
         if (n < 0) {
             Decline();
         }
         m.Push(Object::String(m.NewBytes(static_cast<uint64_t>(n))));
     }},
    {"length",
     [](Machine& m, int) {
         const Object o = m.Pop();
         if (o.type == Type::Array || o.type == Type::String) {
             m.Push(Object::Int(static_cast<int64_t>(o.length)));
         } else if (o.type == Type::Dict) {
             m.Push(Object::Int(static_cast<int64_t>(o.dict->size())));
         } else if (o.type == Type::Name) {
             m.Push(Object::Int(static_cast<int64_t>(o.name.size())));
         } else {
             Decline();
         }
     }},
    {"getinterval", GetInterval},
    {"putinterval", PutInterval},
    {"aload",
     [](Machine& m, int) {
         const Object a = m.PopType(Type::Array);
         m.Work(a.length);
         for (size_t i = 0; i < a.length; ++i) {
             m.Push(a.Item(i));
         }
         m.Push(a);
     }},
    {"astore",
     [](Machine& m, int) {
         Object a = m.PopType(Type::Array);
         // The array itself is already popped, so the stack size counts only possible elements. A
         // short stack declines before the first write.
         if (m.picture.probing || m.stack.size() < a.length) {
             Decline();
         }
         m.Work(a.length);
         // The top of the stack is the last element, hence the downward count: with 1 2 3 on the
         // stack, 3 goes to item 2 and 1 to item 0.
         for (size_t i = a.length; i-- > 0;) {
             a.MutableItem(i) = m.Pop();
         }
         m.Push(a);
     }},
    {"cvx",
     [](Machine& m, int) {
         Object o = m.Pop();
         // The flag belongs to this object, not to its elements, so other objects over the same
         // storage keep theirs.
         o.exec = true;
         m.Push(std::move(o));
     }},
    {"cvlit",
     [](Machine& m, int) {
         Object o = m.Pop();
         o.exec = false;
         m.Push(std::move(o));
     }},
    {"xcheck", [](Machine& m, int) { m.Push(Object::Bool(m.Pop().exec)); }},
    {"token", Token},
};

} // namespace

void CopyElements(Machine& m, const Object& source, Object& target, size_t at) {
    // `at` is compared first so that the subtraction cannot wrap. With a target of length 5 and
    // `at` 3, a source of 2 fits and one of 3 declines, with nothing written.
    if (source.type != target.type || at > target.length || source.length > target.length - at) {
        Decline();
    }
    if (target.type == Type::String) {
        m.WorkOnBytes(source.length);
        // An empty string may have no storage at all.
        if (source.length > 0) {
            // memmove, as both may be overlapping windows of one string.
            std::memmove(target.MutableData() + at, source.Data(), source.length);
        }
    } else if (target.type == Type::Array) {
        m.Work(source.length);
        // Through a copy: the two may share their storage.
        const Objects items(source.items->begin() + static_cast<ptrdiff_t>(source.offset),
                            source.items->begin() +
                                static_cast<ptrdiff_t>(source.offset + source.length));
        // Putting the first three items of [1 2 3 4] at index 1 of the same array gives [1 1 2 3].
        std::copy(items.begin(), items.end(),
                  target.items->begin() + static_cast<ptrdiff_t>(target.offset + at));
    } else {
        Decline();
    }
}

OperatorTable ArrayStringOperators() {
    return kOperators;
}

} // namespace Pixmora::Kernel::Codecs::Siblings::Program
