/*
 * Expands a template in one pass from left to right, stopping at the first failure with -1; the
 * output may then be partly written and gets no terminating zero, so callers must check the result
 * before using the text.
 */
#include "format/LineFormat.h"

#include <charconv>

namespace Pixmora::Kernel::Codecs {

int32_t EpsFormatLine(char* out, size_t capacity, const char* format,
                      std::initializer_list<int64_t> values) {
    if (out == nullptr || capacity == 0 || format == nullptr) {
        return -1;
    }
    // One byte is always kept for the terminating zero.
    char* const end = out + capacity - 1;
    char* pos = out;
    const int64_t* value = values.begin();
    for (const char* f = format; *f != '\0'; ++f) {
        if (*f != '%') {
            if (pos == end) {
                return -1;
            }
            *pos++ = *f;
            continue;
        }
        ++f;
        if (*f == '%') {
            if (pos == end) {
                return -1;
            }
            *pos++ = '%';
            continue;
        }
        // A lone '%' at the end of the template also fails here, before the loop could step past
        // its zero.
        if ((*f != 'u' && *f != 'd') || value == values.end()) {
            return -1;
        }
        // The casts keep the low 32 bits: -1 under "%u" gives 4294967295.
        const auto result = *f == 'u' ? std::to_chars(pos, end, static_cast<uint32_t>(*value))
                                      : std::to_chars(pos, end, static_cast<int32_t>(*value));
        if (result.ec != std::errc{}) {
            return -1;
        }
        pos = result.ptr;
        ++value;
    }
    *pos = '\0';
    return static_cast<int32_t>(pos - out);
}

} // namespace Pixmora::Kernel::Codecs
