#include "siblings/pdf/program/ProcedureText.h"

#include "siblings/pdf/program/Machine.h"

namespace Pixmora::Kernel::Codecs::Siblings::Program {

void AppendText(const Object& o, std::string& out, int depth) {
    if (depth > kMaxDepth || out.size() > 4096) {
        Decline();
    }
    if (o.IsProcedure()) {
        out += "{";
        for (size_t i = 0; i < o.length; ++i) {
            out += " ";
            AppendText(o.Item(i), out, depth + 1);
        }
        out += " }";
    } else if (o.type == Type::Name || o.type == Type::Operator) {
        // Operators bare, names looked up when it runs marked: a bound procedure whose
        // operators were redefined first is not the known one.
        out += (o.type == Type::Operator ? "" : o.exec ? "~" : "/") + o.name;
    } else if (o.type == Type::Integer) {
        out += std::to_string(o.integer);
    } else {
        out += "?";
    }
}

std::string ProcedureText(Machine& m, const char* name) {
    const Object* v = m.Lookup(name);
    std::string out;
    if (v != nullptr && v->IsProcedure()) {
        AppendText(*v, out, 0);
    }
    return out;
}

} // namespace Pixmora::Kernel::Codecs::Siblings::Program
