#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Pixmora::Kernel::Codecs {

// The definitions met in a PostScript header, in file order. Each is kept as its text (name, a
// separator and the body) with its name, the text's first word cut as a word buffer cuts it.
class DefinitionTable {
public:
    static constexpr size_t CAPACITY = 500;

    DefinitionTable() = default;
    // The index refers into the entries: the table stays where it was made.
    DefinitionTable(const DefinitionTable&) = delete;
    DefinitionTable& operator=(const DefinitionTable&) = delete;

    struct Definition {
        std::string text;
        std::string name;
        bool hasName = false; // an empty text has no first word and is never found
    };

    // Appends a copy of `text` unless the table is full. false when it cannot be allocated.
    bool Add(const char* text, size_t length);
    // Replaces the text of the last definition, keeping its name. false when it cannot be
    // allocated.
    bool ReplaceLast(const std::string& text);
    bool Full() const { return entries_.size() >= CAPACITY; }
    size_t Size() const { return entries_.size(); }

    // The index of the first definition whose name is `name` exactly, or -1.
    int32_t Find(std::string_view name) const {
        if (!name.empty() && !MayBeginAName(static_cast<uint8_t>(name[0]))) {
            return -1;
        }
        return FindStored(name);
    }
    const Definition& At(size_t index) const { return entries_[index]; }
    // false when no stored name begins with `first`: then no word that does is found.
    bool MayBeginAName(uint8_t first) const { return firstBytes_[first] != 0; }

    // The part of a definition after its name and the separator that follows; empty when there
    // is none.
    static const char* Body(const Definition& definition);

private:
    int32_t FindStored(std::string_view name) const;

    // Reserved at CAPACITY on the first Add and never grown past it, so that the names the
    // index refers to stay where they are.
    std::vector<Definition> entries_;
    // Each name's first definition: a header may be looked up thousands of times per statement.
    std::unordered_map<std::string_view, int32_t> first_;
    // The first bytes of the names stored, so that most words (numbers above all) are turned
    // away without hashing them.
    std::array<uint8_t, 256> firstBytes_{};
};

} // namespace Pixmora::Kernel::Codecs
