#pragma once

#include "siblings/pdf/page/DscComments.h"
#include "siblings/pdf/page/PageGeometry.h"
#include "siblings/pdf/program/Matrix.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Pixmora::Kernel::Codecs::Siblings {

// Where the one image of a page lands, as a first pass of the renderer reports it: its size in
// samples and the matrix from its own space (one unit a sample) to the page's default user space
// (points).
struct ImagePlacement {
    uint32_t width = 0;
    uint32_t height = 0;
    Program::Matrix toPage;
};

// The prologue of the pass. It redefines the painting operators in userdict (which -dSAFER
// allows, where systemdict is read-only): image, colorimage and imagemask, in both operand forms,
// paint on the null device, which reads their data, and then print their placement; a second
// image or any other painting (fill, stroke, show, ...) prints "paint" and quits, and so does the
// page's end ("end"). Every line it prints starts "PXM<token> "; the token is out of the
// program's reach, so a line the program prints itself does not count.
std::string PlacementPrologue(const std::string& token);

// Whether the program reader, declining a page for `declineReason`, ran it as far as an operator
// the pass takes for painting: the program paints something besides one image (before it, or
// instead of one), and the pass would answer no more than that.
bool PaintsBesidesOneImage(std::string_view declineReason);

// The prologue of a render that reports as the pass does while it draws the page unchanged: the
// painting and image operators call the real ones, and the report ends at the first "paint" or
// the page's end. ParsePlacement reads its output as the pass's.
std::string WatchPrologue(const std::string& token);

// A fresh token: 24 random letters and digits.
std::string PlacementToken();

// The placement from the pass's standard output: true when it reports exactly one image and no
// other painting, in lines that carry `token`.
bool ParsePlacement(std::string_view output, const std::string& token, ImagePlacement& placement);

// The page at the image's own resolution, one sample one pixel: `facts`' box (as
// PageForSettings takes it) at that resolution, or the image's extent itself when the box is
// within a point (or a pixel, when that is larger) of it on every side, so that the image comes
// out at exactly its width x height.
// The resolution is at most CodecSettings::PictureMaxDpi, and lowered where the page would hold
// more than CodecSettings::PictureMaxPixels: the file chose it. False for an image turned other
// than by quarter turns, of no area, past the kernel's pixel limit or at a resolution past any
// real use.
bool OwnSizePage(const ImagePlacement& placement, const PostScriptFacts& facts, PageGeometry& page);

// Whether the settings leave the resolution to the picture: no resolution set by the application,
// no fitting into a size and no scale.
bool ResolutionOpen();

// What the copy of a file given to the renderer tells, seen in pieces: whether the word "image"
// occurs (it ends colorimage and imagemask too; a program without it paints no image the pass
// could report) and a key of the content, under which the pass's answer is remembered.
class CopyScan {
public:
    void Feed(const uint8_t* data, size_t size);
    bool Found() const { return found_; }
    uint64_t Key() const { return key_ ^ size_; }

private:
    bool found_ = false;
    size_t matched_ = 0; // how much of the word the last bytes matched
    uint64_t key_ = 0;
    uint64_t size_ = 0;
};

// Runs the pass on the PostScript file `input` (whose copy `scan` saw) with the private
// directory `directory` and fills `page` when the file paints one image and nothing else. The pass
// takes at most min(the render time limit, 5 s), what is left of the call's deadline counting, and
// is not run once that has passed; any failure keeps the caller's page. The last few answers are
// remembered by the content's key, so that describing a file and then loading it runs the pass
// once (a pass that ran out of time, once within its call).
// Whether the answer for the content key `key` (CopyScan::Key) is remembered: FindOwnSizePage runs
// no pass for it.
bool PlacementKnown(uint64_t key);

// Remembers what the file `report` (a pass's or a watched render's output, lines with `token`)
// tells as the answer for the content key `key`; no file (empty): no one image.
void RememberReport(uint64_t key, const std::string& report, const std::string& token);

bool FindOwnSizePage(const std::string& input, const std::string& directory, const CopyScan& scan,
                     const PostScriptFacts& facts, PageGeometry& page);

} // namespace Pixmora::Kernel::Codecs::Siblings
