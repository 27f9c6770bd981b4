#pragma once

#include "container/BoundingBoxComments.h"

#include <optional>
#include <string_view>

namespace PixmoraCli {

// The box of a page that paints exactly one image the native path decodes, found with no
// interpreter: the image's four corners through its image-to-page matrix, in points, exact
// (snapped to millionths so that arithmetic noise does not push a whole point outward). Unlike
// the native load it needs no bounding box and takes any affine placement, since only the corners
// count. nullopt for any other page (the program reader declines, the decoder would not take the
// image, or its data holds less than one row): that page's box is the renderer's to find.
std::optional<Pixmora::Kernel::Codecs::Container::PointBox>
NativePageBox(std::string_view postScript);

} // namespace PixmoraCli
