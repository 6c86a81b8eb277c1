#include "platform/commandline.h"
#include "platform/programhome.h"
#include "platform/prompts.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

struct ParseCase {
    const char* what;
    QStringList args;
    std::optional<int> exitCode;
    const char* stderrHas; // part of the error message, or nullptr
};

class CommandLineTest : public ::testing::TestWithParam<ParseCase> {};

std::unique_ptr<platform::CommandLine> makeLine() {
    auto cmd = std::make_unique<platform::CommandLine>("tool", "A tool.");
    auto& c = *cmd;
    c.addFlag({"run"}, "Start running.");
    c.addValueOption({"seed"}, "N", "Seed.");
    c.addPositional("scenario", "Scenario file.", platform::Arity::Optional);
    return cmd;
}

TEST_P(CommandLineTest, ParsesOrStopsWithTheRightStatus) {
    const ParseCase& c = GetParam();
    auto line = makeLine();
    auto& cmd = *line;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const auto code = cmd.parse(QStringList{"tool"} + c.args);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, c.exitCode) << c.what;
    if (c.stderrHas)
        EXPECT_NE(err.find(c.stderrHas), std::string::npos) << c.what << ": " << err;
    else
        EXPECT_TRUE(err.empty()) << c.what << ": " << err;
}

INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineTest,
    ::testing::Values(
        ParseCase{"nothing", {}, std::nullopt, nullptr},
        ParseCase{
            "flag, value and positional", {"--run", "--seed", "4", "a.ini"}, std::nullopt, nullptr},
        ParseCase{"help", {"--help"}, 0, nullptr}, ParseCase{"short help", {"-h"}, 0, nullptr},
        ParseCase{"version", {"--version"}, 0, nullptr},
        ParseCase{"unknown option named", {"--bogus"}, 2, "bogus"},
        ParseCase{"value missing", {"--seed"}, 2, "seed"},
        ParseCase{"stray argument named", {"a.ini", "extra"}, 2, "'extra'"}));

TEST(CommandLine, HelpListsOptionsAndVersionIsTheSuites) {
    auto line = makeLine();
    auto& cmd = *line;
    const QString help = cmd.helpText();
    EXPECT_TRUE(help.contains("--seed N"));
    EXPECT_TRUE(help.contains("[scenario]"));
    EXPECT_TRUE(help.contains("--version"));
    testing::internal::CaptureStdout();
    cmd.parse(QStringList{"tool", "--version"});
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              ("tool " + platform::suiteVersion() + "\n").toStdString());
    EXPECT_FALSE(platform::suiteVersion().isEmpty());
}

TEST(CommandLine, ValuesAndRanges) {
    auto line = makeLine();
    auto& cmd = *line;
    ASSERT_EQ(cmd.parse(QStringList{"tool", "--seed=70000", "x.ini"}), std::nullopt);
    EXPECT_EQ(cmd.positional("scenario"), "x.ini");
    EXPECT_EQ(cmd.intValue("seed", 0, 100000), 70000);
    testing::internal::CaptureStderr();
    EXPECT_EQ(cmd.intValue("seed", 1, 65535), std::nullopt);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("70000"), std::string::npos);
}

TEST(CommandLine, HomeOptionSetsTheHomeAndRefusesAnOptionAsFolder) {
    QTemporaryDir tmp;
    const QString dir = tmp.filePath("home/inner");
    {
        platform::ScopedProgramHome keep(tmp.path());
        platform::CommandLine cmd("tool", "A tool.");
        cmd.addHomeOption();
        ASSERT_EQ(cmd.parse(QStringList{"tool", "--home", dir}), std::nullopt);
        EXPECT_EQ(platform::programHome().absolutePath(), dir);
        EXPECT_TRUE(QDir(dir).exists());
    }
    {
        platform::ScopedProgramHome keep(tmp.path());
        platform::CommandLine cmd("tool", "A tool.");
        cmd.addHomeOption();
        testing::internal::CaptureStderr();
        // "--home --home X": the first --home would take "--home" as its folder.
        EXPECT_EQ(cmd.parse(QStringList{"tool", "--home", "--home", dir}), 2);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("--home"), std::string::npos);
        EXPECT_FALSE(QDir(QDir::current().filePath("--home")).exists());
    }
}

TEST(PromptLogLine, CaptionTextAndButtonsOnOneLine) {
    const platform::Prompt p{"Comm Error", "COM1 cannot be opened\r\nDevice or resource busy",
                             platform::Buttons::RetryCancel, platform::Icon::Error};
    EXPECT_EQ(platform::promptLogLine("AzimarkServer", p),
              "AzimarkServer: [Comm Error] COM1 cannot be opened / Device or resource busy "
              "(Retry/Cancel)\n");
}

} // namespace
