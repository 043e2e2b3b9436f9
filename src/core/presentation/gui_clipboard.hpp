#pragma once

#include "src/core/presentation/iclipboard.hpp"

namespace quorvel {

// The clipboard of the running QGuiApplication.
class GuiClipboard final : public IClipboard {
  public:
    void setText(const QString& text) override;
};

}  // namespace quorvel
