#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace PixmoraTest {

// Image rows as the writer lays them out: upper-case digits, lines of 120 digits, each row
// ending with a line of its own (an empty one when its length is a multiple of 60 bytes).
inline std::string HexRows(const std::vector<std::vector<uint8_t>>& rows) {
    const char* digits = "0123456789ABCDEF";
    std::string text;
    for (const std::vector<uint8_t>& row : rows) {
        size_t onLine = 0;
        for (uint8_t byte : row) {
            text += digits[byte >> 4];
            text += digits[byte & 15];
            if (++onLine == 60) {
                text += "\r\n";
                onLine = 0;
            }
        }
        text += "\r\n";
    }
    return text;
}

// Rows of `width` bytes with values that differ from row to row and column to column.
inline std::vector<std::vector<uint8_t>> PatternRows(size_t width, size_t height) {
    std::vector<std::vector<uint8_t>> rows(height, std::vector<uint8_t>(width));
    for (size_t y = 0; y < height; ++y) {
        for (size_t x = 0; x < width; ++x) {
            rows[y][x] = static_cast<uint8_t>(x * 7 + y * 13 + (x * y) / 3);
        }
    }
    return rows;
}

} // namespace PixmoraTest
