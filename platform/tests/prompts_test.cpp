#include "platform/prompts.h"
#include "scriptedresponder.h"

#include <clocale>
#include <cstdio>
#include <unistd.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

using platform::Answer;
using platform::Buttons;
using platform::Icon;
using testsupport::ScriptedFileChooser;
using testsupport::ScriptedResponder;
using testsupport::TextMatch;

namespace {
class FixedAnswer : public platform::PromptService {
public:
    explicit FixedAnswer(Answer a) : answer(a) {}
    Answer ask(const platform::Prompt&) override { return answer; }
    Answer answer;
};
} // namespace

TEST(Prompts, WithoutAServiceEveryPromptGetsItsSafeDefault) {
    const std::pair<Buttons, Answer> cases[] = {
        {Buttons::Ok, Answer::Ok},
        {Buttons::OkCancel, Answer::Cancel},
        {Buttons::YesNo, Answer::No},
        {Buttons::YesNoCancel, Answer::Cancel},
        {Buttons::RetryCancel, Answer::Cancel},
        {Buttons::AbortRetryIgnore, Answer::Abort},
    };
    for (auto [buttons, answer] : cases) {
        EXPECT_EQ(platform::ask("Caption", "Text", buttons), answer)
            << platform::buttonsName(buttons);
        EXPECT_TRUE(platform::offers(buttons, answer));
    }
    EXPECT_FALSE(platform::offers(Buttons::YesNo, Answer::Cancel));
    EXPECT_FALSE(platform::offers(Buttons::Ok, Answer::Yes));
    EXPECT_EQ(platform::chooseOpenFile("Open", "/tmp", "log|*.log"), std::nullopt);
}

TEST(Prompts, ScopedServicesNestAndRestore) {
    FixedAnswer yes(Answer::Yes), retry(Answer::Retry);
    {
        platform::ScopedPromptService outer(yes);
        {
            platform::ScopedPromptService inner(retry);
            EXPECT_EQ(platform::ask("c", "t", Buttons::RetryCancel), Answer::Retry);
        }
        EXPECT_EQ(platform::ask("c", "t", Buttons::YesNo), Answer::Yes);
    }
    EXPECT_EQ(platform::ask("c", "t", Buttons::YesNo), Answer::No);
}

TEST(ScriptedResponder, AnswersExpectedPromptsInOrderAndRecordsThem) {
    ScriptedResponder responder;
    responder.expect("DF Response Error", TextMatch::contains("did not respond"), Answer::Yes)
        .expect(TextMatch::regex("^Modem"), TextMatch::any(), Answer::Retry)
        .allow("Ready", TextMatch::any(), Answer::Ok);

    EXPECT_EQ(platform::ask("Ready", "Connection is made.", Buttons::Ok), Answer::Ok);
    EXPECT_EQ(platform::ask("DF Response Error",
                            "The direction finder at North did not respond to the last Poll "
                            "command.\r\nWould you like to try again",
                            Buttons::YesNo, Icon::Question),
              Answer::Yes);
    EXPECT_EQ(platform::ask("Ready", "again", Buttons::Ok), Answer::Ok); // standing: any number
    EXPECT_EQ(responder.pending(), 1u);
    EXPECT_EQ(platform::ask("Modem Error", "NO CARRIER", Buttons::RetryCancel), Answer::Retry);
    EXPECT_TRUE(responder.verifyDone());

    const auto seen = responder.seen();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[1].caption, "DF Response Error");
    EXPECT_EQ(seen[1].buttons, Buttons::YesNo);
    EXPECT_EQ(seen[1].icon, Icon::Question);
    EXPECT_EQ(seen[3].text, "NO CARRIER");
}

TEST(ScriptedResponder, FailsTheTestOnPromptsThatAreNotScripted) {
    ScriptedResponder responder;
    responder.expect("First", "one", Answer::Ok);
    Answer got = Answer::Yes;
    // Out of order: the expected one is still the next one.
    EXPECT_NONFATAL_FAILURE(got = platform::ask("Second", "two", Buttons::RetryCancel),
                            "caption: \"Second\"");
    EXPECT_EQ(got, Answer::Cancel);
    EXPECT_NONFATAL_FAILURE(got = platform::ask("First", "one!", Buttons::Ok), "text:    \"one!\"");
    EXPECT_EQ(responder.pending(), 1u);
    EXPECT_EQ(platform::ask("First", "one", Buttons::Ok), Answer::Ok);
}

TEST(ScriptedResponder, FailsTheTestOnAnAnswerTheButtonsDoNotOffer) {
    ScriptedResponder responder;
    responder.expect("File Error", TextMatch::any(), Answer::Yes);
    Answer got = Answer::Yes;
    EXPECT_NONFATAL_FAILURE(got = platform::ask("File Error", "x", Buttons::Ok), "not offered");
    EXPECT_EQ(got, Answer::Ok);
}

TEST(ScriptedResponder, FailsTheTestWhenAnExpectedPromptNeverCame) {
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedResponder responder;
            responder.expect("Ready", TextMatch::contains("Connection"), Answer::Ok);
        },
        "Expected prompt never came: caption \"Ready\", text containing \"Connection\"");
    ScriptedResponder responder;
    responder.expect("Ready", TextMatch::any(), Answer::Ok);
    bool done = true;
    EXPECT_NONFATAL_FAILURE(done = responder.verifyDone(), "never came");
    EXPECT_FALSE(done);
    EXPECT_TRUE(responder.verifyDone()); // reported once
}

TEST(ScriptedFileChooser, AnswersDialogsAsScriptedAndAddsTheDefaultExtension) {
    ScriptedFileChooser chooser;
    using Kind = ScriptedFileChooser::Kind;
    chooser.expect(Kind::OpenFile, "Open Playback File", QString("/data/log/Playback/a.bpb"))
        .expect(Kind::SaveFile, TextMatch::any(), QString("/data/Map/north"))
        .expect(Kind::SaveFile, TextMatch::any(), QString("/data/Map/north.bmp"))
        .expect(Kind::ChooseFolder, TextMatch::any(), std::nullopt);

    EXPECT_EQ(
        platform::chooseOpenFile("Open Playback File", "log/Playback", "Playback(*.*bpb)|*.bpb"),
        QString("/data/log/Playback/a.bpb"));
    EXPECT_EQ(platform::chooseSaveFile("Save", "Map", "Map Files (*.map)|*.map", "map"),
              QString("/data/Map/north.map"));
    EXPECT_EQ(platform::chooseSaveFile("Save", "Map", "Map Files (*.map)|*.map", ".map"),
              QString("/data/Map/north.bmp"));
    EXPECT_EQ(platform::chooseFolder("Folder", "/"), std::nullopt);
    ASSERT_EQ(chooser.seen().size(), 4u);
    EXPECT_EQ(chooser.seen()[0].filter, QString("Playback(*.*bpb)|*.bpb"));
    EXPECT_EQ(chooser.seen()[0].startFolder, QString("log/Playback"));

    std::optional<QString> got = QString("x");
    EXPECT_NONFATAL_FAILURE(got = platform::chooseOpenFile("Select Log File", "log", "log|*.log"),
                            "Unexpected open file dialog");
    EXPECT_EQ(got, std::nullopt);
}

TEST(FileFilters, PairsBecomeQtFilters) {
    struct Case {
        const char* pairs;
        const char* qt;
    };
    const Case cases[] = {
        {"Maps (*.map)|*.map", "Maps (*.map)"},
        {"All Files (*.*)|*.*", "All Files (*)"},
        {"Playback(*.*bpb)|*.bpb", "Playback (*.bpb)"},
        {"log|*.log", "log (*.log)"},
        {"Pictures|*.bmp;*.dib|All|*.*", "Pictures (*.bmp *.dib);;All (*)"},
        {"Comma Separated (*.csv)|*.csv", "Comma Separated (*.csv)"},
        {"odd", "odd (*)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::qtFilterFromPairs(c.pairs), QString(c.qt)) << c.pairs;

    EXPECT_EQ(platform::withDefaultExtension("a/b", ".log"), QString("a/b.log"));
    EXPECT_EQ(platform::withDefaultExtension("a/b.txt", "log"), QString("a/b.txt"));
    EXPECT_EQ(platform::withDefaultExtension("a.d/b", "log"), QString("a.d/b.log"));
    EXPECT_EQ(platform::withDefaultExtension("a/b", ""), QString("a/b"));
}

// The echo on standard error is text for the person at this machine: a degree sign stored as
// the Windows-1252 byte B0 arrives in the locale's encoding, never as the raw byte.
TEST(Prompts, TheStderrEchoIsInTheLocalesEncoding) {
    const std::string was = std::setlocale(LC_CTYPE, nullptr);
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    std::FILE* capture = std::tmpfile();
    ASSERT_NE(capture, nullptr);
    std::fflush(stderr);
    const int saved = ::dup(2);
    ::dup2(::fileno(capture), 2);
    platform::teePromptToStderr({"Map \xB0", "Latitude 34\xB0 15' N\r\nS\xE9te", Buttons::Ok});
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    std::setlocale(LC_CTYPE, was.c_str());
    std::rewind(capture);
    std::string got;
    for (int c; (c = std::fgetc(capture)) != EOF;)
        got.push_back(static_cast<char>(c));
    std::fclose(capture);
    EXPECT_NE(got.find(": [Map \xC2\xB0] Latitude 34\xC2\xB0 15' N / S\xC3\xA9te (OK)\n"),
              std::string::npos)
        << got;
}
