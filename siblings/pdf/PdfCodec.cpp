#include "siblings/pdf/PdfCodec.h"

#include "host/CodecSettings.h"
#include "host/Results.h"
#include "siblings/common/RowDelivery.h"
#include "siblings/common/SiblingFormats.h"
#include "siblings/pdf/GhostscriptRun.h"
#include "siblings/pdf/ImagePlacement.h"
#include "siblings/pdf/KeptPicture.h"
#include "siblings/pdf/NativeRaster.h"
#include "siblings/pdf/PagePlan.h"
#include "siblings/pdf/PngFile.h"
#include "siblings/pdf/PnmFile.h"
#include "siblings/pdf/RenderMethod.h"
#ifdef PIXMORA_PDF_TIFF
#include "siblings/pdf/TiffFile.h"
#endif
#include "siblings/pdf/page/DscComments.h"
#include "siblings/pdf/page/PageGeometry.h"
#include "siblings/pdf/render/RenderOutcome.h"
#include "siblings/pdf/render/RenderSwitch.h"
#include "support/PrivateDirectory.h"
#include "support/StreamReader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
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
// renderer over the copy it makes at `input` (`copied` says whether it did, `key` is then the
// copy's content key). False keeps `page`. A page the program reader saw paint something else
// (`declineReason`) needs no pass.
bool OwnSizeOf(StreamReader& reader, const PostScriptFacts& facts, const std::string& declineReason,
               const PrivateDirectory& directory, const std::string& input, PageGeometry& page,
               bool& copied, uint64_t& key) {
    copied = false;
    if (!ResolutionOpen() || !RenderingEnabled() || directory.Path().empty() ||
        PaintsBesidesOneImage(declineReason)) {
        return false;
    }
    CopyScan scan;
    if (CopyToFile(reader, input, scan) != RESULT_SUCCESS) {
        ::unlink(input.c_str()); // the caller's own copy says what went wrong
        return false;
    }
    copied = true;
    key = scan.Key();
    return FindOwnSizePage(input, directory.Path(), scan, facts, page);
}

// The render of `page` in `directory` as the settings ask; `ownSize`: at the image's own
// resolution, where one image sample is one pixel and scaling a larger drawing down would only
// cost time.
RenderRequest RenderOf(const PageGeometry& page, bool ownSize, const PrivateDirectory& directory) {
    RenderRequest request;
    request.input = directory.File("input.ps");
    request.antialias = ownSize ? 1 : CodecSettings::RenderAntialias();
    request.alpha = CodecSettings::RenderAlpha();
    const RenderMethod method =
        MethodFor(request.antialias, request.alpha, page.width, page.height);
    request.output = directory.File(method.tiff  ? "page.tif"
                                    : method.png ? "page.png"
                                                 : "page.ppm");
    request.width = page.width;
    request.height = page.height;
    request.dpi = page.dpi;
    request.originX = page.llx;
    request.originY = page.lly;
    request.timeLimitSeconds = CodecSettings::RenderTimeLimitSeconds();
    request.directory = directory.Path();
    request.memoryLimit = CodecSettings::RenderMemoryLimit();
    return request;
}

// The description of a load, where the first pass would run: the page is drawn as the load would
// draw it, watched for what it paints, and the picture is kept for the load, so that the page
// starts one renderer, not two. When it paints one image, `page` becomes the image's own and
// the load draws that.
void DrawWatched(StreamReader& reader, const PostScriptFacts& facts, PageGeometry& page) {
    auto directory = std::make_unique<PrivateDirectory>();
    if (directory->Path().empty()) {
        return;
    }
    RenderRequest request = RenderOf(page, false, *directory);
    CopyScan scan;
    if (CopyToFile(reader, request.input, scan) != RESULT_SUCCESS) {
        return; // the load's own copy says what went wrong
    }
    // What the pass itself would not run for, the watch does not either.
    if (!scan.Found() || PlacementKnown(scan.Key()) || CodecSettings::DeadlinePassed() ||
        static_cast<uint64_t>(page.width) * page.height > CodecSettings::MaxPixels()) {
        FindOwnSizePage(request.input, directory->Path(), scan, facts, page);
        return;
    }
    const std::string token = PlacementToken();
    request.watch = WatchPrologue(token);
    request.standardOutput = directory->File("watch.txt");
    const int32_t r = RunGhostscript(request);
    // A page that failed is no one image, as for a failed pass, and its load says what went
    // wrong. One out of time tells nothing.
    if (r == RESULT_TIMEOUT) {
        return;
    }
    RememberReport(scan.Key(), r == RESULT_SUCCESS ? request.standardOutput : std::string(), token);
    if (FindOwnSizePage(request.input, directory->Path(), scan, facts, page) ||
        r != RESULT_SUCCESS) {
        return;
    }
    KeepPicture({std::move(directory), scan.Key(), std::move(request)});
}

int32_t Deliver(const RenderRequest& request, LOADDISPATCH& dispatch) {
    const RenderMethod method =
        MethodFor(request.antialias, request.alpha, request.width, request.height);
    RowDelivery rows(dispatch);
#ifdef PIXMORA_PDF_TIFF
    if (method.tiff) {
        return DeliverTiff(request.output, request.width, request.height, rows);
    }
#endif
    return method.png
               ? DeliverPng(request.output, request.width, request.height, method.alpha, rows)
               : DeliverPpm(request.output, request.width, request.height, rows);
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
        if (CodecSettings::LoadFollows() && !PaintsBesidesOneImage(known->image.declineReason)) {
            DrawWatched(reader, facts, page);
        } else {
            const PrivateDirectory directory;
            bool copied = false;
            uint64_t key = 0;
            OwnSizeOf(reader, facts, known->image.declineReason, directory,
                      directory.File("input.ps"), page, copied, key);
        }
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
    bool copied = false;
    uint64_t key = 0;
    const bool ownSize = OwnSizeOf(reader, facts, known->image.declineReason, directory,
                                   directory.File("input.ps"), page, copied, key);
    RenderRequest request = RenderOf(page, ownSize, directory);
    // Drawn by the description already.
    if (copied && !ownSize) {
        if (const std::optional<KeptPicture> kept = TakePicture(key, request)) {
            return Deliver(kept->request, dispatch);
        }
    }
    // No rendering of a page the kernel would refuse to hold.
    if (static_cast<uint64_t>(page.width) * page.height > CodecSettings::MaxPixels()) {
        return RESULT_NO_MEMORY;
    }
    // The call's time went on describing it and the first pass: no renderer is started.
    if (CodecSettings::DeadlinePassed()) {
        return RESULT_TIMEOUT;
    }
    if (!copied) {
        CopyScan scan;
        r = CopyToFile(reader, request.input, scan);
        if (r != RESULT_SUCCESS) {
            return r;
        }
    }
    r = RunGhostscript(request);
    if (r != RESULT_SUCCESS) {
        return r;
    }
    return Deliver(request, dispatch);
}

} // namespace Pixmora::Kernel::Codecs
