// Help pages: found in the guide, said so when missing or when no browser
// shows them.
#include "platform/guide.h"

#include "scriptedresponder.h"

#include <gtest/gtest.h>

namespace {

using testsupport::TextMatch;

TEST(Guide, PagesFoundOpenedOrReported) {
    testsupport::ScriptedResponder prompts;
    QUrl shown;
    bool browserWorks = true;
    platform::ScopedGuideOpener opener([&](const QUrl& url) {
        shown = url;
        return browserWorks;
    });
    EXPECT_TRUE(platform::openGuidePage("index.html"));
    EXPECT_TRUE(shown.toLocalFile().endsWith("doc/guide/index.html"));
    EXPECT_EQ(platform::guidePagePath("index.html"), shown.toLocalFile());

    shown.clear();
    prompts.expect("Help", TextMatch::contains("\"nowhere.html\" cannot be found"),
                   platform::Answer::Ok);
    EXPECT_FALSE(platform::openGuidePage("nowhere.html"));
    EXPECT_TRUE(shown.isEmpty());

    browserWorks = false;
    prompts.expect("Help", TextMatch::contains("No browser"), platform::Answer::Ok);
    EXPECT_FALSE(platform::openGuidePage("index.html"));
}

} // namespace
