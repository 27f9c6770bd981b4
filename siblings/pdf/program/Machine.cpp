/*
 * Runs a PostScript program token by token and hands back the picture its painting operators
 * recorded. Execute pulls tokens from the text; literals go onto the operand stack, while
 * executable names are looked up through the dictionary stack and lead to an operator, a procedure
 * body or a plain value. Operators work on the same stacks and picture state, and end the run by
 * throwing Declined when something cannot be followed. Work and memory are charged against budgets
 * along the way, so endless loops and huge allocations end as a decline too.
 */
#include "siblings/pdf/program/Machine.h"

#include "siblings/pdf/program/Operators.h"
#include "support/StreamReader.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace Pixmora::Kernel::Codecs::Siblings::Program {

namespace {

// Forgets the containers already released whenever the list has doubled, so that it stays in
// proportion to the live ones.
template <typename T>
void Remember(std::vector<std::weak_ptr<T>>& arena, const std::shared_ptr<T>& made) {
    // A sweep happens just when the next push_back would have to reallocate. If 1000 of 1024
    // entries have expired, 24 stay and the next 1000 additions need no sweep, which spreads its
    // cost over many calls.
    if (arena.size() >= 1024 && arena.size() == arena.capacity()) {
        std::erase_if(arena, [](const std::weak_ptr<T>& w) { return w.expired(); });
    }
    arena.push_back(made);
}

} // namespace

Machine::Machine(StreamReader& streamReader, const EvaluatorLimits& limits)
    : reader(streamReader), keepData(limits.keepData), text(streamReader), tokens(text),
      deadline_(limits.deadline) {
    // A negative End() counts as an empty input, leaving baseWork alone as the budget.
    const int64_t size = std::max<int64_t>(streamReader.End(), 0);
    const uint64_t perByte = limits.workPerByte;
    // The size is compared with a quotient first because the product itself could wrap. With
    // workPerByte 4, a size above UINT64_MAX / 8 takes the fixed ceiling, and a smaller one is
    // multiplied out.
    budget_ =
        limits.baseWork + (perByte != 0 && static_cast<uint64_t>(size) > UINT64_MAX / 2 / perByte
                               ? UINT64_MAX / 2
                               : static_cast<uint64_t>(size) * perByte);
    nextCheck_ = 0;
    systemDict = NewDict();
    // An operator object carries its index in this table, and RunOperator uses it to index
    // AllOperators() again, so both calls must give the same order. The entries are written
    // straight into the map because DictPut refuses systemdict.
    const OperatorTable all = AllOperators();
    for (size_t i = 0; i < all.size(); ++i) {
        Object o;
        o.type = Type::Operator;
        o.exec = true;
        o.op = static_cast<int>(i);
        o.name = std::string(all[i].name);
        (*systemDict)[o.name] = o;
    }
    globalDict = NewDict();
    userDict = NewDict();
    statusDict = NewDict();
    PlaceOwnDictionaries(*this);
    // Lookup searches from the back, so a definition in userDict hides one in globalDict, and both
    // hide the operators in systemDict.
    dicts = {systemDict, globalDict, userDict};
}

Machine::~Machine() {
    // A dictionary or array may hold itself (`userdict /u userdict put`): the shared storage of
    // such a cycle is never released by counting alone, so every container the program made is
    // emptied here.
    for (const auto& weak : dictArena_) {
        // The lock keeps the container alive while clear() runs, even when one of the entries
        // being dropped was the last other reference to it.
        if (const auto dict = weak.lock()) {
            dict->clear();
        }
    }
    for (const auto& weak : arrayArena_) {
        if (const auto items = weak.lock()) {
            items->clear();
        }
    }
}

PaintedImage Machine::Run() {
    Execute();
    // A program that paints but ends without showpage still gives a result, with shown left false
    // for the caller to judge.
    if (!picture.painted) {
        Decline("the program paints no image");
    }
    picture.found.shown = picture.shown;
    return picture.found;
}

// ---- the operand stack ----------------------------------------------------------------------

void Machine::Push(Object o) {
    if (stack.size() >= kMaxStack) {
        Decline("operand stack overflow");
    }
    stack.push_back(std::move(o));
}

// An empty stack declines without a reason, as do the typed pops below on a wrong type;
// RunOperator then fills in the name of the operator that wanted the operand.
Object Machine::Pop() {
    if (stack.empty()) {
        Decline();
    }
    Object o = std::move(stack.back());
    stack.pop_back();
    return o;
}

// Counts down from the top: with five entries Top(0) is stack[4], Top(4) is stack[0] and Top(5)
// declines. The reference is to the entry on the stack itself, so writing through it changes the
// operand in place.
Object& Machine::Top(size_t fromTop) {
    if (stack.size() <= fromTop) {
        Decline();
    }
    return stack[stack.size() - 1 - fromTop];
}

double Machine::PopNumber() {
    const Object o = Pop();
    if (!o.IsNumber()) {
        Decline();
    }
    return o.Number();
}

// No conversion is made: a real declines here even when its value is whole, such as 3.0. PopNumber
// is the one to use where either kind will do.
int64_t Machine::PopInt() {
    const Object o = Pop();
    if (o.type != Type::Integer) {
        Decline();
    }
    return o.integer;
}

bool Machine::PopBool() {
    const Object o = Pop();
    if (o.type != Type::Boolean) {
        Decline();
    }
    return o.boolean;
}

Object Machine::PopType(Type type) {
    Object o = Pop();
    if (o.type != type) {
        Decline();
    }
    return o;
}

Object Machine::PopProc() {
    Object o = Pop();
    if (!o.IsProcedure()) {
        Decline();
    }
    return o;
}

// Infinities and NaN stop here, so an overflowing calculation cannot put one on the stack for
// later operators to compute with.
void Machine::PushReal(double v) {
    if (!std::isfinite(v)) {
        Decline();
    }
    Push(Object::Real(v));
}

void Machine::PushDict(std::shared_ptr<Dict> dict) {
    Object d;
    d.type = Type::Dict;
    d.dict = std::move(dict);
    Push(std::move(d));
}

// Searches downwards, so the innermost mark wins, and returns the index of the mark itself. With
// six entries and the mark at index 2, the charge is 4 units: the mark and the three entries above
// it.
size_t Machine::MarkPosition() {
    for (size_t i = stack.size(); i-- > 0;) {
        if (stack[i].type == Type::Mark) {
            Work(stack.size() - i);
            return i;
        }
    }
    Decline("no mark");
}

// ---- budget and containers ------------------------------------------------------------------

// The clock is looked at every few thousand units (a few tens of microseconds of work).
constexpr uint64_t kClockInterval = 4096;

void Machine::AllowWork(uint64_t units) {
    // Kept below half the range, so that the charges after it cannot wrap.
    budget_ = units > UINT64_MAX / 2 - std::min(budget_, UINT64_MAX / 2) ? UINT64_MAX / 2
                                                                         : budget_ + units;
    // budget_ + 1 is the first total CheckBudget refuses. With work_ at 10000 and budget_ at 12000
    // the next check falls at 12001, not at 14096.
    nextCheck_ = std::min(work_ + kClockInterval, budget_ + 1);
}

// Lowers the budget for a stretch of work and returns the old one, which the caller must hand to
// UncapWork. It cannot raise the budget. nextCheck_ has to come down as well, or work could run
// past the cap up to the check planned earlier: with work_ at 5000 and 2000 units allowed, the
// check moves to 7001 at the latest.
uint64_t Machine::CapWork(uint64_t units) {
    const uint64_t before = budget_;
    budget_ = std::min(budget_, work_ + units);
    nextCheck_ = std::min(nextCheck_, budget_ + 1);
    return before;
}

// The budget is an absolute total, not a remainder, so work done under the cap stays counted after
// it is lifted. An AllowWork made in between is overwritten.
void Machine::UncapWork(uint64_t budget) {
    budget_ = budget;
    nextCheck_ = std::min(work_ + kClockInterval, budget_ + 1);
}

// Work equal to the budget is still allowed. A check that passes plans the next one, which keeps
// clock reads rare.
void Machine::CheckBudget() {
    if (work_ > budget_) {
        Decline("step budget exhausted");
    }
    if (std::chrono::steady_clock::now() >= deadline_) {
        Decline("time limit reached");
    }
    nextCheck_ = std::min(work_ + kClockInterval, budget_ + 1);
}

void Machine::Charge(uint64_t bytes) {
    // The first test keeps the sum in the second from wrapping: a size near UINT64_MAX would
    // otherwise give a small total and pass.
    if (bytes > kMaxTotalAlloc || allocated_ + bytes > kMaxTotalAlloc) {
        Decline("memory budget exhausted");
    }
    allocated_ += bytes;
}

// Registering the dictionary lets the destructor empty it and so break cycles. Its entries are
// charged later, one new key at a time, in DictPut.
std::shared_ptr<Dict> Machine::NewDict() {
    auto dict = std::make_shared<Dict>();
    Remember(dictArena_, dict);
    return dict;
}

Object Machine::NewArray(Objects items, bool executable) {
    Work(items.size());
    Charge(items.size() * sizeof(Object));
    Object o = Object::Array(std::move(items), executable);
    Remember(arrayArena_, o.items);
    return o;
}

Bytes Machine::NewBytes(uint64_t size) {
    // Limit and budget are both tested before the allocation, so an oversized request is declined
    // without the memory being taken.
    if (size > kMaxStringAlloc) {
        Decline("string too long");
    }
    Charge(size);
    WorkOnBytes(size);
    return Bytes(static_cast<size_t>(size), 0);
}

// ---- dictionaries ---------------------------------------------------------------------------

const Object* Machine::Lookup(const std::string& key) {
    // The whole dictionary stack is charged up front, wherever the key turns up: three
    // dictionaries and a 40-character key cost 3 * (1 + 2) = 9 units. The pointer returned leads
    // into the dictionary, so it shows later changes to the entry; copy the value before running
    // anything that may redefine it.
    Work(dicts.size() * (1 + key.size() / 16));
    for (auto it = dicts.rbegin(); it != dicts.rend(); ++it) {
        const auto found = (*it)->find(key);
        if (found != (*it)->end()) {
            return &found->second;
        }
    }
    return nullptr;
}

const Object& Machine::LookupImmediate(const std::string& key) {
    const Object* v = Lookup(key);
    if (v == nullptr) {
        Decline("name " + Quoted(key) + " is not known");
    }
    return *v;
}

namespace {

// The same object, not merely an equal one: a string or array of the same storage and range.
bool SameObject(const Object& a, const Object& b) {
    // The integer 1 and the real 1.0 count as different, and so do a literal and an executable
    // name of the same text, so a probed procedure that swaps one for the other is seen as
    // changing state.
    if (a.type != b.type || a.exec != b.exec) {
        return false;
    }
    switch (a.type) {
    case Type::Integer:
        return a.integer == b.integer;
    case Type::Real:
        return a.real == b.real;
    case Type::Boolean:
        return a.boolean == b.boolean;
    case Type::Name:
        return a.name == b.name;
    case Type::Operator:
        return a.op == b.op;
    case Type::String:
        return a.bytes == b.bytes && a.offset == b.offset && a.length == b.length;
    case Type::Array:
        return a.items == b.items && a.offset == b.offset && a.length == b.length;
    case Type::Dict:
        return a.dict == b.dict;
    case Type::File:
        return a.file == b.file;
    case Type::Null:
    case Type::Mark:
        return true;
    }
    return false;
}

} // namespace

void Machine::DictPut(Dict& dict, const std::string& key, Object value) {
    if (picture.probing && !picture.probeMayDefine) {
        // A data procedure that changes state on every call is not one the decoder can replay.
        const auto it = dict.find(key);
        if (it == dict.end() || !SameObject(it->second, value)) {
            Decline("a data procedure changes state");
        }
        return;
    }
    if (picture.probing) {
        const auto it = dict.find(key);
        std::shared_ptr<Dict> owner;
        // The undo record needs shared ownership, so that the dictionary still exists when the old
        // value is put back even if it has left the stack. A plain reference cannot give that,
        // hence the search by address.
        for (const auto& d : dicts) {
            if (d.get() == &dict) {
                owner = d;
            }
        }
        if (!owner) {
            Decline("a data procedure defines outside the dictionary stack");
        }
        // The value before the first definition is the one to put back.
        if (picture.probeDefined.insert({&dict, key}).second) {
            // An empty optional records that the key did not exist. If x is 1 and the procedure
            // sets it to 2 and then 3, only the 1 is recorded.
            picture.probeDefinitions.push_back(
                {owner, key, it == dict.end() ? std::nullopt : std::optional<Object>(it->second)});
        }
    }
    // Replacing the value of an existing key is neither limited nor charged, so a loop that
    // redefines one name does not use up the memory budget.
    if (dict.find(key) == dict.end()) {
        if (dict.size() >= kMaxDictEntries) {
            Decline("dictionary full");
        }
        Charge(sizeof(Object) + key.size());
    }
    if (&dict == systemDict.get()) {
        Decline("systemdict is read-only");
    }
    dict[key] = std::move(value);
}

std::string Machine::KeyOf(const Object& o) {
    const std::string_view text = TextOf(o);
    WorkOnBytes(text.size());
    return std::string(text);
}

// The view points into the object's name or its string storage, so it must not outlive them; KeyOf
// makes a copy. The name /abc and the string (abc) give the same key.
std::string_view Machine::TextOf(const Object& o) {
    if (o.type == Type::Name) {
        return o.name;
    }
    if (o.type == Type::String) {
        return {reinterpret_cast<const char*>(o.Data()), o.length};
    }
    // Only names and strings are keys here; integers and the rest are not needed.
    Decline();
}

// ---- scanning and executing -----------------------------------------------------------------

Object Machine::ScanProcedure(Tokenizer& from, int depth) {
    // Called once the opening brace has been read, and returns with the matching closing one
    // consumed. Tokens are stored, not run; an inner brace recurses and its finished procedure
    // becomes one item of this body.
    if (depth > kMaxDepth) {
        Decline("procedures nested too deep");
    }
    Objects items;
    while (true) {
        Step();
        Tokenizer::Token t = from.Next();
        switch (t.kind) {
        case Tokenizer::Kind::End:
            Decline("a procedure without its end");
        case Tokenizer::Kind::ProcEnd:
            return NewArray(std::move(items), true);
        case Tokenizer::Kind::ProcBegin:
            t.object = ScanProcedure(from, depth + 1);
            break;
        case Tokenizer::Kind::ImmediateName:
            // The value is fixed while the body is scanned, so a later redefinition does not reach
            // it. A plain name is stored as a name and looked up at each run, unless Bind has
            // replaced it.
            t.object = LookupImmediate(t.object.name);
            break;
        case Tokenizer::Kind::Object:
            if (t.object.type == Type::String) {
                Charge(t.object.length);
            }
            break;
        }
        if (items.size() >= kMaxArray) {
            Decline("procedure too long");
        }
        items.push_back(std::move(t.object));
    }
}

namespace {

// Whether a DOS EPS file's preview (TIFF or metafile) starts at `position`, past white space and
// comments: through a section window the stream reads on past the PostScript into it, which the
// renderer, given the section alone, never reads.
bool PreviewAt(StreamReader& reader, uint64_t position) {
    std::array<uint8_t, 512> bytes{};
    const size_t n = reader.ReadAt(position, bytes.data(), bytes.size());
    size_t i = 0;
    while (i < n) {
        const uint8_t c = bytes[i];
        if (c == '%') {
            while (i < n && bytes[i] != '\n' && bytes[i] != '\r' && bytes[i] != '\f') {
                ++i;
            }
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == 0) {
            ++i;
        } else {
            break;
        }
    }
    static constexpr std::array<std::array<uint8_t, 4>, 3> kMagic = {
        {{'I', 'I', '*', 0}, {'M', 'M', 0, '*'}, {0xD7, 0xCD, 0xC6, 0x9A}}};
    // Input that is all white space and comments leaves i equal to n and gives false. The length
    // test comes first, so the comparison stays within the bytes really read.
    return n - i >= 4 && std::any_of(kMagic.begin(), kMagic.end(), [&](const auto& magic) {
               return std::equal(magic.begin(), magic.end(), bytes.begin() + i);
           });
}

} // namespace

void Machine::Execute() {
    while (true) {
        Step();
        // Taken before the token is read, because a failure can leave the text position well
        // inside the preview's bytes. A decline is forgiven only after showpage; before it, the
        // picture is not complete.
        const uint64_t before = text.Position();
        try {
            if (!ExecuteNext()) {
                return;
            }
        } catch (const Declined&) {
            if (picture.shown && PreviewAt(reader, before)) {
                return;
            }
            throw;
        }
    }
}

bool Machine::ExecuteNext() {
    {
        Tokenizer::Token t = tokens.Next();
        switch (t.kind) {
        case Tokenizer::Kind::End:
            return false;
        case Tokenizer::Kind::ProcEnd:
            Decline("'}' without its '{'");
        case Tokenizer::Kind::ProcBegin:
            // A procedure met in the program text is an operand, so it is pushed; it runs when an
            // operator or a name calls for it.
            Push(ScanProcedure(tokens, 1));
            break;
        case Tokenizer::Kind::ImmediateName:
            Push(LookupImmediate(t.object.name));
            break;
        case Tokenizer::Kind::Object:
            if (t.object.type == Type::String) {
                Charge(t.object.length);
            }
            ExecuteToken(t.object, 0);
            break;
        }
        // The page shown is all there is to deliver, but the program is read on to its end: an
        // error in the trailer (or on a later page) ends the renderer's run without a picture.
    }
    return true;
}

void Machine::ExecuteToken(const Object& o, int depth) {
    if (depth > kMaxDepth) {
        Decline("names nested too deep"); // names that stand for each other
    }
    if (o.type == Type::Name && o.exec) {
        const Object* v = Lookup(o.name);
        if (v == nullptr) {
            if (const char* what = UnemulatedOperator(o.name)) {
                Decline("operator " + Quoted(o.name) + " " + what);
            }
            Decline("name " + Quoted(o.name) + " is not known");
        }
        // Copied because what runs next may redefine the name, which would change the entry v
        // points to in the middle of the call.
        const Object value = *v;
        ExecuteValue(value, depth);
    } else if (o.type == Type::Operator) {
        RunOperator(o.op, depth);
    } else {
        Push(o);
    }
}

// Handles what a name stands for, where a procedure is run rather than pushed. Names that lead to
// names go back through ExecuteToken one level deeper, so two that stand for each other end at
// kMaxDepth instead of recursing without end.
void Machine::ExecuteValue(const Object& v, int depth) {
    if (v.IsProcedure()) {
        RunProcedure(v, depth + 1);
    } else if (v.type == Type::Operator) {
        RunOperator(v.op, depth);
    } else if (v.type == Type::Name && v.exec) {
        ExecuteToken(v, depth + 1);
    } else if ((v.type == Type::File || v.type == Type::String) && v.exec) {
        Decline("an executable file or string");
    } else {
        Push(v);
    }
}

void Machine::RunProcedure(const Object& proc, int depth) {
    if (depth > kMaxDepth) {
        Decline("procedures nested too deep");
    }
    // The body is copied: the procedure may redefine itself while it runs.
    const Object body = proc;
    for (size_t i = 0; i < body.length; ++i) {
        Step();
        const Object& item = body.Item(i);
        // A nested procedure is an operand here, such as the body handed to a loop or a
        // conditional, so it must not run yet. The same procedure reached through a name does run,
        // by way of ExecuteValue.
        if (item.IsProcedure()) {
            Push(item);
        } else {
            ExecuteToken(item, depth);
        }
    }
}

void Machine::Bind(Object& proc, int depth) {
    if (depth > kMaxDepth) {
        Decline("procedures nested too deep");
    }
    for (size_t i = 0; i < proc.length; ++i) {
        Step();
        Object& item = proc.MutableItem(i);
        if (item.IsProcedure()) {
            Bind(item, depth + 1);
        } else if (item.type == Type::Name && item.exec) {
            // Only names that currently mean an operator are replaced, so a later redefinition of
            // that operator no longer affects this procedure. Names of procedures, variables or
            // things not yet defined stay as they are and are looked up at run time.
            const Object* v = Lookup(item.name);
            if (v != nullptr && v->type == Type::Operator) {
                item = *v;
            }
        }
    }
}

void Machine::RunOperator(int index, int depth) {
    const OperatorTable all = AllOperators();
    if (index < 0 || static_cast<size_t>(index) >= all.size()) {
        Decline();
    }
    const OperatorEntry& op = all[static_cast<size_t>(index)];
    try {
        op.run(*this, depth);
    } catch (Declined& declined) {
        // The innermost operator names itself; the ones around it leave its reason.
        if (declined.reason.empty()) {
            declined.reason = "operator '" + std::string(op.name) + "': operands not followed";
        }
        // Rethrows the same exception object, so the reason set through the reference reaches the
        // enclosing operators. When image fails inside a procedure run by another operator, that
        // one finds the reason filled and leaves it.
        throw;
    }
}

// ---- matrices as arrays ---------------------------------------------------------------------

Matrix MatrixOf(const Object& o) {
    // Executable arrays pass as well, since exec is not tested: {1 0 0 1 0 0} reads like [1 0 0 1
    // 0 0].
    if (o.type != Type::Array || o.length != 6) {
        Decline();
    }
    double v[6];
    for (size_t i = 0; i < 6; ++i) {
        if (!o.Item(i).IsNumber()) {
            Decline();
        }
        v[i] = o.Item(i).Number();
    }
    return {v[0], v[1], v[2], v[3], v[4], v[5]};
}

// The entries are all reals, even for whole values, so PopInt would refuse one taken from this
// array.
Object ArrayOf(const Matrix& m) {
    return Object::Array({Object::Real(m.a), Object::Real(m.b), Object::Real(m.c),
                          Object::Real(m.d), Object::Real(m.e), Object::Real(m.f)},
                         false);
}

} // namespace Pixmora::Kernel::Codecs::Siblings::Program
