#pragma once

#include "container/BoundingBoxComments.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace PixmoraCli {

// What the PDF codec's program reader finds on a page that paints exactly one image the decoder
// takes and whose data holds at least its first row, read with no interpreter, under the native
// load's bounds (its work budget, the render time limit). Unlike the native load it needs no
// bounding box and takes any affine placement: the callers here place the image themselves.
class NativePage {
public:
    // The page of `postScript` (copied); Found() tells whether it is such a page.
    explicit NativePage(std::string_view postScript);
    ~NativePage();
    NativePage(const NativePage&) = delete;
    NativePage& operator=(const NativePage&) = delete;

    bool Found() const;

    // The image's corners through its image-to-page matrix, in points, snapped to millionths so
    // that arithmetic noise does not push a whole point outward.
    Pixmora::Kernel::Codecs::Container::PointBox PlacedBox() const;

    // When the image is baseline or progressive JPEG data (DCTDecode, under at most ASCII85 or
    // hexadecimal text) in grey or RGB with the default Decode: that data as the file holds it,
    // from its SOI to its EOI marker, with the matrix that draws it on a page whose lower left
    // corner is `origin`'s (PDF's unit square, first row on top, to points).
    struct Jpeg {
        std::string bytes;
        uint32_t width = 0;
        uint32_t height = 0;
        int components = 0;
        double matrix[6] = {};
    };
    std::optional<Jpeg> JpegData(double originX, double originY);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// NativePage(postScript).PlacedBox() when Found(): the tight box of a page of one image.
std::optional<Pixmora::Kernel::Codecs::Container::PointBox>
NativePageBox(std::string_view postScript);

} // namespace PixmoraCli
