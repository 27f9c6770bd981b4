/*
 * Turns ASCII85 text back into bytes for the encoder and save tests, with nullopt for text it
 * refuses. Five digits make four bytes, and a last group of n digits makes n - 1.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace PixmoraTest {

// ASCII85Decode as PostScript reads it: whitespace skipped, 'z' four zeros, "~>" the end.
inline std::optional<std::vector<uint8_t>> DecodeAscii85(const std::string& text) {
    std::vector<uint8_t> out;
    uint32_t group[5];
    size_t n = 0;
    size_t i = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n' || c == ' ') {
            continue;
        }
        if (c == '~') {
            break;
        }
        if (c == 'z' && n == 0) {
            out.insert(out.end(), 4, 0);
            continue;
        }
        if (c < '!' || c > 'u') {
            return std::nullopt;
        }
        group[n++] = static_cast<uint32_t>(c - '!');
        if (n == 5) {
            uint64_t word = 0;
            for (uint32_t d : group) {
                word = word * 85 + d;
            }
            // Five digits reach 85^5 - 1, which needs the 64-bit word: "s8W-!" is exactly
            // 0xFFFFFFFF, and one more is refused.
            if (word > UINT32_MAX) {
                return std::nullopt;
            }
            for (int k = 3; k >= 0; --k) {
                out.push_back(static_cast<uint8_t>(word >> (8 * k)));
            }
            n = 0;
        }
    }
    // Without "~" the loop ends at the text's end and this comparison fails. One digit alone holds
    // no whole byte.
    if (text.compare(i, 2, "~>") != 0 || n == 1) {
        return std::nullopt;
    }
    if (n > 0) {
        // Padding with the top digit keeps the wanted bytes: "5l" gives 0x41, where zeros would
        // give 0x40.
        for (size_t k = n; k < 5; ++k) {
            group[k] = 84;
        }
        uint64_t word = 0;
        for (uint32_t d : group) {
            word = word * 85 + d;
        }
        for (size_t k = 0; k < n - 1; ++k) {
            out.push_back(static_cast<uint8_t>(word >> (8 * (3 - k))));
        }
    }
    return out;
}

} // namespace PixmoraTest
