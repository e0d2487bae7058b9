// A small library the loader tests load: it tells which copy was loaded.
extern "C" __attribute__((visibility("default"))) int LoaderTestLibraryCopy() { return LOADER_TEST_COPY; }
