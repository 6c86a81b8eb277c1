#include "fixexport/exportdata.h"
#include "fixexport/writers.h"

#include "platform/cp1252.h"
#include "records/playstream.h"
#include "records/recorder.h"
#include "sites/sites.h"

#include <GeographicLib/Geodesic.hpp>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace fixexport;

struct P {
    double lat, lon;
};
// The demo network and its transmitter.
const std::vector<std::pair<std::string, P>> kSites = {{"North", {47.80, -122.30}},
                                                       {"East", {47.45, -121.85}},
                                                       {"South", {47.15, -122.45}},
                                                       {"West", {47.55, -122.75}},
                                                       {"North East", {47.75, -121.95}}};
const P kTx{47.50, -122.30};

int TrueBearing(P from, P to) {
    double a1, a2;
    GeographicLib::Geodesic::WGS84().Inverse(from.lat, from.lon, to.lat, to.lon, a1, a2);
    return static_cast<int>(std::lround(a1 + 360)) % 360;
}

double Metres(P a, P b) {
    double s;
    GeographicLib::Geodesic::WGS84().Inverse(a.lat, a.lon, b.lat, b.lon, s);
    return s;
}

// The checker's summary of an export file, read by Python's own parsers.
QJsonObject Check(const char* mode, const QString& path) {
    QProcess p;
    p.start(FIXEXPORT_PYTHON, {FIXEXPORT_CHECKER, mode, path});
    EXPECT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

QString Write(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QString why;
    EXPECT_TRUE(SaveExport(path, bytes, &why)) << why.toStdString();
    return path;
}

// A hand-made set: bearings of the first four sites (one rejected), and their fix. The first
// site's name carries Windows-1252 and XML/CSV specials.
TExportSet SampleSet() {
    const QDateTime t0(QDate(2026, 12, 24), QTime(6, 0, 0, 250), Qt::UTC);
    TExportSet set;
    std::vector<posest::TGeoEntry> entries;
    for (std::size_t i = 0; i < 4; ++i) {
        TExportBearing b;
        b.Time = t0.addSecs(static_cast<int>(i));
        b.Site = i == 0 ? std::string("Caf\xE9 <N>, \"1\" & co") : kSites[i].first;
        b.Latitude = kSites[i].second.lat;
        b.Longitude = kSites[i].second.lon;
        b.Bearing = TrueBearing(kSites[i].second, kTx);
        b.Strength = 40 + static_cast<int>(i);
        b.Channel = "Ch \xB0 1";
        b.Rejected = i == 3;
        set.Bearings.push_back(b);
        entries.push_back({b.Latitude, b.Longitude, static_cast<double>(b.Bearing), true});
    }
    TExportFix f;
    f.Time = t0.addSecs(4);
    f.Fix = posest::TGeoEstimator().Estimate(entries);
    f.UsedSites = {"North", "East", "South"};
    f.Rejected = {"West"};
    set.Fixes.push_back(f);
    return set;
}

// Names a spreadsheet would run as formulas are written as text; others, and the numbers
// (negative longitudes included), stay as they are.
TEST(Exports, CsvNamesNeverStartAFormula) {
    struct Case {
        const char* name;
        const char* field;
    } cases[] = {{"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
                 {"+1", "'+1"},
                 {"-2", "'-2"},
                 {"@SUM(A1)", "'@SUM(A1)"},
                 {"\tTab", "'\tTab"},
                 {"North-2", "North-2"},
                 {"Ridge", "Ridge"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TExportSet set;
        TExportBearing b;
        b.Site = c.name;
        b.Channel = c.name;
        b.Latitude = 47.5;
        b.Longitude = -122.3;
        set.Bearings.push_back(b);
        const QList<QByteArray> lines = ToCsv(set).split('\n');
        ASSERT_GE(lines.size(), 2);
        const QList<QByteArray> fields = lines[1].trimmed().split(',');
        ASSERT_GE(fields.size(), 8);
        EXPECT_EQ(fields[2].toStdString(), c.field);
        EXPECT_EQ(fields[4].toStdString(), "-122.3000000");
        EXPECT_EQ(fields[7].toStdString(), c.field);
    }
}

// Near 180 degrees (a network in the western Pacific) lines and ellipses that cross it are cut
// there; no part runs across the map the long way round.
TEST(Exports, GeoJsonGeometryIsCutAt180Degrees) {
    TExportSet set;
    TExportBearing east;
    east.Site = "Taveuni";
    east.Latitude = -16.8;
    east.Longitude = 179.9; // looking east over the meridian
    east.Bearing = 90;
    set.Bearings.push_back(east);
    TExportBearing west = east;
    west.Site = "Lau";
    west.Longitude = -179.8;
    west.Bearing = 300; // looking west-north-west over it
    set.Bearings.push_back(west);
    TExportBearing clear = east;
    clear.Site = "Suva";
    clear.Longitude = 178.4;
    clear.Bearing = 200; // stays west of it
    set.Bearings.push_back(clear);
    TExportFix f;
    f.Fix.Valid = true;
    f.Fix.Latitude = -16.7;
    f.Fix.Longitude = 179.99;
    f.Fix.SemiMajor = 3000;
    f.Fix.SemiMinor = 2000;
    f.Fix.MajorAzimuth = 80;
    set.Fixes.push_back(f);

    const QJsonArray features =
        QJsonDocument::fromJson(ToGeoJson(set)).object()["features"].toArray();
    ASSERT_EQ(features.size(), 5);
    // The point lists of a geometry: its line, its outer ring, or those of each of its parts.
    // Every array is read through a named copy and at(): a reference into a temporary array
    // would dangle.
    auto parts = [](const QJsonObject& geometry) {
        const QString type = geometry["type"].toString();
        const QJsonArray c = geometry["coordinates"].toArray();
        if (type == "LineString")
            return QJsonArray{QJsonValue(c)}; // braces around one array alone would copy it
        if (type == "Polygon")
            return QJsonArray{c.at(0)};
        QJsonArray out;
        for (const QJsonValue& part : c) {
            const QJsonArray polygon = part.toArray();
            out.append(type == "MultiPolygon" ? polygon.at(0) : part);
        }
        return out;
    };
    auto lonOf = [](const QJsonValue& point) { return point.toArray().at(0).toDouble(); };
    const char* expected[] = {"MultiLineString", "MultiLineString", "LineString", "Point",
                              "MultiPolygon"};
    for (int i = 0; i < features.size(); ++i) {
        SCOPED_TRACE(i);
        const QJsonObject g = features[i].toObject()["geometry"].toObject();
        EXPECT_EQ(g["type"].toString().toStdString(), expected[i]);
        if (g["type"] == "Point")
            continue;
        const QJsonArray pieces = parts(g);
        for (const QJsonValue& piece : pieces) {
            // Every part on one side: its longitudes never jump by more than a few degrees.
            const QJsonArray pts = piece.toArray();
            ASSERT_GE(pts.size(), 2);
            for (int k = 0; k < pts.size(); ++k) {
                ASSERT_GE(pts.at(k).toArray().size(), 2) << k; // longitude, latitude
                const double lon = lonOf(pts.at(k));
                EXPECT_GE(lon, -180.0);
                EXPECT_LE(lon, 180.0);
                if (k > 0) {
                    EXPECT_LT(std::abs(lon - lonOf(pts.at(k - 1))), 5.0);
                }
            }
            if (g["type"] == "MultiPolygon") {
                EXPECT_EQ(pts.first(), pts.last()); // each ring closed
            }
        }
        if (pieces.size() == 2 && g["type"] == "MultiLineString") {
            // The two pieces meet at the meridian, at one latitude.
            const QJsonArray a = pieces[0].toArray(), b = pieces[1].toArray();
            EXPECT_DOUBLE_EQ(std::abs(lonOf(a.last())), 180.0);
            EXPECT_DOUBLE_EQ(std::abs(lonOf(b.first())), 180.0);
            EXPECT_DOUBLE_EQ(a.last().toArray().at(1).toDouble(),
                             b.first().toArray().at(1).toDouble());
        }
    }
}

TEST(Exports, EachFormatReadsBackThroughAnIndependentParser) {
    QTemporaryDir dir;
    const TExportSet set = SampleSet();
    ASSERT_TRUE(set.Fixes[0].Fix.Valid);
    const QString expectedName = QString::fromUtf8("Caf\u00e9 <N>, \"1\" & co");

    // GeoJSON: Qt's parser, then Python's.
    const QByteArray json = ToGeoJson(set);
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
    ASSERT_EQ(err.error, QJsonParseError::NoError) << err.errorString().toStdString();
    EXPECT_EQ(doc.object()["features"].toArray().size(), 4 + 2);
    const QJsonObject g = Check("geojson", Write(dir, "fixes.geojson", json));
    EXPECT_EQ(g["bearings"].toInt(), 4);
    EXPECT_EQ(g["fixes"].toInt(), 1);
    EXPECT_EQ(g["rejected"].toInt(), 1);
    EXPECT_EQ(g["sites"].toArray().at(0).toString(), expectedName);

    // KML: Qt's XML reader for well-formedness, then Python's for the structure.
    const QByteArray kml = ToKml(set);
    QXmlStreamReader reader(kml);
    while (!reader.atEnd())
        reader.readNext();
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    const QJsonObject k = Check("kml", Write(dir, "fixes.kml", kml));
    EXPECT_EQ(k["bearings"].toInt(), 4);
    EXPECT_EQ(k["fixes"].toInt(), 1);
    EXPECT_EQ(k["rejected"].toInt(), 1);
    EXPECT_EQ(k["sites"].toArray().at(0).toString(), expectedName);

    const QJsonObject c = Check("csv", Write(dir, "fixes.csv", ToCsv(set)));
    EXPECT_EQ(c["bearings"].toInt(), 4);
    EXPECT_EQ(c["fixes"].toInt(), 1);
    EXPECT_EQ(c["rejected"].toInt(), 1);
    EXPECT_EQ(c["sites"].toArray().at(0).toString(), expectedName);

    // GDAL reads both map formats too, where it is installed.
    const QString ogr = QStandardPaths::findExecutable("ogrinfo");
    if (!ogr.isEmpty()) {
        for (const char* name : {"fixes.geojson", "fixes.kml"}) {
            QProcess p;
            p.start(ogr, {"-ro", "-al", "-so", dir.filePath(name)});
            ASSERT_TRUE(p.waitForFinished(30000));
            EXPECT_EQ(p.exitCode(), 0) << name << p.readAllStandardError().toStdString();
        }
    }
}

TEST(Exports, LinesFollowTheBearingAndRingsRunCounterClockwise) {
    TExportBearing b;
    b.Latitude = 47.15;
    b.Longitude = -122.45;
    b.Bearing = 17;
    TExportStyle style;
    style.LineLength = 40000;
    const auto line = BearingLine(b, style);
    ASSERT_EQ(line.size(), static_cast<std::size_t>(style.LinePoints));
    EXPECT_DOUBLE_EQ(line.front().Latitude, 47.15);
    EXPECT_NEAR(Metres({line.front().Latitude, line.front().Longitude},
                       {line.back().Latitude, line.back().Longitude}),
                40000, 0.01);
    EXPECT_EQ(TrueBearing({47.15, -122.45}, {line.back().Latitude, line.back().Longitude}), 17);

    const auto ring = EllipseRing(SampleSet().Fixes[0].Fix, style);
    ASSERT_EQ(ring.size(), 73u);
    double area = 0;
    for (std::size_t i = 1; i < ring.size(); ++i)
        area += ring[i - 1].Longitude * ring[i].Latitude - ring[i].Longitude * ring[i - 1].Latitude;
    EXPECT_GT(area, 0);
}

TEST(Exports, SaveFailsWithoutTouchingAnExistingFile) {
    QTemporaryDir dir;
    EXPECT_FALSE(SaveExport(dir.filePath("missing/folder/x.kml"), "x"));
    const QString path = dir.filePath("x.csv");
    ASSERT_TRUE(SaveExport(path, "old"));
    ASSERT_TRUE(SaveExport(path, "new"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "new");
}

// Names with every character a list or a format could trip on read back whole, each list of
// names as the list it was, through Python's csv, json and XML readers.
TEST(Exports, EveryNameAndListOfNamesReadsBackWhole) {
    const std::vector<std::string> names = {"Z\xFCrich, Nord; A;B", "say \"hi\", then", "<b>&amp;",
                                            "=SUM(A1)", "Caf\xE9"};
    TExportSet set = SampleSet();
    set.Bearings.resize(names.size(), set.Bearings[0]);
    for (std::size_t i = 0; i < names.size(); ++i)
        set.Bearings[i].Site = names[i];
    set.Fixes[0].UsedSites = {names[0], names[1], names[2]};
    set.Fixes[0].Rejected = {names[3], names[4]};
    QJsonArray expectedSites, csvSites, used, rejected;
    for (const std::string& n : names) {
        const QString text = platform::fromCp1252(n);
        expectedSites.append(text);
        // A bearing's site that would start a formula is written as text in the CSV.
        csvSites.append(text.startsWith('=') ? "'" + text : text);
    }
    for (const std::string& n : set.Fixes[0].UsedSites)
        used.append(platform::fromCp1252(n));
    for (const std::string& n : set.Fixes[0].Rejected)
        rejected.append(platform::fromCp1252(n));

    QTemporaryDir dir;
    const struct {
        const char* mode;
        QByteArray bytes;
    } files[] = {{"kml", ToKml(set)}, {"geojson", ToGeoJson(set)}, {"csv", ToCsv(set)}};
    for (const auto& f : files) {
        SCOPED_TRACE(f.mode);
        const QJsonObject summary = Check(f.mode, Write(dir, QString("names.") + f.mode, f.bytes));
        EXPECT_EQ(summary["sites"].toArray(),
                  std::string(f.mode) == "csv" ? csvSites : expectedSites);
        EXPECT_EQ(summary["fix_used"].toArray(), QJsonArray{used});
        EXPECT_EQ(summary["fix_rejected"].toArray(), QJsonArray{rejected});
    }
}

// A device that takes a number of bytes and then refuses, as a full disk does.
class FillingDevice : public QIODevice {
public:
    explicit FillingDevice(qint64 room) : room_(room) { open(QIODevice::WriteOnly); }
    QByteArray taken;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override {
        if (size > room_) {
            setErrorString("No space left on device");
            return -1;
        }
        room_ -= size;
        taken.append(data, size);
        return size;
    }

private:
    qint64 room_;
};

// The writer makes each file as its bearings and fixes come, in whatever order they come: the
// fixes of a long run wait in a spool (past a few megabytes, a temporary file) and follow the
// bearings, and a file with fixes only still reads.
TEST(Exports, WriterStreamsLongRunsInTheFormatsOrder) {
    QTemporaryDir dir;
    const TExportSet sample = SampleSet();
    constexpr int kFixes = 2500; // some 5 MB of fix text in KML and GeoJSON
    struct Case {
        TExportFormat format;
        const char* mode;
        int bearings;
    } cases[] = {{TExportFormat::Kml, "kml", 400},
                 {TExportFormat::GeoJson, "geojson", 400},
                 {TExportFormat::Csv, "csv", 400},
                 {TExportFormat::GeoJson, "geojson", 0},
                 {TExportFormat::Kml, "kml", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " with " + std::to_string(c.bearings) + " bearings");
        const QString path = dir.filePath(QString("long.") + c.mode);
        ASSERT_TRUE(SaveExport(path, c.format, [&](TExportWriter& w) {
            for (int i = 0; i < kFixes; ++i) {
                w.Fix(sample.Fixes[0]);
                if (i < c.bearings)
                    w.Bearing(sample.Bearings[static_cast<std::size_t>(i) % 4]);
            }
            return true;
        }));
        const QJsonObject summary = Check(c.mode, path);
        EXPECT_EQ(summary["bearings"].toInt(), c.bearings);
        EXPECT_EQ(summary["fixes"].toInt(), kFixes);
        if (c.format == TExportFormat::GeoJson) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QJsonArray features =
                QJsonDocument::fromJson(f.readAll()).object()["features"].toArray();
            ASSERT_EQ(features.size(), c.bearings + 2 * kFixes);
            for (int i = 0; i < c.bearings; ++i)
                ASSERT_EQ(features[i].toObject()["properties"].toObject()["kind"], "bearing") << i;
        }
    }
}

// A write that fails ends the file there and says why; a file given up on is never written.
TEST(Exports, WriterReportsAFailedWriteAndAGiveUpLeavesTheFileAlone) {
    const TExportSet sample = SampleSet();
    FillingDevice full(1000);
    TExportWriter writer(TExportFormat::GeoJson, full);
    for (int i = 0; i < 2000; ++i)
        writer.Bearing(sample.Bearings[0]);
    QString why;
    EXPECT_FALSE(writer.Finish(&why));
    EXPECT_EQ(why, "No space left on device");
    EXPECT_LE(full.taken.size(), 1000);

    QTemporaryDir dir;
    const QString path = dir.filePath("kept.csv");
    ASSERT_TRUE(SaveExport(path, "kept"));
    EXPECT_FALSE(SaveExport(path, TExportFormat::Csv, [&](TExportWriter& w) {
        w.Bearing(sample.Bearings[0]);
        return false;
    }));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "kept");
}

// ---- from a playback file -----------------------------------------------------------------

constexpr double kT0 = 46000.25; // 8 December 2025, 06:00
constexpr double kSecond = 1.0 / 86400;

class PlaybackExport : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path = dir.filePath("run.bpb");

    void WriteFile(const std::vector<records::PlayRecord>& recs, bool westLocated = true,
                   bool westEnabled = true) {
        records::PlaybackHeader h;
        for (const auto& [name, p] : kSites) {
            records::HeaderSite s;
            s.name = name;
            const geo::TLocation loc = geo::TLocation::fromDegrees(p.lat, p.lon);
            s.latitude = loc.Latitude.ToText();
            s.longitude = (name == "West" && !westLocated) ? "garbage" : loc.Longitude.ToText();
            s.enabled = name != "West" || westEnabled;
            h.sites.push_back(s);
        }
        h.channels = {"Tower", "Marine 16"};
        ASSERT_TRUE(records::WritePlaybackHeader(path, h));
        const auto fh = records::ReadFileHeader(path);
        auto s = records::TPlayStream::OpenForAppend(path);
        ASSERT_TRUE(fh && s && s->SetRecordStart(fh->recordStart));
        for (const auto& r : recs)
            ASSERT_TRUE(s->WriteRecord(r));
    }
    // A record of site i with its true bearing plus `offset`, at second t.
    static records::PlayRecord Rec(int i, double t, int offset = 0, int channel = 0) {
        return {kT0 + t * kSecond, channel, i,
                (TrueBearing(kSites[static_cast<std::size_t>(i)].second, kTx) + offset + 360) % 360,
                30};
    }
};

TEST_F(PlaybackExport, ReplaysRecordsIntoBearingsAndFixes) {
    WriteFile({
        Rec(0, 0),
        Rec(1, 1),                         // first fix after two
        {kT0 + 2 * kSecond, 0, 99, 10, 1}, // no such site
        {kT0 + 2 * kSecond, 0, 2, 400, 1}, // no bearing
        Rec(2, 3),
        Rec(3, 4, 25),
        Rec(4, 5), // West reflected
        Rec(0, 200),
        Rec(1, 201), // the others expired: a fix of two
        Rec(2, 202, 0, 1),
        Rec(3, 203, 0, 1), // another channel: a fresh start
    });
    TPlaybackExportOptions o;
    o.FixInterval = 0; // the fix of every record
    o.Estimator.RejectBadBearings = true;
    std::string why;
    const auto r = FromPlayback(path, o, &why);
    ASSERT_TRUE(r) << why;
    EXPECT_EQ(r->Records, 11);
    EXPECT_EQ(r->Skipped, 2);
    ASSERT_EQ(r->Set.Bearings.size(), 9u);
    EXPECT_EQ(r->Set.Bearings[0].Site, "North");
    EXPECT_EQ(r->Set.Bearings[0].Channel, "Tower");
    EXPECT_EQ(r->Set.Bearings[0].Time, records::FromDays(kT0).toUTC());
    EXPECT_EQ(r->Set.Bearings[7].Channel, "Marine 16");

    // Fixes after East, South, West (four bearings: West is tested and left out), North East,
    // East again (the others expired: a fix of two), and West on the new channel.
    ASSERT_EQ(r->Set.Fixes.size(), 6u);
    for (std::size_t i : {2u, 3u}) {
        SCOPED_TRACE(i);
        const TExportFix& f = r->Set.Fixes[i];
        EXPECT_EQ(f.Rejected, std::vector<std::string>{"West"});
        EXPECT_EQ(f.UsedSites.size(), i + 1);
        EXPECT_LT(Metres({f.Fix.Latitude, f.Fix.Longitude}, kTx), 600); // whole degrees
    }
    EXPECT_TRUE(r->Set.Bearings[3].Rejected);
    EXPECT_FALSE(r->Set.Bearings[4].Rejected);
    EXPECT_EQ(r->Set.Fixes[4].UsedSites, (std::vector<std::string>{"North", "East"}));
    EXPECT_EQ(r->Set.Fixes[5].UsedSites, (std::vector<std::string>{"South", "West"}));
    EXPECT_EQ(r->Set.Fixes[5].Channel, "Marine 16");

    // The whole run through the writers and the independent reader.
    const QJsonObject g = Check("geojson", Write(dir, "run.geojson", ToGeoJson(r->Set)));
    EXPECT_EQ(g["bearings"].toInt(), 9);
    EXPECT_EQ(g["fixes"].toInt(), 6);
}

// Asked for, the tracks are those a tracker makes of the bearings of the sites the header
// enables, in file order at their recorded times, with their channel's name; not asked for,
// none is made.
TEST_F(PlaybackExport, TracksAreMadeFromTheEnabledSitesBearings) {
    std::vector<records::PlayRecord> recs;
    for (int t = 0; t < 90; ++t)
        recs.push_back(Rec(t % 5, t, t % 5 == 3 ? 3 : 0)); // West is off a little
    WriteFile(recs, true, false);
    track::TTracker straight;
    for (const records::PlayRecord& r : recs)
        if (r.site != 3)
            straight.Add({r.time * 86400.0, kSites[static_cast<std::size_t>(r.site)].second.lat,
                          kSites[static_cast<std::size_t>(r.site)].second.lon,
                          static_cast<double>(r.bearing), 0, ""});
    ASSERT_EQ(straight.State().Gated, 0);

    for (const bool asked : {false, true}) {
        SCOPED_TRACE(asked ? "asked for" : "not asked for");
        TPlaybackExportOptions o;
        if (asked)
            o.Tracks = track::TTrackOptions{};
        std::vector<TExportTrack> tracks;
        TPlaybackSink sink;
        sink.Bearing = [](const TExportBearing&) {};
        sink.Fix = [](const TExportFix&) {};
        sink.Track = [&](const TExportTrack& t) { tracks.push_back(t); };
        const auto counts = ReplayPlayback(path, o, sink);
        ASSERT_TRUE(counts);
        EXPECT_EQ(counts->Tracks, asked ? 1 : 0);
        ASSERT_EQ(tracks.size(), asked ? 1u : 0u);
        if (!asked)
            continue;
        const TExportTrack& t = tracks[0];
        EXPECT_EQ(t.Channel, "Tower");
        const auto& want = straight.Current().Points;
        ASSERT_EQ(t.Points.size(), want.size());
        EXPECT_EQ(t.Points.back().Latitude, want.back().Latitude);
        EXPECT_EQ(t.Points.back().Longitude, want.back().Longitude);
        EXPECT_EQ(t.Points.front().Time, records::FromDays(want.front().Time / 86400).toUTC());
        EXPECT_LT(Metres({t.Points.back().Latitude, t.Points.back().Longitude}, kTx), 600);
    }
}

// A long file keeps a fix every FixInterval of recorded time, at a change of channel, and the
// fix after the last record; the bearings are all kept.
TEST_F(PlaybackExport, FixesAreKeptAtTheirPace) {
    std::vector<records::PlayRecord> recs;
    for (int t = 0; t < 60; ++t)
        recs.push_back(Rec(t % 4, t));
    recs.push_back(Rec(0, 60, 0, 1)); // another channel
    recs.push_back(Rec(1, 61, 0, 1));
    recs.push_back(Rec(2, 62, 0, 1));
    WriteFile(recs);
    for (const bool reject : {false, true}) {
        SCOPED_TRACE(reject ? "with rejection" : "without");
        TPlaybackExportOptions o;
        o.Estimator.RejectBadBearings = reject;
        const auto r = FromPlayback(path, o);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->Set.Bearings.size(), recs.size());
        // Seconds 1 (the first with two bearings), 11, 21, 31, 41, 51; 61 on the new channel
        // (60 has one bearing only); 62, the last.
        std::vector<qint64> seconds;
        const QDateTime t0 = records::FromDays(kT0).toUTC();
        for (const TExportFix& f : r->Set.Fixes)
            seconds.push_back(t0.secsTo(f.Time));
        EXPECT_EQ(seconds, (std::vector<qint64>{1, 11, 21, 31, 41, 51, 61, 62}));
        EXPECT_EQ(r->Set.Fixes[6].Channel, "Marine 16");
    }
}

TEST_F(PlaybackExport, ARejectedBearingIsMarkedAtItsOwnRecord) {
    WriteFile({Rec(0, 0), Rec(1, 1), Rec(2, 2), Rec(4, 3), Rec(3, 4, 25)});
    TPlaybackExportOptions o;
    o.Estimator.RejectBadBearings = true;
    const auto r = FromPlayback(path, o);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->Set.Bearings.size(), 5u);
    EXPECT_TRUE(r->Set.Bearings[4].Rejected);
    EXPECT_EQ(r->Set.Fixes.back().Rejected, std::vector<std::string>{"West"});
    // Without rejection nothing is marked and the fix is pulled away.
    const auto plain = FromPlayback(path, {});
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->Set.Bearings[4].Rejected);
    EXPECT_GT(
        Metres({plain->Set.Fixes.back().Fix.Latitude, plain->Set.Fixes.back().Fix.Longitude}, kTx),
        1000);
}

// East drives: its recorded positions place its bearings (and its part in the fix) where it
// was when each came, not at the header's position nor where it drove on to.
TEST_F(PlaybackExport, ASiteThatMovesGivesEachBearingFromWhereItWas) {
    const P van{47.60, -121.95};
    const auto at = [](double t, P where) {
        return records::MakePositionRecord({kT0 + t * kSecond, 1, where.lat, where.lon});
    };
    WriteFile({
        Rec(0, 0),
        at(0.5, van),
        {kT0 + 1 * kSecond, 0, 1, TrueBearing(van, kTx), 30},
        at(1.5, {47.90, -121.50}),
        Rec(2, 2),
    });
    TPlaybackExportOptions o;
    o.FixInterval = 0;
    const auto r = FromPlayback(path, o);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Records, 5);
    EXPECT_EQ(r->Skipped, 0);
    ASSERT_EQ(r->Set.Bearings.size(), 3u);
    EXPECT_EQ(r->Set.Bearings[1].Site, "East");
    EXPECT_NEAR(r->Set.Bearings[1].Latitude, van.lat, 1e-7);
    EXPECT_NEAR(r->Set.Bearings[1].Longitude, van.lon, 1e-7);
    ASSERT_FALSE(r->Set.Fixes.empty());
    for (const TExportFix& f : r->Set.Fixes)
        EXPECT_LT(Metres({f.Fix.Latitude, f.Fix.Longitude}, kTx), 600);
}

TEST_F(PlaybackExport, ASiteWithoutAPositionAndFilesThatAreNoPlayback) {
    WriteFile({Rec(0, 0), Rec(3, 1), Rec(1, 2)}, /*westLocated=*/false);
    const auto r = FromPlayback(path, {});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Skipped, 1);
    EXPECT_EQ(r->Set.Bearings.size(), 2u);

    std::string why;
    EXPECT_FALSE(FromPlayback(dir.filePath("absent.bpb"), {}, &why));
    EXPECT_FALSE(why.empty());
    const QString text = dir.filePath("notes.bpb");
    ASSERT_TRUE(SaveExport(text, QByteArray("[NOTES]\r\nA=1\r\n") + QByteArray(5, '\0')));
    EXPECT_FALSE(FromPlayback(text, {}, &why));
}

// ---- from the live site collection ----------------------------------------------------------

TEST(LiveExport, TheCurrentBearingsOfEnabledSitesAndTheirFix) {
    sites::TSites live;
    for (std::size_t i = 0; i < 4; ++i) {
        auto s = std::make_unique<sites::TSite>(
            geo::TLocation::fromDegrees(kSites[i].second.lat, kSites[i].second.lon));
        s->SetName(kSites[i].first);
        s->SetEnabled(i != 2);
        live.AddSite(std::move(s));
    }
    for (std::size_t i = 0; i < 4; ++i)
        live.SetBearing(*live.Sites()[i], TrueBearing(kSites[i].second, kTx), 20);
    live.Sites()[1]->ClearBearing();
    const auto entries = LiveEntries(live);
    ASSERT_EQ(entries.size(), 4u);
    const posest::TGeoFix fix = posest::TGeoEstimator().Estimate(entries);
    ASSERT_TRUE(fix.Valid);
    EXPECT_EQ(fix.Used, 2); // North and West: East has no bearing, South is disabled

    const QDateTime now = QDateTime::currentDateTimeUtc();
    const TExportSet set = FromSites(live, &fix, now, "Tower");
    ASSERT_EQ(set.Bearings.size(), 2u);
    EXPECT_EQ(set.Bearings[0].Site, "North");
    EXPECT_EQ(set.Bearings[1].Site, "West");
    EXPECT_LE(std::abs(set.Bearings[0].Time.msecsTo(now)), 5000);
    ASSERT_EQ(set.Fixes.size(), 1u);
    EXPECT_EQ(set.Fixes[0].UsedSites, (std::vector<std::string>{"North", "West"}));
    // No fix given: bearings only.
    EXPECT_TRUE(FromSites(live, nullptr, now).Fixes.empty());
}

} // namespace

// A track of a transmitter driving east at 36 km/h, as the tracker makes it from the demo
// network's bearings.
TExportTrack SampleTrack() {
    track::TTracker tracker;
    for (int k = 0; k < 240; ++k) {
        const double t = k * 0.5;
        P tx;
        GeographicLib::Geodesic::WGS84().Direct(kTx.lat, kTx.lon, 90, 10 * t, tx.lat, tx.lon);
        const auto& site = kSites[static_cast<std::size_t>(k) % 4];
        tracker.Add({t, site.second.lat, site.second.lon,
                     static_cast<double>(TrueBearing(site.second, tx)), 1, site.first});
    }
    tracker.NewTrack();
    const QDateTime t0(QDate(2026, 12, 24), QTime(6, 0, 0, 250), Qt::UTC);
    return ExportTrack(tracker.Finished().at(0), t0, "Ch \xB0 1");
}

// Tracks are written only where asked for, after the fixes; each format reads back through
// the independent parsers and GDAL with a time for each of the track's positions.
TEST(Exports, TracksReadBackWithATimePerPosition) {
    QTemporaryDir dir;
    TExportSet set = SampleSet();
    const TExportSet without = set;
    set.Tracks.push_back(SampleTrack());
    const std::size_t points = set.Tracks[0].Points.size();
    ASSERT_GE(points, 100u);
    // Off by default: the files as they were, tracks or not.
    TExportStyle style;
    const QByteArray kml = ToKml(set, style), json = ToGeoJson(set, style), csv = ToCsv(set, style);
    EXPECT_EQ(kml, ToKml(without, style));
    EXPECT_EQ(json, ToGeoJson(without, style));
    EXPECT_EQ(csv, ToCsv(without, style));
    EXPECT_FALSE(kml.contains("Track")) << kml.right(200).data();
    EXPECT_FALSE(json.contains("track"));
    EXPECT_TRUE(csv.startsWith("kind,time,site,latitude,longitude,bearing,strength,channel,"
                               "rejected,semi_major_m,semi_minor_m,major_azimuth_deg,used\r\n"
                               "bearing,"));
    EXPECT_TRUE(csv.endsWith(R"(,"[""North"",""East"",""South""]")"
                             "\r\n"))
        << csv.right(100).data();

    style.Tracks = true;
    struct Case {
        const char* mode;
        const char* file;
        QByteArray bytes;
    } cases[] = {{"kml", "track.kml", ToKml(set, style)},
                 {"geojson", "track.geojson", ToGeoJson(set, style)},
                 {"csv", "track.csv", ToCsv(set, style)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const QJsonObject s = Check(c.mode, Write(dir, c.file, c.bytes));
        EXPECT_EQ(s["bearings"].toInt(), 4);
        EXPECT_EQ(s["fixes"].toInt(), 1);
        EXPECT_EQ(s["tracks"].toArray().size(), 1);
        EXPECT_EQ(s["tracks"].toArray()[0].toInt(), set.Tracks[0].Id);
        EXPECT_EQ(s["track_points"].toInt(), static_cast<int>(points));
    }
    // A file of tracks only still reads.
    TExportSet only;
    only.Tracks = set.Tracks;
    EXPECT_EQ(Check("geojson", Write(dir, "only.geojson", ToGeoJson(only, style)))["track_points"]
                  .toInt(),
              static_cast<int>(points));
    EXPECT_EQ(Check("kml", Write(dir, "only.kml", ToKml(only, style)))["track_points"].toInt(),
              static_cast<int>(points));

    const QString ogr = QStandardPaths::findExecutable("ogrinfo");
    if (!ogr.isEmpty()) {
        for (const char* name : {"track.geojson", "track.kml"}) {
            QProcess p;
            p.start(ogr, {"-ro", "-al", dir.filePath(name)});
            ASSERT_TRUE(p.waitForFinished(30000));
            EXPECT_EQ(p.exitCode(), 0) << name << p.readAllStandardError().toStdString();
            const QByteArray listing = p.readAllStandardOutput();
            // GDAL reads the gx:Track as a line in a layer of its own, and the GeoJSON times as
            // one list of a time per position.
            const QByteArray expected =
                QByteArray(name).endsWith(".kml")
                    ? "OGRFeature(Tracks):1\n  Name (String) = Track " +
                          QByteArray::number(set.Tracks[0].Id)
                    : "times (StringList) = (" + QByteArray::number(static_cast<int>(points)) + ":";
            EXPECT_TRUE(listing.contains(expected)) << name << "\n" << listing.right(3000).data();
        }
    }
}
