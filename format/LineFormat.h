#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace Pixmora::Kernel::Codecs {

// One line of the writer, its zero included.
inline constexpr size_t EPS_LINE_SIZE = 130;

// Expands a prologue template into `out` (capacity `capacity`, zero-terminated): "%%" gives one
// percent sign, "%u" the next value as a uint32, "%d" the next value as an int32, each in plain
// decimal. Independent of the locale. Returns the length written without the zero, or -1 when
// the text would not fit, the template holds another conversion, or a value is missing.
int32_t EpsFormatLine(char* out, size_t capacity, const char* format,
                      std::initializer_list<int64_t> values);

} // namespace Pixmora::Kernel::Codecs
