#pragma once

namespace platform_channel {

// What a plugin hands over to its registrar, which destroys it when the registrar goes away.
class Plugin {
  public:
    virtual ~Plugin() = default;
};

}  // namespace platform_channel
