#include "inspect/DefinitionTable.h"

#include "codec/EpsConstants.h"
#include "inspect/StatementScanner.h"

#include <cstring>
#include <new>

namespace Pixmora::Kernel::Codecs {

bool DefinitionTable::Add(const char* text, size_t length) {
    if (Full()) {
        return true;
    }
    try {
        if (entries_.capacity() == 0) {
            entries_.reserve(CAPACITY); // one allocation for the table itself
        }
        Definition definition;
        definition.text.assign(text, length);
        char word[EPS_WORD_SIZE] = {};
        definition.hasName = EpsGetWord(definition.text.c_str(), word, 1) == 1;
        if (definition.hasName) {
            definition.name = word;
        }
        entries_.push_back(std::move(definition));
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

int32_t DefinitionTable::Find(const char* name) const {
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].hasName && entries_[i].name == name) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

const char* DefinitionTable::Body(const Definition& definition) {
    const char* text = definition.text.c_str();
    const char* blank = std::strchr(text, ' ');
    return blank != nullptr ? blank + 1 : text + definition.text.size();
}

} // namespace Pixmora::Kernel::Codecs
