#include "src/core/platform/long_path.hpp"

#include <string>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

std::string narrow(const std::wstring& text) {
    return {text.begin(), text.end()};  // the cases are ASCII
}

TEST(LongPathForm, PrefixesAbsolutePathsAndLeavesTheRestAsItIs) {
    struct Case {
        const wchar_t* path;
        const wchar_t* expected;
    };
    const Case cases[] = {
        // Drive paths.
        {L"C:\\Photos\\Dupont Marie\\IMG_1.jpg", L"\\\\?\\C:\\Photos\\Dupont Marie\\IMG_1.jpg"},
        {L"d:\\", L"\\\\?\\d:\\"},
        {L"C:\\Photos\\", L"\\\\?\\C:\\Photos\\"},
        // Forward slashes, repeated separators, "." and ".." are the caller's to resolve in the long form.
        {L"C:/Photos/Dupont Marie/IMG_1.jpg", L"\\\\?\\C:\\Photos\\Dupont Marie\\IMG_1.jpg"},
        {L"C:\\Photos\\\\.\\x\\..\\IMG_1.jpg", L"\\\\?\\C:\\Photos\\IMG_1.jpg"},
        {L"C:\\..\\..\\Photos", L"\\\\?\\C:\\Photos"},
        // Names with dots that are not "." or "..".
        {L"C:\\a\\...\\.hidden\\b..", L"\\\\?\\C:\\a\\...\\.hidden\\b.."},
        // Shares.
        {L"\\\\server\\share\\Photos\\IMG_1.jpg", L"\\\\?\\UNC\\server\\share\\Photos\\IMG_1.jpg"},
        {L"//server/share/Photos", L"\\\\?\\UNC\\server\\share\\Photos"},
        {L"\\\\server\\share\\..\\..\\Photos", L"\\\\?\\UNC\\server\\share\\Photos"},
        {L"\\\\server\\share", L"\\\\?\\UNC\\server\\share\\"},
        // Already in the long form, or a device: as they are.
        {L"\\\\?\\C:\\Photos\\IMG_1.jpg", L"\\\\?\\C:\\Photos\\IMG_1.jpg"},
        {L"\\\\?\\UNC\\server\\share\\x", L"\\\\?\\UNC\\server\\share\\x"},
        {L"\\\\.\\COM1", L"\\\\.\\COM1"},
        // Not absolute: as they are.
        {L"Photos\\IMG_1.jpg", L"Photos\\IMG_1.jpg"},
        {L"../IMG_1.jpg", L"../IMG_1.jpg"},
        {L"\\Photos\\IMG_1.jpg", L"\\Photos\\IMG_1.jpg"},
        {L"C:Photos", L"C:Photos"},
        {L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.path));
        EXPECT_EQ(narrow(longPathForm(c.path)), narrow(c.expected));
    }
}

TEST(LongPathForm, KeepsWideNamesUnitForUnit) {
    const std::wstring name = L"C:\\Photos\\L\u00e9a \u00c9lo\u00efse\\\u6b6f.jpg";
    EXPECT_TRUE(longPathForm(name) == L"\\\\?\\" + name);
}

}  // namespace
}  // namespace quorvel
