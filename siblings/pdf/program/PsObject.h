#pragma once

#include "siblings/pdf/raster/ImagePlan.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Pixmora::Kernel::Codecs::Siblings::Program {

// The values the program reader's evaluator works with: a small subset of PostScript's objects.
// Strings and arrays share their storage as PostScript's do (a `def`ed string filled by
// `readhexstring` is the same string the procedure pushes), with an offset and a length for the
// sub-ranges `getinterval` makes.

enum class Type { Null, Integer, Real, Boolean, Name, String, Array, Dict, Mark, Operator, File };

struct Object;
using Bytes = std::vector<uint8_t>;
using Objects = std::vector<Object>;
using Dict = std::map<std::string, Object>;

// A file object: the program's own text (`currentfile`) read through a chain of decode filters.
struct FileChain {
    std::vector<Raster::FilterStep> filters;
};

struct Object {
    Type type = Type::Null;
    bool exec = false; // executable name, procedure or operator
    int64_t integer = 0;
    double real = 0;
    bool boolean = false;
    std::string name; // Name (the text), Operator (its name)
    int op = 0;       // Operator: its code
    std::shared_ptr<Bytes> bytes;
    std::shared_ptr<Objects> items;
    size_t offset = 0; // String and Array: the range of the shared storage
    size_t length = 0;
    std::shared_ptr<Dict> dict;
    std::shared_ptr<FileChain> file;

    static Object Int(int64_t v) {
        Object o;
        o.type = Type::Integer;
        o.integer = v;
        return o;
    }
    static Object Real(double v) {
        Object o;
        o.type = Type::Real;
        o.real = v;
        return o;
    }
    static Object Bool(bool v) {
        Object o;
        o.type = Type::Boolean;
        o.boolean = v;
        return o;
    }
    static Object Name(std::string text, bool executable) {
        Object o;
        o.type = Type::Name;
        o.name = std::move(text);
        o.exec = executable;
        return o;
    }
    static Object String(Bytes content) {
        Object o;
        o.type = Type::String;
        o.length = content.size();
        o.bytes = std::make_shared<Bytes>(std::move(content));
        return o;
    }
    static Object Array(Objects content, bool executable) {
        Object o;
        o.type = Type::Array;
        o.exec = executable;
        o.length = content.size();
        o.items = std::make_shared<Objects>(std::move(content));
        return o;
    }
    static Object Mark() {
        Object o;
        o.type = Type::Mark;
        return o;
    }

    bool IsNumber() const { return type == Type::Integer || type == Type::Real; }
    double Number() const { return type == Type::Integer ? static_cast<double>(integer) : real; }
    bool IsProcedure() const { return type == Type::Array && exec; }
    const uint8_t* Data() const { return bytes ? bytes->data() + offset : nullptr; }
    uint8_t* MutableData() { return bytes ? bytes->data() + offset : nullptr; }
    const Object& Item(size_t i) const { return (*items)[offset + i]; }
    Object& MutableItem(size_t i) { return (*items)[offset + i]; }
};

} // namespace Pixmora::Kernel::Codecs::Siblings::Program
