// Queries with fixed answers, fonts as far as setting one up paints nothing, and settings that
// change nothing the evaluator follows.

#include "siblings/pdf/program/Operators.h"

namespace Pixmora::Kernel::Codecs::Siblings::Program {

namespace {

void DropOne(Machine& m, int) {
    m.Pop();
}

void NewFont(Machine& m, int) {
    m.Pop();
    m.PopType(Type::Dict);
    m.PushDict(m.NewDict());
}

constexpr OperatorEntry kOperators[] = {
    {"languagelevel", [](Machine& m, int) { m.Push(Object::Int(3)); }},
    {"currentpacking", [](Machine& m, int) { m.Push(Object::Bool(false)); }},
    {"currentglobal", [](Machine& m, int) { m.Push(Object::Bool(false)); }},
    {"vmstatus",
     [](Machine& m, int) {
         m.Push(Object::Int(0));
         m.Push(Object::Int(0));
         m.Push(Object::Int(1 << 24));
     }},
    {"findfont",
     [](Machine& m, int) {
         m.Pop();
         m.PushDict(m.NewDict());
     }},
    {"scalefont", NewFont},
    {"makefont", NewFont},
    {"setfont", DropOne},
    {"setpacking", DropOne},
    {"setglobal", DropOne},
    {"flush", [](Machine&, int) {}},
};

} // namespace

OperatorTable QueryOperators() {
    return kOperators;
}

} // namespace Pixmora::Kernel::Codecs::Siblings::Program
