#include "fixexport/exportdata.h"

#include "records/playfile.h"
#include "records/playstream.h"
#include "records/recorder.h"
#include "sites/sites.h"

#include "platform/tickcount.h"

#include <cmath>
#include <functional>
#include <map>

namespace fixexport {

namespace {

constexpr double kMsPerDay = 86400000.0;

} // namespace

namespace {

// Every site of the collection in the estimate's order: the sites, then the virtual sites.
template <typename Visit> void EachSite(const sites::TSites& sites, Visit visit) {
    for (const auto& s : sites.Sites())
        visit(*s, s->Name());
    const auto& virtuals = sites.VirtualSites();
    for (std::size_t n = 0; n < virtuals.size(); ++n)
        visit(*virtuals[n], sites::TSites::VirtualSiteName(n));
}

} // namespace

std::vector<posest::TGeoEntry> LiveEntries(const sites::TSites& sites) {
    return posest::GeoEntries(sites.EstimateEntries());
}

TExportSet FromSites(const sites::TSites& sites, const posest::TGeoFix* fix, const QDateTime& now,
                     const std::string& channel) {
    TExportSet set;
    const std::size_t count = sites.Sites().size() + sites.VirtualSites().size();
    const bool fixMatches = fix && fix->Valid && fix->Bearings.size() == count;
    const std::uint32_t tick = platform::tickCount();
    std::vector<std::string> used, rejected;
    std::size_t i = 0;
    EachSite(sites, [&](const sites::TSite& s, const std::string& name) {
        const std::size_t index = i++;
        if (!s.Enabled() || s.Bearing() < 0)
            return;
        TExportBearing b;
        b.Time = now.addMSecs(-static_cast<qint64>(platform::ticksBetween(s.BearingTime(), tick)));
        b.Site = name;
        // A site that moves: where it was when the bearing came.
        const geo::TLocation where = s.PositionAt(s.BearingTime()).value_or(s.Location());
        b.Latitude = where.Latitude.ToDegrees();
        b.Longitude = where.Longitude.ToDegrees();
        b.Bearing = s.Bearing();
        b.Strength = s.Signal();
        b.Channel = channel;
        if (fixMatches) {
            b.Rejected = fix->Bearings[index].Rejected;
            (b.Rejected ? rejected : used).push_back(name);
        }
        set.Bearings.push_back(std::move(b));
    });
    if (fixMatches)
        set.Fixes.push_back({now, *fix, std::move(used), std::move(rejected), channel});
    return set;
}

std::optional<TPlaybackExportResult>
FromPlayback(const QString& path, const TPlaybackExportOptions& options, std::string* why) {
    TPlaybackExportResult result;
    TPlaybackSink sink;
    sink.Bearing = [&](const TExportBearing& b) { result.Set.Bearings.push_back(b); };
    sink.Fix = [&](const TExportFix& f) { result.Set.Fixes.push_back(f); };
    const auto counts = ReplayPlayback(path, options, sink, why);
    if (!counts)
        return std::nullopt;
    result.Records = counts->Records;
    result.Skipped = counts->Skipped;
    return result;
}

std::optional<TPlaybackCounts> ReplayPlayback(const QString& path,
                                              const TPlaybackExportOptions& options,
                                              const TPlaybackSink& sink, std::string* why) {
    auto fail = [why](const char* text) {
        if (why)
            *why = text;
        return std::nullopt;
    };
    auto stream = records::TPlayStream::OpenForReading(path);
    if (!stream)
        return fail("the file cannot be opened");
    const auto fileHeader = records::ReadFileHeader(path);
    if (!fileHeader)
        return fail("the file holds no bearing data");
    const auto header = records::ParseHeader(fileHeader->text, why);
    if (!header)
        return fail("the file is not a playback file");
    stream->SetRecordStart(fileHeader->recordStart);

    // Site positions from the header; a site whose position text cannot be read has none.
    struct Known {
        bool located = false;
        double lat = 0, lon = 0;
    };
    std::vector<Known> known(header->sites.size());
    for (std::size_t i = 0; i < header->sites.size(); ++i) {
        try {
            geo::TLocation loc;
            loc.Latitude.FromText(header->sites[i].latitude);
            loc.Longitude.FromText(header->sites[i].longitude);
            known[i] = {true, loc.Latitude.ToDegrees(), loc.Longitude.ToDegrees()};
        } catch (const geo::EConvertError&) {
        }
    }

    TPlaybackCounts result;
    const std::int64_t count = stream->Size() / static_cast<std::int64_t>(records::kRecordSize);
    result.Records = static_cast<int>(count);
    struct Current {
        bool has = false;
        int bearing = 0;
        double time = 0;
        double lat = 0, lon = 0; // where the site was when the bearing came
    };
    std::vector<Current> current(header->sites.size());
    std::int32_t channel = -1;
    bool anyChannel = false;
    // The fixes kept: the pace of FixInterval, a new channel, and the last one of the file.
    double lastKept = 0;
    std::int32_t keptChannel = -1;
    bool anyKept = false;
    std::optional<TExportFix> latest; // the newest valid fix not kept yet
    std::optional<track::TTracker> tracker;
    std::map<int, std::string> trackChannels; // names by their tracker key
    if (options.Tracks)
        tracker.emplace(*options.Tracks);
    stream->Seek(0, records::TPlayStream::Origin::Beginning);
    for (std::int64_t n = 0; n < count; ++n) {
        const auto rec = stream->ReadRecord();
        if (!rec)
            break;
        // A site that moves: its bearings from here on are placed at the recorded position.
        if (const auto p = records::AsPosition(*rec)) {
            if (static_cast<std::size_t>(p->site) < known.size()) {
                known[static_cast<std::size_t>(p->site)] = {true, p->latitude, p->longitude};
                continue;
            }
        }
        const bool usable = records::IsUsableTime(rec->time) && rec->site >= 0 &&
                            static_cast<std::size_t>(rec->site) < header->sites.size() &&
                            rec->bearing >= 0 && rec->bearing <= 359 &&
                            known[static_cast<std::size_t>(rec->site)].located;
        if (!usable) {
            ++result.Skipped;
            continue;
        }
        if (anyChannel && rec->channel != channel)
            for (Current& c : current)
                c.has = false;
        channel = rec->channel;
        anyChannel = true;
        const std::string channelName =
            rec->channel >= 0 && static_cast<std::size_t>(rec->channel) < header->channels.size()
                ? header->channels[static_cast<std::size_t>(rec->channel)]
                : std::string();
        const auto site = static_cast<std::size_t>(rec->site);
        const QDateTime when = records::FromDays(rec->time).toUTC();

        TExportBearing b;
        b.Time = when;
        b.Site = header->sites[site].name;
        b.Latitude = known[site].lat;
        b.Longitude = known[site].lon;
        b.Bearing = rec->bearing;
        b.Strength = rec->strength;
        b.Channel = channelName;
        current[site] = {true, rec->bearing, rec->time, known[site].lat, known[site].lon};
        if (tracker && header->sites[site].enabled) {
            const int key = TrackChannelKey(channelName);
            trackChannels.emplace(key, channelName);
            tracker->Add({rec->time * 86400.0, known[site].lat, known[site].lon,
                          static_cast<double>(rec->bearing), key, b.Site});
        }
        // The bearing goes out once the fix of its own record has said whether it was left out.
        auto handOn = [&] {
            sink.Bearing(b);
            ++result.Bearings;
        };

        std::vector<posest::TGeoEntry> entries;
        std::vector<std::size_t> entrySite;
        for (std::size_t i = 0; i < current.size(); ++i) {
            Current& c = current[i];
            if (c.has && (rec->time - c.time) * kMsPerDay > options.HoldTime)
                c.has = false;
            if (!c.has || !header->sites[i].enabled)
                continue;
            entries.push_back({c.lat, c.lon, static_cast<double>(c.bearing), true});
            entrySite.push_back(i);
        }
        const bool due = !anyKept || rec->channel != keptChannel ||
                         // half a millisecond for the rounding of times kept in days
                         (rec->time - lastKept) * kMsPerDay + 0.5 >= options.FixInterval;
        // Without rejection nothing needs the fix of a record that is not kept, but the last.
        if (!due && !options.Estimator.RejectBadBearings && n + 1 < count) {
            handOn();
            continue;
        }
        const posest::TGeoFix fix = options.Estimator.Estimate(entries);
        if (!fix.Valid) {
            handOn();
            continue;
        }
        TExportFix f;
        f.Time = when;
        f.Fix = fix;
        f.Channel = channelName;
        for (std::size_t k = 0; k < entries.size(); ++k) {
            const std::size_t i = entrySite[k];
            const bool rejected = fix.Bearings[k].Rejected;
            (rejected ? f.Rejected : f.UsedSites).push_back(header->sites[i].name);
            if (rejected && i == site)
                b.Rejected = true;
        }
        handOn();
        if (due) {
            sink.Fix(f);
            ++result.Fixes;
            lastKept = rec->time;
            keptChannel = rec->channel;
            anyKept = true;
            latest.reset();
        } else {
            latest = std::move(f);
        }
    }
    if (latest) {
        sink.Fix(*latest);
        ++result.Fixes;
    }
    if (tracker) {
        auto handOn = [&](const track::TTrackHistory& t) {
            if (t.Points.size() < 2)
                return;
            if (sink.Track)
                sink.Track(ExportRecordedTrack(t, trackChannels[t.Channel]));
            ++result.Tracks;
        };
        for (const track::TTrackHistory& t : tracker->Finished())
            handOn(t);
        handOn(tracker->Current());
    }
    return result;
}

TExportTrack ExportTrack(const track::TTrackHistory& track, const QDateTime& zero,
                         const std::string& channel) {
    TExportTrack out;
    out.Id = track.TrackId;
    out.Channel = channel;
    for (const track::TTrackPoint& p : track.Points)
        out.Points.push_back({zero.addMSecs(static_cast<qint64>(std::llround(p.Time * 1000))),
                              p.Latitude, p.Longitude, p.Course, p.Speed * 3.6, p.SemiMajor,
                              p.SemiMinor, p.MajorAzimuth});
    return out;
}

TExportTrack ExportRecordedTrack(const track::TTrackHistory& track, const std::string& channel) {
    TExportTrack out = ExportTrack(track, QDateTime(), channel);
    // Each point through the recording's own conversion: a day of wall-clock time is not
    // always 86400 s of UTC (the change to and from summer time).
    for (std::size_t i = 0; i < out.Points.size(); ++i)
        out.Points[i].Time = records::FromDays(track.Points[i].Time / 86400.0).toUTC();
    return out;
}

int TrackChannelKey(const std::string& name) {
    return static_cast<int>(std::hash<std::string>{}(name)&0x7FFFFFFF);
}

} // namespace fixexport
