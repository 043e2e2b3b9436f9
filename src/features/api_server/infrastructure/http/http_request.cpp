/*
 * Cuts a request target down in steps: scheme and authority, then the fragment, then a split at
 * the first question mark. An encoded %3F or %23 is not a separator here and stays in its part.
 */
#include "src/features/api_server/infrastructure/http/http_request.hpp"

namespace quorvel {

void splitRequestTarget(std::string_view target, std::string& path, std::string& query) {
    if (!target.starts_with('/')) {
        // Absolute form: skip "scheme://authority".
        const std::size_t scheme = target.find("://");
        if (scheme != std::string_view::npos) {
            // Starting after the three characters of :// keeps its slashes from being taken for
            // the path; an authority with nothing after it gives the path /.
            const std::size_t pathStart = target.find_first_of("/?", scheme + 3);
            target = pathStart == std::string_view::npos ? std::string_view("/") : target.substr(pathStart);
        }
    }
    // This goes before the query split, so that /a#b?c gives the path /a and no query.
    const std::size_t fragment = target.find('#');
    if (fragment != std::string_view::npos) {
        target = target.substr(0, fragment);
    }
    const std::size_t questionMark = target.find('?');
    if (questionMark == std::string_view::npos) {
        path.assign(target);
        query.clear();
    } else {
        // Later question marks belong to the query: /p?a?b gives a?b.
        path.assign(target.substr(0, questionMark));
        query.assign(target.substr(questionMark + 1));
    }
}

}  // namespace quorvel
