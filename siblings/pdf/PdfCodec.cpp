#include "siblings/pdf/PdfCodec.h"

#include "host/CodecSettings.h"
#include "host/Results.h"
#include "siblings/common/RowDelivery.h"
#include "siblings/common/SiblingFormats.h"
#include "siblings/pdf/GhostscriptRun.h"
#include "siblings/pdf/ImagePlacement.h"
#include "siblings/pdf/NativeRaster.h"
#include "siblings/pdf/PagePlan.h"
#include "siblings/pdf/PngFile.h"
#include "siblings/pdf/PnmFile.h"
#include "siblings/pdf/RenderMethod.h"
#include "siblings/pdf/page/DscComments.h"
#include "siblings/pdf/page/PageGeometry.h"
#include "siblings/pdf/render/RenderOutcome.h"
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

// Copies the whole stream, from its start, into a new file that only we can read. The renderer
// gets a file name, and the record's name may mean nothing to the file system (a memory
// redirect set): the copy is always made through the redirect set. `scan` sees every byte.
int32_t CopyToFile(StreamReader& reader, const std::string& path, CopyScan& scan) {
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
        scan.Feed(buffer.data(), got);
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

// A page the native reader declined whose only painting is one image is rendered at the image's
// own resolution, unless the settings choose one: the page for that from a first pass of the
// renderer over the copy it makes at `input` (`copied` says whether it did). False keeps `page`.
bool OwnSizeOf(StreamReader& reader, const PostScriptFacts& facts,
               const PrivateDirectory& directory, const std::string& input, PageGeometry& page,
               bool& copied) {
    copied = false;
    if (!ResolutionOpen() || !RenderingEnabled() || directory.Path().empty()) {
        return false;
    }
    CopyScan scan;
    if (CopyToFile(reader, input, scan) != RESULT_SUCCESS) {
        ::unlink(input.c_str()); // the caller's own copy says what went wrong
        return false;
    }
    copied = true;
    return FindOwnSizePage(input, directory.Path(), scan, facts, page);
}

} // namespace

int32_t PdfRoutines::Describe(StreamReader& reader, FILEINFO& info) {
    // The thread's last outcome is this call's: "not started" unless it runs the renderer.
    RecordRenderOutcome(RenderOutcome{});
    const std::shared_ptr<const PagePlan> plan = PlanOf(reader);
    if (plan->factsResult != RESULT_SUCCESS) {
        return plan->factsResult;
    }
    const PostScriptFacts& facts = plan->facts;
    PageGeometry page;
    const int32_t r = PageForSettings(facts, page);
    if (r != RESULT_SUCCESS) {
        return r;
    }
    // A page that paints one image is described without the renderer, at the image's size.
    const auto known = NativeOf(reader, plan);
    if (*known->native) {
        DescribeNativeImage(known->image, facts, info);
        return RESULT_SUCCESS;
    }
    info.NativeDecline = known->image.declineReason;
    if (ResolutionOpen() && RenderingEnabled()) {
        const PrivateDirectory directory;
        bool copied = false;
        OwnSizeOf(reader, facts, directory, directory.File("input.ps"), page, copied);
    }
    DescribePicture(info, SIBLING_FORMAT_POSTSCRIPT, page.width, page.height,
                    CodecSettings::RenderAlpha() ? 32 : 24, facts.pages > 0 ? facts.pages : 1,
                    "None");
    return RESULT_SUCCESS;
}

int32_t PdfRoutines::Load(StreamReader& reader, LOADDISPATCH& dispatch) {
    RecordRenderOutcome(RenderOutcome{}); // as for a describe
    // The describe's plan when it read these bytes; the load is the last to need it.
    const std::shared_ptr<const PagePlan> plan = PlanOf(reader);
    if (plan->factsResult != RESULT_SUCCESS) {
        return plan->factsResult == RESULT_NOT_RECOGNISED ? RESULT_FORMAT : plan->factsResult;
    }
    const PostScriptFacts& facts = plan->facts;
    PageGeometry page;
    int32_t r = PageForSettings(facts, page);
    if (r != RESULT_SUCCESS) {
        return r == RESULT_NOT_RECOGNISED ? RESULT_FORMAT : r;
    }
    const auto known = NativeOf(reader, plan);
    ForgetPlan(reader);
    if (*known->native) {
        return LoadNativeImage(known->image, reader, dispatch);
    }
    if (dispatch.pFileInfo != nullptr) {
        dispatch.pFileInfo->NativeDecline = known->image.declineReason;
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
    request.input = directory.File("input.ps");
    bool copied = false;
    const bool ownSize = OwnSizeOf(reader, facts, directory, request.input, page, copied);
    // No rendering of a page the kernel would refuse to hold.
    if (static_cast<uint64_t>(page.width) * page.height > CodecSettings::MaxPixels()) {
        return RESULT_NO_MEMORY;
    }
    // The call's time went on describing it and the first pass: no renderer is started.
    if (CodecSettings::DeadlinePassed()) {
        return RESULT_TIMEOUT;
    }
    // One image sample is one pixel: scaling a larger drawing down would only cost time.
    request.antialias = ownSize ? 1 : CodecSettings::RenderAntialias();
    request.alpha = CodecSettings::RenderAlpha();
    const RenderMethod method =
        MethodFor(request.antialias, request.alpha, page.width, page.height);
    request.output = directory.File(method.png ? "page.png" : "page.ppm");
    if (!copied) {
        CopyScan scan;
        r = CopyToFile(reader, request.input, scan);
        if (r != RESULT_SUCCESS) {
            return r;
        }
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
