#pragma once

#include <memory>

#include "windows_plugin/imaging/atomic_output_file.hpp"
#include "windows_plugin/imaging/encoder.hpp"
#include "windows_plugin/imaging/wic/wic_context.hpp"

namespace pixmill::imaging::wic {

// The output file of an encoder: a WIC stream (IWICImagingFactory::CreateStream) over a COM stream of
// ours that writes an AtomicOutputFile, so that the file under its real name is always complete; commit()
// flushes it and moves it into place, replacing an earlier file.
class WicOutputStream final : public IOutputStream {
  public:
    explicit WicOutputStream(WicContextPtr context) : _context(std::move(context)) {}

    HRESULT initializeFromFilename(const std::filesystem::path& path) override;
    HRESULT write(const std::uint8_t* data, std::size_t size) override;
    HRESULT commit() override;

    // Null until initialised.
    [[nodiscard]] IWICStream* wicStream() const noexcept { return _stream.Get(); }

  private:
    WicContextPtr _context;
    std::shared_ptr<AtomicOutputFile> _file;
    ComPtr<IWICStream> _stream;
};

// Encoder options: WIC's property bag of a new frame ("ImageQuality" a VT_R4 for JPEG). The layer's kinds
// map to VT_R4, VT_UI1, VT_UI2 and VT_UI4; others are hr::invalidArgument.
class WicEncoderOptions final : public IEncoderOptions {
  public:
    WicEncoderOptions(WicContextPtr context, ComPtr<IPropertyBag2> bag)
        : _context(std::move(context)), _bag(std::move(bag)) {}

    HRESULT write(std::string_view name, const PropVariant& value) override;
    HRESULT read(std::string_view name, PropVariant& value) override;

    [[nodiscard]] IPropertyBag2* bag() const noexcept { return _bag.Get(); }

  private:
    WicContextPtr _context;
    ComPtr<IPropertyBag2> _bag;
};

// A frame of a WIC encoder.
class WicBitmapFrameEncode final : public IBitmapFrameEncode {
  public:
    WicBitmapFrameEncode(WicContextPtr context, ComPtr<IWICBitmapFrameEncode> frame)
        : _context(std::move(context)), _frame(std::move(frame)) {}

    // options: those of this frame (or none).
    HRESULT initialize(IEncoderOptions* options) override;
    HRESULT setSize(std::uint32_t width, std::uint32_t height) override;
    HRESULT setPixelFormat(PixelFormat& format) override;
    HRESULT writeSource(IBitmapSource& source) override;
    HRESULT commit() override;

  private:
    WicContextPtr _context;
    ComPtr<IWICBitmapFrameEncode> _frame;
};

// A WIC encoder writing to a WicOutputStream, without cache; commit() commits the encoder, then the stream.
class WicBitmapEncoder final : public IBitmapEncoder {
  public:
    WicBitmapEncoder(WicContextPtr context, ComPtr<IWICBitmapEncoder> encoder)
        : _context(std::move(context)), _encoder(std::move(encoder)) {}

    // stream: one of this factory's, initialised (hr::invalidArgument otherwise).
    HRESULT initialize(std::shared_ptr<IOutputStream> stream) override;
    HRESULT createNewFrame(std::shared_ptr<IBitmapFrameEncode>& frame,
                           std::shared_ptr<IEncoderOptions>& options) override;
    HRESULT commit() override;

  private:
    WicContextPtr _context;
    ComPtr<IWICBitmapEncoder> _encoder;
    std::shared_ptr<WicOutputStream> _stream;
};

}  // namespace pixmill::imaging::wic
