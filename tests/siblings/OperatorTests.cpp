// The evaluator's operators one by one: each program runs on the machine and leaves the operand
// stack written out, or declines (with the reason where it matters).

#include "SiblingTestSupport.h"

#include "siblings/pdf/program/Machine.h"
#include "siblings/pdf/program/Operators.h"
#include "support/StreamReader.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

namespace Pixmora::Kernel::Testing {
namespace {

using namespace Codecs;
using namespace Codecs::Siblings;
using Program::Object;
using Program::Type;

// Turns one object into text close to PostScript's own syntax, calling itself for the items of an
// array. The expected strings in the table are compared with this text character by character, so
// a change to a bracket, a space or a marker here changes what the cases must say. The `depth`
// argument is for the recursion; callers outside leave it at 0.
void Write(const Object& o, std::ostream& out, int depth = 0) {
    switch (o.type) {
    case Type::Integer:
        out << o.integer;
        break;
    case Type::Real:
        // The stream's default format keeps six significant digits: 2147483647 plus 1 comes out as
        // 2.14748e+09, and a grey of 0.3 held in single precision still reads 0.3. A whole real is
        // written without a decimal point, so `2 cvr` gives 2 just as an integer would; this text
        // alone cannot show which of the two types a result has.
        out << o.real;
        break;
    case Type::Boolean:
        out << (o.boolean ? "true" : "false");
        break;
    case Type::Name:
        // The slash marks a literal name. An executable one is written bare, which keeps `/x` and
        // `x` apart inside a procedure's braces.
        out << (o.exec ? "" : "/") << o.name;
        break;
    case Type::String:
        // The bytes are taken by length rather than up to a terminator, so zero bytes are written
        // too. Nothing is escaped: a string that holds a parenthesis is written with it as it is.
        out << "(" << std::string(reinterpret_cast<const char*>(o.Data()), o.length) << ")";
        break;
    case Type::Array:
        // Braces or brackets follow the executable flag alone, since a procedure and a plain array
        // share one type. That is how `{3}` and `[3]` stay distinct in an expected stack.
        out << (o.exec ? "{" : "[");
        // The depth test stops the descent, which would otherwise not end for an array that holds
        // itself, as PostScript allows. The outermost array is at depth 0, so four nested levels
        // show their items and an array at the fifth level appears as an empty pair of brackets
        // whatever it holds.
        for (size_t i = 0; i < o.length && depth < 4; ++i) {
            out << (i == 0 ? "" : " ");
            Write(o.Item(i), out, depth + 1);
        }
        out << (o.exec ? "}" : "]");
        break;
    case Type::Dict:
        // The contents are left out, so a case that cares about entries has to bring them to the
        // stack with `get`, `known` or `length`.
        out << "-dict-";
        break;
    case Type::Mark:
        out << "-mark-";
        break;
    case Type::Operator:
        // The dashes tell an operator object from a name that has yet to be looked up: `systemdict
        // /image get` leaves `--image--`, while a literal name would be `/image`.
        out << "--" << o.name << "--";
        break;
    case Type::File:
        out << "-file-";
        break;
    case Type::Null:
        out << "null";
        break;
    }
}

// The stack the program leaves, bottom first, or "declines: <reason>".
std::string Outcome(const std::string& program, const Program::EvaluatorLimits& limits = {}) {
    // The program is the whole file the machine reads, so `currentfile` goes on from the bytes
    // after the operator that asks for them. This is why some cases put data behind a newline: in
    // `currentfile 3 string readhexstring\n4142 43` the digits are read as data and never run as
    // numbers. The file, the reader and the machine are declared in the order in which each uses
    // the one before, so they are destroyed in the reverse order.
    WindowedFile file(Text(program), 0);
    StreamReader reader(file.Redirects(), file.Stream());
    Program::Machine machine(reader, limits);
    try {
        machine.Execute();
    } catch (const Program::Declined& d) {
        // Only the reason is returned; whatever the program had left on the stack by then is
        // dropped. Any exception of another type passes through and fails the test, so a decline
        // cannot be confused with some other error.
        return "declines: " + d.reason;
    }
    std::ostringstream out;
    // Index 0 is the bottom of the stack. Objects are separated by one space with none at the end,
    // and an empty stack gives an empty string, which is what the cases with the outcome ""
    // expect.
    for (size_t i = 0; i < machine.stack.size(); ++i) {
        out << (i == 0 ? "" : " ");
        Write(machine.stack[i], out);
    }
    return out.str();
}

// One row of the table. Each row gets a machine of its own, so a definition made by one program is
// not there for the next and rows can be moved or removed freely.
struct OperatorCase {
    const char* program;
    const char* outcome; // the stack, or "declines" (any reason), or "declines: <reason>"
};

// GoogleTest finds this overload by the argument's type and uses it to show the parameter, so a
// failing case is reported by its program text instead of as raw bytes.
void PrintTo(const OperatorCase& c, std::ostream* os) {
    *os << c.program;
}

// Some outcomes take a moment to see. `1 2 3 3 7 roll` turns three objects by 7, which is the same
// as by 1, and gives 3 1 2. `-7 2 idiv` cuts toward zero to -3, and `-2.5 round` goes up to -2. `0
// 1 1 4 {add} for` adds 1, 2, 3 and 4 to the 0 below and leaves 10. The `loop` programs without an
// `exit` can end only by a decline, so a operation charged too little makes such a row run long
// instead of failing at once. Neighbouring string literals join into one program or outcome.
const OperatorCase kCases[] = {
    // stack
    {"1 2 exch", "2 1"},
    {"1 2 3 2 copy", "1 2 3 2 3"},
    {"(a) (b) 2 copy", "(a) (b) (a) (b)"},
    {"[1] [2 3] copy", "[1]"},
    {"(ab) (xyz) copy (abc) dup 1 2 getinterval exch copy", "(ab) (bc)"},
    {"(abc) (x) copy", "declines: operator 'copy' into a string or array not followed"},
    {"<< >> << >> copy", "declines: operator 'copy' of a composite object"},
    {"7 8 9 2 index", "7 8 9 7"},
    {"1 2 3 3 1 roll", "3 1 2"},
    {"1 2 3 3 -1 roll", "2 3 1"},
    {"1 2 3 3 7 roll", "3 1 2"},
    {"1 2 4 1 roll", "declines"},
    {"1 2 clear 3 count", "3 1"},
    {"1 mark 2 3 counttomark", "1 -mark- 2 3 2"},
    {"1 mark 2 3 cleartomark", "1"},
    {"2 cleartomark", "declines"},
    {"pop", "declines: operator 'pop': operands not followed"},
    {"[ 1 [ 2 ] ]", "[1 [2]]"},
    {"<< /a 1 /b >>", "declines"},
    {"<< /a 1 /b 2 /a 3 >> /a get", "1"}, // the first of two equal keys, as the interpreter
    // arithmetic and logic
    {"2147483647 1 add", "2.14748e+09"},
    {"7 2 idiv -7 2 idiv 7 -2 mod", "3 -3 1"},
    {"1 0 idiv", "declines: division by zero"},
    {"1 0 div", "declines: division by zero"},
    {"1.5 2 div 3 neg -2.5 abs", "0.75 -3 2.5"},
    {"3.7 cvi -3.7 cvi 5 cvi", "3 -3 5"},
    {"3e10 cvi", "declines"},
    {"(5) cvi", "declines"},
    {"2 cvr", "2"},
    {"2.5 round -2.5 round 2.5 floor 2.5 ceiling -2.5 truncate 7 round", "3 -2 2 3 -2 7"},
    {"1 1.0 eq (ab) /ab eq [1] [1] eq 1 2 ne", "true true false true"},
    {"1 2 gt 2 2 ge 1 2 lt 3 2 le", "false true true false"},
    {"(a) 1 lt", "declines"},
    {"5 not true not", "-6 false"},
    {"12 10 and 12 10 or 12 10 xor true false or true true xor", "8 14 6 true false"},
    {"1 true and", "declines"},
    {"null true false", "null true false"},
    // control
    {"true {1} if false {2} if", "1"},
    {"false {1} {2} ifelse", "2"},
    {"1 {2} if", "declines"},
    {"{3} exec /add load 1 2 3 -1 roll exec", "3 3"},
    {"0 1 1 4 {add} for", "10"},
    {"1 0.5 2 {} for", "1 1.5 2"},
    {"3 -1 1 {} for", "3 2 1"},
    {"1 0 5 {} for", "declines: operator 'for' without an end"},
    {"3 {1} repeat", "1 1 1"},
    {"-1 {1} repeat", "declines"},
    {"0 {1 add dup 3 eq {exit} if} loop", "3"},
    {"exit", "declines: operator 'exit' outside a loop"},
    {"[1 2] {10 mul} forall (AB) {} forall", "10 20 65 66"},
    {"5 {} forall", "declines"},
    {"{1 2 add} stopped", "3 false"},
    {"{1 pop pop} stopped", "declines"},
    // dictionaries
    {"/a 1 def a /a load", "1 1"},
    {"/a where /b where", "false false"},
    {"/fill where exch pop", "true"},
    {"/a 1 def /a where {/a get} if", "1"},
    {"systemdict /show known systemdict /add known userdict /add known", "true true false"},
    {"3 dict dup /k 5 put /k get", "5"},
    {"3 dict /k get", "declines: operator 'get': key not found"},
    {"/d 2 dict def d /x 1 put d /x undef d /x known", "false"},
    {"systemdict /add undef", "declines"},
    {"/v 1 def 5 dict begin /v 2 store end v", "2"},
    {"/v 1 def 5 dict begin /v 2 def end v", "1"},
    {"countdictstack 5 dict begin countdictstack end countdictstack", "3 4 3"},
    {"end", "declines: operator 'end' without its 'begin'"},
    {"10 dict maxlength << /a 1 /b 2 >> maxlength", "1 2"},
    {"/add 1 def add", "1"},
    {"/f {add} bind def /add {sub} def 5 3 f", "8"},
    {"/x 7 def //x", "7"},
    {"//nothing", "declines: name 'nothing' is not known"},
    {"frobnicate", "declines: name 'frobnicate' is not known"},
    {"(x) show", "declines: operator 'show' paints text"},
    {"0 0 moveto 1 1 lineto stroke", "declines: operator 'stroke' paints a path"},
    // arrays and strings
    {"3 array length 4 string length /abc length", "3 4 3"},
    {"[1 2 3 4] 1 2 getinterval (hello) 1 3 getinterval", "[2 3] (ell)"},
    {"(abc) 2 2 getinterval", "declines"},
    {"/s (xxxx) def s 1 (ab) putinterval s", "(xabx)"},
    {"[1 2 3] aload", "1 2 3 [1 2 3]"},
    {"1 2 2 array astore", "[1 2]"},
    {"1 2 array astore", "declines"},
    {"[1] 0 get (A) 0 get", "1 65"},
    {"[1] 1 get", "declines"},
    {"/s (ab) def s 0 90 put s", "(Zb)"},
    {"/a cvx xcheck /a xcheck {1} xcheck {1} cvlit xcheck 1 xcheck", "true false true false false"},
    {"/add cvx exec", "declines"},
    {"1 2 /add cvx exec", "3"},
    {"(12 /x {3}) token pop exch token pop exch token pop exch token", "12 /x {3} false"},
    {"(abc) cvx exec", "declines: an executable file or string"},
    // files
    {"currentfile /Frob filter", "declines: filter 'Frob' not known"},
    {"currentfile status", "true"},
    {"currentfile closefile", "declines: operator 'closefile' before the image"},
    {"currentfile 3 string readhexstring\n4142 43", "(ABC) true"},
    {"currentfile 4 string readstring\nabcd", "(abcd) true"},
    {"currentfile 9 string readline\nab\n", "(ab) true"},
    {"currentfile 1 string readline\nabc\n", "declines"},
    // graphics state and matrices
    {"matrix", "[1 0 0 1 0 0]"},
    {"2 3 scale matrix currentmatrix", "[2 0 0 3 0 0]"},
    {"2 3 scale matrix defaultmatrix", "[1 0 0 1 0 0]"},
    {"[1 2 3 4 5 6] identmatrix", "[1 0 0 1 0 0]"},
    {"5 6 matrix translate 90 matrix rotate", "[1 0 0 1 5 6] [0 1 -1 0 0 0]"},
    {"[2 0 0 2 1 1] concat 3 3 scale matrix currentmatrix", "[6 0 0 6 1 1]"},
    {"2 2 scale gsave 3 3 scale grestore matrix currentmatrix", "[2 0 0 2 0 0]"},
    {"2 2 scale initgraphics matrix currentmatrix", "[1 0 0 1 0 0]"},
    {"[1 2 3] setmatrix", "declines"},
    {"[1 0 0 1 0 (x)] setmatrix", "declines"},
    {"/s save def /x 1 def s restore /x where", "false"},
    {"5 restore", "declines"},
    {"1 1 lineto", "declines: no current point"},
    {"0 0 moveto 10 0 rlineto 0 10 rlineto -10 0 rlineto closepath clip newpath", ""},
    {"0 0 moveto 10 10 lineto 0 10 lineto clip", "declines: a clip that is not a rectangle"},
    {"0 0 10 10 rectclip 0 0 0 10 rectclip", "declines: an empty clip"},
    {"2 setlinewidth [1 2] 0 setdash 1 setlinecap 1 setlinejoin 4 setmiterlimit", ""},
    // colour
    {"0.5 setgray 1 0 0 setrgbcolor 0 0 0 1 setcmykcolor", ""},
    {"0 0 1 setcmykcolor", "declines"},
    {"/DeviceCMYK setcolorspace 0 0 0 1 setcolor", ""},
    {"[/Indexed /DeviceRGB 1 <ff000000ff00>] setcolorspace 1 setcolor", ""},
    {"[/Indexed /DeviceRGB 1 <ff00>] setcolorspace", "declines"},
    {"/Pattern setcolorspace", "declines: colour space 'Pattern' not followed"},
    {"{} settransfer", ""},
    {"{1 exch sub} settransfer", "declines: a transfer function not followed"},
    // images and pages
    {"showpage", "declines: a page shown before the image"},
    {"<< /ImageType 1 /Width 1 /Height 1 /BitsPerComponent 8 /Foo 1 >> image",
     "declines: image dictionary key 'Foo' not followed"},
    {"1 1 8 [1 0 0 1 0 0] 5 image", "declines: an image data source not followed"},
    // work: each operation is charged by what it moves, compares or walks
    {"1 1 4000 {} for { 4000 1 roll } loop", "declines: step budget exhausted"},
    {"1 1 2000 {} for { 2000 copy 2000 {pop} repeat } loop", "declines: step budget exhausted"},
    {"/a 4000000 string def /b 4000000 string def { a b eq pop } loop",
     "declines: step budget exhausted"},
    {"/a 4000000 string def /b 4000000 string def { b 0 a putinterval } loop",
     "declines: step budget exhausted"},
    {"/a 4000000 string def a 1 def { a load pop } loop", "declines: step budget exhausted"},
    {"/a 4000 string def a cvn", "declines: name 'cvn' is not known"},
    // A long name is cut short in the reason.
    {"abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz",
     "declines: name 'abcdefghijklmnopqrstuvwxyzabcdefghijklmn...' is not known"},
    {"/a 4000000 string def { a 0 1 getinterval pop } loop", "declines: step budget exhausted"},
    {"{ [ 1 1 4000 {} for ] pop } loop", "declines"},
    {"1 1 4000 {} for { [ 4000 array aload pop ] pop } loop", "declines"},
    {"{ 60 { 1 dict begin } repeat 60 { end } repeat } loop", "declines: step budget exhausted"},
    // queries
    {"languagelevel currentpacking currentglobal", "3 false false"},
    {"vmstatus", "0 0 16777216"},
    // as the renderer answers them, with its single-precision grey
    {"currentgray 0.5 setgray currentgray 1 0 0 setrgbcolor currentgray", "0 0.5 0.3"},
    {"0.2 0.3 0.4 0.1 setcmykcolor currentgray 0.619 sub abs 1e-6 lt", "true"},
    {"1 1 1 1 setcmykcolor currentgray 0 currentgray ne", "0 false"},
    {"0 currenttransfer exec currenttransfer length", "0 0"},
    {"systemdict /currentgray get systemdict /image get", "--currentgray-- --image--"},
    {"statusdict /processcolors get exec systemdict /processcolors known", "3 false"},
    {"product version revision serialnumber", "(GPL Ghostscript) (3010) 10000 42"},
    {"/currentdistillerparams where /pdfmark where /deviceinfo where", "false false false"},
    // the renderer's own names: there, and declined where used
    {"/setoverprintmode where {pop true} {false} ifelse systemdict /.setoverprintmode known",
     "true true"},
    {"/setucacheparams where {pop true} {false} ifelse /frobnicate where", "true false"},
    {"1 setoverprintmode", ""},
    // settings that paint nothing, their operands checked as the renderer checks them
    {"[3 1] 0 setdash [] 0 setdash 2 setlinecap 0 setlinejoin 1 setmiterlimit true setoverprint",
     ""},
    {"[0 0] 0 setdash", "declines: a dash array of zero lengths"},
    {"false [1] setdash", "declines"},
    {"3 setlinecap", "declines: a line style out of range"},
    // Reals are single precision in the interpreter: past that, its limitcheck.
    {"3.4e38 pop 76e224", "declines: a number past the interpreter's range"},
    {"1.0 setlinejoin", "declines"},
    {"0.5 setmiterlimit", "declines: a miter limit below 1"},
    {"(x) setlinewidth", "declines"},
    {"/setoverprintmode where {pop 1 .setoverprintmode} if", "declines"},
    // resources the program defines and the CIDInit procedure set
    {"/CIDInit /ProcSet resourcestatus", "0 -1 true"},
    {"/CIDInit /ProcSet findresource /begincmap known /begincmap where", "true false"},
    {"/CIDInit /ProcSet findresource begin 2 begincodespacerange <00> <ff> endcodespacerange "
     "1 begincidrange <00> <ff> 0 endcidrange 0 usefont end",
     ""},
    {"/CIDInit /ProcSet findresource begin 1 begincidrange <00> <ff> endcidrange end",
     "declines: a CMap block of the wrong shape"},
    {"/CIDInit /ProcSet findresource begin 1 begincidrange <0000> <ff> 0 endcidrange end",
     "declines: a CMap range of codes that do not match"},
    {"/CIDInit /ProcSet findresource begin 1 begincodespacerange <ff> <00> endcodespacerange end",
     "declines: a CMap range of codes that do not match"},
    {"/CIDInit /ProcSet findresource begin 1 beginbfchar <01> /a endbfchar 1 begincidchar <01> "
     "(x) endcidchar end",
     "declines: a CMap entry of the wrong kind"},
    // A mapping built by endcmap takes CMap types 0 and 1 (a bare dictionary any type).
    {"/CIDInit /ProcSet findresource begin 10 dict begin begincmap /CMapType 2 def "
     "/CIDSystemInfo << /Registry (A) /Ordering (I) /Supplement 0 >> def endcmap "
     "/X currentdict /CMap defineresource pop end end",
     "declines: a CMap that is not a dictionary of its entries"},
    {"/CIDInit /ProcSet findresource begin 10 dict begin begincmap /CMapType 1 def "
     "/CIDSystemInfo << /Registry (A) /Ordering (I) /Supplement 0 >> def endcmap "
     "/X currentdict /CMap defineresource pop end end count",
     "0"},
    // endcmap takes away what its begincmap left: a second one, or one alone, is an error.
    {"/CIDInit /ProcSet findresource begin 10 dict begin begincmap endcmap begincmap endcmap "
     "end end count",
     "0"},
    {"/CIDInit /ProcSet findresource begin 10 dict begin begincmap endcmap endcmap end end",
     "declines: endcmap without its begincmap"},
    {"/CIDInit /ProcSet findresource begin 10 dict begin endcmap end end",
     "declines: endcmap without its begincmap"},
    // A CID past two bytes is the renderer's rangecheck; a range may run past them.
    {"/CIDInit /ProcSet findresource begin 1 begincidrange <0000> <0000> 65536 endcidrange end",
     "declines: a CMap entry of the wrong kind"},
    {"/CIDInit /ProcSet findresource begin 1 begincidrange <00> <ff> 65535 endcidrange end "
     "count",
     "0"},
    {"/X << /CMapType 1 /CIDSystemInfo << /Registry (A) /Ordering (I) /Supplement 0 >> >> "
     "/CMap defineresource pop /X /CMap findresource length /X /CMap resourcestatus",
     "2 0 -1 true"},
    {"/X << /CMapType 1 /CIDSystemInfo << /Registry (A) /Opdering (I) /Supplement 0 >> >> "
     "/CMap defineresource",
     "declines: a CMap that is not a dictionary of its entries"},
    {"/X 1 /CMap defineresource", "declines: a CMap that is not a dictionary of its entries"},
    // The renderer's rangechecks: a negative supplement, a writing mode other than 0 or 1.
    {"/X << /CMapType 1 /CIDSystemInfo << /Registry (A) /Ordering (I) /Supplement -1 >> >> "
     "/CMap defineresource",
     "declines: a CMap that is not a dictionary of its entries"},
    {"/X << /CMapType 1 /WMode 2 /CIDSystemInfo << /Registry (A) /Ordering (I) /Supplement 0 >> "
     ">> /CMap defineresource",
     "declines: a CMap that is not a dictionary of its entries"},
    {"/X << /CMapType 1 /WMode 1 /CIDSystemInfo << /Registry (A) /Ordering (I) /Supplement 0 >> "
     ">> /CMap defineresource length",
     "3"},
    {"/Identity-H /CMap resourcestatus", "declines"},
    {"/Times-Roman /Font findresource", "declines: resource category 'Font' not followed"},
    {"/Helvetica findfont 12 scalefont setfont true setpacking false setglobal flush", ""},
};

// The fixture holds nothing, because `Outcome` builds all the state a program needs and drops it
// again.
class Operators : public ::testing::TestWithParam<OperatorCase> {};

// Runs one row and checks its result in one of two ways, chosen by the expected text: a bare
// "declines" accepts any reason, while everything else, a decline with a reason included, must
// match in full.
TEST_P(Operators, LeaveTheirStackOrDecline) {
    const OperatorCase& c = GetParam();
    const std::string outcome = Outcome(c.program);
    // The conversion to std::string matters: comparing the two `const char*` values directly would
    // compare addresses, not characters.
    if (std::string(c.outcome) == "declines") {
        // Searching backwards from position 0 can match only at the very start, so this asks
        // whether the outcome begins with "declines". The outcome is added to the message because
        // the comparison itself would show only two numbers.
        EXPECT_EQ(outcome.rfind("declines", 0), 0u) << outcome;
    } else {
        EXPECT_EQ(outcome, c.outcome);
    }
}

// Each row becomes a test of its own, numbered by its place in the table, so a row put in the
// middle shifts the numbers of those after it. Add to the end if a test filter names rows by
// number.
INSTANTIATE_TEST_SUITE_P(Table, Operators, ::testing::ValuesIn(kCases));

// Past the deadline the program is declined, however little work it has done.
TEST(OperatorBudget, TheDeadlineEndsTheProgram) {
    // The limits start from their defaults and the deadline is set to the present moment, so it
    // has passed by the time the machine runs. The loop has no exit and keeps its stack level. The
    // expected reason also fixes an order: the clock has to be looked at before the default step
    // budget runs out.
    Program::EvaluatorLimits limits;
    limits.deadline = std::chrono::steady_clock::now();
    EXPECT_EQ(Outcome("{ 1 pop } loop", limits), "declines: time limit reached");
    // The budget grows with the file: a long program may do more.
    limits = {};
    // The fresh limits drop the expired deadline, which would otherwise end these runs too. With
    // nothing granted per byte the budget does not depend on the program's length, and the loop's
    // 2000 passes are more than 1000 units of work can cover.
    limits.baseWork = 1000;
    limits.workPerByte = 0;
    EXPECT_EQ(Outcome("1 1 2000 { pop } for", limits), "declines: step budget exhausted");
    // The same program again, with only this rate changed. Its text is 20 bytes long, so the rate
    // accounts for 20000 units, enough for 2000 passes of a single `pop`.
    limits.workPerByte = 1000;
    // Each pass pushes the loop's counter and pops it, so a run that reaches its end leaves an
    // empty stack and an empty outcome.
    EXPECT_EQ(Outcome("1 1 2000 { pop } for", limits), "");
}

// Each name is in one family's table once; the dispatch is built from those tables alone.
TEST(OperatorTables, EveryNameOnce) {
    // The set keeps views and not copies, so each insertion compares against characters that still
    // belong to the operator tables. After the loop only its size is read.
    std::set<std::string_view> names;
    for (const auto& entry : Program::AllOperators()) {
        // `insert` reports false in `second` when the name is already there. EXPECT lets the loop
        // go on, so one run lists all the repeated names and not just the first.
        EXPECT_TRUE(names.insert(entry.name).second) << entry.name;
        // An entry without a function would otherwise show only when some program called that
        // operator.
        EXPECT_NE(entry.run, nullptr) << entry.name;
        // A name must not have a function to run and also be listed among the operators that are
        // not emulated, as the two would give conflicting answers for it.
        EXPECT_EQ(Program::UnemulatedOperator(entry.name), nullptr) << entry.name;
    }
    // The checks in the loop all pass when there is nothing to loop over, so this lower bound
    // catches a family of operators that has dropped out of the list. At least 141 distinct names
    // are needed; adding operators does not disturb it, but removing some may.
    EXPECT_GT(names.size(), 140u);
}

} // namespace
} // namespace Pixmora::Kernel::Testing
