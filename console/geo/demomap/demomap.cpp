// Writes the demo map "Sound Region.map": the sound country between 47 and
// 48 degrees north and 123 and 121.5 degrees west, drawn at equal ground
// distance across and down (width / height = 1.5 cos(47.5 deg) / 1), with
// its georeference in the trailer so that the DF sites of the demo scenario
// fall where they belong.
//
// Shoreline, lakes and rivers come from the GSHHG full-resolution binned
// data (Debian packages gmt-gshhg-full, read with libnetcdf) when they are
// there; otherwise a stylised shoreline is drawn. Roads, ferries, towns and
// the labelled graticule are drawn from the coordinates below.
//
//   demomap OUTPUT.map [--gshhg DIR] [--width W --height H]
#include "geo/mapfile.h"
#include "platform/commandline.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#ifdef DEMOMAP_HAVE_NETCDF
#include <netcdf.h>
#endif

namespace {

constexpr double kX1 = -123.00, kX2 = -121.50, kY1 = 47.00, kY2 = 48.00;

struct Frame {
    int w, h;
    QPointF px(double lon, double lat) const {
        return {w * (lon - kX1) / (kX2 - kX1), h * (kY2 - lat) / (kY2 - kY1)};
    }
    QPointF geo(double x, double y) const {
        return {kX1 + x / w * (kX2 - kX1), kY2 - y / h * (kY2 - kY1)};
    }
};

struct Segment {
    int level = 1;
    int bin = -1;             // index into bins, coastline only
    std::vector<QPointF> pts; // lon, lat
};

struct Bin {
    double lonSW = 0, latSW = 0;
    int levelSW = 0; // level at the south-west corner
    std::vector<int> segments;
};

#ifdef DEMOMAP_HAVE_NETCDF
// The binned files hold 1-degree bins, row 0 at the north pole, column 0 at
// Greenwich; points are 1/65535-degree offsets from the bin's south-west
// corner. Coastline segments carry "points << 9 | level << 6 | exit << 3 |
// entry"; corner levels are packed three bits each, the south-west corner
// in the highest three.
class NcFile {
public:
    explicit NcFile(const std::string& path) {
        ok_ = nc_open(path.c_str(), NC_NOWRITE, &id_) == NC_NOERR;
    }
    ~NcFile() {
        if (ok_)
            nc_close(id_);
    }
    bool ok() const { return ok_; }
    bool has(const char* name) const {
        int v;
        return nc_inq_varid(id_, name, &v) == NC_NOERR;
    }
    template <class T> std::vector<T> read(const char* name, size_t start, size_t count) const {
        std::vector<T> out(count);
        int v;
        if (!count || nc_inq_varid(id_, name, &v) != NC_NOERR)
            return {};
        size_t s[1] = {start}, c[1] = {count};
        int rc;
        if constexpr (sizeof(T) == 2)
            rc = nc_get_vara_short(id_, v, s, c, reinterpret_cast<short*>(out.data()));
        else
            rc = nc_get_vara_int(id_, v, s, c, reinterpret_cast<int*>(out.data()));
        return rc == NC_NOERR ? out : std::vector<T>{};
    }

private:
    int id_ = -1;
    bool ok_ = false;
};

bool loadBinned(const std::string& path, bool river, std::vector<Segment>& segs,
                std::vector<Bin>* bins) {
    NcFile f(path);
    if (!f.ok())
        return false;
    const auto binSize = f.read<int>("Bin_size_in_minutes", 0, 1);
    const auto nx = f.read<int>("N_bins_in_360_longitude_range", 0, 1);
    const auto nBins = f.read<int>("N_bins_in_file", 0, 1);
    if (binSize.empty() || binSize[0] != 60 || nx.empty() || nx[0] != 360 || nBins.empty())
        return false;
    const auto firstSeg = f.read<int>("Id_of_first_segment_in_a_bin", 0, nBins[0]);
    const auto nSeg = f.read<int16_t>("N_segments_in_a_bin", 0, nBins[0]);
    const auto nodes = river ? std::vector<int16_t>{}
                             : f.read<int16_t>("Embedded_node_levels_in_a_bin", 0, nBins[0]);
    if (firstSeg.empty() || nSeg.empty() || (!river && nodes.empty()))
        return false;
    for (int row = static_cast<int>(90 - kY2); row < static_cast<int>(90 - std::floor(kY1)); ++row)
        for (int lon = static_cast<int>(std::floor(kX1)); lon < static_cast<int>(std::ceil(kX2));
             ++lon) {
            const int col = (lon + 360) % 360;
            const int b = row * 360 + col;
            Bin bin;
            bin.lonSW = lon;
            bin.latSW = 90 - row - 1;
            if (!river)
                bin.levelSW = (static_cast<uint16_t>(nodes[b]) >> 9) & 7;
            const int n = nSeg[b], s0 = firstSeg[b];
            std::vector<int> info, npts, levels;
            if (river) {
                npts.resize(n), levels.resize(n);
                const auto p = f.read<int16_t>("N_points_for_a_segment", s0, n);
                const auto l = f.read<int16_t>("Hierarchial_level_of_a_segment", s0, n);
                for (int i = 0; i < n && i < int(p.size()) && i < int(l.size()); ++i)
                    npts[i] = static_cast<uint16_t>(p[i]), levels[i] = l[i];
            } else {
                info = f.read<int>("Embedded_npts_levels_exit_entry_for_a_segment", s0, n);
                for (int v : info)
                    npts.push_back(v >> 9), levels.push_back((v >> 6) & 7);
            }
            const auto firstPt = f.read<int>("Id_of_first_point_in_a_segment", s0, n);
            if (static_cast<int>(firstPt.size()) != n || static_cast<int>(npts.size()) != n)
                continue;
            const int binIndex = bins ? static_cast<int>(bins->size()) : -1;
            for (int i = 0; i < n; ++i) {
                const auto dx = f.read<int16_t>("Relative_longitude_from_SW_corner_of_bin",
                                                firstPt[i], npts[i]);
                const auto dy =
                    f.read<int16_t>("Relative_latitude_from_SW_corner_of_bin", firstPt[i], npts[i]);
                Segment seg;
                seg.level = levels[i];
                seg.bin = binIndex;
                for (size_t k = 0; k < dx.size() && k < dy.size(); ++k)
                    seg.pts.emplace_back(lon + static_cast<uint16_t>(dx[k]) / 65535.0,
                                         bin.latSW + static_cast<uint16_t>(dy[k]) / 65535.0);
                if (seg.pts.size() >= 2) {
                    bin.segments.push_back(static_cast<int>(segs.size()));
                    segs.push_back(std::move(seg));
                }
            }
            if (bins)
                bins->push_back(std::move(bin));
        }
    return true;
}
#endif

// Level (0 sea, 1 land, 2 lake, 3 island in a lake, ...) at a point, found
// by walking from its bin's south-west corner, whose level is known, and
// stepping across each shoreline on the way in order.
int levelAt(QPointF p, const Bin& bin, const std::vector<Segment>& segs) {
    const QPointF c(bin.lonSW, bin.latSW);
    std::vector<std::pair<double, int>> crossings;
    const QPointF d = c - p;
    for (int si : bin.segments) {
        const Segment& s = segs[si];
        for (size_t k = 0; k + 1 < s.pts.size(); ++k) {
            const QPointF a = s.pts[k], e = s.pts[k + 1] - a;
            const double den = d.x() * e.y() - d.y() * e.x();
            if (den == 0)
                continue;
            const QPointF ap = a - p;
            const double t = (ap.x() * e.y() - ap.y() * e.x()) / den; // along p -> c
            const double u = (ap.x() * d.y() - ap.y() * d.x()) / den; // along the edge
            if (t > 0 && t < 1 && u >= 0 && u < 1)
                crossings.emplace_back(t, s.level);
        }
    }
    std::sort(crossings.begin(), crossings.end(),
              [](auto& x, auto& y) { return x.first > y.first; });
    int level = bin.levelSW; // walk from the corner (t = 1) to the point (t = 0)
    for (auto [t, l] : crossings)
        level = level == l ? l - 1 : l;
    return level;
}

// Level of every pixel, row by row: the level where the row enters a bin
// comes from levelAt(), and each shoreline the row's centre line crosses
// inside the bin steps it on.
std::vector<uint8_t> levelRaster(const Frame& f, const std::vector<Segment>& segs,
                                 const std::vector<Bin>& bins) {
    std::vector<uint8_t> level(static_cast<size_t>(f.w) * f.h, 1);
    std::vector<std::pair<double, int>> crossings;
    for (int y = 0; y < f.h; ++y) {
        const double lat = f.geo(0, y + 0.5).y();
        for (const Bin& bin : bins) {
            if (lat < bin.latSW || lat >= bin.latSW + 1)
                continue;
            const double lonStart = std::max(bin.lonSW, kX1), lonEnd = std::min(bin.lonSW + 1, kX2);
            if (lonStart >= lonEnd)
                continue;
            const int x0 = std::max(0, static_cast<int>(std::ceil(f.px(lonStart, lat).x() - 0.5)));
            const int x1 = std::min(f.w, static_cast<int>(std::ceil(f.px(lonEnd, lat).x() - 0.5)));
            if (x0 >= x1)
                continue;
            const double startLon = f.geo(x0 + 0.5, 0).x();
            int current = levelAt(QPointF(startLon, lat), bin, segs);
            crossings.clear();
            for (int si : bin.segments) {
                const Segment& s = segs[si];
                for (size_t k = 0; k + 1 < s.pts.size(); ++k) {
                    const QPointF a = s.pts[k], b = s.pts[k + 1];
                    if ((a.y() <= lat) == (b.y() <= lat))
                        continue;
                    const double x = a.x() + (lat - a.y()) * (b.x() - a.x()) / (b.y() - a.y());
                    if (x > startLon)
                        crossings.emplace_back(x, s.level);
                }
            }
            std::sort(crossings.begin(), crossings.end());
            size_t next = 0;
            for (int x = x0; x < x1; ++x) {
                const double lon = f.geo(x + 0.5, 0).x();
                while (next < crossings.size() && crossings[next].first < lon) {
                    const int l = crossings[next++].second;
                    current = current == l ? l - 1 : l;
                }
                level[static_cast<size_t>(y) * f.w + x] =
                    static_cast<uint8_t>(std::clamp(current, 0, 7));
            }
        }
    }
    return level;
}

// Without the shoreline data: a stylised sound (an inlet from the north
// that branches south, a canal to the west, a lake to the east) traced from
// a distance field, so the picture still reads as a map.
std::vector<uint8_t> stylisedRaster(const Frame& f) {
    const std::vector<std::vector<QPointF>> channels = {
        {{-122.62, 48.0},
         {-122.48, 47.82},
         {-122.42, 47.65},
         {-122.40, 47.50},
         {-122.47, 47.35},
         {-122.52, 47.25},
         {-122.66, 47.15},
         {-122.82, 47.10},
         {-122.90, 47.06}},
        {{-122.72, 47.88}, {-122.80, 47.70}, {-122.95, 47.55}, {-123.0, 47.42}},
        {{-122.55, 47.62}, {-122.62, 47.56}, {-122.70, 47.55}},
    };
    const std::vector<double> widths = {0.055, 0.022, 0.015};
    std::vector<uint8_t> level(static_cast<size_t>(f.w) * f.h, 1);
    for (int y = 0; y < f.h; ++y)
        for (int x = 0; x < f.w; ++x) {
            const QPointF g = f.geo(x + 0.5, y + 0.5);
            const double kx = std::cos(47.5 * M_PI / 180);
            bool water = false;
            for (size_t c = 0; c < channels.size() && !water; ++c)
                for (size_t k = 0; k + 1 < channels[c].size() && !water; ++k) {
                    const QPointF a = channels[c][k], b = channels[c][k + 1];
                    const double ex = (b.x() - a.x()) * kx, ey = b.y() - a.y();
                    const double px = (g.x() - a.x()) * kx, py = g.y() - a.y();
                    const double t =
                        std::clamp((px * ex + py * ey) / (ex * ex + ey * ey), 0.0, 1.0);
                    const double dx = px - t * ex, dy = py - t * ey;
                    const double wobble =
                        1 + 0.35 * std::sin(g.y() * 90 + c) * std::cos(g.x() * 70);
                    water = std::hypot(dx, dy) < widths[c] * wobble;
                }
            const double lx = (g.x() + 122.25) / 0.035, ly = (g.y() - 47.60) / 0.12;
            if (lx * lx + ly * ly < 1)
                water = true;
            level[static_cast<size_t>(y) * f.w + x] = water ? 0 : 1;
        }
    for (int y = 1; y + 1 < f.h; ++y)
        for (int x = 1; x + 1 < f.w; ++x) {
            const size_t i = static_cast<size_t>(y) * f.w + x;
            if (level[i] == 1 && (level[i - 1] == 0 || level[i + 1] == 0 || level[i - f.w] == 0 ||
                                  level[i + f.w] == 0))
                level[i] = 255;
        }
    return level;
}

// Smooth value noise for a gentle land tint.
double noise(double x, double y) {
    auto hash = [](int i, int j) {
        uint32_t h = static_cast<uint32_t>(i) * 374761393u + static_cast<uint32_t>(j) * 668265263u;
        h = (h ^ (h >> 13)) * 1274126177u;
        return ((h ^ (h >> 16)) & 0xFFFF) / 65535.0;
    };
    const int i = static_cast<int>(std::floor(x)), j = static_cast<int>(std::floor(y));
    const double fx = x - i, fy = y - j;
    const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const double a = hash(i, j), b = hash(i + 1, j), c = hash(i, j + 1), d = hash(i + 1, j + 1);
    return a + (b - a) * sx + (c - a) * sy + (a - b - c + d) * sx * sy;
}

QColor mix(QColor a, QColor b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

struct Road {
    int kind; // 0 interstate, 1 highway, 2 ferry
    std::vector<QPointF> lonlat;
};

const std::vector<Road>& roads() {
    static const std::vector<Road> r = {
        {0,
         {{-122.91, 47.00},
          {-122.89, 47.035},
          {-122.80, 47.045},
          {-122.70, 47.065},
          {-122.64, 47.10},
          {-122.51, 47.16},
          {-122.45, 47.235},
          {-122.36, 47.24},
          {-122.30, 47.31},
          {-122.28, 47.39},
          {-122.26, 47.46},
          {-122.32, 47.55},
          {-122.33, 47.61},
          {-122.32, 47.70},
          {-122.28, 47.82},
          {-122.20, 47.95},
          {-122.18, 48.00}}},
        {0,
         {{-122.26, 47.46},
          {-122.20, 47.48},
          {-122.19, 47.60},
          {-122.18, 47.68},
          {-122.19, 47.77},
          {-122.28, 47.82}}},
        {0,
         {{-122.32, 47.59},
          {-122.23, 47.585},
          {-122.17, 47.58},
          {-122.04, 47.54},
          {-121.93, 47.52},
          {-121.78, 47.49},
          {-121.64, 47.43},
          {-121.50, 47.40}}},
        {1, {{-122.31, 47.64}, {-122.26, 47.64}, {-122.19, 47.63}, {-122.12, 47.67}}},
        {1,
         {{-122.47, 47.25},
          {-122.55, 47.27},
          {-122.60, 47.33},
          {-122.66, 47.50},
          {-122.70, 47.53}}},
        {1,
         {{-123.00, 47.30},
          {-122.82, 47.38},
          {-122.83, 47.45},
          {-122.70, 47.53},
          {-122.68, 47.58},
          {-122.69, 47.65},
          {-122.64, 47.74},
          {-122.63, 47.86}}},
        {1, {{-122.51, 47.625}, {-122.57, 47.70}, {-122.64, 47.735}}},
        {1, {{-122.50, 47.80}, {-122.58, 47.83}, {-122.63, 47.86}}},
        {1, {{-122.93, 47.04}, {-122.97, 47.10}, {-123.00, 47.13}}},
        {1,
         {{-122.22, 47.47},
          {-122.24, 47.38},
          {-122.23, 47.30},
          {-122.29, 47.19},
          {-122.40, 47.24}}},
        {1, {{-122.30, 47.31}, {-122.21, 47.30}, {-122.04, 47.39}, {-121.89, 47.51}}},
        {1, {{-122.48, 47.16}, {-122.29, 47.17}}},
        {1,
         {{-122.18, 47.98},
          {-122.10, 47.91},
          {-121.98, 47.86},
          {-121.82, 47.86},
          {-121.70, 47.85},
          {-121.50, 47.82}}},
        {1, {{-122.20, 47.48}, {-122.04, 47.39}, {-121.99, 47.20}}},
        {1,
         {{-122.24, 47.20},
          {-122.03, 47.16},
          {-121.99, 47.20},
          {-121.75, 47.10},
          {-121.50, 47.02}}},
        {2, {{-122.34, 47.602}, {-122.51, 47.623}}},
        {2, {{-122.34, 47.602}, {-122.45, 47.59}, {-122.625, 47.563}}},
        {2, {{-122.385, 47.813}, {-122.496, 47.796}}},
        {2, {{-122.396, 47.523}, {-122.46, 47.51}}},
        {2, {{-122.514, 47.306}, {-122.507, 47.333}}},
        {2, {{-122.305, 47.949}, {-122.352, 47.975}}},
    };
    return r;
}

struct Town {
    const char* name;
    double lat, lon;
    int size;   // 2 city, 1 town, 0 village
    int dx, dy; // label offset in pixels
};

const std::vector<Town>& towns() {
    static const std::vector<Town> t = {
        {"Seattle", 47.6062, -122.3321, 2, 10, 6},
        {"Tacoma", 47.2529, -122.4443, 2, 10, 6},
        {"Everett", 47.9790, -122.2021, 2, 10, 6},
        {"Bellevue", 47.6101, -122.2015, 2, 10, 6},
        {"Olympia", 47.0379, -122.9007, 2, -80, -10},
        {"Bremerton", 47.5673, -122.6326, 1, -98, 14},
        {"Renton", 47.4829, -122.2171, 1, 8, 5},
        {"Kent", 47.3809, -122.2348, 1, 8, 5},
        {"Auburn", 47.3073, -122.2285, 1, 8, 5},
        {"Federal Way", 47.3223, -122.3126, 1, -104, 5},
        {"Puyallup", 47.1854, -122.2929, 1, 8, 14},
        {"Lakewood", 47.1718, -122.5185, 1, -90, 5},
        {"Gig Harbor", 47.3293, -122.5801, 0, -88, 4},
        {"Port Orchard", 47.5404, -122.6363, 0, 8, 14},
        {"Silverdale", 47.6445, -122.6946, 0, 8, 4},
        {"Poulsbo", 47.7359, -122.6465, 0, 8, 4},
        {"Winslow", 47.6262, -122.5212, 0, 6, 14},
        {"Kingston", 47.7987, -122.4982, 0, -70, -6},
        {"Edmonds", 47.8107, -122.3774, 0, 6, -6},
        {"Lynnwood", 47.8209, -122.3151, 0, 6, 14},
        {"Redmond", 47.6740, -122.1215, 1, 8, 5},
        {"Kirkland", 47.6769, -122.2060, 0, -70, -6},
        {"Issaquah", 47.5301, -122.0326, 0, 8, 14},
        {"North Bend", 47.4957, -121.7868, 0, 8, 14},
        {"Snoqualmie", 47.5287, -121.8254, 0, 6, -6},
        {"Enumclaw", 47.2043, -121.9915, 0, 8, 14},
        {"Belfair", 47.4507, -122.8271, 0, 8, 4},
        {"Mukilteo", 47.9445, -122.3046, 0, -76, 4},
        {"Woodinville", 47.7543, -122.1635, 0, 8, 4},
        {"Monroe", 47.8554, -121.9710, 0, 6, 14},
        {"Duvall", 47.7423, -121.9857, 0, 8, 4},
        {"Maple Valley", 47.3926, -122.0465, 0, 8, 4},
        {"Lacey", 47.0343, -122.8232, 0, 8, 14},
        {"Steilacoom", 47.1698, -122.6026, 0, -86, 4},
        {"Vashon", 47.4473, -122.4599, 0, 6, 4},
        {"Bothell", 47.7601, -122.2054, 0, -62, 4},
        {"Snohomish", 47.9129, -122.0982, 0, 8, 4},
        {"Sumner", 47.2032, -122.2404, 0, 6, -6},
    };
    return t;
}

void haloText(QPainter& p, QPointF at, const QString& text, const QFont& font, QColor colour) {
    QPainterPath path;
    path.addText(at, font, text);
    p.setPen(QPen(QColor(255, 255, 255, 220), 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(path);
}

QString angle(double v, bool lat) {
    const double a = std::fabs(v);
    int d = static_cast<int>(std::floor(a + 1e-9));
    int m = static_cast<int>(std::lround((a - d) * 60));
    if (m == 60)
        ++d, m = 0;
    return QStringLiteral("%1\u00B0%2'%3")
        .arg(d)
        .arg(m, 2, 10, QLatin1Char('0'))
        .arg(lat ? (v < 0 ? "S" : "N") : (v < 0 ? "W" : "E"));
}

QImage render(const Frame& f, const std::string& gshhgDir, bool* fromData) {
    std::vector<Segment> coast, rivers;
    std::vector<Bin> bins;
    *fromData = false;
#ifdef DEMOMAP_HAVE_NETCDF
    if (!gshhgDir.empty() && loadBinned(gshhgDir + "/binned_GSHHS_f.nc", false, coast, &bins)) {
        *fromData = true;
        loadBinned(gshhgDir + "/binned_river_f.nc", true, rivers, nullptr);
    }
#else
    (void)gshhgDir;
#endif
    const std::vector<uint8_t> level = *fromData ? levelRaster(f, coast, bins) : stylisedRaster(f);

    const QColor sea(158, 201, 226), lake(170, 210, 232), landLow(242, 239, 226),
        landGreen(214, 228, 196), shore(40, 90, 140);
    QImage img(f.w, f.h, QImage::Format_RGB32);
    for (int y = 0; y < f.h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < f.w; ++x) {
            const int l = level[static_cast<size_t>(y) * f.w + x];
            if (l == 255 || l % 2 == 1) {
                const double n = 0.55 * noise(x / 140.0, y / 140.0) +
                                 0.3 * noise(x / 45.0, y / 45.0) + 0.15 * noise(x / 12.0, y / 12.0);
                const double east = std::clamp((x / double(f.w) - 0.55) * 1.6, 0.0, 1.0);
                line[x] = mix(landLow, landGreen, n * 0.8 + east * 0.5 - 0.2).rgb();
            } else {
                line[x] = (l == 0 ? sea : lake).rgb();
            }
        }
    }

    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    auto poly = [&](const std::vector<QPointF>& ll) {
        QPolygonF out;
        for (QPointF q : ll)
            out << f.px(q.x(), q.y());
        return out;
    };

    // Rivers, shoreline.
    for (const Segment& s : rivers)
        if (s.level >= 1 && s.level <= 4) {
            p.setPen(QPen(QColor(95, 150, 200), s.level <= 2 ? 1.8 : 1.1, Qt::SolidLine,
                          Qt::RoundCap, Qt::RoundJoin));
            p.drawPolyline(poly(s.pts));
        }
    if (*fromData) {
        p.setPen(QPen(shore, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        for (const Segment& s : coast)
            p.drawPolyline(poly(s.pts));
    } else {
        for (int y = 0; y < f.h; ++y)
            for (int x = 0; x < f.w; ++x)
                if (level[static_cast<size_t>(y) * f.w + x] == 255)
                    img.setPixel(x, y, shore.rgb());
    }

    // Graticule every ten minutes.
    p.setPen(QPen(QColor(90, 90, 130, 120), 1, Qt::DashLine));
    for (int k = 1; k < 9; ++k) {
        const double lon = kX1 + k / 6.0;
        p.drawLine(f.px(lon, kY1), f.px(lon, kY2));
    }
    for (int k = 1; k < 6; ++k) {
        const double lat = kY1 + k / 6.0;
        p.drawLine(f.px(kX1, lat), f.px(kX2, lat));
    }

    // Roads and ferries.
    for (int pass = 0; pass < 2; ++pass)
        for (const Road& r : roads()) {
            const QPolygonF line = poly(r.lonlat);
            if (r.kind == 2) {
                if (pass == 1) {
                    p.setPen(QPen(QColor(50, 100, 160), 1.6, Qt::DashLine));
                    p.drawPolyline(line);
                }
                continue;
            }
            const bool major = r.kind == 0;
            if (pass == 0)
                p.setPen(QPen(major ? QColor(150, 70, 30) : QColor(130, 130, 130),
                              major ? 6.0 : 4.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            else
                p.setPen(QPen(major ? QColor(245, 166, 35) : QColor(255, 246, 190),
                              major ? 3.6 : 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPolyline(line);
        }

    // Towns.
    QFont city(QStringLiteral("DejaVu Sans"), 1);
    city.setPixelSize(17);
    city.setBold(true);
    QFont town(QStringLiteral("DejaVu Sans"), 1);
    town.setPixelSize(14);
    QFont village(QStringLiteral("DejaVu Sans"), 1);
    village.setPixelSize(12);
    for (const Town& t : towns()) {
        const QPointF at = f.px(t.lon, t.lat);
        const double r = t.size == 2 ? 6 : t.size == 1 ? 4.5 : 3.2;
        p.setPen(QPen(Qt::white, 1.5));
        p.setBrush(t.size == 2 ? QColor(150, 20, 20) : QColor(60, 60, 60));
        if (t.size == 2)
            p.drawRect(QRectF(at.x() - r, at.y() - r, 2 * r, 2 * r));
        else
            p.drawEllipse(at, r, r);
        haloText(p, at + QPointF(t.dx, t.dy), QString::fromUtf8(t.name),
                 t.size == 2   ? city
                 : t.size == 1 ? town
                               : village,
                 QColor(30, 30, 30));
    }

    // Water names.
    QFont water(QStringLiteral("DejaVu Serif"), 1);
    water.setPixelSize(20);
    water.setItalic(true);
    water.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    const std::pair<const char*, QPointF> waters[] = {
        {"P U G E T   S O U N D", {-122.47, 47.71}},
        {"Lake Washington", {-122.245, 47.52}},
        {"Hood Canal", {-122.99, 47.60}},
        {"Colvos Passage", {-122.58, 47.42}},
    };
    for (auto& [name, ll] : waters) {
        QPainterPath path;
        const QPointF at = f.px(ll.x(), ll.y());
        p.save();
        p.translate(at);
        if (std::strcmp(name, "Lake Washington") == 0 || std::strcmp(name, "Colvos Passage") == 0)
            p.rotate(-78);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 90, 150));
        path.addText(QPointF(0, 0), water, QString::fromUtf8(name));
        p.drawPath(path);
        p.restore();
    }

    // Graticule labels along the edges.
    QFont label(QStringLiteral("DejaVu Sans"), 1);
    label.setPixelSize(13);
    for (int k = 1; k < 9; ++k) {
        const double lon = kX1 + k / 6.0;
        const QPointF top = f.px(lon, kY2), bottom = f.px(lon, kY1);
        haloText(p, top + QPointF(4, 16), angle(lon, false), label, QColor(50, 50, 90));
        haloText(p, bottom + QPointF(4, -6), angle(lon, false), label, QColor(50, 50, 90));
    }
    for (int k = 1; k < 6; ++k) {
        const double lat = kY1 + k / 6.0;
        const QPointF left = f.px(kX1, lat), right = f.px(kX2, lat);
        haloText(p, left + QPointF(6, -5), angle(lat, true), label, QColor(50, 50, 90));
        haloText(p, right + QPointF(-76, -5), angle(lat, true), label, QColor(50, 50, 90));
    }

    // Title, scale bar, source note.
    const QRectF box(f.w - 454, 130, 430, 126);
    p.setPen(QPen(QColor(80, 80, 80), 1.2));
    p.setBrush(QColor(255, 255, 255, 225));
    p.drawRect(box);
    QFont title(QStringLiteral("DejaVu Serif"), 1);
    title.setPixelSize(28);
    title.setBold(true);
    p.setPen(QColor(30, 30, 30));
    p.setFont(title);
    p.drawText(box.topLeft() + QPointF(16, 38), QStringLiteral("Sound Region"));
    const double kmPerDegLon = 111.32 * std::cos(47.5 * M_PI / 180);
    const double pxPerKm = f.w / ((kX2 - kX1) * kmPerDegLon);
    const QPointF s0 = box.topLeft() + QPointF(18, 72);
    for (int k = 0; k < 4; ++k) {
        p.setBrush(k % 2 ? Qt::white : QColor(40, 40, 40));
        p.setPen(QPen(QColor(40, 40, 40), 1));
        p.drawRect(QRectF(s0.x() + k * 5 * pxPerKm, s0.y(), 5 * pxPerKm, 8));
    }
    label.setPixelSize(12);
    p.setFont(label);
    for (int k = 0; k <= 4; k += 2)
        p.drawText(s0 + QPointF(k * 5 * pxPerKm - 4, 24), QString::number(k * 5));
    p.drawText(s0 + QPointF(20 * pxPerKm + 14, 10), QStringLiteral("km"));
    p.drawText(box.topLeft() + QPointF(16, 116),
               *fromData
                   ? QStringLiteral("Shoreline and rivers: GSHHG 2.3 (LGPL). Roads schematic.")
                   : QStringLiteral("Stylised shoreline. Roads schematic."));

    // North arrow.
    const QPointF n0(f.w - 60, 90);
    QPolygonF arrow;
    arrow << n0 + QPointF(0, -46) << n0 + QPointF(14, 0) << n0 << n0 + QPointF(-14, 0);
    p.setPen(QPen(QColor(40, 40, 40), 1.2));
    p.setBrush(QColor(40, 40, 40));
    p.drawPolygon(arrow);
    title.setPixelSize(22);
    p.setFont(title);
    p.drawText(n0 + QPointF(-8, 26), QStringLiteral("N"));
    p.end();
    return img;
}

} // namespace

int main(int argc, char** argv) {
    platform::CommandLine cmd("df_demomap",
                              "Draws the demo network's map (coastline, towns, grid) and writes "
                              "it as a map file with its georeference.");
    cmd.addValueOption({"gshhg"}, "DIR", "Folder of the GSHHG shoreline data (netCDF).");
    cmd.addValueOption({"width"}, "W", "Picture width in pixels.", "2027");
    cmd.addValueOption({"height"}, "H", "Picture height in pixels.", "2000");
    cmd.addPositional("output", "The map file to write.", platform::Arity::Required);
    if (auto exitCode = cmd.parse(argc, argv))
        return *exitCode;
    const auto width = cmd.intValue("width", 16, 40000);
    const auto height = cmd.intValue("height", 16, 40000);
    if (!width || !height)
        return 2;
    const QString out = cmd.positional("output");
    const std::string gshhg = cmd.value("gshhg").toStdString();
    // Fonts need a GUI application; no screen is needed.
    platform::useOffscreenWithoutDisplay();
    QGuiApplication app(argc, argv);
    bool fromData = false;
    const QImage img =
        render(Frame{static_cast<int>(*width), static_cast<int>(*height)}, gshhg, &fromData);
    QDir().mkpath(QFileInfo(out).absolutePath());
    QString error;
    if (!geo::writeMapFile(out, img, geo::MAPCOORD{kX1, kY1, kX2, kY2}, geo::BitmapDepth::Rgb24,
                           &error)) {
        std::fprintf(stderr, "demomap: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("demomap: wrote %s (%lldx%lld, %s)\n", qPrintable(out), *width, *height,
                fromData ? "GSHHG shoreline" : "stylised shoreline");
    return 0;
}
