#pragma once

#include <filesystem>
#include <memory>

#include "windows_plugin/imaging/decoder.hpp"
#include "windows_plugin/imaging/wic/wic_source.hpp"

namespace pixmill::imaging::wic {

// Metadata queries answered by WIC's query reader of a frame. Values come as the layer's kinds (narrow
// text, unsigned integers, float, bytes); kinds the layer does not use read as empty.
class WicMetadataQueryReader final : public IMetadataQueryReader {
  public:
    WicMetadataQueryReader(WicContextPtr context, ComPtr<IWICMetadataQueryReader> reader)
        : _context(std::move(context)), _reader(std::move(reader)) {}

    HRESULT getMetadataByName(std::string_view query, PropVariant& value) override;

  private:
    WicContextPtr _context;
    ComPtr<IWICMetadataQueryReader> _reader;
};

// Frame 0 of a WIC decoder, as the source it is (queried for IWICBitmapSource).
class WicBitmapFrameDecode final : public WicSource<IBitmapFrameDecode> {
  public:
    WicBitmapFrameDecode(WicContextPtr context, ComPtr<IWICBitmapFrameDecode> frame,
                         ComPtr<IWICBitmapSource> source)
        : WicSource(std::move(context), std::move(source)), _frame(std::move(frame)) {}

    HRESULT getMetadataQueryReader(std::shared_ptr<IMetadataQueryReader>& reader) override;

  private:
    ComPtr<IWICBitmapFrameDecode> _frame;
};

// A file opened by WIC for decoding, with the decoder that recognises its content.
class WicBitmapDecoder final : public IBitmapDecoder {
  public:
    static HRESULT createFromFilename(WicContextPtr context, const std::filesystem::path& path,
                                      std::shared_ptr<IBitmapDecoder>& decoder);

    HRESULT getFrame(std::uint32_t index, std::shared_ptr<IBitmapFrameDecode>& frame) override;

  private:
    WicBitmapDecoder(WicContextPtr context, ComPtr<IWICBitmapDecoder> decoder)
        : _context(std::move(context)), _decoder(std::move(decoder)) {}

    WicContextPtr _context;
    ComPtr<IWICBitmapDecoder> _decoder;
};

}  // namespace pixmill::imaging::wic
