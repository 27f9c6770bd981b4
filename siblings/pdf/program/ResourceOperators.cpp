// Resources as far as a prologue defines and finds them without painting: the categories the
// program fills (its CMaps, procedure sets), the renderer's CIDInit procedure set with the
// operators that build a CMap, and resourcestatus on those. A resource the renderer would look
// for on its disk (fonts, its own CMaps) is not followed.

#include "siblings/pdf/program/Operators.h"

#include <algorithm>
#include <string_view>

namespace Pixmora::Kernel::Codecs::Siblings::Program {

namespace {

// Categories whose instances come only from the program (and CIDInit): the others hold the
// renderer's own resources, which the evaluator cannot know.
bool Followed(const std::string& category) {
    return category == "ProcSet" || category == "CMap";
}

std::shared_ptr<Dict>& Category(Machine& m, const std::string& category) {
    if (!Followed(category)) {
        Decline("resource category '" + category + "' not followed");
    }
    std::shared_ptr<Dict>& instances = m.resources[category];
    if (!instances) {
        instances = m.NewDict();
    }
    return instances;
}

void FindResource(Machine& m, int) {
    const std::string category = Machine::KeyOf(m.PopType(Type::Name));
    const std::string key = Machine::KeyOf(m.Pop());
    const Dict& instances = *Category(m, category);
    const auto it = instances.find(key);
    if (it == instances.end()) {
        Decline("resource '" + key + "' not known");
    }
    m.Push(it->second);
}

void DefineResource(Machine& m, int) {
    const std::string category = Machine::KeyOf(m.PopType(Type::Name));
    Object instance = m.Pop();
    const std::string key = Machine::KeyOf(m.Pop());
    if (category == "CMap" && instance.type != Type::Dict) {
        Decline("a CMap that is not a dictionary");
    }
    m.DictPut(*Category(m, category), key, instance);
    m.Push(std::move(instance));
}

// As the renderer answers for a resource in memory: status 0, size -1 (unknown), true.
void ResourceStatus(Machine& m, int) {
    const std::string category = Machine::KeyOf(m.PopType(Type::Name));
    const std::string key = Machine::KeyOf(m.Pop());
    const Dict& instances = *Category(m, category);
    if (instances.count(key) == 0) {
        Decline("resource '" + key + "' looked for beyond the program");
    }
    m.Push(Object::Int(0));
    m.Push(Object::Int(-1));
    m.Push(Object::Bool(true));
}

// `n beginX ... endX`: the entries between are the CMap's mappings, which paint nothing here;
// they are checked to be what the operator takes (`per` objects each) and dropped.
void BeginEntries(Machine& m, int) {
    const int64_t n = m.PopInt();
    if (n < 0 || n > 100) {
        Decline("a CMap block of more than 100 entries");
    }
    m.Push(Object::Mark());
}

template <size_t Per> void EndEntries(Machine& m, int) {
    const size_t mark = m.MarkPosition();
    if ((m.stack.size() - mark - 1) % Per != 0) {
        Decline("a CMap block of the wrong shape");
    }
    m.stack.resize(mark);
}

constexpr OperatorEntry kOperators[] = {
    {"findresource", FindResource},
    {"defineresource", DefineResource},
    {"resourcestatus", ResourceStatus},
    // The CIDInit procedure set's own: in its dictionary, not in systemdict.
    {"begincmap", [](Machine&, int) {}},
    {"endcmap", [](Machine&, int) {}},
    {"usefont", [](Machine& m, int) { m.PopInt(); }},
    {"begincodespacerange", BeginEntries},
    {"endcodespacerange", EndEntries<2>},
    {"begincidrange", BeginEntries},
    {"endcidrange", EndEntries<3>},
    {"begincidchar", BeginEntries},
    {"endcidchar", EndEntries<2>},
    {"beginbfrange", BeginEntries},
    {"endbfrange", EndEntries<3>},
    {"beginbfchar", BeginEntries},
    {"endbfchar", EndEntries<2>},
    {"beginnotdefrange", BeginEntries},
    {"endnotdefrange", EndEntries<3>},
    {"beginnotdefchar", BeginEntries},
    {"endnotdefchar", EndEntries<2>},
};

constexpr std::string_view kCidInit[] = {
    "begincmap",       "endcmap",       "usefont",      "begincodespacerange", "endcodespacerange",
    "begincidrange",   "endcidrange",   "begincidchar", "endcidchar",          "beginbfrange",
    "endbfrange",      "beginbfchar",   "endbfchar",    "beginnotdefrange",    "endnotdefrange",
    "beginnotdefchar", "endnotdefchar",
};

} // namespace

OperatorTable ResourceOperators() {
    return kOperators;
}

void PlaceOwnDictionaries(Machine& m) {
    auto move = [&m](std::string_view name, Dict& home) {
        const auto it = m.systemDict->find(std::string(name));
        home[it->first] = it->second;
        m.systemDict->erase(it);
    };
    // The device's own questions live in statusdict.
    move("processcolors", *m.statusDict);
    auto cidInit = m.NewDict();
    for (const std::string_view name : kCidInit) {
        move(name, *cidInit);
    }
    Object procSet;
    procSet.type = Type::Dict;
    procSet.dict = cidInit;
    (*Category(m, "ProcSet"))["CIDInit"] = procSet;
}

} // namespace Pixmora::Kernel::Codecs::Siblings::Program
