// Opening, loading, making and reading pictures.

#include "capi/Handles.h"

#include "host/FormatCodes.h"
#include "host/Results.h"
#include "kernel/NewBitmap.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

using namespace Pixmora::Kernel;
using Pixmora::CApi::FromKernel;
using Pixmora::CApi::Guarded;
using Pixmora::CApi::MEMORY_FILE_NAME;
using Pixmora::CApi::ToFileOptions;

// Fills the picture's info and codec name from whichever source it has; a memory file system takes
// precedence over the path. It can throw, so it is run inside Guarded.
int Describe(pxm_picture& picture) {
    const FileOptions options = ToFileOptions(&picture.options);
    if (picture.memory) {
        Codecs::KernelCodecsRedirects redirects = MemoryRedirects(*picture.memory);
        return FromKernel(
            Pxm_FileInfo(redirects, MEMORY_FILE_NAME, picture.info, options, &picture.codec));
    }
    return FromKernel(Pxm_FileInfo(picture.path, picture.info, options, &picture.codec));
}

// Colour rows in R, G, B order whatever order the codec stored: what C callers expect.
void ToRgbOrder(BitmapHandle& bitmap) {
    // Palette pictures and rows already in R, G, B order are left as they are.
    if (bitmap.Order != ORDER_BGR || (bitmap.BitsPerPixel != 24 && bitmap.BitsPerPixel != 32)) {
        return;
    }
    const int32_t step = bitmap.BitsPerPixel / 8;
    for (int32_t y = 0; y < bitmap.Height; ++y) {
        uint8_t* row = bitmap.Row(y);
        for (int32_t x = 0; x < bitmap.Width; ++x) {
            // Exchanges the first and third byte of a pixel: at 24 bits, pixel 5 swaps bytes 15
            // and 17. At 32 bits the fourth byte stays in place, and padding at the end of a row
            // is not touched.
            std::swap(row[x * step], row[x * step + 2]);
        }
    }
    // Recorded so that the order matches the bytes and a second call would not swap them back.
    bitmap.Order = ORDER_RGB;
}

// Opens a picture whose source `prepare` fills in, and describes it.
template <typename Prepare>
int Open(const pxm_options* options, pxm_picture** out, Prepare&& prepare) {
    // The caller's pointer is cleared before anything that can fail, and set only once the
    // description succeeds. Until then the unique_ptr owns the picture, so an error code or an
    // exception frees it.
    if (out == nullptr) {
        return PXM_ERR_INVALID_PARAMETER;
    }
    *out = nullptr;
    return Guarded([&] {
        auto picture = std::make_unique<pxm_picture>();
        if (options != nullptr) {
            // A copy, because pxm_picture_load reads the options again later, when the caller may
            // have changed or freed theirs.
            picture->options = *options;
        }
        prepare(*picture);
        const int result = Describe(*picture);
        if (result != PXM_OK) {
            return result;
        }
        *out = picture.release();
        return PXM_OK;
    });
}

// Open and load in one, freeing the picture when loading fails.
template <typename OpenCall> int OpenAndLoad(pxm_picture** out, OpenCall&& open) {
    // Success here proves that `out` is not null and holds a picture, so the lines below can
    // dereference it.
    const int opened = open();
    if (opened != PXM_OK) {
        return opened;
    }
    const int loaded = pxm_picture_load(*out);
    if (loaded != PXM_OK) {
        // The caller gets the load's error code with a null handle, so there is nothing to free.
        pxm_picture_free(*out);
        *out = nullptr;
    }
    return loaded;
}

// The shared guard of both row accessors. The null test must come first, and an opened picture has
// no rows until it is loaded.
bool HasRow(const pxm_picture* picture, int y) {
    return picture != nullptr && picture->loaded && y >= 0 && y < picture->bitmap.Height &&
           picture->bitmap.HoldsItsRows();
}

// Looks only at the entries the depth can index: 2 at 1 bit, 16 at 4 bits, 256 at 8 bits. One
// entry with unequal red, green and blue makes the palette a coloured one.
bool IsGreyPalette(const BitmapHandle& bitmap) {
    const auto palette = ResolvedPalette(bitmap);
    const int64_t entries = int64_t{1} << bitmap.BitsPerPixel;
    return std::all_of(palette.begin(), palette.begin() + entries, [](const RgbQuad& q) {
        return q.rgbRed == q.rgbGreen && q.rgbGreen == q.rgbBlue;
    });
}

} // namespace

extern "C" {

int pxm_open_file(const char* path, const pxm_options* options, pxm_picture** picture) {
    // Tested before the path is assigned to a std::string, which must not be given null.
    if (path == nullptr) {
        return PXM_ERR_INVALID_PARAMETER;
    }
    return Open(options, picture, [&](pxm_picture& p) { p.path = path; });
}

int pxm_open_memory(const void* data, size_t size, const pxm_options* options,
                    pxm_picture** picture) {
    // Null with size 0 passes as an empty file, and describing it decides the result.
    if (data == nullptr && size != 0) {
        return PXM_ERR_INVALID_PARAMETER;
    }
    return Open(options, picture, [&](pxm_picture& p) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        p.memory = std::make_unique<MemoryFileSystem>();
        // The bytes are copied, so the caller's buffer need not outlive this call; a later load
        // reads the copy.
        p.memory->Put(MEMORY_FILE_NAME, std::vector<uint8_t>(bytes, bytes + size));
    });
}

int pxm_picture_load(pxm_picture* picture) {
    if (picture == nullptr) {
        return PXM_ERR_INVALID_PARAMETER;
    }
    // A picture from pxm_picture_new has neither source. Its pixels are already there, so loading
    // it succeeds without doing anything.
    if (picture->memory == nullptr && picture->path.empty()) {
        return picture->loaded ? PXM_OK : PXM_ERR_INVALID_PARAMETER; // made, not opened
    }
    return Guarded([&] {
        const FileOptions options = ToFileOptions(&picture->options);
        // Everything is read into locals first, so a load that fails returns with the picture's
        // earlier pixels and info untouched.
        BitmapHandle bitmap;
        FILEINFO info;
        std::string codec;
        int32_t result = 0;
        if (picture->memory) {
            Codecs::KernelCodecsRedirects redirects = MemoryRedirects(*picture->memory);
            result = Pxm_LoadFile(redirects, MEMORY_FILE_NAME, bitmap, info, options, &codec);
        } else {
            result = Pxm_LoadFile(picture->path, bitmap, info, options, &codec);
        }
        if (result != RESULT_SUCCESS) {
            return FromKernel(result);
        }
        // Must come before ToRgbOrder, which walks every row and relies on the data being there.
        if (!bitmap.HoldsItsRows()) {
            return PXM_ERR_FORMAT;
        }
        ToRgbOrder(bitmap);
        // Swapping avoids copying the pixels. On a repeated load the old buffers move to the local
        // bitmap and go with it, so row pointers taken earlier must not be used afterwards.
        picture->bitmap.Data.swap(bitmap.Data);
        picture->bitmap.Palette.swap(bitmap.Palette);
        picture->bitmap.Width = bitmap.Width;
        picture->bitmap.Height = bitmap.Height;
        picture->bitmap.BitsPerPixel = bitmap.BitsPerPixel;
        picture->bitmap.BytesPerLine = bitmap.BytesPerLine;
        picture->bitmap.Order = bitmap.Order;
        picture->bitmap.ViewPerspective = bitmap.ViewPerspective;
        picture->bitmap.nColors = bitmap.nColors;
        picture->bitmap.Flags = bitmap.Flags;
        picture->info = info;
        picture->codec = codec;
        picture->loaded = true;
        return PXM_OK;
    });
}

int pxm_load_file(const char* path, const pxm_options* options, pxm_picture** picture) {
    // The opening is passed as a call to make, so OpenAndLoad controls the order and the clean-up
    // for both sources.
    return OpenAndLoad(picture, [&] { return pxm_open_file(path, options, picture); });
}

int pxm_load_memory(const void* data, size_t size, const pxm_options* options,
                    pxm_picture** picture) {
    return OpenAndLoad(picture, [&] { return pxm_open_memory(data, size, options, picture); });
}

int pxm_picture_new(int width, int height, int bits, pxm_picture** picture) {
    if (picture == nullptr) {
        return PXM_ERR_INVALID_PARAMETER;
    }
    *picture = nullptr;
    return Guarded([&] {
        auto made = std::make_unique<pxm_picture>();
        // Size and depth are not checked here; Pxm_NewBitmap's result decides whether they are
        // accepted.
        const int32_t result = Pxm_NewBitmap(made->bitmap, width, height, bits);
        if (result != RESULT_SUCCESS) {
            return FromKernel(result);
        }
        // Only the size and depth are described. The path and memory stay empty, which is how
        // pxm_picture_load recognises a made picture.
        made->info.Width = width;
        made->info.Height = height;
        made->info.BitsPerPixel = bits;
        made->loaded = true;
        *picture = made.release();
        return PXM_OK;
    });
}

void pxm_picture_free(pxm_picture* picture) {
    delete picture;
}

int pxm_picture_width(const pxm_picture* picture) {
    // Before loading this is the described width, afterwards the bitmap's own; null gives 0. The
    // height and depth follow the same rule.
    return picture == nullptr ? 0 : picture->loaded ? picture->bitmap.Width : picture->info.Width;
}

int pxm_picture_height(const pxm_picture* picture) {
    return picture == nullptr ? 0 : picture->loaded ? picture->bitmap.Height : picture->info.Height;
}

int pxm_picture_bits(const pxm_picture* picture) {
    return picture == nullptr ? 0
           : picture->loaded  ? picture->bitmap.BitsPerPixel
                              : picture->info.BitsPerPixel;
}

pxm_colorspace pxm_picture_colorspace(const pxm_picture* picture) {
    // A null picture has depth 0 and so ends in the default case, as grey.
    switch (pxm_picture_bits(picture)) {
    case 32:
        return PXM_COLORSPACE_RGBA;
    case 24:
        return PXM_COLORSPACE_RGB;
    default:
        // Before loading the palette is not known: the codecs describe palette files as grey.
        return picture != nullptr && picture->loaded && !IsGreyPalette(picture->bitmap)
                   ? PXM_COLORSPACE_PALETTE
                   : PXM_COLORSPACE_GRAY;
    }
}

int pxm_picture_format(const pxm_picture* picture) {
    return picture == nullptr ? 0 : picture->info.Format;
}

// The text belongs to the picture: it must not be freed, nor used after the picture is freed or
// loaded again. Null gives an empty string, so the result can be printed without a test.
const char* pxm_picture_codec(const pxm_picture* picture) {
    return picture == nullptr ? "" : picture->codec.c_str();
}

const char* pxm_picture_native_decline(const pxm_picture* picture) {
    return picture == nullptr ? "" : picture->info.NativeDecline.c_str();
}

double pxm_picture_resolution(const pxm_picture* picture) {
    if (picture == nullptr) {
        return 0;
    }
    // The file's own first (a TIFF's tags, a picture read natively from its box), else the
    // resolution PostScript is rendered at.
    if (picture->info.XResolution > 0) {
        return picture->info.XResolution;
    }
    // Other formats without a resolution of their own answer 0, meaning unknown. For PostScript,
    // the options copied at opening are asked first, then the current process default.
    const int32_t format = picture->info.Format;
    return format == Codecs::EPS_FORMAT_POSTSCRIPT || format == Codecs::SIBLING_FORMAT_POSTSCRIPT
               ? Pixmora::CApi::RenderDpiOf(picture->options)
               : 0;
}

int pxm_picture_is_loaded(const pxm_picture* picture) {
    return picture != nullptr && picture->loaded ? 1 : 0;
}

const uint8_t* pxm_picture_row(const pxm_picture* picture, int y) {
    // The caller's row number goes through StorageRow first, since Row counts in storage order.
    return HasRow(picture, y) ? picture->bitmap.Row(picture->bitmap.StorageRow(y)) : nullptr;
}

uint8_t* pxm_picture_row_mut(pxm_picture* picture, int y) {
    // Points into the picture's own bitmap, so writing through it changes the picture directly.
    return HasRow(picture, y) ? picture->bitmap.Row(picture->bitmap.StorageRow(y)) : nullptr;
}

size_t pxm_picture_row_bytes(const pxm_picture* picture) {
    if (picture == nullptr || !picture->loaded) {
        return 0;
    }
    // Worked out from width and depth, not from BytesPerLine, so it is not the distance between
    // rows: ask for each row by its number.
    return static_cast<size_t>(PackedRowBytes(picture->bitmap.Width, picture->bitmap.BitsPerPixel));
}

int pxm_picture_palette_entry(const pxm_picture* picture, int index, uint8_t rgba[4]) {
    if (picture == nullptr || rgba == nullptr) {
        return PXM_ERR_INVALID_PARAMETER;
    }
    if (!picture->loaded) {
        return PXM_ERR_NOT_LOADED;
    }
    const int32_t bits = picture->bitmap.BitsPerPixel;
    // The depth is tested first, which keeps the shift small. At 4 bits the indexes 0 to 15 are
    // valid; 24 and 32 bits have no palette to ask for.
    if (bits > 8 || index < 0 || index >= (1 << bits)) {
        return PXM_ERR_INVALID_PARAMETER;
    }
    // Read from the same resolved palette that decides between grey and palette in
    // pxm_picture_colorspace, so the two agree.
    const RgbQuad entry = ResolvedPalette(picture->bitmap)[static_cast<size_t>(index)];
    rgba[0] = entry.rgbRed;
    rgba[1] = entry.rgbGreen;
    rgba[2] = entry.rgbBlue;
    rgba[3] = entry.rgbReserved;
    return PXM_OK;
}

} // extern "C"
