#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace PixmoraCli {

// `text` as a JSON string literal, quotes included. Quotes, backslashes and control bytes are
// escaped; valid UTF-8 passes as it is, and every byte that is not part of a valid UTF-8
// sequence becomes U+FFFD, so that the output is always valid JSON (file names on POSIX are
// bytes, not text).
std::string JsonString(std::string_view text);

// Builds one JSON object on one line, members in the order they are added.
class JsonObject {
public:
    JsonObject& AddString(std::string_view key, std::string_view value);
    JsonObject& AddNumber(std::string_view key, int64_t value);
    JsonObject& AddStringOrNull(std::string_view key,
                                const std::optional<std::string>& valueOrNull);
    // The object's text, without a line break.
    std::string Text() const { return text_ + "}"; }

private:
    void Key(std::string_view key);
    std::string text_ = "{";
};

} // namespace PixmoraCli
