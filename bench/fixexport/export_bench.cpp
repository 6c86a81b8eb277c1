// The cost of "Export Playback File": a playback file of N records (default 345 600: four
// sites, one bearing each every second for a day) of the demo network hearing a transmitter,
// read and replayed into bearings and a fix after every record, once with the fix on the
// ellipsoid and once with bad-bearing rejection, then written as KML, GeoJSON and CSV.
//
// Against: reading the same records alone through the playback stream (what any replay of the
// file costs), so the figures say what the fixes and the writers add. Warm page cache; the
// file is written first in a temporary folder.
//
// Not covered: a cold disk, the file dialogs, and the window's repaint after the export.
#include "fixexport/exportdata.h"
#include "fixexport/writers.h"
#include "platform/commandline.h"
#include "records/playfile.h"
#include "records/playstream.h"
#include "records/recorder.h"

#include <GeographicLib/Geodesic.hpp>
#include <QCoreApplication>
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
        for (const char* format : {"kml", "geojson", "csv"}) {
            t0 = Clock::now();
            const QByteArray bytes = std::string(format) == "kml" ? fixexport::ToKml(result->Set)
                                     : std::string(format) == "geojson"
                                         ? fixexport::ToGeoJson(result->Set)
                                         : fixexport::ToCsv(result->Set);
            const double build = Ms(Clock::now() - t0);
            t0 = Clock::now();
            fixexport::SaveExport(dir.filePath(QStringLiteral("day.") + format), bytes);
            const double save = Ms(Clock::now() - t0);
            std::printf("  %-8s built %9.1f ms, saved %7.1f ms, %8.1f MB\n", format, build, save,
                        static_cast<double>(bytes.size()) / 1e6);
        }
    }
    return 0;
}
