// Resources as far as a prologue defines and finds them without painting: the categories the
// program fills (its CMaps, procedure sets), the renderer's CIDInit procedure set with the
// operators that build a CMap, and resourcestatus on those. A resource the renderer would look
// for on its disk (fonts, its own CMaps) is not followed.

#include "siblings/pdf/program/Operators.h"

#include <algorithm>
#include <cstring>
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
        Decline("resource category " + Quoted(category) + " not followed");
    }
    std::shared_ptr<Dict>& instances = m.resources[category];
    if (!instances) {
        instances = m.NewDict();
    }
    return instances;
}

void FindResource(Machine& m, int) {
    const std::string category = m.KeyOf(m.PopType(Type::Name));
    const std::string key = m.KeyOf(m.Pop());
    const Dict& instances = *Category(m, category);
    const auto it = instances.find(key);
    if (it == instances.end()) {
        Decline("resource " + Quoted(key) + " not known");
    }
    m.Push(it->second);
}

bool Has(const Dict& d, const char* key, Type type) {
    const auto it = d.find(key);
    return it != d.end() && it->second.type == type;
}

// The entries the renderer checks a CMap for: its type, its writing mode (0 or 1 where given), and
// the character collection it maps to (registry, ordering and a supplement not below 0; the
// renderer's rangecheck stops the program otherwise).
bool WellFormedCMap(const Object& cmap) {
    if (cmap.type != Type::Dict || !Has(*cmap.dict, "CMapType", Type::Integer)) {
        return false;
    }
    if (const auto mode = cmap.dict->find("WMode");
        mode != cmap.dict->end() && (mode->second.type != Type::Integer ||
                                     (mode->second.integer != 0 && mode->second.integer != 1))) {
        return false;
    }
    // A mapping endcmap built takes CMap types 0 and 1 only.
    if (const int64_t type = cmap.dict->at("CMapType").integer;
        cmap.dict->count("CodeMap") != 0 && type != 0 && type != 1) {
        return false;
    }
    const auto info = cmap.dict->find("CIDSystemInfo");
    if (info == cmap.dict->end() || info->second.type != Type::Dict) {
        return false;
    }
    const Dict& d = *info->second.dict;
    return Has(d, "Registry", Type::String) && Has(d, "Ordering", Type::String) &&
           Has(d, "Supplement", Type::Integer) && d.at("Supplement").integer >= 0;
}

void DefineResource(Machine& m, int) {
    const std::string category = m.KeyOf(m.PopType(Type::Name));
    Object instance = m.Pop();
    const std::string key = m.KeyOf(m.Pop());
    if (category == "CMap" && !WellFormedCMap(instance)) {
        Decline("a CMap that is not a dictionary of its entries");
    }
    m.DictPut(*Category(m, category), key, instance);
    m.Push(std::move(instance));
}

// As the renderer answers for a resource in memory: status 0, size -1 (unknown), true.
void ResourceStatus(Machine& m, int) {
    const std::string category = m.KeyOf(m.PopType(Type::Name));
    const std::string key = m.KeyOf(m.Pop());
    const Dict& instances = *Category(m, category);
    if (instances.count(key) == 0) {
        Decline("resource " + Quoted(key) + " looked for beyond the program");
    }
    m.Push(Object::Int(0));
    m.Push(Object::Int(-1));
    m.Push(Object::Bool(true));
}

// `n beginX ... endX`: the entries between are the CMap's mappings, which paint nothing here;
// they are checked as the renderer checks them (a range's two codes of one length, 1 to 4
// bytes, the first not above the second; the values of the kinds each takes, a CID in two
// bytes) and dropped.
void BeginEntries(Machine& m, int) {
    const int64_t n = m.PopInt();
    if (n < 0 || n > 100) {
        Decline("a CMap block of more than 100 entries");
    }
    m.Push(Object::Mark());
}

enum class Value { Code, Cid, Destination }; // the entry's last part

bool IsCode(const Object& o) {
    return o.type == Type::String && o.length >= 1 && o.length <= 4;
}

template <bool Range, Value Last> void EndEntries(Machine& m, int) {
    const size_t mark = m.MarkPosition();
    // A code, or two for a range, then the value (a codespace range is its two codes alone).
    const size_t per = (Range ? 2 : 1) + (Last == Value::Code ? 0 : 1);
    if ((m.stack.size() - mark - 1) % per != 0) {
        Decline("a CMap block of the wrong shape");
    }
    for (size_t i = mark + 1; i < m.stack.size(); i += per) {
        const Object& lo = m.stack[i];
        if (!IsCode(lo)) {
            Decline("a CMap code that is not a string of 1 to 4 bytes");
        }
        if (Range) {
            const Object& hi = m.stack[i + 1];
            if (!IsCode(hi) || hi.length != lo.length ||
                std::memcmp(lo.Data(), hi.Data(), lo.length) > 0) {
                Decline("a CMap range of codes that do not match");
            }
        }
        const Object& last = m.stack[i + per - 1];
        // A CID is two bytes in the renderer's table: a larger one stops it with an error.
        const bool fits =
            Last == Value::Cid
                ? last.type == Type::Integer && last.integer >= 0 && last.integer <= 0xFFFF
            : Last == Value::Code ? IsCode(last)
                                  : last.type == Type::String || last.type == Type::Name ||
                                        (Range && last.type == Type::Array);
        if (!fits) {
            Decline("a CMap entry of the wrong kind");
        }
    }
    m.stack.resize(mark);
}

constexpr OperatorEntry kOperators[] = {
    {"findresource", FindResource},
    {"defineresource", DefineResource},
    {"resourcestatus", ResourceStatus},
    // The CIDInit procedure set's own: in its dictionary, not in systemdict.
    // The renderer's begincmap leaves its working maps in the current dictionary, and endcmap
    // takes them away again: an endcmap without its begincmap stops the program with an error.
    {"begincmap", [](Machine& m, int) { m.DictPut(*m.dicts.back(), ".TempMaps", Object{}); }},
    // The renderer's endcmap builds the mapping into the dictionary (its CodeMap), which a
    // CMap's definition then checks for a type it takes.
    {"endcmap",
     [](Machine& m, int) {
         Dict& current = *m.dicts.back();
         if (current.erase(".TempMaps") == 0) {
             Decline("endcmap without its begincmap");
         }
         m.DictPut(current, "CodeMap", Object{});
     }},
    {"usefont", [](Machine& m, int) { m.PopInt(); }},
    {"begincodespacerange", BeginEntries},
    {"endcodespacerange", EndEntries<true, Value::Code>},
    {"begincidrange", BeginEntries},
    {"endcidrange", EndEntries<true, Value::Cid>},
    {"begincidchar", BeginEntries},
    {"endcidchar", EndEntries<false, Value::Cid>},
    {"beginbfrange", BeginEntries},
    {"endbfrange", EndEntries<true, Value::Destination>},
    {"beginbfchar", BeginEntries},
    {"endbfchar", EndEntries<false, Value::Destination>},
    {"beginnotdefrange", BeginEntries},
    {"endnotdefrange", EndEntries<true, Value::Cid>},
    {"beginnotdefchar", BeginEntries},
    {"endnotdefchar", EndEntries<false, Value::Cid>},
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
