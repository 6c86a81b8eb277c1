// The cost of "Export Playback File": a playback file of N records (default 345 600: four
// sites, one bearing each every second for a day) of the demo network hearing a transmitter,
// read and replayed into bearings and a fix after every record, once with the fix on the
// ellipsoid and once with bad-bearing rejection, then written as KML, GeoJSON and CSV.
//
// Against: reading the same records alone through the playback stream (what any replay of the
// file costs), so the figures say what the fixes and the writers add. Warm page cache; the
// file is written first in a temporary folder.
//
// Then each writer straight into its file, CPython's json module writing the same GeoJSON
// document (the peer), and whole playback exports as the console makes them (the file replayed
// straight into the writer) of a quarter of the records and of all, with their peak memory.
//
// Not covered: a cold disk, the file dialogs, and the window's repaint after the export.
#include "benchutil.h"
#include "fixexport/exportdata.h"
#include "fixexport/writers.h"
#include "platform/commandline.h"
#include "records/playfile.h"
#include "records/playstream.h"
#include "records/recorder.h"

#include <GeographicLib/Geodesic.hpp>
#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Site {
    const char* name;
    double lat, lon;
};
constexpr Site kSites[] = {{"North", 47.80, -122.30},
                           {"East", 47.45, -121.85},
                           {"South", 47.15, -122.45},
                           {"West", 47.55, -122.75}};
constexpr double kTxLat = 47.50, kTxLon = -122.30;
constexpr double kT0 = 46000.25;
constexpr double kSecond = 1.0 / 86400;

bool WriteFile(const QString& path, long n) {
    records::PlaybackHeader h;
    for (const Site& s : kSites) {
        records::HeaderSite hs;
        hs.name = s.name;
        const geo::TLocation loc = geo::TLocation::fromDegrees(s.lat, s.lon);
        hs.latitude = loc.Latitude.ToText();
        hs.longitude = loc.Longitude.ToText();
        h.sites.push_back(hs);
    }
    h.channels = {"Tower"};
    if (!records::WritePlaybackHeader(path, h))
        return false;
    const auto fh = records::ReadFileHeader(path);
    auto stream = records::TPlayStream::OpenForAppend(path);
    if (!fh || !stream || !stream->SetRecordStart(fh->recordStart))
        return false;
    std::mt19937_64 rng(7);
    std::normal_distribution<double> noise(0.0, 2.0);
    int truth[4];
    for (int i = 0; i < 4; ++i) {
        double a1, a2;
        GeographicLib::Geodesic::WGS84().Inverse(kSites[i].lat, kSites[i].lon, kTxLat, kTxLon, a1,
                                                 a2);
        truth[i] = static_cast<int>(std::lround(a1));
    }
    for (long k = 0; k < n; ++k) {
        const int site = static_cast<int>(k % 4);
        const int bearing = (truth[site] + static_cast<int>(std::lround(noise(rng))) + 720) % 360;
        const double t = kT0 + static_cast<double>(k / 4) * kSecond;
        if (!stream->WriteRecord({t, 0, site, bearing, 30}))
            return false;
    }
    return true;
}

const std::pair<const char*, fixexport::TExportFormat> kFormats[] = {
    {"kml", fixexport::TExportFormat::Kml},
    {"geojson", fixexport::TExportFormat::GeoJson},
    {"csv", fixexport::TExportFormat::Csv}};

} // namespace

int main(int argc, char** argv) {
    platform::CommandLine cmd(QStringLiteral("export_bench"),
                              QStringLiteral("The cost of turning a playback file into exports."));
    cmd.addPositional(QStringLiteral("records"),
                      QStringLiteral("Records in the file (default 345600, a day of four sites)."),
                      platform::Arity::Optional);
    if (auto exitCode = cmd.parse(argc, argv))
        return *exitCode;
    QCoreApplication app(argc, argv);
    const long n = cmd.positionals().isEmpty() ? 345600 : cmd.positionals().front().toLong();
    if (n <= 0) {
        std::fprintf(stderr, "export_bench: records must be a positive number\n");
        return 2;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("day.bpb"));
    if (!WriteFile(path, n)) {
        std::fprintf(stderr, "export_bench: cannot write %s\n", qPrintable(path));
        return 1;
    }
    std::printf("playback file: %ld records (%.1f MB)\n", n, n * 24.0 / 1e6);

    // A whole playback export as the console makes it: the file replayed straight into the
    // writer. Its memory must not grow with the file: a quarter of the records against all.
    // Measured first, while the process is small, so that the peak is the export's own.
    for (const long part : {n / 4, n}) {
        const QString partPath = dir.filePath(QStringLiteral("part.bpb"));
        QFile::remove(partPath);
        if (!WriteFile(partPath, part))
            return 1;
        for (const auto& [name, format] : kFormats) {
            const long before = benchutil::statusKb("VmRSS");
            benchutil::resetPeak();
            fixexport::TPlaybackCounts counts;
            const auto t0 = Clock::now();
            const bool ok = fixexport::SaveExport(
                dir.filePath(QStringLiteral("stream.") + name), format,
                [&](fixexport::TExportWriter& w) {
                    fixexport::TPlaybackSink sink;
                    sink.Bearing = [&](const fixexport::TExportBearing& b) { w.Bearing(b); };
                    sink.Fix = [&](const fixexport::TExportFix& f) { w.Fix(f); };
                    const auto c = fixexport::ReplayPlayback(partPath, {}, sink);
                    if (c)
                        counts = *c;
                    return c.has_value();
                });
            const double ms = Ms(Clock::now() - t0);
            if (!ok)
                return 1;
            std::printf("playback export, %6ld records, %-7s %9.1f ms, peak %6.1f MB above the "
                        "start (%lld bearings, %lld fixes)\n",
                        part, name, ms, (benchutil::statusKb("VmHWM") - before) / 1024.0,
                        counts.Bearings, counts.Fixes);
        }
    }
    // Reading alone, through the same stream the export replays.
    auto t0 = Clock::now();
    long read = 0;
    {
        const auto fh = records::ReadFileHeader(path);
        auto stream = records::TPlayStream::OpenForReading(path);
        stream->SetRecordStart(fh->recordStart);
        // The stream gives the last record again at its end: read by count, as the export does.
        const std::int64_t count = stream->Size() / static_cast<std::int64_t>(records::kRecordSize);
        for (std::int64_t i = 0; i < count; ++i)
            read += stream->ReadRecord() ? 1 : 0;
    }
    const double readMs = Ms(Clock::now() - t0);
    std::printf("%-34s %9.1f ms %8.3f us/record\n", "records read alone", readMs,
                1000 * readMs / static_cast<double>(read));

    for (const bool reject : {false, true}) {
        fixexport::TPlaybackExportOptions o;
        o.Estimator.RejectBadBearings = reject;
        t0 = Clock::now();
        std::string why;
        const auto result = fixexport::FromPlayback(path, o, &why);
        const double ms = Ms(Clock::now() - t0);
        if (!result) {
            std::fprintf(stderr, "export_bench: %s\n", why.c_str());
            return 1;
        }
        std::printf("%-34s %9.1f ms %8.3f us/record  (%zu bearings, %zu fixes)\n",
                    reject ? "replay + fix, bad bearings out" : "replay + fix on the ellipsoid", ms,
                    1000 * ms / static_cast<double>(n), result->Set.Bearings.size(),
                    result->Set.Fixes.size());
        if (reject)
            continue;
        // Each writer on the set in memory, straight into its file (the lines' and ellipses'
        // geodesics included).
        for (const auto& [name, format] : kFormats) {
            const QString out = dir.filePath(QStringLiteral("day.") + name);
            const double cpu0 = benchutil::cpuSeconds();
            t0 = Clock::now();
            if (!fixexport::SaveExport(out, format, [&](fixexport::TExportWriter& w) {
                    for (const auto& b : result->Set.Bearings)
                        w.Bearing(b);
                    for (const auto& f : result->Set.Fixes)
                        w.Fix(f);
                    return true;
                }))
                return 1;
            const double wall = Ms(Clock::now() - t0);
            std::printf("  %-8s written %9.1f ms (%9.1f ms of processor time), %8.1f MB\n", name,
                        wall, (benchutil::cpuSeconds() - cpu0) * 1000,
                        static_cast<double>(QFileInfo(out).size()) / 1e6);
        }
    }

    // The peer: CPython's json module writing the same GeoJSON document.
    const QString peer = QStringLiteral(DF_BENCH_JSON_PEER);
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {peer, dir.filePath(QStringLiteral("day.geojson")), dir.filePath("peer.json")});
    if (python.waitForFinished(-1) && python.exitCode() == 0) {
        const QJsonObject r = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
        std::printf("  peer: CPython json.dumps %9.1f ms (%9.1f ms of processor time), written "
                    "%7.1f ms, %8.1f MB\n",
                    r["dumps_ms"].toDouble(), r["dumps_cpu_ms"].toDouble(),
                    r["write_ms"].toDouble(), r["bytes"].toDouble() / 1e6);
    } else {
        std::printf("  peer: python3 did not run (%s)\n", qPrintable(python.errorString()));
    }
    QFile::remove(dir.filePath("peer.json"));

    return 0;
}
