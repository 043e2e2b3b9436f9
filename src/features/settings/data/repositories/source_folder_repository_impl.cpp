/*
 * Keeps the source folder setting in the preferences and announces changes through an observable.
 * Setting and clearing both run the bookmark step first, then change the preferences, then the
 * observable. Reads go to the preferences and not to the observable's copy.
 */
#include "src/features/settings/data/repositories/source_folder_repository_impl.hpp"

namespace quorvel {

ISourceFolderRepository::Path SourceFolderRepositoryImpl::getSourceFolderPath() const {
    auto path = _preferences.getString(sourceFolderKey);
    if (path) {
        _resolveMacosBookmark(*path);
    }
    return path;
}

void SourceFolderRepositoryImpl::setSourceFolderPath(const std::string& path) {
    _saveMacosBookmark(path);
    _preferences.setString(sourceFolderKey, path);
    // Comes after the store, so that listeners hear of a path that is already in the preferences;
    // if storing throws, they are not notified.
    _path.set(path);
}

void SourceFolderRepositoryImpl::clearSourceFolderPath() {
    _releaseMacosBookmark();
    _preferences.remove(sourceFolderKey);
    // Listeners receive an empty optional, which is how they tell a cleared setting from a changed
    // one.
    _path.set(std::nullopt);
}

Subscription SourceFolderRepositoryImpl::observeSourceFolderPath(Executor executor,
                                                                 Observable<Path>::Listener listener,
                                                                 Observable<Path>::Start start) {
    return _path.subscribe(std::move(executor), std::move(listener), start);
}

void SourceFolderRepositoryImpl::_saveMacosBookmark(const std::string& /*path*/) {}

void SourceFolderRepositoryImpl::_resolveMacosBookmark(const std::string& /*path*/) const {}

void SourceFolderRepositoryImpl::_releaseMacosBookmark() {}

}  // namespace quorvel
