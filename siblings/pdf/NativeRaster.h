#pragma once

#include "host/FileInfo.h"
#include "host/Records.h"
#include "siblings/pdf/page/DscComments.h"
#include "siblings/pdf/program/ProgramReader.h"
#include "siblings/pdf/raster/ImageDecoder.h"
#include "siblings/pdf/raster/ImagePlan.h"
#include "support/StreamReader.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Pixmora::Kernel::Codecs::Siblings {

// A page that paints exactly one image, read without the renderer: its plan (or the plans of its
// bands, top first) and the shape the decoder delivers (the image's own samples, one per pixel,
// as the page turns them; all bands' rows).
struct NativeImage {
    std::vector<Raster::ImagePlan> bands;
    // The page: the decoded picture with the white `margins` around it.
    Raster::DecodedShape shape;
    Program::PageMargins margins;
    // Why the native path declined the page, when it did ("operator 'show' paints text").
    std::string declineReason;
};

// True when the program of `reader` paints one image the decoder can deliver within the
// kernel's pixel limit; false sends the file to the renderer, unchanged, with the reason in
// `image.declineReason` and in LastNativeDecline().
bool ReadNativeImage(StreamReader& reader, const PostScriptFacts& facts, NativeImage& image);

// The reason of this thread's last native decline, empty after a native answer: for the
// description's and the error message's text.
const std::string& LastNativeDecline();

// FILEINFO::Compression for a plan: the innermost compression of the data ("Flate", "DCT",
// "RunLength", "LZW"), else "ASCII85" for data that is only ASCII85 text, else "None" (raw
// bytes and hexadecimal text). With one source per component, the first source's.
std::string CompressionOf(const Raster::ImagePlan& plan);

// Fills the description of the page from the image.
void DescribeNativeImage(const NativeImage& image, const PostScriptFacts& facts, FILEINFO& info);

// Decodes the image and hands its rows to the kernel's load callback.
int32_t LoadNativeImage(const NativeImage& image, StreamReader& reader, LOADDISPATCH& dispatch);

} // namespace Pixmora::Kernel::Codecs::Siblings
