/*
 * Switches launch at login on or off by writing, deleting and reading back one desktop entry file.
 * setup() must come first, since the other operations take the application name and executable
 * path from the stored entry, and the file path is worked out anew on each call. What enable()
 * writes through quoteExecProgram and escapeValue, isEnabled() undoes in reverse order with
 * readEntryGroup and execProgram, so each pair of helpers must stay in step or an enabled entry
 * would read as disabled.
 */
#include "src/core/platform/xdg_autostart_launch_at_login.hpp"

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "src/core/platform/staged_file.hpp"
#include "src/core/util/text.hpp"
#include "src/core/util/utf8_path.hpp"

namespace quorvel {
namespace {

constexpr std::string_view entryGroup = "[Desktop Entry]";

// The desktop file id: ASCII letters (lowered) and digits, every other run of characters one "-".
std::string desktopFileId(std::string_view applicationName) {
    // For example "My App 2!" gives "my-app-2". Bytes of accented letters count as separators too,
    // so "Été 2" gives "t-2".
    std::string id;
    for (const char c : toLowerAscii(applicationName)) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            id.push_back(c);
        } else if (!id.empty() && id.back() != '-') {
            // Skipped while the id is empty or already ends in "-", so the id never starts with a
            // dash or holds two in a row.
            id.push_back('-');
        }
    }
    while (!id.empty() && id.back() == '-') {
        id.pop_back();
    }
    // Reached when the name has no ASCII letter or digit at all; without this the file would be
    // called just ".desktop".
    if (id.empty()) {
        throw std::invalid_argument("No desktop file name can be made from the application name \"" +
                                    std::string(applicationName) + "\"");
    }
    return id;
}

// A value of type string: backslash, newline, tab and carriage return escaped.
std::string escapeValue(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

// The reverse of escapeValue, which also reads "\s" as a space. A lone backslash at the end and
// unknown escapes are kept as they are, so "\;" stays "\;".
std::string unescapeValue(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out.push_back(text[i]);
            continue;
        }
        switch (text[++i]) {
            case 's':
                out.push_back(' ');
                break;
            case 'n':
                out.push_back('\n');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case '\\':
                out.push_back('\\');
                break;
            default:
                out.push_back('\\');
                out.push_back(text[i]);
        }
    }
    return out;
}

// The program as the Exec key's first argument: in double quotes, with '"', '`', '$' and '\' escaped by a
// backslash and '%' doubled (a single one would start a field code).
std::string quoteExecProgram(std::string_view path) {
    // The path /opt/50% $x becomes "/opt/50%% \$x", quotes included. This is only the Exec
    // quoting: the result still has to go through escapeValue before it is written.
    std::string out = "\"";
    for (const char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            out.push_back('\\');
        } else if (c == '%') {
            out.push_back('%');
        }
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

// The program that an Exec command line starts (its first argument, quoting undone, "%%" read as "%");
// none when its quotes are not closed.
std::optional<std::string> execProgram(std::string_view commandLine) {
    const std::string_view line = trimAscii(commandLine);
    std::string program;
    std::size_t i = 0;
    if (!line.empty() && line[0] == '"') {
        for (i = 1; i < line.size() && line[i] != '"'; ++i) {
            // The character after a backslash is taken literally, so an escaped quote does not end
            // the argument.
            if (line[i] == '\\' && i + 1 < line.size()) {
                ++i;
            }
            program.push_back(line[i]);
        }
        // The loop ran off the end without meeting a closing quote. When it did meet one, whatever
        // follows it (further arguments) is ignored.
        if (i == line.size()) {
            return std::nullopt;
        }
    } else {
        program = std::string(line.substr(0, line.find_first_of(" \t")));
    }
    // Percent signs are undone after the quoting, the reverse of the order in which they are read.
    // Each pair is consumed whole, so "%%%%" gives "%%"; a single "%" is kept.
    std::string expanded;
    for (i = 0; i < program.size(); ++i) {
        expanded.push_back(program[i]);
        if (program[i] == '%' && i + 1 < program.size() && program[i + 1] == '%') {
            ++i;
        }
    }
    return expanded;
}

// The keys of the [Desktop Entry] group, their values unescaped.
std::map<std::string, std::string, std::less<>> readEntryGroup(std::istream& file) {
    // The transparent comparison lets isEnabled() look keys up by string_view.
    std::map<std::string, std::string, std::less<>> keys;
    std::string line;
    bool inEntryGroup = false;
    while (std::getline(file, line)) {
        const std::string_view text = trimAscii(line);
        if (text.empty() || text[0] == '#') {
            continue;
        }
        // Keys of other groups must not count: an action group may have an Exec of its own.
        if (text[0] == '[') {
            inEntryGroup = text == entryGroup;
            continue;
        }
        const std::size_t equals = text.find('=');
        if (inEntryGroup && equals != std::string_view::npos) {
            // The line is split at its first "=", so a value may contain more of them, and the
            // last of duplicate keys wins. Trimming comes before unescaping, so a blank written as
            // "\s" at either end of a value survives.
            keys.insert_or_assign(std::string(trimAscii(text.substr(0, equals))),
                                  unescapeValue(trimAscii(text.substr(equals + 1))));
        }
    }
    return keys;
}

}  // namespace

std::filesystem::path XdgAutostartLaunchAtLogin::userAutostartFolder() {
    // The environment is in the system's own narrow encoding, the one path takes `char` text in: no
    // UTF-8 conversion here.
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    // An empty or relative value is passed over as if the variable were unset.
    if (configHome != nullptr && std::filesystem::path(configHome).is_absolute()) {
        return std::filesystem::path(configHome) / "autostart";
    }
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') {
        throw std::runtime_error("The autostart folder is unknown: neither XDG_CONFIG_HOME nor HOME is set");
    }
    return std::filesystem::path(home) / ".config" / "autostart";
}

void XdgAutostartLaunchAtLogin::setup(LaunchAtLoginEntry entry) {
    // Done before the assignment, so a refused name leaves the previous entry in place.
    desktopFileId(entry.applicationName);  // refuses a name that gives no file name
    _entry = std::move(entry);
}

std::filesystem::path XdgAutostartLaunchAtLogin::entryFile() const {
    const LaunchAtLoginEntry& entry = requireSetUp(_entry);
    const std::filesystem::path folder = _autostartFolder ? *_autostartFolder : userAutostartFolder();
    return folder / (desktopFileId(entry.applicationName) + ".desktop");
}

// Replaces the whole file, so a Hidden=true left by the desktop's settings goes away and the entry
// counts as enabled again.
void XdgAutostartLaunchAtLogin::enable() {
    const LaunchAtLoginEntry& entry = requireSetUp(_entry);
    const std::filesystem::path file = entryFile();
    // On a new account the autostart folder may not exist yet; an existing one is left alone.
    std::filesystem::create_directories(file.parent_path());
    std::ostringstream content;
    // Exec is escaped twice, first as a command argument and then as a string value: a "$" in the
    // path becomes "\$", then "\\$" in the file.
    content << entryGroup << "\n"
            << "Type=Application\n"
            << "Name=" << escapeValue(entry.applicationName) << "\n"
            << "Exec=" << escapeValue(quoteExecProgram(entry.executablePath)) << "\n"
            << "Terminal=false\n"
            << "X-GNOME-Autostart-enabled=true\n";
    writeFileAtomically(file, content.str());
}

void XdgAutostartLaunchAtLogin::disable() {
    // Removing a file that is not there is no error, so disabling twice is harmless; other
    // failures throw.
    std::filesystem::remove(entryFile());
}

bool XdgAutostartLaunchAtLogin::isEnabled() {
    const LaunchAtLoginEntry& entry = requireSetUp(_entry);
    const std::filesystem::path path = entryFile();
    std::ifstream file(path);
    if (!file) {
        // Tells a missing file, which simply means disabled, from one that exists but cannot be
        // opened, which must not pass for disabled.
        if (!std::filesystem::exists(path)) {
            return false;
        }
        throw std::runtime_error("The autostart entry " + utf8Of(path) + " cannot be read");
    }
    const auto keys = readEntryGroup(file);
    // A missing key reads as empty text, so an entry without either switch is not taken as
    // switched off.
    const auto value = [&keys](std::string_view key) {
        const auto found = keys.find(key);
        return found == keys.end() ? std::string() : found->second;
    };
    if (value("Hidden") == "true" || value("X-GNOME-Autostart-enabled") == "false") {
        return false;
    }
    // Unclosed quotes give no program, which equals no path. An entry that starts another copy of
    // the program, for instance after the executable has moved, counts as disabled until enable()
    // rewrites it.
    return execProgram(value("Exec")) == entry.executablePath;
}

}  // namespace quorvel
