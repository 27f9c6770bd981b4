/*
 * Stores definitions in arrival order and indexes them by views into their own stored names, so a
 * name must not change once indexed.
 */
#include "inspect/DefinitionTable.h"

#include "inspect/StatementScanner.h"

#include <cstring>
#include <new>

namespace Pixmora::Kernel::Codecs {

bool DefinitionTable::Add(const char* text, size_t length) {
    // A full table drops the text yet reports success, since false means only a failed allocation.
    if (Full()) {
        return true;
    }
    try {
        if (entries_.capacity() < CAPACITY) {
            entries_.reserve(CAPACITY);
        }
        Definition definition;
        definition.text.assign(text, length);
        char word[EPS_WORD_SIZE] = {};
        definition.hasName = EpsGetWord(definition.text.c_str(), word, 1) == 1;
        if (definition.hasName) {
            definition.name = word;
        }
        entries_.push_back(std::move(definition));
        const Definition& stored = entries_.back();
        if (stored.hasName) {
            try {
                // A repeated name keeps its earlier index: after "w 5" and "w 7", w still finds "w
                // 5". The key views the stored entry, as the local one has been moved from.
                first_.try_emplace(std::string_view(stored.name),
                                   static_cast<int32_t>(entries_.size() - 1));
                if (!stored.name.empty()) {
                    firstBytes_[static_cast<uint8_t>(stored.name[0])] = 1;
                }
            } catch (const std::bad_alloc&) {
                // Nothing was indexed, so removing the entry keeps both containers in step.
                entries_.pop_back();
                return false;
            }
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool DefinitionTable::ReplaceLast(const std::string& text) {
    if (entries_.empty()) {
        return true;
    }
    try {
        entries_.back().text = text;
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

int32_t DefinitionTable::FindStored(std::string_view name) const {
    const auto found = first_.find(name);
    return found != first_.end() ? found->second : -1;
}

const char* DefinitionTable::Body(const Definition& definition) {
    const char* text = definition.text.c_str();
    // "w 640" gives "640"; without a blank the result points at the terminator. It points into the
    // definition's text, so ReplaceLast on that entry may invalidate it.
    const char* blank = std::strchr(text, ' ');
    return blank != nullptr ? blank + 1 : text + definition.text.size();
}

} // namespace Pixmora::Kernel::Codecs
