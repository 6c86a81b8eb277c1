// TAzimarkForm: the estimator's options, the exports of bearings and fixes (File menu), the
// site names switch (View menu) and the fix stream to situational-awareness clients.
#include "azimarkform.h"

#include "fixexport/writers.h"
#include "platform/cp1252.h"
#include "platform/prompts.h"
#include "playbackform.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>

namespace azimark {

namespace {

constexpr const char* kExportErrorCaption = "Export Error";
constexpr const char* kExportCaption = "Export";
const QString kExportFilter = QStringLiteral(
    "KML (*.kml)|*.kml|GeoJSON (*.geojson)|*.geojson|CSV (*.csv)|*.csv|All Files (*.*)|*.*");

std::string Bytes(const QString& text) {
    return platform::toCp1252(text);
}

// "Bearings of North, East, South; left out: West" (Windows-1252 names as UTF-16).
QString FixRemarks(const fixexport::TExportFix& fix) {
    auto join = [](const std::vector<std::string>& names) {
        QStringList list;
        for (const std::string& n : names)
            list << platform::fromCp1252(n);
        return list.join(QStringLiteral(", "));
    };
    QString text = QStringLiteral("Bearings of ") + join(fix.UsedSites);
    if (!fix.Rejected.empty())
        text += QStringLiteral("; left out: ") + join(fix.Rejected);
    if (!fix.Channel.empty())
        text += QStringLiteral("; channel ") + platform::fromCp1252(fix.Channel);
    return text;
}

// Runs the work on a thread of its own while the window's events go on (polling, timers,
// repaints; no input, so nothing starts a second export meanwhile), and gives its result.
template <typename Work> auto RunAside(Work work) -> decltype(work()) {
    std::optional<decltype(work())> result;
    QEventLoop loop;
    std::thread worker([&] {
        result.emplace(work());
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    QApplication::setOverrideCursor(Qt::WaitCursor);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    QApplication::restoreOverrideCursor();
    worker.join();
    return std::move(*result);
}

// The writer's format of an export file by its name; nothing (told in an "Export Error" box)
// for a name of no known format.
std::optional<fixexport::TExportFormat> ExportFormatOf(const QString& path) {
    const QString format = TAzimarkForm::ExportFormat(path);
    if (format == QLatin1String("kml"))
        return fixexport::TExportFormat::Kml;
    if (format == QLatin1String("geojson"))
        return fixexport::TExportFormat::GeoJson;
    if (format == QLatin1String("csv"))
        return fixexport::TExportFormat::Csv;
    platform::ask(kExportErrorCaption,
                  "Unable to export to " + Bytes(QFileInfo(path).fileName()) +
                      ":\rthe name must end in .kml, .geojson or .csv",
                  platform::Buttons::Ok, platform::Icon::Error);
    return std::nullopt;
}

} // namespace

// ---- options ----------------------------------------------------------------------------------

void TAzimarkForm::CreateFixStream() {
    cot_ = std::make_unique<fixexport::TCotSender>();
    cot_->Enabled = false;
    // Every estimate of the live collection is offered while the stream is on (the sender
    // keeps the pace), and may move the first view.
    sites_->OnEstimate = [this] {
        SendFix();
        FollowFirstView(QEvent::None);
    };
    // A failure is told once, again only when its reason changes, and the recovery once.
    cot_->OnError = [this] {
        const QString error = cot_->LastError();
        if (error == cotError_)
            return;
        const bool recovered = error.isEmpty();
        cotError_ = error;
        const std::string where =
            Bytes(cot_->Address.toString()) + ":" + std::to_string(cot_->Port);
        const std::string line = recovered ? "Fix stream to " + where + ": sending again"
                                           : "Fix stream to " + where + " failed: " + Bytes(error);
        std::fprintf(stderr, "Azimark: %s\n", platform::cp1252ToLocale(line).c_str());
        WriteEvent(line + "\r\n");
    };
}

void TAzimarkForm::ApplyFixOptions() {
    if (!cot_)
        CreateFixStream();
    // The options cannot change during a replay (Setup is locked); a replay's collection takes
    // these when it opens.
    sites_->GeoEstimator().StdDev = options_.STDDEV;
    track::TTrackOptions trackOptions = tracker_.Options();
    trackOptions.StdDev = options_.STDDEV;
    // At once for the track under way: its next bearing is predicted with the new limit.
    trackOptions.SpeedLimitKmh = options_.SPEEDLIMIT;
    tracker_.SetOptions(trackOptions);
    sites_->SetGeodesic(options_.GEODESIC);
    sites_->SetRejectBadBearings(options_.REJECT);
    const QHostAddress address(QString::fromStdString(options_.COTADDR));
    cot_->Reset();
    cot_->Address = address;
    cot_->Port = static_cast<std::uint16_t>(options_.COTPORT);
    cot_->Transport =
        options_.COTTCP ? fixexport::TCotTransport::Tcp : fixexport::TCotTransport::Udp;
    cot_->MinIntervalMs = options_.COTINTERVAL;
    cot_->Enabled = options_.COTSEND && !address.isNull();
    if (options_.COTSEND && address.isNull())
        std::fprintf(stderr, "Azimark: the fix stream stays off: \"%s\" is no IP address\n",
                     platform::cp1252ToLocale(options_.COTADDR).c_str());
    // The uid is made once, when the stream is first on, and kept with the settings: the same
    // console keeps its marker across restarts, two consoles never share one.
    if (cot_->Enabled && options_.COTUID.empty()) {
        options_.COTUID = fixexport::MakeCotUid().toStdString();
        // Kept at once (the options as they stand; nothing else of the window is written).
        azconfig::WriteOptions(config_->Ini(), options_);
        if (!config_->Save())
            std::fprintf(stderr, "Azimark: the settings file %s could not be written: %s\n",
                         qPrintable(config_->Path()), std::strerror(errno));
    }
    if (!options_.COTUID.empty())
        cot_->Options.Uid = QString::fromStdString(options_.COTUID);
    cotError_.clear();
}

void TAzimarkForm::SendFix() {
    if (!cot_ || !cot_->Enabled)
        return;
    const posest::TGeoFix& fix = sites_->GeoFix();
    if (!fix.Valid) {
        cot_->Offer(fix, {}, {}, {});
        return;
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const fixexport::TExportSet set =
        fixexport::FromSites(*sites_, &fix, now, channelControl_.ChanNameText());
    const QString remarks = set.Fixes.empty() ? QString() : FixRemarks(set.Fixes.front());
    // The live track's course and speed (metres a second) while one stands.
    std::optional<fixexport::TCotTrack> course;
    if (const auto cs = tracker_.CourseAndSpeed())
        course = fixexport::TCotTrack{cs->Course, cs->Speed};
    // What the fix is made of: a change goes out at once, the rest at the stream's pace.
    cot_->Offer(fix, now, remarks, remarks, course);
}

// ---- View -------------------------------------------------------------------------------------

void TAzimarkForm::SiteNames1Click() {
    sites_->SetShowNames(SiteNames1->isChecked());
    if (playback_)
        playback_->Sites().SetShowNames(SiteNames1->isChecked());
    SaveSettings();
}

// ---- exports ----------------------------------------------------------------------------------

QString TAzimarkForm::ExportFormat(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("json"))
        return QStringLiteral("geojson");
    if (suffix == QLatin1String("kml") || suffix == QLatin1String("geojson") ||
        suffix == QLatin1String("csv"))
        return suffix;
    return {};
}

bool TAzimarkForm::SaveExportSet(const fixexport::TExportSet& set, const QString& path) {
    const auto format = ExportFormatOf(path);
    if (!format)
        return false;
    fixexport::TExportStyle style;
    style.Tracks = IncludeTracks1->isChecked();
    QString why;
    const bool saved = RunAside([&] {
        return fixexport::SaveExport(
            path, *format,
            [&](fixexport::TExportWriter& writer) {
                for (const fixexport::TExportBearing& b : set.Bearings)
                    writer.Bearing(b);
                for (const fixexport::TExportFix& f : set.Fixes)
                    writer.Fix(f);
                for (const fixexport::TExportTrack& t : set.Tracks)
                    writer.Track(t);
                return true;
            },
            style, &why);
    });
    if (!saved) {
        platform::ask(kExportErrorCaption, "Unable to write " + Bytes(path) + ":\r" + Bytes(why),
                      platform::Buttons::Ok, platform::Icon::Error);
        return false;
    }
    return true;
}

std::vector<fixexport::TExportTrack> TAzimarkForm::ShownTracks() const {
    const track::TTracker& shown = playback_ ? ReplayTracker() : tracker_;
    std::vector<fixexport::TExportTrack> tracks;
    auto add = [&](const track::TTrackHistory& t) {
        const auto name = trackChannelNames_.find(t.Channel);
        tracks.push_back(fixexport::ExportRecordedTrack(
            t, name != trackChannelNames_.end() ? name->second : std::string()));
    };
    for (const track::TTrackHistory& t : shown.Finished())
        add(t);
    add(shown.Current());
    return tracks;
}

void TAzimarkForm::ExportFix1Click() {
    const sites::TSites& shown = CurrentSites();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    fixexport::TExportSet set =
        fixexport::FromSites(shown, &shown.GeoFix(), now, channelControl_.ChanNameText());
    // The tracks so far (those ended and the one under way), of the replay while it is shown;
    // a track of one position is no line and stays out.
    if (IncludeTracks1->isChecked())
        for (fixexport::TExportTrack& t : ShownTracks())
            if (t.Points.size() >= 2)
                set.Tracks.push_back(std::move(t));
    if (set.Bearings.empty() && set.Tracks.empty()) {
        platform::ask(kExportCaption, "There are no bearings to export.", platform::Buttons::Ok,
                      platform::Icon::Information);
        return;
    }
    const auto path =
        platform::chooseSaveFile(QStringLiteral("Export Bearings and Fix"),
                                 platform::programHome().absoluteFilePath(QStringLiteral("log")),
                                 kExportFilter, QStringLiteral("kml"));
    if (path)
        SaveExportSet(set, *path);
}

void TAzimarkForm::ExportPlayback1Click() {
    const auto source = platform::chooseOpenFile(
        QStringLiteral("Export Playback File"),
        platform::programHome().absoluteFilePath(QStringLiteral("log/Playback")),
        QStringLiteral("Playback(*.*bpb)|*.bpb"));
    if (!source)
        return;
    const auto path =
        platform::chooseSaveFile(QStringLiteral("Export Playback File"),
                                 platform::programHome().absoluteFilePath(QStringLiteral("log")),
                                 kExportFilter, QStringLiteral("kml"));
    if (!path || !ExportFormatOf(*path))
        return;
    fixexport::TPlaybackExportOptions opts;
    opts.HoldTime = static_cast<std::uint32_t>(options_.TIMEOUT);
    opts.Estimator = sites_->GeoEstimator();
    opts.Estimator.RejectBadBearings = options_.REJECT;
    // The file's tracks, made as the replay window makes them, with the console's options.
    fixexport::TExportStyle style;
    style.Tracks = IncludeTracks1->isChecked();
    if (style.Tracks)
        opts.Tracks = tracker_.Options();
    // The file is replayed straight into the export as it is written, so that a day's file
    // costs no more memory than a minute's. With rejection a fix per record: a day's file of
    // four sites takes some seconds, during which the console goes on polling.
    std::string readWhy;
    QString writeWhy;
    std::optional<fixexport::TPlaybackCounts> counts;
    const bool saved = RunAside([&] {
        return fixexport::SaveExport(
            *path, *ExportFormatOf(*path),
            [&](fixexport::TExportWriter& writer) {
                fixexport::TPlaybackSink sink;
                sink.Bearing = [&](const fixexport::TExportBearing& b) { writer.Bearing(b); };
                sink.Fix = [&](const fixexport::TExportFix& f) { writer.Fix(f); };
                sink.Track = [&](const fixexport::TExportTrack& t) { writer.Track(t); };
                counts = fixexport::ReplayPlayback(*source, opts, sink, &readWhy);
                return counts.has_value();
            },
            style, &writeWhy);
    });
    if (closed_)
        return; // the window was closed meanwhile
    if (!counts) {
        platform::ask(kExportErrorCaption,
                      "Unable to read " + Bytes(QFileInfo(*source).fileName()) + ":\r" + readWhy,
                      platform::Buttons::Ok, platform::Icon::Error);
        return;
    }
    if (!saved) {
        platform::ask(kExportErrorCaption,
                      "Unable to write " + Bytes(*path) + ":\r" + Bytes(writeWhy),
                      platform::Buttons::Ok, platform::Icon::Error);
        return;
    }
    std::string text = "Exported " + std::to_string(counts->Bearings) + " bearings" +
                       (style.Tracks ? ", " : " and ") + std::to_string(counts->Fixes) + " fixes" +
                       (style.Tracks ? " and " + std::to_string(counts->Tracks) + " tracks" : "") +
                       " from " + std::to_string(counts->Records) + " records";
    if (counts->Skipped > 0)
        text += " (" + std::to_string(counts->Skipped) + " records passed over)";
    platform::ask(kExportCaption, text + ".", platform::Buttons::Ok, platform::Icon::Information);
}

} // namespace azimark
