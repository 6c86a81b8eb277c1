#include "track/tracker.h"

#include "posest/geofix.h"

#include <GeographicLib/AzimuthalEquidistant.hpp>
#include <GeographicLib/Geodesic.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace track {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;
// Closer than this (metres) to a site, a bearing says nothing.
constexpr double kAtSite = 1.0;
// Two bearings from positions closer than this (degrees) come from one site.
constexpr double kSameSite = 1e-7;
// Below this weight of the still model, the transmitter has moved: the still likelihood of
// the region starts again from the next bearing.
constexpr double kMovedWeight = 0.05;
// A model of less weight than this is left out of the estimate and its region: a 95% region
// need not hold what has less than 5% of the probability.
constexpr double kNegligible = 0.05;
// The likelihood is taken as elliptical while, on the 95% ellipse of its curvature at the
// best point, it stays within this fraction of the 95% chi-square point.
constexpr double kEllipticTolerance = 0.25;
constexpr int kEllipticProbes = 16;
constexpr int kIterations = 6;
// A track starts once its first fix's 95% semi-major axis is below this fraction of the
// distance to the nearest site.
constexpr double kStartRange = 0.5;

const GeographicLib::Geodesic& Wgs84() {
    return GeographicLib::Geodesic::WGS84();
}

const GeographicLib::AzimuthalEquidistant& Projection() {
    static const GeographicLib::AzimuthalEquidistant p(GeographicLib::Geodesic::WGS84());
    return p;
}

double Wrap180(double deg) {
    return std::remainder(deg, 360.0);
}

double Norm360(double deg) {
    double d = std::fmod(deg, 360.0);
    if (d < 0)
        d += 360;
    return d >= 360 ? 0 : d;
}

using Mat4 = double[4][4];

// P <- A P A^T for a 4 x 4 A.
void Sandwich(const Mat4& A, Mat4& P) {
    double T[4][4] = {};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                T[i][j] += A[i][k] * P[k][j];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double s = 0;
            for (int k = 0; k < 4; ++k)
                s += T[i][k] * A[j][k];
            P[i][j] = s;
        }
}

// A point of the frame about (lat0, lon0) and the rotation (degrees, clockwise) from the
// frame's axes to east and north there.
struct Place {
    double lat = 0, lon = 0, gamma = 0;
};

Place ToPlace(double lat0, double lon0, double e, double n) {
    Place p;
    double azi, rk;
    Projection().Reverse(lat0, lon0, e, n, p.lat, p.lon, azi, rk);
    if (std::hypot(e, n) > 1e-3)
        p.gamma = Wrap180(azi - std::atan2(e, n) / kDeg);
    return p;
}

} // namespace

TTracker::Look TTracker::LookAt(const TBearing& b, double e, double n) const {
    const Place p = ToPlace(lat0_, lon0_, e, n);
    double s12, azi1, azi2, m12;
    Wgs84().Inverse(b.Latitude, b.Longitude, p.lat, p.lon, s12, azi1, azi2, m12);
    Look l;
    if (!(s12 > kAtSite) || !(m12 > 0))
        return l;
    l.ok = true;
    l.r = Wrap180(b.Bearing - azi1) * kDeg;
    const double gE = std::cos(azi2 * kDeg) / m12, gN = -std::sin(azi2 * kDeg) / m12;
    const double c = std::cos(p.gamma * kDeg), s = std::sin(p.gamma * kDeg);
    l.He = gE * c - gN * s;
    l.Hn = gE * s + gN * c;
    return l;
}

namespace {

struct Ellipse {
    double major = 0, minor = 0, azimuth = 0;
};

Ellipse Ellipse95(double ee, double en, double nn) {
    const posest::TEllipse95 e = posest::Ellipse95(ee, en, nn);
    return {e.SemiMajor, e.SemiMinor, e.MajorAzimuth};
}

std::vector<TLatLon> EllipseLine(double lat, double lon, const Ellipse& e) {
    posest::TGeoFix fix;
    fix.Valid = true;
    fix.Latitude = lat;
    fix.Longitude = lon;
    fix.SemiMajor = e.major;
    fix.SemiMinor = e.minor;
    fix.MajorAzimuth = e.azimuth;
    std::vector<TLatLon> out;
    for (const posest::TGeoPoint& p : posest::EllipseOutline(fix))
        out.push_back({p.Latitude, p.Longitude});
    return out;
}

std::string Fixed1(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
}

} // namespace

TTracker::TTracker(TTrackOptions options) : options_(options) {}

TTrackerCheckpoint TTracker::Checkpoint() {
    TTrackerCheckpoint c;
    c.Finished = finished_.size();
    c.Points = current_.Points.size();
    if (c.Points)
        c.Last = current_.Points.back();
    // Everything but the trails: they step aside while the rest is copied.
    std::vector<TTrackPoint> points = std::exchange(current_.Points, {});
    std::vector<TTrackHistory> finished = std::exchange(finished_, {});
    c.State = *this;
    current_.Points = std::move(points);
    finished_ = std::move(finished);
    return c;
}

void TTracker::Restore(const TTrackerCheckpoint& c) {
    // The checkpoint's current track is still the current one, or the first ended since.
    TTrackHistory current;
    if (c.Points) {
        if (finished_.size() > c.Finished &&
            finished_[c.Finished].TrackId == c.State.current_.TrackId)
            current = std::move(finished_[c.Finished]);
        else
            current = std::move(current_);
        current.Points.resize(c.Points);
        current.Points.back() = c.Last;
    }
    std::vector<TTrackHistory> finished = std::move(finished_);
    finished.resize(c.Finished);
    *this = c.State;
    current_.Points = std::move(current.Points);
    finished_ = std::move(finished);
    regionCacheValid_ = false;
}

void TTracker::SetOptions(const TTrackOptions& options) {
    options_ = options;
}

double TTracker::MeasurementVariance() const {
    const double v =
        options_.StdDev * options_.StdDev + (options_.WholeDegrees ? kWholeDegreeVariance : 0.0);
    return v * kDeg * kDeg;
}

void TTracker::Reset(TNewTrackReason reason) {
    if (started_) {
        const TTrackState st = State();
        if (!current_.Points.empty() && st.Time > current_.Points.back().Time)
            AppendTrail();
        finished_.push_back(std::move(current_));
    }
    current_ = {};
    started_ = false;
    held_.clear();
    gatedRun_.clear();
    still_.clear();
    accepted_ = gated_ = 0;
    haveChannel_ = false;
    provisional_ = false;
    pendingReason_ = reason;
}

void TTracker::NewTrack() {
    Reset(TNewTrackReason::Operator);
}

TBearingOutcome TTracker::Add(const TBearing& b) {
    TBearingOutcome out;
    if (started_ || !held_.empty()) {
        const double last = started_ ? time_ : held_.back().Time;
        if (haveChannel_ && b.Channel != channel_)
            Reset(TNewTrackReason::Channel);
        else if (b.Time - last > options_.GapSeconds || b.Time < last - 1.0)
            Reset(TNewTrackReason::Gap);
    }
    if (!haveChannel_) {
        channel_ = b.Channel;
        haveChannel_ = true;
    }
    if (!started_) {
        held_.push_back(b);
        const double oldest = b.Time - options_.StartWindowSeconds;
        held_.erase(std::remove_if(held_.begin(), held_.end(),
                                   [&](const TBearing& h) { return h.Time < oldest; }),
                    held_.end());
        TryStart(out);
        return out;
    }

    const double dt = std::max(0.0, b.Time - time_);
    // Mixing: each model starts this step from the blend of all, weighted by how likely the
    // transmitter switched between them since the last bearing.
    double pij[kModels][kModels];
    Transitions(dt, pij);
    double c[kModels];
    Model mixed[kModels];
    for (int j = 0; j < kModels; ++j) {
        c[j] = 0;
        for (int i = 0; i < kModels; ++i)
            c[j] += pij[i][j] * models_[i].mu;
        double w[kModels];
        for (int i = 0; i < kModels; ++i)
            w[i] = pij[i][j] * models_[i].mu / c[j];
        Model& m = mixed[j];
        for (int k = 0; k < 4; ++k)
            for (int i = 0; i < kModels; ++i)
                m.x[k] += w[i] * models_[i].x[k];
        for (int i = 0; i < kModels; ++i)
            for (int r = 0; r < 4; ++r)
                for (int q = 0; q < 4; ++q) {
                    const double dr = models_[i].x[r] - m.x[r], dq = models_[i].x[q] - m.x[q];
                    m.P[r][q] += w[i] * (models_[i].P[r][q] + dr * dq);
                }
    }
    // The still model has no velocity.
    for (int k = 2; k < 4; ++k) {
        mixed[0].x[k] = 0;
        for (int r = 0; r < 4; ++r)
            mixed[0].P[k][r] = mixed[0].P[r][k] = 0;
    }
    for (int j = 0; j < kModels; ++j)
        Predict(mixed[j], j, dt);

    const double R = MeasurementVariance();
    Look look[kModels];
    double S[kModels], ratio[kModels];
    int best = 0;
    for (int j = 0; j < kModels; ++j) {
        const Model& m = mixed[j];
        look[j] = LookAt(b, m.x[0], m.x[1]);
        const double h[2] = {look[j].He, look[j].Hn};
        S[j] = R;
        for (int r = 0; r < 2; ++r)
            for (int s = 0; s < 2; ++s)
                S[j] += h[r] * m.P[r][s] * h[s];
        ratio[j] = look[j].ok ? std::abs(look[j].r) / std::sqrt(S[j]) : 1e300;
        if (ratio[j] < ratio[best])
            best = j;
    }
    out.Residual = look[best].r / kDeg;
    out.Threshold = options_.GateSigmas * std::sqrt(S[best]) / kDeg;
    if (!(ratio[best] <= options_.GateSigmas)) {
        out.Outcome = TBearingOutcome::Gated;
        ++gated_;
        gatedRun_.push_back(b);
        int sites = 0;
        for (std::size_t i = 0; i < gatedRun_.size() && sites < 2; ++i) {
            bool seen = false;
            for (std::size_t k = 0; k < i && !seen; ++k)
                seen = std::abs(gatedRun_[k].Latitude - gatedRun_[i].Latitude) < kSameSite &&
                       std::abs(gatedRun_[k].Longitude - gatedRun_[i].Longitude) < kSameSite;
            sites += !seen;
        }
        if (static_cast<int>(gatedRun_.size()) >= options_.JumpBearings && sites >= 2) {
            std::vector<TBearing> run = std::move(gatedRun_);
            Reset(TNewTrackReason::Jump);
            channel_ = b.Channel;
            haveChannel_ = true;
            held_ = std::move(run);
            TBearingOutcome started;
            if (TryStart(started))
                out.NewTrack = started.NewTrack;
        }
        return out;
    }

    double logL[kModels];
    for (int j = 0; j < kModels; ++j) {
        logL[j] = -0.5 * (look[j].r * look[j].r / S[j] + std::log(2 * kPi * S[j]));
        Update(mixed[j], b, look[j]);
    }
    const double top = *std::max_element(logL, logL + kModels);
    double wsum = 0, wj[kModels];
    for (int j = 0; j < kModels; ++j) {
        wj[j] = c[j] * std::exp(logL[j] - top);
        wsum += wj[j];
    }
    for (int j = 0; j < kModels; ++j) {
        models_[j] = mixed[j];
        models_[j].mu = std::clamp(wj[j] / wsum, 1e-9, 1 - 1e-9);
    }
    time_ = b.Time;
    gatedRun_.clear();
    ++accepted_;
    out.Outcome = TBearingOutcome::Accepted;
    AddToStill(b);
    Recentre();
    AppendTrail();
    return out;
}

bool TTracker::TryStart(TBearingOutcome& out) {
    int sites = 0;
    for (std::size_t i = 0; i < held_.size() && sites < 2; ++i)
        sites += std::abs(held_[i].Latitude - held_[0].Latitude) >= kSameSite ||
                 std::abs(held_[i].Longitude - held_[0].Longitude) >= kSameSite;
    if (sites < 1)
        return false;
    std::vector<posest::TGeoEntry> entries;
    for (const TBearing& h : held_)
        entries.push_back({h.Latitude, h.Longitude, h.Bearing, true});
    posest::TGeoEstimator est;
    est.StdDev = options_.StdDev;
    est.WholeDegrees = options_.WholeDegrees;
    est.RejectBadBearings = true;
    const posest::TGeoFix fix = est.Estimate(entries);
    if (!fix.Valid)
        return false;
    // Far beyond a small network the first crossings are known only to a good part of their
    // range, where a filter linearised about them would run off along the bearings: the
    // bearings are held until the fix is well inside its own range.
    double nearest = 1e300;
    for (const TBearing& h : held_) {
        double s12;
        Wgs84().Inverse(h.Latitude, h.Longitude, fix.Latitude, fix.Longitude, s12);
        nearest = std::min(nearest, s12);
    }
    if (fix.SemiMajor > kStartRange * nearest)
        return false;

    lat0_ = fix.Latitude;
    lon0_ = fix.Longitude;
    const double span = held_.back().Time - held_.front().Time;
    const double vmax = options_.SpeedLimitKmh / 3.6;
    for (int j = 0; j < kModels; ++j) {
        Model& m = models_[j];
        m = {};
        m.mu = j == 0 ? options_.StillPrior : (1 - options_.StillPrior) * (j == 1 ? 0.75 : 0.25);
        const double grow = j > 0 ? std::pow(vmax * span / 2, 2) : 0.0;
        m.P[0][0] = fix.CovEE + grow;
        m.P[0][1] = m.P[1][0] = fix.CovEN;
        m.P[1][1] = fix.CovNN + grow;
        if (j > 0)
            m.P[2][2] = m.P[3][3] = std::pow(vmax * options_.StartVelocitySpread, 2);
    }
    started_ = true;
    time_ = held_.back().Time;
    current_ = {};
    current_.TrackId = nextId_++;
    current_.Channel = channel_;
    accepted_ = gated_ = 0;
    still_.clear();
    for (std::size_t i = 0; i < held_.size(); ++i) {
        if (fix.Bearings[i].Rejected) {
            ++gated_;
            continue;
        }
        ++accepted_;
        AddToStill(held_[i]);
    }
    held_.clear();
    gatedRun_.clear();
    AppendTrail();
    out.Outcome = TBearingOutcome::Started;
    out.NewTrack = pendingReason_;
    return true;
}

void TTracker::Transitions(double dt, double (&p)[kModels][kModels]) const {
    // Rates (1/s) of leaving each model for each other one: a transmitter starts or stops
    // rarely; a moving one begins a manoeuvre now and then, and a manoeuvre is short.
    auto rate = [](double seconds) { return 1.0 / std::max(1.0, seconds); };
    const double toStill = rate(options_.SwitchSeconds);
    const double r[kModels][kModels] = {{0, 0.75 * toStill, 0.25 * toStill},
                                        {toStill, 0, rate(options_.ManoeuvreEverySeconds)},
                                        {toStill, rate(options_.ManoeuvreLastsSeconds), 0}};
    for (int i = 0; i < kModels; ++i) {
        double leave = 0;
        for (int j = 0; j < kModels; ++j)
            if (j != i)
                leave += r[i][j];
        // Exactly the chance of having left in dt for the sum of the rates, shared among them.
        const double gone = leave > 0 ? -std::expm1(-leave * dt) : 0.0;
        for (int j = 0; j < kModels; ++j)
            p[i][j] = j == i ? 1 - gone : gone * r[i][j] / leave;
    }
}

double TTracker::ProcessNoise(int model) const {
    if (model == 0)
        return 0;
    const double vmax = options_.SpeedLimitKmh / 3.6;
    const double q = vmax * vmax / std::max(1.0, options_.ManoeuvreSeconds);
    return model == kModels - 1 ? q : q * options_.CruiseNoise;
}

void TTracker::Predict(Model& m, int model, double dt) const {
    if (model == 0 || dt <= 0)
        return;
    m.x[0] += m.x[2] * dt;
    m.x[1] += m.x[3] * dt;
    const Mat4 F = {{1, 0, dt, 0}, {0, 1, 0, dt}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    Sandwich(F, m.P);
    const double q = ProcessNoise(model);
    const double q11 = q * dt * dt * dt / 3, q12 = q * dt * dt / 2, q22 = q * dt;
    for (int a = 0; a < 2; ++a) {
        m.P[a][a] += q11;
        m.P[a][a + 2] += q12;
        m.P[a + 2][a] += q12;
        m.P[a + 2][a + 2] += q22;
    }
}

void TTracker::Update(Model& m, const TBearing& b, const Look& first) const {
    if (!first.ok)
        return;
    const double R = MeasurementVariance();
    const double xp[4] = {m.x[0], m.x[1], m.x[2], m.x[3]};
    double xi[4] = {xp[0], xp[1], xp[2], xp[3]};
    double K[4] = {};
    double H[2] = {first.He, first.Hn};
    Look look = first;
    for (int it = 0; it < kIterations; ++it) {
        if (it > 0) {
            look = LookAt(b, xi[0], xi[1]);
            if (!look.ok)
                break;
            H[0] = look.He;
            H[1] = look.Hn;
        }
        double PHt[4];
        for (int r = 0; r < 4; ++r)
            PHt[r] = m.P[r][0] * H[0] + m.P[r][1] * H[1];
        const double S = H[0] * PHt[0] + H[1] * PHt[1] + R;
        const double nu = look.r + H[0] * (xi[0] - xp[0]) + H[1] * (xi[1] - xp[1]);
        double next[4];
        for (int r = 0; r < 4; ++r) {
            K[r] = PHt[r] / S;
            next[r] = xp[r] + K[r] * nu;
        }
        const double moved = std::hypot(next[0] - xi[0], next[1] - xi[1]);
        std::copy(next, next + 4, xi);
        if (moved < 0.01)
            break;
    }
    std::copy(xi, xi + 4, m.x);
    // Joseph form: (I - K H) P (I - K H)^T + K R K^T.
    Mat4 A = {};
    for (int r = 0; r < 4; ++r) {
        A[r][r] = 1;
        A[r][0] -= K[r] * H[0];
        A[r][1] -= K[r] * H[1];
    }
    Sandwich(A, m.P);
    for (int r = 0; r < 4; ++r)
        for (int s = 0; s < 4; ++s)
            m.P[r][s] += K[r] * R * K[s];
}

void TTracker::Recentre() {
    double e = 0, n = 0;
    for (const Model& m : models_) {
        e += m.mu * m.x[0];
        n += m.mu * m.x[1];
    }
    if (std::hypot(e, n) <= kRecentre)
        return;
    const Place centre = ToPlace(lat0_, lon0_, e, n);
    const double c = std::cos(centre.gamma * kDeg), s = std::sin(centre.gamma * kDeg);
    const Mat4 T = {{c, s, 0, 0}, {-s, c, 0, 0}, {0, 0, c, s}, {0, 0, -s, c}};
    for (Model& m : models_) {
        const Place p = ToPlace(lat0_, lon0_, m.x[0], m.x[1]);
        double azi, rk;
        Projection().Forward(centre.lat, centre.lon, p.lat, p.lon, m.x[0], m.x[1], azi, rk);
        const double ve = m.x[2], vn = m.x[3];
        m.x[2] = c * ve + s * vn;
        m.x[3] = -s * ve + c * vn;
        Sandwich(T, m.P);
    }
    lat0_ = centre.lat;
    lon0_ = centre.lon;
}

void TTracker::AddToStill(const TBearing& b) {
    if (models_[0].mu < kMovedWeight)
        still_.clear();
    for (SiteSum& s : still_)
        if (std::abs(s.lat - b.Latitude) < kSameSite && std::abs(s.lon - b.Longitude) < kSameSite) {
            const double d = Wrap180(b.Bearing - s.ref);
            s.n += 1;
            s.sum += d;
            s.sumSq += d * d;
            return;
        }
    still_.push_back({b.Latitude, b.Longitude, b.Bearing, 1, 0, 0});
    regionCacheValid_ = false;
}

void TTracker::AppendTrail() {
    regionCacheValid_ = false;
    const TTrackState st = State();
    TTrackPoint p{st.Time,  st.Latitude,  st.Longitude, st.Course,
                  st.Speed, st.SemiMajor, st.SemiMinor, st.MajorAzimuth};
    auto& pts = current_.Points;
    // The newest point follows the track until it is a trail step after the one before it.
    if (provisional_ && !pts.empty()) {
        pts.back() = p;
    } else {
        pts.push_back(p);
    }
    provisional_ = pts.size() >= 2 && p.Time - pts[pts.size() - 2].Time < kTrailStep;
}

bool TTracker::StillLeads(const Model (&models)[kModels]) {
    return models[0].mu >= models[1].mu + models[2].mu;
}

TTrackState TTracker::Combine(const Model (&models)[kModels], double time) const {
    TTrackState st;
    if (!started_)
        return st;
    // Two hypotheses: still (the still model alone: the fit of all the track's bearings) and
    // moving (the cruising and manoeuvring models). While still is the likelier, the track is
    // the still model's position, standing, and its uncertainty the still model's own with the
    // spread of the moving models' estimates about it; otherwise the track and its uncertainty
    // are the blend of the models. Either way a model of less weight than a 95% region may
    // leave out is left out. Blending in the moving models' far larger covariances would widen
    // a still track's region well beyond what its bearings allow, while the spread keeps what
    // the hypotheses disagree on.
    double mu[kModels], total = 0;
    for (int j = 0; j < kModels; ++j) {
        mu[j] = models[j].mu >= kNegligible ? models[j].mu : 0.0;
        total += mu[j];
    }
    for (double& m : mu)
        m /= total;
    double own[kModels] = {1, 0, 0};
    if (!StillLeads(models))
        std::copy(mu, mu + kModels, own);
    double x[4] = {}, P[4][4] = {};
    for (int j = 0; j < kModels; ++j)
        for (int k = 0; k < 4; ++k)
            x[k] += own[j] * models[j].x[k];
    for (int j = 0; j < kModels; ++j) {
        const Model& m = models[j];
        for (int r = 0; r < 4; ++r)
            for (int s = 0; s < 4; ++s)
                P[r][s] += own[j] * m.P[r][s] + mu[j] * (m.x[r] - x[r]) * (m.x[s] - x[s]);
    }
    const Place p = ToPlace(lat0_, lon0_, x[0], x[1]);
    const double c = std::cos(p.gamma * kDeg), s = std::sin(p.gamma * kDeg);
    const Mat4 T = {{c, s, 0, 0}, {-s, c, 0, 0}, {0, 0, c, s}, {0, 0, -s, c}};
    Sandwich(T, P);
    st.Valid = true;
    st.TrackId = current_.TrackId;
    st.Channel = current_.Channel;
    st.Time = time;
    st.Latitude = p.lat;
    st.Longitude = p.lon;
    st.VelocityEast = c * x[2] + s * x[3];
    st.VelocityNorth = -s * x[2] + c * x[3];
    st.Speed = std::hypot(st.VelocityEast, st.VelocityNorth);
    st.Course = Norm360(std::atan2(st.VelocityEast, st.VelocityNorth) / kDeg);
    st.CovEE = P[0][0];
    st.CovEN = P[0][1];
    st.CovNN = P[1][1];
    st.VelEE = P[2][2];
    st.VelEN = P[2][3];
    st.VelNN = P[3][3];
    const Ellipse el = Ellipse95(st.CovEE, st.CovEN, st.CovNN);
    st.SemiMajor = el.major;
    st.SemiMinor = el.minor;
    st.MajorAzimuth = el.azimuth;
    if (st.Speed > 0) {
        const double ue = st.VelocityEast / st.Speed, un = st.VelocityNorth / st.Speed;
        const double along = ue * ue * st.VelEE + 2 * ue * un * st.VelEN + un * un * st.VelNN;
        const double across = un * un * st.VelEE - 2 * ue * un * st.VelEN + ue * ue * st.VelNN;
        st.SpeedError = 1.96 * std::sqrt(std::max(0.0, along));
        st.CourseError = std::min(180.0, 1.96 * std::sqrt(std::max(0.0, across)) / st.Speed / kDeg);
    }
    st.StillProbability = models[0].mu;
    st.Accepted = accepted_;
    st.Gated = gated_;
    return st;
}

TTrackState TTracker::State() const {
    return Combine(models_, time_);
}

TTrackState TTracker::PredictAt(double t) const {
    Model m[kModels];
    for (int j = 0; j < kModels; ++j) {
        m[j] = models_[j];
        Predict(m[j], j, t - time_);
    }
    return Combine(m, std::max(t, time_));
}

std::optional<TTracker::TCourseSpeed> TTracker::CourseAndSpeed() const {
    if (!started_)
        return std::nullopt;
    const TTrackState st = State();
    return TCourseSpeed{st.Course, st.Speed, st.CourseError, st.SpeedError};
}

double TTracker::StillCost(double lat, double lon, bool& ok) const {
    const double R = MeasurementVariance();
    double cost = 0;
    ok = true;
    for (const SiteSum& s : still_) {
        double s12, azi1;
        double azi2;
        Wgs84().Inverse(s.lat, s.lon, lat, lon, s12, azi1, azi2);
        if (!(s12 > kAtSite)) {
            ok = false;
            return 0;
        }
        const double r = Wrap180(s.ref + s.sum / s.n - azi1) * kDeg;
        cost += s.n * r * r / R;
    }
    return cost;
}

bool TTracker::StillBest(double& lat, double& lon, double J[3]) const {
    const double R = MeasurementVariance();
    bool ok;
    double cost = StillCost(lat, lon, ok);
    if (!ok)
        return false;
    for (int it = 0; it < 30; ++it) {
        double jee = 0, jen = 0, jnn = 0, ge = 0, gn = 0;
        for (const SiteSum& s : still_) {
            double s12, azi1, azi2, m12;
            Wgs84().Inverse(s.lat, s.lon, lat, lon, s12, azi1, azi2, m12);
            if (!(m12 > 0))
                return false;
            const double r = Wrap180(s.ref + s.sum / s.n - azi1) * kDeg;
            const double hE = std::cos(azi2 * kDeg) / m12, hN = -std::sin(azi2 * kDeg) / m12;
            jee += s.n * hE * hE / R;
            jen += s.n * hE * hN / R;
            jnn += s.n * hN * hN / R;
            ge += s.n * hE * r / R;
            gn += s.n * hN * r / R;
        }
        J[0] = jee;
        J[1] = jen;
        J[2] = jnn;
        const double det = jee * jnn - jen * jen;
        if (!(det > 0))
            return false;
        double de = (jnn * ge - jen * gn) / det, dn = (jee * gn - jen * ge) / det;
        double step = 1;
        bool improved = false;
        for (int half = 0; half < 20 && !improved; ++half, step /= 2) {
            double nlat, nlon;
            Wgs84().Direct(lat, lon, std::atan2(de, dn) / kDeg, step * std::hypot(de, dn), nlat,
                           nlon);
            const double c = StillCost(nlat, nlon, ok);
            if (ok && c <= cost) {
                improved = true;
                lat = nlat;
                lon = nlon;
                cost = c;
            }
        }
        if (!improved || step * std::hypot(de, dn) < 0.05)
            break;
    }
    return true;
}

// Where the contour is traced: in coordinates in which the likelihood is nearly elliptical,
// whitened by its curvature at the best point, so that rays from the best point cross its
// level sets once and spread evenly over them. Far beyond the network (farther from its
// centre than twice its farthest site) these are the azimuth and the inverse of the range
// from the network's centre: there a bearing-only likelihood is a curved, long region along the
// range (straight rays from the best point cut off its far end and the inside of its
// curve), and close to elliptical in those coordinates. Elsewhere they are the metres east
// and north of the best point.
class TTracker::ContourFrame {
public:
    ContourFrame(const TTracker& tracker, double lat, double lon, const double J[3], double scale)
        : lat_(lat), lon_(lon) {
        double sumLat = 0, sumLon = 0;
        for (const SiteSum& s : tracker.still_) {
            sumLat += s.lat;
            sumLon += s.lon;
        }
        const double n = static_cast<double>(tracker.still_.size());
        clat_ = sumLat / n;
        clon_ = sumLon / n;
        double spread = 0;
        for (const SiteSum& s : tracker.still_) {
            double d;
            Wgs84().Inverse(clat_, clon_, s.lat, s.lon, d);
            spread = std::max(spread, d);
        }
        double range, azi, azi2;
        Wgs84().Inverse(clat_, clon_, lat, lon, range, azi, azi2);
        polar_ = range > 2 * spread && range > kAtSite;
        u0_ = 0;
        v0_ = 0;
        Forward(lat, lon, u0_, v0_);
        // The map's derivative at the best point, by a small step east and north.
        const double h = std::max(1.0, 0.01 * scale);
        double A[2][2];
        for (int c = 0; c < 2; ++c) {
            double plat, plon, u, v;
            Wgs84().Direct(lat, lon, c == 0 ? 90.0 : 0.0, h, plat, plon);
            Forward(plat, plon, u, v);
            A[0][c] = (u - u0_) / h;
            A[1][c] = (v - v0_) / h;
        }
        // Covariance of the likelihood's curvature in the frame: A J^-1 A^T, and its
        // Cholesky factor for the rays.
        const double det = J[0] * J[2] - J[1] * J[1];
        const double ci[2][2] = {{J[2] / det, -J[1] / det}, {-J[1] / det, J[0] / det}};
        double C[2][2] = {};
        for (int r = 0; r < 2; ++r)
            for (int q = 0; q < 2; ++q)
                for (int a = 0; a < 2; ++a)
                    for (int b = 0; b < 2; ++b)
                        C[r][q] += A[r][a] * ci[a][b] * A[q][b];
        l00_ = std::sqrt(std::max(0.0, C[0][0]));
        l10_ = l00_ > 0 ? C[1][0] / l00_ : 0.0;
        l11_ = std::sqrt(std::max(0.0, C[1][1] - l10_ * l10_));
    }

    // The point at whitened distance rho along direction t from the best point.
    bool At(double t, double rho, double& lat, double& lon) const {
        const double a = rho * std::cos(t), b = rho * std::sin(t);
        const double u = u0_ + l00_ * a, v = v0_ + l10_ * a + l11_ * b;
        if (polar_) {
            if (!(v > 1 / kMaxContourRange))
                return false;
            Wgs84().Direct(clat_, clon_, u / kDeg, 1 / v, lat, lon);
            return true;
        }
        if (std::hypot(u, v) > kMaxContourRange)
            return false;
        Wgs84().Direct(lat_, lon_, std::atan2(u, v) / kDeg, std::hypot(u, v), lat, lon);
        return true;
    }
    bool Within(double t, double rho) const {
        double lat, lon;
        return At(t, rho, lat, lon);
    }

private:
    void Forward(double lat, double lon, double& u, double& v) const {
        double s12, azi1, azi2;
        if (polar_) {
            Wgs84().Inverse(clat_, clon_, lat, lon, s12, azi1, azi2);
            // The azimuth taken continuously about the best point's.
            u = u0_ + Wrap180(azi1 - u0_ / kDeg) * kDeg;
            v = 1 / s12;
        } else {
            Wgs84().Inverse(lat_, lon_, lat, lon, s12, azi1, azi2);
            u = s12 * std::sin(azi1 * kDeg);
            v = s12 * std::cos(azi1 * kDeg);
        }
    }

    double lat_, lon_, clat_ = 0, clon_ = 0;
    bool polar_ = false;
    double u0_ = 0, v0_ = 0;
    double l00_ = 0, l10_ = 0, l11_ = 0;
};

TTrackRegion TTracker::Region() const {
    if (regionCacheValid_)
        return regionCache_;
    TTrackRegion region;
    const TTrackState st = State();
    if (!st.Valid)
        return region;
    region.Valid = true;
    const Ellipse own{st.SemiMajor, st.SemiMinor, st.MajorAzimuth};
    region.Outline = EllipseLine(st.Latitude, st.Longitude, own);

    double lat = models_[0].x[0], lon = models_[0].x[1];
    {
        const Place p = ToPlace(lat0_, lon0_, lat, lon);
        lat = p.lat;
        lon = p.lon;
    }
    double J[3];
    if (StillLeads(models_) && still_.size() >= 2 && StillBest(lat, lon, J)) {
        bool ok;
        const double best = StillCost(lat, lon, ok);
        const double det = J[0] * J[2] - J[1] * J[1];
        const Ellipse curv = Ellipse95(J[2] / det, -J[1] / det, J[0] / det);
        bool elliptic = ok;
        for (int k = 0; k < kEllipticProbes && elliptic; ++k) {
            const double t = 2 * kPi * k / kEllipticProbes;
            const double u = curv.major * std::cos(t), v = curv.minor * std::sin(t);
            const double a = curv.azimuth * kDeg;
            const double e = u * std::sin(a) + v * std::cos(a);
            const double n = u * std::cos(a) - v * std::sin(a);
            double plat, plon;
            Wgs84().Direct(lat, lon, std::atan2(e, n) / kDeg, std::hypot(e, n), plat, plon);
            const double d = StillCost(plat, plon, ok) - best;
            elliptic = ok && std::abs(d / kChi2_95 - 1) <= kEllipticTolerance;
        }
        if (!elliptic) {
            region.Elliptic = false;
            region.Outline.clear();
            const ContourFrame frame(*this, lat, lon, J, curv.minor);
            for (int k = 0; k <= kContourPoints; ++k) {
                const double t = 2 * kPi * (k % kContourPoints) / kContourPoints;
                // Along a ray of the frame from the best point, out to where the cost has
                // risen by the 95% point: start on the curvature ellipse.
                double lo = 0, hi = std::sqrt(kChi2_95);
                auto excess = [&](double rho) {
                    double plat, plon;
                    if (!frame.At(t, rho, plat, plon))
                        return 1.0;
                    bool pok;
                    const double c = StillCost(plat, plon, pok);
                    return pok ? c - best - kChi2_95 : 1.0;
                };
                while (excess(hi) < 0) {
                    lo = hi;
                    hi *= 2;
                    if (!frame.Within(t, hi)) {
                        region.Open = true;
                        break;
                    }
                }
                for (int i = 0; i < 40 && hi - lo > 1e-4 * hi; ++i) {
                    const double mid = (lo + hi) / 2;
                    (excess(mid) < 0 ? lo : hi) = mid;
                }
                double plat, plon;
                if (frame.At(t, lo, plat, plon))
                    region.Outline.push_back({plat, plon});
            }
        }
    }
    regionCache_ = region;
    regionCacheValid_ = true;
    return region;
}

std::string GatedEventLine(const TBearing& bearing, const TBearingOutcome& outcome) {
    std::string name = bearing.Site;
    for (char& c : name)
        if (c == '\r' || c == '\n')
            c = ' ';
    const int whole = static_cast<int>(std::lround(Norm360(bearing.Bearing))) % 360;
    return "Bearing " + std::to_string(whole) + "\xB0 of " + name +
           " left out of the track (off by " + Fixed1(std::abs(outcome.Residual)) + "\xB0, limit " +
           Fixed1(outcome.Threshold) + "\xB0)\r\n";
}

std::string NewTrackEventLine(int trackId, TNewTrackReason reason) {
    const char* why = "";
    switch (reason) {
    case TNewTrackReason::None:
    case TNewTrackReason::First:
        why = "first bearings";
        break;
    case TNewTrackReason::Gap:
        why = "gap in the bearings";
        break;
    case TNewTrackReason::Channel:
        why = "channel change";
        break;
    case TNewTrackReason::Jump:
        why = "a jump no motion explains";
        break;
    case TNewTrackReason::Operator:
        why = "started by the operator";
        break;
    }
    return "New track " + std::to_string(trackId) + ": " + why + "\r\n";
}

std::string RegionEventLine(int trackId) {
    return "Track " + std::to_string(trackId) +
           " region is not an ellipse: drawn as its likelihood contour\r\n";
}

} // namespace track
