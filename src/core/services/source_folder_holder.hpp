#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

// What a process that serves or maintains a source folder is.
enum class SourceFolderRole {
    window,            // the application with its window (its server, regeneration and renaming)
    headlessServer,    // --headless
    regenerationTool,  // --regenerate
    migrationTool,     // --migrate-folders
};

// The process that holds a source folder, as its lock file tells it to the others.
struct SourceFolderHolder {
    SourceFolderRole role{SourceFolderRole::window};
    std::int64_t processId{0};
    std::string hostName;  // the computer it runs on; empty when the system does not tell

    // The lock file's content: a small JSON object.
    [[nodiscard]] std::string record() const;
    // None when the record is empty, cut short or not ours.
    [[nodiscard]] static std::optional<SourceFolderHolder> fromRecord(std::string_view record);

    // In French, for the user: "le serveur sans fenêtre (processus 4242)", with " sur POSTE-2" after the
    // process id when it runs on another computer than `localHostName`.
    [[nodiscard]] std::string describe(std::string_view localHostName) const;

    bool operator==(const SourceFolderHolder&) const = default;
};

}  // namespace quorvel
