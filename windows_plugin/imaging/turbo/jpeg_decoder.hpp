#pragma once

#include <filesystem>
#include <memory>

#include "windows_plugin/imaging/decoder.hpp"

namespace pixmill::imaging {

// Opens an image file for decoding. Only JPEG is read (the photos of this system are JPEG); any other
// content is hr::componentNotFound, as when no installed decoder recognises a file.
class JpegDecoder final : public IBitmapDecoder {
  public:
    static HRESULT createFromFilename(const std::filesystem::path& path,
                                      std::shared_ptr<IBitmapDecoder>& decoder);

    HRESULT getFrame(std::uint32_t index, std::shared_ptr<IBitmapFrameDecode>& frame) override;

  private:
    explicit JpegDecoder(std::shared_ptr<IBitmapFrameDecode> frame) : _frame(std::move(frame)) {}
    std::shared_ptr<IBitmapFrameDecode> _frame;
};

}  // namespace pixmill::imaging
