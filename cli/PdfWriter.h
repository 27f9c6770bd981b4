#pragma once

#include "cli/BitmapRows.h"

#include <string>

namespace PixmoraCli {

// A one-page PDF file that holds the picture losslessly as one image (8-bit grey, RGB or CMYK
// for four components, 1-bit grey for black and white; Flate through zlib with PNG's up predictor)
// drawn over the whole page of `widthPoints` x `heightPoints`. CliError (for `name`) when zlib
// fails.
std::string PdfOfPicture(const BitmapRows& rows, double widthPoints, double heightPoints,
                         const std::string& name);

} // namespace PixmoraCli
