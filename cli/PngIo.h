#pragma once

#include "cli/BitmapRows.h"
#include "cli/ImageHeader.h"
#include "host/Bitmap.h"

#include <cstdio>
#include <string>

namespace PixmoraCli {

// The zlib level of written PNG files: a modest one, since speed matters more here than the
// last few per cent of size. Rows are filtered with the Up filter only.
inline constexpr int PNG_COMPRESSION_LEVEL = 3;

// Whether `bytes` (at least 8) begin with the PNG signature.
bool HasPngSignature(const unsigned char* bytes, size_t size);

// Reads a PNG file into `bitmap`, top row first: 1-bit grey as 1 bit with a black-and-white
// palette, other grey as 8 bits with a grey palette, a palette as 8 bits with that palette,
// colour as 24 bits (red first), anything with alpha or transparency as 32 bits RGBA; 16-bit
// samples are scaled to 8. CliError on failure, also for images above KernelSettings::MaxPixels.
void ReadPng(const std::string& path, Pixmora::Kernel::BitmapHandle& bitmap);

// The header of a PNG file as ReadPng would load it; CliError when it cannot be read.
ImageHeader DescribePng(const std::string& path);

// Writes the rows as PNG: black and white as 1-bit grey, other 1-bit images as a 1-bit palette,
// grey palettes as 8-bit grey, other palettes and 24 bits as RGB, 32 bits as RGBA with the
// fourth component as alpha; with a resolution (pixels per inch, both above 0), a pHYs chunk.
// CliError (RESULT_FILE_WRITE) when libpng fails.
void WritePng(std::FILE* out, const BitmapRows& rows, const std::string& name, double xDpi = 0,
              double yDpi = 0);

} // namespace PixmoraCli
