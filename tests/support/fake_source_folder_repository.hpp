/*
 * Holds the path twice: _path answers direct reads and _observed serves subscribers. Both setters
 * change _path first and publish it second, so a listener that reads the path back finds the new
 * value.
 */
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "src/features/settings/domain/repositories/isource_folder_repository.hpp"

namespace quorvel::test {

// A source folder setting held in memory; reading it can be made to fail.
class FakeSourceFolderRepository final : public ISourceFolderRepository {
  public:
    // _observed is built from _path, not from the moved-from parameter, which relies on _path
    // being declared first.
    explicit FakeSourceFolderRepository(Path path) : _path(std::move(path)), _observed(_path) {}

    [[nodiscard]] Path getSourceFolderPath() const override {
        // Affects direct reads only; setting, clearing and observing go on working.
        if (failing) {
            throw std::runtime_error("preferences unreadable");
        }
        return _path;
    }
    void setSourceFolderPath(const std::string& path) override {
        _path = path;
        _observed.set(_path);
    }
    void clearSourceFolderPath() override {
        _path.reset();
        _observed.set(_path);
    }
    [[nodiscard]] Subscription observeSourceFolderPath(Executor executor, Observable<Path>::Listener listener,
                                                       Observable<Path>::Start start) override {
        return _observed.subscribe(std::move(executor), std::move(listener), start);
    }

    bool failing{false};

  private:
    Path _path;
    Observable<Path> _observed;
};

}  // namespace quorvel::test
