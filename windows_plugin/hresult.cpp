/*
 * Turns a result code into its Windows name by searching a fixed table. The table is kept by hand
 * beside the constants of namespace hr, so a code added there has no name until it gets a row
 * here.
 */
#include "windows_plugin/hresult.hpp"

namespace pixmill {

const char* hresultName(HRESULT result) noexcept {
    struct Name {
        HRESULT code;
        const char* name;
    };
    // Codes are compared whole, so a Win32 error matches only in its wrapped form: hr::diskFull is
    // 112 (0x70) put under 0x80070000, that is 0x80070070, and a plain 112 finds nothing.
    static constexpr Name names[] = {
        {hr::ok, "S_OK"},
        {hr::falseResult, "S_FALSE"},
        {hr::fail, "E_FAIL"},
        {hr::notImplemented, "E_NOTIMPL"},
        {hr::invalidArgument, "E_INVALIDARG"},
        {hr::outOfMemory, "E_OUTOFMEMORY"},
        {hr::accessDenied, "E_ACCESSDENIED"},
        {hr::unexpected, "E_UNEXPECTED"},
        {hr::fileNotFound, "HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)"},
        {hr::pathNotFound, "HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)"},
        {hr::writeProtect, "HRESULT_FROM_WIN32(ERROR_WRITE_PROTECT)"},
        {hr::sharingViolation, "HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION)"},
        {hr::fileExists, "HRESULT_FROM_WIN32(ERROR_FILE_EXISTS)"},
        {hr::diskFull, "HRESULT_FROM_WIN32(ERROR_DISK_FULL)"},
        {hr::invalidName, "HRESULT_FROM_WIN32(ERROR_INVALID_NAME)"},
        {hr::filenameTooLong, "HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE)"},
        {hr::notADirectory, "HRESULT_FROM_WIN32(ERROR_DIRECTORY)"},
        {hr::wrongState, "WINCODEC_ERR_WRONGSTATE"},
        {hr::valueOutOfRange, "WINCODEC_ERR_VALUEOUTOFRANGE"},
        {hr::notInitialized, "WINCODEC_ERR_NOTINITIALIZED"},
        {hr::propertyNotFound, "WINCODEC_ERR_PROPERTYNOTFOUND"},
        {hr::componentNotFound, "WINCODEC_ERR_COMPONENTNOTFOUND"},
        {hr::imageSizeOutOfRange, "WINCODEC_ERR_IMAGESIZEOUTOFRANGE"},
        {hr::badImage, "WINCODEC_ERR_BADIMAGE"},
        {hr::badHeader, "WINCODEC_ERR_BADHEADER"},
        {hr::frameMissing, "WINCODEC_ERR_FRAMEMISSING"},
        {hr::streamWrite, "WINCODEC_ERR_STREAMWRITE"},
        {hr::unsupportedPixelFormat, "WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT"},
        {hr::sourceRectDoesNotMatchDimensions, "WINCODEC_ERR_SOURCERECTDOESNOTMATCHDIMENSIONS"},
    };
    for (const Name& name : names) {
        if (name.code == result) {
            return name.name;
        }
    }
    // An empty string rather than null, so the result can be printed without a check. The names
    // are string literals: they live as long as the program and must not be freed.
    return "";
}

}  // namespace pixmill
