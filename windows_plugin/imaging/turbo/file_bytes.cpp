/*
 * Loads the start of a file into one shared buffer, setting bytes only when the read succeeds.
 */
#include "windows_plugin/imaging/turbo/file_bytes.hpp"

#include <algorithm>

namespace pixmill::imaging {

HRESULT readFileBytes(const platform::InputFile& file, std::size_t size,
                      std::shared_ptr<const FileBytes>& bytes) {
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(size, file.size()));
    auto content = std::make_shared<FileBytes>();
    // The extra byte keeps the request above zero for an empty file.
    content->buffer = LargeBuffer::allocate(wanted + 1);
    if (!content->buffer) {
        return hr::outOfMemory;
    }
    // content->size takes the count that readAt reports, not the one asked for.
    if (const HRESULT result = file.readAt(0, content->buffer.data(), wanted, content->size);
        failed(result)) {
        return result;
    }
    bytes = std::move(content);
    return hr::ok;
}

}  // namespace pixmill::imaging
