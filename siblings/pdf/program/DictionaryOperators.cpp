// Dictionaries and the dictionary stack; get and put on every composite object.

#include "siblings/pdf/program/Operators.h"
#include "siblings/pdf/program/RendererNames.h"

#include <algorithm>

namespace Pixmora::Kernel::Codecs::Siblings::Program {

namespace {

// Operators the interpreter has and the evaluator does not emulate, with what they would do.
struct Unemulated {
    std::string_view name;
    // A verb phrase that completes a decline reason, as "paints text" does in "operator 'show'
    // paints text". Keep new entries in the same form.
    const char* what;
};

// A name listed here counts as present for `where` and for `known` on systemdict, even when no
// dictionary holds an entry for it.
constexpr Unemulated kUnemulated[] = {
    {"fill", "paints a path"},
    {"eofill", "paints a path"},
    {"stroke", "paints a path"},
    {"rectfill", "paints a path"},
    {"rectstroke", "paints a path"},
    {"ufill", "paints a path"},
    {"ueofill", "paints a path"},
    {"ustroke", "paints a path"},
    {"shfill", "paints a shading"},
    {"show", "paints text"},
    {"ashow", "paints text"},
    {"widthshow", "paints text"},
    {"awidthshow", "paints text"},
    {"kshow", "paints text"},
    {"xshow", "paints text"},
    {"yshow", "paints text"},
    {"xyshow", "paints text"},
    {"glyphshow", "paints text"},
    {"cshow", "paints text"},
    {"charpath", "makes a path of text"},
    {"pathforall", "walks a path"},
    {"setpattern", "sets a pattern"},
    {"makepattern", "makes a pattern"},
    {"execform", "paints a form"},
    {"erasepage", "paints the page"},
    {"copypage", "shows the page"},
    {"setcolortransfer", "sets a transfer"},
    {"setcolorrendering", "sets a colour rendering"},
    {"sethalftone", "sets a halftone"},
    {"setscreen", "sets a halftone"},
    {"setcolorscreen", "sets a halftone"},
    {"sethsbcolor", "sets a colour"},
    {"setundercolorremoval", "sets a colour conversion"},
    {"setblackgeneration", "sets a colour conversion"},
    {"run", "runs another file"},
    {"file", "opens a file"},
};

// Answers with two objects when the name is found, the dictionary and then true on top, but with
// false alone when it is not. A program's next operators rely on that difference in stack height.
void Where(Machine& m, int) {
    const std::string key = m.KeyOf(m.Pop());
    // The search below may visit every dictionary on the stack, so its cost is charged before it
    // starts.
    m.Work(m.dicts.size());
    for (auto it = m.dicts.rbegin(); it != m.dicts.rend(); ++it) {
        if ((*it)->count(key) != 0) {
            m.PushDict(*it);
            m.Push(Object::Bool(true));
            return;
        }
    }
    if (UnemulatedOperator(key) != nullptr || RendererHasName(key)) {
        // The interpreter has it: so answer, and the way the program goes from here declines
        // where it uses it.
        m.PushDict(m.systemDict);
        m.Push(Object::Bool(true));
        return;
    }
    m.Push(Object::Bool(false));
}

// The key lies on top, so it is popped first. For a string the answer is the byte as an integer:
// `(abc) 1 get` gives 98.
void Get(Machine& m, int) {
    const Object key = m.Pop();
    const Object what = m.Pop();
    if (what.type == Type::Dict) {
        const auto found = what.dict->find(m.KeyOf(key));
        if (found == what.dict->end()) {
            Decline("operator 'get': key not found");
        }
        m.Push(found->second);
    } else if (what.type == Type::Array || what.type == Type::String) {
        // The type is tested before the integer is read. A length of 3 admits indexes 0 to 2, and
        // an empty array or string admits none.
        if (key.type != Type::Integer || key.integer < 0 ||
            static_cast<uint64_t>(key.integer) >= what.length) {
            Decline();
        }
        const size_t i = static_cast<size_t>(key.integer);
        m.Push(what.type == Type::Array ? what.Item(i) : Object::Int(what.Data()[i]));
    } else {
        Decline();
    }
}

// The composite object is popped and not pushed back, so an element written here reaches the
// program only through storage that its other references share.
void Put(Machine& m, int) {
    Object value = m.Pop();
    const Object key = m.Pop();
    Object what = m.Pop();
    if (what.type == Type::Dict) {
        m.DictPut(*what.dict, m.KeyOf(key), std::move(value));
    } else if (what.type == Type::Array || what.type == Type::String) {
        // A failed probe is undone from the copied stacks and the recorded dictionary definitions.
        // Neither would bring back an element overwritten inside an array or string, so such a
        // write is refused while probing.
        if (m.picture.probing) {
            Decline("a data procedure changes state");
        }
        if (key.type != Type::Integer || key.integer < 0 ||
            static_cast<uint64_t>(key.integer) >= what.length) {
            Decline();
        }
        const size_t i = static_cast<size_t>(key.integer);
        if (what.type == Type::Array) {
            what.MutableItem(i) = std::move(value);
        } else {
            if (value.type != Type::Integer) {
                Decline();
            }
            what.MutableData()[i] = static_cast<uint8_t>(value.integer);
        }
    } else {
        Decline();
    }
}

// Replaces the value in the innermost dictionary that already has the key. With the key in the
// first and third of four dictionaries, the third is changed and the first keeps its value.
void Store(Machine& m, int) {
    Object value = m.Pop();
    const std::string key = m.KeyOf(m.Pop());
    // When no dictionary has the key, the current one receives it, as with `def`.
    Dict* target = m.dicts.back().get();
    m.Work(m.dicts.size());
    for (auto it = m.dicts.rbegin(); it != m.dicts.rend(); ++it) {
        if ((*it)->count(key) != 0) {
            target = it->get();
            break;
        }
    }
    m.DictPut(*target, key, std::move(value));
}

constexpr OperatorEntry kOperators[] = {
    {"dict",
     [](Machine& m, int) {
         const int64_t n = m.PopInt();
         // The size is only checked against the limit. It is not passed to NewDict, so it leaves
         // no trace that `maxlength` could report.
         if (n < 0 || n > static_cast<int64_t>(kMaxDictEntries)) {
             Decline();
         }
         m.PushDict(m.NewDict());
     }},
    {"begin",
     [](Machine& m, int) {
         const Object d = m.PopType(Type::Dict);
         if (m.dicts.size() >= kMaxDictStack) {
             Decline("dictionary stack overflow");
         }
         m.dicts.push_back(d.dict);
     }},
    {"end",
     [](Machine& m, int) {
         // Keeps the bottom three dictionaries in place: with four on the stack one may go, with
         // three the program is declined. `def`, `store` and `currentdict` take the back of this
         // stack without testing for empty.
         if (m.dicts.size() <= 3) {
             Decline("operator 'end' without its 'begin'");
         }
         m.dicts.pop_back();
     }},
    {"def",
     [](Machine& m, int) {
         Object value = m.Pop();
         const std::string key = m.KeyOf(m.Pop());
         m.DictPut(*m.dicts.back(), key, std::move(value));
     }},
    {"load",
     [](Machine& m, int) {
         const std::string key = m.KeyOf(m.Pop());
         const Object* v = m.Lookup(key);
         if (v == nullptr) {
             Decline("name " + Quoted(key) + " is not known");
         }
         m.Push(*v);
     }},
    {"where", Where},
    {"known",
     [](Machine& m, int) {
         const std::string key = m.KeyOf(m.Pop());
         const Object d = m.PopType(Type::Dict);
         // The extra names count only for systemdict itself, compared by identity, which agrees
         // with `where` handing out systemdict for them. In any other dictionary only real entries
         // count.
         const bool known = d.dict->count(key) != 0 ||
                            (d.dict == m.systemDict &&
                             (UnemulatedOperator(key) != nullptr || RendererHasName(key)));
         m.Push(Object::Bool(known));
     }},
    {"get", Get},
    {"put", Put},
    {"undef",
     [](Machine& m, int) {
         const std::string key = m.KeyOf(m.Pop());
         const Object d = m.PopType(Type::Dict);
         // The erase below goes straight to the dictionary and leaves no record in
         // probeDefinitions, so a failed probe could not put the entry back.
         if (m.picture.probing || d.dict == m.systemDict) {
             Decline();
         }
         d.dict->erase(key);
     }},
    {"store", Store},
    {"currentdict", [](Machine& m, int) { m.PushDict(m.dicts.back()); }},
    {"userdict", [](Machine& m, int) { m.PushDict(m.userDict); }},
    {"systemdict", [](Machine& m, int) { m.PushDict(m.systemDict); }},
    {"globaldict", [](Machine& m, int) { m.PushDict(m.globalDict); }},
    {"statusdict", [](Machine& m, int) { m.PushDict(m.statusDict); }},
    {"countdictstack",
     [](Machine& m, int) { m.Push(Object::Int(static_cast<int64_t>(m.dicts.size()))); }},
    {"bind",
     [](Machine& m, int) {
         // Top leaves the procedure on the stack, where it serves as the operator's result, so
         // nothing is pushed afterwards.
         Object& proc = m.Top();
         if (!proc.IsProcedure()) {
             Decline();
         }
         Object copy = proc;
         m.Bind(copy, 0);
     }},
    {"maxlength",
     [](Machine& m, int) {
         const Object d = m.PopType(Type::Dict);
         // Reports the present number of entries, and 1 for an empty dictionary, whatever size
         // `dict` was given.
         m.Push(Object::Int(static_cast<int64_t>(std::max<size_t>(d.dict->size(), 1))));
     }},
};

} // namespace

OperatorTable DictionaryOperators() {
    return kOperators;
}

// Null means only that the table lacks the name. Callers that ask whether the interpreter has it
// also try RendererHasName. The match is exact and case-sensitive, and the text returned is a
// literal that the caller need not free.
const char* UnemulatedOperator(std::string_view name) {
    for (const Unemulated& u : kUnemulated) {
        if (u.name == name) {
            return u.what;
        }
    }
    return nullptr;
}

} // namespace Pixmora::Kernel::Codecs::Siblings::Program
