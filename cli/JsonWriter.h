#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
    JsonObject& AddBool(std::string_view key, bool value);
    // A number with up to `decimals` places, trailing zeros dropped; null when not finite.
    JsonObject& AddDecimal(std::string_view key, double value, int decimals = 3);
    // `json` as it is: an object's Text(), or an array JsonArray() made.
    JsonObject& AddRaw(std::string_view key, std::string_view json);
    // The object's text, without a line break.
    std::string Text() const { return text_ + "}"; }

private:
    void Key(std::string_view key);
    std::string text_ = "{";
};

// `value` with up to `decimals` places, trailing zeros (and a trailing point) dropped: "2.5",
// "3"; for JSON and PDF numbers. `value` must be finite.
std::string DecimalText(double value, int decimals);

// "[a,b,...]" of JSON texts as they are.
std::string JsonArray(const std::vector<std::string>& items);

} // namespace PixmoraCli
