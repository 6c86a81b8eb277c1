// Help pages: found in the guide, said so when missing or when no browser
// shows them.
#include "platform/guide.h"

#include "scriptedresponder.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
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
    prompts.expect(
        "Help",
        TextMatch::contains("\"nowhere.html\" cannot be found (" +
                            QDir(platform::guideFolders(qApp->applicationDirPath()).constFirst())
                                .filePath("nowhere.html")
                                .toStdString() +
                            ")"),
        platform::Answer::Ok);
    EXPECT_FALSE(platform::openGuidePage("nowhere.html"));
    EXPECT_TRUE(shown.isEmpty());

    browserWorks = false;
    prompts.expect("Help", TextMatch::contains("No browser"), platform::Answer::Ok);
    EXPECT_FALSE(platform::openGuidePage("index.html"));
}

// An installed program looks in the installed guide only: never in the tree it was built from,
// which a message would otherwise name on the operator's machine.
TEST(Guide, AnInstalledProgramLooksInTheInstalledGuideOnly) {
    QTemporaryDir prefix;
    ASSERT_TRUE(QDir().mkpath(prefix.filePath("bin")));
    ASSERT_TRUE(QDir().mkpath(prefix.filePath("share/dfsuite")));
    EXPECT_EQ(platform::guideFolders(prefix.filePath("bin")),
              QStringList{prefix.filePath("share/doc/dfsuite/guide")});

    const QString build = prefix.filePath("build/bin");
    ASSERT_TRUE(QDir().mkpath(build));
    const QStringList folders = platform::guideFolders(build);
    ASSERT_FALSE(folders.isEmpty());
    EXPECT_EQ(folders.constFirst(), QDir(build).filePath("doc/guide"));
    EXPECT_FALSE(folders.contains(prefix.filePath("share/doc/dfsuite/guide")));
}

} // namespace
