#pragma once

// The Windows Imaging Component behind the imaging layer: COM objects of WIC wrapped in the layer's
// interfaces. Only the backend's sources include this header (it brings in <windows.h>).

#include <memory>

#include <wincodec.h>
#include <windows.h>
#include <wrl/client.h>

#include "windows_plugin/hresult.hpp"
#include "windows_plugin/imaging/bitmap.hpp"

namespace pixmill::imaging::wic {

using Microsoft::WRL::ComPtr;

// COM on the calling thread, in the multithreaded apartment, for as long as this object lives. A thread
// already in another apartment keeps it (the objects then work through it) and is not uninitialised.
class ComApartment {
  public:
    ComApartment() : _initialized(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {}
    ~ComApartment() {
        if (_initialized) {
            ::CoUninitialize();
        }
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

  private:
    bool _initialized;
};

// What every object made by one factory shares. The apartment comes first, so it goes last: COM is
// uninitialised only once the factory and every object made with it have been released.
struct WicContext {
    ComApartment apartment;
    ComPtr<IWICImagingFactory> factory;
};
using WicContextPtr = std::shared_ptr<WicContext>;

// The WIC pixel format of a layer format (bgr24, gray8), and back; hr::unsupportedPixelFormat otherwise.
HRESULT wicPixelFormat(PixelFormat format, WICPixelFormatGUID& guid) noexcept;
HRESULT layerPixelFormat(const WICPixelFormatGUID& guid, PixelFormat& format) noexcept;

}  // namespace pixmill::imaging::wic
