#pragma once

#include "siblings/pdf/raster/ImagePlan.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace Pixmora::Kernel::Codecs {
class StreamReader;
}

namespace Pixmora::Kernel::Codecs::Siblings::Program {

// Photoshop's `%ImageData: columns rows depth mode pad-channels block-size encoding "start"`
// comment: what the file says its picture is, ahead of the program that paints it.
struct ImageDataComment {
    uint32_t columns = 0;
    uint32_t rows = 0;
    int depth = 0;
    int mode = 0; // 1 grey (or bitmap at depth 1), 2 Lab, 3 RGB, 4 CMYK
};

// The comment among the comment lines that open the file (it stands before the first line of
// program); none when it is missing or does not read as numbers.
std::optional<ImageDataComment> FindImageDataComment(StreamReader& reader);

// Whether the picture the program paints (its bands, top first) is the one the comment
// describes: its columns, rows, depth and channels.
bool AgreesWith(const ImageDataComment& comment, const std::vector<Raster::ImagePlan>& bands);

} // namespace Pixmora::Kernel::Codecs::Siblings::Program
