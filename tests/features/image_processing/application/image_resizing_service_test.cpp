/*
 * Checks the order in which ImageResizingService turns to its two resizers: the native one first,
 * the portable one when the native one answers false. Both are fakes that record their calls, so
 * the tests compare arguments and no picture is decoded. Several files are first offered to the
 * native resizer in one call, and go through the single-file path if that is refused.
 */
#include "src/features/image_processing/application/image_resizing_service.hpp"

#include <stdexcept>

#include <gtest/gtest.h>

#include "tests/features/image_processing/support/fake_image_resizer.hpp"

namespace quorvel {
namespace {

using test::FakeImageResizer;

// Must stay equal to the arguments in resize() below, since the tests compare it with what the
// fakes recorded.
const FakeImageResizer::Call thumbnailCall{"/p/thumb/a_thumb.jpg", 75, "bytes", "/p/medias/a.jpg", 400, 400};

void resize(ImageResizingService& service) {
    service.resizeAndRotateToFile("/p/thumb/a_thumb.jpg", 75, std::string_view("bytes"), "/p/medias/a.jpg",
                                  400, 400);
}

TEST(ImageResizingServiceTest, stopsAtTheNativeResizerWhenItWroteTheFile) {
    FakeImageResizer native(true);
    FakeImageResizer portable;
    ImageResizingService service(native, portable);
    resize(service);
    EXPECT_EQ(native.calls(), std::vector{thumbnailCall});
    EXPECT_TRUE(portable.calls().empty());
}

TEST(ImageResizingServiceTest, fallsBackToTheInProcessResizerWithTheSameArguments) {
    FakeImageResizer native(false);
    FakeImageResizer portable(false);  // its result is not looked at
    ImageResizingService service(native, portable);
    EXPECT_NO_THROW(resize(service));
    EXPECT_EQ(native.calls(), std::vector{thumbnailCall});
    EXPECT_EQ(portable.calls(), std::vector{thumbnailCall});

    // The second request has no bytes: the missing value must arrive as nullopt, not as an empty
    // text.
    service.resizeAndRotateToFile("/p/preview/a_preview.jpg", 90, std::nullopt, "/p/medias/a.jpg", 1920,
                                  1920);
    const FakeImageResizer::Call previewCall{"/p/preview/a_preview.jpg", 90,   std::nullopt,
                                             "/p/medias/a.jpg",          1920, 1920};
    EXPECT_EQ(portable.calls().back(), previewCall);
}

TEST(ImageResizingServiceTest, letsAnErrorOfTheNativeResizerReachTheCaller) {
    FakeImageResizer native;
    // A throw is not the same as false: false hands the work to the portable resizer, while an
    // error ends the request before that one is asked.
    native.action = [](const FakeImageResizer::Call&) -> bool {
        throw std::runtime_error("cannot create folder");
    };
    FakeImageResizer portable;
    ImageResizingService service(native, portable);
    EXPECT_THROW(resize(service), std::runtime_error);
    EXPECT_TRUE(portable.calls().empty());
}

TEST(ImageResizingServiceTest, makesSeveralFilesInOneGoOrElseOneByOne) {
    const ResizedFile thumbnail{"/p/thumb/a_thumb.jpg", 75, 400, 400};
    const ResizedFile preview{"/p/preview/a_preview.jpg", 90, 1920, 1920};
    const std::vector<ResizedFile> both{thumbnail, preview};
    const FakeImageResizer::SeveralCall severalCall{both, "bytes", "/p/medias/a.jpg"};
    for (const bool nativeMakesThemAtOnce : {true, false}) {
        SCOPED_TRACE(nativeMakesThemAtOnce ? "at once" : "one by one");
        // The single-file answer is false in both rounds, so in the second round each file goes on
        // to the portable resizer; severalResult alone decides whether it comes to that.
        FakeImageResizer native(false);
        native.severalResult = nativeMakesThemAtOnce;
        FakeImageResizer portable;
        ImageResizingService service(native, portable);
        service.resizeAndRotateToFiles(both, std::string_view("bytes"), "/p/medias/a.jpg");
        // The combined call is made once in both rounds, and the portable resizer never gets one.
        EXPECT_EQ(native.severalCalls(), std::vector{severalCall});
        EXPECT_TRUE(portable.severalCalls().empty());
        if (nativeMakesThemAtOnce) {
            EXPECT_TRUE(native.calls().empty());
            EXPECT_TRUE(portable.calls().empty());
        } else {
            // The native resizer for each, then the in-process one for each that it did not write.
            const std::vector<FakeImageResizer::Call> oneByOne{
                thumbnailCall, {"/p/preview/a_preview.jpg", 90, "bytes", "/p/medias/a.jpg", 1920, 1920}};
            // Each list gives the order within one resizer; how the calls of the two interleave is
            // not checked.
            EXPECT_EQ(native.calls(), oneByOne);
            EXPECT_EQ(portable.calls(), oneByOne);
        }
    }
}

}  // namespace
}  // namespace quorvel
