/*
 * Saves a bitmap as a single-image LZW TIFF: libtiff encodes, and the caller's redirect set does
 * the I/O. WriteTiff checks the dispatch, opens the output stream and wraps it in a sink, which
 * libtiff's client procedures get back as their handle. The layout tags go in first, then the rows
 * from the top down, then the directory. Failures inside the procedures collect in the sink, which
 * is asked after each row and again once the TIFF handle is gone. Handle, sink and stream must be
 * destroyed in that order, since the first two each work through the next.
 */
#include "siblings/tif/TiffWrite.h"

#include "host/Bitmap.h"
#include "host/Results.h"
#include "siblings/tif/TiffHandle.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <utility>
#include <vector>

namespace Pixmora::Kernel::Codecs::Siblings {

namespace {

// A stream opened for writing through a redirect set, seen by libtiff through client
// procedures. An exception raised by a redirect cannot cross libtiff's C frames: it is kept and
// raised again once libtiff has returned.
class RedirectTiffSink {
public:
    RedirectTiffSink(KernelCodecsRedirects& redirects, KernelStream* stream)
        : redirects_(redirects), stream_(stream) {}

    // The TIFF handle keeps this object's address, so the sink must neither move nor die while the
    // TIFF is open.
    TiffPtr Open() {
        struct OptionsDeleter {
            void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
        };
        std::unique_ptr<TIFFOpenOptions, OptionsDeleter> options(TIFFOpenOptionsAlloc());
        if (options == nullptr) {
            return nullptr;
        }
        TIFFOpenOptionsSetErrorHandlerExtR(options.get(), SilentTiffHandler, nullptr);
        TIFFOpenOptionsSetWarningHandlerExtR(options.get(), SilentTiffHandler, nullptr);
        return TiffPtr(TIFFClientOpenExt("output", "w", static_cast<thandle_t>(this), ReadProc,
                                         WriteProc, SeekProc, CloseProc, SizeProc, nullptr, nullptr,
                                         options.get()));
    }

    bool Failed() const { return failed_; }
    // Call this only with no libtiff frame on the stack. The exchange empties pending_ before the
    // throw, so a second call does nothing; failed_ stays set.
    void RethrowPending() {
        if (pending_) {
            std::rethrow_exception(std::exchange(pending_, nullptr));
        }
    }

private:
    template <typename Work> auto Guard(Work&& work, decltype(work()) failure) {
        try {
            return work();
        } catch (...) {
            // The first exception is kept: libtiff may call in again after a failure, and a later
            // error would hide the cause.
            if (!pending_) {
                pending_ = std::current_exception();
            }
            failed_ = true;
            return failure;
        }
    }

    static tmsize_t ReadProc(thandle_t handle, void* buffer, tmsize_t size) {
        auto* self = static_cast<RedirectTiffSink*>(handle);
        return self->Guard(
            [&]() -> tmsize_t {
                // Redirects count in int32_t, so a larger request is cut to 2147483647 bytes and
                // answered as a short read.
                const auto n = static_cast<int32_t>(
                    std::min<tmsize_t>(size, std::numeric_limits<int32_t>::max()));
                return self->redirects_.Read(self->stream_, static_cast<uint8_t*>(buffer), n);
            },
            tmsize_t{0});
    }

    static tmsize_t WriteProc(thandle_t handle, void* buffer, tmsize_t size) {
        auto* self = static_cast<RedirectTiffSink*>(handle);
        return self->Guard(
            [&]() -> tmsize_t {
                // An oversized write is refused whole, not cut as a read is. No exception reaches
                // Guard here, so the flag is set by hand.
                if (size < 0 || size > std::numeric_limits<int32_t>::max()) {
                    self->failed_ = true;
                    return -1;
                }
                const uint32_t n = self->redirects_.Write(
                    self->stream_, static_cast<const uint8_t*>(buffer), static_cast<int32_t>(size));
                // libtiff gets the short count as it is; the flag makes the save fail even if
                // libtiff's own result does not.
                if (n != static_cast<uint32_t>(size)) {
                    self->failed_ = true;
                }
                return static_cast<tmsize_t>(n);
            },
            tmsize_t{-1});
    }

    static toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
        auto* self = static_cast<RedirectTiffSink*>(handle);
        return self->Guard(
            [&]() -> toff_t {
                // toff_t is unsigned: a relative seek of -8 arrives as 2^64 - 8, and the cast to
                // int64_t below makes it -8 again.
                const int32_t origin = whence == SEEK_CUR   ? SEEK_FROM_CURRENT
                                       : whence == SEEK_END ? SEEK_FROM_END
                                                            : SEEK_FROM_START;
                const int64_t position =
                    self->redirects_.Seek(self->stream_, static_cast<int64_t>(offset), origin);
                return position < 0 ? static_cast<toff_t>(-1) : static_cast<toff_t>(position);
            },
            static_cast<toff_t>(-1));
    }

    static int CloseProc(thandle_t) { return 0; } // the stream is closed by its owner

    static toff_t SizeProc(thandle_t handle) {
        auto* self = static_cast<RedirectTiffSink*>(handle);
        return self->Guard(
            [&]() -> toff_t {
                // The length is found by seeking to the end, so the position is noted first and
                // restored afterwards; otherwise libtiff's next write would land in the wrong
                // place.
                const int64_t here = self->redirects_.Seek(self->stream_, 0, SEEK_FROM_CURRENT);
                const int64_t end = self->redirects_.Seek(self->stream_, 0, SEEK_FROM_END);
                self->redirects_.Seek(self->stream_, here, SEEK_FROM_START);
                return end < 0 ? toff_t{0} : static_cast<toff_t>(end);
            },
            toff_t{0});
    }

    KernelCodecsRedirects& redirects_;
    KernelStream* stream_;
    std::exception_ptr pending_;
    bool failed_ = false;
};

// Closes the output stream through the redirect set when the scope ends.
class OutputStream {
public:
    // An empty Open redirect leaves a null stream, just as a refused one does, and WriteTiff
    // answers RESULT_FILE_CREATE for both.
    OutputStream(KernelCodecsRedirects& redirects, const std::string& name)
        : redirects_(redirects),
          stream_(redirects.Open
                      ? redirects.Open(name, OPEN_MODE_CREATE, ACCESS_READ_WRITE, SHARE_WRITE)
                      : nullptr) {}
    ~OutputStream() {
        if (stream_ != nullptr) {
            redirects_.Close(stream_);
        }
    }
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;
    KernelStream* Get() const { return stream_; }

private:
    KernelCodecsRedirects& redirects_;
    KernelStream* stream_;
};

// True when the first 2^bits entries rise evenly from black to white. At 4 bits entry i must be i
// * 255 / 15, so entry 5 is 85; at 1 bit the two entries are 0 and 255. Entries beyond those are
// ignored, and a shorter palette is no ramp.
bool IsGreyRamp(const std::vector<RgbQuad>& palette, int32_t bits) {
    const size_t entries = size_t{1} << bits;
    if (palette.size() < entries) {
        return false;
    }
    for (size_t i = 0; i < entries; ++i) {
        const auto v = static_cast<uint8_t>(i * 255 / (entries - 1));
        if (palette[i].rgbRed != v || palette[i].rgbGreen != v || palette[i].rgbBlue != v) {
            return false;
        }
    }
    return true;
}

bool IsInvertedGreyRamp(const std::vector<RgbQuad>& palette, int32_t bits) {
    // The cut to 2^bits must come before the reversal: at 1 bit, a 256-entry palette that starts
    // white, black has to become black, white, not begin with its last entries.
    std::vector<RgbQuad> reversed(palette.begin(),
                                  palette.begin() + std::min(palette.size(), size_t{1} << bits));
    std::reverse(reversed.begin(), reversed.end());
    return IsGreyRamp(reversed, bits);
}

// Sets the tags that say how the samples of the bitmap read.
bool SetLayoutTags(TIFF* tiff, const BitmapHandle& bitmap) {
    const int32_t bits = bitmap.BitsPerPixel;
    // The first refused tag ends the chain, and ok carries the failure on, so no later tag is set.
    bool ok = TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(bitmap.Width)) == 1 &&
              TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(bitmap.Height)) == 1 &&
              TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) == 1 &&
              TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) == 1 &&
              TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW) == 1;
    if (bits >= 24) {
        ok = ok && TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8) == 1 &&
             TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, bits / 8) == 1 &&
             TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) == 1;
        // RGB accounts for three samples, so the fourth has to be declared; unassociated means the
        // colours are not premultiplied by alpha.
        if (bits == 32) {
            const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
            ok = ok && TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra) == 1;
        }
    } else {
        const std::vector<RgbQuad>& palette = bitmap.Palette;
        ok = ok && TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits) == 1 &&
             TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1) == 1;
        // A ramp in either direction needs no colour map: the indices already are grey levels, and
        // the photometric tag says whether 0 is black or white.
        if (palette.empty() || IsGreyRamp(palette, bits)) {
            ok = ok && TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK) == 1;
        } else if (IsInvertedGreyRamp(palette, bits)) {
            ok = ok && TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE) == 1;
        } else {
            // libtiff takes 2^bits values from each array, so the depth sets their size, not the
            // palette; entries the palette lacks stay black.
            const size_t entries = size_t{1} << bits;
            std::vector<uint16_t> red(entries), green(entries), blue(entries);
            for (size_t i = 0; i < std::min(entries, palette.size()); ++i) {
                // TIFF colour maps hold 16 bits a channel. Multiplying by 257 repeats the byte:
                // 0x80 becomes 0x8080, and 255 becomes the full 65535.
                red[i] = static_cast<uint16_t>(palette[i].rgbRed * 257);
                green[i] = static_cast<uint16_t>(palette[i].rgbGreen * 257);
                blue[i] = static_cast<uint16_t>(palette[i].rgbBlue * 257);
            }
            ok = ok && TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE) == 1 &&
                 TIFFSetField(tiff, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data()) == 1;
        }
    }
    // This tag comes last because libtiff works out the default strip height from the scanline
    // size, which depends on the width, depth and sample count.
    return ok && TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0)) == 1;
}

int32_t WriteRows(TIFF* tiff, SAVEDISPATCH& dispatch, RedirectTiffSink& sink) {
    BitmapHandle& bitmap = *dispatch.pBitmap;
    const auto width = static_cast<uint32_t>(bitmap.Width);
    const auto bits = static_cast<uint32_t>(bitmap.BitsPerPixel);
    const size_t rowBytes = static_cast<size_t>(PackedRowBytes(width, bits));
    std::vector<uint8_t> row(rowBytes);
    for (int32_t y = 0; y < bitmap.Height; ++y) {
        // y counts from the top of the picture, as ORIENTATION_TOPLEFT declares; StorageRow turns
        // it into the row's place in the bitmap.
        const uint8_t* source = bitmap.Row(bitmap.StorageRow(y));
        // The row is copied because the swap below would otherwise alter the caller's bitmap, and
        // libtiff may change the buffer while encoding.
        std::memcpy(row.data(), source, rowBytes);
        // Swapping bytes 0 and 2 of each pixel turns BGR into RGB; at 32 bits the alpha in byte 3
        // stays put.
        if (bits >= 24 && bitmap.Order == ORDER_BGR) {
            const size_t step = bits / 8;
            for (size_t x = 0; x < width; ++x) {
                std::swap(row[x * step], row[x * step + 2]);
            }
        }
        if (TIFFWriteScanline(tiff, row.data(), static_cast<uint32_t>(y), 0) != 1 ||
            sink.Failed()) {
            return RESULT_FILE_WRITE;
        }
        // Finished rows are counted from 1, so the last call reports Height of Height. An answer
        // other than RESULT_SUCCESS stops the save and becomes its result.
        if (dispatch.pfnCallback) {
            const int32_t r =
                dispatch.pfnCallback(&bitmap, y + 1, bitmap.Height, dispatch.pUserData);
            if (r != RESULT_SUCCESS) {
                return r;
            }
        }
    }
    return RESULT_SUCCESS;
}

// Keeps the copy in WriteRows within Data. A packed row must fit the stride, and Data must hold a
// full stride for each row, the last included: a stride of 304 and a height of 10 need 3040 bytes.
bool BitmapIsWhole(const BitmapHandle& bitmap) {
    if (!bitmap.Flags.Allocated || bitmap.Width <= 0 || bitmap.Height <= 0) {
        return false;
    }
    const uint64_t needed = PackedRowBytes(static_cast<uint32_t>(bitmap.Width),
                                           static_cast<uint32_t>(bitmap.BitsPerPixel));
    return bitmap.BytesPerLine >= 0 && needed <= static_cast<uint64_t>(bitmap.BytesPerLine) &&
           bitmap.Data.size() >=
               static_cast<uint64_t>(bitmap.BytesPerLine) * static_cast<uint64_t>(bitmap.Height);
}

} // namespace

int32_t WriteTiff(SAVEDISPATCH& dispatch) {
    // The parameter, depth and size checks all precede the opening of the stream, so a rejected
    // call never creates or overwrites the file.
    if (!dispatch.pszFile || dispatch.pRedirects == nullptr || dispatch.pBitmap == nullptr) {
        return RESULT_INVALID_PARAMETER;
    }
    BitmapHandle& bitmap = *dispatch.pBitmap;
    const int32_t bits = bitmap.BitsPerPixel;
    if ((bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) ||
        (dispatch.nBits != 0 && dispatch.nBits != bits)) {
        return RESULT_BITS_PER_PIXEL;
    }
    if (!BitmapIsWhole(bitmap)) {
        return RESULT_INVALID_PARAMETER;
    }
    OutputStream stream(*dispatch.pRedirects, *dispatch.pszFile);
    if (stream.Get() == nullptr) {
        return RESULT_FILE_CREATE;
    }
    RedirectTiffSink sink(*dispatch.pRedirects, stream.Get());
    int32_t result = RESULT_SUCCESS;
    {
        // The block ends the handle's life before the sink is asked for the outcome, so that
        // writes made while it closes count too.
        TiffPtr tiff = sink.Open();
        if (tiff == nullptr) {
            sink.RethrowPending();
            return RESULT_FILE_WRITE;
        }
        if (!SetLayoutTags(tiff.get(), bitmap)) {
            result = RESULT_FILE_WRITE;
        }
        if (result == RESULT_SUCCESS) {
            result = WriteRows(tiff.get(), dispatch, sink);
        }
        // This also flushes the last strip, so a write error can first appear here.
        if (result == RESULT_SUCCESS && TIFFWriteDirectory(tiff.get()) != 1) {
            result = RESULT_FILE_WRITE;
        }
    }
    // A redirect's own exception takes precedence over the result code it led to.
    sink.RethrowPending();
    if (result == RESULT_SUCCESS && sink.Failed()) {
        result = RESULT_FILE_WRITE;
    }
    return result;
}

} // namespace Pixmora::Kernel::Codecs::Siblings
