#include "viewer/logfile.h"

#include "platform/filewrite.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <cstdio>
#include <cstring>

#ifdef __linux__
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace viewer {

QString bearingLogFileName(const QDate& day) {
    return QStringLiteral("%1%2%3.log").arg(day.year()).arg(day.month()).arg(day.day());
}

QString workingCopyPath(const QString& logPath) {
    const QFileInfo info(logPath);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? name.left(dot) : name;
    return info.dir().filePath(base + QStringLiteral(".azm"));
}

namespace {

// Copies size bytes in the kernel where it can (clone, then in-kernel copy).
// Returns the bytes copied this way; the caller copies the rest itself.
int64_t kernelCopy([[maybe_unused]] QFile& from, [[maybe_unused]] QFile& to,
                   [[maybe_unused]] int64_t size) {
#ifdef __linux__
    const int in = from.handle();
    const int out = to.handle();
    if (in < 0 || out < 0)
        return 0;
    if (::ioctl(out, FICLONE, in) == 0) {
        // A clone takes the whole file as it is now; the copy ends at the
        // size the open saw, so later appends are not in the working copy.
        if (::ftruncate(out, size) == 0)
            return size;
        ::ftruncate(out, 0);
        return 0;
    }
    loff_t inOff = 0, outOff = 0;
    while (inOff < size) {
        const ssize_t n =
            ::copy_file_range(in, &inOff, out, &outOff, static_cast<size_t>(size - inOff), 0);
        if (n <= 0)
            break;
    }
    return inOff;
#else
    return 0;
#endif
}

bool isLineEnd(char c) {
    return c == '\n' || c == '\r';
}

// The last line end (CR or LF) of n bytes, or null.
const char* lastLineEnd(const char* data, size_t n) {
    for (size_t i = n; i > 0; --i)
        if (isLineEnd(data[i - 1]))
            return data + i - 1;
    return nullptr;
}

} // namespace

bool copyToWorkingCopy(const QString& logPath, const QString& copyPath, QString* error) {
    auto fail = [&](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    if (QFileInfo(logPath).absoluteFilePath() == QFileInfo(copyPath).absoluteFilePath())
        return fail(QStringLiteral("\"%1\" is itself a working copy; choose the log it was "
                                   "taken from.")
                        .arg(QFileInfo(logPath).fileName()));
    QFile log(logPath);
    if (!log.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("Cannot open log file \"%1\". %2")
                        .arg(QFileInfo(logPath).fileName(), log.errorString()));
    const int64_t size = log.size();
    // The copy is made under a temporary name and then put in place, so a
    // viewer that already shows this log from its working copy keeps reading
    // the copy it took, whole, while this one is made.
    QTemporaryFile copy(copyPath + QStringLiteral(".XXXXXX"));
    if (!copy.open())
        return fail(QStringLiteral("Cannot create the working copy \"%1\". %2")
                        .arg(QFileInfo(copyPath).fileName(), copy.errorString()));
    auto abandon = [&](const QString& why) {
        return fail(QStringLiteral("Cannot copy log file \"%1\". %2")
                        .arg(QFileInfo(logPath).fileName(), why));
    };
    int64_t done = kernelCopy(log, copy, size);
    if (done < size) {
        if (!log.seek(done) || !copy.seek(done))
            return abandon(log.errorString());
        std::vector<char> buffer(1 << 20);
        while (done < size) {
            const int64_t want =
                std::min<int64_t>(static_cast<int64_t>(buffer.size()), size - done);
            const int64_t got = log.read(buffer.data(), want);
            if (got < 0)
                return abandon(log.errorString());
            if (got == 0)
                break; // the log was cut short while copying: keep what was there
            QString reason;
            if (!platform::writeAll(copy, buffer.data(), got, &reason))
                return abandon(reason);
            done += got;
        }
    }
    if (!copy.flush())
        return abandon(copy.errorString());
    copy.close();
    const QByteArray from = QFile::encodeName(copy.fileName());
    const QByteArray to = QFile::encodeName(copyPath);
    // rename() replaces the target in one step where the system can (POSIX);
    // elsewhere the old copy is removed first.
    if (std::rename(from.constData(), to.constData()) != 0 &&
        (!QFile::remove(copyPath) || !QFile::rename(copy.fileName(), copyPath)))
        return abandon(QStringLiteral("The working copy cannot be put in place."));
    copy.setAutoRemove(false);
    return true;
}

std::array<std::string, kColumns> splitFields(std::string_view line) {
    std::array<std::string, kColumns> fields;
    size_t column = 0;
    while (column < fields.size()) {
        const size_t tab = line.find('\t');
        fields[column++] = std::string(line.substr(0, tab));
        if (tab == std::string_view::npos)
            break;
        line.remove_prefix(tab + 1);
    }
    return fields;
}

BackwardLineReader::BackwardLineReader(QIODevice& file) : file_(file), size_(file.size()) {}

bool BackwardLineReader::loadBlockEndingAt(int64_t pos) {
    const int64_t start = std::max<int64_t>(0, pos - kBlock);
    block_.resize(static_cast<size_t>(pos - start));
    if (!file_.seek(start) || file_.read(block_.data(), static_cast<int64_t>(block_.size())) !=
                                  static_cast<int64_t>(block_.size())) {
        block_.clear();
        return false;
    }
    blockStart_ = start;
    return true;
}

int BackwardLineReader::byteAt(int64_t pos) {
    if (pos < blockStart_ || pos >= blockStart_ + static_cast<int64_t>(block_.size()))
        if (!loadBlockEndingAt(pos + 1))
            return -1;
    return static_cast<unsigned char>(block_[static_cast<size_t>(pos - blockStart_)]);
}

int64_t BackwardLineReader::lastLineEndBefore(int64_t pos) {
    while (pos > 0) {
        if (pos <= blockStart_ || pos > blockStart_ + static_cast<int64_t>(block_.size()))
            if (!loadBlockEndingAt(pos))
                return -1;
        const size_t n = static_cast<size_t>(pos - blockStart_);
        if (const char* hit = lastLineEnd(block_.data(), n))
            return blockStart_ + (hit - block_.data());
        pos = blockStart_;
    }
    return -1;
}

bool BackwardLineReader::readRange(int64_t from, int64_t to, std::string& out) {
    out.resize(static_cast<size_t>(to - from));
    if (from >= blockStart_ && to <= blockStart_ + static_cast<int64_t>(block_.size())) {
        std::memcpy(out.data(), block_.data() + (from - blockStart_), out.size());
        return true;
    }
    return file_.seek(from) && file_.read(out.data(), static_cast<int64_t>(out.size())) ==
                                   static_cast<int64_t>(out.size());
}

bool BackwardLineReader::readOlder(int64_t& end, std::string& text) {
    text.clear();
    end = std::min(end, size_);
    if (end <= 0) {
        end = 0;
        return false;
    }
    // One line end is taken off: CR LF, a bare LF or a bare CR.
    int64_t contentEnd = end;
    const int last = byteAt(contentEnd - 1);
    if (last == '\n' || last == '\r') {
        --contentEnd;
        if (last == '\n' && contentEnd > 0 && byteAt(contentEnd - 1) == '\r')
            --contentEnd;
    }
    const int64_t lineEnd = lastLineEndBefore(contentEnd);
    // A file without any line end is one line, shown; otherwise the first
    // line is the heading (or a read error ended the lines).
    const bool onlyLine = lineEnd < 0 && contentEnd == size_ && last >= 0;
    if (lineEnd < 0 && !onlyLine) {
        end = 0;
        return false;
    }
    const int64_t start = lineEnd + 1;
    if (!readRange(start, std::min(contentEnd, start + kMaxLineText), text)) {
        end = 0;
        return false;
    }
    end = start;
    return true;
}

} // namespace viewer
