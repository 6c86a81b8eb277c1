#include "platform/guide.h"

#include "platform/programhome.h"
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

QStringList guideFolders(const QString& executableFolder) {
    const QDir exe(executableFolder);
    // An installed program never reaches back into the tree it was built in.
    if (!installedDataFolder(executableFolder).isEmpty())
        return {QDir::cleanPath(exe.filePath(QStringLiteral("../share/doc/dfsuite/guide")))};
    return {
        exe.filePath(QStringLiteral("doc/guide")),
        QDir::cleanPath(exe.filePath(QStringLiteral("../doc/guide"))),
        QStringLiteral(DF_SOURCE_GUIDE_DIR),
    };
}

QString guidePagePath(const QString& page) {
    for (const QString& folder : guideFolders(QCoreApplication::applicationDirPath())) {
        const QFileInfo info(QDir(folder).filePath(page));
        if (info.isFile())
            return info.canonicalFilePath();
    }
    return {};
}

QString guidePageLocation(const QString& page) {
    const QString found = guidePagePath(page);
    if (!found.isEmpty())
        return found;
    return QDir(guideFolders(QCoreApplication::applicationDirPath()).constFirst()).filePath(page);
}

bool openGuidePage(const QString& page) {
    const QString path = guidePagePath(page);
    if (path.isEmpty()) {
        ask("Help",
            "The guide page \"" + page.toStdString() + "\" cannot be found (" +
                guidePageLocation(page).toStdString() + ").",
            Buttons::Ok, Icon::Warning);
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
