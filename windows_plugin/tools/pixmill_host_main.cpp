// pixmill_host [--method NAME] [--list] SRC OUT [MAXDIM [QUALITY]]: a small host of the plugin library, as
// the application is one: loads pixmill_windows_plugin from beside this program, registers it with a host
// engine through its C entry point and sends one call on the channel "quorvel/pixmill", as the
// application sends it (the numbers as decimal text). Prints the answer on one line:
//
//   0x00000000 S_OK REPLY      success; REPLY is the path the plugin answered with
//   0x80070002 NAME            "native_error": the failure code, as the pixmill tool prints it
//   CODE: MESSAGE              another error ("invalid_args: ...")
//   not implemented
//
// Exit status 0 on success, 1 for any other answer, 2 for a wrong command line, 3 when the plugin cannot
// be loaded or registered. The Windows build's smoke test drives the plugin through it.

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform_channel/client/binary_messenger_impl.hpp"
#include "platform_channel/client/method_channel.hpp"
#include "platform_channel/client/method_result_functions.hpp"
#include "platform_channel/host/dynamic_library.hpp"
#include "platform_channel/host/platform_engine.hpp"
#include "windows_plugin/hresult.hpp"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

using platform_channel::EncodableList;
using platform_channel::EncodableMap;
using platform_channel::EncodableValue;

constexpr const char* usage =
    "usage: pixmill_host [--method NAME] [--list] SRC OUT [MAXDIM [QUALITY]]\n"
    "       pixmill_host --method processImageOutputs SRC OUT MAXDIM QUALITY [OUT MAXDIM QUALITY ...]\n"
    "  Loads pixmill_windows_plugin from beside this program, registers it and calls NAME (default\n"
    "  processImage) on \"quorvel/pixmill\" with {sourcePath: SRC, outputPath: OUT, maxDimension: MAXDIM,\n"
    "  jpegQuality: QUALITY} (keys not given are left out; --list sends the values as a list), or\n"
    "  processImageOutputs with {sourcePath: SRC, outputs: [{outputPath: OUT, ...}, ...]}. Prints the\n"
    "  answer; exit status 0 on success, 1 for another answer, 3 when the plugin cannot be registered.\n";

constexpr const char* severalOutputsMethod = "processImageOutputs";

struct Call {
    std::string method{"processImage"};
    bool asList{false};
    std::vector<std::string> values;  // SRC OUT [MAXDIM [QUALITY]], or SRC and groups of OUT MAXDIM QUALITY
};

std::optional<Call> parse(const std::vector<std::string>& arguments) {
    Call call;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--method" && i + 1 < arguments.size()) {
            call.method = arguments[++i];
        } else if (arguments[i] == "--list") {
            call.asList = true;
        } else {
            call.values.push_back(arguments[i]);
        }
    }
    const std::size_t count = call.values.size();
    const bool readable = call.method == severalOutputsMethod && !call.asList
                              ? count >= 4 && (count - 1) % 3 == 0
                              : count >= 2 && count <= 4;
    return readable ? std::optional(call) : std::nullopt;
}

EncodableValue callArguments(const Call& call) {
    static constexpr const char* keys[] = {"sourcePath", "outputPath", "maxDimension", "jpegQuality"};
    if (call.asList) {
        EncodableList list;
        for (const std::string& value : call.values) {
            list.emplace_back(value);
        }
        return EncodableValue(std::move(list));
    }
    EncodableMap map;
    if (call.method == severalOutputsMethod) {
        EncodableList outputs;
        for (std::size_t i = 1; i + 2 < call.values.size(); i += 3) {
            outputs.emplace_back(EncodableMap{{EncodableValue(keys[1]), EncodableValue(call.values[i])},
                                              {EncodableValue(keys[2]), EncodableValue(call.values[i + 1])},
                                              {EncodableValue(keys[3]), EncodableValue(call.values[i + 2])}});
        }
        map[EncodableValue(keys[0])] = EncodableValue(call.values[0]);
        map[EncodableValue("outputs")] = EncodableValue(std::move(outputs));
        return EncodableValue(std::move(map));
    }
    for (std::size_t i = 0; i < call.values.size(); ++i) {
        map[EncodableValue(keys[i])] = EncodableValue(call.values[i]);
    }
    return EncodableValue(std::move(map));
}

struct Answer {
    std::string line;
    int status{1};
};

std::string codeLine(std::int64_t code) {
    const auto result = static_cast<pixmill::HRESULT>(code);
    const char* name = pixmill::hresultName(result);
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(result));
    return std::string(text) + (*name != '\0' ? " " : "") + name;
}

// The written path of a reply, or the paths of a list separated by blanks; "?" for anything else.
std::string replyText(const EncodableValue& value) {
    if (const auto* reply = std::get_if<std::string>(&value)) {
        return *reply;
    }
    const auto* replies = std::get_if<EncodableList>(&value);
    if (replies == nullptr || replies->empty()) {
        return "?";
    }
    std::string text;
    for (const EncodableValue& reply : *replies) {
        text += (text.empty() ? "" : " ") + replyText(reply);
    }
    return text;
}

int run(const std::vector<std::string>& arguments) {
    const std::optional<Call> call = parse(arguments);
    if (!call) {
        std::fputs(usage, stderr);
        return 2;
    }
    const std::filesystem::path library =
        platform_channel::programFolder() /
        platform_channel::DynamicLibrary::fileName("pixmill_windows_plugin");
    std::string error;
    const auto plugin = platform_channel::DynamicLibrary::open(library, error);
    if (!plugin) {
        const std::u8string name = library.u8string();
        std::fprintf(stderr, "pixmill_host: cannot load %s: %s\n",
                     std::string(name.begin(), name.end()).c_str(), error.c_str());
        return 3;
    }
    const auto registerPlugin = reinterpret_cast<void (*)(QvPluginRegistrarRef)>(
        plugin->symbol("PixmillWindowsPluginCApiRegisterWithRegistrar"));
    if (registerPlugin == nullptr) {
        std::fputs("pixmill_host: the library has no PixmillWindowsPluginCApiRegisterWithRegistrar\n",
                   stderr);
        return 3;
    }

    platform_channel::PlatformEngine engine;
    QvPluginRegistrarRef registrar = engine.registrarForPlugin("PixmillWindowsPlugin");
    engine.runOnPlatformThread([&] { registerPlugin(registrar); });
    platform_channel::BinaryMessengerImpl messenger(engine.messenger());
    const platform_channel::MethodChannel channel(&messenger, "quorvel/pixmill",
                                                  &platform_channel::StandardMethodCodec::instance());

    auto answered = std::make_shared<std::promise<Answer>>();
    std::future<Answer> answer = answered->get_future();
    channel.invokeMethod(
        call->method, callArguments(*call),
        std::make_unique<platform_channel::MethodResultFunctions>(
            [answered](const EncodableValue& value) {
                answered->set_value({codeLine(0) + " " + replyText(value), 0});
            },
            [answered](std::string_view code, std::string_view message, const EncodableValue& details) {
                const auto* failure = std::get_if<std::int64_t>(&details);
                answered->set_value({code == "native_error" && failure != nullptr
                                         ? codeLine(*failure)
                                         : std::string(code) + ": " + std::string(message),
                                     1});
            },
            [answered] {
                answered->set_value({"not implemented", 1});
            }));
    if (answer.wait_for(std::chrono::minutes(5)) != std::future_status::ready) {
        std::fputs("pixmill_host: no answer\n", stderr);
        return 1;
    }
    const Answer result = answer.get();
    std::printf("%s\n", result.line.c_str());
    std::fflush(stdout);
    return result.status;
}

}  // namespace

#if defined(_WIN32)
// The command line in UTF-16, passed on in UTF-8 as the application's channel carries text.
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        const int size = ::WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
        std::string text(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
        ::WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, text.data(), size, nullptr, nullptr);
        text.resize(text.size() - 1);  // the terminating NUL
        arguments.push_back(std::move(text));
    }
    return run(arguments);
}
#else
int main(int argc, char** argv) {
    return run(std::vector<std::string>(argv + 1, argv + argc));
}
#endif
