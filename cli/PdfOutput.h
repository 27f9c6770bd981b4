#pragma once

#include "cli/CommandLine.h"

#include <string>

namespace PixmoraCli {

// IN as a one-page PDF file, the bytes of OUT: a page the codecs read without the renderer (a
// raster EPS, a page of one image the native path decodes with its own compression), or a PNG
// or PNM picture, becomes an image drawn losslessly over the page (the EPS's box, else the
// picture at --dpi, default 72), a page of one JPEG image (DCTDecode) keeping that JPEG data as
// it is, placed where the EPS places it; any other page goes to gs's pdfwrite in the renderer's
// sandbox, cropped to the EPS's box. CliError on failure. `codec` gets what read IN ("PDF" for a
// page written by gs).
std::string PdfOfInput(const std::string& in, const CommandLine& line, std::string& codec);

} // namespace PixmoraCli
