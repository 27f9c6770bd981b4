// A program outside the project that uses an installed kernel through <pixmora/...> alone: it
// loads the file it is given through the codec modules the kernel finds beside itself, with
// PostScript rendering off and a time limit for that call, and writes it back as a colour raster
// EPS.
// Built by CI against a `cmake --install` tree, once through find_package and once through
// pkg-config.

#include <pixmora/pixmora.hpp>

#include <cstdio>
#include <string>

using namespace Pixmora::Kernel;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s IN OUT.eps\n", argv[0]);
        return 2;
    }
    // For this call only, leaving the process defaults to the program's other calls: a file it
    // does not trust is read with no PostScript rendered, and the whole load bounded in time.
    FileOptions load;
    load.Render.RenderPostScript = false;
    load.Render.RenderTimeLimitSeconds = 5;

    BitmapHandle bitmap;
    FILEINFO info;
    std::string codec;
    int32_t result = Pxm_LoadFile(argv[1], bitmap, info, load, &codec);
    if (result != RESULT_SUCCESS) { // RESULT_NOT_RECOGNISED is 0: anything but success failed
        std::fprintf(stderr, "%s: cannot load: %s (%s)\n", argv[1], ResultDescription(result),
                     ResultName(result));
        return result == RESULT_NOT_RECOGNISED ? 1 : 2;
    }
    std::printf("%s: %s, %d x %d, %d bits\n", argv[1], codec.c_str(), static_cast<int>(info.Width),
                static_cast<int>(info.Height), static_cast<int>(bitmap.BitsPerPixel));
    Codecs::SaveOptions options;
    options.Compression = Codecs::EpsCompression::Flate;
    result = Pxm_SaveFile(argv[2], bitmap, "EPS", 24, options); // 24: the picture's colour
    if (result != RESULT_SUCCESS) {
        std::fprintf(stderr, "%s: cannot save: %s (%s)\n", argv[2], ResultDescription(result),
                     ResultName(result));
        return 2;
    }
    return 0;
}
