// The codec's entry points: which record each accepts, and how fltLoad picks a loader by the
// format code that describing the file left.

#include "codec/Codec.h"
#include "host/FormatCodes.h"
#include "host/Records.h"
#include "host/Results.h"
#include "tests/support/CountingRedirects.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <string>

namespace PixmoraTest {
namespace {

using Pixmora::Tests::CountingRedirects;

using namespace Pixmora::Kernel;
using namespace Pixmora::Kernel::Codecs;

// Calls the codec's three entry points and checks each result code together with what reached the
// redirect set. The fixture keeps a counter, a redirect set taken from it and the codec; records
// are built on that set, so an unexpected open or read during a call shows in the counter.
// LoadDispatch adds the file information and bitmap of a load and sends one record per format code
// through fltLoad. A refused record must leave the counter empty, while an accepted code must lead
// to an open of the named file.
class EntryPoints : public ::testing::Test {
protected:
    EntryPoints() : redirects(counter.set) {}

    // Members are constructed in declaration order, so counter must stay above redirects, whose
    // initialiser reads counter.set.
    CountingRedirects counter;
    KernelCodecsRedirects redirects;
    Codec codec;
};

TEST_F(EntryPoints, MissingOrWronglyTypedRecordIsInvalidParameter) {
    using Entry = int32_t (Codec::*)(KernelRecord*);
    // The entry is a member pointer, so one loop can drive three methods, and make builds a fresh
    // record for each row on the fixture's set.
    struct Case {
        const char* what;
        Entry entry;
        std::function<std::unique_ptr<KernelRecord>(KernelCodecsRedirects&)> make;
    };
    // The factories below capture this by reference and their records point to it, so it has to
    // outlive them.
    FILEINFO info;
    info.Format = EPS_FORMAT_RASTER;
    const auto none = [](KernelCodecsRedirects&) { return std::unique_ptr<KernelRecord>(); };
    const auto infoRecord = [&info](KernelCodecsRedirects& r) {
        auto record = std::make_unique<INFODISPATCH>(r);
        record->pInfo = &info;
        return std::unique_ptr<KernelRecord>(std::move(record));
    };
    // The name and file information are filled in, so that fltInfo and fltSave have the record's
    // type to refuse and not an empty field.
    const auto loadRecord = [&info](KernelCodecsRedirects& r) {
        auto record = std::make_unique<LOADDISPATCH>(r);
        record->pszFile = "in.eps";
        record->pFileInfo = &info;
        return std::unique_ptr<KernelRecord>(std::move(record));
    };
    const auto saveRecord = [](KernelCodecsRedirects& r) {
        auto record = std::make_unique<SAVEDISPATCH>(r);
        record->pszFile = "out.eps";
        record->nBits = 8;
        return std::unique_ptr<KernelRecord>(std::move(record));
    };
    const auto dummyRecord = [](KernelCodecsRedirects& r) {
        return std::unique_ptr<KernelRecord>(std::make_unique<DUMMYDISPATCH>(r));
    };
    // FILEINFO is a KernelRecord but no dispatch record: it compiles as an argument, so the
    // refusal has to come at run time.
    const auto fileInfo = [](KernelCodecsRedirects&) {
        return std::unique_ptr<KernelRecord>(std::make_unique<FILEINFO>());
    };
    // Each entry point gets a null record and three of a wrong type; the type it does accept is
    // left out of its rows.
    const Case cases[] = {
        {"fltInfo, none", &Codec::fltInfo, none},
        {"fltInfo, LOADDISPATCH", &Codec::fltInfo, loadRecord},
        {"fltInfo, SAVEDISPATCH", &Codec::fltInfo, saveRecord},
        {"fltInfo, DUMMYDISPATCH", &Codec::fltInfo, dummyRecord},
        {"fltLoad, none", &Codec::fltLoad, none},
        {"fltLoad, INFODISPATCH", &Codec::fltLoad, infoRecord},
        {"fltLoad, SAVEDISPATCH", &Codec::fltLoad, saveRecord},
        {"fltLoad, FILEINFO", &Codec::fltLoad, fileInfo},
        {"fltSave, none", &Codec::fltSave, none},
        {"fltSave, LOADDISPATCH", &Codec::fltSave, loadRecord},
        {"fltSave, INFODISPATCH", &Codec::fltSave, infoRecord},
        {"fltSave, DUMMYDISPATCH", &Codec::fltSave, dummyRecord},
    };
    for (const Case& c : cases) {
        auto record = c.make(redirects);
        EXPECT_EQ((codec.*c.entry)(record.get()), RESULT_INVALID_PARAMETER) << c.what;
    }
    // Checked once after the twelve calls: a single redirect call by one of them would mean that
    // it touched files before checking its record.
    EXPECT_EQ(counter.Calls().size(), 0u);
}

TEST_F(EntryPoints, CallsThroughTheKernelInterfaceReachTheCodec) {
    // The kernel holds codecs as DefaultCodec or IKernelCodec; the calls still land here.
    DefaultCodec& asDefault = codec;
    Interfaces::IKernelCodec& asInterface = codec;
    EXPECT_EQ(asDefault.fltSave(nullptr), RESULT_INVALID_PARAMETER);
    EXPECT_EQ(asInterface.fltLoad(nullptr), RESULT_INVALID_PARAMETER);
    EXPECT_EQ(asInterface.fltInfo(nullptr), RESULT_INVALID_PARAMETER);
}

class LoadDispatch : public EntryPoints {
protected:
    // Fills in the whole record so that the format code is the one thing that differs between
    // calls. The file information and bitmap belong to the fixture and are reused, with Format set
    // anew each time.
    int32_t LoadWithFormat(int32_t format) {
        info.Format = format;
        LOADDISPATCH record(redirects);
        record.pszFile = "in.eps";
        record.pFileInfo = &info;
        record.pBitmap = &bitmap;
        record.pfnCallback = [](FILEINFO*, BitmapHandle*, uint8_t*, uint32_t, int32_t, int32_t,
                                void*) { return RESULT_SUCCESS; };
        record.uNominalBufSize = 4096;
        return codec.fltLoad(&record);
    }

    FILEINFO info;
    BitmapHandle bitmap;
};

TEST_F(LoadDispatch, OtherFormatCodesAreRefusedBeforeAnythingIsOpened) {
    // Zero, negative codes and both ends of the int range are here beside ordinary positive ones,
    // so a range check in place of exact matching would be caught.
    for (const int32_t format : {0, 15, 17, 62, 65, 299, 301, -16, INT_MIN, INT_MAX}) {
        EXPECT_EQ(LoadWithFormat(format), RESULT_FORMAT) << format;
    }
    EXPECT_EQ(counter.Calls().size(), 0u);
}

// Every loader begins by opening the file the record names, so a call of Open shows that the
// load reached one.
TEST_F(LoadDispatch, TheFourFormatCodesReachTheirLoaders) {
    for (const int32_t format : {EPS_FORMAT_RASTER, EPS_FORMAT_TIFF_PREVIEW, EPS_FORMAT_WMF_PREVIEW,
                                 EPS_FORMAT_POSTSCRIPT, EPS_FORMAT_EPSI_PREVIEW}) {
        // Without this the opens of an earlier format would satisfy the count below, even if the
        // present one never reached a loader.
        counter.ClearCounts();
        const int32_t result = LoadWithFormat(format);
        // The result is left open apart from RESULT_FORMAT, since what matters here is the choice
        // of a loader and not how its load ends.
        EXPECT_NE(result, RESULT_FORMAT) << format;
        EXPECT_GE(counter.counts().open, 1) << format;
        // Has to be an ASSERT: front() on an empty vector is undefined, so the test must stop
        // here.
        ASSERT_FALSE(counter.OpenedNames().empty()) << format;
        EXPECT_EQ(counter.OpenedNames().front(), "in.eps") << format;
    }
}

TEST_F(LoadDispatch, LoadRecordWithoutFileInformationIsRefused) {
    // Built by hand because LoadWithFormat sets pFileInfo. With no format code to read, the answer
    // is RESULT_INVALID_PARAMETER and not RESULT_FORMAT.
    LOADDISPATCH record(redirects);
    record.pszFile = "in.eps";
    EXPECT_EQ(codec.fltLoad(&record), RESULT_INVALID_PARAMETER);
    EXPECT_EQ(counter.Calls().size(), 0u);
}

} // namespace
} // namespace PixmoraTest
