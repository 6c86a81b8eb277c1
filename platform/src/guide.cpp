#include "platform/guide.h"

#include "platform/prompts.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>

namespace platform {
namespace {

std::function<bool(const QUrl&)>& opener() {
    static std::function<bool(const QUrl&)> current;
    return current;
}

} // namespace

QString guidePagePath(const QString& page) {
    const QDir exe(QCoreApplication::applicationDirPath());
    const QStringList folders = {
        exe.filePath(QStringLiteral("doc/guide")),
        exe.filePath(QStringLiteral("../doc/guide")),
        exe.filePath(QStringLiteral("../share/doc/dfsuite/guide")), // installed
        QStringLiteral(DF_SOURCE_GUIDE_DIR),
    };
    for (const QString& folder : folders) {
        const QFileInfo info(QDir(folder).filePath(page));
        if (info.isFile())
            return info.canonicalFilePath();
    }
    return {};
}

bool openGuidePage(const QString& page) {
    const QString path = guidePagePath(page);
    if (path.isEmpty()) {
        ask("Help", "The guide page \"" + page.toStdString() + "\" cannot be found.", Buttons::Ok,
            Icon::Warning);
        return false;
    }
    const QUrl url = QUrl::fromLocalFile(path);
    const bool shown = opener() ? opener()(url) : QDesktopServices::openUrl(url);
    if (!shown)
        ask("Help", "No browser could be started to show " + path.toStdString() + ".", Buttons::Ok,
            Icon::Warning);
    return shown;
}

ScopedGuideOpener::ScopedGuideOpener(std::function<bool(const QUrl&)> f)
    : previous_(std::move(opener())) {
    opener() = std::move(f);
}

ScopedGuideOpener::~ScopedGuideOpener() {
    opener() = std::move(previous_);
}

} // namespace platform
