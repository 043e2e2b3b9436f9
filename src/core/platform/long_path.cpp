/*
 * Rewrites absolute Windows paths into the long form by text alone. longPathForm picks the root, a
 * drive or a server with its share, and joined appends the names that normalNames keeps. Since the
 * root is split off first, ".." can only remove names after it.
 */
#include "src/core/platform/long_path.hpp"

#include <vector>

namespace quorvel {
namespace {

constexpr std::wstring_view longPrefix = L"\\\\?\\";
constexpr std::wstring_view devicePrefix = L"\\\\.\\";

bool isSeparator(wchar_t unit) {
    return unit == L'\\' || unit == L'/';
}

bool isDriveLetter(wchar_t unit) {
    return (unit >= L'A' && unit <= L'Z') || (unit >= L'a' && unit <= L'z');
}

// The names after the root, with "." and empty names dropped and ".." applied.
std::vector<std::wstring_view> normalNames(std::wstring_view rest) {
    // These views point into the caller's text, which must outlive them.
    std::vector<std::wstring_view> names;
    while (!rest.empty()) {
        std::size_t end = 0;
        while (end < rest.size() && !isSeparator(rest[end])) {
            ++end;
        }
        const std::wstring_view name = rest.substr(0, end);
        rest.remove_prefix(end < rest.size() ? end + 1 : end);
        if (name.empty() || name == L".") {
            continue;
        }
        if (name == L"..") {
            // With no name left, ".." is dropped, so the path stops at its root.
            if (!names.empty()) {
                names.pop_back();
            }
            continue;
        }
        names.push_back(name);
    }
    return names;
}

std::wstring joined(std::wstring root, std::wstring_view rest, bool trailingSeparator) {
    const std::vector<std::wstring_view> names = normalNames(rest);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) {
            root += L'\\';
        }
        root += names[i];
    }
    if (trailingSeparator && !names.empty()) {
        root += L'\\';  // a folder's path stays one
    }
    return root;
}

}  // namespace

std::wstring longPathForm(std::wstring_view path) {
    // Tested first because "\\?\C:\a" also starts like a share path, and "?" would be taken for
    // the server.
    if (path.starts_with(longPrefix) || path.starts_with(devicePrefix)) {
        return std::wstring(path);
    }
    const bool trailingSeparator = !path.empty() && isSeparator(path.back());
    // "C:/a/../b//c/" gives the root "\\?\C:\" and the names b and c, hence "\\?\C:\b\c\".
    if (path.size() >= 3 && isDriveLetter(path[0]) && path[1] == L':' && isSeparator(path[2])) {
        std::wstring root(longPrefix);
        root += path[0];
        root += L":\\";
        return joined(std::move(root), path.substr(3), trailingSeparator);
    }
    if (path.size() >= 3 && isSeparator(path[0]) && isSeparator(path[1]) && !isSeparator(path[2])) {
        // \\server\share\...: the server and the share are the root, which ".." never leaves.
        std::wstring_view rest = path.substr(2);
        std::wstring root(longPrefix);
        root += L"UNC";
        // Takes at most two names, server then share, unnormalized: "\\srv\share\..\x" becomes
        // "\\?\UNC\srv\share\x", the ".." finding nothing to remove.
        for (int part = 0; part < 2 && !rest.empty(); ++part) {
            std::size_t end = 0;
            while (end < rest.size() && !isSeparator(rest[end])) {
                ++end;
            }
            root += L'\\';
            root += rest.substr(0, end);
            rest.remove_prefix(end < rest.size() ? end + 1 : end);
        }
        root += L'\\';
        if (normalNames(rest).empty()) {
            return root;
        }
        return joined(std::move(root), rest, trailingSeparator);
    }
    return std::wstring(path);
}

}  // namespace quorvel
