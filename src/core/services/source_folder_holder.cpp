/*
 * Turns the holder of a source folder into the JSON text of its lock file and back, and into
 * French words for the user. One table of roles serves all three.
 */
#include "src/core/services/source_folder_holder.hpp"

#include <array>
#include <utility>

#include "src/core/util/json.hpp"

namespace quorvel {
namespace {

constexpr std::string_view program = "quorvel_server";

struct RoleTexts {
    SourceFolderRole role;
    std::string_view key;     // in the record
    std::string_view french;  // what the user reads
};

// The keys are written to lock files that other processes read, so changing one makes existing
// records unreadable to fromRecord().
constexpr std::array<RoleTexts, 4> roles{{
    {SourceFolderRole::window, "window", "une autre fenêtre de Quorvel Serveur"},
    {SourceFolderRole::headlessServer, "headless", "le serveur sans fenêtre"},
    {SourceFolderRole::regenerationTool, "regenerate", "la régénération des images en ligne de commande"},
    {SourceFolderRole::migrationTool, "migrate-folders",
     "le renommage des dossiers patients en ligne de commande"},
}};

const RoleTexts& textsOf(SourceFolderRole role) {
    for (const auto& texts : roles) {
        if (texts.role == role) {
            return texts;
        }
    }
    // Reached only for a role without a row in the table.
    return roles.front();
}

}  // namespace

std::string SourceFolderHolder::record() const {
    Json json;
    json["program"] = program;
    json["role"] = textsOf(role).key;
    json["pid"] = processId;
    json["host"] = hostName;
    return toJsonText(json) + "\n";
}

std::optional<SourceFolderHolder> SourceFolderHolder::fromRecord(std::string_view record) {
    // With false as the last argument, malformed text gives a discarded value instead of an
    // exception, and is_object() then refuses it.
    const Json json = Json::parse(record, nullptr, false);
    // The order matters: "pid" must be known to exist before [] reads it from a const object.
    if (!json.is_object() || json.value("program", "") != program || !json.contains("pid") ||
        !json["pid"].is_number_integer()) {
        return std::nullopt;
    }
    const std::string key = json.value("role", "");
    for (const auto& texts : roles) {
        if (texts.key == key) {
            return SourceFolderHolder{texts.role, json["pid"].get<std::int64_t>(), json.value("host", "")};
        }
    }
    // An unknown role makes the whole record unreadable rather than naming the wrong holder.
    return std::nullopt;
}

std::string SourceFolderHolder::describe(std::string_view localHostName) const {
    std::string text = std::string(textsOf(role).french) + " (processus " + std::to_string(processId);
    if (!hostName.empty() && hostName != localHostName) {
        text += " sur " + hostName;
    }
    return text + ")";
}

}  // namespace quorvel
