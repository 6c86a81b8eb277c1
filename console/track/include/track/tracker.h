#pragma once
// TTracker: a transmitter followed through every bearing that reaches the console, each a
// measurement at its own time and from its own site's position (not fixes as measurements).
//
// Filter: three models run side by side and are mixed as an interacting multiple model: a
// still transmitter (position only, no process noise: it accumulates every bearing of the track
// as a batch fit of them would), a cruising one and a manoeuvring one (constant velocity, with
// white acceleration whose spectral density follows the speed limit: SpeedLimit^2 /
// ManoeuvreSeconds while manoeuvring, CruiseNoise of that while cruising). A transmitter starts
// and stops rarely (SwitchSeconds); a moving one begins a manoeuvre now and then and a
// manoeuvre is short (ManoeuvreEverySeconds, ManoeuvreLastsSeconds). Each is an iterated
// extended Kalman filter in an east-north frame: the azimuthal equidistant projection about a
// point of the track on the WGS84 ellipsoid, re-centred on the track whenever it has moved
// more than kRecentre from the frame's centre. The bearing is predicted as the forward
// azimuth of the geodesic from the site to the transmitter, exactly; its derivative with
// respect to a move of the transmitter is 1 / m12 across the geodesic there.
// Why an iterated EKF rather than an unscented filter: a bearing is one scalar whose model is
// smooth and cheap to evaluate exactly with its derivative, so the iteration (Gauss-Newton on
// the posterior of one bearing) removes the linearisation error where it matters (a new track
// whose position is known only to tens of kilometres) at two or three geodesics a bearing,
// where sigma points would cost nine and still linearise statistically about the prior.
//
// A track starts when the bearings held since its start cross: the geodesic fix of them
// (with bad-bearing rejection) gives the first position and its covariance. After that every
// bearing is gated against the prediction: beyond GateSigmas standard deviations of its
// innovation in both models it is left out and reported. A new track starts on a gap longer
// than GapSeconds, on a change of channel, on JumpBearings gated bearings in a row from more
// than one site (a jump no motion within the speed limit explains), or when the operator asks.
//
// The track is the still model's fit while it outweighs the moving models together, and the
// blend of the models otherwise (a model of less than 5% weight left out). Its 95% region is
// the ellipse of its covariance (the still model's own with the spread of the moving models'
// estimates about it, or the blend's), or, while the still model leads and the likelihood of
// the track's bearings is far from elliptical (a transmitter far beyond the network), its
// contour: the positions whose log-likelihood is within half the 95% point of chi-square (two
// degrees of freedom) of the best, as a polygon traced in coordinates where it is nearly
// elliptical (azimuth and inverse range from the network's centre, far beyond it).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace track {

// One accepted bearing, as the console hands it over.
struct TBearing {
    double Time = 0;      // seconds on any steady scale (the bearing log's time)
    double Latitude = 0;  // of the site, signed decimal degrees
    double Longitude = 0; // of the site
    double Bearing = 0;   // degrees clockwise from true north at the site
    int Channel = 0;      // the channel it was taken on
    std::string Site;     // the site's name, for the event log
};

struct TTrackOptions {
    double StdDev = 2.0;      // standard deviation of one bearing, degrees
    bool WholeDegrees = true; // bearings reported in whole degrees (adds 1/12 deg^2)
    double SpeedLimitKmh = 120;
    // The manoeuvring model's velocity can change by the whole speed limit within this time;
    // the cruising model's process noise is this fraction of it.
    double ManoeuvreSeconds = 60;
    double CruiseNoise = 0.001;
    double GapSeconds = 120;
    double GateSigmas = 3.5;
    int JumpBearings = 4;
    // Bearings held for a start are dropped once older than this (seconds).
    double StartWindowSeconds = 30;
    // Mean time between a start or a stop of the transmitter, seconds.
    double SwitchSeconds = 3600;
    // Mean time a moving transmitter goes straight before a manoeuvre, and a manoeuvre lasts.
    double ManoeuvreEverySeconds = 1000;
    double ManoeuvreLastsSeconds = 60;
    // Spread (standard deviation) of each component of a new track's velocity in the moving
    // models, as a fraction of the speed limit.
    double StartVelocitySpread = 0.25;
    // Weight of the still model when a track starts (the rest goes to the moving ones, three
    // parts cruising to one manoeuvring): the first bearings cannot tell one from the other.
    double StillPrior = 0.5;
};

enum class TNewTrackReason { None, First, Gap, Channel, Jump, Operator };

// What the tracker made of one bearing.
struct TBearingOutcome {
    enum Kind { Held, Started, Accepted, Gated } Outcome = Held;
    TNewTrackReason NewTrack = TNewTrackReason::None; // a new track began with this bearing
    double Residual = 0;  // degrees: bearing minus the predicted azimuth (-180..180)
    double Threshold = 0; // degrees beyond which it is gated
};

// The track at one time.
struct TTrackState {
    bool Valid = false;
    int TrackId = 0;
    int Channel = 0;
    double Time = 0;
    double Latitude = 0, Longitude = 0;
    double VelocityEast = 0, VelocityNorth = 0; // m/s
    double Course = 0;                          // degrees clockwise from north, 0..360
    double Speed = 0;                           // m/s
    // Covariances in m^2, (m^2/s^2) east and north at the position.
    double CovEE = 0, CovEN = 0, CovNN = 0;
    double VelEE = 0, VelEN = 0, VelNN = 0;
    // 95% ellipse of the position: semi-axes in metres, azimuth of the major axis.
    double SemiMajor = 0, SemiMinor = 0, MajorAzimuth = 0;
    // 95% half-width of the speed (m/s) and of the course (degrees; 180 when unknown).
    double SpeedError = 0, CourseError = 180;
    double StillProbability = 1; // weight of the still model
    int Accepted = 0, Gated = 0;
    double SpeedKmh() const { return Speed * 3.6; }
};

struct TTrackPoint {
    double Time = 0;
    double Latitude = 0, Longitude = 0;
    double Course = 0, Speed = 0;
    double SemiMajor = 0, SemiMinor = 0, MajorAzimuth = 0;
};

struct TTrackHistory {
    int TrackId = 0;
    int Channel = 0;
    std::vector<TTrackPoint> Points; // in time order, at least kTrailStep apart
};

struct TLatLon {
    double Latitude = 0, Longitude = 0;
};

struct TTrackRegion {
    bool Valid = false;
    bool Elliptic = true;         // false: the outline is the likelihood contour
    bool Open = false;            // the contour reaches kMaxContourRange in some direction
    std::vector<TLatLon> Outline; // closed (the first point repeated at the end)
};

struct TTrackerCheckpoint;

class TTracker {
public:
    static constexpr double kChi2_95 = 5.991464547107979;
    static constexpr double kWholeDegreeVariance = 1.0 / 12.0;
    static constexpr double kRecentre = 1000.0;        // metres
    static constexpr double kTrailStep = 1.0;          // seconds between trail points
    static constexpr double kMaxContourRange = 1000e3; // metres
    static constexpr int kContourPoints = 72;

    explicit TTracker(TTrackOptions options = {});

    TBearingOutcome Add(const TBearing& bearing);
    // The operator's "new track": the present track ends, the next bearings start another.
    void NewTrack();

    const TTrackOptions& Options() const { return options_; }
    void SetOptions(const TTrackOptions& options);

    // The track after its newest bearing (Valid once started).
    TTrackState State() const;
    // The track predicted to time t (position, velocity and their region grown by the motion).
    TTrackState PredictAt(double t) const;
    // Course and speed, for those who forward them: nullopt until a track stands.
    struct TCourseSpeed {
        double Course = 0, Speed = 0, CourseError = 180, SpeedError = 0;
    };
    std::optional<TCourseSpeed> CourseAndSpeed() const;
    // The 95% region of the newest position.
    TTrackRegion Region() const;

    const TTrackHistory& Current() const { return current_; }
    // Tracks that have ended, oldest first.
    const std::vector<TTrackHistory>& Finished() const { return finished_; }

    // The tracker as it stands, without its trails (a few hundred bytes however long the
    // trails are), and how far the trails reached. Restore() takes the tracker back to it from
    // any later state that grew out of it, so that one going back over its bearings carries
    // on from the checkpoint instead of from the first bearing.
    TTrackerCheckpoint Checkpoint();
    void Restore(const TTrackerCheckpoint& checkpoint);

private:
    static constexpr int kModels = 3;
    struct Model {
        double x[4] = {0, 0, 0, 0};
        double P[4][4] = {};
        double mu = 0.5;
    };
    struct SiteSum {
        double lat = 0, lon = 0;
        double ref = 0; // the first bearing, degrees
        double n = 0, sum = 0, sumSq = 0;
    };

    // A bearing seen from a point of the frame: the residual (radians) and its derivative
    // with respect to a move of the transmitter along the frame's axes (radians per metre).
    struct Look {
        bool ok = false;
        double r = 0, He = 0, Hn = 0;
    };

    void Reset(TNewTrackReason reason);
    bool TryStart(TBearingOutcome& out);
    // Spectral density of the white acceleration of a model (m^2/s^3): none for the still one.
    double ProcessNoise(int model) const;
    // The chance of each model (row) going over to each model (column) within dt.
    void Transitions(double dt, double (&p)[kModels][kModels]) const;
    void Predict(Model& m, int model, double dt) const;
    void Update(Model& m, const TBearing& b, const Look& first) const;
    Look LookAt(const TBearing& b, double e, double n) const;
    void Recentre();
    void AddToStill(const TBearing& b);
    void AppendTrail();
    TTrackState Combine(const Model (&models)[kModels], double time) const;
    // The still model outweighs the moving ones together.
    static bool StillLeads(const Model (&models)[kModels]);
    double MeasurementVariance() const; // rad^2
    // The still transmitter's cost (-2 log-likelihood, up to a constant) of the track's
    // bearings at a point, and its best point by Gauss-Newton (J: Fisher information there).
    double StillCost(double lat, double lon, bool& ok) const;
    bool StillBest(double& lat, double& lon, double J[3]) const;
    class ContourFrame;

    TTrackOptions options_;
    int nextId_ = 1;
    bool started_ = false;
    TNewTrackReason pendingReason_ = TNewTrackReason::First;
    std::vector<TBearing> held_;
    std::vector<TBearing> gatedRun_;
    Model models_[kModels]; // still, cruising, manoeuvring
    double lat0_ = 0, lon0_ = 0;
    double time_ = 0;
    int channel_ = 0;
    bool haveChannel_ = false;
    int accepted_ = 0, gated_ = 0;
    std::vector<SiteSum> still_;
    TTrackHistory current_;
    std::vector<TTrackHistory> finished_;
    bool provisional_ = false; // the newest trail point still follows the track
    mutable bool regionCacheValid_ = false;
    mutable TTrackRegion regionCache_;
};

struct TTrackerCheckpoint {
    TTracker State;           // with empty trails
    std::size_t Finished = 0; // tracks ended by then
    std::size_t Points = 0;   // points of the current track's trail by then
    TTrackPoint Last;         // its newest point then (it may have moved on since)
};

// Event-log lines (Windows-1252, each with its CR LF), in the manner of the fix's rejections:
//   "Bearing 123\xB0 of North left out of the track (off by 25.0\xB0, limit 9.6\xB0)"
std::string GatedEventLine(const TBearing& bearing, const TBearingOutcome& outcome);
//   "New track 3: gap of 2 min" / "... channel change" / "... jump" / "... operator"
std::string NewTrackEventLine(int trackId, TNewTrackReason reason);
//   "Track 3 region is not an ellipse: drawn as its likelihood contour"
std::string RegionEventLine(int trackId);

} // namespace track
