#pragma once

#include "cli/BitmapRows.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace PixmoraCli {

// A one-page PDF file that holds the picture losslessly as one image (8-bit grey, RGB or CMYK
// for four components, 1-bit grey for black and white; Flate through zlib with PNG's up predictor)
// drawn over the whole page of `widthPoints` x `heightPoints`. CliError (for `name`) when zlib
// fails.
std::string PdfOfPicture(const BitmapRows& rows, double widthPoints, double heightPoints,
                         const std::string& name);

// A one-page PDF file of `widthPoints` x `heightPoints` holding the JPEG data `jpeg` as it is
// (/DCTDecode, `components` 1 grey or 3 RGB), drawn through `matrix` (PDF's image unit square to
// the page, in points).
std::string PdfOfJpeg(std::string_view jpeg, uint32_t width, uint32_t height, int components,
                      const double (&matrix)[6], double widthPoints, double heightPoints);

} // namespace PixmoraCli
