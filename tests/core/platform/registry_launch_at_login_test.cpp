/*
 * Tests RegistryLaunchAtLogin on a registry kept in memory. Starting at login rests on two values
 * of the same name under different keys: a Run text with the command, and an approval in raw
 * bytes. Tests either let enable() and disable() write them or put them straight into the map,
 * then look at isEnabled() or at the map itself. setup() has to come before the other calls, so
 * the fixture's constructor makes it.
 */
#include "src/core/platform/registry_launch_at_login.hpp"

#include <map>
#include <variant>

#include <gtest/gtest.h>

#include "src/core/errors/invalid_state_error.hpp"

namespace quorvel::test {
namespace {

using Bytes = IRegistry::Bytes;

// The current user's registry in memory: values by key and name, texts or raw bytes.
class FakeRegistry final : public IRegistry {
  public:
    using Value = std::variant<std::string, Bytes>;

    [[nodiscard]] std::optional<std::string> readText(const std::string& key,
                                                      const std::string& name) const override {
        const auto found = values.find({key, name});
        // A value of the other kind reads as absent, just like a missing one. Without this test
        // std::get would throw on raw bytes stored as the Run value.
        if (found == values.end() || !std::holds_alternative<std::string>(found->second)) {
            return std::nullopt;
        }
        return std::get<std::string>(found->second);
    }
    [[nodiscard]] std::optional<Bytes> readBytes(const std::string& key,
                                                 const std::string& name) const override {
        const auto found = values.find({key, name});
        // The same rule the other way round: an approval stored as the text "3" gives nullopt and
        // not its characters as bytes.
        if (found == values.end() || !std::holds_alternative<Bytes>(found->second)) {
            return std::nullopt;
        }
        return std::get<Bytes>(found->second);
    }
    void writeText(const std::string& key, const std::string& name, const std::string& value) override {
        // Creates the value or replaces it, even one of the other kind.
        values[{key, name}] = value;
    }
    void writeBytes(const std::string& key, const std::string& name, const Bytes& value) override {
        values[{key, name}] = value;
    }
    // Erasing a key that is not in the map does nothing, which lets disable() run twice in the
    // first test.
    void deleteValue(const std::string& key, const std::string& name) override { values.erase({key, name}); }

    // Public, so that tests can prepare values which the class under test would not write itself
    // and can inspect the result.
    std::map<std::pair<std::string, std::string>, Value> values;
};

const std::string name = "Quorvel Serveur";
const std::string executable = R"(C:\Program Files\Quorvel Serveur\quorvel_server_app.exe)";
const std::string runKey = R"(Software\Microsoft\Windows\CurrentVersion\Run)";
const std::string approvalKey = R"(Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run)";

class RegistryLaunchAtLoginTest : public ::testing::Test {
  protected:
    RegistryLaunchAtLoginTest() { launchAtLogin.setup({name, executable}); }

    // Declared before launchAtLogin, which is constructed with it and must not outlive it.
    FakeRegistry registry;
    RegistryLaunchAtLogin launchAtLogin{registry};
};

TEST_F(RegistryLaunchAtLoginTest, EnablingWritesTheRunValueAndAnApprovalOfTwelveBytes) {
    // A neighbour under the same key shows that enabling and disabling touch a single name and not
    // the whole key.
    registry.values[{runKey, "Other"}] = std::string(R"(C:\Other\other.exe)");
    launchAtLogin.enable();
    // In quotes: unquoted, the system would try C:\Program.exe with "Files\Quorvel..." as arguments first.
    EXPECT_EQ(registry.values.at({runKey, name}),
              FakeRegistry::Value(R"("C:\Program Files\Quorvel Serveur\quorvel_server_app.exe")"));
    EXPECT_EQ(registry.values.at({approvalKey, name}),
              FakeRegistry::Value(Bytes{2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(launchAtLogin.isEnabled());

    launchAtLogin.disable();
    EXPECT_EQ(registry.values.size(), 1U);  // only the other application's value is left
    EXPECT_FALSE(launchAtLogin.isEnabled());
    // Both values are gone by now; disabling once more has to be accepted quietly.
    EXPECT_NO_THROW(launchAtLogin.disable());
}

TEST_F(RegistryLaunchAtLoginTest, EnabledOnlyWithThisExecutableAndAnApprovalWhoseLowBitIsClear) {
    struct Case {
        const char* name;
        std::optional<FakeRegistry::Value> run;
        std::optional<FakeRegistry::Value> approval;
        bool enabled;
    };
    // Only the lowest bit of the first byte decides. It is clear in 2 and 6, which count as
    // approved, and set in 3 and 1, which count as switched off. An approval that is missing,
    // shorter than two bytes or not raw bytes does not switch the entry off, so Bytes{1} still
    // gives enabled.
    const Bytes approved{2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const Bytes switchedOff{3, 0, 0, 0, 0x5A, 0x1B, 0x2C, 0x3D, 0, 0, 0, 0};
    // The Run value must name this very executable. A bare text has to equal the path, so an
    // argument after it gives false. A quoted path must be closed right behind the file name and
    // be followed by nothing or by a blank: --minimized after a blank is accepted, an x directly
    // after the quote is not.
    for (const Case& c : {
             Case{"no Run value", std::nullopt, approved, false},
             Case{"this executable, no approval", executable, std::nullopt, true},
             Case{"this executable, approved", executable, approved, true},
             Case{"switched off in the start-up settings", executable, switchedOff, false},
             Case{"approval with only the low bit", executable, Bytes{1, 0}, false},
             Case{"approval with another bit set", executable, Bytes{6, 0}, true},
             Case{"approval shorter than 2 bytes", executable, Bytes{1}, true},
             Case{"empty approval", executable, Bytes{}, true},
             Case{"approval that is not raw bytes", executable, std::string("3"), true},
             Case{"the executable moved", std::string(R"(D:\Ancien\quorvel_server_app.exe)"), approved,
                  false},
             Case{"quoted", "\"" + executable + "\"", approved, true},
             Case{"quoted, with an argument", "\"" + executable + "\" --minimized", approved, true},
             Case{"quoted, then more than a blank", "\"" + executable + "\"x", approved, false},
             Case{"quoted, the quote not closed", "\"" + executable, approved, false},
             Case{"quoted, a longer path", "\"" + executable + ".old\"", approved, false},
             Case{"bare, with an argument", executable + " --minimized", approved, false},
             Case{"Run value that is not a text", Bytes{1, 2, 3}, approved, false},
         }) {
        SCOPED_TRACE(c.name);
        registry.values.clear();
        // nullopt leaves the value out altogether, which is a different case from an empty one.
        if (c.run) {
            registry.values[{runKey, name}] = *c.run;
        }
        if (c.approval) {
            registry.values[{approvalKey, name}] = *c.approval;
        }
        EXPECT_EQ(launchAtLogin.isEnabled(), c.enabled);
    }
}

TEST_F(RegistryLaunchAtLoginTest, SetupQuotesAnEntryThatAnEarlierVersionWroteBare) {
    struct Case {
        const char* name;
        std::optional<FakeRegistry::Value> run;
        std::optional<FakeRegistry::Value> after;
    };
    const std::string quoted = "\"" + executable + "\"";
    // Only the bare path of this executable is rewritten. An entry that is quoted already keeps
    // its arguments, one for another path stays as it is, and none is created where there was
    // none.
    for (const Case& c : {
             Case{"bare", executable, quoted},
             Case{"quoted already", quoted, quoted},
             Case{"with an argument", quoted + " --minimized", quoted + " --minimized"},
             Case{"another executable", std::string(R"(D:\Ancien\quorvel_server_app.exe)"),
                  std::string(R"(D:\Ancien\quorvel_server_app.exe)")},
             Case{"none", std::nullopt, std::nullopt},
         }) {
        SCOPED_TRACE(c.name);
        registry.values.clear();
        if (c.run) {
            registry.values[{runKey, name}] = *c.run;
        }
        // A second setup, as at the next start of the application; the one in the fixture's
        // constructor ran on an empty registry.
        launchAtLogin.setup({name, executable});
        const auto found = registry.values.find({runKey, name});
        // Turns a missing entry into nullopt, so that the case without an entry is compared like
        // the others.
        EXPECT_EQ(found == registry.values.end() ? std::nullopt : std::optional(found->second), c.after);
        EXPECT_EQ(registry.values.count({approvalKey, name}), 0U);  // the approval is the user's
    }
}

TEST_F(RegistryLaunchAtLoginTest, EnablingAgainApprovesAnEntrySwitchedOffInTheStartUpSettings) {
    registry.values[{runKey, name}] = executable;
    // The first byte is 3, so its low bit is set and the entry is off although the Run value names
    // the executable.
    registry.values[{approvalKey, name}] = Bytes{3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_FALSE(launchAtLogin.isEnabled());
    // Writes the approval anew with a first byte of 2; writing the Run value alone would leave the
    // entry switched off.
    launchAtLogin.enable();
    EXPECT_TRUE(launchAtLogin.isEnabled());
}

// Builds its own objects, because the fixture would already have called setup().
TEST(RegistryLaunchAtLogin, NothingHappensBeforeSetup) {
    FakeRegistry registry;
    RegistryLaunchAtLogin launchAtLogin(registry);
    EXPECT_THROW(launchAtLogin.enable(), InvalidStateError);
    EXPECT_THROW((void)launchAtLogin.isEnabled(), InvalidStateError);
    // The refusal comes before anything is written.
    EXPECT_TRUE(registry.values.empty());
}

}  // namespace
}  // namespace quorvel::test
