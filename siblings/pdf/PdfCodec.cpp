#include "siblings/pdf/PdfCodec.h"

#include "host/Results.h"
#include "kernel/KernelSettings.h"
#include "siblings/common/BitmapLayout.h"
#include "siblings/common/RecordEntry.h"
#include "siblings/common/RowDelivery.h"
#include "siblings/common/SiblingFormats.h"
#include "siblings/common/StreamAccess.h"
#include "siblings/pdf/DscComments.h"
#include "siblings/pdf/GhostscriptRun.h"
#include "siblings/pdf/NativeRaster.h"
#include "siblings/pdf/PageGeometry.h"
#include "siblings/pdf/PnmFile.h"
#include "siblings/pdf/PrivateDirectory.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <stdexcept>
#include <vector>

namespace Pixmora::Kernel::Codecs {

using namespace Siblings;

namespace {

int32_t Describe(StreamReader& reader, PostScriptFacts& facts, PageGeometry& page) {
    const int32_t r = ReadPostScriptFacts(reader, facts);
    if (r != RESULT_SUCCESS) {
        return r;
    }
    return PageFor(facts, RenderingDpi(), page);
}

int32_t InfoPostScript(INFODISPATCH& dispatch) {
    if (dispatch.pInfo == nullptr || dispatch.pRedirects == nullptr || dispatch.fd == nullptr) {
        return RESULT_INVALID_PARAMETER;
    }
    StreamReader reader(*dispatch.pRedirects, dispatch.fd);
    PostScriptFacts facts;
    PageGeometry page;
    const int32_t r = Describe(reader, facts, page);
    if (r != RESULT_SUCCESS) {
        return r;
    }
    FILEINFO& info = *dispatch.pInfo;
    // A page that paints one image is described without the renderer, at the image's size.
    if (NativeImage native; ReadNativeImage(reader, facts, native)) {
        DescribeNativeImage(native, facts, info);
        return RESULT_SUCCESS;
    }
    info.Format = SIBLING_FORMAT_POSTSCRIPT;
    info.Width = static_cast<int32_t>(page.width);
    info.Height = static_cast<int32_t>(page.height);
    info.BitsPerPixel = 24;
    info.SizeMem = BitmapSizeMem(page.width, page.height, 24);
    info.TotalPages = facts.pages > 0 ? facts.pages : 1;
    info.Compression = "None";
    return RESULT_SUCCESS;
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

int32_t LoadPostScript(LOADDISPATCH& dispatch) {
    if (!dispatch.pszFile || dispatch.pRedirects == nullptr || dispatch.pBitmap == nullptr ||
        !dispatch.pfnCallback) {
        return RESULT_INVALID_PARAMETER;
    }
    ScopedStream stream(*dispatch.pRedirects, *dispatch.pszFile);
    if (!stream) {
        return RESULT_FILE_OPEN;
    }
    StreamReader reader(*dispatch.pRedirects, stream.Get());
    PostScriptFacts facts;
    PageGeometry page;
    int32_t r = Describe(reader, facts, page);
    if (r != RESULT_SUCCESS) {
        return r == RESULT_NOT_RECOGNISED ? RESULT_FORMAT : r;
    }
    if (NativeImage native; ReadNativeImage(reader, facts, native)) {
        return LoadNativeImage(native, reader, dispatch);
    }
    // No rendering of a page the kernel would refuse to hold.
    if (static_cast<uint64_t>(page.width) * page.height > KernelSettings::MaxPixels()) {
        return RESULT_NO_MEMORY;
    }
    PrivateDirectory directory;
    if (directory.Path().empty()) {
        return RESULT_FILE_CREATE;
    }
    RenderRequest request;
    request.input = directory.File("input.ps");
    request.output = directory.File("page.ppm");
    r = CopyToFile(reader, request.input);
    if (r != RESULT_SUCCESS) {
        return r;
    }
    request.width = page.width;
    request.height = page.height;
    request.dpi = page.dpi;
    request.originX = page.llx;
    request.originY = page.lly;
    request.timeLimitSeconds = KernelSettings::RenderTimeLimitSeconds();
    r = RunGhostscript(request);
    if (r != RESULT_SUCCESS) {
        return r;
    }
    RowDelivery rows(dispatch);
    return DeliverPpm(request.output, page.width, page.height, rows);
}

} // namespace

PdfCodec::PdfCodec() = default;
PdfCodec::~PdfCodec() = default;

int32_t PdfCodec::fltInfo(KernelRecord* pDispatch) {
    return RunOnRecord<INFODISPATCH>(pDispatch, InfoPostScript);
}

int32_t PdfCodec::fltLoad(KernelRecord* pDispatch) {
    return RunOnRecord<LOADDISPATCH>(pDispatch, LoadPostScript);
}

} // namespace Pixmora::Kernel::Codecs
