/*
 * Compresses rows of samples with libjpeg and hands the JPEG bytes to put whenever the struct's
 * buffer fills, and once more at the end. The order is Create, Start, one Row per picture row,
 * Finish, Destroy. All share one struct, which the destination callbacks find again through
 * client_data. Before Create, put and context must be filled in and created must be 0, since
 * Destroy reads it even after a failed Create.
 */
#include "save/JpegWriter.h"

static void InitDestination(j_compress_ptr info) {
    struct PixmoraJpegWriter* writer = (struct PixmoraJpegWriter*)info->client_data;
    writer->destination.next_output_byte = writer->buffer;
    writer->destination.free_in_buffer = sizeof writer->buffer;
}

/* libjpeg calls this when the buffer is full and expects all of it to go out, whatever
   free_in_buffer says then; TRUE tells it that the space can be used again. */
static boolean EmptyBuffer(j_compress_ptr info) {
    struct PixmoraJpegWriter* writer = (struct PixmoraJpegWriter*)info->client_data;
    writer->put(writer->context, writer->buffer, sizeof writer->buffer);
    writer->destination.next_output_byte = writer->buffer;
    writer->destination.free_in_buffer = sizeof writer->buffer;
    return TRUE;
}

static void TermDestination(j_compress_ptr info) {
    struct PixmoraJpegWriter* writer = (struct PixmoraJpegWriter*)info->client_data;
    writer->put(writer->context, writer->buffer,
                sizeof writer->buffer - writer->destination.free_in_buffer);
}

int PixmoraJpegWriterCreate(struct PixmoraJpegWriter* writer) {
    writer->info.err = PixmoraJpegErrorsInstall(&writer->errors);
    /* A jump target is dead once the function that set it returns, so every call that enters
       libjpeg sets its own first. */
    if (setjmp(writer->errors.jump) != 0) {
        return 0;
    }
    jpeg_create_compress(&writer->info);
    writer->info.client_data = writer;
    writer->created = 1;
    writer->destination.init_destination = InitDestination;
    writer->destination.empty_output_buffer = EmptyBuffer;
    writer->destination.term_destination = TermDestination;
    /* Must follow jpeg_create_compress, which clears this pointer. It points into writer, as
       client_data does, so the struct must not be moved before Destroy. */
    writer->info.dest = &writer->destination;
    return 1;
}

int PixmoraJpegWriterStart(struct PixmoraJpegWriter* writer, unsigned width, unsigned height,
                           int components, int quality) {
    if (setjmp(writer->errors.jump) != 0) {
        return 0;
    }
    writer->info.image_width = width;
    writer->info.image_height = height;
    writer->info.input_components = components;
    writer->info.in_color_space = components == 4   ? JCS_CMYK
                                  : components == 3 ? JCS_RGB
                                                    : JCS_GRAYSCALE;
    /* Chooses defaults from in_color_space, so that is set before; colour space, sampling and
       quality come after, or they would be overwritten. */
    jpeg_set_defaults(&writer->info);
    if (components == 4) {
        /* CMYK is stored as YCCK (the Adobe marker says transform 2, so that every reader turns
           it back into the same CMYK): the three inks become one luminance and two chroma
           components that the chroma table quantises more coarsely, about a third smaller at
           the same quality. No component is subsampled, as black and luminance carry the
           detail. */
        int c;
        jpeg_set_colorspace(&writer->info, JCS_YCCK);
        for (c = 0; c < 4; ++c) {
            writer->info.comp_info[c].h_samp_factor = 1;
            writer->info.comp_info[c].v_samp_factor = 1;
        }
    }
    jpeg_set_quality(&writer->info, quality, TRUE);
    jpeg_start_compress(&writer->info, TRUE);
    return 1;
}

int PixmoraJpegWriterRow(struct PixmoraJpegWriter* writer, const unsigned char* row) {
    JSAMPROW rows[1];
    if (setjmp(writer->errors.jump) != 0) {
        return 0;
    }
    rows[0] = (JSAMPROW)row;
    return jpeg_write_scanlines(&writer->info, rows, 1) == 1;
}

int PixmoraJpegWriterFinish(struct PixmoraJpegWriter* writer) {
    if (setjmp(writer->errors.jump) != 0) {
        return 0;
    }
    jpeg_finish_compress(&writer->info);
    return 1;
}

void PixmoraJpegWriterDestroy(struct PixmoraJpegWriter* writer) {
    if (writer->created) {
        jpeg_destroy_compress(&writer->info);
        writer->created = 0;
    }
}
