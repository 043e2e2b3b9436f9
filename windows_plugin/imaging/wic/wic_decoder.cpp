/*
 * Opens an image file through WIC and exposes its frames and their metadata as the layer's
 * objects. Control goes from createFromFilename to getFrame to getMetadataQueryReader, each step
 * wrapping the COM object that the previous one produced. The shared context is passed along the
 * chain, so a frame or reader may outlive the decoder it came from. A failed WIC call returns its
 * code and leaves the output parameter as it was.
 */
#include "windows_plugin/imaging/wic/wic_decoder.hpp"

#include <memory>
#include <string>
#include <vector>

namespace pixmill::imaging::wic {

namespace {

// Copies the value out, so the result stays valid after the PROPVARIANT is cleared. The braces
// name the exact integer type and with it the alternative held: a VT_UI2 of 6 becomes a
// std::uint16_t 6, not a wider integer.
PropVariant layerValue(const PROPVARIANT& value) {
    switch (value.vt) {
        case VT_LPSTR:
            return std::string(value.pszVal != nullptr ? value.pszVal : "");
        case VT_UI1:
            return std::uint8_t{value.bVal};
        case VT_UI2:
            return std::uint16_t{value.uiVal};
        case VT_UI4:
            return std::uint32_t{value.ulVal};
        case VT_R4:
            return value.fltVal;
        case VT_BLOB:
            return std::vector<std::uint8_t>(value.blob.pBlobData, value.blob.pBlobData + value.blob.cbSize);
        default:
            return {};
    }
}

// Query texts are ASCII ("/app1/ifd/{ushort=274}").
bool asciiToWide(std::string_view text, std::wstring& wide) {
    wide.clear();
    for (const char c : text) {
        // Plain char may be signed, so byte 0xE9 could compare as -23 and pass; the cast makes it
        // 233, which is refused.
        if (static_cast<unsigned char>(c) > 0x7F) {
            return false;
        }
        wide.push_back(static_cast<wchar_t>(c));
    }
    return true;
}

}  // namespace

HRESULT WicMetadataQueryReader::getMetadataByName(std::string_view query, PropVariant& value) {
    std::wstring wideQuery;
    if (!asciiToWide(query, wideQuery)) {
        return hr::invalidArgument;
    }
    PROPVARIANT wicValue;
    PropVariantInit(&wicValue);
    // Clears wicValue on every path out, which frees the string or blob WIC may have allocated for
    // it.
    const std::unique_ptr<PROPVARIANT, decltype(&PropVariantClear)> cleared(&wicValue, PropVariantClear);
    const HRESULT result = _reader->GetMetadataByName(wideQuery.c_str(), &wicValue);
    if (succeeded(result)) {
        value = layerValue(wicValue);
    }
    return result;
}

HRESULT WicBitmapFrameDecode::getMetadataQueryReader(std::shared_ptr<IMetadataQueryReader>& reader) {
    ComPtr<IWICMetadataQueryReader> wicReader;
    if (const HRESULT result = _frame->GetMetadataQueryReader(&wicReader); failed(result)) {
        return result;
    }
    reader = std::make_shared<WicMetadataQueryReader>(_context, std::move(wicReader));
    return hr::ok;
}

HRESULT WicBitmapDecoder::createFromFilename(WicContextPtr context, const std::filesystem::path& path,
                                             std::shared_ptr<IBitmapDecoder>& decoder) {
    ComPtr<IWICBitmapDecoder> wicDecoder;
    if (const HRESULT result = context->factory->CreateDecoderFromFilename(
            path.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand, &wicDecoder);
        failed(result)) {
        return result;
    }
    // The constructor is private, which std::make_shared cannot reach, hence the plain new.
    decoder.reset(new WicBitmapDecoder(std::move(context), std::move(wicDecoder)));
    return hr::ok;
}

HRESULT WicBitmapDecoder::getFrame(std::uint32_t index, std::shared_ptr<IBitmapFrameDecode>& frame) {
    ComPtr<IWICBitmapFrameDecode> wicFrame;
    if (const HRESULT result = _decoder->GetFrame(index, &wicFrame); failed(result)) {
        return result;
    }
    ComPtr<IWICBitmapSource> source;
    // Asks the same COM object for its pixel source interface: the wrapper keeps both pointers,
    // one for metadata and one for pixels.
    if (const HRESULT result = wicFrame.As(&source); failed(result)) {
        return result;
    }
    frame = std::make_shared<WicBitmapFrameDecode>(_context, std::move(wicFrame), std::move(source));
    return hr::ok;
}

}  // namespace pixmill::imaging::wic
