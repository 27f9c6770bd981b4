// A program outside the project that uses an installed kernel: it loads the file it is given
// through the codec modules the kernel finds beside itself and writes it back as a raster EPS.
// Built by CI against a `cmake --install` tree, once through find_package and once through
// pkg-config.

#include <kernel/Api.h>

#include <cstdio>
#include <string>

using namespace Pixmora::Kernel;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s IN OUT.eps\n", argv[0]);
        return 2;
    }
    BitmapHandle bitmap;
    FILEINFO info;
    std::string codec;
    int32_t result = Pxm_LoadFile(argv[1], bitmap, info, FileOptions{}, &codec);
    if (result < 0) {
        std::fprintf(stderr, "%s: cannot load: %d\n", argv[1], static_cast<int>(result));
        return 1;
    }
    std::printf("%s: %s, %d x %d, %d bits\n", argv[1], codec.c_str(), static_cast<int>(info.Width),
                static_cast<int>(info.Height), static_cast<int>(bitmap.BitsPerPixel));
    result = Pxm_SaveFile(argv[2], bitmap, "EPS", 8);
    if (result < 0) {
        std::fprintf(stderr, "%s: cannot save: %d\n", argv[2], static_cast<int>(result));
        return 1;
    }
    return 0;
}
