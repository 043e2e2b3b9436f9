#include "src/features/image_processing/application/image_resizing_service.hpp"

#include <stdexcept>

#include <gtest/gtest.h>

#include "tests/features/image_processing/support/fake_image_resizer.hpp"

namespace quorvel {
namespace {

using test::FakeImageResizer;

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

    service.resizeAndRotateToFile("/p/preview/a_preview.jpg", 90, std::nullopt, "/p/medias/a.jpg", 1920,
                                  1920);
    const FakeImageResizer::Call previewCall{"/p/preview/a_preview.jpg", 90,   std::nullopt,
                                             "/p/medias/a.jpg",          1920, 1920};
    EXPECT_EQ(portable.calls().back(), previewCall);
}

TEST(ImageResizingServiceTest, letsAnErrorOfTheNativeResizerReachTheCaller) {
    FakeImageResizer native;
    native.action = [](const FakeImageResizer::Call&) -> bool {
        throw std::runtime_error("cannot create folder");
    };
    FakeImageResizer portable;
    ImageResizingService service(native, portable);
    EXPECT_THROW(resize(service), std::runtime_error);
    EXPECT_TRUE(portable.calls().empty());
}

}  // namespace
}  // namespace quorvel
