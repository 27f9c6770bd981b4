#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace Pixmora::Kernel::Codecs::Siblings::Raster {

// What a PostScript page that paints exactly one image says about that image: enough to decode
// its samples from the file without an interpreter. The program reader fills it; the decoder
// trusts nothing in it that it has not checked itself (sizes against the pixel limit, offsets
// against the stream).

enum class FilterKind { AsciiHex, Ascii85, RunLength, Lzw, Flate, Dct };

// One decode filter with the parameters its DecodeParms dictionary gave.
struct FilterStep {
    FilterKind kind = FilterKind::AsciiHex;
    int predictor = 1; // Flate and LZW: 1 none, 2 TIFF, 10-15 PNG
    int colors = 1;
    int bitsPerComponent = 8;
    int columns = 1;
    int earlyChange = 1; // LZW
    // RunLength: 128 ends the data; without, it repeats the next byte 129 times (pnmtops' own
    // procedure reads its records so).
    bool endMark = true;
};

// How the data reaches the image operator from the file.
enum class SourceKind {
    File,          // currentfile, possibly through filters
    ReadHexString, // a procedure around `currentfile STR readhexstring pop`
    ReadString,    // a procedure around `currentfile STR readstring pop`
    Packets,       // a known writer's packet procedure: colour (or index) and run length in hex
    Memory,        // a procedure that computes its data, run by the program reader: its bytes
};

// A level-1 writer's packet procedure, called once per packet: it reads a colour (three bytes)
// or a colour map index (one byte) by readhexstring, with run-length packets one byte more, the
// run's length less one, and answers the colour repeated over the run.
struct PacketRule {
    bool indexed = false;          // an index into `colormap` rather than the colour itself
    bool runLength = false;        // each packet ends with a count byte
    std::vector<uint8_t> colormap; // indexed: R, G, B per entry
};

// One data source. For one source per component (colorimage with multi true) the sources are
// read in turn from the same file, each `chunkBytes` at a time, as the interpreter calls the
// procedures.
struct ImageSource {
    SourceKind kind = SourceKind::File;
    // Filters in the order the data passes through them, the one nearest the file first.
    std::vector<FilterStep> filters;
    // For the procedure kinds: the length of the string each call fills.
    uint32_t chunkBytes = 0;
    // For Packets: what a packet holds.
    PacketRule packets;
    // For Memory: the bytes the procedure's calls answered, in order.
    std::shared_ptr<const std::vector<uint8_t>> memory;
};

enum class ColorSpace { Gray, Rgb, Cmyk, Indexed };

// The placement of the image on the page: which way image row 0 / column 0 face once painted.
// Sample (x, y) of the image (y = 0 the first row in the data) lands on page pixel
// (x', y') counted from the page's top left, where, with w and h the image's width and height:
//   rotation 0:   (x, y)            rotation 90:  (h - 1 - y, x)
//   rotation 180: (w - 1 - x, h - 1 - y)   rotation 270: (y, w - 1 - x)
// applied after mirroring x when `mirrored` (x -> w - 1 - x). The page shows the image as it is
// when the data's first row is the top row (the usual `[w 0 0 -h 0 h]` image matrix with an
// upright page).
struct Placement {
    int rotation = 0; // 0, 90, 180 or 270 degrees
    bool mirrored = false;
    // The picture's pixels per inch as painted, across and down the page; 0 where not known.
    double xResolution = 0;
    double yResolution = 0;
};

struct ImagePlan {
    uint32_t width = 0;
    uint32_t height = 0;
    int bitsPerComponent = 8; // 1, 2, 4, 8, 12 or 16
    ColorSpace space = ColorSpace::Gray;
    // For Indexed: the base space (Gray, Rgb or Cmyk), hival and the lookup table of
    // (hival + 1) * components-of-base bytes.
    ColorSpace base = ColorSpace::Gray;
    int hival = 0;
    std::vector<uint8_t> lookup;
    // The Decode array, two numbers per component, when the program gave one.
    bool hasDecode = false;
    std::array<double, 8> decode{};
    // imagemask: 1-bit samples paint `maskColor` (R, G, B, 0-255) where they are `maskPaints`
    // (true paints the 1 samples), the page's white elsewhere.
    bool mask = false;
    bool maskPaints = false;
    std::array<uint8_t, 3> maskColor{};
    // One source, or one per component (colorimage with multi true).
    std::vector<ImageSource> sources;
    // The offset in the file of the first byte after the image operator's token (the data for a
    // File source starts after the one white-space character that ends the token; the decoder
    // skips it).
    uint64_t dataOffset = 0;
    // False when dataOffset is the data's first byte itself, nothing to skip: data that follows
    // a line the program read with readline, say.
    bool dataFollowsToken = true;
    Placement placement;
};

} // namespace Pixmora::Kernel::Codecs::Siblings::Raster
