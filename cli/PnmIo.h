#pragma once

#include "cli/BitmapRows.h"
#include "cli/ImageHeader.h"
#include "host/Bitmap.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace PixmoraCli {

enum class PnmType { Pbm, Pgm, Ppm, Pam };

// Reads a PBM, PGM, PPM (plain or raw, P1 to P6) or PAM (P7) file, maxval up to 65535, into
// `bitmap`: bilevel as 1 bit with a black-and-white palette, grey as 8 bits with a grey palette,
// colour as 24 bits and PAM with alpha or four components as 32 bits, top row first, red first.
// Malformed or truncated input and images above KernelSettings::MaxPixels raise CliError.
void ReadPnm(const std::string& path, Pixmora::Kernel::BitmapHandle& bitmap);

// The header of a PNM file as ReadPnm would load it; CliError when it is malformed.
ImageHeader DescribePnm(const std::string& path);

// The type a bitmap is naturally written as: PBM for black and white, PGM for grey, PPM for
// colour, PAM for four components.
PnmType NaturalPnmType(const BitmapRows& rows);

// Writes the rows as a raw PNM of `type`: PBM black where the grey level is below 128, PGM grey
// levels, PPM colour, PAM in the bitmap's natural tuple type. CliError (RESULT_FILE_WRITE) when
// a write fails; `name` names the file in messages.
void WritePnm(std::FILE* out, const BitmapRows& rows, PnmType type, const std::string& name);
// The size of the file WritePnm writes.
uint64_t PnmFileSize(const BitmapRows& rows, PnmType type);

} // namespace PixmoraCli
