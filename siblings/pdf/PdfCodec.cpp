#include "siblings/pdf/PdfCodec.h"

#include "host/CodecSettings.h"
#include "host/Results.h"
#include "siblings/common/RowDelivery.h"
#include "siblings/common/SiblingFormats.h"
#include "siblings/pdf/GhostscriptRun.h"
#include "siblings/pdf/NativeRaster.h"
#include "siblings/pdf/PngFile.h"
#include "siblings/pdf/PnmFile.h"
#include "siblings/pdf/RenderMethod.h"
#include "siblings/pdf/page/DscComments.h"
#include "siblings/pdf/page/PageGeometry.h"
#include "siblings/pdf/render/RenderSwitch.h"
#include "support/PrivateDirectory.h"
#include "support/StreamReader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace Pixmora::Kernel::Codecs {

using namespace Siblings;

namespace {

int32_t ReadPage(StreamReader& reader, PostScriptFacts& facts, PageGeometry& page) {
    const int32_t r = ReadPostScriptFacts(reader, facts);
    if (r != RESULT_SUCCESS) {
        return r;
    }
    return PageForSettings(facts, page);
}

// Copies the whole stream, from its start, into a new file that only we can read. The renderer
// gets a file name, and the record's name may mean nothing to the file system (a memory
// redirect set): the copy is always made through the redirect set.
int32_t CopyToFile(StreamReader& reader, const std::string& path) {
    if (!reader.Rewind()) {
        return RESULT_FILE_READ;
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return RESULT_FILE_CREATE;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    std::vector<uint8_t> buffer(256 * 1024);
    while (true) {
        const size_t got = reader.Read(buffer.data(), buffer.size());
        if (got == 0) {
            return RESULT_SUCCESS;
        }
        size_t done = 0;
        while (done < got) {
            const ssize_t n = ::write(fd, buffer.data() + done, got - done);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return RESULT_FILE_WRITE;
            }
            done += static_cast<size_t>(n);
        }
    }
}

} // namespace

int32_t PdfRoutines::Describe(StreamReader& reader, FILEINFO& info) {
    PostScriptFacts facts;
    PageGeometry page;
    const int32_t r = ReadPage(reader, facts, page);
    if (r != RESULT_SUCCESS) {
        return r;
    }
    // A page that paints one image is described without the renderer, at the image's size.
    if (NativeImage native; ReadNativeImage(reader, facts, native)) {
        DescribeNativeImage(native, facts, info);
        return RESULT_SUCCESS;
    }
    DescribePicture(info, SIBLING_FORMAT_POSTSCRIPT, page.width, page.height,
                    CodecSettings::RenderAlpha() ? 32 : 24, facts.pages > 0 ? facts.pages : 1,
                    "None");
    return RESULT_SUCCESS;
}

int32_t PdfRoutines::Load(StreamReader& reader, LOADDISPATCH& dispatch) {
    PostScriptFacts facts;
    PageGeometry page;
    int32_t r = ReadPage(reader, facts, page);
    if (r != RESULT_SUCCESS) {
        return r == RESULT_NOT_RECOGNISED ? RESULT_FORMAT : r;
    }
    if (NativeImage native; ReadNativeImage(reader, facts, native)) {
        return LoadNativeImage(native, reader, dispatch);
    }
    // No rendering of a page the kernel would refuse to hold.
    if (static_cast<uint64_t>(page.width) * page.height > CodecSettings::MaxPixels()) {
        return RESULT_NO_MEMORY;
    }
    // Checked after the description, so that a file that is no PostScript still says so.
    if (!RenderingEnabled()) {
        return RESULT_RENDERER_DISABLED;
    }
    PrivateDirectory directory;
    if (directory.Path().empty()) {
        return RESULT_FILE_CREATE;
    }
    RenderRequest request;
    request.antialias = CodecSettings::RenderAntialias();
    request.alpha = CodecSettings::RenderAlpha();
    const RenderMethod method =
        MethodFor(request.antialias, request.alpha, page.width, page.height);
    request.input = directory.File("input.ps");
    request.output = directory.File(method.png ? "page.png" : "page.ppm");
    r = CopyToFile(reader, request.input);
    if (r != RESULT_SUCCESS) {
        return r;
    }
    request.width = page.width;
    request.height = page.height;
    request.dpi = page.dpi;
    request.originX = page.llx;
    request.originY = page.lly;
    request.timeLimitSeconds = CodecSettings::RenderTimeLimitSeconds();
    request.directory = directory.Path();
    request.memoryLimit = CodecSettings::RenderMemoryLimit();
    r = RunGhostscript(request);
    if (r != RESULT_SUCCESS) {
        return r;
    }
    RowDelivery rows(dispatch);
    return method.png ? DeliverPng(request.output, page.width, page.height, method.alpha, rows)
                      : DeliverPpm(request.output, page.width, page.height, rows);
}

} // namespace Pixmora::Kernel::Codecs
