/*
 * Forwards each stream call to an AtomicOutputFile and returns its result unchanged, so what is on
 * disk before and after commit() is decided there and not here.
 */
#pragma once

#include "windows_plugin/imaging/atomic_output_file.hpp"
#include "windows_plugin/imaging/encoder.hpp"

namespace pixmill::imaging {

// An output stream over an AtomicOutputFile.
class FileStream final : public IOutputStream {
  public:
    HRESULT initializeFromFilename(const std::filesystem::path& path) override { return _file.open(path); }
    HRESULT write(const std::uint8_t* data, std::size_t size) override { return _file.write(data, size); }
    HRESULT commit() override { return _file.commit(); }

  private:
    AtomicOutputFile _file;
};

}  // namespace pixmill::imaging
