#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Pixmora::Kernel::Codecs::Container {

// A box in PostScript points: lower left and upper right corners.
struct PointBox {
    double llx = 0;
    double lly = 0;
    double urx = 0;
    double ury = 0;
    double Width() const { return urx - llx; }
    double Height() const { return ury - lly; }
};

// The %%HiResBoundingBox (with `hires`) or %%BoundingBox of PostScript text: the header's, or,
// when the header says "(atend)", the trailer's last. nullopt when there is none or it does
// not hold four numbers with a positive width and height.
std::optional<PointBox> ReadBoxComment(std::string_view postScript, bool hires);
// The picture's box: the %%HiResBoundingBox when it reads, else the %%BoundingBox.
std::optional<PointBox> ReadPictureBox(std::string_view postScript);

// "%%BoundingBox: 0 0 100 50": the whole points around `box`.
std::string BoundingBoxLine(const PointBox& box);
// "%%HiResBoundingBox: 0.000 0.000 99.500 50.250": thousandths, rounded outward.
std::string HiResBoundingBoxLine(const PointBox& box);

// `postScript` with its %%BoundingBox and %%HiResBoundingBox comments (in the header and in the
// trailer, "(atend)" ones included) replaced by these values, and those the header lacks added
// after its first line. Every other byte stays as it is.
std::string WithBoxComments(std::string_view postScript, const PointBox& box);

} // namespace Pixmora::Kernel::Codecs::Container
