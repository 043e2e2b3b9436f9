#pragma once

#include <map>
#include <string>

#include "windows_plugin/imaging/encoder.hpp"

namespace pixmill::imaging {

// Encoder options by name. Only the names given at construction are accepted, each with the kind of its
// default value (hr::propertyNotFound for another name, hr::invalidArgument for another kind).
class EncoderOptions final : public IEncoderOptions {
  public:
    explicit EncoderOptions(std::map<std::string, PropVariant, std::less<>> defaults)
        : _values(std::move(defaults)) {}

    HRESULT write(std::string_view name, const PropVariant& value) override {
        const auto found = _values.find(name);
        if (found == _values.end()) {
            return hr::propertyNotFound;
        }
        if (found->second.index() != value.index()) {
            return hr::invalidArgument;
        }
        found->second = value;
        return hr::ok;
    }

    HRESULT read(std::string_view name, PropVariant& value) override {
        const auto found = _values.find(name);
        if (found == _values.end()) {
            return hr::propertyNotFound;
        }
        value = found->second;
        return hr::ok;
    }

  private:
    std::map<std::string, PropVariant, std::less<>> _values;
};

}  // namespace pixmill::imaging
