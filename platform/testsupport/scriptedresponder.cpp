#include "scriptedresponder.h"

#include <gtest/gtest.h>

namespace testsupport {
namespace {

const char* kindName(platform::FileRequest::Kind k) {
    switch (k) {
    case platform::FileRequest::Kind::OpenFile:
        return "open file";
    case platform::FileRequest::Kind::SaveFile:
        return "save file";
    case platform::FileRequest::Kind::ChooseFolder:
        return "choose folder";
    }
    return "?";
}

} // namespace

TextMatch::TextMatch(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {
    if (kind_ == Kind::Regex)
        regex_ = std::regex(text_, std::regex::ECMAScript);
}

TextMatch::TextMatch(const char* exact) : TextMatch(Kind::Exact, exact) {}
TextMatch::TextMatch(std::string exact) : TextMatch(Kind::Exact, std::move(exact)) {}
TextMatch::TextMatch(const QString& exact) : TextMatch(Kind::Exact, exact.toStdString()) {}

TextMatch TextMatch::exact(std::string text) {
    return TextMatch(Kind::Exact, std::move(text));
}
TextMatch TextMatch::contains(std::string part) {
    return TextMatch(Kind::Contains, std::move(part));
}
TextMatch TextMatch::regex(std::string pattern) {
    return TextMatch(Kind::Regex, std::move(pattern));
}
TextMatch TextMatch::any() {
    return TextMatch(Kind::Any, {});
}

bool TextMatch::matches(const std::string& text) const {
    switch (kind_) {
    case Kind::Exact:
        return text == text_;
    case Kind::Contains:
        return text.find(text_) != std::string::npos;
    case Kind::Regex:
        return std::regex_search(text, regex_);
    case Kind::Any:
        return true;
    }
    return false;
}

bool TextMatch::matches(const QString& text) const {
    return matches(text.toStdString());
}

std::string TextMatch::describe() const {
    switch (kind_) {
    case Kind::Exact:
        return "\"" + text_ + "\"";
    case Kind::Contains:
        return "containing \"" + text_ + "\"";
    case Kind::Regex:
        return "matching /" + text_ + "/";
    case Kind::Any:
        return "any";
    }
    return "?";
}

ScriptedResponder::ScriptedResponder() : scope_(*this) {}

ScriptedResponder::~ScriptedResponder() {
    verifyDone();
}

ScriptedResponder& ScriptedResponder::expect(TextMatch caption, TextMatch text,
                                             platform::Answer answer) {
    std::lock_guard lock(mutex_);
    expected_.push_back({std::move(caption), std::move(text), answer});
    return *this;
}

ScriptedResponder& ScriptedResponder::allow(TextMatch caption, TextMatch text,
                                            platform::Answer answer) {
    std::lock_guard lock(mutex_);
    standing_.push_back({std::move(caption), std::move(text), answer});
    return *this;
}

platform::Answer ScriptedResponder::ask(const platform::Prompt& p) {
    std::lock_guard lock(mutex_);
    seen_.push_back(p);
    const Rule* rule = nullptr;
    if (next_ < expected_.size() && expected_[next_].caption.matches(p.caption) &&
        expected_[next_].text.matches(p.text)) {
        rule = &expected_[next_++];
    } else {
        for (const Rule& r : standing_)
            if (r.caption.matches(p.caption) && r.text.matches(p.text)) {
                rule = &r;
                break;
            }
    }
    const platform::Answer fallback = platform::safeDefault(p.buttons);
    if (!rule) {
        std::string next = next_ < expected_.size()
                               ? "caption " + expected_[next_].caption.describe() + ", text " +
                                     expected_[next_].text.describe()
                               : std::string("no further prompt");
        ADD_FAILURE() << "Unexpected prompt [" << platform::buttonsName(p.buttons) << "]\n"
                      << "  caption: \"" << p.caption << "\"\n"
                      << "  text:    \"" << p.text << "\"\n"
                      << "  expected next: " << next << "\n"
                      << "  answered: " << platform::answerName(fallback);
        return fallback;
    }
    if (!platform::offers(p.buttons, rule->answer)) {
        ADD_FAILURE() << "Scripted answer " << platform::answerName(rule->answer)
                      << " is not offered by the prompt's buttons ("
                      << platform::buttonsName(p.buttons) << ")\n"
                      << "  caption: \"" << p.caption << "\"\n"
                      << "  text:    \"" << p.text << "\"";
        return fallback;
    }
    return rule->answer;
}

std::vector<platform::Prompt> ScriptedResponder::seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
}

std::size_t ScriptedResponder::pending() const {
    std::lock_guard lock(mutex_);
    return expected_.size() - next_;
}

bool ScriptedResponder::verifyDone() {
    std::lock_guard lock(mutex_);
    const bool done = next_ == expected_.size();
    for (; next_ < expected_.size(); ++next_)
        ADD_FAILURE() << "Expected prompt never came: caption "
                      << expected_[next_].caption.describe() << ", text "
                      << expected_[next_].text.describe();
    return done;
}

ScriptedFileChooser::ScriptedFileChooser() : scope_(*this) {}

ScriptedFileChooser::~ScriptedFileChooser() {
    verifyDone();
}

ScriptedFileChooser& ScriptedFileChooser::expect(Kind kind, TextMatch caption,
                                                 std::optional<QString> answer) {
    std::lock_guard lock(mutex_);
    expected_.push_back({kind, std::move(caption), std::move(answer)});
    return *this;
}

std::optional<QString> ScriptedFileChooser::choose(const platform::FileRequest& r) {
    std::lock_guard lock(mutex_);
    seen_.push_back(r);
    if (next_ >= expected_.size() || expected_[next_].kind != r.kind ||
        !expected_[next_].caption.matches(r.caption)) {
        ADD_FAILURE() << "Unexpected " << kindName(r.kind) << " dialog\n"
                      << "  caption: \"" << r.caption.toStdString() << "\"\n"
                      << "  folder:  \"" << r.startFolder.toStdString() << "\"\n"
                      << "  filter:  \"" << r.filter.toStdString() << "\"\n"
                      << "  expected next: "
                      << (next_ < expected_.size()
                              ? std::string(kindName(expected_[next_].kind)) + " dialog, caption " +
                                    expected_[next_].caption.describe()
                              : std::string("no further dialog"))
                      << "\n  answered: cancelled";
        return std::nullopt;
    }
    const Rule& rule = expected_[next_++];
    if (rule.answer && r.kind == Kind::SaveFile)
        return platform::withDefaultExtension(*rule.answer, r.defaultExtension);
    return rule.answer;
}

std::vector<platform::FileRequest> ScriptedFileChooser::seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
}

std::size_t ScriptedFileChooser::pending() const {
    std::lock_guard lock(mutex_);
    return expected_.size() - next_;
}

bool ScriptedFileChooser::verifyDone() {
    std::lock_guard lock(mutex_);
    const bool done = next_ == expected_.size();
    for (; next_ < expected_.size(); ++next_)
        ADD_FAILURE() << "Expected " << kindName(expected_[next_].kind)
                      << " dialog never came: caption " << expected_[next_].caption.describe();
    return done;
}

} // namespace testsupport
