#include "filemanager/filemanager.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <set>
#include <utility>

namespace filemanager {

const std::array<TFolderRule, 5> kFolderRules{{
    {"log", ".log", fkLog},
    {"log", ".bpb", fkPlayback},
    {"log/Playback", ".bpb", fkPlayback},
    {"log", ".evt", fkEvent},
    {"log/Events", ".evt", fkEvent},
}};

namespace {

QDateTime wholeSeconds(const QDateTime& t) {
    return QDateTime::fromSecsSinceEpoch(t.toSecsSinceEpoch());
}

bool endsWithNoCase(const std::string& name, const char* ext) {
    const std::string e(ext);
    if (name.size() <= e.size())
        return false; // ".log" alone is no log file's name
    for (std::size_t i = 0; i < e.size(); ++i) {
        char c = name[name.size() - e.size() + i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != e[i])
            return false;
    }
    return true;
}

struct FdCloser {
    void operator()(int* fd) const {
        if (*fd >= 0)
            ::close(*fd);
        delete fd;
    }
};

// Opens each component of a relative folder path below `base` without following a link.
int openFolderNoLinks(int base, const std::string& relative) {
    int fd = ::dup(base);
    std::size_t start = 0;
    while (fd >= 0 && start < relative.size()) {
        std::size_t slash = relative.find('/', start);
        if (slash == std::string::npos)
            slash = relative.size();
        const std::string part = relative.substr(start, slash - start);
        const int next =
            IsPlainName(part)
                ? ::openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                : -1;
        ::close(fd);
        fd = next;
        start = slash + 1;
    }
    return fd;
}

} // namespace

bool TDateRange::Covers(const QDateTime& modified) const {
    const QDateTime m = wholeSeconds(modified);
    switch (Choice) {
    case TRangeChoice::None:
        return false;
    case TRangeChoice::ModifiedBefore:
        return m <= wholeSeconds(Begin);
    case TRangeChoice::ModifiedBetween:
        return m >= wholeSeconds(Begin) && m <= wholeSeconds(End);
    }
    return false;
}

QDateTime Limit(const QDate& date, const QTime& time) {
    return QDateTime(date, QTime(time.hour(), time.minute(), time.second()));
}

bool IsPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

TDeleteReport DeleteFiles(const QDir& home, const std::array<TDateRange, kKindCount>& ranges,
                          const std::vector<QString>& inUse) {
    TDeleteReport report;
    std::set<std::pair<dev_t, ino_t>> kept;
    for (const QString& path : inUse) {
        struct stat st {};
        if (!path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &st) == 0)
            kept.emplace(st.st_dev, st.st_ino);
    }
    const QByteArray homePath = QFile::encodeName(home.absolutePath());
    const int homeFd = ::open(homePath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (homeFd < 0)
        return report;
    std::unique_ptr<int, FdCloser> homeGuard(new int(homeFd));

    for (const TFolderRule& rule : kFolderRules) {
        const TDateRange& range = ranges[rule.Kind];
        if (range.Choice == TRangeChoice::None)
            continue;
        const QString folderName = home.filePath(QString::fromLatin1(rule.Folder));
        const int fd = openFolderNoLinks(homeFd, rule.Folder);
        if (fd < 0) {
            // A missing folder holds nothing to delete; anything else in its place is refused.
            struct stat st {};
            if (::fstatat(homeFd, rule.Folder, &st, AT_SYMLINK_NOFOLLOW) == 0)
                report.RefusedFolders.push_back(folderName);
            continue;
        }
        // fdopendir takes over the descriptor; a duplicate keeps one for the unlinks.
        const int listFd = ::dup(fd);
        std::unique_ptr<int, FdCloser> folderGuard(new int(fd));
        DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
        if (!dir) {
            if (listFd >= 0)
                ::close(listFd);
            report.RefusedFolders.push_back(folderName);
            continue;
        }
        std::vector<std::string> names;
        while (const dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            if (IsPlainName(name) && endsWithNoCase(name, rule.Extension))
                names.push_back(name);
        }
        ::closedir(dir);

        for (const std::string& name : names) {
            const QString shown = folderName + QLatin1Char('/') + QFile::decodeName(name.c_str());
            struct stat st {};
            if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue; // gone meanwhile
            if (!S_ISREG(st.st_mode)) {
                report.LeftAlone.push_back(shown);
                continue;
            }
            const QDateTime modified = QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec);
            if (!range.Covers(modified))
                continue;
            if (kept.count({st.st_dev, st.st_ino})) {
                report.InUse.push_back(shown);
                continue;
            }
            if (::unlinkat(fd, name.c_str(), 0) == 0) {
                ++report.Deleted;
                ++report.DeletedOfKind[rule.Kind];
            } else {
                report.Failed.push_back(shown);
            }
        }
    }
    return report;
}

} // namespace filemanager
