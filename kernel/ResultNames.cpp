/*
 * Translates numeric result codes into fixed texts: the constant's spelling and an English
 * sentence. Both public functions go through one linear search of a constant table and differ only
 * in the column they return and in their fallback for a code the table lacks. Nothing is allocated
 * or modified, so calls may overlap on several threads, and callers must not free the returned
 * strings.
 */
#include "kernel/ResultNames.h"

#include "host/Results.h"

namespace Pixmora::Kernel {

namespace {

struct ResultText {
    int32_t code;
    const char* name;
    const char* description;
};

// The search takes the first match, so a code listed twice would answer with its earlier row; a
// new code without a row here reads as RESULT_UNKNOWN.
constexpr ResultText kResults[] = {
    {RESULT_SUCCESS, "RESULT_SUCCESS", "The operation succeeded."},
    {RESULT_NOT_RECOGNISED, "RESULT_NOT_RECOGNISED", "The file is not in a recognised format."},
    {RESULT_NO_MEMORY, "RESULT_NO_MEMORY", "Not enough memory, or the image is too large."},
    {RESULT_FILE_WRITE, "RESULT_FILE_WRITE", "The file could not be written in full."},
    {RESULT_FILE_READ, "RESULT_FILE_READ", "The file could not be read in full."},
    {RESULT_FORMAT, "RESULT_FORMAT", "The file's format is invalid or not supported."},
    {RESULT_FILE_OPEN, "RESULT_FILE_OPEN", "The file could not be opened."},
    {RESULT_INVALID_PARAMETER, "RESULT_INVALID_PARAMETER", "A parameter is missing or invalid."},
    {RESULT_FILE_CREATE, "RESULT_FILE_CREATE", "The file could not be created."},
    {RESULT_BITS_PER_PIXEL, "RESULT_BITS_PER_PIXEL", "The bit depth is not supported."},
    {RESULT_PDF_CODEC_MISSING, "RESULT_PDF_CODEC_MISSING", "The PDF codec is not available."},
    {RESULT_TIF_CODEC_MISSING, "RESULT_TIF_CODEC_MISSING", "The TIF codec is not available."},
    {RESULT_WMF_CODEC_MISSING, "RESULT_WMF_CODEC_MISSING", "The WMF codec is not available."},
    {RESULT_NOT_SUPPORTED, "RESULT_NOT_SUPPORTED", "The codec does not offer this operation."},
    {RESULT_TIMEOUT, "RESULT_TIMEOUT", "An external renderer ran out of time."},
    {RESULT_CODEC_MISSING, "RESULT_CODEC_MISSING", "The requested codec is not available."},
    {RESULT_RENDERER, "RESULT_RENDERER", "An external renderer failed."},
    {RESULT_RENDERER_DISABLED, "RESULT_RENDERER_DISABLED",
     "Rendering PostScript is turned off (--no-render, PIXMORA_NO_RENDER)."},
};

// Null means that no row has the code, so callers test for it before reading a column.
const ResultText* Find(int32_t result) {
    for (const ResultText& entry : kResults) {
        if (entry.code == result) {
            return &entry;
        }
    }
    return nullptr;
}

} // namespace

// Never returns null, so the result can be printed unchecked.
const char* ResultName(int32_t result) {
    const ResultText* entry = Find(result);
    return entry != nullptr ? entry->name : "RESULT_UNKNOWN";
}

const char* ResultDescription(int32_t result) {
    const ResultText* entry = Find(result);
    return entry != nullptr ? entry->description : "An unknown result.";
}

} // namespace Pixmora::Kernel
