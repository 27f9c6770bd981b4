#pragma once

#include "siblings/pdf/program/Decline.h"
#include "siblings/pdf/program/Evaluator.h"
#include "siblings/pdf/program/GraphicsState.h"
#include "siblings/pdf/program/ProgramText.h"
#include "siblings/pdf/program/PsObject.h"
#include "siblings/pdf/program/Tokenizer.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Pixmora::Kernel::Codecs {
class StreamReader;
}

namespace Pixmora::Kernel::Codecs::Siblings::Program {

// Bounds on everything the program can make the evaluator hold.
inline constexpr size_t kMaxStack = 4096;
inline constexpr size_t kMaxDictStack = 64;
inline constexpr size_t kMaxGraphicsStack = 64;
inline constexpr int kMaxDepth = 64;
inline constexpr size_t kMaxStringAlloc = 4 << 20;
inline constexpr uint64_t kMaxTotalAlloc = 16 << 20;
inline constexpr size_t kMaxArray = 65536;
inline constexpr size_t kMaxDictEntries = 65536;
inline constexpr size_t kMaxBands = 65536;

class Machine;

// One operator: its name in systemdict and what it does. `depth` is the nesting of the
// procedures it runs in, for the operators that run procedures themselves.
using OperatorHandler = void (*)(Machine& m, int depth);
struct OperatorEntry {
    std::string_view name;
    OperatorHandler run;
};

// Thrown by `exit`, caught by the loop it ends.
struct ExitLoop {};

// One read a data procedure made while it was examined: by readhexstring?, the string, and the
// file it read (currentfile itself, or a filter over it).
struct ProbeRead {
    bool hex = false;
    Object string;
    std::shared_ptr<FileChain> file;
};

// What the image operators found so far, and the state of a data procedure being examined.
struct PictureState {
    bool probing = false; // a data procedure runs to see what it reads
    // Its first call may define names (a filter made once, a flag that says so); the calls
    // after it may only define a name to the value it has, so that every later call is alike.
    bool probeMayDefine = false;
    std::vector<ProbeRead> probeReads;
    // What the first call defined, each name's dictionary and earlier value (none when it had
    // none), so that a procedure found not to be alike call after call can be undone.
    struct Definition {
        std::shared_ptr<Dict> dict;
        std::string key;
        std::optional<Object> before;
    };
    std::vector<Definition> probeDefinitions;
    std::set<std::pair<const Dict*, std::string>> probeDefined; // each name's first only
    // A data procedure runs call after call to compute the image's data.
    bool running = false;
    bool painted = false;
    bool shown = false;
    Matrix last; // the last band's placement
    PaintedImage found;
};

// The evaluator's machine: the operand, dictionary and graphics stacks, the containers the
// program makes (its arena), the budget every step and byte is charged to, and the loop that
// scans the program and runs its tokens. The operators are in families of their own
// (Operators.h), which work on the state kept here.
class Machine {
public:
    Machine(StreamReader& reader, const EvaluatorLimits& limits = {});
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // Runs the program from its start to its end: the one image its first page paints, or
    // Declined (also for what follows the page, where the renderer would stop with an error).
    PaintedImage Run();
    // Runs the program to its end, leaving the state as it ends (what
    // Run does before it asks for the image; the operator tests look at the stack after it).
    void Execute();

    // ---- the operand stack ------------------------------------------------------------------
    void Push(Object o);
    Object Pop();
    Object& Top(size_t fromTop = 0);
    double PopNumber();
    int64_t PopInt();
    bool PopBool();
    Object PopType(Type type);
    Object PopProc();
    void PushReal(double v);
    void PushDict(std::shared_ptr<Dict> dict);
    // The position of the topmost mark; Declined without one.
    size_t MarkPosition();

    // ---- budget and containers ------------------------------------------------------------
    // Charges `units` of work (a step is one) to the program's budget, and looks at the clock
    // now and then.
    void Work(uint64_t units) {
        work_ += units;
        if (work_ >= nextCheck_) {
            CheckBudget();
        }
    }
    void Step() { Work(1); }
    // Bytes compared, copied, filled or scanned: 16 to a unit.
    void WorkOnBytes(uint64_t bytes) { Work(bytes / 16 + 1); }
    // Raises the budget by `units`, for work in proportion to the picture (a procedure run for
    // every piece of its data); the deadline stays.
    void AllowWork(uint64_t units);
    // Caps the work from here on at `units` (a data procedure examined call by call); answers
    // the budget to put back with UncapWork.
    uint64_t CapWork(uint64_t units);
    void UncapWork(uint64_t budget);
    // Everything the program makes counts against one budget, never given back: strings,
    // array elements, dictionary entries and saved dictionaries.
    void Charge(uint64_t bytes);
    std::shared_ptr<Dict> NewDict();
    Object NewArray(Objects items, bool executable);
    Bytes NewBytes(uint64_t size);

    // ---- dictionaries ---------------------------------------------------------------------
    // The value of `key` on the dictionary stack, the walk charged; null when none has it.
    const Object* Lookup(const std::string& key);
    // What an immediately evaluated name (//name) stands for, when the program is scanned.
    const Object& LookupImmediate(const std::string& key);
    void DictPut(Dict& dict, const std::string& key, Object value);
    // A name or string as a dictionary key (its bytes charged); Declined for the other types.
    std::string KeyOf(const Object& o);
    // The text of a name or string, uncharged.
    static std::string_view TextOf(const Object& o);

    // ---- running --------------------------------------------------------------------------
    // Builds the procedure whose `{` was just read, from `tokens`.
    Object ScanProcedure(Tokenizer& tokens, int depth);
    // A value that a name stands for, or the operand of exec: procedures run too.
    void ExecuteValue(const Object& v, int depth);
    void RunProcedure(const Object& proc, int depth);
    void Bind(Object& proc, int depth);
    // Runs `proc` while `next()` says so, until `exit`.
    template <typename Next> void RunLoop(Next next, const Object& proc, int depth) {
        ++loops;
        try {
            while (true) {
                Step();
                if (!next()) {
                    break;
                }
                RunProcedure(proc, depth + 1);
            }
        } catch (const ExitLoop&) {
        }
        --loops;
    }

    // ---- state the operator families work on ------------------------------------------------
    StreamReader& reader;
    const bool keepData; // EvaluatorLimits::keepData
    FileText text;
    Tokenizer tokens;
    Objects stack;
    std::shared_ptr<Dict> systemDict, globalDict, userDict, statusDict;
    std::vector<std::shared_ptr<Dict>> dicts;
    Graphics gs;
    std::vector<Graphics> graphics;
    std::vector<std::vector<std::pair<std::shared_ptr<Dict>, Dict>>> saves;
    Object matrixOperand; // translate, scale and rotate given a matrix to fill
    int loops = 0;        // loops running, for `exit`
    // Resource instances by category (the ones the program defines, and CIDInit).
    std::map<std::string, std::shared_ptr<Dict>> resources;
    PictureState picture;

private:
    // A token met in the file or a procedure's body: names and operators run, the rest (and
    // procedures) are pushed.
    void ExecuteToken(const Object& o, int depth);
    // Scans and runs the program's next token: false at its end.
    bool ExecuteNext();
    void RunOperator(int index, int depth);

    std::vector<std::weak_ptr<Dict>> dictArena_;
    std::vector<std::weak_ptr<Objects>> arrayArena_;
    void CheckBudget();

    uint64_t work_ = 0;
    uint64_t budget_ = 0;
    uint64_t nextCheck_ = 0; // where the budget and the clock are looked at next
    std::chrono::steady_clock::time_point deadline_;
    uint64_t allocated_ = 0;
};

// A 6-element array of numbers as a matrix, or Declined.
Matrix MatrixOf(const Object& o);
// A new array object holding `m`.
Object ArrayOf(const Matrix& m);

} // namespace Pixmora::Kernel::Codecs::Siblings::Program
