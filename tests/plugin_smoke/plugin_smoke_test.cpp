// The plugin library as a host loads it: the host program (pixmill_host) registers it through its C entry
// point and sends one call on "quorvel/pixmill", the way the application does. In the Windows build this
// runs the DLL over the Windows Imaging Component, under Wine here.

#include <gtest/gtest.h>

#include "tests/plugin_smoke/host_process.hpp"
#include "tests/support/imaging_fixtures.hpp"

namespace pixmill {
namespace {

using quorvel::test::TempDir;
using quorvel::test::writeFile;
namespace fs = std::filesystem;

// A path as the application sends it: UTF-8 text, with the separators of the platform.
std::string text(const fs::path& path) {
    // In C++20 u8string() returns char8_t units, which std::string does not take directly; the
    // bytes are copied one by one and stay UTF-8.
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
}

// GoogleTest builds a new fixture object for each test, so each one works in a TempDir of its own.
class PluginSmoke : public ::testing::Test {
  protected:
    // The file is named after its size, so a second call with the same size in one test returns
    // the photo already written: photo(400, 300) is 400x300.jpg both times.
    fs::path photo(int width, int height) {
        const fs::path path = folder / (std::to_string(width) + "x" + std::to_string(height) + ".jpg");
        if (!fs::exists(path)) {
            test::writeTestJpeg(path, width, height);
        }
        return path;
    }

    TempDir folder;
};

TEST_F(PluginSmoke, RegistersAndAnswersWithTheOutputPath) {
    const fs::path output = folder / "out.jpg";
    const test::HostAnswer answer = test::runHost({text(photo(400, 300)), text(output), "400", "75"});
    EXPECT_EQ(answer.status, 0);
    EXPECT_EQ(answer.line, "0x00000000 S_OK " + text(output));
    EXPECT_EQ(test::imageSize(output), std::pair(400u, 300u));  // not scaled, only written again
}

TEST_F(PluginSmoke, MakesSeveralOutputsInOneCall) {
    fs::create_directory(folder / "thumb");
    fs::create_directory(folder / "preview");
    const fs::path thumbnail = folder / "thumb" / "a_thumb.jpg";
    const fs::path preview = folder / "preview" / "a_preview.jpg";
    // One call carries the source once and then, for each output, its path and two numbers; the
    // answer lists the paths in the order they were sent.
    const test::HostAnswer answer =
        test::runHost({"--method", "processImageOutputs", text(photo(3000, 2000)), text(thumbnail), "400",
                       "75", text(preview), "1920", "90"});
    EXPECT_EQ(answer.status, 0);
    EXPECT_EQ(answer.line, "0x00000000 S_OK " + text(thumbnail) + " " + text(preview));
    // The longer side becomes 400 and the other follows: 2000 * 400 / 3000 is 266.67, rounded to
    // 267. For 1920 the result is exactly 1280.
    EXPECT_EQ(test::imageSize(thumbnail), std::pair(400u, 267u));
    EXPECT_EQ(test::imageSize(preview), std::pair(1920u, 1280u));
}

TEST_F(PluginSmoke, AnswersNotImplementedForAnotherMethod) {
    // The first name differs from processImage only in the case of one letter, so this also shows
    // that names are matched exactly.
    for (const char* method : {"processimage", "resize"}) {
        SCOPED_TRACE(method);
        const test::HostAnswer answer =
            test::runHost({"--method", method, text(photo(400, 300)), text(folder / "out.jpg")});
        EXPECT_EQ(answer.status, 1);
        EXPECT_EQ(answer.line, "not implemented");
    }
    EXPECT_FALSE(fs::exists(folder / "out.jpg"));
}

TEST_F(PluginSmoke, AnswersInvalidArgsForBadArguments) {
    const std::string source = text(photo(400, 300));
    const std::string output = text(folder / "out.jpg");
    struct Case {
        std::vector<std::string> arguments;
        std::string line;
    };
    // Each case has a real photo or a usable output path besides what is wrong with it, so the
    // check after the loop can show that a refused call wrote no file.
    const std::vector<Case> cases = {
        {{"--list", source, output}, "invalid_args: Arguments attendus non fournis"},
        {{"", output}, "invalid_args: sourcePath ou outputPath manquant"},
        {{source, ""}, "invalid_args: sourcePath ou outputPath manquant"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const test::HostAnswer answer = test::runHost(c.arguments);
        EXPECT_EQ(answer.status, 1);
        EXPECT_EQ(answer.line, c.line);
    }
    EXPECT_FALSE(fs::exists(folder / "out.jpg"));
}

TEST_F(PluginSmoke, FitsPhotosIntoTheBox) {
    struct Case {
        int width, height;
        const char* maxDimension;
        std::uint32_t expectedWidth, expectedHeight;
    };
    // Two large photos are scaled down, to 400 and to 1920 on the longer side; the last one
    // already fits its box and must keep its size.
    for (const auto& c : std::vector<Case>{
             {6000, 4000, "400", 400, 267}, {6000, 4000, "1920", 1920, 1280}, {400, 300, "400", 400, 300}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " in " + c.maxDimension);
        // The cases share one output path, so each call after the first has to replace an existing
        // file. The expected sizes all differ, so a file left from the case before would fail the
        // size check.
        const fs::path output = folder / "out.jpg";
        const test::HostAnswer answer =
            test::runHost({text(photo(c.width, c.height)), text(output), c.maxDimension, "90"});
        EXPECT_EQ(answer.status, 0) << answer.line;
        EXPECT_EQ(test::imageSize(output), std::pair(c.expectedWidth, c.expectedHeight));
    }
}

TEST_F(PluginSmoke, AnswersNativeErrorWithTheFailureCodeForSourcesThatAreNoPhotos) {
    // The name ends in .jpg but the content is text, so the failure has to come from reading the
    // content.
    writeFile(folder / "notes.jpg", "not a photo");
    struct Case {
        fs::path source;
        std::string line;
    };
    // A missing file and a missing folder must stay apart: the low 16 bits hold the Win32 code, 2
    // for the file and 3 for the path. The third source exists, but no decoder is found for it.
    const std::vector<Case> cases = {
        {folder / "missing.jpg", "0x80070002 HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)"},
        {folder / "no folder" / "missing.jpg", "0x80070003 HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)"},
        {folder / "notes.jpg", "0x88982F50 WINCODEC_ERR_COMPONENTNOTFOUND"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The thumb folder does not exist yet, so the check after the loop shows whether the
        // source was opened before the output folder was made.
        const test::HostAnswer answer =
            test::runHost({text(c.source), text(folder / "thumb" / "out.jpg"), "400"});
        EXPECT_EQ(answer.status, 1);
        EXPECT_EQ(answer.line, c.line);
    }
    EXPECT_FALSE(fs::exists(folder / "thumb"));  // nothing written, not even the folder
}

TEST_F(PluginSmoke, MakesTheOutputFolderButNeverAPatientFolderThatIsGone) {
    // Only the patient folder is made here; the thumb folder below it is left for the plugin to
    // create.
    fs::create_directory(folder / "patient");
    const fs::path output = folder / "patient" / "thumb" / "IMG_0042_thumb.jpg";
    const test::HostAnswer answer = test::runHost({text(photo(400, 300)), text(output), "400", "75"});
    EXPECT_EQ(answer.status, 0) << answer.line;
    EXPECT_EQ(test::imageSize(output), std::pair(400u, 300u));

    // The patient folder was renamed or deleted after the call was made.
    const test::HostAnswer refused =
        test::runHost({text(photo(400, 300)),
                       text(folder / "renamed patient" / "thumb" / "IMG_0042_thumb.jpg"), "400", "75"});
    // Here two levels are missing, thumb and the folder above it. Creating both would bring back a
    // folder that was renamed or deleted, so the call has to fail with the path error.
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.line, "0x80070003 HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)");
    EXPECT_FALSE(fs::exists(folder / "renamed patient"));
}

TEST_F(PluginSmoke, KeepsForwardSlashesAndTakesBlanksAndAccents) {
    // The application may send forward slashes on Windows too; the answer repeats the path as sent.
    const fs::path patient = folder.path() / fs::path(u8"No\u00ebl Zo\u00e9 P\u00e9rez_2f9c");
    const fs::path source = patient / "medias" / fs::path(u8"\u00e9t\u00e9 2024.jpg");
    // The test creates neither the patient folder nor medias, so it relies on writeTestJpeg to
    // make them. The plugin has to make thumb and preview, whose parent exists from here on.
    test::writeTestJpeg(source, 400, 300);
    for (const fs::path& output : {patient / "thumb" / fs::path(u8"\u00e9t\u00e9 2024_thumb.jpg"),
                                   patient / "preview" / fs::path(u8"\u00e9t\u00e9 2024_preview.jpg")}) {
        // On Windows the / operator joins with backslashes, which this form turns into forward
        // slashes; elsewhere both forms are the same.
        const std::u8string generic = output.generic_u8string();  // forward slashes only
        const std::string sent(generic.begin(), generic.end());
        SCOPED_TRACE(sent);
        const test::HostAnswer answer = test::runHost({text(source), sent, "200", "75"});
        EXPECT_EQ(answer.status, 0);
        // Compared with the text as sent and not with text(output), which has backslashes on
        // Windows.
        EXPECT_EQ(answer.line, "0x00000000 S_OK " + sent);
        EXPECT_EQ(test::imageSize(output), std::pair(200u, 150u));
    }
}

}  // namespace
}  // namespace pixmill
