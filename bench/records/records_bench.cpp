// Costs of the playback reader and the bearing log, each against the physical limit of the
// same bytes moved with plain system calls in the same run.
//
// Playback: a file of N records (default 10^6, 24 MB) in the folder given (default: a
// temporary folder). Measured, with the file in the page cache:
//   open        TReplay::OpenPlayback (header, marker search, track-bar scale, first record)
//               vs open() + read() of the header bytes and the marker
//   seek        the track bar moved to the middle (seek, read, apply) vs one pread of 24 bytes
//   step        "Advance one record", averaged over 10^5 steps, vs a reader that buffers the
//               same way (a pread of 2048 records, then each record copied out and decoded);
//               one pread per record is printed beside it, as the unbuffered floor
//   replay      the whole file fast-forwarded tick by tick vs read() of the whole file in
//               64 KiB blocks
//   extreme     opening a file of N records none of which has a usable time (the reader
//               scans them all before it says "File Empty")
// Bearing log: M lines (default 10^6) through TBearingLog::WriteBearing (open, one write,
// close, per line) vs write() of the same lines on a descriptor kept open; per-line mean,
// 99.9th percentile and maximum, and the mean of the first and last 10^4 lines (the cost
// must not grow with the file).
//
// What the figures do not cover: a cold cache (the first open after boot reads from the
// disk), other file systems than the one of the folder given, and disks that stall.
//
// Usage: records_bench [--help] [records (10^6)] [log lines (10^6)] [folder]
#include "records/bearinglog.h"
#include "records/playfile.h"
#include "records/recorder.h"
#include "records/replay.h"

#include "benchutil.h"
#include "platform/commandline.h"
#include "platform/prompts.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Us(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

class Silent : public platform::PromptService {
public:
    platform::Answer ask(const platform::Prompt& p) override {
        return platform::safeDefault(p.buttons);
    }
};

records::PlaybackHeader Header() {
    records::PlaybackHeader h;
    for (int i = 1; i <= 8; ++i)
        h.sites.push_back(
            {"Site " + std::to_string(i), true, "45 30 10.5 N", "075 10 00.0 W", 255 * i, 10, 2});
    for (int i = 0; i < 50; ++i)
        h.channels.push_back("Channel " + std::to_string(i));
    return h;
}

// A playback file of n records, half a second apart over 8 sites; usable=false gives every
// record a time of 0.
void MakePlayback(const QString& path, long n, bool usable) {
    const std::string header = records::HeaderBytes(Header());
    const int fd = ::open(path.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, header.data(), header.size()) != static_cast<ssize_t>(header.size()))
        std::exit(1);
    std::vector<std::uint8_t> block;
    block.reserve(24 * 4096);
    const double t0 = records::ToDays(QDateTime(QDate(2026, 12, 24), QTime(0, 0)));
    for (long i = 0; i < n; ++i) {
        const auto r =
            records::EncodeRecord({usable ? t0 + i * 0.5 / 86400.0 : 0.0, static_cast<int>(i % 50),
                                   static_cast<int>(i % 8), static_cast<int>(i % 360), 5});
        block.insert(block.end(), r.begin(), r.end());
        if (block.size() >= 24 * 4096 || i + 1 == n) {
            if (::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size()))
                std::exit(1);
            block.clear();
        }
    }
    ::close(fd);
}

void Line(const char* what, double ours, double plain, const char* unit) {
    std::printf("%-34s %12.3f %s  plain %12.3f %s  ratio %8.1f\n", what, ours, unit, plain, unit,
                plain > 0 ? ours / plain : 0.0);
}

void PlaybackBench(const QDir& dir, long n) {
    const QString path = dir.filePath("bench.bpb");
    MakePlayback(path, n, true);
    const std::int64_t headerSize =
        static_cast<std::int64_t>(records::HeaderBytes(Header()).size());
    std::vector<char> buf(65536);
    // Warm the cache and measure the plain whole-file read.
    auto plainWhole = [&] {
        const int fd = ::open(path.toLocal8Bit().constData(), O_RDONLY);
        std::int64_t total = 0;
        ssize_t k;
        while ((k = ::read(fd, buf.data(), buf.size())) > 0)
            total += k;
        ::close(fd);
        return total;
    };
    plainWhole();
    auto t = Clock::now();
    const std::int64_t bytes = plainWhole();
    const double wholeUs = Us(Clock::now() - t);

    // open
    t = Clock::now();
    {
        const int fd = ::open(path.toLocal8Bit().constData(), O_RDONLY);
        std::int64_t left = headerSize;
        while (left > 0) {
            const ssize_t k = ::read(fd, buf.data(),
                                     static_cast<std::size_t>(std::min<std::int64_t>(left, 65536)));
            if (k <= 0)
                break;
            left -= k;
        }
        ::close(fd);
    }
    const double plainOpenUs = Us(Clock::now() - t);
    // The replay holds the file exclusively, as it always has: one replay at a time.
    auto replayPtr = std::make_unique<records::TReplay>();
    records::TReplay& replay = *replayPtr;
    std::size_t applied = 0;
    replay.OnBearing = [&](const records::ReplayBearing&) { ++applied; };
    t = Clock::now();
    if (replay.OpenPlayback(path) != records::TReplay::OpenResult::Opened)
        std::exit(1);
    const double openUs = Us(Clock::now() - t);

    // seek to the middle
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDONLY);
    std::uint8_t rec[24];
    t = Clock::now();
    if (::pread(fd, rec, 24, headerSize + (n / 2) * 24) != 24)
        std::exit(1);
    const double plainSeekUs = Us(Clock::now() - t);
    t = Clock::now();
    replay.FilePositionBarChange(replay.TrackBarMax() / 2);
    const double seekUs = Us(Clock::now() - t);

    // per step
    const long steps = std::min<long>(100000, n / 2 - 1);
    t = Clock::now();
    for (long i = 0; i < steps; ++i)
        replay.AdvanceOne();
    const double stepUs = Us(Clock::now() - t) / static_cast<double>(steps);
    t = Clock::now();
    for (long i = 0; i < steps; ++i)
        if (::pread(fd, rec, 24, headerSize + (n / 2 + i) * 24) != 24)
            std::exit(1);
    const double preadStepUs = Us(Clock::now() - t) / static_cast<double>(steps);
    // The like-for-like peer: the same block of 2048 records read at once, each step copying
    // one record out of it and decoding it.
    constexpr long kBlock = 2048;
    std::vector<std::uint8_t> block(static_cast<std::size_t>(kBlock) * 24);
    long blockFirst = -1;
    long blockCount = 0;
    double sink = 0;
    t = Clock::now();
    for (long i = 0; i < steps; ++i) {
        const long index = n / 2 + i;
        if (blockFirst < 0 || index >= blockFirst + blockCount) {
            const ssize_t k = ::pread(fd, block.data(), block.size(), headerSize + index * 24);
            if (k < 24)
                std::exit(1);
            blockFirst = index;
            blockCount = k / 24;
        }
        std::array<std::uint8_t, 24> one;
        std::memcpy(one.data(), block.data() + (index - blockFirst) * 24, 24);
        sink += records::DecodeRecord(one).time;
    }
    const double plainStepUs = Us(Clock::now() - t) / static_cast<double>(steps);
    if (sink == 0)
        std::printf(" ");
    ::close(fd);

    replayPtr.reset();
    // the whole file fast-forwarded (each tick of 1 s takes 2 records)
    records::TReplay whole;
    std::size_t shown = 0;
    whole.OnBearing = [&](const records::ReplayBearing&) { ++shown; };
    if (whole.OpenPlayback(path) != records::TReplay::OpenResult::Opened)
        std::exit(1);
    t = Clock::now();
    whole.FastForward();
    long ticks = 0;
    while (whole.PlaybackTimerOn()) {
        whole.PlaybackTimerTimer();
        ++ticks;
    }
    const double replayUs = Us(Clock::now() - t);

    std::printf("playback file: %ld records, %.1f MB\n", n, static_cast<double>(bytes) / 1e6);
    Line("open", openUs / 1000, plainOpenUs / 1000, "ms");
    Line("seek to the middle", seekUs, plainSeekUs, "us");
    Line("step (advance one record)", stepUs, plainStepUs, "us");
    std::printf("  (the peer buffers 2048 records as the reader does; one pread per record: "
                "%.3f us)\n",
                preadStepUs);
    Line("fast-forward the whole file", replayUs / 1000, wholeUs / 1000, "ms");
    std::printf("  (%ld ticks, %zu records shown; %.3f us per record; plain read %.0f MB/s)\n",
                ticks, shown, replayUs / static_cast<double>(n),
                static_cast<double>(bytes) / wholeUs);

    const QString bad = dir.filePath("unusable.bpb");
    MakePlayback(bad, n, false);
    plainWhole();
    records::TReplay r2;
    t = Clock::now();
    const auto result = r2.OpenPlayback(bad);
    std::printf("extreme: open of %ld records without a usable time: %.1f ms (%s)\n", n,
                Us(Clock::now() - t) / 1000,
                result == records::TReplay::OpenResult::Empty ? "File Empty" : "?");
    QFile::remove(path);
    QFile::remove(bad);
}

void LogBench(const QDir& dir, long m) {
    records::TBearingLog log(dir.filePath("log"));
    QDir().mkpath(log.Folder());
    const QDateTime when(QDate(2026, 12, 24), QTime(12, 0, 0));
    const records::BearingEntry entry{"North Ridge", records::LoggedChannel{"Repeater 1", 146.52},
                                      123, 7};
    std::vector<float> each(static_cast<std::size_t>(m));
    const auto t0 = Clock::now();
    for (long i = 0; i < m; ++i) {
        const auto a = Clock::now();
        if (!log.WriteBearing(entry, when))
            std::exit(1);
        each[static_cast<std::size_t>(i)] = static_cast<float>(Us(Clock::now() - a));
    }
    const double total = Us(Clock::now() - t0);
    const QString ours = log.FileName(when.date());
    const qint64 size = QFileInfo(ours).size();

    const std::string line = records::FormatBearingLine(when, entry);
    const QString plainPath = dir.filePath("plain.log");
    const int fd =
        ::open(plainPath.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
    std::vector<float> plainEach(static_cast<std::size_t>(m));
    const auto p0 = Clock::now();
    for (long i = 0; i < m; ++i) {
        const auto a = Clock::now();
        if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            std::exit(1);
        plainEach[static_cast<std::size_t>(i)] = static_cast<float>(Us(Clock::now() - a));
    }
    const double plainTotal = Us(Clock::now() - p0);
    ::close(fd);

    auto mean = [](const std::vector<float>& v, std::size_t from, std::size_t count) {
        return std::accumulate(v.begin() + static_cast<long>(from),
                               v.begin() + static_cast<long>(from + count), 0.0) /
               static_cast<double>(count);
    };
    const std::size_t edge = std::min<std::size_t>(10000, static_cast<std::size_t>(m));
    const double firstMean = mean(each, 0, edge);
    const double lastMean = mean(each, each.size() - edge, edge);
    auto sorted = each;
    std::sort(sorted.begin(), sorted.end());
    auto plainSorted = plainEach;
    std::sort(plainSorted.begin(), plainSorted.end());
    const std::size_t p999 = static_cast<std::size_t>(static_cast<double>(m) * 0.999);
    std::printf("bearing log: %ld lines, %.1f MB\n", m, static_cast<double>(size) / 1e6);
    Line("per line, mean", total / static_cast<double>(m), plainTotal / static_cast<double>(m),
         "us");
    Line("per line, 99.9th percentile", sorted[p999], plainSorted[p999], "us");
    Line("per line, maximum", sorted.back(), plainSorted.back(), "us");
    std::printf("  first 10^4 lines %.2f us, last 10^4 lines %.2f us\n", firstMean, lastMean);
    QFile::remove(ours);
    QFile::remove(plainPath);
}

} // namespace

int main(int argc, char** argv) {
    platform::CommandLine cmd(
        "records_bench",
        "Costs of the playback reader and the bearing log, each against the same bytes moved "
        "with plain system calls in the same run.");
    cmd.addPositional("records", "Records in the playback file (default 1000000).",
                      platform::Arity::Optional);
    cmd.addPositional("lines", "Lines written to the bearing log (default 1000000).",
                      platform::Arity::Optional);
    cmd.addPositional("folder", "Folder for the files (default: a temporary folder).",
                      platform::Arity::Optional);
    if (auto exitCode = cmd.parse(argc, argv))
        return *exitCode;
    const auto n = benchutil::positionalInt(cmd, "records", 1000000, 2, 1000000000);
    const auto m = benchutil::positionalInt(cmd, "lines", 1000000, 2, 1000000000);
    if (!n || !m)
        return 2;
    QCoreApplication app(argc, argv);
    Silent silent;
    platform::ScopedPromptService scope(silent);
    QTemporaryDir tmp;
    const QString folder = cmd.positional("folder");
    const QDir dir(folder.isEmpty() ? tmp.path() : folder);
    PlaybackBench(dir, *n);
    LogBench(dir, *m);
    return 0;
}
