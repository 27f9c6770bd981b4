#ifndef PIXMORA_PIXMORA_H
#define PIXMORA_PIXMORA_H

/*
 * The Pixmora kernel's C API (C99): describe, load and save pictures from a path or from memory.
 * Link libpixmora (pkg-config pixmora).
 *
 * Conventions:
 * - Every call that can fail returns an int: PXM_OK (0) or a negative PXM_ERR_* code;
 *   pxm_error_name() and pxm_error_message() name it. A file no codec recognises is
 *   PXM_ERR_NOT_RECOGNISED, never success.
 * - Handles are opaque. What a pxm_*_new or pxm_open_* call gives, the caller frees with the
 *   matching pxm_*_free (null is allowed there); bytes from pxm_save_memory with pxm_free.
 * - Thread safety: calls may run at once on any number of threads as long as no two use the same
 *   handle at once (a handle is its owner's, one thread at a time). The pxm_set_default_* calls
 *   are process-wide and apply to calls that start after them: set them once at start-up.
 * - Strings passed in are read during the call and not kept; strings returned are static, or
 *   live as long as the handle they came from.
 */

#include "pixmora/version.h"

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define PXM_C_API __attribute__((visibility("default")))
#else
#define PXM_C_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Results. The negative codes are the kernel's own (pixmora/results.hpp), but for
 * PXM_ERR_NOT_RECOGNISED, which the kernel counts as 0. */
#define PXM_OK 0
#define PXM_ERR_NOT_RECOGNISED (-1000) /* no codec recognises the file */
#define PXM_ERR_NO_MEMORY (-1)         /* memory, or a picture past the pixel limit */
#define PXM_ERR_FILE_WRITE (-5)
#define PXM_ERR_FILE_READ (-7)
#define PXM_ERR_FORMAT (-9) /* damaged or unsupported file */
#define PXM_ERR_FILE_OPEN (-10)
#define PXM_ERR_INVALID_PARAMETER (-13) /* a null handle, an option out of range, ... */
#define PXM_ERR_FILE_CREATE (-14)
#define PXM_ERR_BITS_PER_PIXEL (-27) /* a depth the call cannot take */
#define PXM_ERR_NOT_SUPPORTED (-60)  /* the codec or this library does not offer it */
#define PXM_ERR_TIMEOUT (-61)        /* the renderer ran out of time */
#define PXM_ERR_CODEC_MISSING (-62)
#define PXM_ERR_RENDERER (-63)          /* the renderer failed */
#define PXM_ERR_RENDERER_DISABLED (-64) /* the page needs rendering, which is turned off */
#define PXM_ERR_NOT_LOADED (-1001)      /* the picture was described but has no pixels yet */

/* "PXM_ERR_FORMAT" for PXM_ERR_FORMAT, "PXM_OK", "PXM_ERR_UNKNOWN" for a code it does not name.
 * Static strings. */
PXM_C_API const char* pxm_error_name(int code);
/* A short English sentence for the code, for messages. Static strings. */
PXM_C_API const char* pxm_error_message(int code);

/* The library's version, "0.1.0"; compare with PIXMORA_VERSION_STRING of the headers. */
PXM_C_API const char* pxm_version(void);
/* PIXMORA_VERSION_MAJOR * 10000 + MINOR * 100 + PATCH of the library. */
PXM_C_API int pxm_version_number(void);

/* Options for one call. Every field starts at "the process default" and changes only what its
 * setter names. Describe and load read the reader options, save the writer options.
 *
 * Every option, the render ones (dpi, rendering on/off, time limit) included, holds only for the
 * calls made with it: other threads' calls keep their own options and the process defaults
 * (pxm_set_default_*). One options record may be shared by calls on several threads as long as
 * no setter runs meanwhile. */
typedef struct pxm_options pxm_options;

PXM_C_API int pxm_options_new(pxm_options** options);
PXM_C_API void pxm_options_free(pxm_options* options);

/* Reader options. */
/* Only this codec: "EPS", "TIF", "WMF" or "PDF"; null for all in turn (the default). */
PXM_C_API int pxm_options_set_codec(pxm_options* options, const char* codec);
/* Load a DOS EPS file through its TIFF or WMF preview (default 0). */
PXM_C_API int pxm_options_set_use_preview(pxm_options* options, int on);
/* The resolution vector PostScript is rendered at, 1 to 100000 dots per inch. */
PXM_C_API int pxm_options_set_dpi(pxm_options* options, double dpi);
/* 0: a page that needs the PostScript renderer answers PXM_ERR_RENDERER_DISABLED. */
PXM_C_API int pxm_options_set_render(pxm_options* options, int on);
/* How long the whole describe or load may take, renderer runs included: more than 0 and at
 * most 86400 seconds (default 30); a load past it answers PXM_ERR_TIMEOUT. */
PXM_C_API int pxm_options_set_time_limit(pxm_options* options, double seconds);

/* Writer options (the EPS writer). */
typedef enum pxm_compression {
    PXM_COMPRESSION_NONE = 0, /* hexadecimal rows */
    PXM_COMPRESSION_RLE = 1,  /* RunLength under ASCII85, LanguageLevel 2 */
    PXM_COMPRESSION_FLATE = 2 /* Flate under ASCII85, LanguageLevel 3 */
} pxm_compression;
/* Keep the picture's colour (RGB samples); 0, the default, writes 8-bit grey. */
PXM_C_API int pxm_options_set_color(pxm_options* options, int on);
PXM_C_API int pxm_options_set_compression(pxm_options* options, pxm_compression compression);
/* Flate's level, 1 (fastest) to 9 (smallest); 0 the writer's default. */
PXM_C_API int pxm_options_set_flate_level(pxm_options* options, int level);
/* The output's resolution, 1 to 100000 pixels per inch (default 96). */
PXM_C_API int pxm_options_set_save_dpi(pxm_options* options, double dpi);
/* A TIFF preview whose longer side is at most `size` pixels (1 to 4096); 0 none (default). */
PXM_C_API int pxm_options_set_tiff_preview(pxm_options* options, int size);

/* Process-wide defaults, for calls whose options leave the field alone. */
PXM_C_API int pxm_set_default_dpi(double dpi);
PXM_C_API int pxm_set_default_render(int on);
PXM_C_API int pxm_set_default_time_limit(double seconds);
/* The largest picture a call allocates, in pixels (default 2^28). */
PXM_C_API int pxm_set_default_max_pixels(uint64_t pixels);

/* Pictures. */
typedef struct pxm_picture pxm_picture;

typedef enum pxm_colorspace {
    PXM_COLORSPACE_GRAY = 1,    /* 1, 4 or 8 bits, grey levels (1 bit: 0 black, 1 white) */
    PXM_COLORSPACE_PALETTE = 2, /* 1, 4 or 8 bits, indexes into a colour palette */
    PXM_COLORSPACE_RGB = 3,     /* 24 bits: R, G, B */
    PXM_COLORSPACE_RGBA = 4     /* 32 bits: R, G, B, A */
} pxm_colorspace;

/* Describes the file (no pixels yet): size, depth, format, codec. `options` may be null. The
 * picture keeps the path, or a copy of the bytes, for pxm_picture_load. */
PXM_C_API int pxm_open_file(const char* path, const pxm_options* options, pxm_picture** picture);
PXM_C_API int pxm_open_memory(const void* data, size_t size, const pxm_options* options,
                              pxm_picture** picture);
/* Loads the pixels of an opened picture with the options it was opened with. */
PXM_C_API int pxm_picture_load(pxm_picture* picture);
/* Open and load in one call. */
PXM_C_API int pxm_load_file(const char* path, const pxm_options* options, pxm_picture** picture);
PXM_C_API int pxm_load_memory(const void* data, size_t size, const pxm_options* options,
                              pxm_picture** picture);
/* A zeroed picture of width x height at bits 1, 4, 8 (grey), 24 (RGB) or 32 (RGBA), to fill
 * through pxm_picture_row_mut and save. */
PXM_C_API int pxm_picture_new(int width, int height, int bits, pxm_picture** picture);
PXM_C_API void pxm_picture_free(pxm_picture* picture);

/* What the file (or the loaded picture, once loaded) is. Null or 0 for a null picture. */
PXM_C_API int pxm_picture_width(const pxm_picture* picture);
PXM_C_API int pxm_picture_height(const pxm_picture* picture);
PXM_C_API int pxm_picture_bits(const pxm_picture* picture);
PXM_C_API pxm_colorspace pxm_picture_colorspace(const pxm_picture* picture);
/* The FILEINFO format code (pixmora/formats.hpp: 16 raster EPS, 300 and 1003 PostScript, ...). */
PXM_C_API int pxm_picture_format(const pxm_picture* picture);
/* The codec that described the file, "EPS", ...; "" for a picture made by pxm_picture_new. */
PXM_C_API const char* pxm_picture_codec(const pxm_picture* picture);
/* Why the PostScript codec's own reader left the page to the renderer ("operator 'show' paints
 * text"); "" where it read the page itself, where another codec described the file, and for a
 * picture made by pxm_picture_new. */
PXM_C_API const char* pxm_picture_native_decline(const pxm_picture* picture);
/* The picture's horizontal resolution in pixels per inch: the file's own where the codec reads
 * it (a TIFF's resolution tags, a PostScript picture decoded without the renderer, from the box
 * it fills), else for PostScript rendered (formats 300 and 1003) the resolution it is rendered
 * at, the call's dpi or the process default (72 unless set); 0 where neither is known. */
PXM_C_API double pxm_picture_resolution(const pxm_picture* picture);
PXM_C_API int pxm_picture_is_loaded(const pxm_picture* picture);

/* Row `y` (0 is the top) of a loaded picture: packed samples, leftmost pixel in the high bits
 * below 8 bits; pxm_picture_row_bytes of them. Null for a row out of range or no pixels. */
PXM_C_API const uint8_t* pxm_picture_row(const pxm_picture* picture, int y);
PXM_C_API uint8_t* pxm_picture_row_mut(pxm_picture* picture, int y);
PXM_C_API size_t pxm_picture_row_bytes(const pxm_picture* picture);
/* Palette entry `index` of a 1-, 4- or 8-bit picture as R, G, B, A. */
PXM_C_API int pxm_picture_palette_entry(const pxm_picture* picture, int index, uint8_t rgba[4]);

/* Saves a loaded or new picture as EPS with the writer options of `options` (may be null: 8-bit
 * grey, hexadecimal). The file is written in place; write to a temporary name and rename it
 * where a half-written file must never be seen. */
PXM_C_API int pxm_save_file(const pxm_picture* picture, const char* path,
                            const pxm_options* options);
/* The same into memory: *data (freed with pxm_free) and *size. */
PXM_C_API int pxm_save_memory(const pxm_picture* picture, const pxm_options* options, void** data,
                              size_t* size);
PXM_C_API void pxm_free(void* data);

#ifdef __cplusplus
}
#endif

#endif
