#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Pixmora::Kernel::Codecs {

// The definitions met in a PostScript header, in file order. Each is kept as its text (name, a
// separator and the body) with its name, the text's first word cut as a word buffer cuts it.
class DefinitionTable {
public:
    static constexpr size_t CAPACITY = 500;

    struct Definition {
        std::string text;
        std::string name;
        bool hasName = false; // an empty text has no first word and is never found
    };

    // Appends a copy of `text`. false when it cannot be allocated; a definition beyond
    // CAPACITY is not stored and counts as added.
    bool Add(const char* text, size_t length);
    // Replaces the text of the last definition, keeping its name. false when it cannot be
    // allocated.
    bool ReplaceLast(const std::string& text);
    bool Full() const { return entries_.size() >= CAPACITY; }
    size_t Size() const { return entries_.size(); }

    // The index of the first definition whose name is `name` exactly, or -1.
    int32_t Find(const char* name) const;
    const Definition& At(size_t index) const { return entries_[index]; }

    // The part of a definition after its name and the separator that follows; empty when there
    // is none.
    static const char* Body(const Definition& definition);

private:
    std::vector<Definition> entries_;
};

} // namespace Pixmora::Kernel::Codecs
