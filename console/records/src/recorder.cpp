#include "records/recorder.h"

#include "records/datenames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace records {
namespace {

// Two headers describe the same lists when they read back the same (the comparison goes
// through the writer, so a name that the writer changes compares as written).
bool SameLists(const PlaybackHeader& current, const std::string& fileText) {
    const std::string written = HeaderBytes(current);
    const auto mine =
        ParseHeader(std::string_view(written).substr(0, written.size() - kMarkerSize));
    const auto theirs = ParseHeader(fileText);
    return mine && theirs && *mine == *theirs;
}

QString DailyName(const QDate& date, int part) {
    QString name = QString::fromStdString(DayName(date));
    if (part > 1)
        name += QLatin1Char('_') + QString::number(part);
    return name + QStringLiteral(".bpb");
}

constexpr int kMaxDailyParts = 999;

} // namespace

bool WritePlaybackHeader(const QString& path, const PlaybackHeader& header) {
    if (QFileInfo::exists(path))
        return false;
    const std::string bytes = HeaderBytes(header);
    const QByteArray tmp = (path + QStringLiteral(".tmp")).toLocal8Bit();
    const int fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    std::size_t done = 0;
    bool ok = true;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    // link() refuses to replace a file that appeared meanwhile, where rename() would not.
    ok = ok && ::link(tmp.constData(), path.toLocal8Bit().constData()) == 0;
    ::unlink(tmp.constData());
    return ok;
}

std::optional<FileHeader> ReadFileHeader(const QString& path, std::int64_t limit) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    std::string text;
    std::size_t run = 0;
    char buf[65536];
    std::int64_t offset = 0;
    while (offset < limit) {
        const qint64 n = f.read(buf, sizeof buf);
        if (n <= 0)
            return std::nullopt;
        for (qint64 i = 0; i < n; ++i) {
            run = buf[i] == 0 ? run + 1 : 0;
            if (run == kMarkerSize) {
                text.append(buf, static_cast<std::size_t>(i + 1));
                text.resize(text.size() - kMarkerSize);
                return FileHeader{std::move(text), offset + i + 1};
            }
        }
        text.append(buf, static_cast<std::size_t>(n));
        offset += n;
    }
    return std::nullopt;
}

TPlaybackRecorder::TPlaybackRecorder(QString folder) : folder_(std::move(folder)) {}

void TPlaybackRecorder::Event(const std::string& text) {
    if (OnEvent)
        OnEvent(text);
}

QString TPlaybackRecorder::DailyFileFor(const QDate& date, const PlaybackHeader& header) const {
    const QDir dir(folder_);
    int newest = 0;
    for (int part = 1; part <= kMaxDailyParts; ++part) {
        if (!dir.exists(DailyName(date, part)))
            break;
        newest = part;
    }
    if (newest == 0)
        return dir.filePath(DailyName(date, 1));
    const QString newestPath = dir.filePath(DailyName(date, newest));
    const auto existing = ReadFileHeader(newestPath);
    if (existing && SameLists(header, existing->text))
        return newestPath;
    if (newest == kMaxDailyParts)
        return {};
    return dir.filePath(DailyName(date, newest + 1));
}

bool TPlaybackRecorder::StartRecording() {
    StopRecording();
    const QDateTime now = Clock();
    if (!QDir().mkpath(folder_)) {
        Event("Playback folder " + QDir::toNativeSeparators(folder_).toStdString() +
              " cannot be created\r\n");
        return false;
    }
    const PlaybackHeader header = CurrentHeader ? CurrentHeader() : PlaybackHeader{};
    QString path;
    if (RECORD == 0) {
        path = DailyFileFor(now.date(), header);
    } else {
        path = QDir(folder_).filePath(QString::fromStdString(MomentName(now)) +
                                      QStringLiteral(".bpb"));
    }
    if (path.isEmpty()) {
        Event("Playback file for " + DayName(now.date()) + " cannot be created\r\n");
        return false;
    }
    const bool fresh = !QFileInfo::exists(path);
    if (fresh && !WritePlaybackHeader(path, header)) {
        Event("Playback file " + QDir::toNativeSeparators(path).toStdString() +
              " cannot be created\r\n");
        return false;
    }
    const auto existing = ReadFileHeader(path);
    auto stream = TPlayStream::OpenForAppend(path);
    if (!existing || !stream || !stream->SetRecordStart(existing->recordStart)) {
        Event("Playback file " + QDir::toNativeSeparators(path).toStdString() +
              " cannot be opened\r\n");
        return false;
    }
    stream->Clock = [this] { return Clock(); };
    stream_ = std::move(stream);
    path_ = path;
    openDate_ = now.date();
    return true;
}

void TPlaybackRecorder::StopRecording() {
    stream_.reset();
}

bool TPlaybackRecorder::WriteRecord(std::int32_t channel, std::int32_t site, std::int32_t bearing,
                                    std::int32_t strength) {
    if (!stream_)
        return false;
    if (RECORD == 0 && (Clock().date() != openDate_ || !QFileInfo::exists(path_))) {
        StopRecording();
        if (!StartRecording())
            return false;
    }
    return stream_->WriteRecord(channel, site, bearing, strength);
}

bool TPlaybackRecorder::WritePosition(std::int32_t site, double latitude, double longitude) {
    if (site < 0)
        return false;
    const PlayRecord r = MakePositionRecord({0, site, latitude, longitude});
    return WriteRecord(r.channel, r.site, r.bearing, r.strength);
}

} // namespace records
