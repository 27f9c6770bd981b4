/*
 * Builds JSON by appending to strings, with no tree in between. JsonString quotes and escapes
 * text, asking Utf8SequenceLength which bytes may pass unchanged. JsonObject keeps its text open
 * in text_: each Add method calls Key first and then appends one value, while Text() closes a
 * copy, so members can still be added afterwards. AddRaw and JsonArray insert their input as it
 * is, so callers must hand them finished JSON; that is how objects and arrays nest.
 */
#include "cli/JsonWriter.h"

#include <cmath>
#include <cstdio>

namespace PixmoraCli {

namespace {

// The length of the valid UTF-8 sequence at `p` (at most `left` bytes), or 0 when there is none:
// no overlong forms, no surrogates, nothing above U+10FFFF.
size_t Utf8SequenceLength(const unsigned char* p, size_t left) {
    const unsigned char b = p[0];
    size_t length;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        // The second byte has a narrower range after four lead bytes: E0 80 and F0 80 would start
        // overlong forms, ED A0 a surrogate (U+D800), and F4 90 a value above U+10FFFF.
        if (b == 0xE0) {
            low = 0xA0;
        } else if (b == 0xED) {
            high = 0x9F;
        }
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        if (b == 0xF0) {
            low = 0x90;
        } else if (b == 0xF4) {
            high = 0x8F;
        }
    } else {
        return 0;
    }
    // The length is tested first, so p[1] and later bytes are read only when they lie inside the
    // text.
    if (left < length || p[1] < low || p[1] > high) {
        return 0;
    }
    for (size_t i = 2; i < length; ++i) {
        if (p[i] < 0x80 || p[i] > 0xBF) {
            return 0;
        }
    }
    return length;
}

} // namespace

std::string JsonString(std::string_view text) {
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t size = text.size();
    for (size_t i = 0; i < size;) {
        const unsigned char c = p[i];
        if (c >= 0x80) {
            const size_t length = Utf8SequenceLength(p + i, size - i);
            if (length == 0) {
                // Only one byte is skipped, so a cut-off E2 82 at the end gives two replacements,
                // and a quote after a stray lead byte is still escaped.
                out += "\\ufffd";
                ++i;
            } else {
                out.append(reinterpret_cast<const char*>(p + i), length);
                i += length;
            }
            continue;
        }
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20 || c == 0x7F) {
                out += "\\u00";
                out += HEX[c >> 4];
                out += HEX[c & 0x0F];
            } else {
                out += static_cast<char>(c);
            }
        }
        ++i;
    }
    out += '"';
    return out;
}

void JsonObject::Key(std::string_view key) {
    // text_ starts as "{", so anything longer already holds a member and needs a comma.
    if (text_.size() > 1) {
        text_ += ',';
    }
    text_ += JsonString(key);
    text_ += ':';
}

JsonObject& JsonObject::AddString(std::string_view key, std::string_view value) {
    Key(key);
    text_ += JsonString(value);
    return *this;
}

JsonObject& JsonObject::AddNumber(std::string_view key, int64_t value) {
    Key(key);
    text_ += std::to_string(value);
    return *this;
}

JsonObject& JsonObject::AddStringOrNull(std::string_view key,
                                        const std::optional<std::string>& valueOrNull) {
    Key(key);
    text_ += valueOrNull ? JsonString(*valueOrNull) : "null";
    return *this;
}

JsonObject& JsonObject::AddBool(std::string_view key, bool value) {
    Key(key);
    text_ += value ? "true" : "false";
    return *this;
}

JsonObject& JsonObject::AddDecimal(std::string_view key, double value, int decimals) {
    Key(key);
    // The key is already written, so a value must follow, and JSON has no literal for infinity or
    // NaN.
    if (!std::isfinite(value)) {
        text_ += "null";
        return *this;
    }
    text_ += DecimalText(value, decimals);
    return *this;
}

std::string DecimalText(double value, int decimals) {
    char number[64];
    std::snprintf(number, sizeof number, "%.*f", decimals, value);
    std::string text = number;
    // Without a point the zeros are significant: 100 with 0 decimals must not shrink to 1.
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') {
            text.pop_back();
        }
        if (text.back() == '.') {
            text.pop_back();
        }
    }
    // A small negative value can round to zero: -0.0001 with 3 decimals prints "-0.000", is
    // trimmed to "-0" and ends as "0".
    return text == "-0" ? "0" : text;
}

JsonObject& JsonObject::AddRaw(std::string_view key, std::string_view json) {
    Key(key);
    text_ += json;
    return *this;
}

std::string JsonArray(const std::vector<std::string>& items) {
    std::string text = "[";
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) {
            text += ',';
        }
        text += items[i];
    }
    return text + "]";
}

} // namespace PixmoraCli
