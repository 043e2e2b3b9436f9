/*
 * Reads the stored source folder path in the background and turns its presence into one flag,
 * announced to the page only when it changes.
 */
#include "src/features/home/presentation/home_page_model.hpp"

#include "src/core/presentation/background_task.hpp"

namespace quorvel {

void HomePageModel::loadSourceFolder() {
    const std::uint64_t load = ++_lastLoad;
    runInBackground(
        _dependencies().background, this,
        [&repository = _dependencies().sourceFolderRepository] { return repository.getSourceFolderPath(); },
        [this, load](const std::exception_ptr& failure, const ISourceFolderRepository::Path& path) {
            if (failure) {
                std::rethrow_exception(failure);
            }
            // With two reads under way, numbered 1 and 2, the result of 1 is dropped even if it
            // arrives last.
            if (load == _lastLoad) {
                _setHasSourceFolder(path.has_value());
            }
        });
}

void HomePageModel::_setHasSourceFolder(bool value) {
    if (_hasSourceFolder == value) {
        return;
    }
    _hasSourceFolder = value;
    emit hasSourceFolderChanged();
}

}  // namespace quorvel
