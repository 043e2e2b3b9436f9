/*
 * Keeps text preferences in one JSON file that is the only state: nothing is cached between calls.
 * A change reads the whole object, edits one member and writes the whole object back. The object's
 * mutex is held throughout each call.
 */
#include "src/core/platform/json_file_preferences.hpp"

#include <system_error>

#include "src/core/platform/open_file.hpp"
#include "src/core/platform/staged_file.hpp"
#include "src/core/util/json.hpp"

namespace quorvel {

namespace fs = std::filesystem;

namespace {

// The stored object; an empty one when the file is missing, is not JSON or is not an object.
Json readObject(const fs::path& file) {
    const auto opened = OpenFile::openRegular(file);
    if (!opened) {
        return Json::object();
    }
    // With exceptions off, a parse failure gives a discarded value, which is not an object and so
    // becomes the empty one below.
    Json document = Json::parse(opened->readAll(), nullptr, /*allow_exceptions=*/false);
    return document.is_object() ? document : Json::object();
}

void writeObject(const fs::path& file, const Json& object) {
    try {
        fs::create_directories(file.parent_path());
        writeFileAtomically(file, toJsonText(object));
    } catch (const fs::filesystem_error& error) {
        throw fs::filesystem_error("Cannot save the preferences", file, error.code());
    }
}

}  // namespace

std::optional<std::string> JsonFilePreferences::getString(std::string_view key) const {
    std::lock_guard lock(_mutex);
    const Json object = readObject(_file);
    const auto value = object.find(key);
    if (value == object.end() || !value->is_string()) {
        return std::nullopt;
    }
    return value->get<std::string>();
}

void JsonFilePreferences::setString(std::string_view key, std::string_view value) {
    // Held from read to write; otherwise two concurrent changes could start from the same object
    // and the later write would lose the other's key.
    std::lock_guard lock(_mutex);
    Json object = readObject(_file);
    const auto stored = object.find(key);
    // An equal text costs no write; a member of another type is overwritten.
    if (stored != object.end() && stored->is_string() && stored->get_ref<const std::string&>() == value) {
        return;
    }
    object[std::string(key)] = std::string(value);
    writeObject(_file, object);
}

void JsonFilePreferences::remove(std::string_view key) {
    std::lock_guard lock(_mutex);
    Json object = readObject(_file);
    if (object.erase(std::string(key)) == 0) {
        return;
    }
    writeObject(_file, object);
}

}  // namespace quorvel
