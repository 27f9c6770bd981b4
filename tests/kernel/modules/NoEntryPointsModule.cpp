// A shared library that is no module: it exports neither entry point.

extern "C" __attribute__((visibility("default"))) int PixmoraTestPlainFunction() {
    return 7;
}
