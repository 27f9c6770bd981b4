/*
 * Turns PostScript text into PDF bytes by way of a file: the pass is prepared with a private
 * directory, Ghostscript is asked to write page.pdf there, and that file is read back into the
 * caller's string.
 */
#include "siblings/pdf/PdfWritePass.h"

#include "host/Results.h"
#include "siblings/pdf/PassInput.h"

#include <cstdio>

namespace Pixmora::Kernel::Codecs::Siblings {

int32_t WritePdfThroughRenderer(std::string_view postScript, std::string& pdf) {
    const PrivateDirectory directory;
    RenderRequest request;
    int32_t result = PreparePass(postScript, directory, "pdfwrite", request);
    request.passOutput = directory.File("page.pdf");
    request.passOutputBytes = kMostPdfBytes;
    if (result == RESULT_SUCCESS) {
        result = RunGhostscript(request);
    }
    if (result != RESULT_SUCCESS) {
        return result;
    }
    std::FILE* file = std::fopen(request.passOutput.c_str(), "rb");
    if (file == nullptr) {
        return RESULT_FILE_READ;
    }
    pdf.clear();
    char buffer[65536];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0 && pdf.size() <= kMostPdfBytes) {
        pdf.append(buffer, n);
    }
    // Taken before fclose, after which the stream may no longer be used.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    // An empty or very short file fails here too, since compare clamps to the string's length.
    return failed || pdf.compare(0, 5, "%PDF-") != 0 ? RESULT_FILE_READ : RESULT_SUCCESS;
}

} // namespace Pixmora::Kernel::Codecs::Siblings
