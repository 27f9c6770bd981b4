#pragma once

#include "container/BoundingBoxComments.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace PixmoraCli {

// What info --json tells of an EPS file beyond the codec's description, from the file's head
// alone (its first EPS_FACTS_HEAD bytes of PostScript): the box comments, the DSC fields it
// gives, its previews.
inline constexpr size_t EPS_FACTS_HEAD = 256 * 1024;

struct EpsPreviewFact {
    std::string kind;    // "tiff", "wmf", "epsi"
    uint64_t length = 0; // bytes as stored
    uint32_t width = 0;  // EPSI only: as its %%BeginPreview line says
    uint32_t height = 0;
    uint32_t depth = 0;
};

struct EpsFacts {
    bool eps = false; // a DOS EPS file or PostScript text
    bool dos = false;
    std::optional<Pixmora::Kernel::Codecs::Container::PointBox> box;
    std::optional<Pixmora::Kernel::Codecs::Container::PointBox> hiresBox;
    std::vector<std::pair<std::string, std::string>> dsc; // Creator, Title, ... as present
    std::vector<EpsPreviewFact> previews;
};

// Nothing is raised: a file that cannot be read, or is no EPS, gives eps == false.
EpsFacts ReadEpsFacts(const std::string& path);

} // namespace PixmoraCli
