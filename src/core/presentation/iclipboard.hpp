#pragma once

#include <QString>

namespace quorvel {

// The system clipboard. GUI thread only.
class IClipboard {
  public:
    virtual ~IClipboard() = default;
    virtual void setText(const QString& text) = 0;
};

}  // namespace quorvel
