#include "geo/maplist.h"

#include "platform/cp1252.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace geo {
namespace {
const char* const kSection = "MAP";
}

QString TMapList::CaptionFromPath(const QString& path) {
    return QFileInfo(path).completeBaseName();
}

std::optional<int> TMapList::Build(const platform::IniFile& config, const QString& homeFolder,
                                   const FileExists& exists) {
    items_.clear();
    checked_ = -1;
    separator_ = false;
    const int count = config.readInteger(kSection, "NUMMAPS", 0);
    if (count > 0) {
        const int selected = config.readInteger(kSection, "MAPSEL", 0);
        for (int n = 0; n < count; ++n) {
            const QString path =
                platform::fromCp1252(config.readString(kSection, "MAP" + std::to_string(n)));
            const bool there = exists ? exists(path) : QFileInfo(path).isFile();
            if (path.isEmpty() || !there)
                continue;
            items_.push_back({CaptionFromPath(path), path});
            if (n == selected)
                checked_ = static_cast<int>(items_.size()) - 1;
        }
        separator_ = true;
    } else {
        QDir folder(QDir(homeFolder).filePath(QStringLiteral("Map")));
        const QFileInfoList files = folder.entryInfoList({QStringLiteral("*.map")}, QDir::Files,
                                                         QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo& f : files) {
            if (static_cast<int>(items_.size()) >= kMaxFolderMaps)
                break;
            items_.push_back({f.completeBaseName(), f.filePath()});
        }
        separator_ = !items_.empty();
        // The selection defaults to the first item: a home with maps but no list of its own
        // (the first start) shows one at once instead of an empty window.
        if (!items_.empty())
            checked_ = 0;
    }
    if (checked_ < 0)
        return std::nullopt;
    return checked_;
}

int TMapList::AddOpened(const QString& path) {
    const QString caption = CaptionFromPath(path);
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].caption == caption) {
            checked_ = static_cast<int>(i);
            return checked_;
        }
    if (static_cast<int>(items_.size()) >= kRotation) {
        items_[rotation_] = {caption, path};
        checked_ = rotation_;
        rotation_ = (rotation_ + 1) % kRotation;
        return checked_;
    }
    separator_ = true;
    items_.push_back({caption, path});
    checked_ = static_cast<int>(items_.size()) - 1;
    return checked_;
}

void TMapList::Check(int index) {
    if (index >= 0 && index < static_cast<int>(items_.size()))
        checked_ = index;
}

std::optional<QString> TMapList::CheckedPath() const {
    if (checked_ < 0)
        return std::nullopt;
    return items_[checked_].path;
}

void TMapList::Save(platform::IniFile& config) const {
    static const QRegularExpression stale(QStringLiteral("^MAP(SEL|[0-9]+)$"),
                                          QRegularExpression::CaseInsensitiveOption);
    for (const std::string& key : config.keys(kSection))
        if (stale.match(QString::fromStdString(key)).hasMatch())
            config.deleteKey(kSection, key);
    config.writeInteger(kSection, "NUMMAPS", static_cast<int>(items_.size()));
    for (size_t n = 0; n < items_.size(); ++n)
        config.writeString(kSection, "MAP" + std::to_string(n), platform::toCp1252(items_[n].path));
    if (checked_ >= 0)
        config.writeInteger(kSection, "MAPSEL", checked_);
}

} // namespace geo
