#include "siblings/pdf/PdfWritePass.h"

#include "host/CodecSettings.h"
#include "host/Results.h"
#include "siblings/pdf/GhostscriptRun.h"
#include "siblings/pdf/PassInput.h"
#include "siblings/pdf/render/RenderSwitch.h"
#include "support/PrivateDirectory.h"

#include <cstdio>

namespace Pixmora::Kernel::Codecs::Siblings {

int32_t WritePdfThroughRenderer(std::string_view postScript, std::string& pdf) {
    if (!RenderingEnabled()) {
        return RESULT_RENDERER_DISABLED;
    }
    const PrivateDirectory directory;
    if (directory.Path().empty()) {
        return RESULT_FILE_CREATE;
    }
    RenderRequest request;
    request.input = directory.File("input.ps");
    request.standardOutput = directory.File("messages.txt");
    request.directory = directory.Path();
    request.passDevice = "pdfwrite";
    request.passOutput = directory.File("page.pdf");
    request.passOutputBytes = kMostPdfBytes;
    request.timeLimitSeconds = CodecSettings::RenderTimeLimitSeconds();
    request.memoryLimit = CodecSettings::RenderMemoryLimit();
    if (!WritePassInput(request.input, postScript)) {
        return RESULT_FILE_WRITE;
    }
    const int32_t result = RunGhostscript(request);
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
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    return failed || pdf.compare(0, 5, "%PDF-") != 0 ? RESULT_FILE_READ : RESULT_SUCCESS;
}

} // namespace Pixmora::Kernel::Codecs::Siblings
