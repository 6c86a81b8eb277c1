#pragma once
// The suite's guide: HTML pages (doc/guide/ in the source tree, copied to
// doc/guide/ beside the programs' bin/ folder by the build) that each
// program's Help menu opens in the user's browser.
//
// A page is looked for, in order, in <program folder>/doc/guide,
// <program folder>/../doc/guide, <program folder>/../share/doc/dfsuite/guide
// (an installed suite) and the source tree the program was built from.
// Tests replace the browser with setGuideOpener().
#include <QString>
#include <QUrl>

#include <functional>

namespace platform {

// The path of a guide page ("ledgerly.html"), or empty when none is found.
QString guidePagePath(const QString& page);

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
