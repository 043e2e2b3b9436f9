#pragma once

// Windows result codes (HRESULT) with their real values, so that a failure reported by the plugin reads
// the same whichever imaging backend made it. Negative means failure.

#include <cstdint>

namespace pixmill {

using HRESULT = std::int32_t;

constexpr bool failed(HRESULT result) noexcept {
    return result < 0;
}
constexpr bool succeeded(HRESULT result) noexcept {
    return result >= 0;
}

constexpr HRESULT fromUnsigned(std::uint32_t code) noexcept {
    return static_cast<HRESULT>(code);
}

// A Win32 error code as an HRESULT (facility 7).
constexpr HRESULT hresultFromWin32(std::uint32_t error) noexcept {
    return error == 0 ? 0 : fromUnsigned(0x80070000u | (error & 0xFFFFu));
}

namespace hr {

constexpr HRESULT ok = 0;                                       // S_OK
constexpr HRESULT falseResult = 1;                              // S_FALSE
constexpr HRESULT fail = fromUnsigned(0x80004005u);             // E_FAIL
constexpr HRESULT notImplemented = fromUnsigned(0x80004001u);   // E_NOTIMPL
constexpr HRESULT invalidArgument = fromUnsigned(0x80070057u);  // E_INVALIDARG
constexpr HRESULT outOfMemory = fromUnsigned(0x8007000Eu);      // E_OUTOFMEMORY
constexpr HRESULT accessDenied = fromUnsigned(0x80070005u);     // E_ACCESSDENIED
constexpr HRESULT unexpected = fromUnsigned(0x8000FFFFu);       // E_UNEXPECTED

// Win32 errors seen as HRESULTs.
constexpr HRESULT fileNotFound = hresultFromWin32(2);       // ERROR_FILE_NOT_FOUND
constexpr HRESULT pathNotFound = hresultFromWin32(3);       // ERROR_PATH_NOT_FOUND
constexpr HRESULT writeProtect = hresultFromWin32(19);      // ERROR_WRITE_PROTECT
constexpr HRESULT sharingViolation = hresultFromWin32(32);  // ERROR_SHARING_VIOLATION
constexpr HRESULT fileExists = hresultFromWin32(80);        // ERROR_FILE_EXISTS
constexpr HRESULT diskFull = hresultFromWin32(112);         // ERROR_DISK_FULL
constexpr HRESULT invalidName = hresultFromWin32(123);      // ERROR_INVALID_NAME
constexpr HRESULT filenameTooLong = hresultFromWin32(206);  // ERROR_FILENAME_EXCED_RANGE
constexpr HRESULT notADirectory = hresultFromWin32(267);    // ERROR_DIRECTORY

// Windows Imaging Component errors (facility 0x898).
constexpr HRESULT wrongState = fromUnsigned(0x88982F04u);              // WINCODEC_ERR_WRONGSTATE
constexpr HRESULT valueOutOfRange = fromUnsigned(0x88982F05u);         // WINCODEC_ERR_VALUEOUTOFRANGE
constexpr HRESULT notInitialized = fromUnsigned(0x88982F0Cu);          // WINCODEC_ERR_NOTINITIALIZED
constexpr HRESULT propertyNotFound = fromUnsigned(0x88982F40u);        // WINCODEC_ERR_PROPERTYNOTFOUND
constexpr HRESULT componentNotFound = fromUnsigned(0x88982F50u);       // WINCODEC_ERR_COMPONENTNOTFOUND
constexpr HRESULT imageSizeOutOfRange = fromUnsigned(0x88982F51u);     // WINCODEC_ERR_IMAGESIZEOUTOFRANGE
constexpr HRESULT badImage = fromUnsigned(0x88982F60u);                // WINCODEC_ERR_BADIMAGE
constexpr HRESULT badHeader = fromUnsigned(0x88982F61u);               // WINCODEC_ERR_BADHEADER
constexpr HRESULT frameMissing = fromUnsigned(0x88982F62u);            // WINCODEC_ERR_FRAMEMISSING
constexpr HRESULT streamWrite = fromUnsigned(0x88982F71u);             // WINCODEC_ERR_STREAMWRITE
constexpr HRESULT unsupportedPixelFormat = fromUnsigned(0x88982F80u);  // WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT
constexpr HRESULT sourceRectDoesNotMatchDimensions =
    fromUnsigned(0x88982F49u);  // WINCODEC_ERR_SOURCERECTDOESNOTMATCHDIMENSIONS

}  // namespace hr

// The Windows name of a code this layer uses ("S_OK", "WINCODEC_ERR_BADIMAGE", ...), or "" when unknown.
const char* hresultName(HRESULT result) noexcept;

}  // namespace pixmill
