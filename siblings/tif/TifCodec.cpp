/*
 * Answers the codec's describe, load and save requests for TIFF. Describe and Load both open the
 * stream through OpenTiffStream and read the resulting TiffPicture; Describe copies its facts into
 * FILEINFO, while Load starts a RowDelivery with its shape and has DecodeTiff fill the rows. Save
 * hands its dispatch straight to WriteTiff.
 */
#include "siblings/tif/TifCodec.h"

#include "host/Results.h"
#include "siblings/common/RowDelivery.h"
#include "siblings/common/SiblingFormats.h"
#include "siblings/tif/TiffDecode.h"
#include "siblings/tif/TiffSection.h"
#include "siblings/tif/TiffWrite.h"

namespace Pixmora::Kernel::Codecs {

using namespace Siblings;

int32_t TifRoutines::Describe(StreamReader& reader, FILEINFO& info) {
    OpenedTiff opened;
    const int32_t r = OpenTiffStream(reader, opened);
    if (r != RESULT_SUCCESS) {
        return r;
    }
    const TiffPicture& picture = opened.picture;
    DescribePicture(info, SIBLING_FORMAT_TIFF, picture.width, picture.height, picture.bits,
                    picture.pages, picture.compression);
    // Describes the file, not the delivery: such a picture still reaches the caller as 24-bit RGB.
    if (picture.cmyk) {
        info.ColorSpace = COLOR_SPACE_CMYK;
    }
    info.XResolution = picture.xResolution;
    info.YResolution = picture.yResolution;
    return RESULT_SUCCESS;
}

int32_t TifRoutines::Load(StreamReader& reader, LOADDISPATCH& dispatch) {
    OpenedTiff opened;
    int32_t r = OpenTiffStream(reader, opened);
    if (r != RESULT_SUCCESS) {
        // A file that is no TIFF at all cannot be loaded as one.
        return r == RESULT_NOT_RECOGNISED ? RESULT_FORMAT : r;
    }
    const TiffPicture& picture = opened.picture;
    RowDelivery rows(dispatch);
    // Begin must succeed before DecodeTiff, which asks `rows` for row buffers of this shape.
    r = rows.Begin(picture.width, picture.height, picture.bits, picture.palette);
    if (r != RESULT_SUCCESS) {
        return r;
    }
    return DecodeTiff(opened.tiff.get(), picture, rows);
}

int32_t TifRoutines::Save(SAVEDISPATCH& dispatch) {
    return WriteTiff(dispatch);
}

} // namespace Pixmora::Kernel::Codecs
