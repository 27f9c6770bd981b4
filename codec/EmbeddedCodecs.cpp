// Placeholder until sibling delegation is built: every sibling is missing.
#include "codec/Codec.h"
#include "host/Results.h"

namespace Pixmora::Kernel::Codecs {

namespace {
int32_t MissingCode(int32_t filter) {
    switch (filter) {
    case 0:
        return RESULT_PDF_CODEC_MISSING;
    case 1:
        return RESULT_TIF_CODEC_MISSING;
    case 2:
        return RESULT_WMF_CODEC_MISSING;
    default:
        return RESULT_INVALID_PARAMETER;
    }
}
} // namespace

int32_t Codec::DynamicLoadFilter(void*, int32_t) { return 0; }
int32_t Codec::LoadEmbedded(LOADDISPATCH*, int32_t filter) { return MissingCode(filter); }
int32_t Codec::LoadEmbedded(LOADDISPATCH*, KernelStream*, int32_t filter, int32_t, int32_t) {
    return MissingCode(filter);
}
int32_t Codec::InfoEmbedded(INFODISPATCH*, int32_t filter, int32_t, int32_t) {
    return MissingCode(filter);
}

} // namespace Pixmora::Kernel::Codecs
