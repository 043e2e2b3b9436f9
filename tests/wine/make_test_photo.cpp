// make_test_photo OUT WIDTH HEIGHT ORIENTATION: writes the test picture as a JPEG photo of that size, with
// an EXIF block that gives the orientation (1 to 8), through the imaging backend of the build. The Windows
// scripts' photos: no codec of their own is needed on the Linux side.
#include <cstdio>
#include <cstdlib>

#include "tests/support/imaging_fixtures.hpp"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fputs("Usage: make_test_photo OUT WIDTH HEIGHT ORIENTATION\n", stderr);
        return 2;
    }
    const int width = std::atoi(argv[2]);
    const int height = std::atoi(argv[3]);
    const int orientation = std::atoi(argv[4]);
    if (width < 1 || height < 1 || orientation < 1 || orientation > 8) {
        std::fputs("WIDTH and HEIGHT are positive, ORIENTATION is 1 to 8\n", stderr);
        return 2;
    }
    const std::string exif = pixmill::test::exifSegment("SmokeCam", static_cast<std::uint16_t>(orientation));
    const HRESULT result =
        pixmill::test::writeJpeg(argv[1], pixmill::test::testBitmap(width, height), exif);
    if (pixmill::failed(result)) {
        std::fprintf(stderr, "Cannot write %s: 0x%08lx\n", argv[1], static_cast<unsigned long>(result));
        return 1;
    }
    return 0;
}
