#pragma once

#include <QString>

#include "src/core/presentation/iclipboard.hpp"

namespace quorvel::test {

// Remembers what was put on the clipboard.
class FakeClipboard final : public IClipboard {
  public:
    void setText(const QString& value) override {
        text = value;
        ++setCount;
    }

    QString text;
    int setCount{0};
};

}  // namespace quorvel::test
