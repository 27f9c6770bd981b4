/*
 * Picks the values of wanted header comments out of PostScript text. One pass over the lines fills
 * a slot for each wanted name and stops at %%EndComments or at the first line that is no header
 * comment. A second pass over the slots puts the found values in the order of the names.
 */
#include "container/DscComments.h"

#include "container/EpsiPreview.h"

#include <optional>

namespace Pixmora::Kernel::Codecs::Container {

namespace {

constexpr size_t VALUE_MAX = 1024;

std::string_view Trimmed(std::string_view text) {
    const size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos) {
        return {};
    }
    const size_t end = text.find_last_not_of(" \t");
    return text.substr(begin, end - begin + 1);
}

} // namespace

std::vector<std::pair<std::string, std::string>>
ReadDscComments(std::string_view postScript, const std::vector<std::string_view>& names) {
    std::vector<std::optional<std::string>> values(names.size());
    for (size_t at = 0; at < postScript.size();) {
        size_t end = postScript.find_first_of("\r\n", at);
        if (end == std::string_view::npos) {
            end = postScript.size();
        }
        const std::string_view line = postScript.substr(at, end - at);
        if (at != 0 && !IsHeaderComment(line)) {
            break;
        }
        if (line.substr(0, 13) == "%%EndComments") {
            break;
        }
        for (size_t i = 0; i < names.size(); ++i) {
            const std::string key = "%%" + std::string(names[i]) + ":";
            // The colon is part of the key, so "Title" does not match "%%TitleFont:". A filled
            // slot is skipped, which keeps the first of repeated comments even when its value is
            // empty.
            if (!values[i] && line.substr(0, key.size()) == key) {
                values[i] = std::string(Trimmed(line.substr(key.size())).substr(0, VALUE_MAX));
            }
        }
        at = end;
        // "\r\n" is passed as one break; a lone "\r" or "\n" also ends a line.
        if (at < postScript.size() && postScript[at] == '\r') {
            ++at;
        }
        if (at < postScript.size() && postScript[at] == '\n') {
            ++at;
        }
    }
    std::vector<std::pair<std::string, std::string>> found;
    for (size_t i = 0; i < names.size(); ++i) {
        if (values[i]) {
            found.emplace_back(std::string(names[i]), *values[i]);
        }
    }
    return found;
}

} // namespace Pixmora::Kernel::Codecs::Container
