#pragma once
// The suite's guide: HTML pages (doc/guide/ in the source tree, copied to
// doc/guide/ beside the programs' bin/ folder by the build) that each
// program's Help menu opens in the user's browser.
//
// An installed program (see installedDataFolder()) looks for a page in the
// installed guide only, <prefix>/share/doc/dfsuite/guide. One run from its
// build folder looks, in order, in <program folder>/doc/guide,
// <program folder>/../doc/guide and the source tree it was built from.
// Tests replace the browser with ScopedGuideOpener.
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

namespace platform {

// The folders a page is looked for in, in order, for the executable in that folder.
QStringList guideFolders(const QString& executableFolder);
// The path of a guide page ("ledgerly.html"), or empty when none is found.
QString guidePagePath(const QString& page);
// Where the page is, or where it would be (in the first of the folders): what a message
// about a page that cannot be shown names.
QString guidePageLocation(const QString& page);

// Opens the page in the browser. When the page cannot be found or the
// browser cannot be started, says so through the prompt service ("Help" /
// "...") and returns false.
bool openGuidePage(const QString& page);

// Replaces the browser for the lifetime of the object (tests); the opener
// returns whether the page was shown.
class ScopedGuideOpener {
public:
    explicit ScopedGuideOpener(std::function<bool(const QUrl&)> opener);
    ~ScopedGuideOpener();
    ScopedGuideOpener(const ScopedGuideOpener&) = delete;
    ScopedGuideOpener& operator=(const ScopedGuideOpener&) = delete;

private:
    std::function<bool(const QUrl&)> previous_;
};

} // namespace platform
