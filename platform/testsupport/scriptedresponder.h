#pragma once
// Scripted answers to the prompt service and the file chooser, for tests.
// A ScriptedResponder installs itself as the current prompt service for its
// lifetime. Each expect() names a prompt by caption and text and gives its
// answer; prompts must come in the order they were expected. allow() adds a
// standing answer for a prompt that may come any number of times (or not at
// all). Every prompt is recorded. A prompt that matches neither the next
// expectation nor a standing answer fails the running test (with its caption
// and text) and gets its safe default; so does a scripted answer the prompt's
// buttons do not offer. At verifyDone() or at the end of the scope, every
// expected prompt that never came fails the test.
//
//     testsupport::ScriptedResponder prompts;
//     prompts.expect("DF Response Error", TextMatch::contains("did not respond"),
//                    platform::Answer::No);
//
// ScriptedFileChooser does the same for file dialogs; a scripted save answer
// gets the request's default extension as the real dialog would add it.
#include "platform/prompts.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace testsupport {

class TextMatch {
public:
    // Implicit: a plain text matches exactly.
    TextMatch(const char* exact);
    TextMatch(std::string exact);
    TextMatch(const QString& exact);

    static TextMatch exact(std::string text);
    static TextMatch contains(std::string part);
    static TextMatch regex(std::string pattern); // ECMAScript, searched in the text
    static TextMatch any();

    bool matches(const std::string& text) const;
    bool matches(const QString& text) const;
    std::string describe() const;

private:
    enum class Kind { Exact, Contains, Regex, Any };
    TextMatch(Kind kind, std::string text);
    Kind kind_;
    std::string text_;
    std::regex regex_;
};

class ScriptedResponder : public platform::PromptService {
public:
    ScriptedResponder();
    ~ScriptedResponder() override;
    ScriptedResponder(const ScriptedResponder&) = delete;
    ScriptedResponder& operator=(const ScriptedResponder&) = delete;

    ScriptedResponder& expect(TextMatch caption, TextMatch text, platform::Answer answer);
    ScriptedResponder& allow(TextMatch caption, TextMatch text, platform::Answer answer);

    platform::Answer ask(const platform::Prompt& prompt) override;
    // As a program without a display, where nobody can answer (the prompts still come here).
    void setNobodyAnswers(bool on) { nobodyAnswers_ = on; }
    bool NobodyAnswers() const override { return nobodyAnswers_; }

    std::vector<platform::Prompt> seen() const;
    // Expected prompts that have not come yet.
    std::size_t pending() const;
    // Fails the test for each expected prompt that has not come (each is
    // reported once); true when none is missing.
    bool verifyDone();

private:
    struct Rule {
        TextMatch caption;
        TextMatch text;
        platform::Answer answer;
    };
    mutable std::mutex mutex_;
    std::vector<Rule> expected_;
    std::size_t next_ = 0;
    std::vector<Rule> standing_;
    std::vector<platform::Prompt> seen_;
    std::atomic<bool> nobodyAnswers_{false};
    platform::ScopedPromptService scope_;
};

class ScriptedFileChooser : public platform::FileChooser {
public:
    using Kind = platform::FileRequest::Kind;

    ScriptedFileChooser();
    ~ScriptedFileChooser() override;
    ScriptedFileChooser(const ScriptedFileChooser&) = delete;
    ScriptedFileChooser& operator=(const ScriptedFileChooser&) = delete;

    // The next dialog must be of this kind and caption; it returns `answer`
    // (nothing: the user cancelled).
    ScriptedFileChooser& expect(Kind kind, TextMatch caption, std::optional<QString> answer);

    std::optional<QString> choose(const platform::FileRequest& request) override;

    std::vector<platform::FileRequest> seen() const;
    std::size_t pending() const;
    bool verifyDone();

private:
    struct Rule {
        Kind kind;
        TextMatch caption;
        std::optional<QString> answer;
    };
    mutable std::mutex mutex_;
    std::vector<Rule> expected_;
    std::size_t next_ = 0;
    std::vector<platform::FileRequest> seen_;
    platform::ScopedFileChooser scope_;
};

} // namespace testsupport
