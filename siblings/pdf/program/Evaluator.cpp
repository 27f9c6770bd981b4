#include "siblings/pdf/program/Evaluator.h"

#include "siblings/pdf/program/DataExtent.h"
#include "siblings/pdf/program/Decline.h"
#include "siblings/pdf/program/ProgramText.h"
#include "siblings/pdf/program/PsObject.h"
#include "siblings/pdf/program/Tokenizer.h"
#include "siblings/pdf/raster/ImageLayout.h"
#include "support/StreamReader.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace Pixmora::Kernel::Codecs::Siblings::Program {

namespace {

using Raster::ColorSpace;
using Raster::ComponentsOf;
using Raster::FilterKind;
using Raster::ImagePlan;
using Raster::ImageSource;
using Raster::SourceKind;

// Bounds on everything the program can make the evaluator do.
constexpr uint64_t kMaxSteps = 4'000'000;
constexpr size_t kMaxStack = 4096;
constexpr size_t kMaxDictStack = 64;
constexpr size_t kMaxGraphicsStack = 64;
constexpr int kMaxDepth = 64;
constexpr size_t kMaxStringAlloc = 4 << 20;
constexpr uint64_t kMaxTotalAlloc = 16 << 20;
constexpr size_t kMaxArray = 65536;
constexpr size_t kMaxDictEntries = 65536;
constexpr size_t kMaxBands = 65536;

// The operators the evaluator knows. Their names live in systemdict.
enum Op : int {
    // stack
    OpPop,
    OpExch,
    OpDup,
    OpCopy,
    OpIndex,
    OpRoll,
    OpClear,
    OpCount,
    OpMark,
    OpClearToMark,
    OpCountToMark,
    OpArrayOpen,
    OpArrayClose,
    OpDictOpen,
    OpDictClose,
    // arithmetic and comparison
    OpAdd,
    OpSub,
    OpMul,
    OpDiv,
    OpIdiv,
    OpMod,
    OpNeg,
    OpAbs,
    OpCvi,
    OpCvr,
    OpRound,
    OpFloor,
    OpCeiling,
    OpTruncate,
    OpEq,
    OpNe,
    OpGt,
    OpGe,
    OpLt,
    OpLe,
    OpNot,
    OpAnd,
    OpOr,
    OpXor,
    OpTrue,
    OpFalse,
    OpNull,
    // control
    OpIf,
    OpIfElse,
    OpExec,
    OpFor,
    OpRepeat,
    OpLoop,
    OpExit,
    OpForAll,
    OpStopped,
    // dictionaries
    OpDict,
    OpBegin,
    OpEnd,
    OpDef,
    OpLoad,
    OpWhere,
    OpKnown,
    OpGet,
    OpPut,
    OpUndef,
    OpStore,
    OpCurrentDict,
    OpUserDict,
    OpSystemDict,
    OpGlobalDict,
    OpStatusDict,
    OpCountDictStack,
    OpBind,
    OpMaxLength,
    // arrays and strings
    OpArray,
    OpString,
    OpLength,
    OpGetInterval,
    OpPutInterval,
    OpALoad,
    OpAStore,
    OpCvx,
    OpCvlit,
    OpXcheck,
    OpToken,
    // files
    OpCurrentFile,
    OpFilter,
    OpReadHexString,
    OpReadString,
    OpReadLine,
    OpStatus,
    OpFlushFile,
    OpCloseFile,
    // graphics state and matrices
    OpGsave,
    OpGrestore,
    OpSave,
    OpRestore,
    OpTranslate,
    OpScale,
    OpRotate,
    OpConcat,
    OpInitMatrix,
    OpMatrix,
    OpCurrentMatrix,
    OpSetMatrix,
    OpDefaultMatrix,
    OpIdentMatrix,
    OpInitGraphics,
    OpInitClip,
    // colour
    OpSetGray,
    OpSetRgbColor,
    OpSetCmykColor,
    OpSetColorSpace,
    // painting
    OpImage,
    OpColorImage,
    OpImageMask,
    OpShowPage,
    // paths, as far as a rectangular clip needs them
    OpNewPath,
    OpMoveTo,
    OpRMoveTo,
    OpLineTo,
    OpRLineTo,
    OpClosePath,
    OpCurveTo,
    OpClip,
    OpRectClip,
    OpSetColor,
    OpSetTransfer,
    // settings that paint nothing: the operand count is in the table
    OpIgnore,
    // queries with fixed answers
    OpLanguageLevel,
    OpCurrentPacking,
    OpCurrentGlobal,
    OpVmStatus,
    OpFindFont,
    OpScaleFont,
    OpMakeFont,
};

struct OperatorName {
    std::string_view name;
    Op op;
    int operands; // for OpIgnore: how many operands it drops
};

constexpr OperatorName kOperators[] = {
    {"pop", OpPop, 0},
    {"exch", OpExch, 0},
    {"dup", OpDup, 0},
    {"copy", OpCopy, 0},
    {"index", OpIndex, 0},
    {"roll", OpRoll, 0},
    {"clear", OpClear, 0},
    {"count", OpCount, 0},
    {"mark", OpMark, 0},
    {"cleartomark", OpClearToMark, 0},
    {"counttomark", OpCountToMark, 0},
    {"[", OpArrayOpen, 0},
    {"]", OpArrayClose, 0},
    {"<<", OpDictOpen, 0},
    {">>", OpDictClose, 0},
    {"add", OpAdd, 0},
    {"sub", OpSub, 0},
    {"mul", OpMul, 0},
    {"div", OpDiv, 0},
    {"idiv", OpIdiv, 0},
    {"mod", OpMod, 0},
    {"neg", OpNeg, 0},
    {"abs", OpAbs, 0},
    {"cvi", OpCvi, 0},
    {"cvr", OpCvr, 0},
    {"round", OpRound, 0},
    {"floor", OpFloor, 0},
    {"ceiling", OpCeiling, 0},
    {"truncate", OpTruncate, 0},
    {"eq", OpEq, 0},
    {"ne", OpNe, 0},
    {"gt", OpGt, 0},
    {"ge", OpGe, 0},
    {"lt", OpLt, 0},
    {"le", OpLe, 0},
    {"not", OpNot, 0},
    {"and", OpAnd, 0},
    {"or", OpOr, 0},
    {"xor", OpXor, 0},
    {"true", OpTrue, 0},
    {"false", OpFalse, 0},
    {"null", OpNull, 0},
    {"if", OpIf, 0},
    {"ifelse", OpIfElse, 0},
    {"exec", OpExec, 0},
    {"for", OpFor, 0},
    {"repeat", OpRepeat, 0},
    {"loop", OpLoop, 0},
    {"exit", OpExit, 0},
    {"forall", OpForAll, 0},
    {"stopped", OpStopped, 0},
    {"dict", OpDict, 0},
    {"begin", OpBegin, 0},
    {"end", OpEnd, 0},
    {"def", OpDef, 0},
    {"load", OpLoad, 0},
    {"where", OpWhere, 0},
    {"known", OpKnown, 0},
    {"get", OpGet, 0},
    {"put", OpPut, 0},
    {"undef", OpUndef, 0},
    {"store", OpStore, 0},
    {"currentdict", OpCurrentDict, 0},
    {"userdict", OpUserDict, 0},
    {"systemdict", OpSystemDict, 0},
    {"globaldict", OpGlobalDict, 0},
    {"statusdict", OpStatusDict, 0},
    {"countdictstack", OpCountDictStack, 0},
    {"bind", OpBind, 0},
    {"maxlength", OpMaxLength, 0},
    {"array", OpArray, 0},
    {"string", OpString, 0},
    {"length", OpLength, 0},
    {"getinterval", OpGetInterval, 0},
    {"putinterval", OpPutInterval, 0},
    {"aload", OpALoad, 0},
    {"astore", OpAStore, 0},
    {"cvx", OpCvx, 0},
    {"cvlit", OpCvlit, 0},
    {"xcheck", OpXcheck, 0},
    {"token", OpToken, 0},
    {"currentfile", OpCurrentFile, 0},
    {"filter", OpFilter, 0},
    {"readhexstring", OpReadHexString, 0},
    {"readstring", OpReadString, 0},
    {"readline", OpReadLine, 0},
    {"status", OpStatus, 0},
    {"flushfile", OpFlushFile, 0},
    {"closefile", OpCloseFile, 0},
    {"gsave", OpGsave, 0},
    {"grestore", OpGrestore, 0},
    {"save", OpSave, 0},
    {"restore", OpRestore, 0},
    {"translate", OpTranslate, 0},
    {"scale", OpScale, 0},
    {"rotate", OpRotate, 0},
    {"concat", OpConcat, 0},
    {"initmatrix", OpInitMatrix, 0},
    {"matrix", OpMatrix, 0},
    {"currentmatrix", OpCurrentMatrix, 0},
    {"setmatrix", OpSetMatrix, 0},
    {"defaultmatrix", OpDefaultMatrix, 0},
    {"identmatrix", OpIdentMatrix, 0},
    {"initgraphics", OpInitGraphics, 0},
    {"initclip", OpInitClip, 0},
    {"setgray", OpSetGray, 0},
    {"setrgbcolor", OpSetRgbColor, 0},
    {"setcmykcolor", OpSetCmykColor, 0},
    {"setcolorspace", OpSetColorSpace, 0},
    {"image", OpImage, 0},
    {"colorimage", OpColorImage, 0},
    {"imagemask", OpImageMask, 0},
    {"showpage", OpShowPage, 0},
    {"clip", OpClip, 0},
    {"eoclip", OpClip, 0},
    {"rectclip", OpRectClip, 0},
    {"setcolor", OpSetColor, 0},
    {"settransfer", OpSetTransfer, 0},
    // Path construction, line style and device settings: nothing shows until a path is
    // stroked or filled, which the evaluator does not know and so declines.
    {"newpath", OpNewPath, 0},
    {"closepath", OpClosePath, 0},
    {"moveto", OpMoveTo, 0},
    {"rmoveto", OpRMoveTo, 0},
    {"lineto", OpLineTo, 0},
    {"rlineto", OpRLineTo, 0},
    {"curveto", OpCurveTo, 0},
    {"setlinewidth", OpIgnore, 1},
    {"setlinecap", OpIgnore, 1},
    {"setlinejoin", OpIgnore, 1},
    {"setmiterlimit", OpIgnore, 1},
    {"setdash", OpIgnore, 2},
    {"setflat", OpIgnore, 1},
    {"setoverprint", OpIgnore, 1},
    {"setstrokeadjust", OpIgnore, 1},
    {"setsmoothness", OpIgnore, 1},
    {"setpagedevice", OpIgnore, 1},
    {"setpacking", OpIgnore, 1},
    {"setglobal", OpIgnore, 1},
    {"setfont", OpIgnore, 1},
    {"flush", OpIgnore, 0},
    {"languagelevel", OpLanguageLevel, 0},
    {"currentpacking", OpCurrentPacking, 0},
    {"currentglobal", OpCurrentGlobal, 0},
    {"vmstatus", OpVmStatus, 0},
    {"findfont", OpFindFont, 0},
    {"scalefont", OpScaleFont, 0},
    {"makefont", OpMakeFont, 0},
};

// Names the interpreter has that the evaluator does not emulate: a program that asks whether
// one exists may go a way the evaluator cannot follow.
constexpr std::string_view kUnemulated[] = {
    "fill",
    "eofill",
    "stroke",
    "rectfill",
    "rectstroke",
    "show",
    "ashow",
    "widthshow",
    "awidthshow",
    "kshow",
    "xshow",
    "yshow",
    "xyshow",
    "glyphshow",
    "cshow",
    "shfill",
    "setpattern",
    "makepattern",
    "execform",
    "ufill",
    "ueofill",
    "ustroke",
    "erasepage",
    "copypage",
    "setcolortransfer",
    "setcolorrendering",
    "sethalftone",
    "setscreen",
    "setcolorscreen",
    "run",
    "file",
    "sethsbcolor",
    "setundercolorremoval",
    "setblackgeneration",
    "charpath",
    "pathforall",
};

struct Color {
    ColorSpace space = ColorSpace::Gray;
    ColorSpace base = ColorSpace::Gray;
    int hival = 0;
    std::vector<uint8_t> lookup;
    std::array<double, 4> value{0, 0, 0, 0};
};

// A rectangle on the page, in default user space.
struct Box {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The current path while it can still be a rectangle to clip to: its points on the page.
struct Path {
    std::vector<std::array<double, 2>> points;
    bool open = false;   // a current point exists
    bool simple = true;  // one subpath of straight lines so far
    double x = 0, y = 0; // the current point in user space
};

struct Graphics {
    Matrix ctm;
    Color color;
    bool clipped = false;
    Box clip;
    Path path;
};

struct ExitLoop {};

uint8_t Unit(double v) {
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
}

class Evaluator {
public:
    explicit Evaluator(StreamReader& reader) : reader_(reader), text_(reader), tokens_(text_) {
        system_ = NewDict();
        for (size_t i = 0; i < std::size(kOperators); ++i) {
            Object o;
            o.type = Type::Operator;
            o.exec = true;
            o.op = static_cast<int>(i);
            o.name = std::string(kOperators[i].name);
            (*system_)[o.name] = o;
        }
        global_ = NewDict();
        user_ = NewDict();
        status_ = NewDict();
        dicts_ = {system_, global_, user_};
    }

    ~Evaluator() {
        // A dictionary or array may hold itself (`userdict /u userdict put`): the shared
        // storage of such a cycle is never released by counting alone, so every container the
        // program made is emptied here.
        for (const auto& weak : dictArena_) {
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
    Evaluator(const Evaluator&) = delete;
    Evaluator& operator=(const Evaluator&) = delete;

    PaintedImage Run() {
        RunFile();
        if (!painted_) {
            Decline();
        }
        return found_;
    }

private:
    // ---- containers: every dictionary and array storage is made here and remembered ---------

    std::shared_ptr<Dict> NewDict() {
        auto dict = std::make_shared<Dict>();
        Remember(dictArena_, dict);
        return dict;
    }

    Object NewArray(Objects items, bool executable) {
        Charge(items.size() * sizeof(Object));
        Object o = Object::Array(std::move(items), executable);
        Remember(arrayArena_, o.items);
        return o;
    }

    // Forgets the containers already released whenever the list has doubled, so that it stays
    // in proportion to the live ones.
    template <typename T>
    static void Remember(std::vector<std::weak_ptr<T>>& arena, const std::shared_ptr<T>& made) {
        if (arena.size() >= 1024 && arena.size() == arena.capacity()) {
            std::erase_if(arena, [](const std::weak_ptr<T>& w) { return w.expired(); });
        }
        arena.push_back(made);
    }

    // ---- steps, stack ----------------------------------------------------------------------

    void Step() {
        if (++steps_ > kMaxSteps) {
            Decline();
        }
    }

    void Push(Object o) {
        if (stack_.size() >= kMaxStack) {
            Decline();
        }
        stack_.push_back(std::move(o));
    }

    Object Pop() {
        if (stack_.empty()) {
            Decline();
        }
        Object o = std::move(stack_.back());
        stack_.pop_back();
        return o;
    }

    Object& Top(size_t fromTop = 0) {
        if (stack_.size() <= fromTop) {
            Decline();
        }
        return stack_[stack_.size() - 1 - fromTop];
    }

    double PopNumber() {
        const Object o = Pop();
        if (!o.IsNumber()) {
            Decline();
        }
        return o.Number();
    }

    int64_t PopInt() {
        const Object o = Pop();
        if (o.type != Type::Integer) {
            Decline();
        }
        return o.integer;
    }

    bool PopBool() {
        const Object o = Pop();
        if (o.type != Type::Boolean) {
            Decline();
        }
        return o.boolean;
    }

    Object PopType(Type type) {
        Object o = Pop();
        if (o.type != type) {
            Decline();
        }
        return o;
    }

    Object PopProc() {
        Object o = Pop();
        if (!o.IsProcedure()) {
            Decline();
        }
        return o;
    }

    static std::string KeyOf(const Object& o) {
        if (o.type == Type::Name) {
            return o.name;
        }
        if (o.type == Type::String) {
            return std::string(reinterpret_cast<const char*>(o.Data()), o.length);
        }
        // Only names and strings are keys here; integers and the rest are not needed.
        Decline();
    }

    // Everything the program makes counts against one budget, never given back: strings,
    // array elements, dictionary entries and saved dictionaries.
    void Charge(uint64_t bytes) {
        if (bytes > kMaxTotalAlloc || allocated_ + bytes > kMaxTotalAlloc) {
            Decline();
        }
        allocated_ += bytes;
    }

    Bytes NewBytes(uint64_t size) {
        if (size > kMaxStringAlloc) {
            Decline();
        }
        Charge(size);
        return Bytes(static_cast<size_t>(size), 0);
    }

    // ---- dictionaries ----------------------------------------------------------------------

    const Object* Lookup(const std::string& key) const {
        for (auto it = dicts_.rbegin(); it != dicts_.rend(); ++it) {
            const auto found = (*it)->find(key);
            if (found != (*it)->end()) {
                return &found->second;
            }
        }
        return nullptr;
    }

    // What an immediately evaluated name (//name) stands for, when the program is scanned.
    const Object& LookupImmediate(const std::string& key) const {
        const Object* v = Lookup(key);
        if (v == nullptr) {
            Decline();
        }
        return *v;
    }

    void DictPut(Dict& dict, const std::string& key, Object value) {
        if (probing_) {
            Decline(); // a data procedure that changes state is not one the decoder can replay
        }
        if (dict.find(key) == dict.end()) {
            if (dict.size() >= kMaxDictEntries) {
                Decline();
            }
            Charge(sizeof(Object) + key.size());
        }
        if (&dict == system_.get()) {
            Decline();
        }
        dict[key] = std::move(value);
    }

    bool Unemulated(const std::string& key) const {
        return std::find(std::begin(kUnemulated), std::end(kUnemulated), key) !=
               std::end(kUnemulated);
    }

    // ---- scanning and executing ------------------------------------------------------------

    // Builds the procedure whose `{` was just read, from the same tokenizer.
    Object ScanProcedure(Tokenizer& tokens, int depth) {
        if (depth > kMaxDepth) {
            Decline();
        }
        Objects items;
        while (true) {
            Step();
            Tokenizer::Token t = tokens.Next();
            switch (t.kind) {
            case Tokenizer::Kind::End:
                Decline();
            case Tokenizer::Kind::ProcEnd:
                return NewArray(std::move(items), true);
            case Tokenizer::Kind::ProcBegin:
                t.object = ScanProcedure(tokens, depth + 1);
                break;
            case Tokenizer::Kind::ImmediateName: {
                t.object = LookupImmediate(t.object.name);
                break;
            }
            case Tokenizer::Kind::Object:
                if (t.object.type == Type::String) {
                    Charge(t.object.length);
                }
                break;
            }
            if (items.size() >= kMaxArray) {
                Decline();
            }
            items.push_back(std::move(t.object));
        }
    }

    void RunFile() {
        while (true) {
            Step();
            Tokenizer::Token t = tokens_.Next();
            switch (t.kind) {
            case Tokenizer::Kind::End:
                return;
            case Tokenizer::Kind::ProcEnd:
                Decline();
            case Tokenizer::Kind::ProcBegin:
                Push(ScanProcedure(tokens_, 1));
                break;
            case Tokenizer::Kind::ImmediateName: {
                Push(LookupImmediate(t.object.name));
                break;
            }
            case Tokenizer::Kind::Object:
                if (t.object.type == Type::String) {
                    Charge(t.object.length);
                }
                ExecuteToken(t.object, 0);
                break;
            }
            // The page is shown: the first page is all there is to deliver, and what follows is
            // the file's trailer, the next page, or no PostScript at all (through a section
            // window the stream reads on past a DOS EPS file's PostScript into its previews).
            if (shown_) {
                return;
            }
        }
    }

    // A token met in the file or a procedure's body: names and operators run, the rest (and
    // procedures) are pushed.
    void ExecuteToken(const Object& o, int depth) {
        if (depth > kMaxDepth) {
            Decline(); // names that stand for each other, `/a /b cvx def /b /a cvx def`
        }
        if (o.type == Type::Name && o.exec) {
            const Object* v = Lookup(o.name);
            if (v == nullptr) {
                Decline();
            }
            const Object value = *v;
            ExecuteValue(value, depth);
        } else if (o.type == Type::Operator) {
            RunOperator(o.op, depth);
        } else {
            Push(o);
        }
    }

    // A value that a name stands for, or the operand of exec: procedures run too.
    void ExecuteValue(const Object& v, int depth) {
        if (v.IsProcedure()) {
            RunProcedure(v, depth + 1);
        } else if (v.type == Type::Operator) {
            RunOperator(v.op, depth);
        } else if (v.type == Type::Name && v.exec) {
            ExecuteToken(v, depth + 1);
        } else if ((v.type == Type::File || v.type == Type::String) && v.exec) {
            Decline();
        } else {
            Push(v);
        }
    }

    void RunProcedure(const Object& proc, int depth) {
        if (depth > kMaxDepth) {
            Decline();
        }
        // The body is copied: the procedure may redefine itself while it runs.
        const Object body = proc;
        for (size_t i = 0; i < body.length; ++i) {
            Step();
            const Object& item = body.Item(i);
            if (item.IsProcedure()) {
                Push(item);
            } else {
                ExecuteToken(item, depth);
            }
        }
    }

    void Bind(Object& proc, int depth) {
        if (depth > kMaxDepth) {
            Decline();
        }
        for (size_t i = 0; i < proc.length; ++i) {
            Step();
            Object& item = proc.MutableItem(i);
            if (item.IsProcedure()) {
                Bind(item, depth + 1);
            } else if (item.type == Type::Name && item.exec) {
                const Object* v = Lookup(item.name);
                if (v != nullptr && v->type == Type::Operator) {
                    item = *v;
                }
            }
        }
    }

    // ---- operators -------------------------------------------------------------------------

    void RunOperator(int index, int depth) {
        if (index < 0 || index >= static_cast<int>(std::size(kOperators))) {
            Decline();
        }
        const OperatorName& op = kOperators[index];
        switch (op.op) {
        case OpPop:
            Pop();
            break;
        case OpExch: {
            Object a = Pop();
            Object b = Pop();
            Push(std::move(a));
            Push(std::move(b));
            break;
        }
        case OpDup:
            Push(Top());
            break;
        case OpCopy: {
            if (!stack_.empty() && stack_.back().type != Type::Integer) {
                Decline(); // the composite form
            }
            const int64_t n = PopInt();
            if (n < 0 || static_cast<uint64_t>(n) > stack_.size()) {
                Decline();
            }
            const size_t start = stack_.size() - static_cast<size_t>(n);
            for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
                Push(stack_[start + i]);
            }
            break;
        }
        case OpIndex: {
            const int64_t n = PopInt();
            if (n < 0) {
                Decline();
            }
            Push(Top(static_cast<size_t>(n)));
            break;
        }
        case OpRoll: {
            int64_t j = PopInt();
            const int64_t n = PopInt();
            if (n < 0 || static_cast<uint64_t>(n) > stack_.size()) {
                Decline();
            }
            if (n > 0) {
                j %= n;
                if (j < 0) {
                    j += n;
                }
                const auto first = stack_.end() - n;
                std::rotate(first, stack_.end() - j, stack_.end());
            }
            break;
        }
        case OpClear:
            stack_.clear();
            break;
        case OpCount:
            Push(Object::Int(static_cast<int64_t>(stack_.size())));
            break;
        case OpMark:
        case OpArrayOpen:
        case OpDictOpen:
            Push(Object::Mark());
            break;
        case OpClearToMark:
            stack_.resize(MarkPosition());
            break;
        case OpCountToMark:
            Push(Object::Int(static_cast<int64_t>(stack_.size() - MarkPosition() - 1)));
            break;
        case OpArrayClose: {
            const size_t mark = MarkPosition();
            Objects items(stack_.begin() + static_cast<ptrdiff_t>(mark) + 1, stack_.end());
            stack_.resize(mark);
            Push(NewArray(std::move(items), false));
            break;
        }
        case OpDictClose: {
            const size_t mark = MarkPosition();
            if ((stack_.size() - mark - 1) % 2 != 0) {
                Decline();
            }
            auto dict = NewDict();
            for (size_t i = mark + 1; i < stack_.size(); i += 2) {
                (*dict)[KeyOf(stack_[i])] = stack_[i + 1];
            }
            stack_.resize(mark);
            PushDict(std::move(dict));
            break;
        }
        case OpAdd:
        case OpSub:
        case OpMul:
            Arithmetic(op.op);
            break;
        case OpDiv: {
            const double b = PopNumber();
            const double a = PopNumber();
            if (b == 0) {
                Decline();
            }
            PushReal(a / b);
            break;
        }
        case OpIdiv:
        case OpMod: {
            const int64_t b = PopInt();
            const int64_t a = PopInt();
            if (b == 0) {
                Decline();
            }
            Push(Object::Int(op.op == OpIdiv ? a / b : a % b));
            break;
        }
        case OpNeg:
        case OpAbs: {
            Object a = Pop();
            if (a.type == Type::Integer) {
                a.integer = op.op == OpNeg ? -a.integer : std::llabs(a.integer);
            } else if (a.type == Type::Real) {
                a.real = op.op == OpNeg ? -a.real : std::fabs(a.real);
            } else {
                Decline();
            }
            Push(a);
            break;
        }
        case OpCvi: {
            const double v = PopNumber();
            if (!(std::fabs(v) < 2147483648.0)) {
                Decline();
            }
            Push(Object::Int(static_cast<int64_t>(v)));
            break;
        }
        case OpCvr:
            PushReal(PopNumber());
            break;
        case OpRound:
        case OpFloor:
        case OpCeiling:
        case OpTruncate: {
            Object a = Pop();
            if (a.type == Type::Real) {
                a.real = op.op == OpRound     ? std::floor(a.real + 0.5)
                         : op.op == OpFloor   ? std::floor(a.real)
                         : op.op == OpCeiling ? std::ceil(a.real)
                                              : std::trunc(a.real);
            } else if (a.type != Type::Integer) {
                Decline();
            }
            Push(a);
            break;
        }
        case OpEq:
        case OpNe: {
            const Object b = Pop();
            const Object a = Pop();
            const bool equal = Equal(a, b);
            Push(Object::Bool(op.op == OpEq ? equal : !equal));
            break;
        }
        case OpGt:
        case OpGe:
        case OpLt:
        case OpLe: {
            const double b = PopNumber();
            const double a = PopNumber();
            const bool r = op.op == OpGt   ? a > b
                           : op.op == OpGe ? a >= b
                           : op.op == OpLt ? a < b
                                           : a <= b;
            Push(Object::Bool(r));
            break;
        }
        case OpNot: {
            Object a = Pop();
            if (a.type == Type::Boolean) {
                a.boolean = !a.boolean;
            } else if (a.type == Type::Integer) {
                a.integer = ~a.integer;
            } else {
                Decline();
            }
            Push(a);
            break;
        }
        case OpAnd:
        case OpOr:
        case OpXor: {
            const Object b = Pop();
            Object a = Pop();
            if (a.type != b.type || (a.type != Type::Boolean && a.type != Type::Integer)) {
                Decline();
            }
            if (a.type == Type::Boolean) {
                a.boolean = op.op == OpAnd  ? (a.boolean && b.boolean)
                            : op.op == OpOr ? (a.boolean || b.boolean)
                                            : (a.boolean != b.boolean);
            } else {
                a.integer = op.op == OpAnd  ? (a.integer & b.integer)
                            : op.op == OpOr ? (a.integer | b.integer)
                                            : (a.integer ^ b.integer);
            }
            Push(a);
            break;
        }
        case OpTrue:
            Push(Object::Bool(true));
            break;
        case OpFalse:
            Push(Object::Bool(false));
            break;
        case OpNull:
            Push(Object{});
            break;
        case OpIf: {
            const Object proc = PopProc();
            if (PopBool()) {
                RunProcedure(proc, depth + 1);
            }
            break;
        }
        case OpIfElse: {
            const Object no = PopProc();
            const Object yes = PopProc();
            RunProcedure(PopBool() ? yes : no, depth + 1);
            break;
        }
        case OpExec:
            ExecuteValue(Pop(), depth);
            break;
        case OpFor: {
            const Object proc = PopProc();
            const double limit = PopNumber();
            const Object incrObject = Pop();
            const Object initObject = Pop();
            if (!incrObject.IsNumber() || !initObject.IsNumber()) {
                Decline();
            }
            const bool integers =
                incrObject.type == Type::Integer && initObject.type == Type::Integer;
            const double incr = incrObject.Number();
            if (incr == 0) {
                Decline(); // no end
            }
            RunLoop(
                [&, v = initObject.Number()]() mutable {
                    if (incr > 0 ? v > limit : v < limit) {
                        return false;
                    }
                    Push(integers ? Object::Int(static_cast<int64_t>(v)) : Object::Real(v));
                    v += incr;
                    return true;
                },
                proc, depth);
            break;
        }
        case OpRepeat: {
            const Object proc = PopProc();
            int64_t n = PopInt();
            if (n < 0) {
                Decline();
            }
            RunLoop([&n]() { return n-- > 0; }, proc, depth);
            break;
        }
        case OpLoop: {
            const Object proc = PopProc();
            RunLoop([]() { return true; }, proc, depth);
            break;
        }
        case OpExit:
            if (loops_ == 0) {
                Decline();
            }
            throw ExitLoop{};
        case OpForAll: {
            const Object proc = PopProc();
            const Object what = Pop();
            size_t i = 0;
            if (what.type == Type::Array) {
                RunLoop(
                    [&]() {
                        if (i >= what.length) {
                            return false;
                        }
                        Push(what.Item(i++));
                        return true;
                    },
                    proc, depth);
            } else if (what.type == Type::String) {
                RunLoop(
                    [&]() {
                        if (i >= what.length) {
                            return false;
                        }
                        Push(Object::Int(what.Data()[i++]));
                        return true;
                    },
                    proc, depth);
            } else {
                Decline();
            }
            break;
        }
        case OpStopped:
            // An error the interpreter would catch here is a decline of ours, so only a
            // procedure that runs to its end is followed.
            RunProcedure(PopProc(), depth + 1);
            Push(Object::Bool(false));
            break;
        case OpDict: {
            const int64_t n = PopInt();
            if (n < 0 || n > static_cast<int64_t>(kMaxDictEntries)) {
                Decline();
            }
            PushDict(NewDict());
            break;
        }
        case OpBegin: {
            const Object d = PopType(Type::Dict);
            if (dicts_.size() >= kMaxDictStack) {
                Decline();
            }
            dicts_.push_back(d.dict);
            break;
        }
        case OpEnd:
            if (dicts_.size() <= 3) {
                Decline();
            }
            dicts_.pop_back();
            break;
        case OpDef: {
            Object value = Pop();
            const std::string key = KeyOf(Pop());
            DictPut(*dicts_.back(), key, std::move(value));
            break;
        }
        case OpLoad: {
            const std::string key = KeyOf(Pop());
            const Object* v = Lookup(key);
            if (v == nullptr) {
                Decline();
            }
            Push(*v);
            break;
        }
        case OpWhere: {
            const std::string key = KeyOf(Pop());
            for (auto it = dicts_.rbegin(); it != dicts_.rend(); ++it) {
                if ((*it)->count(key) != 0) {
                    Object d;
                    d.type = Type::Dict;
                    d.dict = *it;
                    Push(std::move(d));
                    Push(Object::Bool(true));
                    return;
                }
            }
            if (Unemulated(key)) {
                // The interpreter has it: so answer, and the way the program goes from here
                // declines where it uses it.
                PushDict(system_);
                Push(Object::Bool(true));
                return;
            }
            Push(Object::Bool(false));
            break;
        }
        case OpKnown: {
            const std::string key = KeyOf(Pop());
            const Object d = PopType(Type::Dict);
            const bool known = d.dict->count(key) != 0 || (d.dict == system_ && Unemulated(key));
            Push(Object::Bool(known));
            break;
        }
        case OpGet: {
            const Object key = Pop();
            const Object what = Pop();
            if (what.type == Type::Dict) {
                const auto found = what.dict->find(KeyOf(key));
                if (found == what.dict->end()) {
                    Decline();
                }
                Push(found->second);
            } else if (what.type == Type::Array || what.type == Type::String) {
                if (key.type != Type::Integer || key.integer < 0 ||
                    static_cast<uint64_t>(key.integer) >= what.length) {
                    Decline();
                }
                const size_t i = static_cast<size_t>(key.integer);
                Push(what.type == Type::Array ? what.Item(i) : Object::Int(what.Data()[i]));
            } else {
                Decline();
            }
            break;
        }
        case OpPut: {
            Object value = Pop();
            const Object key = Pop();
            Object what = Pop();
            if (what.type == Type::Dict) {
                DictPut(*what.dict, KeyOf(key), std::move(value));
            } else if (what.type == Type::Array || what.type == Type::String) {
                if (probing_ || key.type != Type::Integer || key.integer < 0 ||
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
            break;
        }
        case OpUndef: {
            const std::string key = KeyOf(Pop());
            const Object d = PopType(Type::Dict);
            if (probing_ || d.dict == system_) {
                Decline();
            }
            d.dict->erase(key);
            break;
        }
        case OpStore: {
            Object value = Pop();
            const std::string key = KeyOf(Pop());
            Dict* target = dicts_.back().get();
            for (auto it = dicts_.rbegin(); it != dicts_.rend(); ++it) {
                if ((*it)->count(key) != 0) {
                    target = it->get();
                    break;
                }
            }
            DictPut(*target, key, std::move(value));
            break;
        }
        case OpCurrentDict:
            PushDict(dicts_.back());
            break;
        case OpUserDict:
            PushDict(user_);
            break;
        case OpSystemDict:
            PushDict(system_);
            break;
        case OpGlobalDict:
            PushDict(global_);
            break;
        case OpStatusDict:
            PushDict(status_);
            break;
        case OpCountDictStack:
            Push(Object::Int(static_cast<int64_t>(dicts_.size())));
            break;
        case OpBind: {
            Object& proc = Top();
            if (!proc.IsProcedure()) {
                Decline();
            }
            Object copy = proc;
            Bind(copy, 0);
            break;
        }
        case OpMaxLength: {
            const Object d = PopType(Type::Dict);
            Push(Object::Int(static_cast<int64_t>(std::max<size_t>(d.dict->size(), 1))));
            break;
        }
        case OpArray: {
            const int64_t n = PopInt();
            if (n < 0 || n > static_cast<int64_t>(kMaxArray)) {
                Decline();
            }
            Push(NewArray(Objects(static_cast<size_t>(n)), false));
            break;
        }
        case OpString: {
            const int64_t n = PopInt();
            if (n < 0) {
                Decline();
            }
            Push(Object::String(NewBytes(static_cast<uint64_t>(n))));
            break;
        }
        case OpLength: {
            const Object o = Pop();
            if (o.type == Type::Array || o.type == Type::String) {
                Push(Object::Int(static_cast<int64_t>(o.length)));
            } else if (o.type == Type::Dict) {
                Push(Object::Int(static_cast<int64_t>(o.dict->size())));
            } else if (o.type == Type::Name) {
                Push(Object::Int(static_cast<int64_t>(o.name.size())));
            } else {
                Decline();
            }
            break;
        }
        case OpGetInterval: {
            const int64_t count = PopInt();
            const int64_t index = PopInt();
            Object o = Pop();
            if ((o.type != Type::Array && o.type != Type::String) || index < 0 || count < 0 ||
                static_cast<uint64_t>(index) + static_cast<uint64_t>(count) > o.length) {
                Decline();
            }
            o.offset += static_cast<size_t>(index);
            o.length = static_cast<size_t>(count);
            Push(std::move(o));
            break;
        }
        case OpPutInterval: {
            const Object source = Pop();
            const int64_t index = PopInt();
            Object target = Pop();
            if (probing_ || source.type != target.type || index < 0 ||
                static_cast<uint64_t>(index) + source.length > target.length) {
                Decline();
            }
            for (size_t i = 0; i < source.length; ++i) {
                Step();
                if (target.type == Type::String) {
                    target.MutableData()[static_cast<size_t>(index) + i] = source.Data()[i];
                } else if (target.type == Type::Array) {
                    target.MutableItem(static_cast<size_t>(index) + i) = source.Item(i);
                } else {
                    Decline();
                }
            }
            break;
        }
        case OpALoad: {
            const Object a = PopType(Type::Array);
            for (size_t i = 0; i < a.length; ++i) {
                Push(a.Item(i));
            }
            Push(a);
            break;
        }
        case OpAStore: {
            Object a = PopType(Type::Array);
            if (probing_ || stack_.size() < a.length) {
                Decline();
            }
            for (size_t i = a.length; i-- > 0;) {
                a.MutableItem(i) = Pop();
            }
            Push(a);
            break;
        }
        case OpCvx:
        case OpCvlit: {
            Object o = Pop();
            o.exec = op.op == OpCvx;
            Push(std::move(o));
            break;
        }
        case OpXcheck:
            Push(Object::Bool(Pop().exec));
            break;
        case OpToken:
            TokenOperator();
            break;
        case OpCurrentFile: {
            Object f;
            f.type = Type::File;
            f.file = std::make_shared<FileChain>();
            Push(std::move(f));
            break;
        }
        case OpFilter:
            FilterOperator();
            break;
        case OpReadHexString:
        case OpReadString:
            ReadOperator(op.op == OpReadHexString);
            break;
        case OpReadLine:
            ReadLineOperator();
            break;
        case OpStatus:
            PopType(Type::File);
            Push(Object::Bool(true));
            break;
        case OpFlushFile:
        case OpCloseFile:
            // After the image the data has been passed by; before it, skipping the program's
            // own text is not something the evaluator follows.
            PopType(Type::File);
            if (!painted_) {
                Decline();
            }
            break;
        case OpGsave:
        case OpSave:
            if (graphics_.size() >= kMaxGraphicsStack) {
                Decline();
            }
            graphics_.push_back(gs_);
            if (op.op == OpSave) {
                saves_.push_back(Snapshot());
                Object s;
                s.type = Type::Null;
                s.name = "save";
                s.integer = static_cast<int64_t>(saves_.size());
                Push(std::move(s));
            }
            break;
        case OpGrestore:
            if (!graphics_.empty()) {
                gs_ = graphics_.back();
                graphics_.pop_back();
            }
            break;
        case OpRestore: {
            const Object s = Pop();
            if (s.type != Type::Null || s.name != "save" || s.integer < 1 ||
                static_cast<size_t>(s.integer) > saves_.size()) {
                Decline();
            }
            // The dictionaries as they were: a definition made since the save must not stay.
            const auto& snapshot = saves_[static_cast<size_t>(s.integer) - 1];
            for (const auto& [dict, content] : snapshot) {
                *dict = content;
            }
            saves_.resize(static_cast<size_t>(s.integer) - 1);
            if (!graphics_.empty()) {
                gs_ = graphics_.back();
                graphics_.pop_back();
            }
            break;
        }
        case OpTranslate:
            TransformByPair(&Matrix::e, &Matrix::f);
            break;
        case OpScale:
            TransformByPair(&Matrix::a, &Matrix::d);
            break;
        case OpRotate: {
            const bool onto = MatrixOperand();
            Transform(Rotation(PopNumber()), onto);
            break;
        }
        case OpConcat:
            gs_.ctm = ToMatrix(Pop()).Then(gs_.ctm);
            break;
        case OpInitMatrix:
        case OpInitGraphics:
            gs_.ctm = Matrix{};
            break;
        case OpInitClip:
            break;
        case OpMatrix:
            Push(NewArray(*FromMatrix(Matrix{}).items, false));
            break;
        case OpCurrentMatrix:
            FillMatrix(gs_.ctm);
            break;
        case OpSetMatrix:
            gs_.ctm = ToMatrix(Pop());
            break;
        case OpDefaultMatrix:
        case OpIdentMatrix:
            FillMatrix(Matrix{});
            break;
        case OpSetGray:
            gs_.color = Color{};
            gs_.color.value[0] = PopNumber();
            break;
        case OpSetRgbColor:
        case OpSetCmykColor: {
            const int n = op.op == OpSetRgbColor ? 3 : 4;
            Color c;
            c.space = n == 3 ? ColorSpace::Rgb : ColorSpace::Cmyk;
            for (int i = n; i-- > 0;) {
                c.value[static_cast<size_t>(i)] = PopNumber();
            }
            gs_.color = std::move(c);
            break;
        }
        case OpSetColorSpace:
            SetColorSpace(Pop());
            break;
        case OpImage:
            ImageOperator(false, depth);
            break;
        case OpColorImage:
            ColorImageOperator(depth);
            break;
        case OpImageMask:
            ImageOperator(true, depth);
            break;
        case OpShowPage:
            // A page shown before the image is a page of its own.
            if (!painted_ || probing_) {
                Decline();
            }
            shown_ = true;
            break;
        case OpNewPath:
            gs_.path = Path{};
            break;
        case OpMoveTo:
        case OpRMoveTo:
        case OpLineTo:
        case OpRLineTo: {
            const double y = PopNumber();
            const double x = PopNumber();
            PathTo(op.op, x, y);
            break;
        }
        case OpCurveTo:
            for (int i = 0; i < 6; ++i) {
                PopNumber();
            }
            if (!gs_.path.open) {
                Decline();
            }
            gs_.path.simple = false;
            break;
        case OpClosePath:
            break; // a clip closes the path anyway
        case OpClip:
            ClipTo(RectangleOf(gs_.path)); // the path stays, as clip leaves it
            break;
        case OpRectClip: {
            const double h = PopNumber();
            const double w = PopNumber();
            const double y = PopNumber();
            const double x = PopNumber();
            ClipTo(UserRect(x, y, x + w, y + h));
            gs_.path = Path{};
            break;
        }
        case OpSetColor: {
            const int n =
                gs_.color.space == ColorSpace::Indexed ? 1 : ComponentsOf(gs_.color.space);
            for (int i = n; i-- > 0;) {
                gs_.color.value[static_cast<size_t>(i)] = PopNumber();
            }
            break;
        }
        case OpSetTransfer: {
            // Only the identity, which changes nothing.
            const Object proc = PopProc();
            if (proc.length != 0) {
                Decline();
            }
            break;
        }
        case OpIgnore:
            for (int i = 0; i < op.operands; ++i) {
                Pop();
            }
            break;
        case OpLanguageLevel:
            Push(Object::Int(3));
            break;
        case OpCurrentPacking:
        case OpCurrentGlobal:
            Push(Object::Bool(false));
            break;
        case OpVmStatus:
            Push(Object::Int(0));
            Push(Object::Int(0));
            Push(Object::Int(1 << 24));
            break;
        case OpFindFont: {
            Pop();
            PushDict(NewDict());
            break;
        }
        case OpScaleFont:
        case OpMakeFont:
            Pop();
            PopType(Type::Dict);
            PushDict(NewDict());
            break;
        }
    }

    template <typename Next> void RunLoop(Next next, const Object& proc, int depth) {
        ++loops_;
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
        --loops_;
    }

    size_t MarkPosition() const {
        for (size_t i = stack_.size(); i-- > 0;) {
            if (stack_[i].type == Type::Mark) {
                return i;
            }
        }
        Decline();
    }

    void PushReal(double v) {
        if (!std::isfinite(v)) {
            Decline();
        }
        Push(Object::Real(v));
    }

    void PushDict(std::shared_ptr<Dict> dict) {
        Object d;
        d.type = Type::Dict;
        d.dict = std::move(dict);
        Push(std::move(d));
    }

    void Arithmetic(Op op) {
        const Object b = Pop();
        const Object a = Pop();
        if (!a.IsNumber() || !b.IsNumber()) {
            Decline();
        }
        if (a.type == Type::Integer && b.type == Type::Integer) {
            const int64_t r = op == OpAdd   ? a.integer + b.integer
                              : op == OpSub ? a.integer - b.integer
                                            : a.integer * b.integer;
            if (r >= INT32_MIN && r <= INT32_MAX) {
                Push(Object::Int(r));
                return;
            }
        }
        const double x = a.Number();
        const double y = b.Number();
        PushReal(op == OpAdd ? x + y : op == OpSub ? x - y : x * y);
    }

    static bool Equal(const Object& a, const Object& b) {
        if (a.IsNumber() && b.IsNumber()) {
            return a.Number() == b.Number();
        }
        const bool textA = a.type == Type::Name || a.type == Type::String;
        const bool textB = b.type == Type::Name || b.type == Type::String;
        if (textA && textB) {
            return KeyOf(a) == KeyOf(b);
        }
        if (a.type != b.type) {
            return false;
        }
        switch (a.type) {
        case Type::Boolean:
            return a.boolean == b.boolean;
        case Type::Null:
        case Type::Mark:
            return true;
        case Type::Dict:
            return a.dict == b.dict;
        case Type::Array:
            return a.items == b.items && a.offset == b.offset;
        case Type::Operator:
            return a.op == b.op;
        case Type::File:
            return a.file == b.file;
        default:
            return false;
        }
    }

    std::vector<std::pair<std::shared_ptr<Dict>, Dict>> Snapshot() {
        std::vector<std::pair<std::shared_ptr<Dict>, Dict>> s;
        for (const auto& d : dicts_) {
            if (d != system_) {
                Charge(d->size() * sizeof(Object));
                s.emplace_back(d, *d);
            }
        }
        return s;
    }

    // ---- matrices --------------------------------------------------------------------------

    Matrix ToMatrix(const Object& o) const {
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

    static Object FromMatrix(const Matrix& m) {
        return Object::Array({Object::Real(m.a), Object::Real(m.b), Object::Real(m.c),
                              Object::Real(m.d), Object::Real(m.e), Object::Real(m.f)},
                             false);
    }

    // Fills the matrix operand on the stack with `m` and leaves it there.
    void FillMatrix(const Matrix& m) {
        Object& o = Top();
        if (o.type != Type::Array || o.length != 6 || probing_) {
            Decline();
        }
        const Object values = FromMatrix(m);
        for (size_t i = 0; i < 6; ++i) {
            o.MutableItem(i) = values.Item(i);
        }
    }

    // translate, scale and rotate with a matrix operand change that matrix, not the CTM.
    bool MatrixOperand() {
        if (!stack_.empty() && stack_.back().type == Type::Array) {
            matrixOperand_ = Pop();
            return true;
        }
        return false;
    }

    // translate and scale: their operands x y set two entries of an identity matrix.
    void TransformByPair(double Matrix::*x, double Matrix::*y) {
        Matrix m;
        const bool onto = MatrixOperand();
        m.*y = PopNumber();
        m.*x = PopNumber();
        Transform(m, onto);
    }

    void Transform(const Matrix& m, bool onto) {
        if (onto) {
            Object target = matrixOperand_;
            if (target.length != 6 || probing_) {
                Decline();
            }
            const Object values = FromMatrix(m);
            for (size_t i = 0; i < 6; ++i) {
                target.MutableItem(i) = values.Item(i);
            }
            Push(std::move(target));
            return;
        }
        gs_.ctm = m.Then(gs_.ctm);
    }

    static Matrix Rotation(double degrees) {
        // Multiples of 90 degrees exactly, so that a turned image stays axis-aligned.
        const double turns = degrees / 90.0;
        if (std::fabs(turns - std::round(turns)) < 1e-12 && std::fabs(turns) < 1e9) {
            const int q = static_cast<int>(((static_cast<int64_t>(std::round(turns)) % 4) + 4) % 4);
            static constexpr double kCos[] = {1, 0, -1, 0};
            static constexpr double kSin[] = {0, 1, 0, -1};
            return {kCos[q], kSin[q], -kSin[q], kCos[q], 0, 0};
        }
        if (!std::isfinite(degrees)) {
            Decline();
        }
        const double r = degrees * M_PI / 180.0;
        return {std::cos(r), std::sin(r), -std::sin(r), std::cos(r), 0, 0};
    }

    // ---- paths and clipping ----------------------------------------------------------------

    std::array<double, 2> OnPage(double x, double y) const {
        const Matrix& m = gs_.ctm;
        return {m.a * x + m.c * y + m.e, m.b * x + m.d * y + m.f};
    }

    void PathTo(int op, double x, double y) {
        Path& p = gs_.path;
        const bool relative = op == OpRMoveTo || op == OpRLineTo;
        if (relative) {
            if (!p.open) {
                Decline();
            }
            x += p.x;
            y += p.y;
        }
        if (op == OpMoveTo || op == OpRMoveTo) {
            if (!p.points.empty()) {
                p.simple = false; // a second subpath
            }
        } else if (!p.open) {
            Decline();
        }
        if (p.points.size() >= 8) {
            p.simple = false;
        } else {
            p.points.push_back(OnPage(x, y));
        }
        p.open = true;
        p.x = x;
        p.y = y;
    }

    Box UserRect(double x0, double y0, double x1, double y1) const {
        Path p;
        p.points = {OnPage(x0, y0), OnPage(x1, y0), OnPage(x1, y1), OnPage(x0, y1)};
        return RectangleOf(p);
    }

    // The path as an axis-aligned rectangle on the page, or Declined.
    static Box RectangleOf(const Path& p) {
        auto points = p.points;
        if (points.size() == 5 && points[4] == points[0]) {
            points.pop_back();
        }
        if (!p.simple || points.size() != 4) {
            Decline();
        }
        Box b{points[0][0], points[0][1], points[0][0], points[0][1]};
        for (const auto& q : points) {
            b.x0 = std::min(b.x0, q[0]);
            b.y0 = std::min(b.y0, q[1]);
            b.x1 = std::max(b.x1, q[0]);
            b.y1 = std::max(b.y1, q[1]);
        }
        // Every corner on the box's corners, each edge along an axis.
        for (size_t i = 0; i < 4; ++i) {
            const auto& q = points[i];
            const auto& r = points[(i + 1) % 4];
            const bool onX = q[0] == b.x0 || q[0] == b.x1;
            const bool onY = q[1] == b.y0 || q[1] == b.y1;
            if (!onX || !onY || (q[0] != r[0] && q[1] != r[1])) {
                Decline();
            }
        }
        if (!(b.x1 > b.x0 && b.y1 > b.y0)) {
            Decline();
        }
        return b;
    }

    void ClipTo(const Box& b) {
        if (probing_) {
            Decline();
        }
        if (!gs_.clipped) {
            gs_.clip = b;
            gs_.clipped = true;
            return;
        }
        gs_.clip = {std::max(gs_.clip.x0, b.x0), std::max(gs_.clip.y0, b.y0),
                    std::min(gs_.clip.x1, b.x1), std::min(gs_.clip.y1, b.y1)};
    }

    // ---- colour ----------------------------------------------------------------------------

    static ColorSpace DeviceSpace(const Object& o) {
        std::string name;
        if (o.type == Type::Name) {
            name = o.name;
        } else if (o.type == Type::Array && o.length == 1 && o.Item(0).type == Type::Name) {
            name = o.Item(0).name;
        } else {
            Decline();
        }
        if (name == "DeviceGray") {
            return ColorSpace::Gray;
        }
        if (name == "DeviceRGB") {
            return ColorSpace::Rgb;
        }
        if (name == "DeviceCMYK") {
            return ColorSpace::Cmyk;
        }
        Decline();
    }

    void SetColorSpace(const Object& o) {
        Color c;
        if (o.type == Type::Array && o.length == 4 && o.Item(0).type == Type::Name &&
            o.Item(0).name == "Indexed") {
            c.space = ColorSpace::Indexed;
            c.base = DeviceSpace(o.Item(1));
            const Object& hival = o.Item(2);
            const Object& lookup = o.Item(3);
            if (hival.type != Type::Integer || hival.integer < 0 || hival.integer > 4095 ||
                lookup.type != Type::String) {
                Decline();
            }
            c.hival = static_cast<int>(hival.integer);
            const size_t need =
                static_cast<size_t>(c.hival + 1) * static_cast<size_t>(ComponentsOf(c.base));
            if (lookup.length < need) {
                Decline();
            }
            c.lookup.assign(lookup.Data(), lookup.Data() + need);
        } else {
            c.space = DeviceSpace(o);
            if (c.space == ColorSpace::Cmyk) {
                c.value[3] = 1;
            }
        }
        gs_.color = std::move(c);
    }

    std::array<uint8_t, 3> CurrentRgb() const {
        const Color& c = gs_.color;
        const auto& v = c.value;
        switch (c.space) {
        case ColorSpace::Gray:
            return {Unit(v[0]), Unit(v[0]), Unit(v[0])};
        case ColorSpace::Rgb:
            return {Unit(v[0]), Unit(v[1]), Unit(v[2])};
        case ColorSpace::Cmyk:
            return {Unit(1 - std::min(1.0, v[0] + v[3])), Unit(1 - std::min(1.0, v[1] + v[3])),
                    Unit(1 - std::min(1.0, v[2] + v[3]))};
        case ColorSpace::Indexed:
            break;
        }
        Decline();
    }

    // ---- files -----------------------------------------------------------------------------

    // The position where an operator reading currentfile starts: the tokenizer has consumed
    // the white-space character after the last token.
    uint64_t FilePosition() const { return text_.Position(); }

    void FilterOperator() {
        const Object nameObject = PopType(Type::Name);
        Raster::FilterStep step;
        const std::string& name = nameObject.name;
        if (name == "ASCIIHexDecode" || name == "AHx") {
            step.kind = FilterKind::AsciiHex;
        } else if (name == "ASCII85Decode" || name == "A85") {
            step.kind = FilterKind::Ascii85;
        } else if (name == "RunLengthDecode" || name == "RL") {
            step.kind = FilterKind::RunLength;
        } else if (name == "LZWDecode" || name == "LZW") {
            step.kind = FilterKind::Lzw;
        } else if (name == "FlateDecode" || name == "Fl") {
            step.kind = FilterKind::Flate;
        } else if (name == "DCTDecode" || name == "DCT") {
            step.kind = FilterKind::Dct;
        } else {
            Decline();
        }
        if (!stack_.empty() && stack_.back().type == Type::Dict) {
            const Object parms = Pop();
            ReadDecodeParms(*parms.dict, step);
        }
        const Object source = PopType(Type::File);
        if (source.file->filters.size() >= 8) {
            Decline();
        }
        Object f;
        f.type = Type::File;
        f.file = std::make_shared<FileChain>(*source.file);
        f.file->filters.push_back(step);
        Push(std::move(f));
    }

    static void ReadDecodeParms(const Dict& parms, Raster::FilterStep& step) {
        for (const auto& [key, value] : parms) {
            if (key == "Predictor" || key == "Colors" || key == "BitsPerComponent" ||
                key == "Columns" || key == "EarlyChange") {
                if (value.type != Type::Integer || value.integer < 0 || value.integer > 1 << 20) {
                    Decline();
                }
                const int v = static_cast<int>(value.integer);
                if (key == "Predictor") {
                    step.predictor = v;
                } else if (key == "Colors") {
                    step.colors = v;
                } else if (key == "BitsPerComponent") {
                    step.bitsPerComponent = v;
                } else if (key == "Columns") {
                    step.columns = v;
                } else {
                    step.earlyChange = v;
                }
            } else if (step.kind == FilterKind::Dct &&
                       (key == "ColorTransform" || key == "QFactor")) {
                continue; // the decoder follows the stream's own markers
            } else {
                Decline();
            }
        }
    }

    // readhexstring and readstring: on a data procedure being examined, the read is recorded;
    // otherwise (a colour map or a parameter read from the file) it reads the bytes.
    void ReadOperator(bool hex) {
        Object str = PopType(Type::String);
        const Object file = PopType(Type::File);
        if (!file.file->filters.empty()) {
            ReadThroughTextFilter(str, *file.file);
            return;
        }
        if (probing_) {
            probeReads_.push_back({hex, str});
            Push(str);
            Push(Object::Bool(true));
            return;
        }
        if (painted_) {
            Decline();
        }
        size_t filled = 0;
        uint8_t* out = str.MutableData();
        int high = -1;
        while (filled < str.length) {
            Step();
            const int c = text_.Get();
            if (c < 0) {
                break;
            }
            if (!hex) {
                out[filled++] = static_cast<uint8_t>(c);
                continue;
            }
            const int v = (c >= '0' && c <= '9')   ? c - '0'
                          : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                          : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                   : -1;
            if (v < 0) {
                continue;
            }
            if (high < 0) {
                high = v;
            } else {
                out[filled++] = static_cast<uint8_t>(high * 16 + v);
                high = -1;
            }
        }
        const bool full = filled == str.length;
        str.length = filled;
        Push(std::move(str));
        Push(Object::Bool(full));
    }

    // readstring through one ASCII85 or ASCIIHex filter on the file (ImageMagick's colour map):
    // followed only when the text up to the filter's end marker fills the string exactly, so
    // that the file goes on after the marker however far the interpreter's filter read ahead.
    void ReadThroughTextFilter(Object& str, const FileChain& chain) {
        if (probing_ || painted_ || chain.filters.size() != 1 ||
            (chain.filters[0].kind != FilterKind::Ascii85 &&
             chain.filters[0].kind != FilterKind::AsciiHex)) {
            Decline();
        }
        const Object data = chain.filters[0].kind == FilterKind::Ascii85
                                ? tokens_.ReadAscii85String()
                                : tokens_.ReadHexString();
        Charge(data.length);
        if (data.length != str.length) {
            Decline();
        }
        std::copy(data.Data(), data.Data() + data.length, str.MutableData());
        Push(std::move(str));
        Push(Object::Bool(true));
    }

    void ReadLineOperator() {
        Object str = PopType(Type::String);
        const Object file = PopType(Type::File);
        // After the image too: the lines it reads (pdftops' skip to its end marker) are text
        // passed over, not program run.
        if (!file.file->filters.empty() || probing_) {
            Decline();
        }
        size_t filled = 0;
        bool ended = false;
        while (true) {
            Step();
            const int c = text_.Get();
            if (c < 0) {
                break;
            }
            if (c == '\n' || c == '\r') {
                if (c == '\r' && text_.Peek() == '\n') {
                    text_.Get();
                }
                ended = true;
                break;
            }
            if (filled >= str.length) {
                Decline(); // rangecheck
            }
            str.MutableData()[filled++] = static_cast<uint8_t>(c);
        }
        str.length = filled;
        Push(std::move(str));
        Push(Object::Bool(ended));
    }

    void TokenOperator() {
        Object str = Pop();
        if (str.type == Type::File) {
            Decline();
        }
        if (str.type != Type::String) {
            Decline();
        }
        StringText text(str.Data(), str.length);
        Tokenizer tokens(text);
        Tokenizer::Token t = tokens.Next();
        switch (t.kind) {
        case Tokenizer::Kind::End:
            Push(Object::Bool(false));
            return;
        case Tokenizer::Kind::ProcEnd:
            Decline();
        case Tokenizer::Kind::ProcBegin:
            t.object = ScanProcedure(tokens, 1);
            break;
        case Tokenizer::Kind::ImmediateName: {
            t.object = LookupImmediate(t.object.name);
            break;
        }
        case Tokenizer::Kind::Object:
            break;
        }
        const size_t used = static_cast<size_t>(text.Position());
        str.offset += used;
        str.length -= used;
        Push(std::move(str));
        Push(std::move(t.object));
        Push(Object::Bool(true));
    }

    // ---- images ----------------------------------------------------------------------------

    struct ImageArgs {
        int64_t width = 0;
        int64_t height = 0;
        int64_t bits = 0;
        Matrix matrix;
        std::vector<Object> sources;
        bool multiple = false;
        bool hasDecode = false;
        std::vector<double> decode;
        bool polarity = false; // imagemask: true paints the 1 samples
    };

    void ColorImageOperator(int depth) {
        const int64_t ncomp = PopInt();
        const bool multi = PopBool();
        if (ncomp != 1 && ncomp != 3 && ncomp != 4) {
            Decline();
        }
        ImageArgs args;
        const size_t nsources = multi ? static_cast<size_t>(ncomp) : 1;
        args.sources.resize(nsources);
        for (size_t i = nsources; i-- > 0;) {
            args.sources[i] = Pop();
        }
        args.multiple = multi;
        args.matrix = ToMatrix(Pop());
        args.bits = PopInt();
        args.height = PopInt();
        args.width = PopInt();
        Color color;
        color.space = ncomp == 1   ? ColorSpace::Gray
                      : ncomp == 3 ? ColorSpace::Rgb
                                   : ColorSpace::Cmyk;
        Paint(args, color, false, depth);
    }

    void ImageOperator(bool mask, int depth) {
        ImageArgs args;
        Color color;
        if (!stack_.empty() && stack_.back().type == Type::Dict) {
            const Object d = Pop();
            ReadImageDict(*d.dict, args, mask);
            color = gs_.color;
        } else {
            args.sources.push_back(Pop());
            args.matrix = ToMatrix(Pop());
            if (mask) {
                args.polarity = PopBool();
                args.bits = 1;
            } else {
                args.bits = PopInt();
            }
            args.height = PopInt();
            args.width = PopInt();
        }
        Paint(args, color, mask, depth);
    }

    static int64_t DictInt(const Dict& d, const char* key) {
        const auto it = d.find(key);
        if (it == d.end() || it->second.type != Type::Integer) {
            Decline();
        }
        return it->second.integer;
    }

    void ReadImageDict(const Dict& d, ImageArgs& args, bool mask) {
        for (const auto& [key, value] : d) {
            if (key != "ImageType" && key != "Width" && key != "Height" &&
                key != "BitsPerComponent" && key != "Decode" && key != "ImageMatrix" &&
                key != "DataSource" && key != "MultipleDataSources" && key != "Interpolate") {
                Decline();
            }
        }
        if (DictInt(d, "ImageType") != 1) {
            Decline();
        }
        args.width = DictInt(d, "Width");
        args.height = DictInt(d, "Height");
        args.bits = mask ? 1 : DictInt(d, "BitsPerComponent");
        if (mask && d.count("BitsPerComponent") != 0 && DictInt(d, "BitsPerComponent") != 1) {
            Decline();
        }
        const auto im = d.find("ImageMatrix");
        const auto ds = d.find("DataSource");
        if (im == d.end() || ds == d.end()) {
            Decline();
        }
        args.matrix = ToMatrix(im->second);
        const auto multi = d.find("MultipleDataSources");
        if (multi != d.end()) {
            if (multi->second.type != Type::Boolean) {
                Decline();
            }
            args.multiple = multi->second.boolean;
        }
        if (args.multiple) {
            if (ds->second.type != Type::Array || ds->second.exec) {
                Decline();
            }
            for (size_t i = 0; i < ds->second.length; ++i) {
                args.sources.push_back(ds->second.Item(i));
            }
        } else {
            args.sources.push_back(ds->second);
        }
        const auto decode = d.find("Decode");
        if (decode != d.end()) {
            if (decode->second.type != Type::Array || decode->second.length > 8) {
                Decline();
            }
            args.hasDecode = true;
            for (size_t i = 0; i < decode->second.length; ++i) {
                if (!decode->second.Item(i).IsNumber()) {
                    Decline();
                }
                args.decode.push_back(decode->second.Item(i).Number());
            }
        } else if (!mask) {
            Decline(); // the dictionary form needs it
        }
        if (mask) {
            // Decode [0 1] paints the 0 samples, [1 0] the 1 samples.
            if (args.decode.size() == 2 && args.decode[0] == 1 && args.decode[1] == 0) {
                args.polarity = true;
            } else if (args.decode.size() == 2 && args.decode[0] == 0 && args.decode[1] == 1) {
                args.polarity = false;
            } else {
                Decline();
            }
            args.hasDecode = false;
        }
    }

    ImageSource ClassifySource(const Object& source, int depth) {
        ImageSource s;
        if (source.type == Type::File) {
            s.kind = SourceKind::File;
            s.filters = source.file->filters;
            return s;
        }
        if (!source.IsProcedure()) {
            Decline();
        }
        if (IsRunLengthRead(source, s)) {
            return s;
        }
        // Runs the procedure once, reads recorded rather than made: it must read one string
        // from the program's own file and leave exactly that string.
        const size_t height = stack_.size();
        probing_ = true;
        probeReads_.clear();
        const int loops = std::exchange(loops_, 0); // no `exit` out of the procedure
        RunProcedure(source, depth + 1);
        loops_ = loops;
        probing_ = false;
        if (stack_.size() != height + 1 || probeReads_.size() != 1) {
            Decline();
        }
        const Object result = Pop();
        const Object& read = probeReads_[0].second;
        if (result.type != Type::String || result.bytes != read.bytes ||
            result.offset != read.offset || result.length != read.length || read.length == 0) {
            Decline();
        }
        s.kind = probeReads_[0].first ? SourceKind::ReadHexString : SourceKind::ReadString;
        s.chunkBytes = static_cast<uint32_t>(read.length);
        return s;
    }

    // The text of a procedure, white space made single, for comparing it with a known one.
    static void AppendText(const Object& o, std::string& out, int depth) {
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

    std::string TextOf(const char* name) const {
        const Object* v = Lookup(name);
        std::string out;
        if (v != nullptr && v->IsProcedure()) {
            AppendText(*v, out, 0);
        }
        return out;
    }

    // pnmtops -rle: `{ STR readstring }` where its prologue's readstring fills STR from
    // run-length records in hexadecimal, read one string's worth at a time (its writer ends a
    // run at every string's end). That is the file through ASCIIHex and RunLength, dealt out a
    // string at a time.
    bool IsRunLengthRead(const Object& proc, ImageSource& s) const {
        static const std::string kReadString =
            "{ dup length 0 { 3 copy exch 1 index sub getinterval ~readrlestring add 2 copy le { "
            "exit } if } loop pop pop }";
        static const std::string kReadRle =
            "{ /rlestr exch def currentfile ~rlestr1 readhexstring pop 0 get dup 127 le { "
            "currentfile ~rlestr 0 4 3 roll 1 add getinterval readhexstring pop length } { 257 "
            "exch sub dup currentfile ~rlestr1 readhexstring pop 0 get exch 0 exch 1 exch 1 sub { "
            "~rlestr exch 2 index put } for pop } ifelse }";
        if (proc.length != 2 || proc.Item(0).type != Type::Name || !proc.Item(0).exec ||
            proc.Item(1).type != Type::Name || proc.Item(1).name != "readstring") {
            return false;
        }
        const Object* str = Lookup(proc.Item(0).name);
        const Object* one = Lookup("rlestr1");
        if (str == nullptr || str->type != Type::String || str->length == 0 || one == nullptr ||
            one->type != Type::String || one->length != 1 || TextOf("readstring") != kReadString ||
            TextOf("readrlestring") != kReadRle) {
            return false;
        }
        s.kind = SourceKind::ReadString;
        s.chunkBytes = static_cast<uint32_t>(str->length);
        s.filters = {Raster::FilterStep{}, Raster::FilterStep{}};
        s.filters[0].kind = FilterKind::AsciiHex;
        s.filters[1].kind = FilterKind::RunLength;
        return true;
    }

    // Whether `plan`, painted at `toPage`, is the next band of the picture painted so far: the
    // same kind of samples read the same way, placed right under the last band's rows (writers
    // that paint a picture a few rows at a time, each band with data of its own).
    bool ContinuesPicture(const ImagePlan& plan, const Matrix& toPage) const {
        const ImagePlan& first = found_.bands.front();
        if (plan.width != first.width || plan.bitsPerComponent != first.bitsPerComponent ||
            plan.space != first.space || plan.base != first.base || plan.hival != first.hival ||
            plan.lookup != first.lookup || plan.hasDecode != first.hasDecode ||
            plan.decode != first.decode || plan.mask || first.mask ||
            plan.sources.size() != first.sources.size()) {
            return false;
        }
        for (size_t i = 0; i < plan.sources.size(); ++i) {
            const ImageSource& a = plan.sources[i];
            const ImageSource& b = first.sources[i];
            if (a.kind != b.kind || a.chunkBytes != b.chunkBytes ||
                a.filters.size() != b.filters.size()) {
                return false;
            }
        }
        const Matrix& m = last_;
        const double scale =
            std::max({std::fabs(m.a), std::fabs(m.b), std::fabs(m.c), std::fabs(m.d)});
        auto near = [scale](double x, double y) { return std::fabs(x - y) <= scale * 1e-6; };
        const double h = found_.bands.back().height;
        return near(toPage.a, m.a) && near(toPage.b, m.b) && near(toPage.c, m.c) &&
               near(toPage.d, m.d) && near(toPage.e, m.c * h + m.e) &&
               near(toPage.f, m.d * h + m.f);
    }

    void Paint(const ImageArgs& args, const Color& color, bool mask, int depth) {
        if (shown_ || probing_) {
            Decline(); // an image on a second page, or one inside a data procedure
        }
        if (args.width <= 0 || args.height <= 0 || args.width > INT32_MAX ||
            args.height > INT32_MAX || args.width * args.height > (int64_t{1} << 40)) {
            Decline(); // far past any pixel limit: the sizes below stay in 64 bits
        }
        if (args.bits != 1 && args.bits != 2 && args.bits != 4 && args.bits != 8 &&
            args.bits != 12 && args.bits != 16) {
            Decline();
        }
        ImagePlan plan;
        plan.width = static_cast<uint32_t>(args.width);
        plan.height = static_cast<uint32_t>(args.height);
        plan.bitsPerComponent = static_cast<int>(args.bits);
        plan.space = mask ? ColorSpace::Gray : color.space;
        if (!mask && color.space == ColorSpace::Indexed) {
            plan.base = color.base;
            plan.hival = color.hival;
            plan.lookup = color.lookup;
        }
        const int components = ComponentsOf(plan.space);
        if (args.multiple && args.sources.size() != static_cast<size_t>(components)) {
            Decline();
        }
        if (args.hasDecode) {
            if (args.decode.size() != static_cast<size_t>(2 * components)) {
                Decline();
            }
            plan.hasDecode = true;
            std::copy(args.decode.begin(), args.decode.end(), plan.decode.begin());
        }
        if (mask) {
            plan.mask = true;
            plan.maskPaints = args.polarity;
            plan.maskColor = CurrentRgb();
        }
        for (const Object& source : args.sources) {
            plan.sources.push_back(ClassifySource(source, depth));
        }
        for (const ImageSource& s : plan.sources) {
            if ((s.kind == SourceKind::File) != (plan.sources[0].kind == SourceKind::File)) {
                Decline();
            }
        }
        if (plan.sources.size() > 1 && plan.sources[0].kind == SourceKind::File) {
            Decline(); // separate filtered files over one text: not followed
        }
        if (std::fabs(args.matrix.Determinant()) < 1e-300) {
            Decline();
        }
        // The data starts where the interpreter's file position is now: past the white-space
        // character that ended the last token read, or where the last read from the file ended.
        const uint64_t start = FilePosition();
        plan.dataOffset = start;
        plan.dataFollowsToken = false;
        const uint64_t end = FindDataEnd(plan, start, reader_);
        const Matrix toPage = args.matrix.Inverse().Then(gs_.ctm);
        if (painted_ && !ContinuesPicture(plan, toPage)) {
            Decline(); // a second painting operator
        }
        if (found_.bands.size() >= kMaxBands) {
            Decline();
        }
        if (gs_.clipped) {
            // The clip must leave the band whole.
            const double w = plan.width;
            const double h = plan.height;
            const double xs[] = {toPage.e, toPage.a * w + toPage.e, toPage.c * h + toPage.e,
                                 toPage.a * w + toPage.c * h + toPage.e};
            const double ys[] = {toPage.f, toPage.b * w + toPage.f, toPage.d * h + toPage.f,
                                 toPage.b * w + toPage.d * h + toPage.f};
            const double tolerance = 1e-6 * (std::fabs(gs_.clip.x1) + std::fabs(gs_.clip.y1) + 1);
            for (size_t i = 0; i < 4; ++i) {
                if (!(xs[i] >= gs_.clip.x0 - tolerance && xs[i] <= gs_.clip.x1 + tolerance &&
                      ys[i] >= gs_.clip.y0 - tolerance && ys[i] <= gs_.clip.y1 + tolerance)) {
                    Decline();
                }
            }
        }
        if (!painted_) {
            found_.imageToPage = toPage;
        }
        last_ = toPage;
        found_.bands.push_back(std::move(plan));
        painted_ = true;
        // The program goes on after the data.
        text_.Seek(end);
    }

    StreamReader& reader_;
    FileText text_;
    Tokenizer tokens_;
    Objects stack_;
    std::shared_ptr<Dict> system_, global_, user_, status_;
    std::vector<std::shared_ptr<Dict>> dicts_;
    std::vector<std::weak_ptr<Dict>> dictArena_;
    std::vector<std::weak_ptr<Objects>> arrayArena_;
    Graphics gs_;
    std::vector<Graphics> graphics_;
    std::vector<std::vector<std::pair<std::shared_ptr<Dict>, Dict>>> saves_;
    Object matrixOperand_;
    uint64_t steps_ = 0;
    uint64_t allocated_ = 0;
    int loops_ = 0;
    bool probing_ = false;
    std::vector<std::pair<bool, Object>> probeReads_;
    bool painted_ = false;
    bool shown_ = false;
    Matrix last_; // the last band's placement
    PaintedImage found_;
};

} // namespace

PaintedImage EvaluateProgram(StreamReader& reader) {
    Evaluator evaluator(reader);
    return evaluator.Run();
}

} // namespace Pixmora::Kernel::Codecs::Siblings::Program
